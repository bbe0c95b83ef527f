#include "screens/inventory_screen.h"

InventoryScreen::InventoryScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Inventory"), parent)
{
    setObjectName(QStringLiteral("inventory-screen"));
}
