#include "services/menu_stock_warmup_service.h"

#include "services/admin_menu_catalog_service.h"
#include "services/session_steps.h"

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

namespace {

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_warmupSessionSteps = [] {
    SessionSteps &steps = SessionSteps::instance();
    steps.resetMenuWarmup = [] { MenuStockWarmupService::instance().resetForSessionChange(); };
    return true;
}();

} // namespace
