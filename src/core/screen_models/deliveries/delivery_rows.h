#pragma once

#include "app_export.h"
#include "models/geo_point.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <string_view>

// The lenient readers every delivery view uses on its JSON rows: each tries its keys in order.
// The rider detail screen has readers of the same names with rules of their own; they are
// never shared with these.
namespace delivery::rows {

using Keys = std::initializer_list<std::string_view>;

// The first value that is not null and whose trimmed text is not empty, trimmed.
APP_EXPORT QString text(const bj::object &row, Keys keys, const QString &fallback = {});
// The first key that yields a number: integers as they are, decimals rounded half away from
// zero, other values read as integer text ("2.5" as text is no integer). 0 when none does.
APP_EXPORT qint64 integer(const bj::object &row, Keys keys);
// The first key that yields a number, numbers as they are, text trimmed and read as a decimal.
APP_EXPORT std::optional<double> decimal(const bj::object &row, Keys keys);
// The first key whose trimmed text reads as an ISO 8601 date-time, as written: with its own
// offset, in UTC for "Z", local wall time without one.
APP_EXPORT std::optional<QDateTime> date(const bj::object &row, Keys keys);
// "availabilityStatus", "riderStatus", "status", "assignmentStatus"; "OFFLINE"; upper-cased.
APP_EXPORT QString riderStatus(const bj::object &row);
// The same reading, empty when the row names no status at all.
APP_EXPORT QString namedRiderStatus(const bj::object &row);
// "THIS_WEEK" → "This Week", "paymentMethod" → "Payment Method".
APP_EXPORT QString pretty(const QString &label);
// The objects of a list value, copied; empty for anything else.
APP_EXPORT QList<bj::object> maps(const bj::value *value);

// "riderId", "id", "userId"; else the position as "lat:lng" with 6 decimals; else the name.
APP_EXPORT QString riderKey(const bj::object &row);
// "fullName", "riderName", "name", "driverName"; "Rider".
APP_EXPORT QString riderName(const bj::object &row);
APP_EXPORT qint64 activeDeliveries(const bj::object &row);
// Both coordinates finite, |latitude| ≤ 90 and |longitude| ≤ 180.
APP_EXPORT std::optional<GeoPoint> latLng(const bj::object &row);
// ARGB tone of a rider status.
APP_EXPORT quint32 statusColor(const QString &status);

// The queue card's readings at `now`.
APP_EXPORT quint32 queueStatusColor(const bj::object &row, const QDateTime &now);
APP_EXPORT QString queueTimeLabel(const bj::object &row, const QString &view, const QDateTime &now);
APP_EXPORT QString durationLabel(const QDateTime &start, const QDateTime &end);
APP_EXPORT QString moneyFromRow(const bj::object &row);
// "#" and the order number (or id), "#" alone without either.
APP_EXPORT QString orderTitle(const bj::object &row);

// Status tones.
inline constexpr quint32 toneRed = 0xFFDC2626;
inline constexpr quint32 toneGreen = 0xFF16A34A;
inline constexpr quint32 toneOrange = 0xFFF59E0B;
inline constexpr quint32 toneAmber = 0xFFFFC107;
inline constexpr quint32 toneDarkGrey = 0xFF4B5563;
inline constexpr quint32 toneGrey = 0xFF9CA3AF;

} // namespace delivery::rows
