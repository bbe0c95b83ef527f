#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "models/inventory.h"
#include "platform/connectivity_watch.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class SerialWriteQueue;

// The inventory screen's state and every flow behind it, without drawing anything: the branch
// it works on (the globally selected one, followed), the guarded load of metadata, settings,
// stock, the ingredient catalog page by page, the recipes and the activity, the action runner
// every write goes through, the usage window and ledger paging of the activity tab, and the
// offline queue's replays with their triggers (opening, the network returning, a resume).
//
// Every answer is applied only while isCurrentLoad() holds for the branch and generation it was
// asked for, so a newer load, a branch change or closing the screen makes older answers
// harmless. Texts for the user leave through message() (information snack bars); the view
// redraws on changed().
class APP_EXPORT InventoryScreenModel : public QObject
{
    Q_OBJECT
public:
    enum Tab { stockTab = 0,
               ingredientsTab = 1,
               recipesTab = 2,
               activityTab = 3 };

    static constexpr int ingredientPageSize = 50;
    static constexpr int maxIngredientPages = 200;
    static constexpr int usageRowsShown = 8;

    // The menu data the recipes section reads; the catalog cache by default.
    struct MenuSource {
        std::function<QCoro::Task<QList<bj::object>>(QString token, QString branchId, std::optional<QString> brandId,
                                                     bool forceRefresh)>
            items;
        std::function<QCoro::Task<QList<bj::object>>(QString token, std::optional<QString> brandId, bool forceRefresh)>
            categories;
    };
    using Action = std::function<QCoro::Task<void>()>;

    explicit InventoryScreenModel(QObject *parent = nullptr);
    ~InventoryScreenModel() override;

    void setMenuSource(MenuSource source);
    // How a failure's text is cleaned before a section shows it (the view passes the
    // production cleaner; the text unchanged by default).
    void setErrorCleaner(std::function<QString(const QString &)> cleaner);

    // Opening, in order: lifecycle, sync service, the queue's first load followed by a replay,
    // connectivity, the branch resolution after the current event (queued), menu changes.
    void start();
    // Closing: every subscription ends; answers still out are dropped.
    void close();
    bool isOpen() const { return m_open; }

    // ---- flows ----
    void ensureBranch();
    QCoro::Task<void> load(QString branchId, bool silent = false, bool forceMenuRefresh = false);
    bool isCurrentLoad(const QString &branchId, quint64 generation) const;
    // One write at a time; a write handed over while another runs waits for it, then runs.
    // Success: `successMessage`, then a silent reload. 409: silent reload, then the server's
    // message with the reload note. Anything else: message(error).
    QCoro::Task<void> run(Action action, QString successMessage);
    // The error panel's "Try again".
    void retry();
    // Refresh button, F5 and Ctrl+R: a silent load with the menu data forced.
    QCoro::Task<void> refresh();
    void selectTab(int tab);

    QCoro::Task<void> loadIngredientsSection(QString branchId, quint64 generation);
    QCoro::Task<void> loadRecipesSection(QString branchId, quint64 generation, bool forceRefresh = false);
    QCoro::Task<void> changeUsagePeriod(int days);
    QCoro::Task<void> loadMoreLedger();

    // ---- the offline queue ----
    QCoro::Task<void> flushQueue();
    QCoro::Task<void> syncAfterReconnect();
    void handleConnectivity(const NetworkKinds &kinds);
    void handleResume();
    QCoro::Task<void> discardQueued(QString clientMutationId);
    int pendingCount() const;
    // Stock writes sent from the dialogs that have not yet been confirmed or queued.
    int sendingCount() const;
    QList<InventoryQueuedMutation> queuedWrites() const;
    bool isFlushing() const;

    // ---- branch settings ----
    // Saves the given settings (the others keep their values) with the version of the
    // settings held when the save starts; the answer replaces them.
    QCoro::Task<void> updateSettings(InventoryBranchSettingsChanges changes);

    // ---- ingredients ----
    // The purchase units of the metadata that fit a base unit.
    QStringList unitsFor(const QString &baseUnit) const;
    // A closed ingredient dialog's body (none: the inputs no longer read as valid numbers).
    QCoro::Task<void> saveIngredient(std::optional<bj::object> body, std::optional<InventoryIngredient> existing);
    using Confirm = std::function<QCoro::Task<bool>(QString title, QString message)>;
    // Asks, then deletes; a 409 naming a recipe asks again and forces the delete. Holds the busy
    // flag from the first request to the end; a delete asked while a write runs is dropped.
    QCoro::Task<void> deleteIngredient(InventoryIngredient ingredient, Confirm confirm);

    // ---- recipes ----
    // The recipes tab's "Try again": both sections again with the menu data forced; nothing while
    // either still loads or without a branch.
    QCoro::Task<void> retryRecipeData();
    // The menu items no recipe names (active or not), in menu order: what the item picker offers.
    QList<bj::object> itemsWithoutRecipe() const;
    // Why "Create recipe" cannot open the picker now; empty when it can.
    QString recipeCreationRefusal() const;
    // Asks, then deletes the item's recipe through the runner.
    QCoro::Task<void> deleteRecipe(InventoryRecipe recipe, Confirm confirm);
    // Switches the item's tracking at once, then confirms or reverts it by the answer; a tap on
    // an item whose change is still out is ignored.
    QCoro::Task<void> toggleTracking(InventoryRecipe recipe);

    // ---- stock writes ----
    // A closed stock dialog's write; `lines` is none when a line did not read. Each takes a
    // client mutation id and the device id, journals the queued form of the write (the same id
    // and "occurredAt" as the request) and hands the runner an action that sends it; a write the
    // network turned away stays queued and ends as a success.
    QCoro::Task<void> saveMovement(QString movementType, std::optional<bj::array> lines, QString reason);
    // Asks first; a count goes only after "Continue".
    QCoro::Task<void> saveStockCount(std::optional<bj::array> lines, QString reason, Confirm confirm);
    QCoro::Task<void> saveTransfer(QString targetBranchId, std::optional<bj::array> lines, QString reason);
    // Online only: a failure is reported, nothing is queued.
    QCoro::Task<void> saveThreshold(InventoryStockBalance balance, QString thresholdText);

    // ---- state ----
    QString token() const;
    QString tenantId() const;
    const std::optional<QString> &branchId() const { return m_branchId; }
    // The branch list last published (or the service's), and the title's second line.
    const QList<Branch> &branches() const { return m_branches; }
    std::optional<QString> branchName() const;
    const InventoryMetadata &metadata() const { return m_metadata; }
    const std::optional<InventoryBranchSettings> &settings() const { return m_settings; }
    const QList<InventoryIngredient> &ingredients() const { return m_ingredients; }
    const QList<InventoryStockBalance> &stock() const { return m_stock; }
    const QList<InventoryRecipe> &recipes() const { return m_recipes; }
    const QList<bj::object> &menuItems() const { return m_menuItems; }
    const QList<bj::object> &menuCategories() const { return m_menuCategories; }
    const QList<InventoryLedgerEntry> &ledger() const { return m_ledger; }
    const QList<InventoryAlert> &alerts() const { return m_alerts; }
    const std::optional<InventoryUsageReport> &usage() const { return m_usage; }
    qint64 ledgerPage() const { return m_ledgerPage; }
    bool hasMoreLedger() const { return m_hasMoreLedger; }
    bool loadingMoreLedger() const { return m_loadingMoreLedger; }
    int usageDays() const { return m_usageDays; }
    bool usageLoading() const { return m_usageLoading; }
    // Whether the activity section's own requests failed (the panel says so).
    bool ledgerFailed() const { return m_ledgerFailed; }
    bool alertsFailed() const { return m_alertsFailed; }
    bool usageFailed() const { return m_usageFailed; }
    bool loading() const { return m_loading; }
    bool ingredientsLoading() const { return m_ingredientsLoading; }
    bool recipesLoading() const { return m_recipesLoading; }
    bool activityLoading() const { return m_activityLoading; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    const QSet<QString> &trackingItemIds() const { return m_trackingItemIds; }
    const QString &error() const { return m_error; }
    const QString &ingredientsError() const { return m_ingredientsError; }
    const QString &recipesError() const { return m_recipesError; }
    int tab() const { return m_tab; }
    quint64 loadGeneration() const { return m_loadGeneration; }
    quint64 recipeLoadGeneration() const { return m_recipeLoadGeneration; }

Q_SIGNALS:
    void changed();
    // The queue or its busy flag changed (the banner follows).
    void syncChanged();
    // A text for the user, shown as an information snack bar.
    void message(const QString &text);

private:
    struct ActivityResult;

    void announce();
    void followBranches(const QList<Branch> &branches);
    void followSelection();
    QCoro::Task<void> loadActivity(QString branchId, quint64 generation, QDateTime at);
    QCoro::Task<void> pullChangesAfterLoad(QString branchId, quint64 generation);
    QCoro::Task<void> runOne(Action action, QString successMessage);
    QCoro::Task<void> startQueue();
    // The stock writes share one envelope: id, type, branch, `beforeReason`, reason, time, `afterTime`
    // in that key order; nothing is journalled while the device id cannot be read, and a write
    // journalled is sent through the queue.
    QCoro::Task<void> saveStockEnvelope(QString type, bj::object beforeReason, QString reason, bj::object afterTime,
                                        QString successMessage);
    void setRecipeTracking(const QString &itemId, bool enabled);
    bool reportUnreadable(const std::optional<bj::array> &lines, const QString &reason, const QString &text);
    QString cleaned(const QString &text) const;

    bool m_open = true;
    bool m_started = false;
    MenuSource m_menuSource;
    std::function<QString(const QString &)> m_cleaner;
    std::unique_ptr<SerialWriteQueue> m_writes;
    QList<QMetaObject::Connection> m_connections;

    std::optional<QString> m_branchId;
    QList<Branch> m_branches;
    bool m_branchesPublished = false;
    InventoryMetadata m_metadata;
    std::optional<InventoryBranchSettings> m_settings;
    QList<InventoryIngredient> m_ingredients;
    QList<InventoryStockBalance> m_stock;
    QList<InventoryRecipe> m_recipes;
    QList<bj::object> m_menuItems;
    QList<bj::object> m_menuCategories;
    QList<InventoryLedgerEntry> m_ledger;
    QList<InventoryAlert> m_alerts;
    std::optional<InventoryUsageReport> m_usage;
    qint64 m_ledgerPage = 0;
    bool m_hasMoreLedger = false;
    bool m_loadingMoreLedger = false;
    int m_usageDays = 30;
    bool m_usageLoading = false;
    bool m_ledgerFailed = false;
    bool m_alertsFailed = false;
    bool m_usageFailed = false;
    bool m_loading = true;
    bool m_ingredientsLoading = true;
    bool m_recipesLoading = true;
    bool m_activityLoading = true;
    bool m_busy = false;
    QSet<QString> m_trackingItemIds;
    QString m_error;
    QString m_ingredientsError;
    QString m_recipesError;
    int m_tab = stockTab;
    quint64 m_loadGeneration = 0;
    quint64 m_recipeLoadGeneration = 0;
};
