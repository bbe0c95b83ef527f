/*
 * Holds one shared instance, created on first use, whose coroutine completes immediately.
 */
#include "services/update_service.h"

UpdateService &UpdateService::instance()
{
    static UpdateService service;
    return service;
}

QCoro::Task<void> UpdateService::checkForUpdate(AppNavigatorKey &, bool)
{
    co_return;
}
