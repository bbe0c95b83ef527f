#include "screens/advanced_analytics_screen.h"

AdvancedAnalyticsScreen::AdvancedAnalyticsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Advanced Analytics"), parent)
{
    setObjectName(QStringLiteral("advanced-analytics-screen"));
}
