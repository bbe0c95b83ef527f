#pragma once

// The "Payment Methods" card of the settings page without widgets. Cash on delivery is always
// on; online and card payment are one draft each: on or off, the branches it applies to and,
// for online payment, the account details customers see. The card loads the selected branch's
// stored settings, picks one per method and tells the page when the drafts hold unsaved edits.

#include "app_export.h"
#include "models/branch.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class APP_EXPORT TaxPaymentSettingsCardState : public QObject
{
    Q_OBJECT
public:
    enum class TextField { accountMethodName,
                           accountTitle,
                           accountNumber,
                           bankName,
                           iban };

    // One switchable method.
    struct APP_EXPORT PaymentDraft {
        QString method;
        std::optional<QString> settingId;
        bool enabled = false;
        bool allBranches = false;
        // The stored setting itself said "applyToAllBranches".
        bool storedForAllBranches = false;
        std::optional<QString> primaryBranchId;
        OrderedSet<QString> selectedBranchIds;
        QString accountMethodName;
        QString accountTitle;
        QString accountNumber;
        QString bankName;
        QString iban;

        QString text(TextField field) const;
        QString &text(TextField field);
        void reset();
    };

    // The switchable methods in the order they are shown, checked and written.
    static inline const QStringList methods = {QStringLiteral("ONLINE"), QStringLiteral("CARD")};
    static inline const QString loadFailurePrefix = QStringLiteral("Failed to load tax/payment settings: ");

    explicit TaxPaymentSettingsCardState(QObject *parent = nullptr);
    ~TaxPaymentSettingsCardState() override;

    // What the page hands over. After start(), another branch id or another set of branches
    // loads again.
    void setInputs(std::optional<QString> branchId, QList<Branch> branches, bool maySelectBranch);
    // The card has opened: the drafts exist and the first load starts.
    void start();
    // The card has closed: running loads end without writing back.
    void dispose();
    bool isShown() const { return m_started && !m_disposed; }

    QCoro::Task<void> load();
    void applyPaymentSettings(const QList<bj::object> &settings);

    // ---- Saving (the page's Save calls saveAll last) ------------------------------------------
    // True when there was nothing to write (also while loading or saving) or all was written;
    // false after a refused check or a failed write, which the card has told.
    QCoro::Task<bool> saveAll();
    QCoro::Task<bool> savePayments();
    // The selectable branches a draft is written for: all, or the chosen ones then the stored
    // setting's own branch; the fallback when none is left.
    QStringList targetBranchIdsForPaymentDraft(const PaymentDraft &draft, const std::optional<QString> &fallback) const;

    // ---- Readers --------------------------------------------------------------------------------
    // A JSON boolean as it is; null false; any other value as text: "true", "1" or "yes".
    static bool boolValue(const bj::value *value);
    // The branches a stored setting covers, in order: its list (ids or objects), then its own
    // "branchId".
    static OrderedSet<QString> branchIdsFromRule(const bj::object &setting);
    // Of several stored settings of one method, the one the card shows: branch-specific before
    // all-branches, then active ones, then reply order.
    static const bj::object *bestForMethod(const QList<const bj::object *> &candidates);
    // The configured branches' trimmed ids, first occurrence kept, in list order.
    QStringList allSelectableBranchIds() const;
    static QString methodLabel(const QString &code);

    // ---- Editing (the card's controls) --------------------------------------------------------
    const PaymentDraft &draft(const QString &method) const;
    // Text typed into a details field.
    void editText(const QString &method, TextField field, const QString &typed);
    void toggleEnabled(const QString &method);
    void toggleAllBranches(const QString &method);
    void toggleBranch(const QString &method, const QString &branchId);
    // Any edit, a cursor move or selection in a details field included; not while filling.
    void markDirty();
    void clearDirty();

    // No right to pick branches, or no branch: every control is disabled.
    bool isLocked() const;
    bool maySelectBranch() const { return m_maySelectBranch; }
    const std::optional<QString> &branchId() const { return m_branchId; }
    const QList<Branch> &branches() const { return m_branches; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isDirty() const { return m_dirty; }
    bool isFilling() const { return m_filling; }
    const std::optional<QString> &shownBranchId() const { return m_shownBranchId; }
    quint64 generation() const { return m_generation; }

Q_SIGNALS:
    void changed();
    // The drafts' texts were replaced by a load; the fields show them again.
    void textsReplaced();
    // The host's unsaved-changes callback, told when the flag flips.
    void dirtyChanged(bool dirty);
    // A passing message for the user; a sensitive one comes from a failure and is cleaned.
    void message(const QString &text, bool sensitive);

private:
    PaymentDraft *mutableDraft(const QString &method);
    std::optional<QString> trimmedBranchId() const;

    OrderedMap<QString, PaymentDraft> m_paymentDrafts;
    std::optional<QString> m_branchId;
    QList<Branch> m_branches;
    QString m_branchSignature;
    bool m_maySelectBranch = false;
    bool m_started = false;
    bool m_disposed = false;

    bool m_loading = true;
    bool m_saving = false;
    bool m_dirty = false;
    bool m_filling = false;
    std::optional<QString> m_shownBranchId;
    std::optional<QString> m_requestedBranchId;
    quint64 m_generation = 0;
};
