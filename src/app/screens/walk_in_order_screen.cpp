#include "screens/walk_in_order_screen.h"

WalkInOrderScreen::WalkInOrderScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Walk-in Order"), DrawerDest::walkInOrder, parent)
{
    setObjectName(QStringLiteral("walk-in-order-screen"));
}
