#include "utils/rider_timeline_calendar.h"

#include "platform/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// Whether the time-zone database holds exactly this name: QTimeZone also takes the empty name
// (the system zone), offsets ("UTC+05:00") and POSIX rules ("ABC5"), and its list of available
// ids leaves out the database's links ("Asia/Calcutta").
bool calendarDatabaseHasZone(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.split(u'/').contains(QStringLiteral("..")))
        return false;
    const QString tzDir = qEnvironmentVariableIsEmpty("TZDIR") ? QStringLiteral("/usr/share/zoneinfo")
                                                               : qEnvironmentVariable("TZDIR");
    if (QDir(tzDir).exists())
        return QFileInfo(tzDir + u'/' + name).isFile();
    return QTimeZone::isTimeZoneIdAvailable(name.toUtf8());
}

} // namespace

UnknownTimeZoneError::UnknownTimeZoneError(const QString &name)
    : std::runtime_error(QString(QStringLiteral("Unknown time zone: \"") + name + u'"').toStdString()), m_name(name)
{
}

QTimeZone RiderTimelineCalendar::zone(const QString &name)
{
    // Looking a zone up reads its rules from disk; repaints ask for the same few zones again
    // and again.
    static QHash<QString, QTimeZone> known;
    if (const auto found = known.constFind(name); found != known.cend())
        return *found;
    const QByteArray id = name.toUtf8();
    if (!calendarDatabaseHasZone(name))
        throw UnknownTimeZoneError(name);
    const QTimeZone zone(id);
    if (!zone.isValid() || zone.id() != id)
        throw UnknownTimeZoneError(name);
    known.insert(name, zone);
    return zone;
}

QDateTime RiderTimelineCalendar::local(const QDateTime &value, const QString &zoneName)
{
    return value.toTimeZone(zone(zoneName));
}

std::pair<QDateTime, QDateTime> RiderTimelineCalendar::bounds(const std::optional<QDateTime> &day,
                                                              const QString &range, const QString &zoneName)
{
    const QTimeZone tz = zone(zoneName);
    const QDateTime reference = day ? *day : Clock::instance().nowDateTime().toTimeZone(tz);
    const int shift = !day && range == u"YESTERDAY" ? -1 : 0;
    // Calendar arithmetic, so a month or year boundary rolls over.
    const QDate first = reference.date().addDays(shift);
    const QDateTime start(first, QTime(0, 0), tz);
    const QDateTime end(first.addDays(1), QTime(0, 0), tz);
    return {start.toUTC(), end.toUTC()};
}
