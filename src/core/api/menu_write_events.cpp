/*
 * Provides the single shared instances behind the menu write signal and the catalog read hooks.
 */
#include "api/menu_write_events.h"
#include "api/menu_catalog_reads.h"

MenuWriteEvents &MenuWriteEvents::instance()
{
    // Allocated and never deleted, so the object survives static destruction and can still be
    // reached while the program exits.
    static MenuWriteEvents *events = new MenuWriteEvents();
    return *events;
}

MenuCatalogReads &MenuCatalogReads::instance()
{
    static MenuCatalogReads reads;
    return reads;
}
