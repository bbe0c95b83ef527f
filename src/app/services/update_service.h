#pragma once

#include "app_export.h"

#include <QCoroTask>

class AppNavigatorKey;

// Looks for a newer version of the console and offers it. The check itself is not part of
// this build yet: a call completes at once and shows nothing.
class APP_EXPORT UpdateService
{
public:
    static UpdateService &instance();

    // `force` re-checks even when a check already ran in this process.
    QCoro::Task<void> checkForUpdate(AppNavigatorKey &navigatorKey, bool force = false);
};
