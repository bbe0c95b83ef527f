/*
 * Keeps menu items in one store and categories in another, and decides when each is brought up to
 * date. Timer ticks, lifecycle, selection and network events lead through refreshInBackground to
 * refresh, which gets a token and loads both stores for the selected branch and brand; the stores
 * call back into fetchItems and fetchMetadata, and report changed data to notifyChanged. scopeFor
 * also records the active scope key, on which notifyChanged and the discount timer depend.
 * m_generation is raised on pause and on session reset, so work begun earlier can tell that it is
 * outdated. Background refreshes do nothing until start() has been called.
 */
#include "services/admin_menu_catalog_service.h"

#include "api/admin_api_service.h"
#include "api/menu_catalog_reads.h"
#include "models/admin_profile.h"
#include "platform/clock.h"
#include "platform/connectivity_watch.h"
#include "platform/error_recorder.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "services/session_steps.h"
#include "utils/async/detached.h"
#include "utils/discount_boundaries.h"
#include "utils/helper/jwt_helper.h"
#include "utils/ordered_map.h"

#include <algorithm>

using namespace std::chrono;

namespace {

// Both stores use the same scope keys, and file names come from the key alone, so `kind` is what
// tells the two back ends apart.
std::shared_ptr<AdminMenuCatalogPersistence> catalogPersistence(const char *kind)
{
    return std::make_shared<AdminMenuCatalogPersistence>(createMenuCacheBackend(QString::fromLatin1(kind)));
}

// A claim's text: strings as they are, lists and maps as compact JSON, other values by jsonTextForm.
QString catalogClaimText(const bj::value &claim)
{
    if (claim.is_string())
        return qstr(claim.as_string());
    if (claim.is_array() || claim.is_object())
        return QString::fromUtf8(writeJson(claim));
    return jsonTextForm(claim);
}

// A claim that is JSON null counts as absent, so callers test one pointer for both cases.
const bj::value *catalogPresentClaim(const bj::object &claims, const char *name)
{
    const bj::value *claim = claims.if_contains(name);
    return claim && !claim->is_null() ? claim : nullptr;
}

// Only a plain false makes a category inactive; null or a value of another type counts as active.
bool catalogCategoryActive(const bj::object &category)
{
    const bj::value *active = category.if_contains("isActive");
    if (!active || active->is_null())
        return true;
    return active->is_bool() ? active->as_bool() : true;
}

// With `orKey`, a missing or null "id" falls back to "key". When nothing usable is found the
// result is an empty text, which the merges below take as a key like another.
QString catalogCategoryKey(const bj::object &category, bool orKey)
{
    const bj::value *id = category.if_contains("id");
    if ((!id || id->is_null()) && orKey)
        id = category.if_contains("key");
    return id && !id->is_null() ? catalogClaimText(*id) : QString();
}

// Background refreshes run for these two roles only. Without a profile the answer is no, so
// refresh() ends before it asks for a token.
bool catalogCanRefresh()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile && (profile->role() == AdminRole::tenantOwner || profile->role() == AdminRole::branchManager);
}

QString catalogApiBase()
{
    return AdminApiService::instance().handler().baseUrl();
}

} // namespace

AdminMenuCatalogService &AdminMenuCatalogService::instance()
{
    static AdminMenuCatalogService *service = new AdminMenuCatalogService; // lives as long as the process
    return *service;
}

AdminMenuCatalogService::AdminMenuCatalogService()
{
    const auto changed = [this](const AdminMenuScope &scope) { notifyChanged(scope); };
    m_store = std::make_unique<AdminMenuCatalogStore>(
        [this](AdminMenuScope scope, QString token, std::optional<QString> cursor) {
            return fetchItems(std::move(scope), std::move(token), std::move(cursor));
        },
        changed, catalogPersistence("items"), &AdminMenuCatalogService::cacheError, &AdminMenuCatalogService::isAccessDenied);
    // The cursor is left out because fetchMetadata returns the complete list each time. Its result
    // is marked full, so the store keeps no cursor for categories and each pass over them is a
    // full one.
    m_metadataStore = std::make_unique<AdminMenuCatalogStore>(
        [this](AdminMenuScope scope, QString token, std::optional<QString>) {
            return fetchMetadata(std::move(scope), std::move(token));
        },
        changed, catalogPersistence("categories"), &AdminMenuCatalogService::cacheError,
        &AdminMenuCatalogService::isAccessDenied);
    // Direct: a writer's markChanged has dropped both caches before it returns.
    connect(&AdminMenuCatalogRefreshService::instance(), &AdminMenuCatalogRefreshService::catalogInvalidated, this,
            &AdminMenuCatalogService::onCatalogInvalidated, Qt::DirectConnection);
}

bool AdminMenuCatalogService::isAccessDenied(std::exception_ptr error)
{
    try {
        // An exception_ptr can be examined only by throwing it again, so `error` must not be null
        // here.
        std::rethrow_exception(error);
    } catch (const AdminApiException &apiError) {
        const std::optional<int> status = apiError.statusCode();
        // These answers make the store wipe the scope from memory and disk, so a status added here
        // deletes cached data. An error without a status is no denial, and the held list survives
        // it.
        return status && (*status == 401 || *status == 403 || *status == 409);
    } catch (...) {
        return false;
    }
}

void AdminMenuCatalogService::cacheError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AdminMenuRefreshInterrupted &) {
        return;
    } catch (...) {
        ErrorRecorder::instance().record(QStringLiteral("menu catalog"), std::current_exception());
    }
}

// Besides building the scope, this records its key as the active one when branch and brand are
// those selected now. A call for another branch or brand leaves the active key alone.
std::optional<AdminMenuScope> AdminMenuCatalogService::scopeFor(const QString &accessToken,
                                                                const std::optional<QString> &branchId,
                                                                const std::optional<QString> &brandId)
{
    const std::optional<bj::object> claims = JwtHelper::payload(accessToken);
    if (!claims)
        return std::nullopt;
    const bj::value *tenant = catalogPresentClaim(*claims, "tenantId");
    const bj::value *subject = catalogPresentClaim(*claims, "sub");
    if (!tenant || !subject)
        return std::nullopt;
    // "role" wins over "roles"; a token with neither still gets a scope.
    const bj::value *role = catalogPresentClaim(*claims, "role");
    if (!role)
        role = catalogPresentClaim(*claims, "roles");
    AdminMenuScope scope;
    scope.apiBase = catalogApiBase();
    scope.tenantId = catalogClaimText(*tenant);
    // Subject 42 with role "owner" gives "42:owner", and without a role "42:". The role is part of
    // the key, so the same person under another role gets separate lists and files.
    scope.identity = catalogClaimText(*subject) + QLatin1Char(':') + (role ? catalogClaimText(*role) : QString());
    scope.branchId = branchId;
    scope.brandId = brandId;
    if (branchId == BranchService::instance().selectedBranchIdForApi()
        && brandId == RestaurantBrandService::instance().selectedBrandIdForApi())
        m_activeScopeKey = scope.key();
    return scope;
}

QCoro::Task<QList<bj::object>> AdminMenuCatalogService::load(LoadRequest request)
{
    const std::optional<AdminMenuScope> scope = scopeFor(request.accessToken, request.branchId, request.brandId);
    if (!scope) {
        AdminApiService::MenuScope menuScope{request.branchId, request.brandId};
        QCoro::Task<AdminMenuSync> direct = AdminApiService::instance().fetchMenuItemsSync(
            request.accessToken, menuScope, std::nullopt, request.onPreview);
        AdminMenuSync result = co_await std::move(direct);
        co_return std::move(result.items);
    }
    const QString key = scope->key();
    std::optional<quint64> listener;
    // Registered before the load starts, since previews may arrive while it runs. Listeners are
    // matched by scope key and not by request, so a load that joins a refresh begun by someone
    // else still gets its previews.
    if (request.onPreview) {
        listener = ++m_nextPreviewListener;
        m_previewListeners.push_back({*listener, key, request.onPreview});
    }
    // The failure is kept and thrown again further down, so that the preview listener is removed
    // on success and on failure alike.
    std::exception_ptr error;
    QList<bj::object> items;
    try {
        AdminMenuCatalogStore::LoadOptions options;
        options.forceRefresh = request.forceRefresh;
        options.fullRefresh = request.fullRefresh;
        QCoro::Task<QList<bj::object>> loading = m_store->load(*scope, request.accessToken, options);
        items = co_await std::move(loading);
        // The one discount timer serves the selected scope; loading another branch's items must
        // not move it.
        if (m_started && m_activeScopeKey == key)
            scheduleDiscountRefresh(items);
    } catch (...) {
        error = std::current_exception();
    }
    if (listener) {
        std::erase_if(m_previewListeners, [id = *listener](const PreviewListener &l) { return l.id == id; });
    }
    if (error)
        std::rethrow_exception(error);
    co_return items;
}

QCoro::Task<QList<bj::object>> AdminMenuCatalogService::loadCategories(QString accessToken, std::optional<QString> brandId,
                                                                       bool forceRefresh, std::optional<bool> active)
{
    const std::optional<AdminMenuScope> scope = scopeFor(accessToken, BranchService::instance().selectedBranchIdForApi(), brandId);
    if (scope) {
        AdminMenuCatalogStore::LoadOptions options;
        options.forceRefresh = forceRefresh;
        QCoro::Task<QList<bj::object>> loading = m_metadataStore->load(*scope, accessToken, options);
        QList<bj::object> categories = co_await std::move(loading);
        // The store holds active and inactive categories together, so the filter works on this
        // caller's copy and leaves the cached list whole.
        if (active) {
            categories.removeIf([wanted = *active](const bj::object &c) { return catalogCategoryActive(c) != wanted; });
        }
        co_return categories;
    }
    // Nothing to cache under: both lists (or the one asked for), started together.
    AdminApiService &api = AdminApiService::instance();
    std::optional<QCoro::Task<QList<bj::object>>> first;
    std::optional<QCoro::Task<QList<bj::object>>> second;
    // Tasks start running when they are created, so the second request is already on its way
    // before the first is awaited. With `active` given, only that one list is asked for.
    first.emplace(api.fetchCategories(accessToken, brandId, active ? *active : true));
    if (!active)
        second.emplace(api.fetchCategories(accessToken, brandId, false));
    const QList<bj::object> firstList = co_await std::move(*first);
    QList<bj::object> received;
    if (second)
        received = co_await std::move(*second);
    const QList<bj::object> secondList = received;
    OrderedMap<QString, bj::object> merged;
    for (const QList<bj::object> *list : {&firstList, &secondList}) {
        for (const bj::object &category : *list)
            merged.insert(catalogCategoryKey(category, true), category);
    }
    co_return merged.values();
}

QCoro::Task<void> AdminMenuCatalogService::checkMetadata(QString accessToken, std::optional<QString> branchId,
                                                         std::optional<QString> brandId, bool forceRefresh)
{
    const std::optional<AdminMenuScope> scope = scopeFor(accessToken, branchId, brandId);
    if (!scope)
        co_return;
    AdminMenuCatalogStore::LoadOptions options;
    options.forceRefresh = forceRefresh;
    // The list itself is dropped; the load is made for its effect on the store, and its failure
    // reaches the caller.
    QCoro::Task<QList<bj::object>> loading = m_metadataStore->load(*scope, accessToken, options);
    co_await std::move(loading);
}

QCoro::Task<AdminMenuSync> AdminMenuCatalogService::fetchItems(AdminMenuScope scope, QString accessToken,
                                                               std::optional<QString> cursor)
{
    // Taken before the request, so previews that arrive after a pause or a session reset are not
    // passed on to listeners.
    const quint64 generation = m_generation;
    const QString key = scope.key();
    AdminApiService::MenuItemsPreview preview = [this, generation, key](const QList<bj::object> &items) {
        if (generation == m_generation)
            emitPreview(items, key);
    };
    AdminApiService::MenuScope menuScope{scope.branchId, scope.brandId};
    bool unsupported = false;
    try {
        QCoro::Task<AdminMenuSync> sync = AdminApiService::instance().fetchMenuItemsSync(accessToken, menuScope, cursor, preview);
        AdminMenuSync result = co_await std::move(sync);
        co_return result;
    } catch (const AdminApiException &error) {
        const std::optional<int> status = error.statusCode();
        // Only 404, 405 and 501 are read as a missing sync route. Other failures go on to the
        // store, which has to see 401, 403 and 409 to wipe the scope.
        if (!status || (*status != 404 && *status != 405 && *status != 501))
            throw;
        // co_await is not allowed inside a catch handler, so the handler only sets a flag and the
        // paged request follows after it.
        unsupported = true;
    }
    Q_ASSERT(unsupported);
    // A back end without the sync: the paged list, a full replacement every time.
    QCoro::Task<QList<bj::object>> paged = AdminApiService::instance().fetchMenuItems(accessToken, menuScope);
    AdminMenuSync fallback;
    fallback.items = co_await std::move(paged);
    // Marked full and left without a cursor, so the store drops any cursor it held and asks for
    // everything next time. The server time only fills its field: the store would turn it into a
    // cursor for a delta, not for a full list.
    fallback.full = true;
    fallback.serverTime = Clock::instance().nowDateTime().toUTC();
    co_return fallback;
}

QCoro::Task<AdminMenuSync> AdminMenuCatalogService::fetchMetadata(AdminMenuScope scope, QString accessToken)
{
    AdminApiService &api = AdminApiService::instance();
    // Both requests are started before the first wait, so they run side by side.
    QCoro::Task<QList<bj::object>> activeFetch = api.fetchCategories(accessToken, scope.brandId, true);
    QCoro::Task<QList<bj::object>> inactiveFetch = api.fetchCategories(accessToken, scope.brandId, false);
    const QList<bj::object> activeOnes = co_await std::move(activeFetch);
    const QList<bj::object> inactiveOnes = co_await std::move(inactiveFetch);
    // Inactive categories go in second, so an id present in both lists ends up with its inactive
    // version.
    QHash<QString, bj::object> merged;
    for (const QList<bj::object> *list : {&activeOnes, &inactiveOnes}) {
        for (const bj::object &category : *list)
            merged.insert(catalogCategoryKey(category, false), category);
    }
    QStringList keys = merged.keys();
    // QHash has no stable order, and the store compares full lists place by place; unsorted, an
    // unchanged set could look changed and reload the screens. The order is by characters, so "10"
    // comes before "9".
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    AdminMenuSync result;
    result.items.reserve(keys.size());
    for (const QString &key : keys)
        result.items.append(merged.value(key));
    result.full = true;
    result.serverTime = Clock::instance().nowDateTime().toUTC();
    co_return result;
}

void AdminMenuCatalogService::emitPreview(const QList<bj::object> &items, const QString &scopeKey)
{
    // Copied: a listener may end its own subscription while it is being called.
    const std::vector<PreviewListener> listeners = m_previewListeners;
    for (const PreviewListener &listener : listeners) {
        if (listener.scopeKey == scopeKey)
            listener.callback(items);
    }
}

void AdminMenuCatalogService::notifyChanged(const AdminMenuScope &scope)
{
    // The active key is updated only when scopeFor runs, so it can lag behind a new selection.
    // Base address, branch and brand are therefore compared with their present values too, and a
    // sync of a scope no longer shown stays silent.
    if (scope.key() != m_activeScopeKey || scope.apiBase != catalogApiBase()
        || scope.branchId != BranchService::instance().selectedBranchIdForApi()
        || scope.brandId != RestaurantBrandService::instance().selectedBrandIdForApi())
        return;
    // markSynced and not markChanged: the latter would come back through onCatalogInvalidated,
    // discard the lists just fetched and start another refresh.
    AdminMenuCatalogRefreshService::instance().markSynced();
}

void AdminMenuCatalogService::onCatalogInvalidated()
{
    m_store->invalidateAll();
    m_metadataStore->invalidateAll();
    // No force is needed: invalidated lists fail the store's validity test, so this load goes to
    // the back end anyway.
    if (m_started)
        refreshInBackground(false, false);
}

void AdminMenuCatalogService::refreshInBackground(bool forceRefresh, bool fullRefresh)
{
    // `forceRefresh` skips the answer from memory but may still ask for a delta by cursor;
    // `fullRefresh` makes the store ask for the complete list.
    runDetached(refresh(forceRefresh, fullRefresh), "menu catalog refresh");
}

QCoro::Task<void> AdminMenuCatalogService::refresh(bool forceRefresh, bool fullRefresh)
{
    if (!m_started || !m_foreground)
        co_return;
    const quint64 generation = m_generation;
    if (!catalogCanRefresh())
        co_return;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        // Getting a token can take a while, so the conditions are tested again. The generation
        // also catches a pause followed by a return, where both flags look right once more.
        if (!token || !m_started || !m_foreground || generation != m_generation)
            co_return;
        // Read after the token wait, so a selection made meanwhile counts, and read once, so items
        // and categories are loaded for the same pair.
        const std::optional<QString> branch = BranchService::instance().selectedBranchIdForApi();
        const std::optional<QString> brand = RestaurantBrandService::instance().selectedBrandIdForApi();
        LoadRequest request;
        request.accessToken = *token;
        request.branchId = branch;
        request.brandId = brand;
        request.forceRefresh = forceRefresh;
        request.fullRefresh = fullRefresh;
        QCoro::Task<QList<bj::object>> items = load(std::move(request));
        // Started before the items are awaited, so both run together. A full refresh becomes a
        // forced one here, since a category pass is always full.
        QCoro::Task<void> metadata = checkMetadata(*token, branch, brand, forceRefresh || fullRefresh);
        // Both loads are awaited even when the first fails, and the earlier error is the one kept.
        std::exception_ptr error;
        try {
            co_await std::move(items);
        } catch (...) {
            error = std::current_exception();
        }
        try {
            co_await std::move(metadata);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
        if (error)
            std::rethrow_exception(error);
    } catch (...) {
        // Failures of work begun before a pause or session reset are dropped, as they say nothing
        // about the present state.
        if (generation == m_generation)
            cacheError(std::current_exception());
    }
}

QString AdminMenuCatalogService::selection() const
{
    const std::optional<QString> branch = BranchService::instance().selectedBranchIdForApi();
    const std::optional<QString> brand = RestaurantBrandService::instance().selectedBrandIdForApi();
    // As a JSON pair, branch b1 without a brand gives ["b1",null], so a missing choice cannot be
    // confused with an empty text or with the other half of the pair.
    bj::array pair;
    pair.emplace_back(branch ? jval(*branch) : bj::value(nullptr));
    pair.emplace_back(brand ? jval(*brand) : bj::value(nullptr));
    return QString::fromUtf8(writeJson(pair));
}

void AdminMenuCatalogService::start()
{
    if (m_started)
        return;
    // Set before the refresh at the end, which would otherwise return at once. The test above also
    // keeps a second call from connecting everything twice.
    m_started = true;
    m_foreground = AppLifecycle::instance().isForeground();
    m_subscriptions.append(connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                   [this](AppLifecycle::State state) { didChangeAppLifecycleState(state); }));
    // The starting point for selectionChanged; without it the first signal would cause a refresh
    // even if nothing had changed.
    m_lastSelection = selection();
    m_subscriptions.append(connect(&BranchService::instance(), &BranchService::selectionChanges, this,
                                   [this] { selectionChanged(); }));
    m_subscriptions.append(connect(&RestaurantBrandService::instance(), &RestaurantBrandService::brandsPublished, this,
                                   [this] { selectionChanged(); }));
    m_subscriptions.append(connect(&ConnectivitySource::instance(), &ConnectivitySource::connectivityChanged, this,
                                   [this](const NetworkKinds &kinds) {
                                       if (hasNetwork(kinds))
                                           refreshInBackground(true, false);
                                   }));
    m_periodicTimer = Clock::instance().createTimer(this);
    connect(m_periodicTimer, &AppTimer::timeout, this, [this] {
        // The timer keeps ticking in the background, where its ticks are ignored.
        if (m_foreground)
            refreshInBackground(true, false);
    });
    m_periodicTimer->start(periodicRefreshInterval);
    refreshInBackground(true, false);
}

void AdminMenuCatalogService::selectionChanged()
{
    const QString current = selection();
    // The signals can come without a new choice, for example when the same brands are published
    // again, and those must not cause a refresh.
    if (current == m_lastSelection)
        return;
    m_lastSelection = current;
    // The timer was set from the items of the former selection; a load of the new one sets its
    // own.
    cancelDiscountTimer();
    refreshInBackground(true, false);
}

void AdminMenuCatalogService::cancelDiscountTimer()
{
    if (m_discountTimer)
        m_discountTimer->deleteLater();
    // Cleared by hand because the QPointer would go on pointing at the old timer until the event
    // loop deletes it.
    m_discountTimer = nullptr;
}

void AdminMenuCatalogService::scheduleDiscountRefresh(const QList<bj::object> &items)
{
    cancelDiscountTimer();
    const system_clock::time_point now = Clock::instance().now();
    std::optional<system_clock::time_point> earliest;
    for (const bj::object &item : items) {
        discountBoundaries(item, [&](DiscountInstant at) {
            // Only boundaries strictly after now count, so one that has just passed cannot set the
            // timer again and again.
            if (at > now && (!earliest || at < *earliest))
                earliest = at;
            return true;
        });
    }
    if (!earliest)
        return;
    m_discountTimer = Clock::instance().createTimer(this);
    m_discountTimer->setSingleShot(true);
    connect(m_discountTimer, &AppTimer::timeout, this, [this] { refreshInBackground(true, true); });
    // The wait is cut to whole milliseconds before the delay is added: a boundary 1500.7 ms away
    // gives 1500 + 100 = 1600 ms. The timer fires once; the load it causes sets the next one from
    // the new items.
    m_discountTimer->start(duration_cast<milliseconds>(*earliest - now) + discountRefreshDelay);
}

std::optional<milliseconds> AdminMenuCatalogService::discountTimerInterval() const
{
    if (!m_discountTimer || !m_discountTimer->isActive())
        return std::nullopt;
    return m_discountTimer->interval();
}

void AdminMenuCatalogService::didChangeAppLifecycleState(AppLifecycle::State state)
{
    const bool wasForeground = m_foreground;
    // Every state but paused counts as foreground, and only a real crossing between the two does
    // something.
    m_foreground = state != AppLifecycle::State::paused;
    if (wasForeground && !m_foreground) {
        // Raised before the interrupts, because waiting coroutines resume inside
        // interruptPendingRequests and must already find the new value.
        ++m_generation;
        cancelDiscountTimer();
        m_store->interruptPendingRequests();
        m_metadataStore->interruptPendingRequests();
    } else if (!wasForeground && m_foreground) {
        // A full refresh, since the discount timer was stopped and boundaries may have passed in
        // the meantime.
        refreshInBackground(true, true);
    }
}

void AdminMenuCatalogService::resetForSessionChange()
{
    // Makes waiting refreshes stop or drop their errors. Clearing the stores below makes loads
    // still under way fail, because their entries are no longer held.
    ++m_generation;
    m_started = false;
    m_activeScopeKey.reset();
    m_lastSelection.reset();
    if (m_periodicTimer)
        m_periodicTimer->deleteLater();
    m_periodicTimer = nullptr;
    cancelDiscountTimer();
    // Cut here so that a later start() connects afresh and does not answer each signal twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    m_store->clear();
    m_metadataStore->clear();
}

QCoro::Task<void> AdminMenuCatalogService::clearSavedCatalogs()
{
    // Both deletions are started before either is awaited, and a failure of the first still lets
    // the second finish. If both fail, the caller gets the error of the categories.
    QCoro::Task<void> items = m_store->clearSavedCatalogs();
    QCoro::Task<void> categories = m_metadataStore->clearSavedCatalogs();
    std::exception_ptr error;
    try {
        co_await std::move(items);
    } catch (...) {
        error = std::current_exception();
    }
    co_await std::move(categories);
    if (error)
        std::rethrow_exception(error);
}

namespace {

// Its part of the session's sign-in, restore and sign-out, and the REST facades' reads,
// registered as the library loads.
[[maybe_unused]] const bool g_catalogSessionSteps = [] {
    // These run while the library loads, so they only store functions. The service, with its
    // stores and connections, is created when something first calls instance().
    SessionSteps &steps = SessionSteps::instance();
    steps.clearSavedMenuCatalogs = [] { return AdminMenuCatalogService::instance().clearSavedCatalogs(); };
    MenuCatalogReads &reads = MenuCatalogReads::instance();
    reads.loadItems = [](QString accessToken, AdminApiService::MenuScope scope, bool forceRefresh) {
        AdminMenuCatalogService::LoadRequest request;
        request.accessToken = std::move(accessToken);
        request.branchId = std::move(scope.branchId);
        request.brandId = std::move(scope.brandId);
        request.forceRefresh = forceRefresh;
        return AdminMenuCatalogService::instance().load(std::move(request));
    };
    reads.loadCategories = [](QString accessToken, std::optional<QString> brandId, bool forceRefresh,
                              std::optional<bool> active) {
        return AdminMenuCatalogService::instance().loadCategories(std::move(accessToken), std::move(brandId),
                                                                  forceRefresh, active);
    };
    return true;
}();

} // namespace
