#pragma once

// The "Taxes & Charges" page's state without widgets: which branch it shows, the charge rules
// of that branch loaded under a generation, and the editor's round trip. The page draws it.

#include "app_export.h"
#include "models/branch.h"
#include "screen_models/tax_management/charge_rule_admin.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class APP_EXPORT TaxManagementModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString calculationNotice = QStringLiteral(
        "Charges are calculated on the net food subtotal after discounts. Priority and applies-on rules are not used.");

    enum MessageKind { infoMessage,
                       successMessage };

    // What the editor is opened with; it answers true after a save or a deletion.
    struct EditorRequest {
        std::optional<ChargeRuleAdmin> rule;
        QList<Branch> branches;
        std::optional<QString> branchId;
    };
    using EditorOpener = std::function<QCoro::Task<bool>(EditorRequest)>;

    explicit TaxManagementModel(std::optional<QString> branchId, QObject *parent = nullptr);
    ~TaxManagementModel() override;

    // The page has opened: the saved branch selection is made sure of (not awaited) and, after
    // the current frame and only while the page is open, the calculation notice is told.
    void start();
    // The page has closed.
    void dispose();
    bool isShown() const { return m_started && !m_disposed; }
    void setEditorOpener(EditorOpener opener) { m_editorOpener = std::move(opener); }

    // A branch list arrived (or the page draws before the first): picks the shown branch from
    // the selected brand's branches and schedules its load after the current frame.
    void chooseBranch(bool delivered);
    QCoro::Task<void> loadCharges(bool force = false);
    // The text of a failed load: the access text for a 403, an API error's message, else the
    // cleaned text or "Please try again.".
    static QString loadErrorMessage(std::exception_ptr failure);
    // Opens the editor; after a change the list reloads and the page confirms.
    QCoro::Task<void> openEditor(std::optional<ChargeRuleAdmin> rule);

    const std::optional<QString> &branchId() const { return m_branchId; }
    const std::optional<Branch> &shownBranch() const { return m_shownBranch; }
    const QList<Branch> &visibleBranches() const { return m_visible; }
    bool delivered() const { return m_delivered; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &loadedBranchId() const { return m_loadedBranchId; }
    const QList<ChargeRuleAdmin> &charges() const { return m_charges; }
    // The failure shown as the error card: only while it belongs to the shown branch.
    std::exception_ptr visibleLoadError() const;
    bool loadErrorIsForbidden() const;
    int activeCount() const;

Q_SIGNALS:
    void changed();
    // A passing message for the user.
    void message(const QString &text, int kind);

private:
    std::optional<QString> m_branchId;
    std::optional<Branch> m_shownBranch;
    QList<Branch> m_visible;
    bool m_delivered = false;
    std::optional<QString> m_loadedBranchId;
    bool m_loading = false;
    quint64 m_generation = 0;
    QList<ChargeRuleAdmin> m_charges;
    std::exception_ptr m_loadError;
    std::optional<QString> m_loadErrorBranchId;
    bool m_selectionWriteQueued = false;
    bool m_loadQueued = false;
    EditorOpener m_editorOpener;
    bool m_started = false;
    bool m_disposed = false;
};
