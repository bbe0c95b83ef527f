#include "services/admin_appearance_service.h"
#include "theme/appearance_source.h"

namespace {

// Binds the theme to the appearance service as the library loads, so every window (and every
// test) draws in the chosen appearance without the theme knowing the service.
[[maybe_unused]] const bool g_appearanceBound = [] {
    setAppearanceSource([] { return AdminAppearanceService::instance().settings(); });
    return true;
}();

} // namespace
