#pragma once

#include "app_export.h"
#include "screen_models/business_settings/business_settings_model.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

// Opens the card's dialogs over the window that holds `context`.
class APP_EXPORT BusinessSettingsWidgetUi : public BusinessSettingsUi
{
public:
    explicit BusinessSettingsWidgetUi(QWidget *context);
    QCoro::Task<bool> openBranchForm(BranchFormParams params) override;
    QCoro::Task<bool> openSocialLinks(SocialLinksFormModel *form) override;

private:
    QPointer<QWidget> m_context;
};

// The "Business profile & branches" card of the settings page: the contact of the business in
// scope, its social links and, for the owner, its branches. It loads once when created; the
// page recreates it when the selected brand changes. Empty for roles other than owner and
// branch manager.
class APP_EXPORT BusinessSettingsCard : public QWidget
{
    Q_OBJECT
public:
    explicit BusinessSettingsCard(QWidget *parent = nullptr, std::unique_ptr<BusinessSettingsUi> ui = nullptr);
    ~BusinessSettingsCard() override;

    BusinessSettingsCardModel *model() const { return m_model; }

private:
    void render();

    std::unique_ptr<BusinessSettingsUi> m_ui;
    BusinessSettingsCardModel *m_model = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
};
