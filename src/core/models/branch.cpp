/*
 * Reads branch rows and their related settings from JSON into plain values, preferring a default
 * over a failure. Branch::fromApi drives the work: it merges the row with the optional extra
 * replies, then hands the row to the fulfillment reader and its reminder object to the reminder
 * reader. The small helpers at the top settle how loosely typed text, numbers, flags and dates are
 * understood. The reminder reader is the one that throws, and fromApi catches that so a bad
 * reminder does not cost the whole branch.
 */
#include "models/branch.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <string_view>

namespace {

// The text of a value; null and missing read as the empty text.
QString branchText(const bj::value *v)
{
    return jsonread::text(v);
}

// Latitude, longitude and radius: numbers as they are, text parsed, 0 otherwise.
double numberOrZero(const bj::value *v)
{
    return jsonread::number(v).value_or(0.0);
}

// The branch model's own boolean rule: only an explicit "false"/"0" (or number 0) is false,
// so a branch whose JSON says nothing about a mode still offers it.
bool asBool(const bj::value *v)
{
    // Typed values are settled first; strings, null and a missing value fall through to the text
    // rule below. Unknown words such as "no" therefore read as true.
    if (v) {
        if (v->is_bool())
            return v->get_bool();
        if (v->is_int64())
            return v->get_int64() != 0;
        if (v->is_uint64())
            return v->get_uint64() != 0;
        if (v->is_double())
            return v->get_double() != 0.0;
    }
    const QString text = branchText(v).trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return true;
}

const bj::object *objectField(const bj::object &map, std::string_view key)
{
    const bj::value *v = map.if_contains(key);
    return v ? v->if_object() : nullptr;
}

// ISO 8601 date-time: "YYYY-MM-DD", then optionally "T"/" " and a time with optional seconds
// and fraction, then optionally "Z" or an offset. With a zone the value is UTC, else local.
std::optional<QDateTime> parseDateTime(const QString &text)
{
    // The hyphens and colons are optional, so "20240131" is accepted too. The zone sits inside the
    // time group, so a date alone cannot carry one and is read as local midnight.
    static const QRegularExpression re(QStringLiteral(
        "\\A([0-9]{4})-?([0-9]{2})-?([0-9]{2})"
        "(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
        "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?\\z"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Pads the fraction and cuts it to three digits to get milliseconds: "5" becomes "500", and
    // "1234" becomes "123", truncated rather than rounded.
    const int ms = m.captured(7).isEmpty() ? 0 : QString(m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(hour, minute, second, ms);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8).trimmed();
    // Without a zone the result depends on the machine's own time zone.
    if (zone.isEmpty()) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local;
    }
    // Stays 0 for "Z", which matches the zone group but leaves the sign group empty.
    int offsetSeconds = 0;
    if (!m.captured(9).isEmpty()) {
        const int offHours = m.captured(10).toInt();
        const int offMinutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (offHours > 23 || offMinutes > 59)
            return std::nullopt;
        // The sign is applied to hours and minutes together: "-03:30" gives (3 * 60 + 30) * 60 =
        // 12600, then -12600. At "+05:30" a time of 10:00 is therefore stored as 04:30 UTC.
        offsetSeconds = (offHours * 60 + offMinutes) * 60;
        if (m.captured(9) == u"-")
            offsetSeconds = -offsetSeconds;
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

// Missing, blank and unreadable dates all come back as nullopt, so callers cannot tell them apart.
std::optional<QDateTime> dateOf(const bj::object &map, std::string_view key)
{
    const QString text = branchText(map.if_contains(key)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return parseDateTime(text);
}

} // namespace

BranchFormatError::BranchFormatError(const QString &message)
    : std::runtime_error(message.toStdString()) { }

BranchFulfillmentSettings BranchFulfillmentSettings::fromMap(const bj::object &map)
{
    // Each wrapper is optional and is unwrapped on its own; when one is absent or not an object,
    // the search stays at the current level. That lets one reader serve both a wrapped reply and a
    // bare branch row.
    const bj::object *source = objectField(map, "data");
    if (!source)
        source = &map;
    const bj::object *settings = objectField(*source, "fulfillmentSettings");
    if (!settings)
        settings = source;
    // The lookups take a value rather than an object, hence this copy. What they return points
    // into it, so it has to outlive both reads.
    const bj::value holder(*settings);
    BranchFulfillmentSettings result;
    // The key names are alternatives for the same flag, and a flag found under none of them reads
    // as true through asBool.
    result.deliveryEnabled = asBool(jsonread::firstPresent(&holder, {"deliveryEnabled", "acceptsDelivery", "isDeliveryEnabled"}));
    result.pickupEnabled = asBool(jsonread::firstPresent(
        &holder, {"pickupEnabled", "acceptsPickup", "isPickupEnabled", "takeawayEnabled"}));
    return result;
}

BranchOpeningReminder BranchOpeningReminder::fromMap(const bj::object &map)
{
    const std::optional<QDateTime> reminderAt = dateOf(map, "reminderAt");
    if (!reminderAt)
        throw BranchFormatError(QStringLiteral("branchOpeningReminder.reminderAt is missing or invalid."));
    BranchOpeningReminder reminder;
    reminder.reminderAt = *reminderAt;
    // The two notice times are optional, and an unreadable one is treated like a missing one. They
    // then default to 1800 seconds either side: a reminder at 10:00 gives 09:30 and 10:30.
    reminder.notifyBeforeAt = dateOf(map, "notifyBeforeAt").value_or(reminderAt->addSecs(-1800));
    reminder.notifyAfterAt = dateOf(map, "notifyAfterAt").value_or(reminderAt->addSecs(1800));
    return reminder;
}

FeaturedContentType FeaturedContentType::fromValue(const bj::value *value)
{
    if (!value || value->is_null())
        return items;
    return branchText(value).trimmed().toUpper() == u"CATEGORIES" ? categories : items;
}

QString FeaturedContentType::wireValue() const
{
    return m_member == categories ? QStringLiteral("CATEGORIES") : QStringLiteral("ITEMS");
}

QString FeaturedContentType::toString() const
{
    return m_member == categories ? QStringLiteral("FeaturedContentType.categories")
                                  : QStringLiteral("FeaturedContentType.items");
}

Branch Branch::fromApi(const bj::object &map, const BranchExtras &extras)
{
    const bj::value branch(map);
    const bj::value *settings = nullptr;
    // Owns the copied settings that the pointer above refers to, so it must live until the radius
    // and active lookups are done. Without that extra reply the pointer stays null.
    std::optional<bj::value> settingsHolder;
    if (extras.deliverySettings) {
        settingsHolder.emplace(*extras.deliverySettings);
        settings = &*settingsHolder;
    }

    Branch b;

    // The branch's own delivery settings, when known, decide the radius.
    const bj::value *radius = jsonread::firstPresent(settings, {"activeRadiusKm"});
    if (!radius)
        radius = jsonread::field(&branch, "deliveryRadiusKm");
    // Kilometres become whole metres, so 2.5 gives 2500. The fallback above depends on the key
    // being present, not readable: an unreadable activeRadiusKm gives 0 and deliveryRadiusKm is
    // not tried.
    b.m_deliveryRadiusMeters = jsonread::roundHalfAwayFromZero(numberOrZero(radius) * 1000.0).value_or(0);

    // Only a real boolean true counts as open; none of the keys at all means open.
    const bj::value *active = jsonread::firstPresent(&branch, {"active", "isActive"});
    // Here the branch row comes first and the settings second, the reverse of the radius. The flag
    // is also stricter than asBool: a number 1 or the text "true" reads as closed.
    if (!active)
        active = jsonread::firstPresent(settings, {"active"});
    b.m_isActive = !active || (active->is_bool() && active->get_bool());

    const QString brandId = branchText(jsonread::field(&branch, "brandId")).trimmed();
    if (!brandId.isEmpty())
        b.m_brandId = brandId;
    // Unlike the brand id, which stays unset when blank, the key falls back to the tenant id and
    // is empty if that is blank too.
    b.m_brandKey = !brandId.isEmpty() ? brandId : branchText(jsonread::field(&branch, "tenantId")).trimmed();

    b.m_inactiveReason = branchText(jsonread::firstPresent(&branch, {"inactiveReason", "closingReason", "closureReason"})).trimmed();

    if (const bj::object *reminder = objectField(map, "branchOpeningReminder")) {
        try {
            b.m_branchOpeningReminder = BranchOpeningReminder::fromMap(*reminder);
        } catch (const BranchFormatError &) {
            b.m_branchOpeningReminder.reset();
        }
    }

    // Nothing here rejects a row: a missing id or name is stored as empty text, and missing
    // coordinates become 0.
    b.m_id = branchText(jsonread::field(&branch, "id"));
    b.m_name = branchText(jsonread::field(&branch, "name"));
    b.m_address = branchText(jsonread::field(&branch, "address"));
    b.m_latitude = numberOrZero(jsonread::field(&branch, "latitude"));
    b.m_longitude = numberOrZero(jsonread::field(&branch, "longitude"));
    b.m_activeHours = extras.activeHours.value_or(bj::object());
    // Gets the whole row, so flags may sit directly on the branch or inside its
    // fulfillmentSettings object.
    b.m_fulfillmentSettings = BranchFulfillmentSettings::fromMap(map);
    b.m_timeZone = branchText(jsonread::firstPresent(&branch, {"timeZone", "timezone"}));
    return b;
}
