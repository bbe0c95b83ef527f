#pragma once

// The "Automatic order progression" card of the settings page without widgets: the selected
// branch's setting loaded into one editable row, its dirty and busy reports to the page, the
// check of the typed wait and the save of the row. The card draws it; tests drive it.

#include "app_export.h"
#include "api/order_auto_stage_api_handler.h"
#include "models/order_auto_stage_settings.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class APP_EXPORT OrderAutoStageSettingsCardState : public QObject
{
    Q_OBJECT
public:
    // What the page hands over.
    struct Config {
        // The tenant, the brand for the API and the branch, joined with ":".
        QString scopeKey;
        bool mayEdit = false;
        bool isBranchManager = false;
        // The selected brand of a multi-brand tenant, else none.
        std::optional<QString> brandId;
        std::optional<QString> brandName;
        std::optional<QString> branchId;
    };

    // The editable row of one branch.
    class APP_EXPORT BranchDraft
    {
    public:
        explicit BranchDraft(OrderAutoStageSetting setting);
        const OrderAutoStageSetting &baseline() const { return m_baseline; }
        bool enabled = false;
        QString minutes;
        std::optional<QString> error;
        // The switch or the trimmed minutes differ from what the server last said.
        bool dirty() const;
        // The server's record replaces the edit.
        void accept(const OrderAutoStageSetting &setting);

    private:
        OrderAutoStageSetting m_baseline;
    };

    using RepositoryFactory = std::function<std::shared_ptr<OrderAutoStageRepository>()>;
    // Asks the user (title, text); true only for an explicit yes.
    using Confirmer = std::function<QCoro::Task<bool>(QString title, QString text)>;
    static inline const QString genericFailure = QStringLiteral("Could not load or save automatic order settings. Please retry.");

    // A handler over the process-wide API that reads the signed-in session's token and tenant.
    static std::shared_ptr<OrderAutoStageRepository> sessionRepository();

    explicit OrderAutoStageSettingsCardState(QObject *parent = nullptr);
    ~OrderAutoStageSettingsCardState() override;

    // Where a new repository comes from (default: the API over the signed-in session).
    void setRepositoryFactory(RepositoryFactory factory) { m_factory = std::move(factory); }
    // Who confirms the write to all branches; without one the write never starts.
    void setConfirmer(Confirmer confirmer) { m_confirmer = std::move(confirmer); }
    // After start(), another scope key, branch or brand takes a new repository and loads.
    void setConfig(Config config);
    const Config &config() const { return m_config; }
    void start();
    // The card has closed: running loads and saves leave the state alone.
    void dispose();
    bool isShown() const { return m_started && !m_disposed; }

    QCoro::Task<void> load();
    // Validates every row, then writes them one after another. False when busy, not allowed,
    // refused by the check or failed.
    QCoro::Task<bool> saveRows();
    // Sets the row's error from the check of its minutes; true when there is none.
    bool validate(BranchDraft &draft);
    static QString message(std::exception_ptr failure);
    // The page's ordered save: true when nothing is unsaved or everything was written.
    QCoro::Task<bool> saveAll();
    // Confirms, then writes the row's setting to every branch in scope.
    QCoro::Task<bool> applyAll();

    // The apply-to-all switch's label and the dialog's name of the affected branches.
    static QString applyAllLabel(bool isBranchManager, bool hasBrand);
    static QString scopePhrase(bool isBranchManager, const std::optional<QString> &brandId,
                               const std::optional<QString> &brandName);
    static QString confirmationText(bool enabled, qint64 minutes, const QString &scope);
    // Whether to warn that overdue orders may move on after the save.
    bool showsWarning() const;
    bool isEditable() const { return m_config.mayEdit && !isBusy(); }

    const QList<BranchDraft> &rows() const { return m_rows; }
    bool hasUnsavedChanges() const;
    void notifyDirty();
    void notifyBusy();
    bool isBusy() const { return m_loading || m_saving || m_applying; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isApplying() const { return m_applying; }
    bool applyToAll() const { return m_applyToAll; }
    const std::optional<QString> &loadError() const { return m_loadError; }

    // ---- Edits of the row (each clears its error) --------------------------------------------
    void setRowEnabled(bool enabled);
    void setRowMinutes(const QString &text);
    void setApplyToAll(bool applyToAll);

Q_SIGNALS:
    void changed();
    // At once, when the unsaved state flips.
    void dirtyChanged(bool dirty);
    // After the current frame, when busy changed and still holds.
    void busyChanged(bool busy);

private:
    void replaceRows(const QList<OrderAutoStageSetting> &settings);

    Config m_config;
    RepositoryFactory m_factory;
    Confirmer m_confirmer;
    std::shared_ptr<OrderAutoStageRepository> m_repository;
    QList<BranchDraft> m_rows;
    bool m_loading = true;
    bool m_saving = false;
    bool m_applying = false;
    bool m_applyToAll = false;
    quint64 m_generation = 0;
    std::optional<QString> m_loadError;
    bool m_reportedDirty = false;
    std::optional<bool> m_reportedBusy;
    bool m_started = false;
    bool m_disposed = false;
};
