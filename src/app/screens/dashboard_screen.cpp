#include "screens/dashboard_screen.h"

DashboardScreen::DashboardScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Dashboard"), parent)
{
    setObjectName(QStringLiteral("dashboard-screen"));
}
