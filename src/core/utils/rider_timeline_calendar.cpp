/*
 * Resolves a zone name to a time zone and converts instants into it, throwing when the name cannot
 * be resolved.
 */
#include "utils/rider_timeline_calendar.h"

UnknownTimeZoneError::UnknownTimeZoneError(const QString &zoneName)
    : std::runtime_error(QString(QStringLiteral("Location not found: ") + zoneName).toStdString())
{
}

QTimeZone RiderTimelineCalendar::zone(const QString &zoneName)
{
    const QByteArray id = zoneName.toUtf8();
    if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id))
        throw UnknownTimeZoneError(zoneName);
    QTimeZone result(id);
    // An ID can be listed and still fail to load, so the built zone is checked as well.
    if (!result.isValid())
        throw UnknownTimeZoneError(zoneName);
    return result;
}

QDateTime RiderTimelineCalendar::local(const QDateTime &instant, const QString &zoneName)
{
    const QTimeZone target = zone(zoneName);
    return instant.toUTC().toTimeZone(target);
}
