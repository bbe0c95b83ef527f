// The update manifest and the back end's version answer: each read as this build's platform
// reads it, merged both ways, and compared with this build's version.
#include "fuzz_support.h"
#include "models/admin_app_version_info.h"
#include "utils/helper/version_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::object> map = fuzz::object(data, size);
    if (!map)
        return 0;
    const AdminAppVersionInfo endpoint = AdminAppVersionInfo::fromMap(*map, true);
    const AdminAppVersionInfo manifest = AdminAppVersionInfo::fromMap(*map);
    for (const AdminAppVersionInfo &info : {endpoint, manifest}) {
        FUZZ_CHECK(info.minimumVersion == info.minimumVersion.trimmed());
        FUZZ_CHECK(info.downloadUrl == info.downloadUrl.trimmed());
        (void)info.hasVersionRule();
        (void)info.hasLaunchTarget();
        (void)VersionHelper::isBelowMinimum(QStringLiteral(KORVELIN_APP_VERSION), info.minimumVersion);
        (void)VersionHelper::isBelowMinimum(info.latestVersion, info.minimumVersion);
    }
    const AdminAppVersionInfo merged = endpoint.merge(manifest);
    FUZZ_CHECK(merged.forceUpdate == (endpoint.forceUpdate || manifest.forceUpdate));
    FUZZ_CHECK(merged.merge(merged) == merged);
    return 0;
}
