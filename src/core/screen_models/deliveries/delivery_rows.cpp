/*
 * Reads delivery rows whose facts may sit under several key names, as numbers or as text. The
 * readers text, integer, decimal and date try the keys in the order given and return the first
 * usable value, so the order of a key list is its priority. Status, names, positions, counts,
 * colours and labels are built on these readers. The current time is passed in by the caller, so
 * the same row and time give the same label and colour.
 */
#include "screen_models/deliveries/delivery_rows.h"

#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/helper/pkr_money.h"

#include <QSet>

#include <cmath>

namespace delivery::rows {

namespace {

// The value's natural text: null reads empty.
QString rowsValueText(const bj::value *value)
{
    return value && !value->is_null() ? jsonread::text(value) : QString();
}

// Only real JSON numbers count; text gives none, so that callers can go on to parse it. Very large
// integers lose precision as a double, which is why `integer` takes int64 values directly.
std::optional<double> rowsNumber(const bj::value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return double(value->get_int64());
    if (value->is_uint64())
        return double(value->get_uint64());
    if (value->is_double())
        return value->get_double();
    return std::nullopt;
}

} // namespace

QString text(const bj::object &row, Keys keys, const QString &fallback)
{
    for (std::string_view key : keys) {
        // Text of spaces only counts as missing, so a blank field doesn't hide a filled one under
        // a later key.
        const QString value = rowsValueText(row.if_contains(key)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return fallback;
}

qint64 integer(const bj::object &row, Keys keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = row.if_contains(key);
        if (value && value->is_int64())
            return value->get_int64();
        // Fractions round half away from zero: 2.5 gives 3 and -2.5 gives -3. A number that can't
        // be rounded into range passes the turn to the next key without being tried as text.
        if (value && (value->is_uint64() || value->is_double())) {
            if (const std::optional<qint64> rounded = jsonread::roundHalfAwayFromZero(*rowsNumber(value)))
                return *rounded;
            continue;
        }
        if (const std::optional<qint64> parsed = NumberHelper::parseInteger(rowsValueText(value)))
            return *parsed;
    }
    // Zero also stands for "no readable value"; a caller that must tell the two apart needs
    // `decimal`.
    return 0;
}

// Gives none when no key is readable, unlike `integer`. It doesn't check that the number is
// finite, so latLng and distanceKm do that themselves.
std::optional<double> decimal(const bj::object &row, Keys keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = row.if_contains(key);
        if (const std::optional<double> number = rowsNumber(value))
            return number;
        if (const std::optional<double> parsed = NumberHelper::parseReal(rowsValueText(value).trimmed()))
            return parsed;
    }
    return std::nullopt;
}

std::optional<QDateTime> date(const bj::object &row, Keys keys)
{
    for (std::string_view key : keys) {
        const std::optional<LocalTime::IsoDateTime> iso
            = LocalTime::parseIso8601(rowsValueText(row.if_contains(key)).trimmed());
        if (!iso)
            continue;
        // QTime holds milliseconds, so finer digits are cut: 123456 microseconds become 123 ms.
        const QTime time(iso->hour, iso->minute, iso->second, iso->microsecond / 1000);
        // A time without an offset is taken as local time of this machine. With an offset the
        // instant is fixed, and secsTo compares the two kinds correctly.
        if (!iso->offsetSeconds)
            return QDateTime(iso->date, time);
        if (*iso->offsetSeconds == 0)
            return QDateTime(iso->date, time, Qt::UTC);
        return QDateTime(iso->date, time, Qt::OffsetFromUTC, *iso->offsetSeconds);
    }
    return std::nullopt;
}

// Empty when the row names no status, which riderStatus turns into OFFLINE. Use this one where
// "unknown" must stay distinct from "offline".
QString namedRiderStatus(const bj::object &row)
{
    return text(row, {"availabilityStatus", "riderStatus", "status", "assignmentStatus"}).toUpper();
}

QString riderStatus(const bj::object &row)
{
    const QString status = namedRiderStatus(row);
    return status.isEmpty() ? QStringLiteral("OFFLINE") : status;
}

QString pretty(const QString &label)
{
    QString spaced;
    spaced.reserve(label.size() + 4);
    for (qsizetype i = 0; i < label.size(); ++i) {
        const QChar c = label.at(i) == u'_' ? QChar(u' ') : label.at(i);
        // The neighbour is checked in the original label, and only a lower-case one splits a word:
        // "onRoute" becomes "On Route", while the capitals of "ON_DELIVERY" stay together and give
        // "On Delivery".
        if (i > 0 && c.isUpper() && label.at(i - 1).isLower())
            spaced.append(u' ');
        spaced.append(c);
    }
    QStringList pieces = spaced.toLower().split(u' ');
    for (QString &piece : pieces) {
        // Two underscores in a row leave an empty piece, which has no first letter to change.
        if (!piece.isEmpty())
            piece[0] = piece.at(0).toUpper();
    }
    return pieces.join(u' ');
}

QList<bj::object> maps(const bj::value *value)
{
    return jsonread::objects(value);
}

// Prefers an id, then the position as text such as "33.600000:73.050000", then the name. Without
// an id the key lasts only as long as the position or name it came from, and nameless riders
// without a position share "Rider".
QString riderKey(const bj::object &row)
{
    const QString id = text(row, {"riderId", "id", "userId"});
    if (!id.isEmpty())
        return id;
    if (const std::optional<GeoPoint> position = latLng(row))
        return QString::number(position->latitude(), 'f', 6) + u':' + QString::number(position->longitude(), 'f', 6);
    return riderName(row);
}

QString riderName(const bj::object &row)
{
    return text(row, {"fullName", "riderName", "name", "driverName"}, QStringLiteral("Rider"));
}

qint64 activeDeliveries(const bj::object &row)
{
    const bj::value *count = row.if_contains("activeAssignmentCount");
    const bj::value *orders = row.if_contains("activeOrders");
    // `activeOrders` may be a list instead of a number. With no count given, its entries are
    // counted once per distinct JSON text, so ["a", "a", "b"] is 2. A count that is present wins
    // over the list.
    if ((!count || count->is_null()) && orders && orders->is_array()) {
        QSet<QByteArray> distinct;
        for (const bj::value &entry : orders->get_array())
            distinct.insert(writeJson(entry));
        return distinct.size();
    }
    return integer(row, {"activeAssignmentCount", "activeDeliveries", "activeOrders", "activeDeliveryCount", "assignedOrders"});
}

std::optional<GeoPoint> latLng(const bj::object &row)
{
    const std::optional<double> lat = decimal(row, {"lat", "latitude", "lastKnownLat", "lastLat", "riderLat"});
    const std::optional<double> lng = decimal(row, {"lng", "lon", "longitude", "lastKnownLng", "lastLng", "riderLng"});
    // Both coordinates are needed, and the limits 90 and 180 themselves are accepted. The finite
    // checks matter because NaN would pass the range comparisons.
    if (!lat || !lng || !std::isfinite(*lat) || !std::isfinite(*lng) || std::abs(*lat) > 90 || std::abs(*lng) > 180)
        return std::nullopt;
    return GeoPoint(*lat, *lng);
}

// Takes the status in any case. OFFLINE, an empty status and names not listed here come out grey.
quint32 statusColor(const QString &status)
{
    const QString s = status.toUpper();
    if (s == u"AVAILABLE")
        return toneGreen;
    static const QSet<QString> moving{QStringLiteral("ON_DELIVERY"), QStringLiteral("ASSIGNED"),
                                      QStringLiteral("ACCEPTED"), QStringLiteral("PICKED_UP"),
                                      QStringLiteral("DISPATCHED"), QStringLiteral("ON_ROUTE")};
    if (moving.contains(s))
        return toneOrange;
    if (s == u"ON_BREAK")
        return toneDarkGrey;
    if (s == u"CANCELLED" || s == u"FAILED")
        return toneRed;
    return toneGrey;
}

quint32 queueStatusColor(const bj::object &row, const QDateTime &now)
{
    const QString status = text(row, {"status", "orderStatus"}).toUpper();
    // Matched by part of the word, so CANCELLED and CANCELED both count. This test must stay
    // before the next one: DELIVERY_FAILED also contains DELIVER and would turn green.
    if (status.contains(u"CANCEL") || status.contains(u"FAIL"))
        return toneRed;
    if (status.contains(u"DELIVER") || status.contains(u"COMPLETE"))
        return toneGreen;
    const std::optional<QDateTime> placed = date(row, {"placedAt", "createdAt"});
    if (!placed)
        return toneAmber;
    // Whole minutes, cut rather than rounded: 29 min 59 s is 29 and still orange, 30 is red, and
    // below 15 is amber. An order placed after `now` gives a negative age and stays amber.
    const qint64 minutes = placed->secsTo(now) / 60;
    if (minutes >= 30)
        return toneRed;
    if (minutes >= 15)
        return toneOrange;
    return toneAmber;
}

QString durationLabel(const QDateTime &start, const QDateTime &end)
{
    // An end before the start, as with clocks that disagree, counts as zero and reads "under 1m".
    const qint64 seconds = std::max<qint64>(0, start.secsTo(end));
    const qint64 m = seconds / 60;
    const qint64 h = m / 60;
    const qint64 d = h / 24;
    if (m < 1)
        return QStringLiteral("under 1m");
    if (m < 60)
        return QString::number(m) + u'm';
    // The two largest units are shown and a zero second one is dropped: 125 minutes read "2h 5m",
    // 120 read "2h", and 1500 read "1d 1h".
    if (h < 24)
        return m % 60 ? QStringLiteral("%1h %2m").arg(h).arg(m % 60) : QString::number(h) + u'h';
    return h % 24 ? QStringLiteral("%1d %2h").arg(d).arg(h % 24) : QString::number(d) + u'd';
}

QString queueTimeLabel(const bj::object &row, const QString &view, const QDateTime &now)
{
    const std::optional<QDateTime> placed = date(row, {"placedAt", "createdAt"});
    if (!placed)
        return QString();
    const QString upper = view.toUpper();
    if (upper == u"COMPLETED") {
        const std::optional<QDateTime> done = date(row, {"completedAt", "deliveredAt"});
        // Without an end time the label stays empty; a closed order must not show a waiting time
        // that keeps growing.
        return done ? QStringLiteral("Delivered in ") + durationLabel(*placed, *done) : QString();
    }
    if (upper == u"CANCELLED") {
        const std::optional<QDateTime> ended = date(row, {"cancelledAt", "failedAt", "rejectedAt"});
        return ended ? QStringLiteral("Cancelled after ") + durationLabel(*placed, *ended) : QString();
    }
    const QString waited = durationLabel(*placed, now);
    // This text must match the one durationLabel returns below a minute, or the label would read
    // "under 1m waiting".
    return waited == u"under 1m" ? QStringLiteral("Just now") : waited + QStringLiteral(" waiting");
}

QString moneyFromRow(const bj::object &row)
{
    // A number, or text read as an integer and else as a decimal.
    const auto amountOf = [&row](std::string_view key) -> std::optional<double> {
        const bj::value *value = row.if_contains(key);
        // A non-finite number ends the lookup for this key, so the next source of the amount is
        // tried.
        if (const std::optional<double> number = rowsNumber(value))
            return std::isfinite(*number) ? number : std::nullopt;
        const QString trimmed = rowsValueText(value).trimmed();
        if (const std::optional<qint64> whole = NumberHelper::parseInteger(trimmed))
            return double(*whole);
        return NumberHelper::parseReal(trimmed);
    };
    // An int64 amount is formatted without passing through a double, so it stays exact. A
    // `totalMinor` of 0 is still a value and wins over the keys below.
    if (const bj::value *minor = row.if_contains("totalMinor"); minor && minor->is_int64())
        return PkrMoney::formatMinor(minor->get_int64());
    // Reached when `totalMinor` is text, a fraction or another kind of number; it is converted to
    // major units first, while `total` and `amount` are taken as major units already.
    if (const std::optional<double> minor = amountOf("totalMinor"))
        return QStringLiteral("PKR ") + PkrMoney::majorText(PkrMoney::minorToMajor(*minor), 2);
    for (std::string_view key : {std::string_view("total"), std::string_view("amount")}) {
        if (const std::optional<double> major = amountOf(key))
            return QStringLiteral("PKR ") + PkrMoney::majorText(*major, 2);
    }
    return QStringLiteral("PKR 0");
}

QString orderTitle(const bj::object &row)
{
    // A row with none of these keys gives a bare "#".
    return u'#' + text(row, {"orderNumber", "number", "orderNo", "orderId", "id"});
}

} // namespace delivery::rows
