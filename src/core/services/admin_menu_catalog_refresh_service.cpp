/*
 * Gives each reported menu change a new revision number and passes it on by signal; the first call
 * of instance() also ties the shared object to MenuWriteEvents.
 */
#include "services/admin_menu_catalog_refresh_service.h"

#include "api/menu_write_events.h"

AdminMenuCatalogRefreshService &AdminMenuCatalogRefreshService::instance()
{
    static AdminMenuCatalogRefreshService service;
    static const bool followsMenuWrites = [] {
        QObject::connect(&MenuWriteEvents::instance(), &MenuWriteEvents::menuWritten, &service,
                         &AdminMenuCatalogRefreshService::markChanged, Qt::DirectConnection);
        return true;
    }();
    Q_UNUSED(followsMenuWrites);
    return service;
}

void AdminMenuCatalogRefreshService::markChanged()
{
    // Raised before the signals go out, so a slot that reads revision() sees the number it was
    // sent.
    ++m_revision;
    Q_EMIT catalogInvalidated(m_revision);
    Q_EMIT changes(m_revision);
}

void AdminMenuCatalogRefreshService::markSynced()
{
    ++m_revision;
    Q_EMIT changes(m_revision);
}
