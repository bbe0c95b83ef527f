#include "services/admin_menu_catalog_service.h"
#include "services/session_steps.h"

AdminMenuCatalogService &AdminMenuCatalogService::instance()
{
    static AdminMenuCatalogService service;
    return service;
}

QCoro::Task<void> AdminMenuCatalogService::clearSavedCatalogs()
{
    // Nothing is saved yet: the catalog cache files arrive with the cache.
    co_return;
}

void AdminMenuCatalogService::resetForSessionChange()
{
}

namespace {

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_catalogSessionSteps = [] {
    SessionSteps &steps = SessionSteps::instance();
    steps.clearSavedMenuCatalogs = [] { return AdminMenuCatalogService::instance().clearSavedCatalogs(); };
    return true;
}();

} // namespace
