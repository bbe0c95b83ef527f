#pragma once

#include "app_export.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <stdexcept>
#include <utility>

// A time-zone name that the time-zone database does not hold exactly (also the empty name).
class APP_EXPORT UnknownTimeZoneError : public std::runtime_error
{
public:
    explicit UnknownTimeZoneError(const QString &name);
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

// Zone-aware times for IANA zone names ("Asia/Karachi"): the zone itself, an instant on the
// zone's wall clock, and the half-open window of one calendar day of the zone. Names match
// exactly (case-sensitive, never trimmed); callers apply their own default zone. UI thread only.
class APP_EXPORT RiderTimelineCalendar
{
public:
    RiderTimelineCalendar() = delete;

    // UnknownTimeZoneError for a name no zone has.
    static QTimeZone zone(const QString &name);
    // The same instant, read on the named zone's wall clock.
    static QDateTime local(const QDateTime &value, const QString &zoneName);
    // [start, end) in UTC of one day of the zone: the date `day` itself reports (its own
    // calendar date, UTC or local or zoned), else today on the zone's wall clock at the
    // clock's now, or yesterday for exactly "YESTERDAY". 23 or 25 hours long on the days
    // clocks change.
    static std::pair<QDateTime, QDateTime> bounds(const std::optional<QDateTime> &day, const QString &range,
                                                  const QString &zoneName);
};
