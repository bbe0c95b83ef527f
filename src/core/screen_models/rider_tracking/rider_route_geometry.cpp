#include "screen_models/rider_tracking/rider_route_geometry.h"

#include "utils/helper/local_time.h"

namespace {

constexpr qint64 kRiderRouteGapMs = 300'000;

std::optional<QDateTime> riderRouteTime(const bj::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // A non-text value is read by its text form, which never reads as a time.
    const QString text = value->is_string() ? qstr(value->get_string()).trimmed() : jsonread::text(value);
    const std::optional<LocalTime::IsoDateTime> parsed = LocalTime::parseIso8601(text);
    if (!parsed)
        return std::nullopt;
    // Times with a zone stay in UTC: they are only compared, and converting every row of a
    // long trail to local time on every reveal step cost more than the rest of the step.
    if (const std::optional<LocalTime::Microseconds> instant = parsed->instant())
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(instant->time_since_epoch()).count(), Qt::UTC);
    return parsed->toDisplayDateTime();
}

} // namespace

QSet<int> riderRouteSegmentStarts(const QList<bj::object> &rows)
{
    QSet<int> starts;
    for (int i = 1; i < rows.size(); ++i) {
        const bj::value *flag = rows.at(i).if_contains("segmentStart");
        const std::optional<QDateTime> previous = riderRouteTime(rows.at(i - 1).if_contains("capturedAt"));
        const std::optional<QDateTime> current = riderRouteTime(rows.at(i).if_contains("capturedAt"));
        if ((flag && flag->is_bool() && flag->get_bool()) || !previous || !current
            || previous->msecsTo(*current) > kRiderRouteGapMs || *current < *previous)
            starts.insert(i);
    }
    return starts;
}

QList<QList<GeoPoint>> splitRiderRoute(const QList<GeoPoint> &points, const QSet<int> &starts)
{
    QList<QList<GeoPoint>> segments;
    for (int i = 0; i < points.size(); ++i) {
        if (i == 0 || starts.contains(i))
            segments.append(QList<GeoPoint>());
        segments.last().append(points.at(i));
    }
    return segments;
}

std::optional<QDateTime> riderRouteCapturedAt(const bj::object &row)
{
    for (const char *key : {"capturedAt", "createdAt", "timestamp", "recordedAt"}) {
        const bj::value *value = row.if_contains(key);
        if (value && !value->is_null())
            return riderRouteTime(value);
    }
    return std::nullopt;
}

QList<std::optional<qint64>> riderRouteCaptureTimes(const QList<bj::object> &rows)
{
    QList<std::optional<qint64>> times;
    times.reserve(rows.size());
    for (const bj::object &row : rows) {
        const std::optional<QDateTime> at = riderRouteCapturedAt(row);
        times.append(at ? std::optional<qint64>(at->toMSecsSinceEpoch()) : std::nullopt);
    }
    return times;
}
