/*
 * Runs the inventory screen for one branch at a time: it reads stock, ingredients, recipes and
 * activity, keeps the answers as members and emits changed() so views read them again. load()
 * stamps its work with a generation and a branch, and its answers are stored only while both are
 * still current. Many writes go through the serial queue behind run(), which reports the outcome
 * and reloads silently; stock writes are journalled with the sync service first. start() connects
 * the services, and close() disconnects them and stops announcements. The object may be deleted
 * during an await, so coroutines that need it afterwards hold a QPointer and test it.
 */
#include "screen_models/inventory/inventory_screen_model.h"
#include "api/admin_api_service.h"

#include "api/admin_api_core.h"
#include "api/category_api_handler.h"
#include "api/inventory_api_handler.h"
#include "api/menu_api_handler.h"
#include "models/inventory_recipe_options.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "screen_models/failure_text.h"
#include "screen_models/inventory/inventory_stock_forms.h"
#include "screen_models/inventory/inventory_text.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/inventory_sync_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/async/first_failure.h"
#include "utils/async/serial_queue.h"
#include "utils/helper/checked_count.h"
#include "utils/helper/local_time.h"
#include "utils/inventory_form_validation.h"
#include "utils/inventory_unit_conversion.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

// The parameters are taken by value because a coroutine can outlive the caller's strings: the
// copies live in its frame, while references could dangle after the first suspension.
QCoro::Task<QList<bj::object>> inventoryModelMenuItems(QString token, QString branchId, std::optional<QString> brandId,
                                                       bool forceRefresh)
{
    AdminApiService::MenuScope scope;
    scope.branchId = branchId;
    scope.brandId = brandId;
    QCoro::Task<QList<bj::object>> reading
        = MenuApiHandler::instance().fetchMenuItemsSnapshot(token, std::move(scope), forceRefresh);
    QList<bj::object> items = co_await std::move(reading);
    co_return items;
}

QCoro::Task<QList<bj::object>> inventoryModelMenuCategories(QString token, std::optional<QString> brandId,
                                                            bool forceRefresh)
{
    QCoro::Task<QList<bj::object>> reading
        = CategoryApiHandler::instance().fetchMenuCategories(token, brandId, forceRefresh);
    QList<bj::object> categories = co_await std::move(reading);
    co_return categories;
}

// Rethrows the stored exception to get its type back. An exception other than AdminApiException
// gives an empty string. The pointer must not be null, since rethrow_exception is undefined for
// that, so callers test for a failure first.
QString inventoryModelApiMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        return e.message();
    } catch (...) {
    }
    return QString();
}

// A task with nothing to do, for the step in run(): that lambda is a plain function that must
// return some task even when the write is not to be started.
QCoro::Task<void> inventoryModelNothing()
{
    co_return;
}

// Each read of the activity section alone; a failure gives the empty value and a flag.
template<class T>
QCoro::Task<std::optional<T>> inventoryModelAttempt(QCoro::Task<T> reading)
{
    try {
        T value = co_await std::move(reading);
        co_return value;
    } catch (...) {
    }
    // Empty means "failed" here, so loadActivity() can tell a read that broke from one that
    // succeeded with an empty list.
    co_return std::nullopt;
}

} // namespace

// The metadata starts from defaults because start() replays the offline queue without waiting for
// a load, and that replay already needs maxSyncBatchSize.
InventoryScreenModel::InventoryScreenModel(QObject *parent)
    : QObject(parent), m_writes(std::make_unique<SerialWriteQueue>()), m_metadata(InventoryMetadata::defaults())
{
    m_menuSource.items = inventoryModelMenuItems;
    m_menuSource.categories = inventoryModelMenuCategories;
}

InventoryScreenModel::~InventoryScreenModel()
{
    close();
}

// loadRecipesSection() calls both functions without testing them, so a replacement source has to
// supply items and categories alike.
void InventoryScreenModel::setMenuSource(MenuSource source)
{
    m_menuSource = std::move(source);
}

void InventoryScreenModel::setErrorCleaner(std::function<QString(const QString &)> cleaner)
{
    m_cleaner = std::move(cleaner);
}

QString InventoryScreenModel::cleaned(const QString &text) const
{
    return m_cleaner ? m_cleaner(text) : text;
}

// Silent once the model is closed, so a coroutine that finishes late can call this without
// checking m_open itself.
void InventoryScreenModel::announce()
{
    if (m_open)
        Q_EMIT changed();
}

void InventoryScreenModel::start()
{
    // A second call would connect every signal twice, and a call after close() would connect a
    // model that has finished; both return here.
    if (m_started || !m_open)
        return;
    m_started = true;
    m_connections.append(connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this,
                                 &InventoryScreenModel::handleResume));
    m_connections.append(connect(&InventorySyncService::instance(), &InventorySyncService::changed, this, [this] {
        if (m_open)
            Q_EMIT syncChanged();
    }));
    // Detached, so the screen does not wait for the stored queue or the network before it looks
    // for a branch.
    runDetached(startQueue(), "inventory: first replay");
    m_connections.append(connect(&ConnectivitySource::instance(), &ConnectivitySource::connectivityChanged, this,
                                 &InventoryScreenModel::handleConnectivity));
    BranchService &branches = BranchService::instance();
    m_branches = branches.branches();
    m_connections.append(connect(&branches, &BranchService::branchesPublished, this,
                                 &InventoryScreenModel::followBranches));
    m_connections.append(
        connect(&branches, &BranchService::selectionChanges, this, &InventoryScreenModel::followSelection));
    // Called after both branch signals are connected, so whatever it publishes reaches
    // followBranches() and followSelection().
    branches.branchesStream();
    // Put off to the next turn of the event loop, so start() has made its remaining connections
    // before ensureBranch() selects a branch or begins a load. With this as the context object,
    // the timer is dropped if the model is deleted first.
    QTimer::singleShot(0, this, [this] {
        if (m_open)
            ensureBranch();
    });
    m_connections.append(
        connect(&AdminMenuCatalogRefreshService::instance(), &AdminMenuCatalogRefreshService::changes, this, [this] {
            if (!m_open || !m_branchId)
                return;
            // Passes the current load generation instead of starting a new one: stock, ingredient
            // and activity reads under way stay valid, and just the older recipe reads are
            // superseded through m_recipeLoadGeneration.
            runDetached(loadRecipesSection(*m_branchId, m_loadGeneration, false), "inventory: recipes after a change");
        }));
}

void InventoryScreenModel::close()
{
    if (!m_open)
        return;
    // Cleared before the disconnects, and it is what running coroutines look at: later answers are
    // dropped and writes still waiting in the queue are not started. A request already sent is not
    // called back.
    m_open = false;
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

QCoro::Task<void> InventoryScreenModel::startQueue()
{
    QPointer<InventoryScreenModel> self(this);
    QCoro::Task<void> loading = InventorySyncService::instance().load();
    co_await std::move(loading);
    // The model may have been deleted during the await. The unqualified syncAfterReconnect() below
    // is a call on this, so it must not be reached in that case.
    if (!self || !self->m_open)
        co_return;
    QCoro::Task<void> replay = syncAfterReconnect();
    co_await std::move(replay);
}

// Read from the session at each call and not cached, so a later step picks up a renewed token. An
// empty string stands for "no session", which load() and handleConnectivity() test for.
QString InventoryScreenModel::token() const
{
    return AdminSession::instance().accessToken().value_or(QString()).trimmed();
}

QString InventoryScreenModel::tenantId() const
{
    return AdminSession::instance().tenantId().value_or(QString()).trimmed();
}

std::optional<QString> InventoryScreenModel::branchName() const
{
    if (!m_branchId)
        return std::nullopt;
    // The list last published, else the one the service holds.
    for (const Branch &branch : m_branchesPublished ? m_branches : BranchService::instance().branches()) {
        if (branch.id() == *m_branchId)
            return branch.name();
    }
    return std::nullopt;
}

void InventoryScreenModel::setBusy(bool busy)
{
    // Announces real changes only, so queued writes that set busy one after another do not make
    // the views redraw for nothing.
    if (m_busy == busy)
        return;
    m_busy = busy;
    announce();
}

// ---- branch ---------------------------------------------------------------------------------

void InventoryScreenModel::ensureBranch()
{
    if (!m_open)
        return;
    BranchService &service = BranchService::instance();
    QString id = service.selectedBranchIdForApi().value_or(QString()).trimmed();
    // With nothing selected, the first branch becomes the selection for the whole service, not
    // just for this screen, because isCurrentLoad() also compares against the service's selection.
    if (id.isEmpty() && !service.branches().isEmpty()) {
        const Branch first = service.branches().first();
        service.selectBranch(first);
        id = first.id().trimmed();
    }
    if (id.isEmpty())
        return;
    // m_branchId is set before load() starts, since answers are checked against it. If
    // selectBranch() signals at once, followSelection() just posts a timer, and when that fires
    // the ids already match, so the branch is loaded once.
    if (m_branchId != id) {
        m_branchId = id;
        runDetached(load(id), "inventory: load");
    }
}

void InventoryScreenModel::followBranches(const QList<Branch> &branches)
{
    m_branches = branches;
    // Lets branchName() tell "nothing published yet" from "an empty list was published"; in the
    // second case it no longer falls back to the service's list.
    m_branchesPublished = true;
    announce();
    followSelection();
}

void InventoryScreenModel::followSelection()
{
    if (!m_open)
        return;
    const QString seen = BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
    // An empty selection keeps the branch on screen instead of clearing it, and a repeated signal
    // for the same branch costs no reload.
    if (seen.isEmpty() || m_branchId == seen)
        return;
    // After the current event, so the selection has settled everywhere first.
    QTimer::singleShot(0, this, [this, seen] {
        if (!m_open)
            return;
        // Checked again because things may have moved on since the signal. If the selection goes
        // from B to C before the timer fires, the timer for B finds C and gives up. If B was
        // signalled twice, the first timer sets m_branchId and the second stops at the next test.
        if (BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed() != seen)
            return;
        if (m_branchId == seen)
            return;
        m_branchId = seen;
        runDetached(load(seen), "inventory: load after a branch change");
    });
}

bool InventoryScreenModel::isCurrentLoad(const QString &branchId, quint64 generation) const
{
    // An answer counts only if the model is open, no later load() has begun and the branch is
    // still the selected one. For example, once load 5 starts, the answers of load 4 are ignored
    // even for the same branch. The service is asked as well because m_branchId follows a new
    // selection one event loop turn later.
    return m_open && generation == m_loadGeneration && m_branchId == branchId
        && BranchService::instance().selectedBranchIdForApi() == branchId;
}

// ---- load -----------------------------------------------------------------------------------

QCoro::Task<void> InventoryScreenModel::load(QString branchId, bool silent, bool forceMenuRefresh)
{
    const QString accessToken = token();
    // Leaves before the generation is raised, so a load already under way may still store its
    // answers.
    if (accessToken.isEmpty())
        co_return;
    QPointer<InventoryScreenModel> self(this);
    // Raising the number makes every earlier load stale at once; its requests still finish, but
    // isCurrentLoad() rejects what they bring.
    const quint64 generation = ++m_loadGeneration;
    // A silent load keeps the old rows on screen until new ones replace them, while a normal one
    // empties the lists and shows the loading state. The loading flags are cleared by whichever
    // load is current at the end, so a silent load that overtakes a normal one clears them too.
    if (!silent && m_open) {
        m_loading = true;
        m_ingredients.clear();
        m_stock.clear();
        m_recipes.clear();
        m_menuItems.clear();
        m_menuCategories.clear();
        m_ledger.clear();
        m_alerts.clear();
        m_usage.reset();
        m_ledgerPage = 0;
        m_hasMoreLedger = false;
        m_ingredientsLoading = true;
        m_recipesLoading = true;
        m_activityLoading = true;
    }
    if (m_open) {
        m_error.clear();
        m_ingredientsError.clear();
        m_recipesError.clear();
        announce();
    }
    // Taken once when the load starts, so the usage window does not depend on how long the other
    // requests take.
    const QDateTime at = Clock::instance().nowDateTime();

    InventoryApiHandler &api = InventoryApiHandler::instance();
    // A QCoro::Task starts running when it is created, so all six reads are under way before the
    // first await below. Creating each one just before awaiting it would turn them into a slow
    // chain.
    QCoro::Task<InventoryMetadata> metadataTask = api.fetchMetadata(accessToken);
    QCoro::Task<InventoryBranchSettings> settingsTask = api.fetchBranchSettings(accessToken, branchId);
    QCoro::Task<QList<InventoryStockBalance>> stockTask = api.fetchStock(accessToken, branchId);
    QCoro::Task<void> ingredientsTask = loadIngredientsSection(branchId, generation);
    QCoro::Task<void> recipesTask = loadRecipesSection(branchId, generation, forceMenuRefresh);
    QCoro::Task<void> activityTask = loadActivity(branchId, generation, at);

    FirstFailure failure;
    std::optional<InventoryMetadata> metadata;
    std::optional<InventoryBranchSettings> settings;
    std::optional<QList<InventoryStockBalance>> stock;
    // The three core reads are all awaited before anything is judged; a failure is kept in the
    // FirstFailure object instead of leaving the coroutine here, where the section tasks would be
    // left unhandled.
    co_await failure.into(std::move(metadataTask), metadata);
    co_await failure.into(std::move(settingsTask), settings);
    co_await failure.into(std::move(stockTask), stock);
    // Must come before isCurrentLoad() and the member writes below, which all need a living
    // object.
    if (!self)
        co_return;
    if (failure.first()) {
        // The sections go on and still store their answers while this load is current.
        runDetached(std::move(ingredientsTask), "inventory: ingredients");
        runDetached(std::move(recipesTask), "inventory: recipes");
        runDetached(std::move(activityTask), "inventory: activity");
        if (isCurrentLoad(branchId, generation)) {
            m_loading = false;
            m_error = inventory::message(failure.first());
            announce();
        }
        co_return;
    }
    // Overtaken by a newer load or another branch: the core answers are dropped, and the sections
    // run on detached, where their own checks keep stale data out.
    if (!isCurrentLoad(branchId, generation)) {
        runDetached(std::move(ingredientsTask), "inventory: ingredients");
        runDetached(std::move(recipesTask), "inventory: recipes");
        runDetached(std::move(activityTask), "inventory: activity");
        co_return;
    }
    // The optionals can be read without a test because no failure was recorded above. Metadata,
    // settings and stock are replaced together with no await in between, so a view does not see a
    // mix of old and new.
    m_metadata = *metadata;
    m_settings = *settings;
    m_stock = *stock;
    m_loading = false;
    announce();

    // Waiting for the sections makes load() end when the whole screen is filled. refresh() and
    // runOne() rely on that: the busy state after a write lasts until the fresh rows are in.
    co_await std::move(ingredientsTask);
    co_await std::move(recipesTask);
    co_await std::move(activityTask);
    if (!self || !isCurrentLoad(branchId, generation))
        co_return;
    // Started last and detached, so callers of load() do not wait for it and its newer stock
    // cannot be overwritten by this load's own answer.
    runDetached(pullChangesAfterLoad(branchId, generation), "inventory: change feed");
}

QCoro::Task<void> InventoryScreenModel::pullChangesAfterLoad(QString branchId, quint64 generation)
{
    QPointer<InventoryScreenModel> self(this);
    try {
        QCoro::Task<QList<InventoryLedgerEntry>> pulling
            = InventorySyncService::instance().pullChanges(branchId, tenantId(), token());
        const QList<InventoryLedgerEntry> changes = co_await std::move(pulling);
        // The entries serve only as a sign that something moved; they are not applied to the
        // balances. With no changes, the second stock request is saved.
        if (!self || changes.isEmpty() || !self->isCurrentLoad(branchId, generation))
            co_return;
        QCoro::Task<QList<InventoryStockBalance>> reading = InventoryApiHandler::instance().fetchStock(token(), branchId);
        QList<InventoryStockBalance> stock = co_await std::move(reading);
        // Checked again after the second await, since a load begun meanwhile has fresher stock of
        // its own.
        if (!self || !self->isCurrentLoad(branchId, generation))
            co_return;
        m_stock = std::move(stock);
        announce();
    } catch (...) {
        // The catch-up is a courtesy: the stock shown is the load's own.
    }
}

QCoro::Task<void> InventoryScreenModel::loadIngredientsSection(QString branchId, quint64 generation)
{
    QPointer<InventoryScreenModel> self(this);
    const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
    QList<InventoryIngredient> collected;
    // Maps an ingredient id to its place in collected. If the list shifts between two requests,
    // the same ingredient can come twice: with pages (a, b) and (b, c), the second b replaces the
    // first at index 1 and the result is a, b, c.
    QHash<QString, qsizetype> positions;
    try {
        // The page cap ends the loop even if the server keeps sending full pages and never reports
        // a last one.
        for (qint64 page = 0; page < maxIngredientPages; ++page) {
            QCoro::Task<InventoryPage<InventoryIngredient>> reading
                = InventoryApiHandler::instance().fetchIngredients(token(), branchId, brandId, page);
            const InventoryPage<InventoryIngredient> answer = co_await std::move(reading);
            if (!self)
                co_return;
            for (const InventoryIngredient &ingredient : answer.items) {
                const auto found = positions.constFind(ingredient.id);
                if (found != positions.constEnd()) {
                    collected[*found] = ingredient;
                } else {
                    positions.insert(ingredient.id, collected.size());
                    collected.append(ingredient);
                }
            }
            // The rows gathered so far are shown after each page, so a long list fills step by
            // step and stays visible if a later page fails.
            if (isCurrentLoad(branchId, generation)) {
                m_ingredients = collected;
                announce();
            }
            const qint64 next = page + 1;
            if (answer.items.isEmpty())
                break;
            // Pages count from 0 and totalPages from 1. With totalPages 3, page 2 gives next = 3
            // and the loop ends without asking for a fourth page.
            if (answer.totalPages >= 1 && next >= answer.totalPages)
                break;
            // Without a usable page total, a page shorter than the requested size is taken as the
            // last one.
            if (answer.totalPages < 1 && answer.items.size() < ingredientPageSize)
                break;
        }
    } catch (...) {
        if (!self)
            co_return;
        if (isCurrentLoad(branchId, generation))
            m_ingredientsError = QStringLiteral("Ingredients could not be loaded. ")
                + cleaned(inventory::message(std::current_exception()));
    }
    if (!self)
        co_return;
    // A stale run leaves the flag alone, because it now belongs to the newer load, which clears it
    // itself.
    if (isCurrentLoad(branchId, generation)) {
        m_ingredientsLoading = false;
        announce();
    }
}

QCoro::Task<void> InventoryScreenModel::loadRecipesSection(QString branchId, quint64 generation, bool forceRefresh)
{
    QPointer<InventoryScreenModel> self(this);
    // A second counter is needed because a catalog change and retryRecipeData() read recipes again
    // under the same load generation. Of two such reads, only the one started last may store its
    // answer.
    const quint64 recipeGeneration = ++m_recipeLoadGeneration;
    const QString accessToken = token();
    const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
    QCoro::Task<QList<InventoryRecipe>> recipesTask = InventoryApiHandler::instance().fetchRecipes(accessToken, branchId);
    QCoro::Task<QList<bj::object>> itemsTask = m_menuSource.items(accessToken, branchId, brandId, forceRefresh);
    QCoro::Task<QList<bj::object>> categoriesTask = m_menuSource.categories(accessToken, brandId, forceRefresh);
    // Failures are held until all three reads have ended. If both recipes and menu items fail, the
    // recipes' failure is the one shown, as it is awaited first.
    std::exception_ptr failure;
    QList<InventoryRecipe> recipes;
    QList<bj::object> items;
    QList<bj::object> categories;
    try {
        recipes = co_await std::move(recipesTask);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        items = co_await std::move(itemsTask);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        categories = co_await std::move(categoriesTask);
    } catch (...) {
        // A failed category list counts as an empty one.
        categories.clear();
    }
    if (!self)
        co_return;
    const bool current = m_recipeLoadGeneration == recipeGeneration && isCurrentLoad(branchId, generation);
    if (!current)
        co_return;
    // A failure keeps the recipes and menu items that were there before and sets just the error
    // text.
    if (failure) {
        m_recipesError = cleaned(inventory::message(failure));
    } else {
        m_menuItems = std::move(items);
        m_menuCategories = std::move(categories);
        // Has to follow the assignment of m_menuItems: items has been moved from, and the recipes
        // take their tracking state from the menu items now stored.
        m_recipes = inventoryRecipesWithMenuItemTracking(m_menuItems, recipes);
        m_recipesError.clear();
    }
    m_recipesLoading = false;
    announce();
}

// The three activity answers side by side. An empty field means that read failed, and each field
// sets its own failure flag, so one broken read does not hide the other two.
struct InventoryScreenModel::ActivityResult {
    std::optional<InventoryPage<InventoryLedgerEntry>> ledger;
    std::optional<QList<InventoryAlert>> alerts;
    std::optional<InventoryUsageReport> usage;
};

QCoro::Task<void> InventoryScreenModel::loadActivity(QString branchId, quint64 generation, QDateTime at)
{
    QPointer<InventoryScreenModel> self(this);
    const QString accessToken = token();
    InventoryApiHandler &api = InventoryApiHandler::instance();
    QCoro::Task<std::optional<InventoryPage<InventoryLedgerEntry>>> ledgerTask
        = inventoryModelAttempt(api.fetchLedger(accessToken, branchId, 0));
    QCoro::Task<std::optional<QList<InventoryAlert>>> alertsTask
        = inventoryModelAttempt(api.fetchAlerts(accessToken, branchId));
    // The window runs back m_usageDays from the load's start and ends one second after it. With 7
    // days and a start at noon on the 10th, it reaches from noon on the 3rd to 12:00:01 on the
    // 10th.
    QCoro::Task<std::optional<InventoryUsageReport>> usageTask
        = inventoryModelAttempt(api.fetchUsage(accessToken, branchId, at.addDays(-m_usageDays), at.addSecs(1)));
    ActivityResult result;
    result.ledger = co_await std::move(ledgerTask);
    result.alerts = co_await std::move(alertsTask);
    result.usage = co_await std::move(usageTask);
    if (!self || !isCurrentLoad(branchId, generation))
        co_return;
    const InventoryPage<InventoryLedgerEntry> page = result.ledger.value_or(InventoryPage<InventoryLedgerEntry>());
    m_ledger = page.items;
    m_ledgerPage = page.number;
    m_hasMoreLedger = checked::hasPageAfter(page.number, page.totalPages);
    m_ledgerFailed = !result.ledger;
    m_alerts = result.alerts.value_or(QList<InventoryAlert>());
    m_alertsFailed = !result.alerts;
    // After a failure m_usage holds an empty report, not nothing, so views must look at
    // m_usageFailed to tell "no usage" from "could not be read".
    m_usage = result.usage.value_or(InventoryUsageReport());
    m_usageFailed = !result.usage;
    m_activityLoading = false;
    announce();
}

// ---- the action runner ----------------------------------------------------------------------

QCoro::Task<void> InventoryScreenModel::run(Action action, QString successMessage)
{
    QPointer<InventoryScreenModel> self(this);
    // The step is a plain lambda, not a coroutine: runOne() takes the action and the text by
    // value, so they live in its own frame however long the queue keeps the step.
    auto step = [self, action, successMessage]() -> QCoro::Task<void> {
        // A write whose screen closed while it waited is not started.
        if (!self || !self->m_open)
            return inventoryModelNothing();
        return self->runOne(action, successMessage);
    };
    QCoro::Task<void> queued = m_writes->enqueue(step);
    co_await std::move(queued);
}

QCoro::Task<void> InventoryScreenModel::runOne(Action action, QString successMessage)
{
    QPointer<InventoryScreenModel> self(this);
    setBusy(true);
    // C++ does not allow co_await inside a catch block, so the exception is stored here and the
    // reloads that answer it run after the handler.
    std::exception_ptr failure;
    try {
        // An action is a coroutine lambda, whose captures live in the closure and not in the
        // coroutine's frame. The action parameter of runOne() keeps that closure alive until the
        // await ends; awaiting a temporary closure would leave the captures dangling.
        QCoro::Task<void> acting = action();
        co_await std::move(acting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        if (m_open) {
            // The success text goes out before the reload, so the user is not kept waiting for it.
            Q_EMIT message(successMessage);
            if (m_branchId) {
                QCoro::Task<void> reloading = load(*m_branchId, true);
                co_await std::move(reloading);
            }
        }
    } else if (apiStatusOf(failure) == 409) {
        // On a conflict the order is reversed: the current data is loaded first, so the message
        // appears over the values the user has to look at again.
        if (m_branchId && !m_branchId->isEmpty()) {
            QCoro::Task<void> reloading = load(*m_branchId, true);
            co_await std::move(reloading);
        }
        if (self && self->m_open)
            Q_EMIT message(inventory::conflictMessage(inventoryModelApiMessage(failure)));
    } else if (m_open) {
        Q_EMIT message(inventory::message(failure));
    }
    // This write is still counted while its step runs, so a count of 1 means nothing else waits.
    // With two writes queued, the first ends at 2 and stays busy, and the second ends at 1 and
    // clears it.
    if (self && self->m_open)
        setBusy(m_writes->pendingCount() > 1);
}

void InventoryScreenModel::retry()
{
    // Loads with the visible loading state, unlike refresh(). If no branch was ever found, the
    // search for one is what gets retried.
    if (m_branchId && !m_branchId->isEmpty())
        runDetached(load(*m_branchId), "inventory: retry");
    else
        ensureBranch();
}

QCoro::Task<void> InventoryScreenModel::refresh()
{
    if (!m_branchId)
        co_return;
    // Silent, so the rows stay visible, and with a forced menu read, which the reloads after a
    // write do not ask for.
    QCoro::Task<void> reloading = load(*m_branchId, true, true);
    co_await std::move(reloading);
}

void InventoryScreenModel::selectTab(int tab)
{
    // Relies on the tab constants being consecutive, with stockTab the lowest and activityTab the
    // highest; values outside that range are ignored.
    if (tab < stockTab || tab > activityTab || tab == m_tab)
        return;
    m_tab = tab;
    announce();
}

// ---- activity -------------------------------------------------------------------------------

QCoro::Task<void> InventoryScreenModel::changeUsagePeriod(int days)
{
    if (!m_branchId || m_usageLoading || days == m_usageDays)
        co_return;
    QPointer<InventoryScreenModel> self(this);
    const QString branchId = *m_branchId;
    const int shownDays = m_usageDays;
    // Set before the request, so the choice shows at once and a load() started meanwhile asks for
    // the same window. shownDays is kept to undo this on failure.
    m_usageDays = days;
    m_usageLoading = true;
    announce();
    const QDateTime at = Clock::instance().nowDateTime();
    try {
        QCoro::Task<InventoryUsageReport> reading
            = InventoryApiHandler::instance().fetchUsage(token(), branchId, at.addDays(-days), at.addSecs(1));
        InventoryUsageReport report = co_await std::move(reading);
        if (!self)
            co_return;
        // If the branch changed during the wait, the report belongs to the earlier branch and is
        // dropped.
        if (m_open && m_branchId == branchId && m_usageDays == days) {
            m_usage = std::move(report);
            m_usageFailed = false;
        }
    } catch (...) {
        if (!self)
            co_return;
        if (m_open) {
            // The report shown is still the earlier window's; its title says so again.
            if (m_usageDays == days)
                m_usageDays = shownDays;
            Q_EMIT message(inventory::message(std::current_exception()));
        }
    }
    if (self && m_open) {
        // Cleared even when the report was dropped; otherwise the test at the top would refuse
        // every later change of period.
        m_usageLoading = false;
        announce();
    }
}

QCoro::Task<void> InventoryScreenModel::loadMoreLedger()
{
    if (!m_branchId || m_loadingMoreLedger || !m_hasMoreLedger)
        co_return;
    QPointer<InventoryScreenModel> self(this);
    const QString branchId = *m_branchId;
    m_loadingMoreLedger = true;
    announce();
    try {
        QCoro::Task<InventoryPage<InventoryLedgerEntry>> reading
            = InventoryApiHandler::instance().fetchLedger(token(), branchId, m_ledgerPage + 1);
        const InventoryPage<InventoryLedgerEntry> page = co_await std::move(reading);
        if (!self)
            co_return;
        if (m_open && m_branchId == branchId) {
            // Entries added between two requests push older ones onto the next page. If one is
            // added in front, the last row of page 0 returns as the first row of page 1; its id is
            // already in the set, so it is skipped.
            QSet<QString> shown;
            shown.reserve(m_ledger.size() + page.items.size());
            for (const InventoryLedgerEntry &entry : std::as_const(m_ledger))
                shown.insert(entry.id);
            for (const InventoryLedgerEntry &entry : page.items) {
                if (shown.contains(entry.id))
                    continue;
                shown.insert(entry.id);
                m_ledger.append(entry);
            }
            // Taken from the answer, not counted up, so the next request continues from the page
            // the server says it sent.
            m_ledgerPage = page.number;
            m_hasMoreLedger = checked::hasPageAfter(page.number, page.totalPages);
        }
    } catch (...) {
        if (!self)
            co_return;
        if (m_open)
            Q_EMIT message(inventory::message(std::current_exception()));
    }
    if (self && m_open) {
        m_loadingMoreLedger = false;
        announce();
    }
}

// ---- the offline queue ----------------------------------------------------------------------

int InventoryScreenModel::pendingCount() const
{
    // The counts and the queue are read from the service each time and limited to the signed-in
    // tenant. The model keeps no copy; syncChanged() tells views when to ask again.
    return InventorySyncService::instance().pendingCount(tenantId());
}

int InventoryScreenModel::sendingCount() const
{
    return InventorySyncService::instance().sendingCount(tenantId());
}

QList<InventoryQueuedMutation> InventoryScreenModel::queuedWrites() const
{
    return InventorySyncService::instance().queueForTenant(tenantId());
}

bool InventoryScreenModel::isFlushing() const
{
    return InventorySyncService::instance().isFlushing();
}

QCoro::Task<void> InventoryScreenModel::flushQueue()
{
    QPointer<InventoryScreenModel> self(this);
    try {
        QCoro::Task<InventorySyncReport> flushing
            = InventorySyncService::instance().flush(m_metadata.maxSyncBatchSize, tenantId(), token());
        const InventorySyncReport report = co_await std::move(flushing);
        if (!self || !self->m_open)
            co_return;
        // The user asked for this flush, so it reports its result and reloads even if nothing was
        // applied. syncAfterReconnect() does the same work but stays quiet.
        Q_EMIT message(inventory::flushReportText(report));
        if (m_branchId) {
            QCoro::Task<void> reloading = load(*m_branchId, true);
            co_await std::move(reloading);
        }
    } catch (...) {
        if (self && self->m_open)
            Q_EMIT message(inventory::message(std::current_exception()));
    }
}

QCoro::Task<void> InventoryScreenModel::syncAfterReconnect()
{
    QPointer<InventoryScreenModel> self(this);
    try {
        QCoro::Task<InventorySyncReport> flushing
            = InventorySyncService::instance().flush(m_metadata.maxSyncBatchSize, tenantId(), token());
        const InventorySyncReport report = co_await std::move(flushing);
        // Stock on the server has changed only if a queued write was applied, so a replay that
        // applied none is spared the reload.
        if (!self || !self->m_open || report.applied == 0)
            co_return;
        if (m_branchId && !m_branchId->isEmpty()) {
            QCoro::Task<void> reloading = load(*m_branchId, true);
            co_await std::move(reloading);
        }
    } catch (...) {
        // A replay nobody asked for says nothing; the banner keeps the count.
    }
}

void InventoryScreenModel::handleConnectivity(const NetworkKinds &kinds)
{
    if (!m_open || !hasNetwork(kinds))
        return;
    // A reconnect can be signalled in the middle of a flush or while signed out; in neither case
    // is there a point in starting another replay.
    if (token().isEmpty() || tenantId().isEmpty() || InventorySyncService::instance().isFlushing())
        return;
    runDetached(syncAfterReconnect(), "inventory: replay after reconnect");
}

void InventoryScreenModel::handleResume()
{
    if (m_open)
        runDetached(syncAfterReconnect(), "inventory: replay after resume");
}

QCoro::Task<void> InventoryScreenModel::discardQueued(QString clientMutationId)
{
    // No exception is caught here, so a failed discard reaches whoever awaits the task.
    QCoro::Task<void> discarding = InventorySyncService::instance().discard(clientMutationId, tenantId());
    co_await std::move(discarding);
}

// ---- branch settings ------------------------------------------------------------------------

QCoro::Task<void> InventoryScreenModel::updateSettings(InventoryBranchSettingsChanges changes)
{
    if (!m_settings || !m_branchId)
        co_return;
    QPointer<InventoryScreenModel> self(this);
    // Copied now because the action may wait behind other writes: the change stays with the branch
    // and settings it was made on, even if the user switches branch before its turn.
    const InventoryBranchSettings base = *m_settings;
    const QString branchId = *m_branchId;
    Action action = [self, base, changes, branchId]() -> QCoro::Task<void> {
        // The token is read when the write starts, not when it is queued, so one renewed during
        // the wait is used.
        const QString accessToken = self ? self->token() : QString();
        QCoro::Task<InventoryBranchSettings> updating
            = InventoryApiHandler::instance().updateBranchSettings(accessToken, base.toUpdatePayload(changes), branchId);
        InventoryBranchSettings saved = co_await std::move(updating);
        // The saved settings are stored only if their branch is still shown; the write itself has
        // gone through either way.
        if (self && self->m_open && self->m_branchId == branchId) {
            self->m_settings = std::move(saved);
            self->announce();
        }
    };
    QCoro::Task<void> running = run(std::move(action), QStringLiteral("Inventory settings updated."));
    co_await std::move(running);
}

// ---- ingredients ----------------------------------------------------------------------------

QStringList InventoryScreenModel::unitsFor(const QString &baseUnit) const
{
    return inventoryUnitsFor(baseUnit, m_metadata.acceptedUnits);
}

QCoro::Task<void> InventoryScreenModel::saveIngredient(std::optional<bj::object> body,
                                                       std::optional<InventoryIngredient> existing)
{
    // InventoryIngredientForm::body() gives no value when its inputs do not read as valid numbers,
    // so the write ends here without entering the queue.
    if (!body) {
        if (m_open)
            Q_EMIT message(QStringLiteral("Check the ingredient name and numeric values."));
        co_return;
    }
    QPointer<InventoryScreenModel> self(this);
    const QString branchId = m_branchId.value_or(QString());
    const bj::object sent = *body;
    Action action = [self, sent, branchId, existing]() -> QCoro::Task<void> {
        const QString accessToken = self ? self->token() : QString();
        // The presence of an existing ingredient decides between update and create. The returned
        // row is not stored, because the reload in runOne() brings it in with the rest.
        if (existing) {
            QCoro::Task<InventoryIngredient> updating
                = InventoryApiHandler::instance().updateIngredient(accessToken, sent, branchId, existing->id);
            co_await std::move(updating);
        } else {
            QCoro::Task<InventoryIngredient> creating
                = InventoryApiHandler::instance().createIngredient(accessToken, sent, branchId);
            co_await std::move(creating);
        }
    };
    QCoro::Task<void> running
        = run(std::move(action), existing ? QStringLiteral("Ingredient updated.") : QStringLiteral("Ingredient created."));
    co_await std::move(running);
}

// Does not go through run(), because a 409 that mentions a recipe must lead to a second question
// here, while runOne() would treat it as an ordinary conflict. The method therefore sets and
// clears the busy state itself.
QCoro::Task<void> InventoryScreenModel::deleteIngredient(InventoryIngredient ingredient, Confirm confirm)
{
    QPointer<InventoryScreenModel> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("Delete ") + ingredient.name + u'?',
                                       QStringLiteral("Historical stock records stay available, but the ingredient "
                                                      "will no longer be usable."));
    const bool confirmed = co_await std::move(asking);
    // m_busy is tested after the question, not before, since another write may have started while
    // the dialog was open.
    if (!self || !confirmed || m_busy)
        co_return;
    setBusy(true);
    const QString branchId = m_branchId.value_or(QString());
    std::exception_ptr failure;
    try {
        QCoro::Task<void> deleting = InventoryApiHandler::instance().deleteIngredient(token(), branchId, ingredient.id);
        co_await std::move(deleting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A 409 alone does not say why the delete was refused, so the message is searched for "recipe"
    // in any letter case. Other conflicts skip the second question and end in the reload and
    // message further down.
    if (failure && apiStatusOf(failure) == 409
        && inventoryModelApiMessage(failure).toLower().contains(QLatin1String("recipe")) && m_open) {
        QCoro::Task<bool> again = confirm(
            QStringLiteral("Remove ingredient from every recipe?"),
            ingredient.name
                + QStringLiteral(" is linked to one or more recipes. Continuing removes every current recipe link for "
                                 "this ingredient. Recipes left without components will be deactivated and inventory "
                                 "tracking will be disabled for their menu items."));
        const bool forced = co_await std::move(again);
        if (!self)
            co_return;
        // Declining is not an error: the first refusal is not shown, and only the busy state has
        // to be cleared.
        if (!forced) {
            if (m_open)
                setBusy(false);
            co_return;
        }
        // The first refusal is forgotten, so the outcome of the forced delete alone decides what
        // is reported.
        failure = nullptr;
        try {
            QCoro::Task<void> deleting
                = InventoryApiHandler::instance().deleteIngredient(token(), branchId, ingredient.id, true);
            co_await std::move(deleting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (!failure) {
        if (!m_open)
            co_return;
        Q_EMIT message(QStringLiteral("Ingredient deleted."));
        if (m_branchId) {
            try {
                QCoro::Task<void> reloading = load(*m_branchId, true);
                co_await std::move(reloading);
            } catch (...) {
                // Kept so that a failed reload is reported by the block below, although the delete
                // itself has succeeded.
                failure = std::current_exception();
            }
            if (!self)
                co_return;
        }
    }
    if (failure) {
        // As in runOne(), a conflict reloads the data before the message appears.
        if (apiStatusOf(failure) == 409 && m_branchId && !m_branchId->isEmpty()) {
            QCoro::Task<void> reloading = load(*m_branchId, true);
            co_await std::move(reloading);
            if (!self)
                co_return;
        }
        if (m_open)
            Q_EMIT message(inventory::message(failure));
    }
    if (m_open)
        setBusy(false);
}

// ---- stock writes ---------------------------------------------------------------------------

bool InventoryScreenModel::reportUnreadable(const std::optional<bj::array> &lines, const QString &reason,
                                            const QString &text)
{
    // Returns true when the write must stop. A false result guarantees that lines holds a value,
    // which is why the callers dereference it without another test.
    if (lines && !reason.trimmed().isEmpty())
        return false;
    if (m_open)
        Q_EMIT message(text);
    return true;
}

namespace {

QString inventoryModelOccurredAt()
{
    return LocalTime::toIso8601Utc(
        std::chrono::time_point_cast<std::chrono::microseconds>(Clock::instance().now()));
}

QCoro::Task<QString> inventoryModelDeviceId()
{
    QCoro::Task<QString> reading = InventorySyncService::instance().deviceId();
    QString device = co_await std::move(reading);
    co_return device;
}

} // namespace

// The common path of movements, counts and transfers: build the envelope, store it in the sync
// service's journal, then send it through run(). Storing first means a lost connection or a closed
// screen cannot lose the write, since a later replay finds it in the queue.
QCoro::Task<void> InventoryScreenModel::saveStockEnvelope(QString type, bj::object beforeReason, QString reason,
                                                          bj::object afterTime, QString successMessage)
{
    QPointer<InventoryScreenModel> self(this);
    InventorySyncService &sync = InventorySyncService::instance();
    // One id ties the steps together: it goes into the envelope and is then used to send or
    // release exactly that entry.
    const QString id = InventorySyncService::newMutationId();
    QString tenant;
    try {
        QCoro::Task<QString> device = inventoryModelDeviceId();
        // The value is not used, but the wait matters: if the device id cannot be read, the write
        // stops here, before anything is stored.
        co_await std::move(device);
        if (!self)
            co_return;
        bj::object envelope;
        envelope["clientMutationId"] = jstr(id);
        envelope["type"] = jstr(type);
        envelope["branchId"] = jstr(m_branchId.value_or(QString()));
        // A boost::json object keeps insertion order, so the two loops fix where the extra fields
        // stand. A movement comes out as clientMutationId, type, branchId, movementType, reason,
        // occurredAt, movementLines.
        for (auto &entry : beforeReason)
            envelope[entry.key()] = std::move(entry.value());
        envelope["reason"] = jstr(reason.trimmed());
        envelope["occurredAt"] = jstr(inventoryModelOccurredAt());
        for (auto &entry : afterTime)
            envelope[entry.key()] = std::move(entry.value());
        // Fixed once for the whole write, so sending and releasing look under the tenant the entry
        // was stored for, even if the session changes meanwhile.
        tenant = tenantId();
        QCoro::Task<void> journalling = sync.journal(envelope, tenant);
        co_await std::move(journalling);
    } catch (...) {
        // Not stored, so not sent: nothing may be shown as saved.
        if (self && self->m_open)
            Q_EMIT self->message(inventory::message(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Shared because the action is copied on its way through the queue: a plain captured bool
    // would be set in one of the copies, and this function would not see it.
    auto started = std::make_shared<bool>(false);
    Action action = [self, id, tenant, started]() -> QCoro::Task<void> {
        *started = true;
        const QString accessToken = self ? self->token() : QString();
        // A network failure leaves the write queued, which counts as saved.
        QCoro::Task<InventorySyncService::StockWriteOutcome> sending
            = InventorySyncService::instance().sendStockWrite(id, tenant, accessToken);
        co_await std::move(sending);
    };
    QCoro::Task<void> running = run(std::move(action), successMessage);
    // The model may be gone after this await, so what follows uses only local values and the
    // service.
    co_await std::move(running);
    // A write the runner never started (its screen closed) waits in the queue.
    if (!*started)
        InventorySyncService::instance().release(id, tenant);
}

QCoro::Task<void> InventoryScreenModel::saveMovement(QString movementType, std::optional<bj::array> lines,
                                                     QString reason)
{
    if (reportUnreadable(lines, reason, QStringLiteral("Enter a positive quantity for every ingredient and a reason.")))
        co_return;
    bj::object beforeReason;
    beforeReason["movementType"] = jstr(movementType);
    bj::object afterTime;
    afterTime["movementLines"] = std::move(*lines);
    QCoro::Task<void> saving = saveStockEnvelope(QStringLiteral("MOVEMENT"), std::move(beforeReason), reason,
                                                 std::move(afterTime), QStringLiteral("Stock movement saved."));
    co_await std::move(saving);
}

QCoro::Task<void> InventoryScreenModel::saveStockCount(std::optional<bj::array> lines, QString reason, Confirm confirm)
{
    // The input is checked before the question, so nobody is asked to confirm a count that cannot
    // be sent.
    if (reportUnreadable(lines, reason,
                         QStringLiteral("Enter a non-negative quantity for every ingredient and a reason.")))
        co_return;
    QPointer<InventoryScreenModel> self(this);
    QCoro::Task<bool> asking
        = confirm(QStringLiteral("Confirm stock reconciliation?"),
                  QStringLiteral("This count replaces the current balance. Continue after reviewing the latest quantity."));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    bj::object afterTime;
    // Set without a condition because the question above has just been answered with yes; no path
    // gets here without it.
    afterTime["forceReconcile"] = true;
    afterTime["countLines"] = std::move(*lines);
    QCoro::Task<void> saving = saveStockEnvelope(QStringLiteral("STOCK_COUNT"), bj::object(), reason,
                                                 std::move(afterTime), QStringLiteral("Stock count saved."));
    co_await std::move(saving);
}

QCoro::Task<void> InventoryScreenModel::saveTransfer(QString targetBranchId, std::optional<bj::array> lines,
                                                     QString reason)
{
    if (reportUnreadable(lines, reason, QStringLiteral("Check every transfer quantity, available stock, and the reason.")))
        co_return;
    bj::object beforeReason;
    // branchId in the envelope remains the branch on screen, where the stock leaves; the
    // destination travels in this extra field.
    beforeReason["targetBranchId"] = jstr(targetBranchId);
    bj::object afterTime;
    afterTime["movementLines"] = std::move(*lines);
    QCoro::Task<void> saving = saveStockEnvelope(QStringLiteral("TRANSFER"), std::move(beforeReason), reason,
                                                 std::move(afterTime), QStringLiteral("Stock transferred."));
    co_await std::move(saving);
}

QCoro::Task<void> InventoryScreenModel::saveThreshold(InventoryStockBalance balance, QString thresholdText)
{
    const std::optional<double> threshold = readInventoryThreshold(thresholdText);
    if (!threshold) {
        if (m_open)
            Q_EMIT message(QStringLiteral("Enter a valid threshold."));
        co_return;
    }
    QPointer<InventoryScreenModel> self(this);
    const QString branchId = m_branchId.value_or(QString());
    const double value = *threshold;
    // Unlike the stock writes above, a threshold is not journalled, so a network failure is
    // reported as a failure and nothing is replayed later. The version sent is that of the balance
    // the user saw; if the server answers 409, runOne() reloads and shows the conflict.
    Action action = [self, branchId, balance, value]() -> QCoro::Task<void> {
        const QString accessToken = self ? self->token() : QString();
        QCoro::Task<InventoryStockBalance> updating = InventoryApiHandler::instance().updateThreshold(
            accessToken, branchId, balance.version, balance.ingredientId, value);
        co_await std::move(updating);
    };
    QCoro::Task<void> running = run(std::move(action), QStringLiteral("Threshold updated."));
    co_await std::move(running);
}

// ---- recipes --------------------------------------------------------------------------------

QCoro::Task<void> InventoryScreenModel::retryRecipeData()
{
    // Refuses while either section is loading, so repeated taps do not pile up requests.
    if (!m_branchId || m_recipesLoading || m_ingredientsLoading)
        co_return;
    const QString branchId = *m_branchId;
    // Set here because the section loaders only clear these flags. Both reads run under the
    // existing load generation, so a load() begun meanwhile makes them stale and takes over the
    // flags.
    m_recipesLoading = true;
    m_ingredientsLoading = true;
    m_recipesError.clear();
    m_ingredientsError.clear();
    announce();
    QCoro::Task<void> recipes = loadRecipesSection(branchId, m_loadGeneration, true);
    QCoro::Task<void> ingredients = loadIngredientsSection(branchId, m_loadGeneration);
    co_await std::move(recipes);
    co_await std::move(ingredients);
}

namespace {

QString inventoryModelItemId(const bj::object &item)
{
    return jsonread::text(item.if_contains("id"));
}

} // namespace

QList<bj::object> InventoryScreenModel::itemsWithoutRecipe() const
{
    // The ids are gathered first, so each menu item needs one lookup and not a pass over all
    // recipes. With recipes for items 1 and 3 and a menu of 1, 2 and 3, only item 2 remains.
    QSet<QString> named;
    for (const InventoryRecipe &recipe : m_recipes)
        named.insert(recipe.itemId);
    QList<bj::object> items;
    for (const bj::object &item : m_menuItems) {
        if (!named.contains(inventoryModelItemId(item)))
            items.append(item);
    }
    return items;
}

QString InventoryScreenModel::recipeCreationRefusal() const
{
    // An empty result means a recipe may be created. This test must come first: without menu
    // items, itemsWithoutRecipe() is empty too, and the user would be told that every item already
    // has a recipe.
    if (m_menuItems.isEmpty())
        return QStringLiteral("Add menu items to this branch before creating a recipe.");
    const bool anyActive = std::any_of(m_ingredients.cbegin(), m_ingredients.cend(),
                                       [](const InventoryIngredient &ingredient) { return ingredient.active; });
    if (!anyActive)
        return QStringLiteral("Create or activate an ingredient before building a recipe.");
    if (itemsWithoutRecipe().isEmpty())
        return QStringLiteral("Every available menu item already has a recipe.");
    return QString();
}

QCoro::Task<void> InventoryScreenModel::deleteRecipe(InventoryRecipe recipe, Confirm confirm)
{
    QPointer<InventoryScreenModel> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("Delete ") + recipe.name + u'?',
                                       QStringLiteral("This deactivates the recipe and disables inventory tracking for "
                                                      "the item."));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    // The recipe is addressed by its menu item's id, not by an id of its own.
    const QString itemId = recipe.itemId;
    Action action = [self, itemId]() -> QCoro::Task<void> {
        const QString accessToken = self ? self->token() : QString();
        QCoro::Task<void> deleting = InventoryApiHandler::instance().deleteRecipe(accessToken, itemId);
        co_await std::move(deleting);
    };
    QCoro::Task<void> running = run(std::move(action), QStringLiteral("Recipe deleted."));
    co_await std::move(running);
}

void InventoryScreenModel::setRecipeTracking(const QString &itemId, bool enabled)
{
    // Changes every row of the item and announces nothing; callers announce once they are done.
    for (InventoryRecipe &recipe : m_recipes) {
        if (recipe.itemId == itemId)
            recipe = recipe.copyWith(enabled);
    }
}

QCoro::Task<void> InventoryScreenModel::toggleTracking(InventoryRecipe recipe)
{
    const QString itemId = recipe.itemId;
    // One request per item at a time: a second tap is ignored until the first has finished, while
    // other items can be switched in parallel, as this does not use the write queue.
    if (m_trackingItemIds.contains(itemId))
        co_return;
    QPointer<InventoryScreenModel> self(this);
    const bool before = recipe.inventoryTrackingEnabled;
    const bool wanted = !before;
    m_trackingItemIds.insert(itemId);
    // The switch is shown in its new position before the server answers; before is kept to turn it
    // back if the request fails.
    setRecipeTracking(itemId, wanted);
    announce();
    std::exception_ptr failure;
    bool confirmed = wanted;
    try {
        QCoro::Task<bj::object> updating = InventoryApiHandler::instance().updateItemTracking(token(), wanted, itemId);
        const bj::object answer = co_await std::move(updating);
        // The server's answer outranks the wish: if it reports false after true was asked for, the
        // row goes back to false. Without the field, the wanted value stands.
        if (const bj::value *flag = answer.if_contains("inventoryTrackingEnabled"))
            confirmed = inventoryBool(flag);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->m_open)
        co_return;
    if (!failure) {
        // Set again even if the value is the wanted one, because a load finished during the wait
        // may have replaced the recipes with older state.
        setRecipeTracking(itemId, confirmed);
        announce();
        Q_EMIT message(confirmed ? QStringLiteral("Inventory tracking enabled.")
                                 : QStringLiteral("Inventory tracking disabled."));
        if (m_branchId) {
            QCoro::Task<void> reloading = load(*m_branchId, true);
            co_await std::move(reloading);
        }
    } else {
        // Put back before any reload, so the switch is right even if that reload fails too.
        setRecipeTracking(itemId, before);
        announce();
        if (apiStatusOf(failure) == 409 && m_branchId && !m_branchId->isEmpty()) {
            QCoro::Task<void> reloading = load(*m_branchId, true);
            co_await std::move(reloading);
        }
        if (self && self->m_open)
            Q_EMIT self->message(inventory::message(failure));
    }
    if (self && self->m_open) {
        // Removed only after the reload, so the item stays locked until its row shows the server's
        // state.
        self->m_trackingItemIds.remove(itemId);
        self->announce();
    }
}
