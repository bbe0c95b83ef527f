#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The application-version call of the update check; works before anyone is signed in.
class APP_EXPORT AppVersionApiHandler
{
public:
    static AppVersionApiHandler &instance();

    // The answer object of "/api/v1/app-versions/admin" (its "minimumVersion" checked).
    QCoro::Task<bj::object> fetchAdminAppVersionInfo(std::optional<QString> tenantId);

private:
    AppVersionApiHandler() = default;
};
