/*
 * Keeps one process-wide flag, on at start, for callers to consult.
 */
#include "theme/app_motion.h"

namespace {
bool g_animationsEnabled = true;
}

bool AppMotion::animationsEnabled()
{
    return g_animationsEnabled;
}

void AppMotion::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}
