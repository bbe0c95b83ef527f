#include "screens/top_customer_campaigns_screen.h"

#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"

TopCustomerCampaignsScreen::TopCustomerCampaignsScreen(std::optional<QString> campaignId, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Customer rewards"), parent), m_campaignId(std::move(campaignId))
{
    setObjectName(QStringLiteral("top-customer-campaigns-screen"));
    if (auto *bar = qobject_cast<AppHeaderBar *>(appBar()))
        bar->setLeading(new AppBackButton);
}

TopCustomerCampaignEditor::TopCustomerCampaignEditor(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("New reward campaign"), parent)
{
    setObjectName(QStringLiteral("top-customer-campaign-editor"));
    if (auto *bar = qobject_cast<AppHeaderBar *>(appBar()))
        bar->setLeading(new AppBackButton);
}
