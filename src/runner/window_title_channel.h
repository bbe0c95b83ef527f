#pragma once

#include "engine/method_channel.h"

#include <QPointer>
#include <QWidget>

inline const QString windowTitleChannelName = QStringLiteral("com.korvelin.admin/window");

// Answers "setTitle" for `window`, which it holds weakly: once the window is gone,
// valid calls still succeed and change nothing.
MethodCallHandler windowTitleCallHandler(QPointer<QWidget> window);
