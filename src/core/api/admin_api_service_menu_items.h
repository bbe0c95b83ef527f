#pragma once

// Menu item reads (the sync and the paged list) and writes (definitions in
// admin_api_service_menu_items.cpp).
// Ids go into the path as one encoded segment each; ids documented as UUIDs are checked
// and trimmed first. JSON exchanges have a 30 s limit, a sync page 60 s; multipart uploads
// only the transport's own. Local refusals are AdminApiExceptions without status (the bulk
// move's carries 400). These methods never signal a menu change: the facades
// CategoryApiHandler and MenuApiHandler do, after a write succeeded.
// The value types live in models/ (admin_menu_sync.h, bulk_item_move_request.h,
// bulk_item_move_result.h); include them where these methods are called.

#include "api/admin_api_core.h"

class APP_EXPORT AdminMenuItemEndpoints : public virtual AdminApiCore
{
public:
    static constexpr std::chrono::seconds menuSyncPageLimit{60};
    // A sync pass ends when the server says so; this bounds one that never does (50 items a page).
    static constexpr int menuSyncMaxPagesPerPass = 2000;
    // The paged item list never asks for more pages than this.
    static constexpr int menuItemsMaxPages = 200;

    // A branch and brand scope. Values that are not UUIDs are left out of queries (the sync
    // refuses them instead).
    struct MenuScope {
        std::optional<QString> branchId;
        std::optional<QString> brandId;
    };
    // Called between two sync pages with every item gathered so far.
    using MenuItemsPreview = std::function<void(const QList<bj::object> &items)>;

    // Menu item reads. The sync downloads a snapshot (no checkpoint) or the changes since a
    // checkpoint, page by page with server cursors, and recovers once from a 409 by reloading
    // everything.
    QCoro::Task<struct AdminMenuSync> fetchMenuItemsSync(QString accessToken, MenuScope scope,
                                                         std::optional<QString> checkpoint = std::nullopt,
                                                         MenuItemsPreview onPreview = nullptr);
    // The paged list, for servers without the sync: at most menuItemsMaxPages pages, a repeated
    // page ends it.
    QCoro::Task<QList<bj::object>> fetchMenuItems(QString accessToken, MenuScope scope);
    // The sync's items; a branch id that is not a UUID is refused.
    QCoro::Task<QList<bj::object>> fetchMenuItemsSnapshot(QString accessToken, MenuScope scope);
    QCoro::Task<bj::object> fetchMenuItemById(QString accessToken, MenuScope scope, QString itemId);

    // Menu item writes.
    struct MenuItemFlagInput {
        std::optional<QString> branchId;
        bool value = false; // featured, or available
        QString itemId;
        QString scope; // "BRANCH" (branch id required) or the whole tenant
    };
    // Scope trimmed and upper-cased; anything but "BRANCH" is sent as "TENANT".
    QCoro::Task<bj::object> setItemFeatured(QString accessToken, MenuItemFlagInput input);
    // Scope sent exactly as given; only the exact text "BRANCH" needs the branch id.
    QCoro::Task<bj::object> setItemAvailability(QString accessToken, MenuItemFlagInput input);
    // Always for one branch: category, branch and every item id must be UUIDs, items distinct.
    QCoro::Task<bj::object> replaceCategoryItemDisplayOrder(QString accessToken, std::optional<QString> branchId,
                                                            QString categoryId, QStringList itemIds);
    // Throws ItemMoveTypeError / ItemMoveFormatError (bulk_item_move_result.h) when the server's
    // confirmation is malformed or does not match the request; the items may have moved then.
    QCoro::Task<struct BulkItemMoveResult> bulkMoveItems(QString accessToken, struct BulkItemMoveRequest request);
    QCoro::Task<void> deleteMenuItem(QString accessToken, QString itemId);
    struct MenuItemUpload {
        bj::object item; // the editor's write map
        std::optional<QByteArray> imageBytes;
        QString imageFileName;
        QList<AdminMultipartFilePart> optionImageFiles;
    };
    // A create needs a category UUID; an update may leave it out.
    QCoro::Task<bj::object> createMenuItemMultipart(QString accessToken, MenuItemUpload upload);
    QCoro::Task<bj::object> updateMenuItemMultipart(QString accessToken, QString itemId, MenuItemUpload upload);
    struct BranchItemOverrideInput {
        QString branchId;
        bj::object fields; // null values are dropped at every depth
        std::optional<QByteArray> imageBytes;
        QString imageFileName;
        QString itemId;
    };
    QCoro::Task<bj::object> upsertBranchItemOverride(QString accessToken, BranchItemOverrideInput input);

protected:
    AdminMenuItemEndpoints() = default;
};
