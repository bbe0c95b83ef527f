/*
 * Fetches the version answer through the shared AdminApiService and separately folds an endpoint
 * answer and an optional manifest into one rule. The two sources are awaited in turn, endpoint
 * first, because the manifest is merged onto the endpoint's result.
 */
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

QCoro::Task<AdminAppVersionInfo> loadAdminUpdateInfo(VersionEndpointReader endpointReader,
                                                     VersionManifestReader manifestReader)
{
    AdminAppVersionInfo result;
    bool found = false;
    // The reader is called inside the try, so an empty endpointReader (std::bad_function_call)
    // counts as a failed endpoint too.
    try {
        auto reading = endpointReader();
        const bj::object answer = co_await std::move(reading);
        result = AdminAppVersionInfo::fromMap(answer, true);
        // Set only after parsing, so an answer that fromMap rejects by throwing counts as no
        // answer.
        found = true;
    } catch (...) {
        result = AdminAppVersionInfo();
    }
    if (manifestReader) {
        try {
            auto reading = manifestReader();
            const std::optional<bj::object> manifest = co_await std::move(reading);
            if (manifest) {
                const AdminAppVersionInfo fromManifest = AdminAppVersionInfo::fromMap(*manifest);
                // A manifest without a rule leaves found alone: after a failed endpoint the call
                // still throws below.
                if (fromManifest.hasVersionRule()) {
                    result = result.merge(fromManifest);
                    found = true;
                }
            }
        } catch (...) {
            // The endpoint's rule, if any, stands alone.
        }
    }
    if (!found)
        throw AdminApiException(QStringLiteral("Update information is unavailable."));
    co_return result;
}
