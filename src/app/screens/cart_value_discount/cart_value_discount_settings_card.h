#pragma once

#include "app_export.h"
#include "models/branch.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class CartValueDiscountSettingsCardState;
class QLabel;
class QLineEdit;
class ActiveTogglePill;
class OnboardingField;

// The "Cart Value Discount" card of the settings page: a placeholder while loading, the
// failure with "Retry", else the switch, the three amounts and, for the owner, apply-to-all.
// It has no Save of its own: the page reaches state() for its flags and awaits its save().
class APP_EXPORT CartValueDiscountSettingsCard : public QWidget
{
    Q_OBJECT
public:
    CartValueDiscountSettingsCard(std::optional<QString> selectedBranchId, QList<Branch> branches, bool mayEdit,
                                  QWidget *parent = nullptr);
    ~CartValueDiscountSettingsCard() override;

    CartValueDiscountSettingsCardState *state() const { return m_state; }
    // New inputs from the page; another branch or another set of branches reloads.
    void setInputs(std::optional<QString> selectedBranchId, QList<Branch> branches, bool mayEdit);

private:
    QWidget *buildLoadingView();
    QWidget *buildErrorView();
    QWidget *buildContentView();
    void refresh();

    CartValueDiscountSettingsCardState *m_state;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_contentView = nullptr;
    ActiveTogglePill *m_enabledPill = nullptr;
    ActiveTogglePill *m_applyPill = nullptr;
    QWidget *m_applyTile = nullptr;
    QLabel *m_applyLabel = nullptr;
    QList<QLineEdit *> m_edits;
};
