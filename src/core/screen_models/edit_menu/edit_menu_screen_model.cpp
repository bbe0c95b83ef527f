/*
 * Drives an admin screen that lists menu items, filters them and writes changes back. Service
 * signals and user actions end in loadData, which fetches categories and items through the catalog
 * source, replaces the lists and calls emitChanged, where recompute derives the rows before
 * listeners hear of it. Coroutines may outlive the screen or be overtaken, so they hold a QPointer
 * and compare a load generation or a captured scope after waiting. Catalog revisions are held back
 * while an availability or featured switch is being saved. Call start once after construction;
 * close ends it for good.
 */
#include "screen_models/edit_menu/edit_menu_screen_model.h"

#include "api/admin_api_service.h"
#include "api/branch_api_handler.h"
#include "api/category_api_handler.h"
#include "api/menu_api_handler.h"
#include "api/network_error_classifier.h"
#include "models/brand_branch_scope.h"
#include "platform/app_lifecycle.h"
#include "services/admin_access.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/admin_menu_catalog_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/item_move_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/uuid_helper.h"

#include <QPointer>

namespace {

bool editMenuIsUuid(const QString &text)
{
    return UuidHelper::isUuid(QStringView(text));
}

QList<MenuItemAdmin> editMenuItemsOf(const QList<bj::object> &maps)
{
    QList<MenuItemAdmin> items;
    items.reserve(maps.size());
    for (const bj::object &map : maps)
        items.append(MenuItemAdmin::fromMap(map));
    return items;
}

// The branch and brand a switch write was started for.
struct EditMenuScopeSnapshot {
    std::optional<QString> branch;
    std::optional<QString> brand;
};

// Holds no state; one for the screen's moves.
ItemMoveService &editMenuMoves()
{
    static ItemMoveService service;
    return service;
}

// Checks the scope inside the coroutine, so a refusal reaches the caller as an exception on
// co_await and not as a throw from the plain callback that builds the task. Arguments are taken by
// value because the coroutine frame must own them while it is suspended.
QCoro::Task<QList<ItemMoveCategory>> editMenuMoveDestinations(std::function<void()> requireCurrentScope,
                                                              QList<std::optional<QString>> brandIds)
{
    requireCurrentScope();
    QCoro::Task<QList<ItemMoveCategory>> loading = editMenuMoves().destinations(std::move(brandIds));
    co_return co_await std::move(loading);
}

// Same pattern as the destinations helper, but for the write: the scope is tested right before the
// move starts, and a changed branch or account means no request is made.
QCoro::Task<BulkItemMoveResult> editMenuMoveItems(std::function<void()> requireCurrentScope, BulkItemMoveRequest request)
{
    requireCurrentScope();
    QCoro::Task<BulkItemMoveResult> moving = editMenuMoves().move(std::move(request));
    co_return co_await std::move(moving);
}

// An already finished task, for callers that must return something awaitable when the model is
// gone.
QCoro::Task<void> editMenuNothing()
{
    co_return;
}

// Reports a vanished model through the returned task. The co_return after the throw is unreachable
// but makes this a coroutine; without it the exception would escape at the call and not at the
// co_await.
QCoro::Task<void> editMenuScopeRefused()
{
    throw AdminApiException(QStringLiteral("The selected branch or account changed. Close this dialog and select items again."));
    co_return;
}

} // namespace

EditMenuCatalogSource::~EditMenuCatalogSource() = default;

QCoro::Task<QList<bj::object>> MenuCatalogEditMenuSource::fetchItems(QString accessToken, std::optional<QString> branchId,
                                                                     std::optional<QString> brandId, bool forceRefresh,
                                                                     Preview onPreview)
{
    AdminMenuCatalogService::LoadRequest request;
    request.accessToken = std::move(accessToken);
    request.branchId = std::move(branchId);
    request.brandId = std::move(brandId);
    request.forceRefresh = forceRefresh;
    request.onPreview = std::move(onPreview);
    return AdminMenuCatalogService::instance().load(std::move(request));
}

QCoro::Task<QList<bj::object>> MenuCatalogEditMenuSource::fetchCategories(QString accessToken,
                                                                          std::optional<QString> brandId,
                                                                          bool forceRefresh)
{
    return CategoryApiHandler::instance().fetchMenuCategories(std::move(accessToken), std::move(brandId), forceRefresh);
}

QCoro::Task<FeaturedContentType> MenuCatalogEditMenuSource::featuredContentType()
{
    return menulib::resolveCurrentFeaturedContentType();
}

// A null source falls back to the catalog-backed one, so m_source can be used without a null test.
// canSelect is a plain callable preset to the admin access rule, and it can be replaced after
// construction.
EditMenuScreenModel::EditMenuScreenModel(std::shared_ptr<EditMenuCatalogSource> source, QObject *parent)
    : QObject(parent), m_source(source ? std::move(source) : std::make_shared<MenuCatalogEditMenuSource>())
{
    canSelect = [] { return AdminAccess::canSelectBranch(); };
}

EditMenuScreenModel::~EditMenuScreenModel()
{
    close();
}

// Runs once: a second call, or a call after close, does nothing. Signals are connected before the
// first load starts, so a brand, branch or revision change that arrives while the load is waiting
// is still handled.
void EditMenuScreenModel::start()
{
    if (m_started || m_closed)
        return;
    m_started = true;
    // Must be set before loadData at the end of this method, because loadData returns at once
    // while m_foreground is false.
    m_foreground = AppLifecycle::instance().isForeground();
    m_branchId = BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
    m_brandScope = RestaurantBrandService::instance().selectedBrandIdForApi();
    m_connections.append(connect(RestaurantBrandService::instance().brandsStream(), &RestaurantBrandService::brandsPublished,
                                 this, [this] { onBrandsPublished(); }));
    m_connections.append(connect(BranchService::instance().branchesStream(), &BranchService::branchesPublished, this,
                                 [this](const QList<Branch> &branches) { onBranchesPublished(branches); }));
    m_connections.append(connect(&BranchService::instance(), &BranchService::loadFailed, this, [this] {
        if (!m_closed)
            Q_EMIT changed();
    }));
    m_connections.append(connect(&AdminMenuCatalogRefreshService::instance(), &AdminMenuCatalogRefreshService::changes,
                                 this, [this](quint64 revision) {
                                     // A signal handler cannot await, so the coroutine is run
                                     // detached; refreshCatalog keeps the revision number, so
                                     // nothing is lost if it decides to wait.
                                     runDetached(refreshCatalog(revision), "edit menu: revision");
                                 }));
    m_connections.append(connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                 [this] { setForeground(AppLifecycle::instance().isForeground()); }));
    recompute();
    runDetached(loadData({}), "edit menu: load");
}

// Sets the flag first, so that coroutines resuming later see a closed screen and leave without
// emitting. There is no way back, since start refuses a closed model. Calling it again is
// harmless, as the connection list is then empty.
void EditMenuScreenModel::close()
{
    m_closed = true;
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

void EditMenuScreenModel::report(const QString &text, MessageKind kind)
{
    if (!m_closed)
        Q_EMIT message(text, kind);
}

// The way to publish a change in items, categories or filters: recompute comes first so that
// listeners reading rows inside the signal get data matching the new lists. Changes that touch
// only an item's marks use marksChanged and skip this work.
void EditMenuScreenModel::emitChanged()
{
    recompute();
    Q_EMIT changed();
}

// Rebuilds everything derived from the shown items, the categories and the filter. It may also
// change the filter itself, when the chosen category or status no longer exists for the current
// data.
void EditMenuScreenModel::recompute()
{
    const QList<MenuItemAdmin> &shown = shownItems();
    // Items and categories are replaced, never edited in place: the same lists mean the same
    // data, so what depends only on them is kept while the filters change.
    const bool sameData = m_preparedFor.has_value() && m_preparedFor->first.constData() == shown.constData()
        && m_preparedFor->first.size() == shown.size() && m_preparedFor->second.constData() == m_categoryMaps.constData()
        && m_preparedFor->second.size() == m_categoryMaps.size();
    if (!sameData) {
        m_preparedFor.emplace(shown, m_categoryMaps);
        m_merged = menulib::mergeCategoriesFromApi(shown, m_categoryMaps);
        m_prepared = menulist::Prepared(shown, m_merged);
        m_duplicateKeys = menulist::duplicateNamesInSameCategory(shown);
        m_duplicateCategories.clear();
        // The category is the part of the key before the first "::". A key such as "tea::green"
        // marks the category "tea", and two duplicate names in one category still give one entry
        // because this is a set.
        for (const QString &key : std::as_const(m_duplicateKeys))
            m_duplicateCategories.insert(key.section(QStringLiteral("::"), 0, 0));
        m_names = menulist::categoryNameByKeyWithFallback(m_merged);
    }
    // A category filter survives a reload only while its category is still in the merged list.
    // Otherwise it falls back to all, since the user would face an empty list with no chip to
    // explain it. The "other" group has no chip, so it does not count as present.
    if (m_filter.categoryKey != menulist::allKey) {
        const QString wanted = menulib::categoryKey(m_filter.categoryKey);
        bool present = false;
        for (const MenuCategory &category : std::as_const(m_merged))
            present = present || (category.key != QStringLiteral("other") && category.key == wanted);
        if (!present)
            m_filter.categoryKey = menulist::allKey;
    }
    // The two featured filters make sense only where items can be featured; when that is not so,
    // the filter returns to all.
    if (!featuresItems() && (m_filter.statusKey == menulist::statusFeatured || m_filter.statusKey == menulist::statusNotFeatured))
        m_filter.statusKey = menulist::allKey;
    m_filteredIndexes = menulist::filterIndexes(shown, m_merged, m_filter, m_prepared);
    // The cached copy was built from the old indexes, so it is dropped here and rebuilt by
    // filteredItems on demand.
    m_filtered.reset();
    m_rows = menulist::buildMenuRows(shown, m_filteredIndexes, m_prepared.keys, m_merged, m_names,
                                     m_filter.categoryKey == menulist::allKey, !m_filter.query.trimmed().isEmpty());
}

// Picks the first answer that applies: the selected branch, then a failed load, then a load still
// pending, then the brand, then a fixed text. Failure is tested before pending, because otherwise
// a failed first load would read as loading forever.
QString EditMenuScreenModel::subtitle() const
{
    if (m_selectedBranch)
        return m_selectedBranch->name();
    const QList<Branch> inScope = BrandBranchScope::filterBranches(BranchService::instance().branches(),
                                                                   RestaurantBrandService::instance().brands(),
                                                                   RestaurantBrandService::instance().selectedBrandIdForApi());
    if (inScope.isEmpty() && BranchService::instance().hasLoadFailed())
        return QStringLiteral("Branches unavailable");
    if (!m_branchesDelivered && inScope.isEmpty())
        return QStringLiteral("Loading...");
    if (const std::optional<RestaurantBrand> brand = RestaurantBrandService::instance().selectedBrand())
        return brand->name();
    return QStringLiteral("No Branch");
}

// Joins tenant, user, brand and branch into one comparable string. A missing value becomes the
// word null, which keeps it apart from an empty one: without a brand the key looks like
// "t1|u1|null|b1". A change in any part makes an existing item selection invalid.
QString EditMenuScreenModel::currentSelectionScopeKey() const
{
    const auto word = [](const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); };
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return QStringList{word(AdminSession::instance().tenantId()),
                       word(profile ? std::optional<QString>(profile->uid()) : std::nullopt),
                       word(RestaurantBrandService::instance().selectedBrandIdForApi()), m_branchId}
        .join(u'|');
}

// Loads branch, brand, categories and items in that order and publishes them together. A later
// call overtakes an earlier one: it raises the generation, and the older run leaves at its next
// check without touching the lists. With silent set, the loading state is not raised here, so a
// caller that wants it must set m_loading itself. Errors are caught inside and do not reach the
// awaiting caller.
QCoro::Task<void> EditMenuScreenModel::loadData(LoadOptions options)
{
    if (m_closed || !m_foreground)
        co_return;
    const quint64 generation = ++m_loadGeneration;
    QPointer<EditMenuScreenModel> self(this);
    if (!options.silent && !m_loading) {
        m_loading = true;
        emitChanged();
    }
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self || !isCurrent(generation))
            co_return;
        // No token means nobody is signed in, so the old lists are cleared and not left on show.
        // This is a normal end, not an error, and no message is sent.
        if (!token || token->trimmed().isEmpty()) {
            m_previewItems.clear();
            m_items.clear();
            m_categoryMaps.clear();
            m_loading = false;
            emitChanged();
            co_return;
        }
        // Branch and brand services are awaited before their selections are read below, so the ids
        // used for the requests are the ones those services have settled on.
        QCoro::Task<void> branchTask = BranchService::instance().ensureSelectedBranchLoaded();
        co_await std::move(branchTask);
        if (!self || !isCurrent(generation))
            co_return;
        QCoro::Task<QList<RestaurantBrand>> brandsTask = RestaurantBrandService::instance().ensureLoaded();
        const QList<RestaurantBrand> brands = co_await std::move(brandsTask);
        if (!self || !isCurrent(generation))
            co_return;
        const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
        BranchService::instance().clearSelectedBranchIfInvalidForApi();
        const QString selected = BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
        // The service's choice wins if it is a UUID. If not, the branch already held is kept when
        // it is a UUID, and anything else is cleared, which triggers the lookup below.
        if (editMenuIsUuid(selected))
            m_branchId = selected;
        else if (!editMenuIsUuid(m_branchId))
            m_branchId.clear();
        // With no usable branch, the first in-scope branch whose id is a UUID is adopted and
        // stored in the service too, so other users of the selection agree. If none qualifies, the
        // id stays empty and the items are requested without a branch.
        if (m_branchId.trimmed().isEmpty()) {
            QCoro::Task<QList<bj::object>> branchesTask = BranchApiHandler::instance().fetchBranches(*token, brandId);
            const QList<bj::object> maps = co_await std::move(branchesTask);
            if (!self || !isCurrent(generation))
                co_return;
            for (const bj::object &map : BrandBranchScope::filterBranchMaps(maps, brands, brandId)) {
                const QString id = jsonread::text(map.if_contains("id")).trimmed();
                if (editMenuIsUuid(id)) {
                    m_branchId = id;
                    BranchService::instance().setSelectedBranchIdForApi(id);
                    break;
                }
            }
        }
        const std::optional<QString> branch = m_branchId.trimmed().isEmpty() ? std::nullopt
                                                                             : std::optional<QString>(m_branchId);
        // The preview may arrive late or more than once. It is ignored when the load is outdated,
        // when the app is in the background, or when full items are already held, so early data
        // cannot replace a complete list.
        EditMenuCatalogSource::Preview preview = [self, generation](const QList<bj::object> &maps) {
            if (!self || !self->isCurrent(generation) || !self->m_foreground || !self->m_items.isEmpty())
                return;
            self->m_previewItems = editMenuItemsOf(maps);
            self->emitChanged();
        };
        // Both start at once; each is awaited in turn.
        QCoro::Task<QList<bj::object>> categoriesTask = m_source->fetchCategories(*token, brandId, options.forceRefresh);
        QCoro::Task<QList<bj::object>> itemsTask
            = m_source->fetchItems(*token, branch, brandId, options.forceRefresh, std::move(preview));
        // Only the model's lifetime is checked after this first wait; the generation test follows
        // the second one, when both results are in. Nothing is stored in the model between the
        // two.
        const QList<bj::object> categoryMaps = co_await std::move(categoriesTask);
        if (!self)
            co_return;
        const QList<bj::object> itemMaps = co_await std::move(itemsTask);
        if (!self || !isCurrent(generation))
            co_return;
        const bool maySelect = canSelectItems();
        QCoro::Task<FeaturedContentType> featuredTask = m_source->featuredContentType();
        const FeaturedContentType featured = co_await std::move(featuredTask);
        if (!self || !isCurrent(generation))
            co_return;
        const QString scopeKey = currentSelectionScopeKey();
        // The selection belongs to one tenant, user, brand and branch. If any of them changed
        // since the last finished load, the marked ids could point at another menu, so they are
        // dropped and selection mode ends.
        if (scopeKey != m_selectionScopeKey) {
            m_selectedItemIds.clear();
            m_selectionMode = false;
            m_selectionScopeKey = scopeKey;
        }
        // The right to select can be lost without a scope change, so it is applied separately.
        if (!maySelect) {
            m_selectedItemIds.clear();
            m_selectionMode = false;
        }
        m_featuredContentType = featured;
        m_previewItems.clear();
        m_items = editMenuItemsOf(itemMaps);
        QSet<QString> present;
        for (const MenuItemAdmin &item : std::as_const(m_items))
            present.insert(item.id);
        // Items that disappeared from the menu must not stay selected. With a, b and c selected
        // and only a and c returned, the selection becomes a and c.
        m_selectedItemIds.intersect(present);
        m_categoryMaps = categoryMaps;
        m_loading = false;
        emitChanged();
    } catch (...) {
        // A failed load keeps m_items and the categories as they were, so the user still sees the
        // last full list; only the preview and the loading state are removed. Errors of an
        // overtaken load are dropped, since the newer one will report its own outcome.
        const std::exception_ptr error = std::current_exception();
        if (!self || !isCurrent(generation))
            co_return;
        m_previewItems.clear();
        m_loading = false;
        emitChanged();
        // The message is shown only if the caller asked for it and the screen is in front. An
        // unset isTopPage counts as being on top.
        if (options.notifyOnError && m_foreground && (!isTopPage || isTopPage())) {
            report(isRecoverableNetworkError(error)
                       ? QStringLiteral("Could not refresh the menu. Check your connection and try again.")
                       : QStringLiteral("Failed to load menu data: ") + exceptionText(error),
                   MessageKind::error);
        }
    }
}

// Brings the screen up to a catalog revision. The highest number asked for is stored before any
// early return, so a request made during a switch write is not forgotten: setItemState calls this
// again when its write ends.
QCoro::Task<void> EditMenuScreenModel::refreshCatalog(quint64 revision)
{
    m_requestedRevision = std::max(m_requestedRevision, revision);
    if (m_closed || m_handledRevision >= m_requestedRevision || !m_savingAvailabilityIds.isEmpty()
        || !m_savingFeaturedIds.isEmpty())
        co_return;
    QPointer<EditMenuScreenModel> self(this);
    std::function<QCoro::Task<void>()> loop = [self]() -> QCoro::Task<void> {
        return self ? self->refreshLoop() : editMenuNothing();
    };
    // A second caller waits for the refresh already running and then checks again, because its
    // revision may have come in too late for that run. If the running one ended at revision 5 and
    // 6 is wanted, the call is repeated.
    if (m_refreshInFlight.isRunning()) {
        QCoro::Task<void> joining = m_refreshInFlight.run(loop);
        co_await std::move(joining);
        if (self && !self->m_closed && self->m_handledRevision < self->m_requestedRevision) {
            QCoro::Task<void> again = self->refreshCatalog(self->m_requestedRevision);
            co_await std::move(again);
        }
        co_return;
    }
    QCoro::Task<void> running = m_refreshInFlight.run(loop);
    co_await std::move(running);
}

// Repeats silent loads until no newer revision is waiting. The local self is tested after each
// wait because the model may be deleted during the load.
QCoro::Task<void> EditMenuScreenModel::refreshLoop()
{
    QPointer<EditMenuScreenModel> self(this);
    while (self && !self->m_closed && self->m_handledRevision < self->m_requestedRevision) {
        // The target is read before the load starts. If 7 is taken and 8 arrives while loading,
        // only 7 is marked as handled and the loop goes round once more; reading it afterwards
        // would skip 8.
        const quint64 taken = self->m_requestedRevision;
        QCoro::Task<void> loading = self->loadData({.forceRefresh = false, .notifyOnError = false, .silent = true});
        co_await std::move(loading);
        if (!self || self->m_closed)
            break;
        self->m_handledRevision = std::max(self->m_handledRevision, taken);
    }
}

// Reacts only to a change of the selected brand, as the stream also fires when brands are merely
// republished. All data and the selection of the old brand are cleared before the load, so its
// items are not shown under the new name.
void EditMenuScreenModel::onBrandsPublished()
{
    const std::optional<QString> brand = RestaurantBrandService::instance().selectedBrandIdForApi();
    if (m_closed || brand == m_brandScope)
        return;
    m_brandScope = brand;
    m_branchId = BranchService::instance().selectedBranchIdForApi().value_or(QString());
    m_selectedBranch.reset();
    m_previewItems.clear();
    m_items.clear();
    m_categoryMaps.clear();
    m_selectedItemIds.clear();
    m_selectionMode = false;
    m_filter.statusKey = menulist::allKey;
    // Raised by hand because the load below is silent; the clearing and the loading state thus go
    // out in one signal.
    m_loading = true;
    emitChanged();
    runDetached(loadData({.silent = true}), "edit menu: brand change");
}

// Brings the selected branch in line with a newly published list. First the service's selection is
// adopted if it differs, then the matching branch is looked up within the current brand, and if
// there is none the first branch in scope takes its place.
void EditMenuScreenModel::onBranchesPublished(const QList<Branch> &branches)
{
    if (m_closed)
        return;
    m_branchesDelivered = true;
    const QString selected = BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
    if (editMenuIsUuid(selected) && selected != m_branchId.trimmed())
        beginBranchReload(selected);
    const QList<Branch> inScope = BrandBranchScope::filterBranches(branches, RestaurantBrandService::instance().brands(),
                                                                   RestaurantBrandService::instance().selectedBrandIdForApi());
    std::optional<Branch> found;
    if (!m_branchId.trimmed().isEmpty()) {
        for (const Branch &branch : inScope) {
            if (branch.id() == m_branchId.trimmed())
                found = branch;
        }
    }
    m_selectedBranch = found;
    // Reached when the held id is empty or belongs to no branch of this brand. Both selections in
    // the service are updated before the load, because loadData reads the id back from there and
    // would otherwise return to the old one. An empty scope leaves the branch unset.
    if (!m_selectedBranch && !inScope.isEmpty()) {
        const Branch first = inScope.first();
        m_selectedBranch = first;
        m_branchId = first.id();
        BranchService::instance().setSelectedBranchId(first.id());
        BranchService::instance().setSelectedBranchIdForApi(first.id());
        runDetached(loadData({.silent = true}), "edit menu: first branch");
    }
    Q_EMIT changed();
}

// Switches to another branch: the id is stored first, then everything tied to the old branch is
// cleared, then the load starts. Repeating the current id does nothing, so a republished list
// costs no reload.
void EditMenuScreenModel::beginBranchReload(const QString &branchId)
{
    if (m_closed || branchId == m_branchId)
        return;
    m_branchId = branchId;
    m_selectedItemIds.clear();
    m_selectionMode = false;
    m_selectedBranch.reset();
    m_previewItems.clear();
    m_items.clear();
    m_categoryMaps.clear();
    m_loading = true;
    emitChanged();
    runDetached(loadData({.silent = true}), "edit menu: branch change");
}

// Ties loading to the app's state. Going to the background raises the generation, which makes a
// running load drop its result. Coming back starts a forced load that replaces it, without error
// messages since the user did not ask for it.
void EditMenuScreenModel::setForeground(bool foreground)
{
    if (m_closed || foreground == m_foreground)
        return;
    m_foreground = foreground;
    if (!foreground) {
        ++m_loadGeneration;
        return;
    }
    runDetached(loadData({.forceRefresh = true, .notifyOnError = false, .silent = true}), "edit menu: resumed");
}

void EditMenuScreenModel::setSearchText(const QString &text)
{
    if (text == m_filter.query)
        return;
    m_filter.query = text;
    emitChanged();
}

void EditMenuScreenModel::setCategoryFilter(const QString &key)
{
    if (key == m_filter.categoryKey)
        return;
    m_filter.categoryKey = key;
    emitChanged();
}

void EditMenuScreenModel::setStatusFilter(const QString &key)
{
    if (key == m_filter.statusKey)
        return;
    m_filter.statusKey = key;
    emitChanged();
}

// Builds the list on first use and keeps it until the next recompute. The indexes refer to the
// shown list as it was at that recompute, so code that replaces items must call emitChanged before
// anyone reads this.
const QList<MenuItemAdmin> &EditMenuScreenModel::filteredItems() const
{
    if (!m_filtered) {
        QList<MenuItemAdmin> items;
        items.reserve(m_filteredIndexes.size());
        for (int index : m_filteredIndexes)
            items.append(shownItems().at(index));
        m_filtered = std::move(items);
    }
    return *m_filtered;
}

// Counts come from the full items and ignore the search and category filters, so the numbers on
// the chips do not move while the user types.
QList<menulist::StatusChip> EditMenuScreenModel::statusChips() const
{
    return menulist::statusChips(menulist::statusCounts(m_items), featuresItems());
}

QList<MenuCategory> EditMenuScreenModel::chipCategories() const
{
    QList<MenuCategory> chips;
    for (const MenuCategory &category : m_merged) {
        if (category.key != QStringLiteral("other"))
            chips.append(category);
    }
    return chips;
}

// Moving needs the complete list; a preview may lack items or details, so it is refused until the
// load is done.
bool EditMenuScreenModel::canMoveItems() const
{
    return m_previewItems.isEmpty() && canSelectItems();
}

// Dragging is offered only where the visible group can stand for the whole category: no search, no
// category filter, no preview, no selection and no order being saved. A group of one has nothing
// to reorder.
bool EditMenuScreenModel::canReorderGroup(int groupSize) const
{
    return groupSize >= 2 && m_previewItems.isEmpty() && !m_selectionMode && m_filter.query.trimmed().isEmpty()
        && m_filter.categoryKey == menulist::allKey && !m_savingOrderCategoryId;
}

bool EditMenuScreenModel::isSavingOrderFor(const MenuItemAdmin &item) const
{
    if (!m_savingOrderCategoryId)
        return false;
    const MenuCategory *category = menulist::categoryForItem(item, m_merged);
    return category && category->id == *m_savingOrderCategoryId;
}

// An empty result is meaningful: setItemState then writes with TENANT scope and not for a branch.
std::optional<QString> EditMenuScreenModel::writeBranch() const
{
    return editMenuIsUuid(m_branchId) ? std::optional<QString>(m_branchId.trimmed()) : std::nullopt;
}

// Saves a new order within one category, showing it at once and undoing it on failure. Note the
// argument order, new index before old. One order is saved at a time, guarded by
// m_savingOrderCategoryId, which also disables further dragging.
QCoro::Task<void> EditMenuScreenModel::reorderItems(QList<MenuCategory> categories, int newIndex, int oldIndex,
                                                    QList<MenuItemAdmin> group)
{
    if (m_closed || m_savingOrderCategoryId || newIndex == oldIndex)
        co_return;
    if (!m_filter.query.trimmed().isEmpty()) {
        report(QStringLiteral("Clear the search before changing item order."), MessageKind::info);
        co_return;
    }
    const menulist::ReorderPlan plan = menulist::planReorder(m_items, categories, group, newIndex, oldIndex);
    if (!plan.error.isEmpty()) {
        report(plan.error, MessageKind::info);
        co_return;
    }
    if (plan.silent)
        co_return;
    // Kept for the undo. The copy is cheap because QList shares its data, and it stays unchanged
    // since m_items is replaced below, not edited.
    const QList<MenuItemAdmin> undo = m_items;
    QHash<QString, qint64> numbers;
    QStringList ids;
    // Positions count from zero over the full planned order, not just the visible group. For a
    // plan of C, A, B the items get 0, 1 and 2, and the same sequence of ids goes to the server.
    // Items outside the plan keep their number.
    for (qsizetype i = 0; i < plan.full.size(); ++i) {
        numbers.insert(plan.full.at(i).id, i);
        ids.append(plan.full.at(i).id);
    }
    QList<MenuItemAdmin> renumbered;
    renumbered.reserve(m_items.size());
    for (const MenuItemAdmin &item : std::as_const(m_items))
        renumbered.append(numbers.contains(item.id) ? item.copyWith(numbers.value(item.id)) : item);
    m_items = renumbered;
    m_savingOrderCategoryId = plan.categoryId;
    emitChanged();
    QPointer<EditMenuScreenModel> self(this);
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self)
            co_return;
        if (!token || token->trimmed().isEmpty())
            throw AdminApiException(QStringLiteral("Your session has expired."));
        const QString branch = m_branchId.trimmed();
        if (!editMenuIsUuid(branch))
            throw AdminApiException(QStringLiteral("Select a branch before changing item order."));
        QCoro::Task<bj::object> saving
            = MenuApiHandler::instance().replaceCategoryItemDisplayOrder(*token, branch, plan.categoryId, ids);
        const bj::object answer = co_await std::move(saving);
        if (!self || m_closed)
            co_return;
        // The server's positions override the ones shown in advance. An empty answer leaves those
        // in place. An id that is listed without a position is treated differently from one that
        // is not listed, which keeps its current number.
        const auto positions = menulist::readCustomPositions(answer);
        if (!positions.isEmpty()) {
            QHash<QString, std::optional<qint64>> byId;
            for (const auto &entry : positions)
                byId.insert(entry.first, entry.second);
            QList<MenuItemAdmin> updated;
            updated.reserve(m_items.size());
            for (const MenuItemAdmin &item : std::as_const(m_items)) {
                const auto found = byId.constFind(item.id);
                if (found == byId.constEnd())
                    updated.append(item);
                else
                    updated.append(found->has_value() ? item.copyWith(**found) : item.copyWith(std::nullopt, true));
            }
            m_items = updated;
        }
        // The saving mark is cleared before the signal, so that rows are redrawn as movable, and
        // before the catalog is marked as changed.
        m_savingOrderCategoryId.reset();
        emitChanged();
        report(QStringLiteral("Item order saved for this branch."), MessageKind::success);
        AdminMenuCatalogRefreshService::instance().markChanged();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || m_closed)
            co_return;
        // Puts back the list from before the drag, so the screen does not show an order that was
        // not confirmed.
        m_items = undo;
        m_savingOrderCategoryId.reset();
        emitChanged();
        report(QStringLiteral("Could not save item order: ") + exceptionText(error), MessageKind::error);
    }
}

// Writes one switch of an item, then reloads so the screen shows the stored state. The item stays
// marked as saving from before the write until after the reload, which blocks a second tap and
// holds back refreshCatalog. If both values are given, availability is the one written.
QCoro::Task<void> EditMenuScreenModel::setItemState(MenuItemAdmin item, std::optional<bool> available,
                                                    std::optional<bool> featured)
{
    if (m_closed || m_savingAvailabilityIds.contains(item.id) || m_savingFeaturedIds.contains(item.id))
        co_return;
    if (featured.value_or(false) && !item.isActive) {
        report(QStringLiteral("Unavailable items cannot be featured. Turn availability on first."), MessageKind::info);
        co_return;
    }
    // The limit is tested only when an item would become newly featured; one that already is does
    // not add to the count, and switching off is not limited.
    if (featured.value_or(false) && !item.isFeatured && menulist::statusCounts(m_items).featured >= menulist::featuredLimit) {
        report(QStringLiteral("You can feature only 6 items."), MessageKind::info);
        co_return;
    }
    // The branch and brand are fixed at the moment of the tap. If either changes while the token
    // is fetched, no write is made, as the user was looking at another menu when choosing.
    const EditMenuScopeSnapshot captured{writeBranch(), RestaurantBrandService::instance().selectedBrandIdForApi()};
    QPointer<EditMenuScreenModel> self(this);
    const auto currentScope = [self, captured] {
        return self && !self->m_closed && self->writeBranch() == captured.branch
            && RestaurantBrandService::instance().selectedBrandIdForApi() == captured.brand;
    };
    if (available)
        m_savingAvailabilityIds.insert(item.id);
    if (featured)
        m_savingFeaturedIds.insert(item.id);
    Q_EMIT marksChanged({item.id});
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!token || token->trimmed().isEmpty())
            throw AdminApiException(QStringLiteral("Please sign in again."));
        if (currentScope()) {
            AdminApiService::MenuItemFlagInput input;
            input.branchId = captured.branch;
            input.itemId = item.id;
            input.scope = captured.branch ? QStringLiteral("BRANCH") : QStringLiteral("TENANT");
            if (available) {
                input.value = *available;
                QCoro::Task<bj::object> writing = MenuApiHandler::instance().setItemAvailability(*token, input);
                co_await std::move(writing);
                // An unavailable item must not stay featured, so switching off a featured item
                // takes two writes: availability off, then featured off. They run in this order,
                // and the second is not tried if the first throws.
                if (!*available && item.isFeatured) {
                    AdminApiService::MenuItemFlagInput unfeature = input;
                    unfeature.value = false;
                    QCoro::Task<bj::object> clearing = MenuApiHandler::instance().setItemFeatured(*token, unfeature);
                    co_await std::move(clearing);
                }
            } else if (featured) {
                input.value = *featured;
                QCoro::Task<bj::object> writing = MenuApiHandler::instance().setItemFeatured(*token, input);
                co_await std::move(writing);
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // currentScope also tests that the model still exists, so self can be used here. A failure
        // for a scope the user has left is not reported.
        if (currentScope())
            self->report(QStringLiteral("Could not update this item: ") + exceptionText(error), MessageKind::error);
    }
    // Runs after success and after failure alike. The item was not changed locally, so this load
    // is what makes the switch show the server's value. If the scope has changed, the load for the
    // new scope takes over.
    if (currentScope()) {
        QCoro::Task<void> reloading = self->loadData({.forceRefresh = true, .notifyOnError = false, .silent = true});
        co_await std::move(reloading);
    }
    if (!self || self->m_closed)
        co_return;
    self->m_savingAvailabilityIds.remove(item.id);
    self->m_savingFeaturedIds.remove(item.id);
    Q_EMIT self->marksChanged({item.id});
    // Revisions that came in during the write were only noted. With the mark removed they can be
    // fetched now; unless another item is still being saved, in which case that one does it.
    if (self->m_handledRevision < self->m_requestedRevision) {
        QCoro::Task<void> held = self->refreshCatalog(self->m_requestedRevision);
        co_await std::move(held);
    }
}

// Removing is possible even at the limit; only adding is refused. Rows do not depend on the
// selection, so just this item's marks are signalled and recompute is spared.
void EditMenuScreenModel::toggleItemSelection(const QString &id)
{
    if (m_selectedItemIds.contains(id)) {
        m_selectedItemIds.remove(id);
    } else if (m_selectedItemIds.size() < menulist::selectionLimit) {
        m_selectedItemIds.insert(id);
    } else {
        report(QStringLiteral("Move up to 1,000 items at a time."), MessageKind::info);
        return;
    }
    Q_EMIT marksChanged({id});
}

// Enters selection mode with the pressed item, or adds it if the mode is already on. It never
// removes an item. Entering changes the whole screen, for instance reordering is switched off, so
// it sends the full signal, while a further press updates one item.
void EditMenuScreenModel::selectItemOnLongPress(const QString &id)
{
    if (!m_previewItems.isEmpty() || !canSelectItems() || m_savingOrderCategoryId)
        return;
    const bool entering = !m_selectionMode;
    m_selectionMode = true;
    if (!m_selectedItemIds.contains(id))
        m_selectedItemIds.insert(id);
    if (entering)
        emitChanged();
    else
        Q_EMIT marksChanged({id});
}

void EditMenuScreenModel::startSelection()
{
    if (m_selectionMode)
        return;
    m_selectionMode = true;
    emitChanged();
}

void EditMenuScreenModel::endSelection()
{
    m_selectionMode = false;
    m_selectedItemIds.clear();
    emitChanged();
}

// Collects the selection, hands a dialog the callbacks it needs and cleans up after a finished
// move. Ids are taken in list order from items that exist, so a selected id no longer in the list
// is left out. With nothing left, no dialog opens.
QCoro::Task<void> EditMenuScreenModel::openBulkMove()
{
    QStringList ids;
    QList<std::optional<QString>> brandIds;
    for (const MenuItemAdmin &item : std::as_const(m_items)) {
        if (!m_selectedItemIds.contains(item.id))
            continue;
        ids.append(item.id);
        // Each brand is listed once, and a missing brand counts as its own value: items of brands
        // A, A and none give A and none.
        if (!brandIds.contains(item.brandId))
            brandIds.append(item.brandId);
    }
    if (ids.isEmpty() || !bulkMovePresenter)
        co_return;
    QPointer<EditMenuScreenModel> self(this);
    const QString branch = m_branchId;
    const QString scopeKey = currentSelectionScopeKey();
    // The guard shared by the callbacks. It throws when the model is gone or closed, or when
    // branch, tenant, user or brand differ from those at opening, so that ids picked in one menu
    // are not moved in another.
    const std::function<void()> requireCurrentScope = [self, branch, scopeKey] {
        if (!self || self->m_closed || self->m_branchId != branch || self->currentSelectionScopeKey() != scopeKey)
            throw AdminApiException(
                QStringLiteral("The selected branch or account changed. Close this dialog and select items again."));
    };
    BulkItemMoveDialogModel::Callbacks callbacks;
    callbacks.loadDestinations = [requireCurrentScope, brandIds] {
        return editMenuMoveDestinations(requireCurrentScope, brandIds);
    };
    callbacks.loadSubcategories = [](QString categoryId) -> QCoro::Task<QList<MenuSubcategory>> {
        return editMenuMoves().subcategories(std::move(categoryId));
    };
    callbacks.onMove = [requireCurrentScope](BulkItemMoveRequest request) {
        return editMenuMoveItems(requireCurrentScope, std::move(request));
    };
    // The dialog may call this after the model is deleted, so self is tested before the member
    // call, and the refusal is returned as a task like the other outcomes.
    callbacks.onRefresh = [self, requireCurrentScope, branch, ids]() -> QCoro::Task<void> {
        if (!self)
            return editMenuScopeRefused();
        return self->refreshSelection(requireCurrentScope, branch, ids);
    };
    QCoro::Task<std::optional<BulkItemMoveResult>> presenting = bulkMovePresenter(ids, callbacks);
    const std::optional<BulkItemMoveResult> result = co_await std::move(presenting);
    // No result means the dialog ended without a move, so the selection is left as it was for
    // another try.
    if (!self || m_closed || !result)
        co_return;
    endSelection();
    QCoro::Task<void> refreshing = refreshCatalog(AdminMenuCatalogRefreshService::instance().revision());
    co_await std::move(refreshing);
    if (self && !m_closed)
        report(QStringLiteral("%1 moved · %2 unchanged.").arg(result->movedItemCount).arg(result->unchangedItemCount),
               MessageKind::success);
}

// Uses the full items and categories, not the filtered or preview ones, so the editor sees the
// whole menu. The empty item tells openEditor that a new one is being created.
QCoro::Task<void> EditMenuScreenModel::openNewItem()
{
    const QList<MenuCategory> categories = menulib::mergeCategoriesFromApi(m_items, m_categoryMaps);
    QCoro::Task<void> opening = openEditor(categories, m_items, std::nullopt);
    co_await std::move(opening);
}

QCoro::Task<void> EditMenuScreenModel::openEditor(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                                  std::optional<MenuItemAdmin> item)
{
    if (m_closed || !editorPresenter)
        co_return;
    QPointer<EditMenuScreenModel> self(this);
    // Noted before the item is handed to the editor, because it decides the message at the end.
    const bool creating = !item.has_value();
    QCoro::Task<bool> editing = editorPresenter(std::move(item), std::move(items), std::move(categories));
    const bool saved = co_await std::move(editing);
    if (!self || m_closed || !saved)
        co_return;
    QCoro::Task<void> refreshing = refreshCatalog(AdminMenuCatalogRefreshService::instance().revision());
    co_await std::move(refreshing);
    if (self && !m_closed)
        report(creating ? QStringLiteral("Item added.") : QStringLiteral("Item updated."), MessageKind::success);
}

// The presenter returns no result, so it is unknown whether anything changed, and the data is
// reloaded each time the dialog closes.
QCoro::Task<void> EditMenuScreenModel::openTemplateManager()
{
    if (m_closed || !templatePresenter)
        co_return;
    QPointer<EditMenuScreenModel> self(this);
    QCoro::Task<void> managing = templatePresenter();
    co_await std::move(managing);
    if (!self || m_closed)
        co_return;
    QCoro::Task<void> loading = loadData({.silent = true});
    co_await std::move(loading);
}

// Offers only categories that can be edited on the server, meaning those with a UUID; the "other"
// group and any without such an id are left out. Unlike the template dialog, this one tells
// whether it wrote, and without a write no reload is made.
QCoro::Task<void> EditMenuScreenModel::openCategoryManager()
{
    if (m_closed || !categoryManagerPresenter)
        co_return;
    QList<MenuCategory> categories;
    for (const MenuCategory &category : menulib::mergeCategoriesFromApi(m_items, m_categoryMaps)) {
        if (category.key != QStringLiteral("other") && editMenuIsUuid(category.id))
            categories.append(category);
    }
    // A stable sort keeps the merged order among categories with equal positions, so they do not
    // swap places between openings.
    std::stable_sort(categories.begin(), categories.end(), menulib::categoryPositionLess);
    QPointer<EditMenuScreenModel> self(this);
    QCoro::Task<FeaturedContentType> featuredTask = m_source->featuredContentType();
    const FeaturedContentType featured = co_await std::move(featuredTask);
    if (!self || m_closed)
        co_return;
    QCoro::Task<bool> managing = categoryManagerPresenter(categories, m_items, featured);
    const bool wrote = co_await std::move(managing);
    if (!self || m_closed || !wrote)
        co_return;
    QCoro::Task<void> loading = loadData({.silent = true});
    co_await std::move(loading);
}

// Reloads the items for the open move dialog and tells it, by throwing, if its selection no longer
// holds. The scope is checked before the request and again after it, because the answer must not
// replace the items of a branch or account chosen in the meantime.
QCoro::Task<void> EditMenuScreenModel::refreshSelection(std::function<void()> requireCurrentScope, QString branch,
                                                        QStringList ids)
{
    requireCurrentScope();
    QPointer<EditMenuScreenModel> self(this);
    QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Please sign in again."), 401);
    AdminApiService::MenuScope scope;
    scope.branchId = branch;
    scope.brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
    QCoro::Task<QList<bj::object>> fetching = MenuApiHandler::instance().fetchMenuItemsSnapshot(*token, scope, true);
    const QList<bj::object> maps = co_await std::move(fetching);
    requireCurrentScope();
    if (!self)
        co_return;
    m_items = editMenuItemsOf(maps);
    QSet<QString> present;
    for (const MenuItemAdmin &item : std::as_const(m_items))
        present.insert(item.id);
    m_selectedItemIds.intersect(present);
    emitChanged();
    // The check comes after the new list is published, so the screen is up to date even when the
    // dialog gets an error. If a, b and c were opened and b is gone, the selection keeps a and c,
    // and the exception stops the dialog from going on with the old ids.
    for (const QString &id : std::as_const(ids)) {
        if (!present.contains(id))
            throw AdminApiException(QStringLiteral(
                "Some selected items are no longer available. Close this dialog and review your selection."));
    }
}
