#include "screens/live_orders_screen.h"

LiveOrdersScreen::LiveOrdersScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Live Orders"), parent)
{
    setObjectName(QStringLiteral("live-orders-screen"));
}
