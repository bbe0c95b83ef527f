#include "services/admin_menu_catalog_refresh_service.h"

AdminMenuCatalogRefreshService &AdminMenuCatalogRefreshService::instance()
{
    static AdminMenuCatalogRefreshService service;
    return service;
}

void AdminMenuCatalogRefreshService::markChanged()
{
    ++m_changeCount;
    Q_EMIT catalogInvalidated(m_changeCount);
    Q_EMIT changes(m_changeCount);
}
