/*
 * Answers the battery-optimization question with a fixed true, without asking the system.
 */
#include "services/android_keep_alive_service.h"

AndroidKeepAliveService &AndroidKeepAliveService::instance()
{
    static AndroidKeepAliveService service;
    return service;
}

QCoro::Task<bool> AndroidKeepAliveService::isIgnoringBatteryOptimizations()
{
    co_return true;
}
