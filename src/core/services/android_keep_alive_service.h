#pragma once

#include "app_export.h"

#include <QCoroTask>

// Keeping the process alive in the background is a phone's concern; on the desktop nothing
// ever stops the console to save power, so the answer is always "already exempt".
class APP_EXPORT AndroidKeepAliveService
{
public:
    static AndroidKeepAliveService &instance();

    QCoro::Task<bool> isIgnoringBatteryOptimizations();

private:
    AndroidKeepAliveService() = default;
};
