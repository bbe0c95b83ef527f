#pragma once

#include "app_export.h"
#include "screen_models/brand_management/tenant_onboarding_model.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// The owner's brand panel: brand use against the limit, the brands in their customer-facing
// order (dragged by their handles, or moved with "Move up"/"Move down"), each brand's menu, the
// customer default, marketplace visibility and the workspace limits. Empty for other roles.
class APP_EXPORT TenantOnboardingCard : public QWidget
{
    Q_OBJECT
public:
    explicit TenantOnboardingCard(TenantOnboardingUi *ui, QWidget *parent = nullptr);

    TenantOnboardingCardModel *model() const { return m_model; }
    // Runs a drop the way the list reports it (`to` counted before the removal), after the
    // drop's own event has returned.
    void queueReorder(int from, int to);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The arrangement the current width asks for: (wide columns, stacked summary, narrow cards).
    int arrangement() const;
    void render();
    QWidget *buildSummary();
    QWidget *buildBrandList();
    QWidget *buildBrandCard(const RestaurantBrand &brand, int position);
    QWidget *buildSettings();

    TenantOnboardingCardModel *m_model = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_visibility;
    QWidget *m_list = nullptr;
    int m_arrangement = -1;
};
