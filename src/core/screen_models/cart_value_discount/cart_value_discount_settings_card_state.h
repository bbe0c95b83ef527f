#pragma once

// The "Cart Value Discount" card of the settings page without widgets: the load of the rule in
// force for the selected branch, the draft the user edits, whether it differs from what was
// loaded, and the save that the page's single Save awaits. The card draws it; tests drive it.

#include "app_export.h"
#include "models/branch.h"
#include "models/cart_value_discount.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

class APP_EXPORT CartValueDiscountSettingsCardState : public QObject
{
    Q_OBJECT
public:
    enum class Field { minimum,
                       percent,
                       maximum };

    static const QString sessionExpiredMessage;

    explicit CartValueDiscountSettingsCardState(QObject *parent = nullptr);
    ~CartValueDiscountSettingsCardState() override;

    // What the page hands over. The first call after start() or any later call that brings
    // another branch id or another set of branches reloads.
    void setInputs(std::optional<QString> selectedBranchId, QList<Branch> branches, bool mayEdit);
    // The card has opened: the first load.
    void start();
    // The card has closed: running work ends without writing back, nothing reloads.
    void dispose();

    QCoro::Task<void> load();
    // True when it saved (and reloaded) or had nothing to save.
    QCoro::Task<bool> save();

    QString text(Field field) const;
    // A user's edit: kept only as far as the field's pattern matches from the start.
    void editText(Field field, const QString &typed);
    static QString cutInput(Field field, const QString &typed);
    bool isEnabled() const { return m_enabled; }
    bool applyToAllBranches() const { return m_applyToAll; }
    // Taps; ignored while saving.
    void toggleEnabled();
    void toggleApplyToAllBranches();

    bool mayEdit() const { return m_mayEdit; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const QString &loadError() const { return m_loadError; }
    const CartValueDiscountRule &tenantRule() const { return m_tenantRule; }
    const std::optional<BranchCartValueDiscount> &branchDiscount() const { return m_branch; }

    // enabled|minimum|percent|maximum|apply-to-all, texts trimmed.
    QString fingerprint() const;
    bool hasUnsavedChanges() const;

    // Only the owner sees and may use apply-to-all; the wording names the brand when the
    // tenant runs more than one.
    static bool isOwnerSession();
    static bool isMultiBrandTenant();

    // Whole amounts without a point, else at most two decimals without trailing zeros.
    static QString formatMoney(double amount);
    // The draft as a rule, or the message that refuses it.
    std::variant<CartValueDiscountRule, QString> validatedDraft() const;

Q_SIGNALS:
    void changed();
    // The host's unsaved-changes callback: after every load, and when an edit flips it.
    void dirtyChanged(bool dirty);
    // A passing message for the user; a sensitive one comes from a failure and is cleaned.
    void message(const QString &text, bool sensitive);

private:
    QCoro::Task<QString> token();
    QCoro::Task<void> saveRequests(CartValueDiscountRule rule);
    void applyRuleToDraft(const CartValueDiscountRule &rule);
    void notifyDirtyChanged(bool force = false);

    std::optional<QString> m_selectedBranchId;
    QList<Branch> m_branches;
    QString m_branchSignature;
    bool m_mayEdit = false;
    bool m_started = false;
    bool m_disposed = false;

    QString m_minimum;
    QString m_percent;
    QString m_maximum;
    bool m_enabled = false;
    bool m_applyToAll = false;

    bool m_loading = true;
    bool m_saving = false;
    QString m_loadError;
    quint64 m_generation = 0;
    CartValueDiscountRule m_tenantRule;
    std::optional<BranchCartValueDiscount> m_branch;
    QString m_baseline;
    std::optional<bool> m_reportedDirty;
    bool m_muted = false;
};
