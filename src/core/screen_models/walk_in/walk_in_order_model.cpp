/*
 * Runs the counter screen: it loads a branch's catalog, keeps the basket in m_composer and sends
 * orders, writing a new one to WalkInOrderQueue before it leaves. createOrder hands a new order to
 * submitCreate and a loaded one to updateEditedOrder, while syncPendingDineInOrders replays what
 * stayed queued. Composer changes pass through setComposerState, which raises a revision and
 * signals it. The flows are coroutines that may outlive the model, so after a wait they test a
 * QPointer before they use members. Loads are numbered, and an overtaken one drops its result.
 */
#include "screen_models/walk_in/walk_in_order_model.h"
#include "api/admin_api_service.h"

#include "api/branch_api_handler.h"
#include "api/category_api_handler.h"
#include "api/menu_api_handler.h"
#include "models/brand_branch_scope.h"
#include "screen_models/failure_text.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/uuid_helper.h"
#include "api/api_handler.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "screen_models/walk_in/walk_in_submission.h"
#include "utils/async/with_timeout.h"
#include "utils/order_item_selections.h"

#include <QPointer>

namespace walkin {

namespace {

// Releases a queued body's in-flight mark when the flow that sent it ends, however it ends.
class WalkInInFlight
{
public:
    // Marks the references in the shared queue, so that a replay skips these bodies while their
    // own flow is sending them.
    explicit WalkInInFlight(QStringList references)
        : m_references(std::move(references))
    {
        for (const QString &reference : std::as_const(m_references))
            WalkInOrderQueue::instance().markInFlight(reference);
    }
    // Covers the early returns of a coroutine, also those taken after the model is gone; the queue
    // is a singleton and does not depend on the model.
    ~WalkInInFlight() { release(); }
    WalkInInFlight(const WalkInInFlight &) = delete;
    WalkInInFlight &operator=(const WalkInInFlight &) = delete;
    // Emptying the list makes a second call, such as the destructor's, do nothing, so a mark that
    // another flow has set in the meantime is not lifted.
    void release()
    {
        for (const QString &reference : std::as_const(m_references))
            WalkInOrderQueue::instance().releaseInFlight(reference);
        m_references.clear();
    }

private:
    QStringList m_references;
};

// Clears a flag when the flow that set it ends.
class WalkInFlagReset
{
public:
    // The flag has to be a member of the owner, because the owner's QPointer is what tells whether
    // the reference may still be written.
    WalkInFlagReset(QObject *owner, bool &flag)
        : m_owner(owner), m_flag(flag)
    {
        m_flag = true;
    }
    ~WalkInFlagReset()
    {
        // If the owner was destroyed while the flow waited, the flag went with it and must not be
        // written.
        if (m_owner)
            m_flag = false;
    }
    WalkInFlagReset(const WalkInFlagReset &) = delete;
    WalkInFlagReset &operator=(const WalkInFlagReset &) = delete;

private:
    QPointer<QObject> m_owner;
    bool &m_flag;
};

// Best effort: an entry left behind is dropped by a later replay.
QCoro::Task<void> walkInSettleQuietly(QString reference)
{
    try {
        // The single reference is passed as accepted and the map of repaired forms is empty, so
        // this step only drops the body.
        QCoro::Task<void> dropping = WalkInOrderQueue::instance().settle({reference}, {});
        co_await std::move(dropping);
    } catch (...) {
    }
}

} // namespace

WalkInCatalogSource::~WalkInCatalogSource() = default;

QCoro::Task<QList<bj::object>> MenuCatalogWalkInSource::fetchItems(QString accessToken,
                                                                   AdminApiService::MenuScope scope, bool forceRefresh)
{
    return MenuApiHandler::instance().fetchMenuItems(std::move(accessToken), std::move(scope), true, forceRefresh);
}

QCoro::Task<QList<bj::object>> MenuCatalogWalkInSource::fetchCategories(QString accessToken,
                                                                        std::optional<QString> brandId,
                                                                        bool forceRefresh)
{
    return CategoryApiHandler::instance().fetchMenuCategories(std::move(accessToken), std::move(brandId),
                                                              forceRefresh);
}

// Without a source the menu and category handlers serve the catalog. Both hooks set here are
// tested before use, so an empty one simply means that step is skipped.
WalkInOrderModel::WalkInOrderModel(std::shared_ptr<WalkInCatalogSource> source, QObject *parent)
    : QObject(parent), m_source(source ? std::move(source) : std::make_shared<MenuCatalogWalkInSource>())
{
    pendingCountReader = [] { return WalkInOrderQueue::instance().pendingCount(); };
    // Captures this bare, which holds because the hook is a member and loadData calls it only
    // after it has found the model alive.
    replayPending = [this] { runDetached(syncPendingDineInOrders(false), "walk-in: replay after load"); };
}

WalkInOrderModel::~WalkInOrderModel()
{
    close();
}

// Takes the selected branch first, so that the load has an id to fall back on. The count and the
// catalog load run detached, side by side. Later catalog changes reload silently, without raising
// the loading state or starting a replay.
void WalkInOrderModel::start()
{
    m_branchId = BranchService::instance().selectedBranchIdForApi();
    runDetached(loadPendingOfflineCount(), "walk-in: pending count");
    runDetached(loadData({}), "walk-in: load");
    QPointer<WalkInOrderModel> self(this);
    m_catalogChanges = connect(&AdminMenuCatalogRefreshService::instance(), &AdminMenuCatalogRefreshService::changes,
                               this, [self](quint64) {
                                   if (self && !self->m_closed)
                                       runDetached(self->loadData({.catalogOnly = true, .silent = true}),
                                                   "walk-in: catalog change");
                               });
}

// Requests already running are not stopped; they meet m_closed when they resume. Cutting the
// connection keeps catalog changes from starting new loads.
void WalkInOrderModel::close()
{
    m_closed = true;
    disconnect(m_catalogChanges);
}

// Goes through token, brands and branch in turn, then fetches items and categories for them. Each
// call raises the generation, so an older load that resumes finds itself overtaken and leaves the
// state alone. catalogOnly skips the replay at the end; silent leaves m_loading as it is at the
// start but still reports a failure.
QCoro::Task<void> WalkInOrderModel::loadData(LoadOptions options)
{
    const quint64 generation = ++m_loadGeneration;
    QPointer<WalkInOrderModel> self(this);
    QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!self)
        co_return;
    // Without a token the old catalog is emptied, and the load ends without an error message or a
    // replay.
    if (!token || token->trimmed().isEmpty()) {
        if (isCurrent(generation)) {
            m_catalog = WalkInCatalog();
            m_loading = false;
            Q_EMIT changed();
        }
        co_return;
    }
    if (!m_closed && !options.silent && !m_loading) {
        m_loading = true;
        Q_EMIT changed();
    }
    try {
        QCoro::Task<QList<RestaurantBrand>> brandsTask = RestaurantBrandService::instance().ensureLoaded();
        const QList<RestaurantBrand> brands = co_await std::move(brandsTask);
        if (!self || !isCurrent(generation))
            co_return;
        const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
        QCoro::Task<void> branchTask = BranchService::instance().ensureSelectedBranchLoaded();
        co_await std::move(branchTask);
        if (!self || !isCurrent(generation))
            co_return;
        // Has to run before the selection is read on the next line, or an id it would clear could
        // end up in m_branchId.
        BranchService::instance().clearSelectedBranchIfInvalidForApi();
        const QString selected = BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
        // A UUID from the service wins; else the id held here stays if it is a UUID. With neither,
        // m_branchId is emptied and the lookup below picks a branch.
        if (UuidHelper::isUuid(QStringView(selected)))
            m_branchId = selected;
        else if (!UuidHelper::isUuid(m_branchId))
            m_branchId.reset();
        if (!m_branchId || m_branchId->trimmed().isEmpty()) {
            QCoro::Task<QList<bj::object>> accessibleTask
                = BranchApiHandler::instance().fetchAccessibleBranches(*token, brandId);
            const QList<bj::object> accessible = co_await std::move(accessibleTask);
            if (!self || !isCurrent(generation))
                co_return;
            // The first branch that passes the brand filter and has a UUID is taken, and stored as
            // the selection so that other requests use the same one. If none fits, the scope goes
            // out without a branch.
            for (const bj::object &branch : BrandBranchScope::filterBranchMaps(accessible, brands, brandId)) {
                const QString id = jsonread::text(branch.if_contains("id")).trimmed();
                if (UuidHelper::isUuid(QStringView(id))) {
                    m_branchId = id;
                    BranchService::instance().setSelectedBranchId(id);
                    BranchService::instance().setSelectedBranchIdForApi(id);
                    break;
                }
            }
        }
        AdminApiService::MenuScope scope;
        if (m_branchId && !m_branchId->trimmed().isEmpty())
            scope.branchId = m_branchId;
        scope.brandId = brandId;
        // Both start at once; each is awaited in turn.
        QCoro::Task<QList<bj::object>> itemsTask = m_source->fetchItems(*token, scope, options.forceRefresh);
        QCoro::Task<QList<bj::object>> categoriesTask
            = m_source->fetchCategories(*token, brandId, options.forceRefresh);
        const QList<bj::object> itemMaps = co_await std::move(itemsTask);
        // Only a destroyed model ends the load here; whether it was overtaken is checked once both
        // answers are in.
        if (!self)
            co_return;
        const QList<bj::object> categoryMaps = co_await std::move(categoriesTask);
        if (!self || !isCurrent(generation))
            co_return;
        QList<WalkInMenuItem> items;
        items.reserve(itemMaps.size());
        for (const bj::object &map : itemMaps)
            items.append(WalkInMenuItem::fromMap(map));
        m_catalog = WalkInCatalog(std::move(items), categoryMaps);
        m_loading = false;
        // The chosen category may be missing from the new catalog; without the fallback the screen
        // would keep filtering by a key that no longer exists.
        if (m_selectedCategoryKey != WalkInCatalog::allKey && !m_catalog.hasCategory(m_selectedCategoryKey))
            m_selectedCategoryKey = WalkInCatalog::allKey;
        Q_EMIT changed();
    } catch (...) {
        if (!self || !isCurrent(generation))
            co_return;
        // The catalog is left as it was, so items of an earlier load stay usable after a failed
        // reload.
        m_loading = false;
        Q_EMIT changed();
        showWalkInError(apiMessageText(std::current_exception()), loadFailurePrefix);
        co_return;
    }
    // The replay waits for the catalog, because repaired looks up the menu items of queued orders
    // in it.
    if (!options.catalogOnly && replayPending)
        replayPending();
}

// Empties what belongs to the old branch: catalog, category, basket, edited order and the body
// kept for a retry. Payment method, guest count and order type stay. No load starts here, and
// m_loading stays raised until a loadData ends.
void WalkInOrderModel::switchBranch(const QString &branchId)
{
    if (m_closed)
        return;
    m_branchId = branchId;
    m_catalog = WalkInCatalog();
    m_selectedCategoryKey = WalkInCatalog::allKey;
    m_loading = true;
    m_retryBody.reset();
    setComposerState([](WalkInComposer &c) {
        c.cartLines.clear();
        c.editingOrderId.reset();
        c.editingOrderNumber.reset();
        c.editingOrder.reset();
        c.table.clear();
        c.notes.clear();
        c.phone.clear();
        c.address.clear();
    });
    Q_EMIT changed();
}

// Returns the item itself if it already carries its configuration, else the fetched one, which
// also replaces the catalog's copy. Failures are not passed on: without a token or after a failed
// request the caller gets the item it handed in, so it can go on with what the list knows.
QCoro::Task<WalkInMenuItem> WalkInOrderModel::ensureItemDetails(WalkInMenuItem item)
{
    if (item.hasConfigurationPayload)
        co_return item;
    QPointer<WalkInOrderModel> self(this);
    // The category fields of the list item are laid over the fetched one, so that replacing it in
    // the catalog does not move it to another category.
    WalkInMenuItem::Changes keep;
    keep.categoryId = item.categoryId;
    keep.subcategoryId = item.subcategoryId;
    keep.categoryName = item.categoryName;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self || !token || token->trimmed().isEmpty())
            co_return item;
        AdminApiService::MenuScope scope;
        scope.brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
        if (m_branchId && !m_branchId->trimmed().isEmpty())
            scope.branchId = m_branchId;
        QCoro::Task<bj::object> fetching = MenuApiHandler::instance().fetchMenuItemById(*token, scope, item.id);
        const bj::object full = co_await std::move(fetching);
        const WalkInMenuItem detailed = WalkInMenuItem::fromMap(full).copyWith(keep);
        // The fetched item is returned even if the model has gone, but only a living, open model
        // stores it.
        if (self && !self->m_closed)
            self->m_catalog.replaceItem(item.id, detailed);
        co_return detailed;
    } catch (...) {
        co_return item.copyWith(keep);
    }
}

void WalkInOrderModel::selectCategory(const QString &key)
{
    if (m_selectedCategoryKey == key)
        return;
    m_selectedCategoryKey = key;
    Q_EMIT changed();
}

// Compares trimmed text, so a blank typed after "tea" signals nothing.
void WalkInOrderModel::setSearchText(const QString &text)
{
    const QString query = text.trimmed();
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT changed();
}

// Looks in the catalog first, then in the basket, so an item that has left the catalog is still
// found while a line holds it. Queued bodies and orders loaded for editing are matched to menu
// items through this method.
std::optional<WalkInMenuItem> WalkInOrderModel::menuItemById(const QString &id) const
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (std::optional<WalkInMenuItem> item = m_catalog.currentMenuItem(trimmed))
        return item;
    for (const WalkInCartLine &line : m_composer.cartLines) {
        if (line.item.id == trimmed)
            return line.item;
    }
    return std::nullopt;
}

// The whole change is applied before the revision is raised and signalled, so listeners see a
// finished state and not one field at a time. On a closed model the function passed in is not
// called at all.
void WalkInOrderModel::setComposerState(const std::function<void(WalkInComposer &)> &change)
{
    if (m_closed)
        return;
    change(m_composer);
    ++m_composerRevision;
    Q_EMIT composerChanged(m_composerRevision);
}

// The catalog may have been reloaded since the line was built, so the line is compared with the
// item as it is now. A mismatch is reported here, and the caller only has to stop.
bool WalkInOrderModel::checkCurrentCartLine(const WalkInCartLine &line)
{
    if (lineMatchesCatalog(line, m_catalog.currentMenuItem(line.item.id)))
        return true;
    showWalkInError(menuChangedMessage(line));
    return false;
}

// The walkin:: prefix is needed here and in the next three methods: inside the class the bare name
// would find the member and not the free function.
void WalkInOrderModel::addCartLine(const WalkInCartLine &line)
{
    setComposerState([&line](WalkInComposer &c) { c.cartLines = walkin::addCartLine(c.cartLines, line); });
}

void WalkInOrderModel::replaceCartLine(const QString &oldKey, const WalkInCartLine &line)
{
    setComposerState(
        [&oldKey, &line](WalkInComposer &c) { c.cartLines = walkin::replaceCartLine(c.cartLines, oldKey, line); });
}

void WalkInOrderModel::changeLineQty(const QString &key, int delta)
{
    setComposerState([&key, delta](WalkInComposer &c) { c.cartLines = walkin::changeLineQty(c.cartLines, key, delta); });
}

void WalkInOrderModel::removeLine(const QString &key)
{
    setComposerState([&key](WalkInComposer &c) { c.cartLines = walkin::removeLine(c.cartLines, key); });
}

// An empty basket returns early, so no revision is signalled for a change that is none.
void WalkInOrderModel::clearCart()
{
    if (m_composer.cartLines.isEmpty())
        return;
    setComposerState([](WalkInComposer &c) { c.cartLines.clear(); });
}

QCoro::Task<void> WalkInOrderModel::loadPendingOfflineCount()
{
    if (!pendingCountReader)
        co_return;
    QPointer<WalkInOrderModel> self(this);
    // The captures of a coroutine lambda live in its function object, so the copy in this frame
    // keeps them valid while the read waits, even if the model goes away.
    const std::function<QCoro::Task<int>()> reader = pendingCountReader;
    QCoro::Task<int> reading = reader();
    const int count = co_await std::move(reading);
    if (!self || self->m_closed)
        co_return;
    setComposerState([count](WalkInComposer &c) { c.pendingOfflineCount = count; });
}

void WalkInOrderModel::showWalkInError(const QString &errorText, const QString &prefix)
{
    if (m_closed)
        return;
    const QString cleaned = cleanWalkInErrorText(errorText);
    Q_EMIT errorMessage(prefix.isEmpty() ? cleaned : prefix + QStringLiteral(": ") + cleaned, errorDuration);
}

// The details are fetched first, so that the presenter gets an item with its configuration. An
// empty result adds nothing. The catalog can change while the presenter is open, hence the check
// before the line goes into the basket.
QCoro::Task<void> WalkInOrderModel::openItemBuilder(WalkInMenuItem item)
{
    if (m_closed || !itemPresenter)
        co_return;
    QPointer<WalkInOrderModel> self(this);
    QCoro::Task<WalkInMenuItem> detailing = ensureItemDetails(item);
    const WalkInMenuItem detailed = co_await std::move(detailing);
    if (!self || m_closed)
        co_return;
    // Copied into the frame because the presenter may wait a long time, and its captures have to
    // outlive the model's own copy.
    const auto present = itemPresenter;
    QCoro::Task<std::optional<WalkInCartLine>> presenting = present(detailed, std::nullopt);
    const std::optional<WalkInCartLine> line = co_await std::move(presenting);
    if (!self || m_closed || !line || !checkCurrentCartLine(*line))
        co_return;
    addCartLine(*line);
}

// Works from the catalog's current item and not from the one stored in the line, so an item that
// is gone or not orderable is refused before the presenter opens. The line is taken by value, as
// its key is needed after the waits to find the line to replace.
QCoro::Task<void> WalkInOrderModel::editCartLine(WalkInCartLine line)
{
    if (m_closed || !itemPresenter)
        co_return;
    const std::optional<WalkInMenuItem> current = m_catalog.currentMenuItem(line.item.id);
    if (!current || !current->isOrderable) {
        showWalkInError(QStringLiteral("This item is no longer available. Remove it from the basket."));
        co_return;
    }
    QPointer<WalkInOrderModel> self(this);
    QCoro::Task<WalkInMenuItem> detailing = ensureItemDetails(*current);
    const WalkInMenuItem detailed = co_await std::move(detailing);
    if (!self || m_closed)
        co_return;
    const auto present = itemPresenter;
    QCoro::Task<std::optional<WalkInCartLine>> presenting = present(detailed, line);
    const std::optional<WalkInCartLine> edited = co_await std::move(presenting);
    if (!self || m_closed || !edited || !checkCurrentCartLine(*edited))
        co_return;
    replaceCartLine(line.key, *edited);
}

// Passes the text on without cleanWalkInErrorText and with a duration of its own.
void WalkInOrderModel::showOrderTypeMismatch(const QString &message)
{
    if (!m_closed)
        Q_EMIT errorMessage(message, mismatchDuration);
}

// With no check installed the app counts as online, and a missing connection shows up as a failed
// request instead.
QCoro::Task<bool> WalkInOrderModel::isOnline()
{
    if (!connectivityCheck)
        co_return true;
    const std::function<QCoro::Task<bool>()> check = connectivityCheck;
    QCoro::Task<bool> checking = check();
    const bool online = co_await std::move(checking);
    co_return online;
}

// Applied to new bodies and to queued ones alike, so both are brought into line with the current
// menu before they are sent.
bj::object WalkInOrderModel::repaired(const bj::object &body) const
{
    const auto lookup = [this](const QString &id) { return menuItemById(id); };
    return normalizeDineInOrderPayload(body, lookup);
}

bool WalkInOrderModel::validateDeliveryAddress()
{
    if (m_composer.orderType != WalkInOrderType::delivery || !m_composer.address.trimmed().isEmpty())
        return true;
    showWalkInError(QStringLiteral("Enter a delivery address."));
    return false;
}

// Puts the composer back to its defaults after an order went through. The order type stays for the
// next order unless the saved one names a type that is recognised. The submitting and syncing
// flags are left to the flows that raised them.
void WalkInOrderModel::resetOrderComposer(const std::optional<bj::object> &savedOrder)
{
    std::optional<WalkInOrderType> savedType;
    if (savedOrder)
        savedType = orderTypeTryFromApi(savedOrder->if_contains("orderType"));
    setComposerState([&savedType](WalkInComposer &c) {
        c.cartLines.clear();
        c.table.clear();
        c.notes.clear();
        c.phone.clear();
        c.address.clear();
        c.paymentMethod = QStringLiteral("CASH");
        c.guestCount = 1;
        c.editingOrderId.reset();
        c.editingOrderNumber.reset();
        c.editingOrder.reset();
        if (savedType)
            c.orderType = *savedType;
    });
}

// Sends the composed order, new or edited. The edit branch comes before submitting is raised,
// since updateEditedOrder returns at once when it finds the flag set. For a new order the flag
// goes up before the first wait, so a second press meanwhile does nothing.
QCoro::Task<void> WalkInOrderModel::createOrder()
{
    if (m_closed || m_composer.submitting)
        co_return;
    if (m_composer.editingOrderId && !m_composer.editingOrderId->trimmed().isEmpty()) {
        QCoro::Task<void> updating = updateEditedOrder();
        co_await std::move(updating);
        co_return;
    }
    const QString branch = m_branchId.value_or(QString()).trimmed();
    if (branch.isEmpty()) {
        showWalkInError(QStringLiteral("Select a branch first."));
        co_return;
    }
    if (!cartReadyToSend())
        co_return;
    // Taken now, because the composer can change during the waits and the answer is compared with
    // the type that was sent.
    const WalkInOrderType type = m_composer.orderType;
    bj::object body = repaired(buildDineInOrderPayload(m_composer, branch, Clock::instance().now()));
    // The same order again after a failed send is the queued body again: a new reference would
    // make the server create it twice.
    const bool retry = m_retryBody && sameOrderApartFromReference(*m_retryBody, body);
    if (retry)
        body = *m_retryBody;
    QPointer<WalkInOrderModel> self(this);
    setComposerState([](WalkInComposer &c) { c.submitting = true; });
    QCoro::Task<void> submitting = submitCreate(std::move(body), type, retry);
    co_await std::move(submitting);
    // submitCreate returns from many places, so the flag is lowered here and not in each of them.
    if (self && !self->m_closed)
        setComposerState([](WalkInComposer &c) { c.submitting = false; });
}

// Stops at the first check that fails, so the cashier gets one message at a time. New and edited
// orders both pass through it.
bool WalkInOrderModel::cartReadyToSend()
{
    if (m_composer.cartLines.isEmpty()) {
        showWalkInError(QStringLiteral("Add at least one item."));
        return false;
    }
    for (const WalkInCartLine &line : std::as_const(m_composer.cartLines)) {
        if (!checkCurrentCartLine(line))
            return false;
    }
    return validateDeliveryAddress();
}

// An empty result means stop, with nothing left for the caller to report: being signed out has
// been shown here, and a closed model shows nothing.
QCoro::Task<std::optional<QString>> WalkInOrderModel::sendToken()
{
    QPointer<WalkInOrderModel> self(this);
    QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!self || m_closed)
        co_return std::nullopt;
    if (!token || token->trimmed().isEmpty()) {
        showWalkInError(QStringLiteral("You are signed out."));
        co_return std::nullopt;
    }
    co_return token;
}

// True only after the append has finished without an error. A failed write is reported here, and
// submitCreate stops on false, so no body is sent that was not stored first.
QCoro::Task<bool> WalkInOrderModel::queueBody(bj::object body)
{
    QPointer<WalkInOrderModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> appending = WalkInOrderQueue::instance().append(body);
        co_await std::move(appending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_closed)
        co_return false;
    if (failure) {
        showWalkInError(apiMessageText(failure));
        co_return false;
    }
    co_return true;
}

// The body is written to the queue, durable, before it leaves, and leaves the queue only on a
// readable answer or a refusal (4xx): a crash or a lost answer at any moment leaves either
// nothing sent or a queued body that a replay sends again under its reference.
QCoro::Task<void> WalkInOrderModel::submitCreate(bj::object body, WalkInOrderType type, bool retry)
{
    Q_UNUSED(retry);
    QPointer<WalkInOrderModel> self(this);
    const QString reference = WalkInOrderQueue::referenceOf(body);
    const QString label = orderTypeInfo(type).label;

    QCoro::Task<bool> checking = isOnline();
    const bool online = co_await std::move(checking);
    if (!self || m_closed)
        co_return;
    if (!online) {
        // Set before the body is queued, so the stored copy carries the mark into the replay.
        body["placedOffline"] = true;
        QCoro::Task<bool> queueing = queueBody(body);
        const bool queued = co_await std::move(queueing);
        if (!self || m_closed || !queued)
            co_return;
        // The queue holds the order from here on and the composer is emptied, so there is no body
        // left to match a further press against.
        m_retryBody.reset();
        resetOrderComposer();
        Q_EMIT infoMessage(label + QStringLiteral(" order saved offline. It will sync when connected."));
        QCoro::Task<void> counting = loadPendingOfflineCount();
        co_await std::move(counting);
        co_return;
    }

    // The token comes before the write to the queue, so a cashier who is signed out leaves no
    // entry behind and keeps the basket.
    QCoro::Task<std::optional<QString>> asking = sendToken();
    const std::optional<QString> token = co_await std::move(asking);
    if (!self || m_closed || !token)
        co_return;

    // Write-ahead. In flight from here, so a replay neither sends it alongside nor counts it.
    WalkInInFlight inFlight({reference});
    QCoro::Task<bool> queueing = queueBody(body);
    const bool queued = co_await std::move(queueing);
    if (!self || m_closed || !queued)
        co_return;

    // Orders queued earlier go out first. The new one is skipped there because it is marked in
    // flight, and a replay whose request fails does not keep this order from being sent.
    QCoro::Task<void> replaying = syncPendingDineInOrders(false);
    co_await std::move(replaying);
    if (!self || m_closed)
        co_return;

    bj::object answer;
    // Carried out of the handler because C++ allows no co_await inside a catch block, and dropping
    // a refused body has to wait for the queue.
    std::exception_ptr failure;
    try {
        QCoro::Task<bj::object> creating = AdminApiService::instance().createDineInOrder(*token, body);
        answer = co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        bool refused = false;
        bool lostOnTheWay = false;
        // Rethrown only to sort the failure by type. A 422 is a refusal; a 503, or an error
        // without a status, leaves open whether the order arrived, so the body stays queued.
        try {
            std::rethrow_exception(failure);
        } catch (const AdminApiException &api) {
            refused = api.statusCode() && *api.statusCode() >= 400 && *api.statusCode() < 500;
        } catch (const TimeoutError &) {
            lostOnTheWay = true;
        } catch (const ConnectionFailure &) {
            lostOnTheWay = true;
        } catch (...) {
        }
        if (refused) {
            // The server refused this body; the cashier corrects the order and sends a new one.
            QCoro::Task<void> dropping = walkInSettleQuietly(reference);
            co_await std::move(dropping);
        }
        // Released before the count below, since a marked body is not counted and one that stays
        // queued has to show as pending.
        inFlight.release();
        if (!self || m_closed)
            co_return;
        // The kept body lets createOrder recognise the same order and send it under the same
        // reference. After a refusal nothing is kept, so the next press builds a new body.
        if (refused)
            m_retryBody.reset();
        else
            m_retryBody = body;
        // Only a warning, as the order is already in the queue. Unlike the offline path above, the
        // composer keeps its contents.
        if (lostOnTheWay)
            Q_EMIT warningMessage(label + QStringLiteral(" order saved offline. Sync when connection is stable."));
        else
            showWalkInError(apiMessageText(failure));
        QCoro::Task<void> counting = loadPendingOfflineCount();
        co_await std::move(counting);
        co_return;
    }

    // Received: the body leaves the queue. Should that write fail, a later replay gets
    // "DUPLICATE" for it and drops it then.
    QCoro::Task<void> dropping = walkInSettleQuietly(reference);
    co_await std::move(dropping);
    inFlight.release();
    if (!self || m_closed)
        co_return;
    // An answer without a status counts as created.
    const QString status = [&answer] {
        const QString text = jsonread::text(answer.if_contains("status")).trimmed();
        return text.isEmpty() ? QStringLiteral("CREATED") : text.toUpper();
    }();
    // Checked before the reset, which may switch the composer to the type the server returned.
    const std::optional<QString> mismatch = orderTypeMismatch(answer, type);
    m_retryBody.reset();
    resetOrderComposer(returnedOrder(answer));
    if (mismatch)
        showOrderTypeMismatch(*mismatch);
    else if (status == u"DUPLICATE")
        Q_EMIT infoMessage(QStringLiteral("This ") + label.toLower() + QStringLiteral(" order was already created."));
    else
        Q_EMIT infoMessage(label + QStringLiteral(" order created."));
    QCoro::Task<void> counting = loadPendingOfflineCount();
    co_await std::move(counting);
}

// Sends the queued bodies that are not in flight in one request, and lets the answer decide which
// of them leave the queue. userInitiated governs messages only: an automatic replay stays quiet
// about an empty queue, a missing connection or a failed request, but still reports type
// mismatches and orders left behind.
QCoro::Task<void> WalkInOrderModel::syncPendingDineInOrders(bool userInitiated)
{
    if (m_closed || m_replaying || m_composer.syncingPending)
        co_return;
    QPointer<WalkInOrderModel> self(this);
    // Raised before the first wait, while syncingPending follows only when sending begins. Without
    // it two replays could read the same list and send it twice.
    WalkInFlagReset replaying(this, m_replaying);
    WalkInOrderQueue &queue = WalkInOrderQueue::instance();

    QCoro::Task<QList<bj::object>> reading = queue.read();
    const QList<bj::object> stored = co_await std::move(reading);
    if (!self || m_closed)
        co_return;
    QList<bj::object> sent;
    QStringList references;
    QHash<QString, bj::object> repairedForms;
    for (const bj::object &body : stored) {
        const QString reference = WalkInOrderQueue::referenceOf(body);
        if (queue.isInFlight(reference))
            continue;
        // Bodies that the repair changed are remembered by reference and handed to settle together
        // with the accepted ones.
        bj::object fixed = repaired(body);
        if (fixed != body)
            repairedForms.insert(reference, fixed);
        references.append(reference);
        sent.append(std::move(fixed));
    }
    if (sent.isEmpty()) {
        if (userInitiated)
            Q_EMIT infoMessage(QStringLiteral("No offline walk-in orders to sync."));
        co_return;
    }
    QCoro::Task<bool> checking = isOnline();
    const bool online = co_await std::move(checking);
    if (!self || m_closed)
        co_return;
    if (!online) {
        if (userInitiated)
            showWalkInError(QStringLiteral("You are offline."));
        co_return;
    }
    QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    // Being signed out ends the replay without a message, and the bodies stay queued.
    if (!self || m_closed || !token || token->trimmed().isEmpty())
        co_return;

    setComposerState([](WalkInComposer &c) { c.syncingPending = true; });
    WalkInInFlight inFlight(references);
    std::exception_ptr failure;
    WalkInReplayOutcome outcome;
    try {
        QCoro::Task<bj::object> syncing = AdminApiService::instance().syncDineInOrders(*token, sent);
        const bj::object answer = co_await std::move(syncing);
        // Matched against the list that was sent and not the one read, because bodies in flight
        // were left out of the request.
        outcome = matchReplayResults(sent, answer);
        // Bodies queued since the read above are not touched: the step works on the list as
        // stored when it runs.
        QCoro::Task<void> settling = queue.settle(outcome.accepted, repairedForms);
        co_await std::move(settling);
    } catch (...) {
        failure = std::current_exception();
    }
    // Released ahead of the count at the end, so that bodies which stay queued are counted again.
    inFlight.release();
    if (!self)
        co_return;
    if (!m_closed) {
        if (failure) {
            if (userInitiated)
                showWalkInError(apiMessageText(failure));
        } else if (!outcome.mismatches.isEmpty()) {
            // A replay shows at most one message, and type mismatches take precedence over the
            // report of orders left behind.
            showOrderTypeMismatch(outcome.mismatches.join(u'\n'));
        } else if (outcome.staying == 0) {
            if (userInitiated)
                Q_EMIT infoMessage(QStringLiteral("Offline walk-in orders synced."));
        } else {
            QString report = outcome.errors.isEmpty() ? QStringLiteral("Some orders could not be synced.")
                                                      : outcome.errors.first();
            // With 5 sent and 2 staying, "3 synced, 2 still pending. " goes before the first
            // error; when all stay, the error stands alone.
            if (outcome.staying < sent.size())
                report = QStringLiteral("%1 synced, %2 still pending. ").arg(sent.size() - outcome.staying).arg(outcome.staying)
                    + report;
            showWalkInError(report);
        }
        setComposerState([](WalkInComposer &c) { c.syncingPending = false; });
    }
    QCoro::Task<void> counting = loadPendingOfflineCount();
    co_await std::move(counting);
}

// Fetches the order, rebuilds its lines from the current menu and puts everything into the
// composer in one change, so a failure on the way leaves the basket as it was. submitting is
// raised meanwhile to hold off a send. The flag is not tested on entry, because updateEditedOrder
// calls this while it is already set.
QCoro::Task<void> WalkInOrderModel::loadOrderForEditing(QString orderId, bool showMessage)
{
    if (m_closed)
        co_return;
    QPointer<WalkInOrderModel> self(this);
    QCoro::Task<std::optional<QString>> asking = sendToken();
    const std::optional<QString> token = co_await std::move(asking);
    if (!self || m_closed || !token)
        co_return;
    setComposerState([](WalkInComposer &c) { c.submitting = true; });
    std::exception_ptr failure;
    try {
        QCoro::Task<bj::object> fetching = AdminApiService::instance().fetchAdminOrderDetails(*token, orderId);
        const bj::object answer = co_await std::move(fetching);
        const bj::object order = returnedOrder(answer);
        if (!self || m_closed)
            co_return;
        QList<WalkInCartLine> lines;
        for (const bj::object &orderItem : mapList(order.if_contains("items"))) {
            const std::optional<WalkInMenuItem> found = menuItemById(orderItemMenuId(orderItem));
            if (!found)
                continue;
            // The details come before the options, because the saved choices are matched against
            // the item's configuration.
            QCoro::Task<WalkInMenuItem> detailing = ensureItemDetails(*found);
            const WalkInMenuItem item = co_await std::move(detailing);
            if (!self || m_closed)
                co_return;
            WalkInCartLine line;
            line.item = item;
            line.options = orderItemSelectedOptions(item, orderItem);
            line.key = lineKeyFor(item.id, line.options);
            const bj::value *quantity = orderItem.if_contains("quantity");
            if (!quantity || quantity->is_null())
                quantity = orderItem.if_contains("qty");
            // Clamped in 64 bits before the cast, so the value fits an int: a missing quantity or
            // 0 gives 1, and 12000 gives 9999.
            line.quantity = int(std::clamp<qint64>(asInt(quantity, 1), 1, 9999));
            // The price comes from the menu item as it is now and not from the saved order.
            line.unitPrice = unitPriceFor(item, line.options);
            lines.append(std::move(line));
        }
        const OrderContactDetails contact = OrderContactDetails::fromOrder(order);
        const QString payment = jsonread::text(order.if_contains("paymentMethod")).trimmed().toUpper();
        setComposerState([&](WalkInComposer &c) {
            c.cartLines = lines;
            c.table = jsonread::text(order.if_contains("tableLabel"));
            c.notes = jsonread::text(order.if_contains("notes"));
            c.phone = contact.phone();
            c.address = contact.address();
            c.paymentMethod = payment.isEmpty() ? QStringLiteral("CASH") : payment;
            c.orderType = orderTypeFromApi(order.if_contains("orderType"));
            c.guestCount = int(std::clamp<qint64>(asInt(order.if_contains("guestCount"), 1), 1, 9999));
            // From here on createOrder updates this order and does not create a new one.
            c.editingOrderId = orderId;
            c.editingOrderNumber = asNullableInt(order.if_contains("orderNumber"));
            c.editingOrder = order;
        });
        // A body kept from a failed create belongs to a different order than the one now in the
        // composer.
        m_retryBody.reset();
        if (showMessage)
            Q_EMIT infoMessage(QStringLiteral("Walk-in order loaded. Update the cart and save changes."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_closed)
        co_return;
    if (failure)
        showWalkInError(apiMessageText(failure));
    setComposerState([](WalkInComposer &c) { c.submitting = false; });
}

// Saves the edited order straight to the server; edits are not queued. When offline, signed out or
// refused for a reason other than a conflict, the composer keeps the changes for another try.
QCoro::Task<void> WalkInOrderModel::updateEditedOrder()
{
    if (m_closed || m_composer.submitting || !m_composer.editingOrderId
        || m_composer.editingOrderId->trimmed().isEmpty())
        co_return;
    if (!cartReadyToSend())
        co_return;
    const WalkInOrderType type = m_composer.orderType;
    const QString label = orderTypeInfo(type).label;
    const QString orderId = m_composer.editingOrderId->trimmed();
    // Body, type and id are taken before the first wait, so changes to the composer meanwhile
    // reach neither the request nor the check of its answer.
    const bj::object body = buildEditableOrderPayload(m_composer);
    QPointer<WalkInOrderModel> self(this);
    setComposerState([](WalkInComposer &c) { c.submitting = true; });

    QCoro::Task<bool> checking = isOnline();
    const bool online = co_await std::move(checking);
    if (!self || m_closed)
        co_return;
    std::optional<QString> token;
    if (online) {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        token = co_await std::move(tokenTask);
        if (!self || m_closed)
            co_return;
    }
    if (!online) {
        showWalkInError(QStringLiteral("Connect to the internet to update this order."));
    } else if (!token || token->trimmed().isEmpty()) {
        showWalkInError(QStringLiteral("You are signed out."));
    } else {
        std::exception_ptr failure;
        bj::object answer;
        try {
            QCoro::Task<bj::object> updating
                = AdminApiService::instance().updateAdminOrderFromHistory(*token, orderId, body);
            answer = co_await std::move(updating);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || m_closed)
            co_return;
        if (!failure) {
            const std::optional<QString> mismatch = orderTypeMismatch(answer, type);
            resetOrderComposer(returnedOrder(answer));
            if (mismatch)
                showOrderTypeMismatch(*mismatch);
            else
                Q_EMIT infoMessage(label + QStringLiteral(" order updated."));
        } else {
            // On a conflict the reload replaces the edited basket with the server's order. The
            // failure was stored beforehand, so its text can still be shown afterwards.
            const bool conflict = apiStatusOf(failure) == 409;
            if (conflict) {
                // The order moved on at the server: show its current version before the reason.
                QCoro::Task<void> reloading = loadOrderForEditing(orderId, false);
                co_await std::move(reloading);
                if (!self || m_closed)
                    co_return;
            }
            showWalkInError(apiMessageText(failure));
        }
    }
    // Lowered after success and after a reported failure; a closed model returns earlier and takes
    // no more changes.
    setComposerState([](WalkInComposer &c) { c.submitting = false; });
}

} // namespace walkin
