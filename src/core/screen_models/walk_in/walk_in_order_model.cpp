#include "screen_models/walk_in/walk_in_order_model.h"

#include "api/branch_api_handler.h"
#include "api/category_api_handler.h"
#include "api/menu_api_handler.h"
#include "models/brand_branch_scope.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/uuid_helper.h"

#include <QPointer>

namespace walkin {

namespace {

// An API error's own message (not its "[status] message" form), else the failure's text.
QString walkInFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &api) {
        return api.message();
    } catch (...) {
        return exceptionText(error);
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

WalkInOrderModel::WalkInOrderModel(std::shared_ptr<WalkInCatalogSource> source, QObject *parent)
    : QObject(parent), m_source(source ? std::move(source) : std::make_shared<MenuCatalogWalkInSource>())
{
}

WalkInOrderModel::~WalkInOrderModel()
{
    close();
}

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

void WalkInOrderModel::close()
{
    m_closed = true;
    disconnect(m_catalogChanges);
}

QCoro::Task<void> WalkInOrderModel::loadData(LoadOptions options)
{
    const quint64 generation = ++m_loadGeneration;
    QPointer<WalkInOrderModel> self(this);
    QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!self)
        co_return;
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
        BranchService::instance().clearSelectedBranchIfInvalidForApi();
        const QString selected = BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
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
        if (m_selectedCategoryKey != WalkInCatalog::allKey && !m_catalog.hasCategory(m_selectedCategoryKey))
            m_selectedCategoryKey = WalkInCatalog::allKey;
        Q_EMIT changed();
    } catch (...) {
        if (!self || !isCurrent(generation))
            co_return;
        m_loading = false;
        Q_EMIT changed();
        showWalkInError(walkInFailureText(std::current_exception()), loadFailurePrefix);
        co_return;
    }
    if (!options.catalogOnly && replayPending)
        replayPending();
}

QCoro::Task<WalkInMenuItem> WalkInOrderModel::ensureItemDetails(WalkInMenuItem item)
{
    if (item.hasConfigurationPayload)
        co_return item;
    QPointer<WalkInOrderModel> self(this);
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

void WalkInOrderModel::setSearchText(const QString &text)
{
    const QString query = text.trimmed();
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT changed();
}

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

void WalkInOrderModel::setComposerState(const std::function<void(WalkInComposer &)> &change)
{
    if (m_closed)
        return;
    change(m_composer);
    ++m_composerRevision;
    Q_EMIT composerChanged(m_composerRevision);
}

bool WalkInOrderModel::checkCurrentCartLine(const WalkInCartLine &line)
{
    if (lineMatchesCatalog(line, m_catalog.currentMenuItem(line.item.id)))
        return true;
    showWalkInError(menuChangedMessage(line));
    return false;
}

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

} // namespace walkin
