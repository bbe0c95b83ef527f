#include "services/marketplace_order_monitoring_service.h"

#include "api/response_format_error.h"
#include "services/admin_access.h"
#include "services/admin_session.h"
#include "services/tenant_capabilities_service.h"
#include "api/admin_api_service.h"

MarketplaceOrderMonitoringService &MarketplaceOrderMonitoringService::instance()
{
    static MarketplaceOrderMonitoringService *service = new MarketplaceOrderMonitoringService();
    return *service;
}

void MarketplaceOrderMonitoringService::invalidate()
{
    MarketplaceOrderMonitoringService &service = instance();
    QMetaObject::invokeMethod(
        &service, [&service] { Q_EMIT service.changed(); }, Qt::QueuedConnection);
}

QCoro::Task<AdminMarketplaceOrder> MarketplaceOrderMonitoringService::details(QString marketplaceOrderId)
{
    const QString invalid = QStringLiteral("Invalid marketplace monitoring response.");
    const QString id = marketplaceOrderId.trimmed();
    if (id.isEmpty() || id == u"null")
        throw AdminApiException(invalid);
    QCoro::Task<std::optional<QString>> fetching = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(fetching);
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Please sign in again."));
    QCoro::Task<bj::object> loading = AdminApiService::instance().fetchMarketplaceOrder(*token, id);
    const bj::object answer = co_await std::move(loading);
    AdminMarketplaceOrder order = AdminMarketplaceOrder::fromMap(answer);
    if (order.scope != u"TENANT" && order.scope != u"ASSIGNED")
        throw AdminApiException(invalid);
    if (order.id.isEmpty() || order.id == u"null")
        throw AdminApiException(invalid);
    co_return order;
}

QCoro::Task<std::optional<AdminMarketplaceOrder>>
MarketplaceOrderMonitoringService::completeOrderForBranch(bj::object branchOrder)
{
    // Only the top-level id: a marketplace id held inside a nested "order" map is not this
    // lookup's business.
    const bj::value *idValue = branchOrder.if_contains("marketplaceOrderId");
    const QString marketplaceId = idValue ? jsonread::text(idValue).trimmed() : QString();
    if (marketplaceId.isEmpty() || !AdminAccess::canSelectBranch())
        co_return std::nullopt;
    const QString branchOrderId = jsonread::text(branchOrder.if_contains("id"));
    std::optional<AdminMarketplaceOrder> order;
    try {
        QCoro::Task<AdminMarketplaceOrder> loading = details(marketplaceId);
        order = co_await std::move(loading);
    } catch (const AdminApiException &error) {
        if (error.statusCode() == 403 || error.statusCode() == 404)
            co_return std::nullopt;
        throw;
    }
    if (order->scope != u"TENANT")
        co_return std::nullopt;
    if (order->id == marketplaceId) {
        for (const MarketplaceMonitoringBrand &brand : order->brands) {
            for (const MarketplaceMonitoringFulfillment &fulfillment : brand.fulfillments) {
                if (fulfillment.orderId == branchOrderId)
                    co_return order;
            }
        }
    }
    throw ResponseFormatError(QStringLiteral("Marketplace order does not contain this branch order."));
}

QCoro::Task<bool> MarketplaceOrderMonitoringService::acceptanceEnabled(bool refresh)
{
    TenantCapabilitiesService &capabilities = TenantCapabilitiesService::instance();
    std::optional<TenantCapabilities> value = capabilities.current();
    if (refresh || !value) {
        QCoro::Task<std::optional<TenantCapabilities>> loading = capabilities.refresh();
        value = co_await std::move(loading);
    }
    co_return value && value->marketplaceEnabled;
}
