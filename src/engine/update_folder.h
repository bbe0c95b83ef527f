#pragma once

#include "engine_export.h"

#include <QString>

// The folder where the application library downloads installers and from which the
// runner alone agrees to open them. It is private to the user (mode 0700) inside the
// user's runtime directory, or the application's cache directory when there is no
// runtime directory: the system temporary directory is shared by every user, so a
// file there could have been planted by someone else. Created when missing; the path
// is returned even when creating it failed, so callers fail on use, not here.
KORVELIN_ENGINE_EXPORT QString sharedUpdateFolderPath();
