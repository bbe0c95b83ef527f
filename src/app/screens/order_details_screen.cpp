#include "screens/order_details_screen.h"

OrderDetailsScreen::OrderDetailsScreen(QString orderId, std::optional<QString> marketplaceOrderId, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Order Details"), parent), m_orderId(std::move(orderId)), m_marketplaceOrderId(std::move(marketplaceOrderId))
{
    setObjectName(QStringLiteral("order-details-screen"));
}
