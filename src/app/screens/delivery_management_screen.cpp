#include "screens/delivery_management_screen.h"

DeliveryManagementScreen::DeliveryManagementScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Deliveries"), parent)
{
    setObjectName(QStringLiteral("delivery-management-screen"));
}
