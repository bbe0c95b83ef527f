#pragma once

// The paths of the endpoints that services send through exchanges of their own (catalog
// transfers, data exports, business types, customer engagement, the back-end probe), declared
// here beside the endpoint methods so that every path the console calls is written in api/.
// Each service keeps its own limits, headers, failure texts and account checks.

#include "utils/api_path.h"

#include <QString>

struct ServiceEndpoints {
    // Answers signed-out clients too, so the reachability probe asks it.
    static ApiPath adminAppVersion() { return ApiPath("/api/v1/app-versions/admin"); }

    // Catalog transfers and the reads they browse with.
    static ApiPath tenantCapabilities() { return ApiPath("/api/v1/menu/tenant-capabilities"); }
    static ApiPath menuBrands() { return ApiPath("/api/v1/menu/brands"); }
    static ApiPath brandAssignments(const QString &brandId) { return menuBrands().id(brandId).lit("assignments"); }
    static ApiPath menuBranches() { return ApiPath("/api/v1/menu/branches"); }
    static ApiPath myBranches() { return ApiPath("/api/v1/menu/branches/me"); }
    static ApiPath menuCategories() { return ApiPath("/api/v1/menu/categories"); }
    static ApiPath categorySubcategories(const QString &categoryId) { return menuCategories().id(categoryId).lit("subcategories"); }
    static ApiPath menuItems() { return ApiPath("/api/v1/menu/items"); }
    // A catalog transfer or a branch-settings copy; its dry run with `preview`.
    static ApiPath catalogTransfer(bool branchSettings, bool preview)
    {
        ApiPath path("/api/v1/admin/catalog");
        path.lit(branchSettings ? "branch-settings/copy" : "transfers");
        if (preview)
            path.lit("preview");
        return path;
    }
    static ApiPath catalogTransferResult(const QString &transferId) { return ApiPath("/api/v1/admin/catalog/transfers").id(transferId); }

    // Data exports: POST starts a job, GET pages them; a job's own path adds its id.
    static ApiPath dataExports() { return ApiPath("/api/v1/admin/exports"); }

    // Business types.
    static ApiPath brandTypeTags() { return ApiPath("/api/v1/admin/brand-type-tags"); }

    // Customer engagement: the gateway joins its relative paths (these below) to the root.
    static ApiPath engagementRoot() { return ApiPath("/api/v1"); }
    static ApiPath branchHeadline(const QString &branchId) { return ApiPath("admin/branches").id(branchId).lit("headline"); }
    static ApiPath brandPreparationTime(const QString &brandId) { return ApiPath("menu/brands").id(brandId).lit("preparation-time"); }
    static ApiPath whatsappButton() { return ApiPath("admin/customer-app-settings/whatsapp-button"); }
    static ApiPath notificationPresets() { return ApiPath("admin/notifications/presets"); }
    static ApiPath notificationPreset(const QString &presetId) { return notificationPresets().id(presetId); }
    static ApiPath notificationPresetSend(const QString &presetId) { return notificationPreset(presetId).lit("send"); }
    static ApiPath notificationPresetDeliveries(const QString &presetId) { return notificationPreset(presetId).lit("deliveries"); }
    static ApiPath presetDelivery(const QString &deliveryId) { return ApiPath("admin/notifications/preset-deliveries").id(deliveryId); }
    static ApiPath notificationBroadcast() { return ApiPath("admin/notifications/broadcast"); }
    static ApiPath notificationBroadcasts() { return ApiPath("admin/notifications/broadcasts"); }
    static ApiPath notificationBroadcastRecord(const QString &broadcastId) { return notificationBroadcasts().id(broadcastId); }
    static ApiPath metaMarketing() { return ApiPath("admin/marketing/meta"); }
    static ApiPath metaMarketingActions() { return ApiPath("admin/marketing/meta/actions"); }
    static ApiPath metaMarketingInsights() { return ApiPath("admin/marketing/meta/insights"); }
};
