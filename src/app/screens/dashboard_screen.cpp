#include "screens/dashboard_screen.h"

DashboardScreen::DashboardScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Dashboard"), DrawerDest::dashboard, parent)
{
    setObjectName(QStringLiteral("dashboard-screen"));
}
