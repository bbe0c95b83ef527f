#pragma once

#include "app_export.h"
#include "screen_models/settings/loyalty_settings_card_state.h"
#include "screen_models/settings/settings_screen_model.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_next_turn.h"

#include <functional>

#include <QHash>
#include <QPointer>

class BranchRefreshBoundary;
class CartValueDiscountSettingsCard;
class QScrollArea;
class QVBoxLayout;
class SettingsEntryBlock;
class SettingsSaveBar;
class LoyaltySettingsCard;
class OrderAutoStageSettingsCard;
class TaxPaymentSettingsCard;

// The settings page of one brand and branch: the cards the page draws itself and the ones
// it hosts, in one or two columns by width, with the single Save under them. A change of brand
// or branch builds it afresh (its drafts go with the old scope).
class APP_EXPORT BranchSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit BranchSettingsScreen(QWidget *parent = nullptr);
    ~BranchSettingsScreen() override;

    SettingsScreenModel *model() const { return m_model; }
    SettingsEntryBlock *entries() const { return m_entries; }
    SettingsPageState pageState() const { return m_state; }
    const SettingsLayoutPlan &plan() const { return m_plan; }
    QString branchLabel() const;
    // The single Save, as the Save button runs it.
    QCoro::Task<void> saveAllSettings();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyBranches(const QList<Branch> &branches, bool delivered);
    void relayout();
    void refreshCards();
    QWidget *cardFor(SettingsCardId id);
    using LinkAction = std::function<QCoro::Task<void>(QPointer<QWidget> context, BranchSettingsScreen *page)>;
    QWidget *linkCard(LineIcon icon, const QString &title, const QString &subtitle, const QString &buttonLabel,
                      int buttonWidth, const QString &objectName, const QString &buttonName, LinkAction action);
    SettingsSaveSteps hostedSteps();
    LoyaltySettingsCardState::Config loyaltyConfig() const;
    // "engagement:<tenant>:<brand>:<branch>" ("null" for an absent part): a new key builds the
    // engagement card afresh.
    QString engagementKey() const;
    void renewEngagementCard();

    SettingsScreenModel *m_model;
    SettingsPageState m_state = SettingsPageState::loading;
    SettingsLayoutPlan m_plan;
    bool m_delivered = false;
    std::optional<QString> m_lastScheduledLoad;
    QScrollArea *m_scroll;
    QWidget *m_columnsHost;
    QVBoxLayout *m_saveBarSlot;
    SettingsSaveBar *m_saveBar = nullptr;
    QWidget *m_saveBarSkeleton = nullptr;
    SettingsEntryBlock *m_entries = nullptr;
    QPointer<CartValueDiscountSettingsCard> m_cartValue;
    QPointer<TaxPaymentSettingsCard> m_payment;
    QPointer<LoyaltySettingsCard> m_loyalty;
    QPointer<OrderAutoStageSettingsCard> m_autoStage;
    QHash<int, QPointer<QWidget>> m_cards;
    QString m_engagementKey;
    KitNextTurn m_relayout{this, [this] { relayout(); }};
};

// "/settings": the frame with the drawer and the header's branch switcher around the page of
// the selected scope.
class APP_EXPORT SettingsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);

    BranchSettingsScreen *page() const;
    // The page's state and entry block (of the current scope).
    SettingsScreenModel *model() const;
    SettingsEntryBlock *entries() const;

private:
    BranchRefreshBoundary *m_boundary;
};
