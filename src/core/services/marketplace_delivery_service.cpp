/*
 * Reads and changes the rider assignment of marketplace orders through the admin API. Each method
 * asks the session for an access token, sends one request and turns the reply into model objects.
 * The two changing calls also invalidate the order monitoring once the server has answered.
 * Nothing is cached and no error is caught here, so a failed token or request reaches the caller
 * as an exception.
 */
#include "services/marketplace_delivery_service.h"

#include "services/admin_session.h"
#include "services/marketplace_order_monitoring_service.h"
#include "api/admin_api_service.h"
#include "utils/order_json_readers.h"

MarketplaceDeliveryService &MarketplaceDeliveryService::instance()
{
    static MarketplaceDeliveryService service;
    return service;
}

QCoro::Task<std::optional<MarketplaceDeliveryAssignment>> MarketplaceDeliveryService::assignment(
    QString marketplaceOrderId)
{
    QCoro::Task<QString> tokenTask = AdminSession::instance().requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<std::optional<bj::object>> loading
        = AdminApiService::instance().fetchMarketplaceDeliveryAssignment(token, marketplaceOrderId);
    const std::optional<bj::object> answer = co_await std::move(loading);
    // No answer object means there is no assignment to show; this is a normal result, apart from a
    // failure, which arrives as an exception.
    if (!answer)
        co_return std::nullopt;
    co_return MarketplaceDeliveryAssignment::fromMap(*answer);
}

QCoro::Task<MarketplaceDeliveryAssignment> MarketplaceDeliveryService::assign(QString marketplaceOrderId,
                                                                              QString riderId,
                                                                              std::optional<QString> note)
{
    QCoro::Task<QString> tokenTask = AdminSession::instance().requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending
        = AdminApiService::instance().assignMarketplaceDelivery(token, marketplaceOrderId, riderId, note);
    const bj::object answer = co_await std::move(sending);
    // Reached only when the request succeeded, since a failure throws at the wait above. It
    // precedes the parsing, so the monitoring learns of the change even if the reply cannot be
    // read.
    MarketplaceOrderMonitoringService::invalidate();
    co_return MarketplaceDeliveryAssignment::fromMap(answer);
}

QCoro::Task<MarketplaceDeliveryAssignment> MarketplaceDeliveryService::unassign(QString marketplaceOrderId,
                                                                                QString reason)
{
    QCoro::Task<QString> tokenTask = AdminSession::instance().requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending
        = AdminApiService::instance().unassignMarketplaceDelivery(token, marketplaceOrderId, reason);
    const bj::object answer = co_await std::move(sending);
    // Same order as in assign(): after the server's answer, before the reply is parsed.
    MarketplaceOrderMonitoringService::invalidate();
    co_return MarketplaceDeliveryAssignment::fromMap(answer);
}

QCoro::Task<QList<MarketplaceEligibleRider>> MarketplaceDeliveryService::eligibleRiders(QString marketplaceOrderId)
{
    QCoro::Task<QString> tokenTask = AdminSession::instance().requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> loading
        = AdminApiService::instance().fetchMarketplaceEligibleRiders(token, marketplaceOrderId);
    const QList<bj::object> riders = co_await std::move(loading);
    QList<MarketplaceEligibleRider> result;
    result.reserve(riders.size());
    // Keeps the riders in the server's order; an empty reply gives an empty list.
    for (const bj::object &rider : riders)
        result.append(MarketplaceEligibleRider::fromMap(rider));
    co_return result;
}

QCoro::Task<std::optional<QString>> MarketplaceDeliveryService::parentOrderIdForBranch(QString branchOrderId)
{
    QCoro::Task<QString> tokenTask = AdminSession::instance().requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> loading = AdminApiService::instance().fetchAdminOrderDetails(token, branchOrderId);
    const bj::object order = co_await std::move(loading);
    // Here marketplaceOrderId is a function that reads the id from the loaded order, not the
    // parameter of that name used in the methods above. The full order details are fetched for
    // this one value.
    co_return marketplaceOrderId(order);
}
