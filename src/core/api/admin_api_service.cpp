/*
 * Builds the one client on the first call; later calls share it.
 */
#include "api/admin_api_service.h"

AdminApiService &AdminApiService::instance()
{
    static AdminApiService service;
    return service;
}
