#include "screens/delivery_management_screen.h"

DeliveryManagementScreen::DeliveryManagementScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Deliveries"), DrawerDest::deliveries, parent)
{
    setObjectName(QStringLiteral("delivery-management-screen"));
}
