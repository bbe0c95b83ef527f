/*
 * Works out which categories a set of menu items may move to and passes the move itself to the API
 * handlers. move, destinations and subcategories each await token() first, so a missing permission
 * or session ends the call with an AdminApiException before menu data is requested. destinations
 * then loads categories brand by brand, filters them and merges them into one table by id, while
 * subcategories filters a single fetched list. Parameters are taken by value because these
 * coroutines suspend and may outlive the caller's arguments.
 */
#include "services/item_move_service.h"

#include "api/admin_api_core.h"
#include "api/category_api_handler.h"
#include "api/menu_api_handler.h"
#include "services/admin_access.h"
#include "services/admin_menu_catalog_service.h"
#include "services/admin_session.h"
#include "utils/ordered_map.h"

#include <algorithm>

QCoro::Task<QString> ItemMoveService::token()
{
    // The role is checked before the session, so a user without branch access gets 403 whether or
    // not a token could be had.
    if (!AdminAccess::canSelectBranch())
        throw AdminApiException(QStringLiteral("You do not have access to move items."), 403);
    QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!token)
        throw AdminApiException(QStringLiteral("Please sign in again."), 401);
    co_return *token;
}

QCoro::Task<BulkItemMoveResult> ItemMoveService::move(BulkItemMoveRequest request)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<BulkItemMoveResult> moving = MenuApiHandler::instance().bulkMoveItems(accessToken, std::move(request));
    co_return co_await std::move(moving);
}

QCoro::Task<QList<ItemMoveCategory>> ItemMoveService::destinations(QList<std::optional<QString>> brandIds)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    OrderedMap<QString, ItemMoveCategory> table;
    // The loads run one after another, and an empty list gives no destinations. std::as_const
    // keeps the loop from detaching the list.
    for (const std::optional<QString> &brandId : std::as_const(brandIds)) {
        QCoro::Task<QList<bj::object>> loading = AdminMenuCatalogService::instance().loadCategories(accessToken, brandId, true, std::nullopt);
        const QList<bj::object> categories = co_await std::move(loading);
        for (const bj::object &category : categories) {
            // "isActive" wins over "active", which is read only when the first is missing or null.
            // With neither present the category counts as active; a value that is not a boolean,
            // such as 1, counts as inactive.
            const bj::value *active = category.if_contains("isActive");
            if (!active || active->is_null())
                active = category.if_contains("active");
            const bool isActive = !active || active->is_null() || (active->is_bool() && active->as_bool());
            if (!isActive)
                continue;
            const bj::value *idValue = category.if_contains("id");
            const QString id = idValue && !idValue->is_null() ? jsonread::text(idValue) : QString();
            if (id.isEmpty())
                continue;
            const bj::value *brandValue = category.if_contains("brandId");
            if (brandValue && !brandValue->is_null()) {
                const QString brand = jsonread::text(brandValue);
                // For items of brands A and A, a category of A passes; for A and B, or A and an
                // item without a brand, it is dropped.
                const bool allOfThatBrand = std::all_of(brandIds.cbegin(), brandIds.cend(), [&](const std::optional<QString> &b) {
                    return b && *b == brand;
                });
                if (!allOfThatBrand)
                    continue;
            }
            const bj::value *nameValue = category.if_contains("name");
            // Keyed by id, so a category returned for several brands is listed once. A missing
            // name becomes empty and sorts first.
            table.insert(id, ItemMoveCategory{id, nameValue && !nameValue->is_null() ? jsonread::text(nameValue) : QString()});
        }
    }
    QList<ItemMoveCategory> sorted = table.values();
    // Upper case sorts before lower case, so "Zebra" comes before "apple"; equal names keep their
    // table order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ItemMoveCategory &a, const ItemMoveCategory &b) {
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    co_return sorted;
}

QCoro::Task<QList<MenuSubcategory>> ItemMoveService::subcategories(QString categoryId)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> fetching = CategoryApiHandler::instance().fetchSubcategories(accessToken, categoryId, false);
    const QList<bj::object> maps = co_await std::move(fetching);
    QList<MenuSubcategory> active;
    for (const bj::object &map : maps) {
        MenuSubcategory subcategory = MenuSubcategory::fromMap(map);
        if (subcategory.isActive)
            active.append(std::move(subcategory));
    }
    co_return active;
}
