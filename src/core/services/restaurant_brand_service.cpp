/*
 * Loads a tenant's restaurant brands, filters and sorts them, and keeps one selected, with that
 * choice mirrored in two preference keys. Loading and selecting first align the state with the
 * session's tenant, then pass a generation number and tenant scope down the coroutine chain; the
 * steps compare both after suspending and stop when a reset came in between. A load reads the
 * saved choice, fetches the brands, settles the selection and emits the list through the event
 * loop. Saves and removals share one write queue. The block at the end hooks the service into the
 * session's steps.
 */
#include "services/restaurant_brand_service.h"
#include "platform/preference_keys.h"

#include "models/admin_profile.h"
#include "platform/preferences_store.h"
#include "services/admin_session.h"
#include "services/tenant_capabilities_service.h"
#include "api/admin_api_service.h"
#include "utils/async/detached.h"
#include "utils/async/shared_result.h"
#include "utils/helper/uuid_helper.h"
#include "services/session_steps.h"
#include "utils/async/first_failure.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <vector>

const QString RestaurantBrandService::selectedBrandIdKey = PreferenceKeys::selectedBrandId.key();
const QString RestaurantBrandService::selectedBrandTenantIdKey = PreferenceKeys::selectedBrandTenantId.key();

namespace {

// Awaits every task (they already run side by side) and then rethrows the first failure.
QCoro::Task<void> awaitStoreSteps(std::vector<QCoro::Task<void>> tasks)
{
    FirstFailure failures;
    co_await failures.settleAll(tasks);
    failures.rethrowIfAny();
}

// Wraps the detached save in selectBrandForBranch: the selection in memory stands even when
// writing it fails.
QCoro::Task<void> ignoringTaskFailure(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

// The returned list is dropped as well, because brandsStream hands lists over through the signal
// and needs the load only for its effects.
QCoro::Task<void> loadIgnoringFailure(QCoro::Task<QList<RestaurantBrand>> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

// The hydration object must exist from the start, since hydrateSelectedBrandId dereferences it
// without a null check.
RestaurantBrandService::RestaurantBrandService()
    : m_hydration(std::make_shared<Hydration>()) { }

RestaurantBrandService::~RestaurantBrandService() = default;

RestaurantBrandService &RestaurantBrandService::instance()
{
    // The instance is never deleted, so detached tasks and queued lambdas holding `this` stay
    // valid even during static destruction.
    static RestaurantBrandService *service = new RestaurantBrandService();
    return *service;
}

QString RestaurantBrandService::currentTenantScope()
{
    const AdminSession &session = AdminSession::instance();
    const QString tenant = session.tenantId().value_or(QString()).trimmed();
    if (!tenant.isEmpty())
        return tenant;
    if (const std::shared_ptr<const AdminProfile> profile = session.profile())
        return profile->restaurantId().trimmed();
    return QString();
}

// Only the state in memory is dropped here. Saved keys of the former tenant stay until
// readSavedSelection finds that their tenant differs and removes them.
void RestaurantBrandService::ensureTenantScope()
{
    const QString scope = currentTenantScope();
    if (scope != m_tenantScope)
        clearRuntimeState(scope);
}

// Only clearRuntimeState raises the generation, and it does so even when the tenant stays the
// same, so work begun before such a reset is recognised as stale although the scope still matches.
bool RestaurantBrandService::isCurrentLoad(quint64 generation, const QString &tenantScope) const
{
    return generation == m_loadGeneration && tenantScope == m_tenantScope;
}

std::optional<QString> RestaurantBrandService::selectedBrandIdForApi() const
{
    return UuidHelper::uuidOrNull(m_selectedBrandId);
}

std::optional<RestaurantBrand> RestaurantBrandService::selectedBrand() const
{
    const std::optional<QString> id = selectedBrandIdForApi();
    if (!id)
        return std::nullopt;
    // The selected id may be absent from the list, since selectBrand does not check it; the result
    // is then empty.
    for (const RestaurantBrand &brand : m_brands) {
        if (brand.id() == *id)
            return brand;
    }
    return std::nullopt;
}

// The list is captured by value, so listeners get it as it was at this call even if m_brands
// changes before the event loop delivers it.
void RestaurantBrandService::publish(const QList<RestaurantBrand> &brands)
{
    QMetaObject::invokeMethod(
        this, [this, brands] { Q_EMIT brandsPublished(brands); }, Qt::QueuedConnection);
}

void RestaurantBrandService::clearRuntimeState(std::optional<QString> tenantScope)
{
    // Raising the generation makes loads, readings and saves still under way fail their next
    // isCurrentLoad check. Resetting m_loadInFlight below only empties the slot; it does not stop
    // the running load.
    ++m_loadGeneration;
    m_tenantScope = tenantScope ? tenantScope->trimmed() : QString();
    m_brands.clear();
    m_loadInFlight.reset();
    m_selectionHydrated = false;
    m_selectedBrandId.reset();
    // A fresh object keeps callers for the new scope from joining a reading that was started for
    // the old one.
    m_hydration = std::make_shared<Hydration>();
    publish({});
}

// Memory is cleared before the removal is queued, so a save still waiting in the queue finds its
// generation stale and writes nothing back.
QCoro::Task<void> RestaurantBrandService::resetForSessionChange(QString tenantScope)
{
    clearRuntimeState(tenantScope);
    co_await clearPersistedSelection();
}

QCoro::Task<void> RestaurantBrandService::clearPersistedSelection()
{
    return m_preferenceWrites.enqueue([]() -> QCoro::Task<void> {
        PreferencesStore &store = PreferencesStore::instance();
        // Both removals are started before either is awaited, so a failure of one does not keep
        // the other from running.
        std::vector<QCoro::Task<void>> removals;
        removals.push_back(store.remove(selectedBrandIdKey));
        removals.push_back(store.remove(selectedBrandTenantIdKey));
        co_await awaitStoreSteps(std::move(removals));
    });
}

// ---- Saved selection -----------------------------------------------------------------------

QCoro::Task<void> RestaurantBrandService::hydrateSelectedBrandId(quint64 generation, QString tenantScope)
{
    if (m_selectionHydrated)
        co_return;
    // Callers arriving while the keys are read wait for the same reading.
    const std::shared_ptr<Hydration> hydration = m_hydration;
    // Named, not a temporary of the co_await expression: GCC 12 destroys the captures of such
    // a temporary twice, and the second release of the captured text frees the tenant scope.
    auto reader = [this, generation, tenantScope] { return readSavedSelection(generation, tenantScope); };
    auto reading = hydration->run(std::move(reader));
    co_await std::move(reading);
}

QCoro::Task<void> RestaurantBrandService::readSavedSelection(quint64 generation, QString tenantScope)
{
    if (m_selectionHydrated || !isCurrentLoad(generation, tenantScope))
        co_return;
    PreferencesStore &store = PreferencesStore::instance();
    const QString savedTenant = (co_await store.getString(selectedBrandTenantIdKey)).value_or(QString()).trimmed();
    const QString savedId = (co_await store.getString(selectedBrandIdKey)).value_or(QString()).trimmed();
    // A reset, or a brand chosen while the keys were read, wins over the saved value.
    if (!isCurrentLoad(generation, tenantScope) || m_selectionHydrated)
        co_return;
    m_selectionHydrated = true;
    // With scope "t1", a saved tenant "t1" restores the saved id, while "t2" leaves nothing
    // selected and has both keys removed. An empty scope never matches, not even an empty saved
    // tenant.
    if (!tenantScope.isEmpty() && tenantScope == savedTenant) {
        // The id is taken over without a UUID check; selectedBrandIdForApi applies that check
        // whenever the value is read.
        m_selectedBrandId = savedId.isEmpty() ? std::nullopt : std::optional<QString>(savedId);
        co_return;
    }
    m_selectedBrandId.reset();
    if (!savedTenant.isEmpty() || !savedId.isEmpty())
        co_await clearPersistedSelection();
}

QCoro::Task<void> RestaurantBrandService::ensureSelectedBrandLoaded()
{
    ensureTenantScope();
    co_await hydrateSelectedBrandId(m_loadGeneration, m_tenantScope);
}

QCoro::Task<void> RestaurantBrandService::persistSelectedBrandId(quint64 generation, QString tenantScope)
{
    return m_preferenceWrites.enqueue([this, generation, tenantScope]() -> QCoro::Task<void> {
        PreferencesStore &store = PreferencesStore::instance();
        // Checked when the write gets its turn, not when it is queued; otherwise a save from
        // before a reset would bring back the keys that the reset removes.
        if (!isCurrentLoad(generation, tenantScope))
            co_return;
        // The selection is also read at this point, so if A and then B are chosen before the first
        // write runs, both writes store B.
        const QString id = m_selectedBrandId.value_or(QString()).trimmed();
        const QString scope = tenantScope.trimmed();
        std::vector<QCoro::Task<void>> writes;
        // The id and its tenant are stored or removed together, because readSavedSelection accepts
        // an id only beside a matching tenant.
        if (!id.isEmpty() && !scope.isEmpty()) {
            writes.push_back(store.setString(selectedBrandIdKey, id));
            writes.push_back(store.setString(selectedBrandTenantIdKey, scope));
        } else {
            writes.push_back(store.remove(selectedBrandIdKey));
            writes.push_back(store.remove(selectedBrandTenantIdKey));
        }
        co_await awaitStoreSteps(std::move(writes));
    });
}

// ---- Loading -------------------------------------------------------------------------------

QCoro::Task<QList<RestaurantBrand>> RestaurantBrandService::refresh()
{
    return ensureLoaded(true);
}

QCoro::Task<QList<RestaurantBrand>> RestaurantBrandService::ensureLoaded(bool forceRefresh)
{
    ensureTenantScope();
    if (!forceRefresh) {
        // An empty list counts as not loaded, so a tenant without usable brands causes a new fetch
        // on each later call.
        if (!m_brands.isEmpty())
            co_return std::as_const(m_brands);
        if (m_loadInFlight) {
            const std::shared_ptr<Load> joined = m_loadInFlight;
            // The running load clears the slot before it completes, so this joins it; should it
            // have ended meanwhile, the joiner gets the list as it stands.
            auto current = [this]() -> QCoro::Task<QList<RestaurantBrand>> { co_return std::as_const(m_brands); };
            auto joining = joined->run(current);
            co_return co_await std::move(joining);
        }
    }
    const auto load = std::make_shared<Load>();
    // A forced refresh takes over the slot even while another load runs; callers that join from
    // now on wait for this one.
    m_loadInFlight = load;
    const quint64 generation = m_loadGeneration;
    const QString tenantScope = m_tenantScope;
    // The pointer is only compared, never dereferenced, so it does not need to keep the load
    // alive.
    Load *identity = load.get();
    auto start = [this, generation, tenantScope, identity]() -> QCoro::Task<QList<RestaurantBrand>> {
        // The slot is cleared by the load itself, so a caller that stops waiting cannot leave
        // a finished load behind for the next caller to join.
        std::exception_ptr error;
        QList<RestaurantBrand> result;
        try {
            result = co_await loadBrands(generation, tenantScope);
        } catch (...) {
            error = std::current_exception();
        }
        // A refresh or reset may have put another load, or none, into the slot; clearing it
        // unconditionally would hide that newer load from later callers.
        if (m_loadInFlight.get() == identity)
            m_loadInFlight.reset();
        // Rethrown only after the slot is free, so the next call after a failure starts a new
        // load.
        if (error)
            std::rethrow_exception(error);
        co_return result;
    };
    co_return co_await load->run(start);
}

QCoro::Task<QList<RestaurantBrand>> RestaurantBrandService::loadBrands(quint64 generation, QString tenantScope)
{
    // The saved choice has to be known before the list is judged, or the tenant's default brand
    // would replace it below.
    co_await hydrateSelectedBrandId(generation, tenantScope);
    if (!isCurrentLoad(generation, tenantScope))
        co_return std::as_const(m_brands);

    AdminSession &session = AdminSession::instance();
    const std::optional<QString> token = co_await session.getValidAccessToken();
    if (!isCurrentLoad(generation, tenantScope))
        co_return std::as_const(m_brands);
    // Without a usable token the list is emptied and published, but the selection is left as it
    // is.
    if (!token || token->trimmed().isEmpty()) {
        m_brands.clear();
        publish(m_brands);
        co_return std::as_const(m_brands);
    }

    AdminApiService &api = AdminApiService::instance();
    const QList<bj::object> maps = co_await api.fetchRestaurantBrands(*token, true);

    std::optional<TenantCapabilities> capabilities = TenantCapabilitiesService::instance().current();
    if (!capabilities)
        capabilities = co_await TenantCapabilitiesService::instance().refresh();

    // Staff below the owner work only with the brands of the branches they may see.
    std::optional<QSet<QString>> allowed;
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    // A missing profile is treated like a restricted role. While `allowed` has no value nothing is
    // filtered out; an empty set, by contrast, filters out every brand.
    if (!profile || profile->role() != AdminRole::tenantOwner) {
        const QList<bj::object> branches = co_await api.fetchAccessibleBranches(*token, std::nullopt);
        QSet<QString> ids;
        for (const bj::object &branch : branches)
            ids.insert(jsonread::text(branch.if_contains("brandId")));
        if (profile && profile->brandId() && !profile->brandId()->isEmpty())
            ids.insert(*profile->brandId());
        allowed = std::move(ids);
    }
    // One check covers the awaits above, since nothing suspends between here and the assignment of
    // m_brands. A failed fetch leaves earlier by exception, with the old list intact.
    if (!isCurrentLoad(generation, tenantScope))
        co_return std::as_const(m_brands);

    QList<RestaurantBrand> brands;
    for (const bj::object &map : maps) {
        RestaurantBrand brand = RestaurantBrand::fromMap(map);
        if (brand.id().isEmpty() || !brand.isActive())
            continue;
        if (allowed && !allowed->contains(brand.id()))
            continue;
        brands.append(std::move(brand));
    }
    // Stable, so brands that compare equal keep the order in which they were fetched.
    std::stable_sort(brands.begin(), brands.end(), brandListedBefore);
    m_brands = brands;

    const auto listed = [this](const QString &id) {
        return std::any_of(m_brands.cbegin(), m_brands.cend(),
                           [&id](const RestaurantBrand &brand) { return brand.id() == id; });
    };
    const std::optional<QString> defaultBrandId = capabilities ? capabilities->defaultBrandId : std::nullopt;
    // If saved brand C is no longer listed but default B is, B becomes the selection. No selection
    // is looked up as an empty id, which is never listed because brands without an id were skipped
    // above.
    if (!listed(m_selectedBrandId.value_or(QString())) && defaultBrandId && listed(*defaultBrandId)) {
        m_selectedBrandId = *defaultBrandId;
        co_await persistSelectedBrandId(generation, tenantScope);
    }
    co_await normalizeSelectedBrandId(generation, tenantScope);
    // The saves above may have suspended, so the generation is checked again before publishing.
    if (isCurrentLoad(generation, tenantScope))
        publish(m_brands);
    co_return std::as_const(m_brands);
}

QCoro::Task<void> RestaurantBrandService::normalizeSelectedBrandId(quint64 generation, QString tenantScope)
{
    if (!isCurrentLoad(generation, tenantScope))
        co_return;
    if (!m_brands.isEmpty()) {
        // Reading through the UUID check means a malformed saved id counts as unlisted. With
        // brands A and B, a selection of C or of malformed text becomes A and is saved.
        const std::optional<QString> selected = selectedBrandIdForApi();
        const bool listed = selected && std::any_of(m_brands.cbegin(), m_brands.cend(), [&selected](const auto &b) {
                                return b.id() == *selected;
                            });
        if (listed)
            co_return;
        m_selectedBrandId = m_brands.first().id();
        co_await persistSelectedBrandId(generation, tenantScope);
        co_return;
    }
    if (!m_selectedBrandId || m_selectedBrandId->isEmpty())
        co_return;
    // With no brands left the selection is dropped, and persisting an empty selection removes both
    // keys.
    m_selectedBrandId.reset();
    co_await persistSelectedBrandId(generation, tenantScope);
}

RestaurantBrandService *RestaurantBrandService::brandsStream()
{
    ensureTenantScope();
    runDetached(loadIgnoringFailure(ensureLoaded()), "loading restaurant brands");
    // When a list is held, ensureLoaded returns it without publishing, so it has to be emitted
    // here. This lambda reads m_brands at delivery, so a change made before then is included.
    if (!m_brands.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT brandsPublished(m_brands); }, Qt::QueuedConnection);
    }
    return this;
}

// ---- Selection -----------------------------------------------------------------------------

void RestaurantBrandService::selectBrandForBranch(QString brandId)
{
    ensureTenantScope();
    const QString id = brandId.trimmed();
    // Blank or malformed ids are ignored here, whereas selectBrand takes a blank one as a request
    // to clear the selection.
    if (!UuidHelper::isUuid(QStringView(id)) || m_selectedBrandId == id)
        return;
    // A saved selection read later no longer overrides this choice.
    m_selectionHydrated = true;
    m_selectedBrandId = id;
    const quint64 generation = m_loadGeneration;
    const QString tenantScope = m_tenantScope;
    runDetached(ignoringTaskFailure(persistSelectedBrandId(generation, tenantScope)), "saving the selected brand");
    QMetaObject::invokeMethod(
        this,
        [this, generation, tenantScope] {
            // If a reset happens before delivery, this emission is dropped; clearRuntimeState has
            // queued its own empty list.
            if (isCurrentLoad(generation, tenantScope))
                Q_EMIT brandsPublished(m_brands);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> RestaurantBrandService::selectBrand(QString brandId)
{
    ensureTenantScope();
    const quint64 generation = m_loadGeneration;
    const QString tenantScope = m_tenantScope;
    // Waiting for the saved choice first ensures that its reading cannot finish later and
    // overwrite the brand set below.
    co_await hydrateSelectedBrandId(generation, tenantScope);
    if (!isCurrentLoad(generation, tenantScope))
        co_return;
    const QString id = brandId.trimmed();
    m_selectedBrandId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    co_await persistSelectedBrandId(generation, tenantScope);
    if (isCurrentLoad(generation, tenantScope))
        publish(m_brands);
}

namespace {

// Adapts ensureLoaded to a step without a result; failures still reach the session code that
// awaits it.
QCoro::Task<void> loadBrandsForSession()
{
    auto loading = RestaurantBrandService::instance().ensureLoaded();
    co_await std::move(loading);
}

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_brandSessionSteps = [] {
    // The lambdas call instance() only when a step runs, so registering them does not construct
    // the service during static initialisation.
    SessionSteps &steps = SessionSteps::instance();
    steps.clearBrandRuntimeState = [](std::optional<QString> tenantScope) {
        RestaurantBrandService::instance().clearRuntimeState(std::move(tenantScope));
    };
    steps.resetBrandForSessionChange = [](QString tenantId) {
        return RestaurantBrandService::instance().resetForSessionChange(std::move(tenantId));
    };
    steps.clearSavedBrandSelection = [] { return RestaurantBrandService::instance().clearPersistedSelection(); };
    steps.ensureBrandsLoaded = &loadBrandsForSession;
    steps.selectedBrandIdForApi = [] { return RestaurantBrandService::instance().selectedBrandIdForApi(); };
    return true;
}();

} // namespace
