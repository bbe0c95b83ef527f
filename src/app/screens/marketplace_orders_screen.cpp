#include "screens/marketplace_orders_screen.h"

MarketplaceOrdersScreen::MarketplaceOrdersScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Order History"), DrawerDest::marketplaceOrders, parent)
{
    setObjectName(QStringLiteral("marketplace-orders-screen"));
}
