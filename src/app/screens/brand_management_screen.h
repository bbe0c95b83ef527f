#pragma once

#include "app_export.h"
#include "screen_models/brand_management/tenant_onboarding_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <memory>

class TenantOnboardingCard;

// The owner's page for the tenant's brands: it hosts the tenant onboarding card and opens the
// brand form, the assignments dialog and the deactivation for it. Others see a notice.
class APP_EXPORT BrandManagementScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit BrandManagementScreen(QWidget *parent = nullptr, std::unique_ptr<TenantOnboardingUi> ui = nullptr);
    ~BrandManagementScreen() override;

    TenantOnboardingCard *card() const { return m_card; }
    BrandManagementModel *model() const { return m_model; }

private:
    void rebuild();

    std::unique_ptr<TenantOnboardingUi> m_ui;
    BrandManagementModel *m_model = nullptr;
    TenantOnboardingCard *m_card = nullptr;
    bool m_ownerView = false;
};
