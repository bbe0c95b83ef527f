#pragma once

#include "app_export.h"
#include "models/admin_app_version_info.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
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

using VersionEndpointReader = std::function<QCoro::Task<bj::object>()>;
using VersionManifestReader = std::function<QCoro::Task<std::optional<bj::object>>()>;

// The merged version rule: the endpoint's answer, overlaid by the manifest when the manifest
// holds a rule. Either source may fail alone; when neither gives anything the call fails with
// AdminApiException "Update information is unavailable.".
APP_EXPORT QCoro::Task<AdminAppVersionInfo> loadAdminUpdateInfo(VersionEndpointReader endpointReader,
                                                                VersionManifestReader manifestReader = {});
