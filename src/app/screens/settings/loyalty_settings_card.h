#pragma once

// The "Loyalty Points" card: the tenant's programme switch, the two redemption modes, the
// earning and discount rules with the points' lifetime, and the selected branch's own switch.
// It saves as one step of the page's Save.

#include "app_export.h"
#include "screen_models/settings/loyalty_settings_card_state.h"
#include "screens/settings/settings_layout_kit.h"

#include <QHash>
#include <QPointer>

class ActiveTogglePill;
class QLabel;
class QLineEdit;

class APP_EXPORT LoyaltySettingsCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    using Field = LoyaltySettingsCardState::Field;

    explicit LoyaltySettingsCard(LoyaltySettingsCardState::Config config, QWidget *parent = nullptr);
    ~LoyaltySettingsCard() override;

    LoyaltySettingsCardState *state() const { return m_state; }
    // The page's inputs; another branch loads again.
    void setConfig(LoyaltySettingsCardState::Config config);

    // Columns of the input grid: stacked below a 720 window, else 3 from a grid width of 600,
    // 2 from 400, else 1.
    static int inputColumns(int gridWidth, int windowWidth);
    // The objectName part of each field ("spendAmount", …).
    static QString fieldKey(Field field);

private:
    void refresh();
    void rebuild();
    QWidget *buildContent();
    QWidget *buildInput(Field field);
    QWidget *buildBranchTile();
    void showTexts();

    LoyaltySettingsCardState *m_state;
    QPointer<QWidget> m_body;
    QString m_shape;
    bool m_applying = false;
    QPointer<ActiveTogglePill> m_enabledToggle;
    QPointer<ActiveTogglePill> m_branchToggle;
    QPointer<QLabel> m_branchName;
    QPointer<QLabel> m_branchLine;
    QPointer<QWidget> m_pointsChip;
    QPointer<QWidget> m_rewardChip;
    QHash<int, QPointer<QLineEdit>> m_edits;
};
