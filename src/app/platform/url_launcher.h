#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QUrl>

// Opens addresses with the desktop's default handlers. Web addresses go to the browser;
// other schemes first need a registered handler, because the desktop's opener reports
// success as soon as it starts, whether anything can take the address or not.
class APP_EXPORT UrlLauncher
{
public:
    virtual ~UrlLauncher();

    virtual QCoro::Task<bool> canOpen(QUrl url);
    // True when the address was handed to a handler.
    virtual QCoro::Task<bool> open(QUrl url);

    static UrlLauncher &instance();
    // Tests install a recording launcher; nullptr restores the desktop one.
    static void setInstance(UrlLauncher *launcher);
};
