#pragma once

#include "app_export.h"
#include "models/catalog_transfer.h"
#include "services/catalog_transfer_service.h"
#include "utils/fuzzy_search.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A question the page asks before a move or a replacement of destination settings.
struct APP_EXPORT CatalogTransferConfirmation {
    enum class Kind { move,
                      replace };
    Kind kind = Kind::move;
    QString title;
    QString subtitle;
    QString text;
    QString primaryLabel;
};

// A row of the preview's destination names.
struct APP_EXPORT CatalogTransferRenameTarget {
    bj::object row;
    bool category = false;
};

// What the transfer page asks of the screen around it.
class APP_EXPORT CatalogTransfersUi
{
public:
    virtual ~CatalogTransfersUi() = default;
    // True only for an explicit confirmation.
    virtual QCoro::Task<bool> confirm(CatalogTransferConfirmation confirmation) = 0;
    // The new destination name (trimmed, 1 to 255 characters), or nothing when dismissed.
    virtual QCoro::Task<std::optional<QString>> askName(QString subtitle, QString fieldLabel, QString initial) = 0;
    virtual void scrollToTop(bool animated) = 0;
    virtual void scrollToBottom() = 0;
};

// The catalog transfer page's state and actions: where content goes, what is chosen, the
// server's preview, the execution and its retry, the result and the recent transfers. It works
// only for the account it was opened with: after a sign-out or an account change every late
// answer is dropped and the page shows only the refusal.
class APP_EXPORT CatalogTransfersModel : public QObject
{
    Q_OBJECT
public:
    enum class View { refused,
                      pageLoading,
                      loadFailed,
                      unavailable,
                      resume,
                      resultLoading,
                      result,
                      wizard };

    static constexpr int itemLimit = 1000;
    static constexpr int categoryLimit = 100;
    static inline const QString updating = QStringLiteral("Updating transfer");
    static inline const QString checking = QStringLiteral("Checking transfer");
    static inline const QString transferring = QStringLiteral("Transferring catalog");
    static inline const QString loadingDetails = QStringLiteral("Loading transfer details");
    static inline const QString genericFailure = QStringLiteral("Could not complete this request. Please retry.");
    static inline const QString limitReached = QStringLiteral("Selection limit reached. Use a smaller batch.");

    // Without a service: the shared one.
    CatalogTransfersModel(CatalogTransfersUi *ui, CatalogTransferService *service = nullptr, QObject *parent = nullptr);
    ~CatalogTransfersModel() override;

    // Loads once; the page calls it when first shown.
    void start();
    // Later answers are dropped; nothing is reported any more.
    void dispose();

    // ---- actions ----
    QCoro::Task<void> load();
    void chooseMode(bool settingsMode);
    void chooseOperation(const QString &operation);
    QCoro::Task<void> chooseResourceType(QString resourceType);
    QCoro::Task<void> changeSource(std::optional<QString> brandId);
    QCoro::Task<void> changeDestination(std::optional<QString> brandId);
    QCoro::Task<void> changeCategory(std::optional<QString> categoryId);
    // "" means none.
    void chooseSubcategory(const QString &subcategoryId);
    QCoro::Task<void> chooseSourceBranch(std::optional<QString> branchId);
    void chooseDestinationBranch(std::optional<QString> branchId);
    void setQuery(const QString &query);
    void toggleRow(const QString &id, bool selected);
    QCoro::Task<void> reloadRows();
    QCoro::Task<void> check();
    QCoro::Task<void> rename(CatalogTransferRenameTarget target);
    void setResetInventoryTracking(bool value);
    void setReplaceExisting(bool value);
    QCoro::Task<void> execute(bool retry = false);
    QCoro::Task<void> openRecent(QString transferId);
    QCoro::Task<void> newTransfer();

    // ---- state ----
    bool allowed() const;
    View view() const;
    bool busy() const { return m_busy; }
    const std::optional<QString> &status() const { return m_status; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<CatalogTransferAccess> &access() const { return m_access; }
    const std::optional<CatalogTransferPreview> &preview() const { return m_preview; }
    const std::optional<CatalogTransferRequest> &previewedRequest() const { return m_previewedRequest; }
    bool previewStale() const { return m_preview && !m_previewedRequest; }
    const std::optional<CatalogTransferRequest> &pendingRequest() const { return m_pendingRequest; }
    const std::optional<CatalogTransferResult> &result() const { return m_result; }
    bool rowsLoading() const { return m_rowsLoading; }
    bool rowsFailed() const { return m_rowsFailed; }
    bool settingsMode() const { return m_settingsMode; }
    bool resetInventoryTracking() const { return m_resetInventoryTracking; }
    bool replaceExisting() const { return m_replaceExisting; }
    const QString &operation() const { return m_operation; }
    const QString &resourceType() const { return m_resourceType; }
    const QString &query() const { return m_query; }
    const std::optional<QString> &sourceBrandId() const { return m_sourceBrandId; }
    const std::optional<QString> &destinationBrandId() const { return m_destinationBrandId; }
    const std::optional<QString> &sourceBranchId() const { return m_sourceBranchId; }
    const std::optional<QString> &destinationBranchId() const { return m_destinationBranchId; }
    const std::optional<QString> &destinationCategoryId() const { return m_destinationCategoryId; }
    const std::optional<QString> &destinationSubcategoryId() const { return m_destinationSubcategoryId; }
    const QList<bj::object> &rows() const { return m_rows; }
    const QList<bj::object> &destinationCategories() const { return m_destinationCategories; }
    const QList<bj::object> &destinationSubcategories() const { return m_destinationSubcategories; }
    const QSet<QString> &selected() const { return m_selected; }
    const QHash<QString, QString> &itemNameOverrides() const { return m_itemNameOverrides; }
    const QHash<QString, QString> &categoryNameOverrides() const { return m_categoryNameOverrides; }
    const QStringList &recent() const { return m_recent; }

    // ---- derived ----
    QList<bj::object> brands() const;
    // The accessible branches of the source brand.
    QList<bj::object> branches() const;
    bool destinationReady() const;
    bool sourceReady() const;
    int stepIndex() const;
    QString routeSummary() const;
    QString pendingSummary() const;
    // Indexes into rows(), ranked for the query; all in order for an empty one.
    QList<qsizetype> visibleRows() const;
    bool canPreview() const { return !m_busy && !m_selected.isEmpty() && destinationReady(); }
    // The request as it would be previewed now (a fresh request id each time).
    CatalogTransferRequest buildRequest() const;
    // The preview row a name conflict offers to rename; none when no row matches.
    std::optional<CatalogTransferRenameTarget> renameTargetFor(const bj::object &conflict) const;
    // The stored override, else the destination name, else the name.
    QString destinationName(const bj::object &row, bool category) const;

    // A typed destination name trimmed, when it holds 1 to 255 UTF-16 units; else nothing.
    static std::optional<QString> destinationNameFrom(const QString &typed);
    static constexpr int nameLimit = 255;

    // ---- row readers ----
    static QString idOf(const bj::object &row);
    static QString nameOf(const bj::object &row);
    static bool isActive(const bj::object &row);
    // "name" of the first row of that id, else "Not selected".
    static QString nameIn(const QList<bj::object> &rows, const std::optional<QString> &id);

Q_SIGNALS:
    void changed();

private:
    // The action gate: one action at a time, for the account the page was opened with; a
    // failure becomes the page error.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString status);
    bool live() const { return !m_disposed; }
    bool current() const { return live() && allowed(); }
    void invalidate();
    // A choice made while no action runs. `previewHolds`: a review option, the preview stays and
    // only its request is built again; otherwise the preview no longer holds.
    template<typename T>
    void chooseValue(T &field, T value, bool previewHolds);
    void resetSelection();
    QCoro::Task<void> loadRows();
    // Behind the gate: `choose` (when given) with the selection emptied, then the source's rows
    // read again.
    QCoro::Task<void> runRowsReload(std::function<void()> choose);
    QCoro::Task<void> refreshAfterConflict();
    QCoro::Task<void> runExecution(CatalogTransferRequest request);
    void notify();

    CatalogTransfersUi *m_ui;
    CatalogTransferService *m_service;
    QString m_account;
    bool m_started = false;
    bool m_disposed = false;
    // The search index of the current rows, made on the first query.
    mutable std::optional<FuzzySearchIndex> m_searchIndex;
    // The last query's ranking: the page asks for it more than once per keystroke.
    mutable std::optional<std::pair<QString, QList<qsizetype>>> m_ranked;

    std::optional<CatalogTransferAccess> m_access;
    std::optional<CatalogTransferPreview> m_preview;
    std::optional<CatalogTransferRequest> m_previewedRequest;
    std::optional<CatalogTransferRequest> m_pendingRequest;
    std::optional<CatalogTransferResult> m_result;
    std::optional<QString> m_status;
    bool m_rowsLoading = false;
    bool m_rowsFailed = false;
    bool m_busy = false;
    bool m_settingsMode = false;
    bool m_resetInventoryTracking = false;
    bool m_replaceExisting = false;
    QString m_operation = QStringLiteral("COPY");
    QString m_resourceType = QStringLiteral("ITEMS");
    QString m_query;
    std::optional<QString> m_sourceBrandId;
    std::optional<QString> m_destinationBrandId;
    std::optional<QString> m_sourceBranchId;
    std::optional<QString> m_destinationBranchId;
    std::optional<QString> m_destinationCategoryId;
    std::optional<QString> m_destinationSubcategoryId;
    std::optional<QString> m_error;
    QList<bj::object> m_rows;
    QList<bj::object> m_destinationCategories;
    QList<bj::object> m_destinationSubcategories;
    QSet<QString> m_selected;
    QHash<QString, QString> m_itemNameOverrides;
    QHash<QString, QString> m_categoryNameOverrides;
    QStringList m_recent;
};
