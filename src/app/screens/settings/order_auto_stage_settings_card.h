#pragma once

// The "Automatic order progression" card: the selected branch's switch and wait per stage,
// the switch that writes them to every branch in scope, and the confirmation before that write.

#include "app_export.h"
#include "screen_models/settings/order_auto_stage_settings_card_state.h"
#include "screens/settings/settings_layout_kit.h"

#include <QPointer>

class ActiveTogglePill;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

class APP_EXPORT OrderAutoStageSettingsCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    explicit OrderAutoStageSettingsCard(OrderAutoStageSettingsCardState::Config config, QWidget *parent = nullptr);
    ~OrderAutoStageSettingsCard() override;

    OrderAutoStageSettingsCardState *state() const { return m_state; }
    // The page's inputs; another scope reloads.
    void setConfig(OrderAutoStageSettingsCardState::Config config);

private:
    void refresh();
    void rebuildBody();
    QWidget *buildRow(const OrderAutoStageSettingsCardState::BranchDraft &row);
    QWidget *buildSkeleton();
    void openHelp();
    QCoro::Task<bool> confirm(QString title, QString text);

    OrderAutoStageSettingsCardState *m_state;
    QToolButton *m_refresh = nullptr;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    QProgressBar *m_progress = nullptr;
    // What the body shows: 0 loading, 1 error, 2 row, 3 unavailable, 4 no branch.
    int m_bodyKind = -1;
    QString m_bodyBranch;
    QPointer<ActiveTogglePill> m_rowToggle;
    QPointer<QLabel> m_rowToggleText;
    QPointer<QLineEdit> m_minutes;
    QPointer<ActiveTogglePill> m_applyToggle;
    QPointer<QLabel> m_applyLabel;
    QPointer<QLabel> m_error;
    QPointer<QLabel> m_warning;
};
