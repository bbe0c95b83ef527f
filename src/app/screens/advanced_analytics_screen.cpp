#include "screens/advanced_analytics_screen.h"

AdvancedAnalyticsScreen::AdvancedAnalyticsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Advanced Analytics"), DrawerDest::advancedAnalytics, parent)
{
    setObjectName(QStringLiteral("advanced-analytics-screen"));
}
