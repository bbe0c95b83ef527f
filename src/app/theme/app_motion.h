#pragma once

#include "app_export.h"

// The one switch for decorative animation (page transitions, shimmer): tests and a
// reduced-motion preference turn it off, and every animated widget then jumps straight
// to its end state.
class APP_EXPORT AppMotion
{
public:
    static bool animationsEnabled();
    static void setAnimationsEnabled(bool enabled);
};
