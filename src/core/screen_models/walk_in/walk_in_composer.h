/*
 * Holds the counter order in progress, from basket and contact fields to edit and sync flags,
 * which WalkInOrderModel changes through setComposerState.
 */
#pragma once

#include "app_export.h"
#include "screen_models/walk_in/walk_in_records.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace walkin {

// The order being composed at the counter.
struct APP_EXPORT WalkInComposer {
    QList<WalkInCartLine> cartLines;
    WalkInOrderType orderType = WalkInOrderType::dineIn;
    QString paymentMethod = QStringLiteral("CASH");
    int guestCount = 1;
    QString table;
    QString notes;
    QString phone;
    QString address;
    bool submitting = false;
    bool syncingPending = false;
    int pendingOfflineCount = 0;
    // Set once a saved order is loaded; a non-blank id makes createOrder update that order.
    std::optional<QString> editingOrderId;
    std::optional<qint64> editingOrderNumber;
    std::optional<bj::object> editingOrder;
};

} // namespace walkin
