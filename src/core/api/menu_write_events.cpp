#include "api/menu_write_events.h"

MenuWriteEvents &MenuWriteEvents::instance()
{
    static MenuWriteEvents *events = new MenuWriteEvents();
    return *events;
}
