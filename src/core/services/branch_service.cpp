/*
 * Keeps one tenant's branch list and selected branch in memory, loads the list from the back end
 * and mirrors the selection to the preferences store. A refresh first restores the saved
 * selection, then gets a token and the brand scope, fetches and filters the branches, fills the
 * settings cache and only then replaces the list. Coroutines capture a session generation and a
 * selection revision before they wait and compare them afterwards, so a late answer cannot
 * overwrite newer state. Setters change memory at once, queue the save and notify through the
 * event loop. At load time the code also hands its operations to the session as callbacks.
 */
#include "services/branch_service.h"
#include "platform/preference_keys.h"

#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "services/admin_push_notification_service.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "api/admin_api_core.h"
#include "api/branch_api_handler.h"
#include "utils/async/detached.h"
#include "utils/async/shared_result.h"
#include "models/brand_branch_scope.h"
#include "utils/helper/uuid_helper.h"
#include "services/session_steps.h"
#include "utils/async/first_failure.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <vector>

const QString BranchService::selectedBranchIdKey = PreferenceKeys::selectedBranchId.key();
const QString BranchService::selectedApiBranchIdKey = PreferenceKeys::selectedApiBranchId.key();
const QString BranchService::selectedBranchTenantIdKey = PreferenceKeys::selectedBranchTenantId.key();

namespace {

// Makes blank text and an absent id the same thing: " abc " gives "abc", "   " gives nothing.
// Selection compares and saves rely on this, as a stored blank would otherwise count as a selected
// branch.
std::optional<QString> trimmedOrNothing(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    const QString trimmed = id->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The failure is rethrown only after all tasks have been handed to settleAll, so one failed
// removal does not make the caller abandon the others.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks)
{
    FirstFailure failures;
    co_await failures.settleAll(tasks);
    failures.rethrowIfAny();
}

// For side work whose failure must not fail the caller. The task is taken by value, so this
// coroutine keeps it alive until it has finished.
QCoro::Task<void> ignoringFailure(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

// The shared result must exist from the start, because ensureSelectedBranchLoaded() uses the
// pointer without a null check. clearRuntimeState() replaces it and never leaves it empty.
BranchService::BranchService()
    : m_hydration(std::make_shared<SharedResult<void>>()) { }

BranchService::~BranchService() = default;

BranchService &BranchService::instance()
{
    // Allocated once and never deleted, so the service is not torn down during static destruction
    // at exit.
    static BranchService *service = new BranchService();
    return *service;
}

bj::object BranchService::defaultDeliverySettings()
{
    bj::object settings;
    settings["activeRadiusKm"] = 8.0;
    settings["fixedFeeMinor"] = 0;
    settings["fixedFeeUptoKm"] = 3.0;
    settings["extraFeePerKmMinor"] = 0;
    settings["active"] = true;
    return settings;
}

std::optional<QString> BranchService::selectedBranchIdForApi() const
{
    // The API id wins over the raw id. Clearing the API id alone lets a raw UUID show through
    // again, so going back to the whole tenant means clearing both.
    if (const std::optional<QString> api = UuidHelper::uuidOrNull(m_selectedApiBranchId))
        return api;
    return UuidHelper::uuidOrNull(m_selectedBranchId);
}

void BranchService::ensureTenantScope()
{
    // The reset happens synchronously, so a caller must run this before it captures the generation
    // or the previous ids; otherwise it would compare against the old tenant's values.
    const QString scope = RestaurantBrandService::currentTenantScope();
    if (scope != m_tenantScope)
        clearRuntimeState(scope);
}

bool BranchService::isCurrentSession(quint64 generation, const QString &tenantScope) const
{
    // The tenant alone is not enough: after a switch from A to B and back to A the scope matches
    // again, but the generation has moved on and the old run is still recognised as stale.
    return generation == m_sessionGeneration && tenantScope == m_tenantScope;
}

void BranchService::publishBranches(const QList<Branch> &branches)
{
    // The list is copied into the queued call, so receivers get it as it was at this moment and
    // never run inside the caller's stack.
    QMetaObject::invokeMethod(
        this, [this, branches] { Q_EMIT branchesPublished(branches); }, Qt::QueuedConnection);
}

void BranchService::publishSelection(const std::optional<QString> &branchId)
{
    // Sends the value given here, unlike notifySelectionChanged(), which reads the state on
    // delivery. A reset is therefore announced as "nothing" even if a new selection follows before
    // the event loop runs.
    QMetaObject::invokeMethod(
        this, [this, branchId] { Q_EMIT selectionChanges(branchId); }, Qt::QueuedConnection);
}

void BranchService::notifySelectionChanged()
{
    // Listeners get the state as it is when the notice runs, selection first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT selectionChanges(selectedBranchIdForApi());
            // Emits a local copy, since a slot may call back into the service and change
            // m_branches while the signal is still passing its reference on.
            const QList<Branch> branches = m_branches;
            Q_EMIT branchesPublished(branches);
        },
        Qt::QueuedConnection);
}

// Resets memory only and leaves the saved keys alone; resetForSessionChange() is the variant that
// removes them too. Without an argument the scope becomes empty.
void BranchService::clearRuntimeState(std::optional<QString> tenantScope)
{
    // Raising the generation makes the isCurrentSession() checks of coroutines still waiting fail,
    // so they drop what they bring back.
    ++m_sessionGeneration;
    m_tenantScope = tenantScope ? tenantScope->trimmed() : QString();
    if (m_refreshTimer) {
        // This may run inside the timer's own tick, so it goes away later.
        m_refreshTimer->stop();
        m_refreshTimer->deleteLater();
        // deleteLater() keeps the object alive for a while, and the QPointer would stay set until
        // then. Clearing it now lets the next branchesStream() call start a new timer.
        m_refreshTimer = nullptr;
    }
    m_branches.clear();
    m_hasLoaded = false;
    m_loadFailed = false;
    m_selectionHydrated = false;
    // An overtaken refresh may still be waiting. Clearing the flag here lets the new session start
    // its own refresh without waiting for the old one.
    m_refreshInFlight = false;
    // Counted up, not set back to zero, so a revision captured before the reset cannot match again
    // by chance.
    ++m_selectionRevision;
    m_selectedBranchId.reset();
    m_selectedApiBranchId.reset();
    m_deliverySettingsCache.clear();
    m_activeHoursCache.clear();
    // The old result may belong to the previous tenant's reading. Callers still waiting on it hold
    // their own shared pointer, so replacing it does not pull it from under them.
    m_hydration = std::make_shared<SharedResult<void>>();
    publishSelection(std::nullopt);
    publishBranches({});
}

QCoro::Task<void> BranchService::resetForSessionChange(QString tenantScope)
{
    // Memory is reset before the removal is queued. Saves queued earlier carry the old generation
    // and write nothing once they see it has changed.
    clearRuntimeState(tenantScope);
    co_await clearPersistedSelection();
}

QCoro::Task<void> BranchService::clearPersistedSelection()
{
    // Uses the same queue as persistBranchSelection(), so removals and saves keep their order.
    // There is no generation check: a queued removal runs even if the session has moved on.
    return m_preferenceWrites.enqueue([]() -> QCoro::Task<void> {
        PreferencesStore &store = PreferencesStore::instance();
        std::vector<QCoro::Task<void>> removals;
        removals.push_back(store.remove(selectedBranchIdKey));
        removals.push_back(store.remove(selectedApiBranchIdKey));
        removals.push_back(store.remove(selectedBranchTenantIdKey));
        co_await awaitAll(std::move(removals));
    });
}

// ---- Saved selection -----------------------------------------------------------------------

QCoro::Task<void> BranchService::ensureSelectedBranchLoaded()
{
    ensureTenantScope();
    // Also true after selectBrandWithoutBranch(), whose choice must not be replaced by the saved
    // one.
    if (m_selectionHydrated)
        co_return;
    // A refresh started during the reading waits for the same reading.
    const std::shared_ptr<SharedResult<void>> hydration = m_hydration;
    const quint64 generation = m_sessionGeneration;
    const QString tenantScope = m_tenantScope;
    // Named, not a temporary of the co_await expression: GCC 12 destroys the captures of such
    // a temporary twice, and the second release of the captured text frees the tenant scope.
    auto reader = [this, generation, tenantScope] { return readSavedSelection(generation, tenantScope); };
    // The local shared pointer keeps this result alive when a reset swaps m_hydration during the
    // wait.
    auto reading = hydration->run(std::move(reader));
    co_await std::move(reading);
}

QCoro::Task<void> BranchService::readSavedSelection(quint64 generation, QString tenantScope)
{
    if (m_selectionHydrated || !isCurrentSession(generation, tenantScope))
        co_return;
    // Taken before the first read, so that a selection made during any of the three reads shows up
    // as a changed revision.
    const qint64 revision = m_selectionRevision;
    const std::optional<QString> before = selectedBranchIdForApi();

    PreferencesStore &store = PreferencesStore::instance();
    const QString savedTenant = (co_await store.getString(selectedBranchTenantIdKey)).value_or(QString()).trimmed();
    const std::optional<QString> savedRaw = trimmedOrNothing(co_await store.getString(selectedBranchIdKey));
    const std::optional<QString> savedApi = trimmedOrNothing(co_await store.getString(selectedApiBranchIdKey));
    // No member is touched between the reads, so one check after the last of them is enough.
    if (!isCurrentSession(generation, tenantScope))
        co_return;
    // Set before the revision check: even when a newer selection wins, the saved keys need no
    // second reading in this session.
    m_selectionHydrated = true;
    // A selection made while the keys were read is newer than the saved one.
    if (m_selectionRevision != revision)
        co_return;

    // An empty scope never matches, so without a tenant no saved selection is adopted, not even
    // one stored with an empty tenant key.
    if (!tenantScope.isEmpty() && tenantScope == savedTenant) {
        m_selectedBranchId = savedRaw;
        m_selectedApiBranchId = savedApi;
        // With only the raw id saved and that id a UUID, the API id is filled in from it and both
        // are written back, so the next reading finds the pair complete.
        if (!m_selectedApiBranchId && UuidHelper::isUuid(m_selectedBranchId)) {
            m_selectedApiBranchId = m_selectedBranchId;
            queueBranchSelectionSave();
        }
        // Compares the id that requests use, not the two fields. Filling in the API id from the
        // same raw UUID does not by itself change the scope.
        if (selectedBranchIdForApi() != before) {
            ++m_selectionRevision;
            notifySelectionChanged();
        }
        co_return;
    }

    // Another tenant's selection (or none): it must not scope this tenant's requests.
    m_selectedBranchId.reset();
    m_selectedApiBranchId.reset();
    if (selectedBranchIdForApi() != before) {
        ++m_selectionRevision;
        notifySelectionChanged();
    }
    // With nothing stored, no removal is queued. The removal is awaited, so its failure reaches
    // whoever asked for the selection.
    if (!savedTenant.isEmpty() || savedRaw || savedApi)
        co_await clearPersistedSelection();
}

QCoro::Task<void> BranchService::persistBranchSelection(quint64 generation)
{
    return m_preferenceWrites.enqueue([this, generation]() -> QCoro::Task<void> {
        PreferencesStore &store = PreferencesStore::instance();
        // A save queued before a reset must not write the new tenant's state on behalf of the old
        // session.
        if (generation != m_sessionGeneration)
            co_return;
        // The selection as it is when the write runs, not as it was when it was queued.
        const std::optional<QString> raw = trimmedOrNothing(m_selectedBranchId);
        const std::optional<QString> api = trimmedOrNothing(m_selectedApiBranchId);
        // Both ids and the scope are read with no wait in between, so the values written below
        // belong to the same moment even if the selection changes during the writes.
        const QString scope = m_tenantScope.trimmed();
        // Ids without a tenant would be refused by readSavedSelection(), so the keys are removed
        // instead of written.
        if (scope.isEmpty()) {
            std::vector<QCoro::Task<void>> removals;
            removals.push_back(store.remove(selectedBranchIdKey));
            removals.push_back(store.remove(selectedApiBranchIdKey));
            removals.push_back(store.remove(selectedBranchTenantIdKey));
            co_await awaitAll(std::move(removals));
            co_return;
        }
        // An absent id is removed, not skipped. A leftover from an earlier save would otherwise
        // come back as valid under the tenant key written at the end.
        if (raw)
            co_await store.setString(selectedBranchIdKey, *raw);
        else
            co_await store.remove(selectedBranchIdKey);
        if (api)
            co_await store.setString(selectedApiBranchIdKey, *api);
        else
            co_await store.remove(selectedApiBranchIdKey);
        // The tenant key last: it vouches for the two ids written before it.
        if (generation == m_sessionGeneration)
            co_await store.setString(selectedBranchTenantIdKey, scope);
    });
}

void BranchService::queueBranchSelectionSave()
{
    // Callers do not wait for the save and its failure is swallowed; the selection in memory
    // stands either way.
    runDetached(ignoringFailure(persistBranchSelection(m_sessionGeneration)), "saving the selected branch");
}

// ---- Selection -----------------------------------------------------------------------------

void BranchService::setSelectedBranchIdForApi(std::optional<QString> branchId)
{
    ensureTenantScope();
    const std::optional<QString> previousApi = m_selectedApiBranchId;
    const std::optional<QString> trimmed = branchId ? std::optional<QString>(branchId->trimmed()) : std::nullopt;
    alignBrandWithCachedBranch(trimmed);
    // Text that is not a UUID is stored as it is. selectedBranchIdForApi() passes over it, and
    // clearSelectedBranchIfInvalidForApi() can remove it later.
    m_selectedApiBranchId = trimmedOrNothing(trimmed);
    queueBranchSelectionSave();
    // The save is queued even when nothing changed, but the revision moves only on a real change.
    // Raising it needlessly would make a running refresh throw away a good answer.
    if (m_selectedApiBranchId != previousApi) {
        ++m_selectionRevision;
        notifySelectionChanged();
    }
}

void BranchService::setSelectedBranchId(std::optional<QString> branchId)
{
    ensureTenantScope();
    const std::optional<QString> previousRaw = m_selectedBranchId;
    const std::optional<QString> previousApi = m_selectedApiBranchId;
    const std::optional<QString> trimmed = trimmedOrNothing(branchId);
    alignBrandWithCachedBranch(trimmed);
    m_selectedBranchId = trimmed;
    // Any other id, or none, leaves the API id alone: with API id A held, passing "12" gives raw
    // "12" while requests still go to A.
    if (UuidHelper::isUuid(trimmed))
        m_selectedApiBranchId = trimmed;
    queueBranchSelectionSave();
    if (m_selectedBranchId != previousRaw || m_selectedApiBranchId != previousApi) {
        ++m_selectionRevision;
        notifySelectionChanged();
    }
}

void BranchService::selectBranch(const Branch &branch)
{
    ensureTenantScope();
    alignBrandWithBranch(branch);
    const bool listed = std::any_of(m_branches.cbegin(), m_branches.cend(),
                                    [&branch](const Branch &b) { return b.id() == branch.id(); });
    if (!listed) {
        // A branch of another brand: the list becomes that brand's known branches.
        QList<Branch> list{branch};
        // The chosen branch goes first. With A1, A2 and B1 held, choosing B2 leaves B2, B1. Two
        // branches without a brand id count as the same brand.
        for (const Branch &b : std::as_const(m_branches)) {
            if (b.brandId() == branch.brandId())
                list.append(b);
        }
        m_branches = list;
    }
    const std::optional<QString> previousRaw = m_selectedBranchId;
    const std::optional<QString> previousApi = m_selectedApiBranchId;
    m_selectedBranchId = trimmedOrNothing(branch.id());
    // Unlike setSelectedBranchId(), an id that is not a UUID clears the API id, so requests do not
    // stay on the branch chosen before.
    m_selectedApiBranchId = UuidHelper::isUuid(m_selectedBranchId) ? m_selectedBranchId : std::nullopt;
    queueBranchSelectionSave();
    if (m_selectedBranchId != previousRaw || m_selectedApiBranchId != previousApi) {
        ++m_selectionRevision;
        notifySelectionChanged();
    }
}

QCoro::Task<void> BranchService::selectBrandWithoutBranch(QString brandId)
{
    // An id that is not a UUID changes nothing, and the task completes without an error.
    if (!UuidHelper::isUuid(QStringView(brandId)))
        co_return;
    ensureTenantScope();
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    brands.selectBrandForBranch(brandId);
    m_branches.clear();
    // The empty list counts as loaded, so branchesStream() publishes it again to a new listener
    // instead of staying silent.
    m_hasLoaded = true;
    m_loadFailed = false;
    m_selectionHydrated = true;
    m_selectedBranchId.reset();
    m_selectedApiBranchId.reset();
    // Raised before the first wait, so a refresh or a saved-selection reading already under way
    // sees the change and drops its result.
    ++m_selectionRevision;
    notifySelectionChanged();
    // Awaited here, unlike in the setters: if the save fails, the call fails and the selectBrand()
    // step below is not reached.
    co_await persistBranchSelection(m_sessionGeneration);
    co_await brands.selectBrand(brandId);
}

void BranchService::clearSelectedBranchIfInvalidForApi()
{
    // Touches the API id only. A blank value counts as nothing to clear, so no save is queued for
    // it.
    const QString api = m_selectedApiBranchId.value_or(QString()).trimmed();
    if (!api.isEmpty() && !UuidHelper::isUuid(QStringView(api)))
        setSelectedBranchIdForApi(std::nullopt);
}

// Only branches in the held list can move the brand; an unknown or blank id leaves the brand
// selection as it is.
void BranchService::alignBrandWithCachedBranch(const std::optional<QString> &branchId)
{
    const QString id = branchId.value_or(QString()).trimmed();
    if (id.isEmpty())
        return;
    for (const Branch &branch : std::as_const(m_branches)) {
        if (branch.id().trimmed() == id) {
            alignBrandWithBranch(branch);
            return;
        }
    }
}

// A UUID brand id is used directly. Otherwise the brand key is looked up among the known brands:
// key "pizza" finds the brand whose id or slug is "pizza" and selects it by its id. The first
// match wins, and no match changes nothing.
void BranchService::alignBrandWithBranch(const Branch &branch)
{
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    const QString brandId = branch.brandId().value_or(QString()).trimmed();
    if (UuidHelper::isUuid(QStringView(brandId))) {
        brands.selectBrandForBranch(brandId);
        return;
    }
    const QString key = branch.brandKey().trimmed();
    if (key.isEmpty())
        return;
    for (const RestaurantBrand &brand : brands.brands()) {
        if (brand.id() == key || (!brand.slug().isEmpty() && brand.slug() == key)) {
            brands.selectBrandForBranch(brand.id());
            return;
        }
    }
}

// ---- Loading -------------------------------------------------------------------------------

BranchService *BranchService::branchesStream()
{
    ensureTenantScope();
    if (!m_refreshTimer) {
        runDetached(refreshBranchesInBackground(), "refreshing branches");
        m_refreshTimer = Clock::instance().createTimer(this);
        connect(m_refreshTimer, &AppTimer::timeout, this,
                [this] { runDetached(refreshBranchesInBackground(), "refreshing branches"); });
        m_refreshTimer->start(refreshInterval);
    }
    if (m_hasLoaded || !m_branches.isEmpty()) {
        // Queued so that the caller can connect to the returned object before the held list is
        // emitted.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QList<Branch> branches = m_branches;
                Q_EMIT branchesPublished(branches);
            },
            Qt::QueuedConnection);
    }
    return this;
}

QCoro::Task<void> BranchService::refreshBranchesInBackground()
{
    // The error is dropped only for the detached caller; refreshBranches() has by then set the
    // failure flag and queued loadFailed().
    co_await ignoringFailure(refreshBranches());
}

QCoro::Task<void> BranchService::refreshBranches()
{
    ensureTenantScope();
    if (m_refreshInFlight)
        co_return;
    // Nothing is awaited between the check and this line, so two overlapping calls cannot both get
    // past it.
    m_refreshInFlight = true;
    const quint64 generation = m_sessionGeneration;
    const QString tenantScope = m_tenantScope;

    // C++ does not allow co_await inside a catch handler, so the handlers only record the outcome
    // and the work follows after them.
    std::exception_ptr failure;
    bool unauthorized = false;
    try {
        co_await refreshRun(generation, tenantScope);
    } catch (const AdminApiException &error) {
        if (error.statusCode() == 401)
            unauthorized = true;
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of an overtaken run does not mark the new session as failed, though it is still
    // rethrown to its own caller below.
    if (failure && isCurrentSession(generation, tenantScope)) {
        m_loadFailed = true;
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT loadFailed(); }, Qt::QueuedConnection);
    }
    if (unauthorized && isCurrentSession(generation, tenantScope)) {
        m_loadFailed = false;
        m_branches.clear();
        publishBranches(m_branches);
        co_await ignoringFailure(AdminPushNotificationService::instance().clearBranchOpeningReminders());
    }
    // A stale run leaves the flag alone: the reset that overtook it has cleared it already.
    if (isCurrentSession(generation, tenantScope))
        m_refreshInFlight = false;
    // Rethrown last, once the in-flight flag is released; leaving earlier would block later
    // refreshes until the next reset.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> BranchService::refreshRun(quint64 generation, QString tenantScope)
{
    // The saved selection comes first because restoring it can raise the revision; done after the
    // capture further down, it would make this run reject its own answer.
    co_await ensureSelectedBranchLoaded();
    if (!isCurrentSession(generation, tenantScope))
        co_return;

    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    if (!isCurrentSession(generation, tenantScope))
        co_return;
    // Signed out is handled like a 401: the list is emptied and published, and the load does not
    // count as failed.
    if (!token || token->trimmed().isEmpty()) {
        m_loadFailed = false;
        m_branches.clear();
        publishBranches(m_branches);
        co_await ignoringFailure(AdminPushNotificationService::instance().clearBranchOpeningReminders());
        co_return;
    }

    RestaurantBrandService &brandService = RestaurantBrandService::instance();
    co_await brandService.ensureLoaded();
    if (!isCurrentSession(generation, tenantScope))
        co_return;

    // Scope and revision are captured together right before the fetch, after the brands are
    // loaded, so they describe exactly what was asked for.
    const std::optional<QString> brandScope = brandService.selectedBrandIdForApi();
    const qint64 revision = m_selectionRevision;
    // The back end decides which branches this user may see, for every role.
    QList<bj::object> maps = co_await BranchApiHandler::instance().fetchAccessibleBranches(*token, brandScope);
    if (brandScope)
        maps = BrandBranchScope::filterBranchMaps(maps, brandService.brands(), brandScope);
    if (!isCurrentSession(generation, tenantScope))
        co_return;
    // The selection moved while the list was on its way: the answer is for an old scope.
    if (m_selectionRevision != revision || brandService.selectedBrandIdForApi() != brandScope)
        co_return;

    // Collects distinct ids whose settings are absent or empty in the cache. For ids a, a, b with
    // b cached, only a is fetched, so a periodic refresh does not ask again for settings it
    // already holds.
    QStringList missing;
    for (const bj::object &map : std::as_const(maps)) {
        const QString id = jsonread::text(map.if_contains("id")).trimmed();
        if (id.isEmpty() || missing.contains(id))
            continue;
        const auto cached = m_deliverySettingsCache.constFind(id);
        if (cached == m_deliverySettingsCache.cend() || cached->empty())
            missing.append(id);
    }
    if (!missing.isEmpty()) {
        // QCoro tasks start running when they are created, so the requests overlap and the loop
        // below only collects them. The results are read from the cache afterwards, not from the
        // tasks.
        std::vector<QCoro::Task<bj::object>> reads;
        for (const QString &id : std::as_const(missing))
            reads.push_back(safeDeliverySettings(*token, id, generation, tenantScope));
        for (QCoro::Task<bj::object> &read : reads)
            co_await read;
    }
    // The settings reads were another wait, so session, selection and brand are checked a second
    // time before the list is built.
    if (!isCurrentSession(generation, tenantScope))
        co_return;
    if (m_selectionRevision != revision || brandService.selectedBrandIdForApi() != brandScope)
        co_return;

    QList<Branch> list;
    for (const bj::object &map : std::as_const(maps)) {
        const QString id = jsonread::text(map.if_contains("id")).trimmed();
        if (id.isEmpty())
            continue;
        // Where a read fell back to the defaults nothing was cached, so the extras stay unset for
        // that branch and its settings are requested again on the next refresh.
        BranchExtras extras;
        if (const auto settings = m_deliverySettingsCache.constFind(id); settings != m_deliverySettingsCache.cend())
            extras.deliverySettings = *settings;
        if (const auto hours = m_activeHoursCache.constFind(id); hours != m_activeHoursCache.cend())
            extras.activeHours = *hours;
        list.append(Branch::fromApi(map, extras));
    }
    // From here to the publishing nothing is awaited, so the new list and the check of the
    // selection against it cannot be separated by other work.
    m_branches = list;
    m_hasLoaded = true;
    m_loadFailed = false;

    const QString api = m_selectedApiBranchId.value_or(QString()).trimmed();
    const bool selectionListed = std::any_of(m_branches.cbegin(), m_branches.cend(),
                                             [&api](const Branch &b) { return b.id().trimmed() == api; });
    if (!api.isEmpty() && !selectionListed) {
        // The selected branch is gone from what this user may see: back to the whole tenant.
        setSelectedBranchIdForApi(std::nullopt);
        // Needed as well: the call above clears only the API id, and a raw UUID would otherwise
        // take its place as the request scope.
        setSelectedBranchId(std::nullopt);
    }
    publishBranches(m_branches);
    // Failing to update the reminders does not turn a successful load into a failed one.
    co_await ignoringFailure(AdminPushNotificationService::instance().syncBranchOpeningReminders(m_branches));
}

QCoro::Task<bj::object> BranchService::safeDeliverySettings(QString accessToken, QString branchId,
                                                            std::optional<quint64> generation,
                                                            std::optional<QString> tenantScope)
{
    // Fixed before the request goes out. Read after the wait, the defaults would name whatever
    // session is current by then and the check would always pass.
    const quint64 capturedGeneration = generation.value_or(m_sessionGeneration);
    const QString capturedScope = tenantScope.value_or(m_tenantScope);
    std::optional<bj::object> reply;
    try {
        reply = co_await BranchApiHandler::instance().fetchDeliverySettings(accessToken, branchId);
    } catch (...) {
        reply.reset();
    }
    if (reply) {
        // The caller gets the reply even when the session has changed; it is only kept out of the
        // new session's cache.
        if (isCurrentSession(capturedGeneration, capturedScope))
            m_deliverySettingsCache.insert(branchId, *reply);
        co_return *reply;
    }
    // An empty cached object is no better than none, so the built-in defaults are returned
    // instead. They are not cached, which leaves the next call free to try again.
    const auto cached = m_deliverySettingsCache.constFind(branchId);
    if (cached != m_deliverySettingsCache.cend() && !cached->empty())
        co_return *cached;
    co_return defaultDeliverySettings();
}

namespace {

// Selection steps of the session: the setters are synchronous, the session awaits a task.
QCoro::Task<void> selectBranchForSession(std::optional<QString> branchId)
{
    BranchService::instance().setSelectedBranchId(std::move(branchId));
    co_return;
}

QCoro::Task<void> selectApiBranchForSession(std::optional<QString> branchId)
{
    BranchService::instance().setSelectedBranchIdForApi(std::move(branchId));
    co_return;
}

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_branchSessionSteps = [] {
    // Only the callbacks are stored at load time. BranchService::instance() is called inside them,
    // so registering does not yet create the service.
    SessionSteps &steps = SessionSteps::instance();
    steps.clearBranchRuntimeState = [](std::optional<QString> tenantScope) {
        BranchService::instance().clearRuntimeState(std::move(tenantScope));
    };
    steps.resetBranchForSessionChange = [](QString tenantId) {
        return BranchService::instance().resetForSessionChange(std::move(tenantId));
    };
    steps.clearSavedBranchSelection = [] { return BranchService::instance().clearPersistedSelection(); };
    steps.ensureSelectedBranchLoaded = [] { return BranchService::instance().ensureSelectedBranchLoaded(); };
    steps.clearSelectedBranchIfInvalidForApi = [] { BranchService::instance().clearSelectedBranchIfInvalidForApi(); };
    steps.selectedBranchIdForApi = [] { return BranchService::instance().selectedBranchIdForApi(); };
    steps.setSelectedBranchId = &selectBranchForSession;
    steps.setSelectedBranchIdForApi = &selectApiBranchForSession;
    steps.refreshBranches = [] { return BranchService::instance().refreshBranches(); };
    return true;
}();

} // namespace
