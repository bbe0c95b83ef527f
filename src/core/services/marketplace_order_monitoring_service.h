#pragma once

#include "app_export.h"
#include "api/admin_api_core.h"
#include "models/admin_marketplace_order.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The one way marketplace orders are read and changed. It keeps no order data: every call asks
// the server, merges the branch orders' line options into the answer (services/
// marketplace_item_details) and reads the typed records. Every call that talks to the server
// first takes a token from the session; without one it fails with AdminApiException "Please sign
// in again." (status 401) before any request.
//
// The change stream is the changed() signal of instance() (also reached through changes()):
// invalidate() queues one emission per call, delivered after the caller returns and never
// merged with another, so two calls give every listener two events.
class APP_EXPORT MarketplaceOrderMonitoringService : public QObject
{
    Q_OBJECT
public:
    using Instant = AdminApiCore::Instant;

    static MarketplaceOrderMonitoringService &instance();
    // The object whose changed() signal is the change stream.
    static MarketplaceOrderMonitoringService *changes();
    // Adds one event to the change stream; listeners hear it after the caller returns.
    static void invalidate();

    // One page (20 orders, zero-based). Failures after the page request, the option merge and
    // the page's reading included, become "Unable to load all branch item options. Please
    // refresh order history." (no status).
    QCoro::Task<AdminMarketplaceOrderPage> list(std::optional<Instant> from, int page, std::optional<Instant> to);
    // One order; a failing option merge becomes "Unable to load all branch item options. Please
    // refresh the order." (no status); the record's format errors pass through.
    QCoro::Task<AdminMarketplaceOrder> details(QString orderId);
    // Accepts the pending branch orders of the chosen brands on the customer's behalf. An answer
    // about another order fails with MarketplaceFormatError "Marketplace order identity
    // changed.". Raises the change stream once, on success and on failure.
    QCoro::Task<MarketplaceBrandAcceptance> acceptBrands(QString orderId, QStringList brandIds);
    // Moves the whole order on: "DISPATCH" or "MARK_DELIVERED" (its nextDeliveryAction). Raises
    // the change stream once, on success and on failure.
    QCoro::Task<AdminMarketplaceOrder> updateStatus(QString orderId, QString action);

    // The whole marketplace order a branch order map belongs to, for its receipts and details.
    // None, without a request, when the map's top-level "marketplaceOrderId" is blank or the
    // signed-in role is neither tenant owner nor branch manager; none when the order is not
    // seen whole ("TENANT") or the server answers 403 or 404. An order that does not hold this
    // branch order fails with MarketplaceFormatError "Marketplace order does not contain this
    // branch order."; other failures pass through.
    QCoro::Task<std::optional<AdminMarketplaceOrder>> completeOrderForBranch(bj::object branchOrder);

    // Whether the tenant may accept brands on the customer's behalf: the "marketplaceEnabled"
    // capability, refreshed first when asked or when none is loaded; false when unknown.
    QCoro::Task<bool> acceptanceEnabled(bool refresh = false);

Q_SIGNALS:
    // The marketplace orders may have changed: reload them.
    void changed();

private:
    MarketplaceOrderMonitoringService() = default;
};
