#pragma once

#include "app_export.h"
#include "models/marketplace_delivery_assignment.h"
#include "models/marketplace_format_error.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// One rider for a whole marketplace order. Holds nothing: every call takes a fresh token from
// the session (none: AdminApiException "Please sign in again." with status 401, before any
// request) and makes exactly one request. A record that cannot be read fails with
// MarketplaceFormatError.
class APP_EXPORT MarketplaceDeliveryService
{
public:
    static MarketplaceDeliveryService &instance();

    // Nothing when the order has no assignment (204).
    QCoro::Task<std::optional<MarketplaceDeliveryAssignment>> assignment(QString marketplaceOrderId);
    // Assigns one rider to every pickup of the order. The note is sent trimmed, or as null when
    // none is given.
    QCoro::Task<MarketplaceDeliveryAssignment> assign(QString marketplaceOrderId, QString riderId,
                                                      std::optional<QString> note = std::nullopt);
    // Withdraws the assignment; the reason is always sent, trimmed.
    QCoro::Task<MarketplaceDeliveryAssignment> unassign(QString marketplaceOrderId, QString reason);
    // The riders the back end offers for the order, in its order.
    QCoro::Task<QList<MarketplaceEligibleRider>> eligibleRiders(QString marketplaceOrderId);
    // The marketplace order a branch order belongs to; none when it belongs to none.
    QCoro::Task<std::optional<QString>> parentOrderIdForBranch(QString branchOrderId);

    // assign and unassign tell the marketplace views to reload once the server accepted the
    // change, before its answer is read; reads and refused writes do not.

private:
    MarketplaceDeliveryService() = default;
};
