/*
 * Holds one process-wide appearance callback and asks it anew on every read, giving default
 * settings while none is bound.
 */
#include "theme/appearance_source.h"

namespace {

AppearanceSource &source()
{
    static AppearanceSource current;
    return current;
}

} // namespace

void setAppearanceSource(AppearanceSource newSource)
{
    source() = std::move(newSource);
}

AdminAppearanceSettings currentAppearance()
{
    const AppearanceSource &read = source();
    return read ? read() : AdminAppearanceSettings();
}
