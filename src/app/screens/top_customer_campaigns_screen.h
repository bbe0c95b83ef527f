#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

#include <optional>

// Stand in for the customer reward campaign pages until their issue lands: the page frame with
// a notice and a back button, never made-up campaigns.
class APP_EXPORT TopCustomerCampaignsScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit TopCustomerCampaignsScreen(std::optional<QString> campaignId = std::nullopt, QWidget *parent = nullptr);
    const std::optional<QString> &campaignId() const { return m_campaignId; }

private:
    std::optional<QString> m_campaignId;
};

class APP_EXPORT TopCustomerCampaignEditor : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit TopCustomerCampaignEditor(QWidget *parent = nullptr);
};
