#pragma once

#include "app_export.h"
#include "screen_models/walk_in/walk_in_records.h"
#include "utils/json/json.h"

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

// The bodies a walk-in order travels in, and the readers that map a saved order back onto the
// catalog when it is opened for editing.
namespace walkin {

struct WalkInComposer;

// "customerPhone" and "customerAddressLine" of the composer's contact fields for its type,
// without the address when the edited delivery order keeps its saved one.
APP_EXPORT bj::object contactPayload(const WalkInComposer &composer);
// Only while editing a delivery order that was saved as one, with its address field unchanged:
// the server then keeps the saved address and its delivery pricing.
APP_EXPORT bool keepsSavedDeliveryAddress(const WalkInComposer &composer);

// "POS-", up to 8 characters of the branch id, "-" and the instant in microseconds.
APP_EXPORT QString sourceOrderReference(const QString &branchId, std::chrono::system_clock::time_point instant);
// The create body (before the queue's repair), placed at `instant`.
APP_EXPORT bj::object buildDineInOrderPayload(const WalkInComposer &composer, const QString &branchId,
                                              std::chrono::system_clock::time_point instant);
// The update body of an edited order: no branch, reference, device, time or offline keys.
APP_EXPORT bj::object buildEditableOrderPayload(const WalkInComposer &composer);
// Whether two create bodies are one order: equal apart from their reference, time and
// offline flag.
APP_EXPORT bool sameOrderApartFromReference(const bj::object &a, const bj::object &b);

// The menu item an order item names; "" when none.
APP_EXPORT QString orderItemMenuId(const bj::object &orderItem);
APP_EXPORT QSet<QString> orderItemSelectionIds(const bj::object &orderItem);
// Lower-cased.
APP_EXPORT QSet<QString> orderItemSelectionNames(const bj::object &orderItem);
// The item's options (group order, then option order) the order item chose by id or by name,
// within the groups and bounds the counter sends (counterGroup).
APP_EXPORT QList<WalkInOption> orderItemSelectedOptions(const WalkInMenuItem &item, const bj::object &orderItem);

} // namespace walkin
