#pragma once

#include "app_export.h"
#include "models/admin_marketplace_order.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// The marketplace order monitor: its change stream (branch-order actions and marketplace
// writes tell the marketplace views to reload through it), the monitored order's details and
// whether the tenant may accept marketplace orders at all.
class APP_EXPORT MarketplaceOrderMonitoringService : public QObject
{
    Q_OBJECT
public:
    static MarketplaceOrderMonitoringService &instance();

    // Adds one event to the change stream; listeners hear it after the caller returns.
    static void invalidate();

    // GET /api/v1/admin/marketplace/orders/<id> with the session's token. Fails with the API
    // error, or "Invalid marketplace monitoring response." for an empty or "null" id or a scope
    // other than "TENANT" and "ASSIGNED". Signed out: "Please sign in again.".
    QCoro::Task<AdminMarketplaceOrder> details(QString marketplaceOrderId);

    // The whole marketplace order a branch order map belongs to, for its receipts and details.
    // Nothing when the map's own top-level "marketplaceOrderId" is blank, the role is neither
    // tenant owner nor branch manager, the order is not the tenant's whole ("TENANT") or the
    // server answers 403 or 404. An order that does not hold this branch order fails with
    // ResponseFormatError "Marketplace order does not contain this branch order.".
    QCoro::Task<std::optional<AdminMarketplaceOrder>> completeOrderForBranch(bj::object branchOrder);

    // The tenant capability that enables the marketplace, refreshed first when asked or when
    // nothing is cached; false when unknown.
    QCoro::Task<bool> acceptanceEnabled(bool refresh = false);

Q_SIGNALS:
    // The marketplace orders may have changed: reload them.
    void changed();

private:
    MarketplaceOrderMonitoringService() = default;
};
