#include "screens/notification_presets_screen.h"

#include "screens/top_customer_campaigns/campaign_parts.h"

NotificationPresetsScreen::NotificationPresetsScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("notification-presets-screen"));
    CampaignParts::setUpPage(this, QStringLiteral("Notification presets"));
}
