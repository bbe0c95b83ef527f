#pragma once

// Branch orders, walk-in orders and their history, customer history and flags, and marketplace
// orders (definitions in admin_api_service_orders.cpp).
// Order, flag and rider ids go into the path as one encoded segment each. Every exchange has
// a 30 s limit, the walk-in sync 45 s. Local refusals are AdminApiExceptions without status.
// The two endpoints that read their answer with the plain JSON decoder throw
// ResponseFormatError (not JSON) and ResponseTypeError (api/response_format_error.h).

#include "api/admin_api_core.h"

class APP_EXPORT AdminOrderEndpoints : public virtual AdminApiCore
{
public:
    static constexpr std::chrono::seconds dineInSyncLimit{45};

    // The live orders board's page of branch orders.
    struct AdminOrdersQuery {
        QString branchId;               // always sent, as given
        std::optional<QString> brandId; // sent trimmed, only when it is a UUID
        QString bucket;                 // the bucket's API value, as given
        QString timeFilter;             // sent as "time", as given
        int page = 0;
        int pageSize = 20;
    };
    // One page (of 20) of walk-in order history.
    struct AdminOrderHistoryQuery {
        QString branchId;                 // always sent, as given
        std::optional<QString> brandId;   // sent trimmed, only when it is a UUID
        std::optional<QString> orderType; // sent trimmed and upper-cased, only when not blank
        int page = 0;
    };
    struct CustomerFlagInput {
        QString orderId;
        QString tag;  // sent trimmed
        QString type; // sent as given
        QString note; // sent trimmed
    };

    // Branch orders. The list yields the objects of the answer's "content" (none when that is
    // no list); the other reads and writes yield the answer object.
    QCoro::Task<QList<bj::object>> fetchAdminOrders(QString accessToken, AdminOrdersQuery query);
    QCoro::Task<bj::object> fetchAdminOrderDetails(QString accessToken, QString orderId);
    // "cancelReason" is sent trimmed, only when it is not blank. Only 200 is accepted.
    QCoro::Task<bj::object> updateAdminOrderStatus(QString accessToken, QString orderId, QString action,
                                                   std::optional<QString> cancelReason = std::nullopt);

    // Walk-in (counter) orders: creation, replay of orders queued offline, history.
    QCoro::Task<bj::object> fetchAdminOrderHistory(QString accessToken, AdminOrderHistoryQuery query);
    QCoro::Task<bj::object> createDineInOrder(QString accessToken, bj::object order);
    QCoro::Task<bj::object> syncDineInOrders(QString accessToken, QList<bj::object> orders);
    QCoro::Task<bj::object> updateAdminOrderFromHistory(QString accessToken, QString orderId,
                                                        bj::object changes);
    // "reason" is always sent, trimmed, also when empty.
    QCoro::Task<bj::object> cancelAdminOrderFromHistory(QString accessToken, QString orderId, QString reason);

    // Customer history, analysis and flags of an order.
    QCoro::Task<bj::object> fetchCustomerInsights(QString accessToken, QString orderId);
    // Marketplace orders have their own analysis path.
    QCoro::Task<bj::object> fetchCustomerAnalysis(QString accessToken, bool marketplace, QString orderId);
    // 1 to 100 ids, else "Choose between 1 and 100 orders." without a request. The answer must
    // be a JSON list of objects.
    QCoro::Task<QList<bj::object>> fetchCustomerInsightsBatch(QString accessToken, QStringList orderIds);
    QCoro::Task<bj::object> upsertCustomerFlag(QString accessToken, CustomerFlagInput flag);
    // Only 204 is accepted.
    QCoro::Task<void> deleteCustomerFlag(QString accessToken, QString orderId, QString flagId);

    // Marketplace orders. The list refuses a negative page and a "from" not strictly before
    // "to"; each bound is sent as UTC ISO 8601 text ending in "Z", only when given.
    QCoro::Task<bj::object> fetchMarketplaceOrders(QString accessToken, std::optional<Instant> from, int page,
                                                   std::optional<Instant> to);
    QCoro::Task<bj::object> fetchMarketplaceOrder(QString accessToken, QString orderId);
    // Whole-order actions: exactly "DISPATCH" or "MARK_DELIVERED".
    QCoro::Task<bj::object> updateMarketplaceOrderStatus(QString accessToken, QString orderId, QString action);
    // 204: no assignment (nullopt).
    QCoro::Task<std::optional<bj::object>> fetchMarketplaceDeliveryAssignment(QString accessToken,
                                                                              QString orderId);
    // "note" is sent trimmed, or null when none is given; both keys always present.
    QCoro::Task<bj::object> assignMarketplaceDelivery(QString accessToken, QString orderId, QString riderId,
                                                      std::optional<QString> note = std::nullopt);
    QCoro::Task<bj::object> unassignMarketplaceDelivery(QString accessToken, QString orderId, QString reason);
    // The answer must be a JSON list; elements that are not objects are skipped.
    QCoro::Task<QList<bj::object>> fetchMarketplaceEligibleRiders(QString accessToken, QString orderId);

protected:
    AdminOrderEndpoints() = default;
};
