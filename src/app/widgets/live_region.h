#pragma once

#include "app_export.h"

#include <QString>

class QWidget;

// Qt has no live-region API: an area that should be read out when it appears or changes
// (a loading notice, a status line) names itself with `text` and raises the alert and
// name-changed events that screen readers watch.
APP_EXPORT void announceLiveRegion(QWidget *region, const QString &text);
