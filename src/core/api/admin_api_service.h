#pragma once

// The REST client of the console: the header callers include. Each area's endpoint methods are
// declared in their own header (admin_api_service_<area>.h) and defined beside it; the shared
// transport, send path and decoders are in admin_api_core.h. Call them through the one instance:
// AdminApiService::instance().someEndpoint(accessToken, ...).

#include "api/admin_api_core.h"
#include "api/admin_api_service_auth.h"
#include "api/admin_api_service_branches.h"
#include "api/admin_api_service_orders.h"
#include "api/admin_api_service_dashboard.h"
#include "api/admin_api_service_delivery.h"
#include "api/admin_api_service_settings.h"
#include "api/admin_api_service_marketplace_config.h"
#include "api/admin_api_service_promotions.h"
#include "api/admin_api_service_menu.h"
#include "api/admin_api_service_menu_items.h"
#include "api/admin_api_service_templates.h"

class APP_EXPORT AdminApiService : public AdminAuthEndpoints,
                                   public AdminBranchEndpoints,
                                   public AdminOrderEndpoints,
                                   public AdminDashboardEndpoints,
                                   public AdminDeliveryEndpoints,
                                   public AdminSettingsEndpoints,
                                   public AdminMarketplaceConfigEndpoints,
                                   public AdminPromotionEndpoints,
                                   public AdminCategoryEndpoints,
                                   public AdminMenuItemEndpoints,
                                   public AdminOptionTemplateEndpoints
{
public:
    static AdminApiService &instance();

private:
    AdminApiService() = default;
};
