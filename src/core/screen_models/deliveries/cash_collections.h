#pragma once

#include "app_export.h"
#include "models/restaurant_brand.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

// How the Cash tab reads a collection row: a rider's pending balance or a settled receipt.
namespace delivery::cash {

// The row's order entries ("orders" objects, copied); empty when "orders" is not a list.
APP_EXPORT QList<bj::object> orders(const bj::object &row);
// "#1234 · PKR 1250" for an order entry.
APP_EXPORT QString orderChipText(const bj::object &entry);
APP_EXPORT QString riderName(const bj::object &row);
// "pendingCodMinor", "settledAmountMinor", "amountMinor"; 0.
APP_EXPORT qint64 amountMinor(const bj::object &row);
// "3 pending COD orders", "1 pending COD order".
APP_EXPORT QString pendingSubtitle(qsizetype orders);
// "Brand · Branch", the branch alone without a brand; a brand known only by id is looked up
// in `brands`, else shown as "Brand " and the id.
APP_EXPORT QString branchLabel(const bj::object &row, const QList<RestaurantBrand> &brands);
// The rider filter's width in a tab `tabWidth` wide; none: the whole width.
APP_EXPORT std::optional<int> riderFilterWidth(int tabWidth, bool compact);

} // namespace delivery::cash
