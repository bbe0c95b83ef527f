#include "screens/inventory_screen.h"

InventoryScreen::InventoryScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Inventory"), DrawerDest::inventory, parent)
{
    setObjectName(QStringLiteral("inventory-screen"));
}
