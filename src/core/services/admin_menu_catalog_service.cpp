#include "services/admin_menu_catalog_service.h"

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
