/*
 * Gives callers one entry point for reading and changing menu items, with the requests themselves
 * made by AdminApiService. The item list comes from the loader registered in MenuCatalogReads when
 * there is one, and otherwise straight from the service; filtering by active state happens here,
 * on the loaded list. Most writes pass the service's task through announcedMenuWrite, while the
 * single-item read is returned as it is.
 */
#include "api/menu_api_handler.h"
#include "api/admin_api_service.h"

#include "api/menu_catalog_reads.h"
#include "api/menu_write_events.h"
#include "models/admin_menu_sync.h"
#include "utils/helper/uuid_helper.h"

namespace {

AdminApiService &adminApi()
{
    return AdminApiService::instance();
}

// Only an explicit false makes an item inactive. A missing or null flag counts as active, and so
// does one of another type, such as the number 0 or the text "false".
bool isActive(const bj::object &item)
{
    const bj::value *active = item.if_contains("isActive");
    if (!active || active->is_null())
        return true;
    return active->is_bool() ? active->as_bool() : true;
}

} // namespace

MenuApiHandler &MenuApiHandler::instance()
{
    static MenuApiHandler handler;
    return handler;
}

QCoro::Task<QList<bj::object>> MenuApiHandler::fetchMenuItems(QString accessToken, AdminApiService::MenuScope scope,
                                                              std::optional<bool> active, bool forceRefresh)
{
    QList<bj::object> items;
    // The loader is optional and is tested before use. Only this route honours forceRefresh; the
    // direct call below takes no such argument.
    if (const MenuCatalogReads::LoadItems &cached = MenuCatalogReads::instance().loadItems) {
        QCoro::Task<QList<bj::object>> load = cached(accessToken, scope, forceRefresh);
        items = co_await std::move(load);
    } else {
        QCoro::Task<AdminMenuSync> sync = adminApi().fetchMenuItemsSync(accessToken, scope);
        AdminMenuSync result = co_await std::move(sync);
        items = std::move(result.items);
    }
    // No filter was asked for, so active and inactive items are returned together.
    if (!active)
        co_return items;
    QList<bj::object> kept;
    for (const bj::object &item : items) {
        // With the filter set to false, only items that say isActive false are kept; an item
        // without the flag appears under true.
        if (isActive(item) == *active)
            kept.append(item);
    }
    co_return kept;
}

// Loads the complete list for one branch, inactive items included, since no active filter is
// passed on.
QCoro::Task<QList<bj::object>> MenuApiHandler::fetchMenuItemsSnapshot(QString accessToken,
                                                                      AdminApiService::MenuScope scope,
                                                                      bool forceRefresh)
{
    // Checked before the load starts, so a missing or malformed branch id costs no request. The
    // exception reaches the caller when the task is awaited.
    if (!UuidHelper::isUuid(scope.branchId))
        throw AdminApiException(QStringLiteral("A valid branch is required to load menu items."));
    QCoro::Task<QList<bj::object>> items = fetchMenuItems(std::move(accessToken), std::move(scope), std::nullopt, forceRefresh);
    co_return co_await std::move(items);
}

QCoro::Task<bj::object> MenuApiHandler::fetchMenuItemById(QString accessToken, AdminApiService::MenuScope scope,
                                                          QString itemId)
{
    return adminApi().fetchMenuItemById(std::move(accessToken), std::move(scope), std::move(itemId));
}

// The service call starts first and its task is handed to announcedMenuWrite, whose task the
// caller then awaits; the other announced writes follow the same pattern.
QCoro::Task<bj::object> MenuApiHandler::setItemFeatured(QString accessToken, AdminApiService::MenuItemFlagInput input)
{
    return announcedMenuWrite(adminApi().setItemFeatured(std::move(accessToken), std::move(input)));
}

QCoro::Task<bj::object> MenuApiHandler::setItemAvailability(QString accessToken, AdminApiService::MenuItemFlagInput input)
{
    return announcedMenuWrite(adminApi().setItemAvailability(std::move(accessToken), std::move(input)));
}

QCoro::Task<bj::object> MenuApiHandler::replaceCategoryItemDisplayOrder(QString accessToken,
                                                                        std::optional<QString> branchId,
                                                                        QString categoryId, QStringList itemIds)
{
    return adminApi().replaceCategoryItemDisplayOrder(std::move(accessToken), std::move(branchId), std::move(categoryId),
                                                      std::move(itemIds));
}

QCoro::Task<BulkItemMoveResult> MenuApiHandler::bulkMoveItems(QString accessToken, BulkItemMoveRequest request)
{
    return announcedMenuWrite(adminApi().bulkMoveItems(std::move(accessToken), std::move(request)));
}

QCoro::Task<void> MenuApiHandler::deleteMenuItem(QString accessToken, QString itemId)
{
    return announcedMenuWrite(adminApi().deleteMenuItem(std::move(accessToken), std::move(itemId)));
}

QCoro::Task<bj::object> MenuApiHandler::createMenuItemMultipart(QString accessToken, AdminApiService::MenuItemUpload upload)
{
    return announcedMenuWrite(adminApi().createMenuItemMultipart(std::move(accessToken), std::move(upload)));
}

// Gathers the separate arguments into the upload structure that createMenuItemMultipart takes
// ready-made. The item id stays outside it and goes to the service on its own.
QCoro::Task<bj::object> MenuApiHandler::updateMenuItemMultipart(QString accessToken, bj::object item, QString itemId,
                                                                std::optional<QByteArray> imageBytes,
                                                                QString imageFileName,
                                                                QList<AdminMultipartFilePart> optionImageFiles)
{
    AdminApiService::MenuItemUpload upload;
    upload.item = std::move(item);
    upload.imageBytes = std::move(imageBytes);
    // A blank name is replaced by "item.png". Any other name is passed on exactly as given, since
    // the trimming serves only the test.
    upload.imageFileName = imageFileName.trimmed().isEmpty() ? QStringLiteral("item.png") : imageFileName;
    upload.optionImageFiles = std::move(optionImageFiles);
    return announcedMenuWrite(adminApi().updateMenuItemMultipart(std::move(accessToken), std::move(itemId), std::move(upload)));
}

QCoro::Task<bj::object> MenuApiHandler::upsertBranchItemOverride(QString accessToken,
                                                                 AdminApiService::BranchItemOverrideInput input)
{
    return announcedMenuWrite(adminApi().upsertBranchItemOverride(std::move(accessToken), std::move(input)));
}
