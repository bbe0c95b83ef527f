#pragma once

#include "app_export.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

// One bar of an analytics bar list: the magnitude of `value` is drawn.
struct APP_EXPORT AnalyticsBarEntry {
    QString label;
    QString valueText;
    QString detail;
    double value = 0;
    std::function<void()> onTap;
};

// What an analytics error notice says about a failure.
struct APP_EXPORT AnalyticsNoticeText {
    QString title;
    QString body;
    QStringList fieldLines;
};

// Server messages and field errors go through the production cleaning, so no token or trace
// is shown and nothing runs past 500 characters.
APP_EXPORT AnalyticsNoticeText analyticsNoticeText(std::exception_ptr error);

// Columns of an analytics tile grid: as many minimum-width tiles as fit, 1 to min(4, tiles).
APP_EXPORT int analyticsTileColumns(double availableWidth, double minimumTileWidth, double textScale, int tiles);
