#pragma once

#include "app_export.h"
#include "models/bulk_item_move_request.h"
#include "models/bulk_item_move_result.h"
#include "api/admin_api_service.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The menu item endpoints as screens reach them. Stateless. Every write but the item order
// inside a category (the menu screen signals that one itself) is followed, once it has
// succeeded, by MenuWriteEvents (the catalog refresh service marks the change).
class APP_EXPORT MenuApiHandler
{
public:
    static MenuApiHandler &instance();

    // The scope's item maps; with `active`, only those whose "isActive" (missing or null counts
    // as true) equals it.
    QCoro::Task<QList<bj::object>> fetchMenuItems(QString accessToken, AdminApiService::MenuScope scope,
                                                  std::optional<bool> active = std::nullopt,
                                                  bool forceRefresh = false);
    // A branch id that is not a UUID is refused ("A valid branch is required to load menu items.").
    QCoro::Task<QList<bj::object>> fetchMenuItemsSnapshot(QString accessToken, AdminApiService::MenuScope scope,
                                                          bool forceRefresh);
    QCoro::Task<bj::object> fetchMenuItemById(QString accessToken, AdminApiService::MenuScope scope, QString itemId);

    QCoro::Task<bj::object> setItemFeatured(QString accessToken, AdminApiService::MenuItemFlagInput input);
    QCoro::Task<bj::object> setItemAvailability(QString accessToken, AdminApiService::MenuItemFlagInput input);
    // Signals nothing.
    QCoro::Task<bj::object> replaceCategoryItemDisplayOrder(QString accessToken, std::optional<QString> branchId,
                                                            QString categoryId, QStringList itemIds);
    // A confirmation that fails its checks signals nothing.
    QCoro::Task<BulkItemMoveResult> bulkMoveItems(QString accessToken, BulkItemMoveRequest request);
    QCoro::Task<void> deleteMenuItem(QString accessToken, QString itemId);
    QCoro::Task<bj::object> createMenuItemMultipart(QString accessToken, AdminApiService::MenuItemUpload upload);
    // An image without a file name goes as "item.png".
    QCoro::Task<bj::object> updateMenuItemMultipart(QString accessToken, bj::object item, QString itemId,
                                                    std::optional<QByteArray> imageBytes = std::nullopt,
                                                    QString imageFileName = QStringLiteral("item.png"),
                                                    QList<AdminMultipartFilePart> optionImageFiles = {});
    QCoro::Task<bj::object> upsertBranchItemOverride(QString accessToken, AdminApiService::BranchItemOverrideInput input);

private:
    MenuApiHandler() = default;
};
