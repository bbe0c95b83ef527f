#include "screens/marketplace_orders_screen.h"

MarketplaceOrdersScreen::MarketplaceOrdersScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Order History"), DrawerDest::marketplaceOrders, parent)
{
    setObjectName(QStringLiteral("marketplace-orders-screen"));
}

MarketplaceMonitoringDetailScreen::MarketplaceMonitoringDetailScreen(QString marketplaceOrderId,
                                                                     MarketplaceOrderMonitoringService *service,
                                                                     QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Marketplace order"), parent), m_marketplaceOrderId(std::move(marketplaceOrderId))
{
    Q_UNUSED(service);
    setObjectName(QStringLiteral("marketplace-monitoring-detail-screen"));
}
