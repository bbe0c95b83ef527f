#pragma once

// The charge rule editor's form without widgets: filled from the rule being edited (defaults
// for a new one) and kept in step with the selected brand's branches while the editor is open.

#include "app_export.h"
#include "models/branch.h"
#include "screen_models/tax_management/charge_rule_admin.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class APP_EXPORT ChargeEditorModel : public QObject
{
    Q_OBJECT
public:
    ChargeEditorModel(std::optional<ChargeRuleAdmin> rule, QList<Branch> branches, std::optional<QString> branchId,
                      QObject *parent = nullptr);
    ~ChargeEditorModel() override;

    // The editor has opened: it follows the brand and branch lists from now on.
    void start();
    // The editor has closed: no more following, nothing changes any more.
    void dispose();
    bool isShown() const { return m_started && !m_disposed; }

    // The text a method's value field starts with.
    static QString initialMethodValue(const QString &method, const std::optional<ChargeRuleAdmin> &rule);
    // True when the offered branches are not empty and every one of them is among `ids`.
    bool coversAllBranches(const OrderedSet<QString> &ids) const;
    // The selected brand's branches and the selected branch, as the services hold them now.
    void syncSelectedBrandScope();
    void handleNameChanged();

    const std::optional<ChargeRuleAdmin> &rule() const { return m_rule; }
    bool isEditing() const { return m_rule.has_value(); }
    const QList<Branch> &branches() const { return m_branches; }
    const std::optional<QString> &currentBranchId() const { return m_branchId; }
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &chargeKind() const { return m_chargeKind; }
    void setChargeKind(const QString &kind);
    const QString &deductionType() const { return m_deductionType; }
    void setDeductionType(const QString &type);
    QString methodValue(const QString &method) const { return m_methodValues.value(method); }
    const OrderedMap<QString, QString> &methodValues() const { return m_methodValues; }
    void setMethodValue(const QString &method, const QString &text);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool allBranches() const { return m_allBranches; }
    void setAllBranches(bool all);
    const OrderedSet<QString> &branchIds() const { return m_branchIds; }
    void toggleBranch(const QString &branchId);

    // ---- Save and delete --------------------------------------------------------------------
    enum MessageKind { infoMessage,
                       sensitiveMessage };
    // The ids a save sends: every offered branch with "all branches", else the chosen ones, else
    // the branch the editor belongs to; only offered ids count.
    QStringList targetBranchIds() const;
    // A value field's text as the save reads it: digits and points only, a decimal; anything
    // unreadable or negative is 0.
    static double methodAmount(const QString &text);
    // Checks, then creates or updates. True: the rule was saved and the editor closes.
    QCoro::Task<bool> save();
    // Deletes the edited rule without asking. True: the editor closes.
    QCoro::Task<bool> deleteRule();
    bool isSaving() const { return m_saving; }
    bool isDeleting() const { return m_deleting; }

Q_SIGNALS:
    // Something shown changed; the page draws it again.
    void changed();
    // A passing message: a stop message of the checks, or a failure (cleaned when shown).
    void message(const QString &text, int kind);

private:
    // Save and delete end alike: true once written; otherwise `busy` (the action's flag) clears and
    // the failure is shown.
    QCoro::Task<bool> writeRule(std::function<QCoro::Task<void>()> write, bool ChargeEditorModel::*busy);

    std::optional<ChargeRuleAdmin> m_rule;
    QList<Branch> m_givenBranches;
    QList<Branch> m_branches;
    std::optional<QString> m_branchId;
    QString m_name;
    QString m_chargeKind;
    QString m_deductionType;
    OrderedMap<QString, QString> m_methodValues;
    bool m_active = true;
    bool m_allBranches = false;
    OrderedSet<QString> m_branchIds;
    bool m_started = false;
    bool m_disposed = false;
    bool m_saving = false;
    bool m_deleting = false;
    QList<QMetaObject::Connection> m_subscriptions;
};
