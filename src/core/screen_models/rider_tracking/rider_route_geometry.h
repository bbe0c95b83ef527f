#pragma once

#include "app_export.h"
#include "models/geo_point.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <optional>

// Rows of a rider's recorded trail that begin a new piece of the drawn route (never 0): a row
// marked "segmentStart" (the JSON value true), a row whose "capturedAt" or its predecessor's
// does not read as a time, a row captured more than 300 s after its predecessor, or before it.
APP_EXPORT QSet<int> riderRouteSegmentStarts(const QList<bj::object> &rows);

// The points cut at the segment starts, one list per segment, in order.
APP_EXPORT QList<QList<GeoPoint>> splitRiderRoute(const QList<GeoPoint> &points, const QSet<int> &starts);

// When a trail row was recorded: the first of "capturedAt", "createdAt", "timestamp",
// "recordedAt" that is present decides; nothing when it does not read as a time.
APP_EXPORT std::optional<QDateTime> riderRouteCapturedAt(const bj::object &row);

// riderRouteCapturedAt of each row as milliseconds since the epoch, read once for a whole trail
// so that a reveal step compares numbers instead of reading every row again.
APP_EXPORT QList<std::optional<qint64>> riderRouteCaptureTimes(const QList<bj::object> &rows);
