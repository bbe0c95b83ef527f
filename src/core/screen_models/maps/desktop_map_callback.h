#pragma once

#include "app_export.h"

#include <QString>
#include <QUrl>

#include <optional>

enum class DesktopMapCallbackKind { ready,
                                    marker };

// What the hosted page tells the console by navigating to a "korvelin-admin://map/..." URL.
struct APP_EXPORT DesktopMapCallback {
    DesktopMapCallbackKind kind = DesktopMapCallbackKind::ready;
    QString markerType;
    QString markerId;
};

// "korvelin-admin://map/ready", or ".../marker?type=T&id=I" with both values not blank; scheme
// and host in any case, the path word exactly. Anything else is not a callback.
APP_EXPORT std::optional<DesktopMapCallback> parseDesktopMapCallback(const QUrl &url);
