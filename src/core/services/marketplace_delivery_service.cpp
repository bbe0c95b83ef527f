#include "services/marketplace_delivery_service.h"

#include "services/admin_session.h"
#include "services/marketplace_order_monitoring_service.h"
#include "api/admin_api_service.h"

namespace {

// The text form the server's value takes when printed: absent or null reads "null".
QString printedText(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || value->is_null())
        return QStringLiteral("null");
    if (value->is_object() || value->is_array())
        return QString::fromUtf8(writeJson(*value));
    return jsonread::text(value);
}

QCoro::Task<QString> requireToken()
{
    QCoro::Task<std::optional<QString>> fetching = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(fetching);
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Please sign in again."));
    co_return QString(*token);
}

} // namespace

MarketplaceDeliveryAssignment MarketplaceDeliveryAssignment::fromMap(const bj::object &map)
{
    MarketplaceDeliveryAssignment a;
    a.riderId = printedText(map, "riderId");
    const bj::value *name = map.if_contains("riderName");
    a.riderName = (!name || name->is_null()) ? QString() : printedText(map, "riderName");
    a.status = printedText(map, "status");
    const bj::value *active = map.if_contains("isActive");
    a.isActive = active && active->is_bool() && active->get_bool();
    return a;
}

MarketplaceDeliveryService &MarketplaceDeliveryService::instance()
{
    static MarketplaceDeliveryService service;
    return service;
}

QCoro::Task<std::optional<MarketplaceDeliveryAssignment>> MarketplaceDeliveryService::assignment(
    QString marketplaceOrderId)
{
    QCoro::Task<QString> tokenTask = requireToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<std::optional<bj::object>> loading
        = AdminApiService::instance().fetchMarketplaceDeliveryAssignment(token, marketplaceOrderId);
    const std::optional<bj::object> answer = co_await std::move(loading);
    if (!answer)
        co_return std::nullopt;
    co_return MarketplaceDeliveryAssignment::fromMap(*answer);
}

QCoro::Task<MarketplaceDeliveryAssignment> MarketplaceDeliveryService::assign(QString marketplaceOrderId,
                                                                              QString riderId,
                                                                              std::optional<QString> note)
{
    QCoro::Task<QString> tokenTask = requireToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending
        = AdminApiService::instance().assignMarketplaceDelivery(token, marketplaceOrderId, riderId, note);
    const bj::object answer = co_await std::move(sending);
    MarketplaceOrderMonitoringService::invalidate();
    co_return MarketplaceDeliveryAssignment::fromMap(answer);
}
