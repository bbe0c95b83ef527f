/*
 * Reads a JSON answer into a page of timeline entries: the page checks its own members, then hands
 * each item to the entry reader, which in turn hands its location to a parser of its own. Two
 * error types keep failures apart: one for a missing member or a wrong JSON kind, one for a value
 * of the right kind that cannot be used. Required members fail the entry and with it the whole
 * page, while a location, a client time or a metadata text that cannot be read just becomes
 * absent. The title and label methods work later on the stored fields and never go back to the
 * JSON.
 */
#include "models/rider_timeline_page.h"

#include "utils/helper/local_time.h"

#include <cmath>
#include <limits>

RiderTimelineFormatError::RiderTimelineFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

RiderTimelineTypeError::RiderTimelineTypeError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

const QList<QPair<QString, QString>> &riderTimelineEventLabels()
{
    // Built once on the first call, so the returned reference stays valid for the rest of the
    // program. The filter chips and the query value follow this order.
    static const QList<QPair<QString, QString>> labels{
        {QStringLiteral("GPS_LOCATION"), QStringLiteral("Recorded location")},
        {QStringLiteral("SHIFT_STARTED"), QStringLiteral("Shift started")},
        {QStringLiteral("ORDER_ASSIGNED"), QStringLiteral("Order assigned")},
        {QStringLiteral("ORDER_DISPATCHED"), QStringLiteral("Order dispatched")},
        {QStringLiteral("ORDER_DELIVERED"), QStringLiteral("Order delivered")},
        {QStringLiteral("RETURNED_TO_RESTAURANT"), QStringLiteral("Returned to restaurant")},
        {QStringLiteral("SHIFT_ENDED"), QStringLiteral("Shift ended")},
        {QStringLiteral("STATUS_CHANGED"), QStringLiteral("Status changed")},
    };
    return labels;
}

// The match is exact and case-sensitive: "SHIFT_ENDED" is known, "shift_ended" is not.
bool isRiderTimelineEventType(const QString &type)
{
    for (const auto &label : riderTimelineEventLabels()) {
        if (label.first == type)
            return true;
    }
    return false;
}

namespace {

// Accepts all three JSON number kinds, since a coordinate may arrive as 31 or as 31.0. A number
// sent as text gives nothing.
std::optional<double> timelineFiniteNumber(const bj::value *value)
{
    if (!value)
        return std::nullopt;
    double number = 0;
    if (value->is_int64())
        number = double(value->get_int64());
    else if (value->is_uint64())
        number = double(value->get_uint64());
    else if (value->is_double())
        number = value->get_double();
    else
        return std::nullopt;
    // NaN has to be stopped here: comparisons with it are false, so it would slip through range
    // checks such as "> 90".
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// An ISO 8601 text as a date-time: instants in UTC, texts without a zone as local wall time.
std::optional<QDateTime> timelineTime(const QString &text)
{
    const std::optional<LocalTime::IsoDateTime> iso = LocalTime::parseIso8601(text);
    if (!iso)
        return std::nullopt;
    if (const std::optional<LocalTime::Microseconds> instant = iso->instant()) {
        // Rounds towards the earlier millisecond, also before 1970: 1999 microseconds give 1 ms,
        // and -1500 give -2 ms where plain division would give -1.
        const qint64 ms = std::chrono::floor<std::chrono::milliseconds>(*instant).time_since_epoch().count();
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    // Without a zone there is no instant to convert, so the wall time is kept as written.
    return iso->toDisplayDateTime();
}

// The value's text form: strings as they are, other scalars written out, containers as JSON.
QString timelineTextForm(const bj::value &value)
{
    if (value.is_object() || value.is_array())
        return QString::fromUtf8(writeJson(value));
    return jsonTextForm(value);
}

// The returned reference points into the given object, so that object must outlive it. With isText
// set, a null fails just like a missing key; an empty text passes.
const bj::value &timelineRequired(const bj::object &json, std::string_view key, bool isText)
{
    const bj::value *value = json.if_contains(key);
    if (!value || (isText && !value->is_string()))
        throw RiderTimelineTypeError(u'"' + QString::fromUtf8(key.data(), qsizetype(key.size()))
                                     + QStringLiteral("\" must be text."));
    return *value;
}

QString timelineRequiredText(const bj::object &json, std::string_view key)
{
    return qstr(timelineRequired(json, key, true).get_string());
}

// A missing key and a null both mean absent, but an empty text stays present and empty. Any other
// kind throws.
std::optional<QString> timelineOptionalText(const bj::object &json, std::string_view key)
{
    const bj::value *value = json.if_contains(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw RiderTimelineTypeError(u'"' + QString::fromUtf8(key.data(), qsizetype(key.size()))
                                     + QStringLiteral("\" must be text or null."));
    return qstr(value->get_string());
}

// Fails in two ways: a missing or non-text member throws the type error from the text reader, and
// text that is no date throws the format error.
QDateTime timelineRequiredTime(const bj::object &json, std::string_view key)
{
    const std::optional<QDateTime> time = timelineTime(timelineRequiredText(json, key));
    if (!time)
        throw RiderTimelineFormatError(u'"' + QString::fromUtf8(key.data(), qsizetype(key.size()))
                                       + QStringLiteral("\" is not a date and time."));
    return *time;
}

// Metadata is read leniently: a value of the wrong kind counts as absent and does not throw.
std::optional<QString> timelineMetadataText(const bj::object &metadata, std::string_view key)
{
    const bj::value *value = metadata.if_contains(key);
    return value && value->is_string() ? std::optional<QString>(qstr(value->get_string())) : std::nullopt;
}

} // namespace

// All or nothing for the coordinates and the capture time: if one of them is unusable there is no
// location at all. Accuracy and source are extras that cannot reject it.
std::optional<RiderTimelineLocation> RiderTimelineLocation::parse(const bj::value *value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    const bj::object &json = value->get_object();
    const std::optional<double> latitude = timelineFiniteNumber(json.if_contains("latitude"));
    const std::optional<double> longitude = timelineFiniteNumber(json.if_contains("longitude"));
    // The bounds are inclusive: latitude 90 and longitude -180 pass, 90.1 does not.
    if (!latitude || std::abs(*latitude) > 90 || !longitude || std::abs(*longitude) > 180)
        return std::nullopt;
    const bj::value *captured = json.if_contains("capturedAt");
    // Goes through the text form so that a value of another kind meets the date parser and is
    // refused there, with no exception for its kind.
    const std::optional<QDateTime> capturedAt = captured ? timelineTime(timelineTextForm(*captured)) : std::nullopt;
    if (!capturedAt)
        return std::nullopt;
    RiderTimelineLocation location;
    location.latitude = *latitude;
    location.longitude = *longitude;
    location.capturedAt = *capturedAt;
    const std::optional<double> accuracy = timelineFiniteNumber(json.if_contains("accuracyMeters"));
    // A negative accuracy is dropped and the location kept; 0 is accepted.
    if (accuracy && *accuracy >= 0)
        location.accuracyMeters = accuracy;
    const bj::value *source = json.if_contains("source");
    location.source = source && !source->is_null() ? timelineTextForm(*source) : QString();
    return location;
}

// The first bad member throws, so a half-filled entry is never returned. The order of the reads
// decides which error is reported when several members are bad.
RiderTimelineEntry RiderTimelineEntry::fromJson(const bj::object &json)
{
    RiderTimelineEntry entry;
    entry.id = timelineRequiredText(json, "id");
    entry.type = timelineRequiredText(json, "type");
    entry.riderId = timelineRequiredText(json, "riderId");
    entry.source = timelineRequiredText(json, "source");
    entry.correlationId = timelineRequiredText(json, "correlationId");
    entry.branchId = timelineOptionalText(json, "branchId");
    entry.branchName = timelineOptionalText(json, "branchName");
    entry.shiftId = timelineOptionalText(json, "shiftId");
    entry.orderId = timelineOptionalText(json, "orderId");
    // Order numbers may come as a number or as text, so the kind is not checked; null and missing
    // leave the field absent.
    if (const bj::value *number = json.if_contains("orderNumber"); number && !number->is_null())
        entry.orderNumber = timelineTextForm(*number);
    entry.assignmentId = timelineOptionalText(json, "assignmentId");
    entry.actorId = timelineOptionalText(json, "actorId");
    entry.previousStatus = timelineOptionalText(json, "previousStatus");
    entry.newStatus = timelineOptionalText(json, "newStatus");
    entry.occurredAt = timelineRequiredTime(json, "occurredAt");
    entry.recordedAt = timelineRequiredTime(json, "recordedAt");
    const bj::value *clientAction = json.if_contains("clientActionAt");
    // Unlike the two times above, an unreadable client time leaves the field absent and the entry
    // valid.
    entry.clientActionAt = timelineTime(clientAction ? timelineTextForm(*clientAction) : QString());

    const bj::value *causal = json.if_contains("causalOrder");
    // A number sent as text is refused here, because the value is needed as a number and is not
    // converted from text.
    if (!causal || !(causal->is_int64() || causal->is_uint64() || causal->is_double()))
        throw RiderTimelineTypeError(QStringLiteral("\"causalOrder\" must be a number."));
    // Taken directly, without a detour through double, which would round integers beyond 2^53.
    if (causal->is_int64()) {
        entry.causalOrder = causal->get_int64();
    } else {
        // Fractions are cut towards zero: 7.9 becomes 7 and -7.9 becomes -7. An unsigned value is
        // always refused below; the Boost.JSON parser uses that kind only for integers above the
        // signed 64-bit maximum.
        const double value = causal->is_uint64() ? double(causal->get_uint64()) : std::trunc(causal->get_double());
        // 2^63 is the first double past the range; every double below it converts exactly.
        if (causal->is_uint64() || !std::isfinite(value) || value >= 9223372036854775808.0
            || value < -9223372036854775808.0)
            throw RiderTimelineFormatError(QStringLiteral("\"causalOrder\" is out of range."));
        // Needs the range check above, since converting a double outside the 64-bit range is
        // undefined behaviour.
        entry.causalOrder = qint64(value);
    }

    const bj::value *estimated = json.if_contains("estimated");
    // Only the JSON value true sets the flag; a missing member or another kind reads as false.
    entry.estimated = estimated && estimated->is_bool() && estimated->get_bool();
    entry.location = RiderTimelineLocation::parse(json.if_contains("location"));

    const bj::value *metadata = json.if_contains("metadata");
    // Stored as a copy, so the entry does not depend on the parsed answer. Missing or null leaves
    // an empty object, which the metadata getters can search without a check.
    if (metadata && metadata->is_object())
        entry.metadata = metadata->get_object();
    else if (metadata && !metadata->is_null())
        throw RiderTimelineTypeError(QStringLiteral("\"metadata\" must be an object or null."));
    return entry;
}

QString RiderTimelineEntry::title() const
{
    for (const auto &label : riderTimelineEventLabels()) {
        if (label.first == type)
            return label.second;
    }
    // Replaces in a copy, because replace changes the string it is called on. An unknown
    // "ORDER_PICKED_UP" shows as "ORDER PICKED UP".
    return QString(type).replace(u'_', u' ');
}

std::optional<QString> RiderTimelineEntry::locationUnavailableReason() const
{
    return timelineMetadataText(metadata, "locationUnavailableReason");
}

std::optional<QString> RiderTimelineEntry::actionLocationRejectedReason() const
{
    return timelineMetadataText(metadata, "actionLocationRejectedReason");
}

// Only a JSON number counts; the text "30" gives nothing. The sign is not checked.
std::optional<double> RiderTimelineEntry::locationAgeSeconds() const
{
    return timelineFiniteNumber(metadata.if_contains("locationAgeSeconds"));
}

std::optional<QString> RiderTimelineEntry::locationUnavailableLabel() const
{
    const std::optional<QString> reason = locationUnavailableReason();
    // A location wins over a reason: when both are present, no label is given.
    if (location || !reason)
        return std::nullopt;
    return locationReasonLabel(*reason);
}

// Codes are compared exactly, and an unknown one falls through to the general text, so a new
// server code still yields something to show.
QString RiderTimelineEntry::locationReasonLabel(const QString &reason)
{
    if (reason == u"LEGACY_UNVERIFIED")
        return QStringLiteral("Location capture details unavailable");
    if (reason == u"STALE")
        return QStringLiteral("Last location was too old");
    if (reason == u"LOW_ACCURACY")
        return QStringLiteral("GPS accuracy was insufficient");
    if (reason == u"ACCURACY_UNKNOWN")
        return QStringLiteral("GPS accuracy was unavailable");
    if (reason == u"FUTURE_DATED")
        return QStringLiteral("GPS timestamp was ahead of server time");
    return QStringLiteral("Location unavailable");
}

// The paging members are checked before the items, so a broken cursor is reported even when an
// item is bad too.
RiderTimelinePage RiderTimelinePage::fromJson(const bj::object &json)
{
    RiderTimelinePage page;

    const bj::value *hasMore = json.if_contains("hasMore");
    if (!hasMore || !hasMore->is_bool())
        throw RiderTimelineTypeError(QStringLiteral("\"hasMore\" must be a boolean."));
    page.m_hasMore = hasMore->get_bool();

    if (const bj::value *cursor = json.if_contains("nextCursor"); cursor && !cursor->is_null()) {
        if (!cursor->is_string())
            throw RiderTimelineTypeError(QStringLiteral("\"nextCursor\" must be text or null."));
        page.m_nextCursor = qstr(cursor->get_string());
    }
    // An empty cursor counts as missing, since the next page could not be requested with it. On
    // the last page a cursor is optional, and one that is sent is still kept.
    if (page.m_hasMore && (!page.m_nextCursor || page.m_nextCursor->isEmpty()))
        throw RiderTimelineFormatError(QStringLiteral("Missing timeline cursor."));

    const bj::value *items = json.if_contains("items");
    if (!items || !items->is_array())
        throw RiderTimelineTypeError(QStringLiteral("\"items\" must be a list."));
    // An empty list is valid and gives a page without entries. Entries keep the order of the
    // answer, and an exception from one item passes through and discards the page.
    for (const bj::value &item : items->get_array()) {
        if (!item.is_object())
            throw RiderTimelineTypeError(QStringLiteral("Timeline items must be objects."));
        page.m_entries.append(RiderTimelineEntry::fromJson(item.get_object()));
    }
    return page;
}
