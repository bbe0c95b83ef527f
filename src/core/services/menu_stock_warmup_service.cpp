#include "services/menu_stock_warmup_service.h"

#include "services/admin_menu_catalog_service.h"

MenuStockWarmupService &MenuStockWarmupService::instance()
{
    static MenuStockWarmupService service;
    return service;
}

void MenuStockWarmupService::resetForSessionChange()
{
    ++m_generation;
    m_running = false;
    m_warmedScope.clear();
    AdminMenuCatalogService::instance().resetForSessionChange();
}

QCoro::Task<void> MenuStockWarmupService::warmup(QWidget *)
{
    co_return;
}
