#pragma once

#include "app_export.h"

#include <QObject>

// The marketplace order monitor. So far only its change stream exists: branch-order actions
// tell the marketplace views to reload through it.
class APP_EXPORT MarketplaceOrderMonitoringService : public QObject
{
    Q_OBJECT
public:
    static MarketplaceOrderMonitoringService &instance();

    // Adds one event to the change stream; listeners hear it after the caller returns.
    static void invalidate();

Q_SIGNALS:
    // The marketplace orders may have changed: reload them.
    void changed();

private:
    MarketplaceOrderMonitoringService() = default;
};
