/*
 * Turns the JSON rows of cash collections into the texts, amounts and layout widths that the Cash
 * tab shows. The functions keep no state and read fields through the helpers in `rows`, most of
 * them with a list of alternative keys, so pending balances and settled receipts go through the
 * same code.
 */
#include "screen_models/deliveries/cash_collections.h"

#include "screen_models/deliveries/delivery_rows.h"
#include "utils/helper/pkr_money.h"

namespace delivery::cash {

QList<bj::object> orders(const bj::object &row)
{
    return rows::maps(row.if_contains("orders"));
}

QString orderChipText(const bj::object &entry)
{
    QString label = rows::text(entry, {"orderNumber", "number"});
    if (label.isEmpty())
        label = rows::text(entry, {"orderId", "id"});
    return u'#' + label + QStringLiteral(" \u00B7 ")
        + PkrMoney::formatMinor(rows::integer(entry, {"codAmountMinor", "amountMinor"}));
}

QString riderName(const bj::object &row)
{
    return rows::text(row, {"riderName", "fullName"}, QStringLiteral("Rider"));
}

qint64 amountMinor(const bj::object &row)
{
    return rows::integer(row, {"pendingCodMinor", "settledAmountMinor", "amountMinor"});
}

QString pendingSubtitle(qsizetype orders)
{
    return QString::number(orders) + QStringLiteral(" pending COD order") + (orders == 1 ? QString() : QStringLiteral("s"));
}

QString branchLabel(const bj::object &row, const QList<RestaurantBrand> &brands)
{
    const QString branch = rows::text(row, {"branchName", "branchId"}, QStringLiteral("Unknown branch"));
    QString brand = rows::text(row, {"brandName"});
    const QString brandId = rows::text(row, {"brandId"});
    // The id lookup runs only when the row has no brand name of its own. A matching brand whose
    // name is blank still ends up as "Brand " plus the id.
    if (brand.isEmpty() && !brandId.isEmpty()) {
        for (const RestaurantBrand &known : brands) {
            if (known.id() == brandId) {
                brand = known.name();
                break;
            }
        }
        if (brand.trimmed().isEmpty())
            brand = QStringLiteral("Brand ") + brandId;
    }
    return brand.trimmed().isEmpty() ? branch : brand + QStringLiteral(" \u00B7 ") + branch;
}

std::optional<int> riderFilterWidth(int tabWidth, bool compact)
{
    // The narrow check comes before `compact`, so a compact tab of 360 still takes the whole
    // width, while one of 361 gets 214.
    if (tabWidth <= 360)
        return std::nullopt;
    if (compact)
        return 214;
    return tabWidth >= 1100 ? 246 : 220;
}

} // namespace delivery::cash
