#include "api/app_version_api_handler.h"

#include "api/admin_api_service.h"

AppVersionApiHandler &AppVersionApiHandler::instance()
{
    static AppVersionApiHandler handler;
    return handler;
}

QCoro::Task<bj::object> AppVersionApiHandler::fetchAdminAppVersionInfo(std::optional<QString> tenantId)
{
    return AdminApiService::instance().fetchAdminAppVersionInfo(std::move(tenantId));
}
