#pragma once

#include "app_export.h"
#include "screen_models/tax_management/charge_editor_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QHash>
#include <QPointer>

class AdminEditorActionBar;
class ActiveTogglePill;
class AppDropdownButton;
class QBoxLayout;
class QLabel;
class QLineEdit;

// The page on which one charge rule is added, changed or deleted. It closes with true after a
// save or a deletion, without an answer when the user leaves.
class APP_EXPORT ChargeEditorScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    // Tablets and desktops from this content width put the details beside status and scope.
    static constexpr int sideBySideFrom = 760;

    ChargeEditorScreen(std::optional<ChargeRuleAdmin> rule, QList<Branch> branches, std::optional<QString> branchId,
                       QWidget *parent = nullptr);
    ~ChargeEditorScreen() override;

    ChargeEditorModel *model() const { return m_model; }
    QCoro::Task<void> save();
    QCoro::Task<void> deleteRule();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Arrangement { phone,
                             stacked,
                             sideBySide };
    Arrangement arrangementFor(int width) const;
    void buildBody();
    QWidget *buildStatusCard(bool hero);
    QWidget *buildDetailsCard(bool phone);
    QWidget *buildScopeCard();
    void refresh();
    void refreshChips();
    void closeSaved();

    ChargeEditorModel *m_model;
    AdminEditorActionBar *m_actionBar = nullptr;
    QWidget *m_content = nullptr;
    Arrangement m_arrangement = Arrangement::stacked;
    bool m_relayoutQueued = false;
    bool m_closed = false;
    // Parts that follow the model without being rebuilt.
    QList<QPointer<QLabel>> m_statusTitles;
    QList<QPointer<QLabel>> m_statusNames;
    QList<QPointer<QWidget>> m_statusPills;
    QList<QPointer<ActiveTogglePill>> m_activeToggles;
    QPointer<AppDropdownButton> m_kind;
    QPointer<AppDropdownButton> m_valueType;
    QPointer<QLineEdit> m_name;
    QPointer<QLabel> m_valuesHeading;
    QPointer<QLabel> m_valuesSubtitle;
    QPointer<QLabel> m_valuesPill;
    QHash<QString, QPointer<QLabel>> m_methodSubtitles;
    QHash<QString, QPointer<QLineEdit>> m_methodFields;
    QPointer<ActiveTogglePill> m_allSwitch;
    QPointer<QLabel> m_allLabel;
    QPointer<QLabel> m_allNote;
    QPointer<QWidget> m_chipsHost;
    QString m_chipsShape;
};
