#pragma once

#include "app_export.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <stdexcept>

// A zone name the time-zone database does not hold.
class APP_EXPORT UnknownTimeZoneError : public std::runtime_error
{
public:
    explicit UnknownTimeZoneError(const QString &zoneName);
};

// Business wall clocks: IANA zone names turned into zone-aware times. There is no fallback
// zone here; callers apply their own defaults.
class APP_EXPORT RiderTimelineCalendar
{
public:
    // The zone of that exact name (no trimming, no case change); UnknownTimeZoneError otherwise.
    static QTimeZone zone(const QString &zoneName);
    // The same instant as seen in that zone.
    static QDateTime local(const QDateTime &instant, const QString &zoneName);
};
