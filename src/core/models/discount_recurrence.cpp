/*
 * Converts weekly discount windows between JSON and the recurrence types, and checks them. Reading
 * tests little beyond the shape: unknown weekdays and malformed times are kept as text, so
 * validate() must be called separately before the values are relied on. That check covers the
 * recurrence as a whole first and then each rule, throwing at the first problem. Writing does not
 * validate either.
 */
#include "models/discount_recurrence.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// [0-9] and \z: PCRE2's \d is wider than ASCII with Unicode options and its $ also matches
// before a final newline, so "09:00\n" would pass.
bool recurrenceIsClockTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A(?:[01][0-9]|2[0-3]):[0-5][0-9]\\z"));
    return pattern.match(text).hasMatch();
}

// Nothing means no time was given. An empty string still counts as given, and validate() then
// rejects it.
std::optional<QString> recurrenceTime(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || value->is_null())
        return std::nullopt;
    return jsonread::text(value);
}

} // namespace

const QStringList &DiscountRecurrence::weekdays()
{
    static const QStringList days{QStringLiteral("MONDAY"), QStringLiteral("TUESDAY"), QStringLiteral("WEDNESDAY"),
                                  QStringLiteral("THURSDAY"), QStringLiteral("FRIDAY"), QStringLiteral("SATURDAY"),
                                  QStringLiteral("SUNDAY")};
    return days;
}

bool DiscountRecurrenceRule::overnight() const
{
    if (!startTime && !endTime)
        return false;
    // Comparing text matches clock order only because valid times are zero-padded HH:MM: "22:00"
    // to "02:00" is overnight, "09:00" to "17:00" is not. A missing time compares as empty text,
    // before any clock time.
    return startTime.value_or(QString()).compare(endTime.value_or(QString())) > 0;
}

void DiscountRecurrenceRule::validate() const
{
    const QStringList &valid = DiscountRecurrence::weekdays();
    const bool daysOk = !daysOfWeek.isEmpty() && daysOfWeek.size() <= valid.size()
        && std::all_of(daysOfWeek.cbegin(), daysOfWeek.cend(), [&valid](const QString &day) { return valid.contains(day); });
    if (!daysOk)
        throw DiscountRecurrenceFormatError("Choose at least one weekday for each window.");
    // No times at all means the window lasts all day.
    if (!startTime && !endTime)
        return;
    if (startTime && endTime && recurrenceIsClockTime(*startTime) && recurrenceIsClockTime(*endTime)) {
        if (*startTime == *endTime)
            throw DiscountRecurrenceFormatError("Start and end times must differ. Choose All day instead.");
        return;
    }
    // Reached when just one time is set or either is not HH:MM, such as "9:00".
    throw DiscountRecurrenceFormatError("Choose a start and end time for each window.");
}

void DiscountRecurrence::validate() const
{
    // Only a blank zone is refused; the name is not looked up.
    if (timezone.trimmed().isEmpty())
        throw DiscountRecurrenceFormatError("Choose a business timezone.");
    // The message spells out the limit, so it has to change together with maxRules.
    if (rules.isEmpty() || rules.size() > maxRules)
        throw DiscountRecurrenceFormatError("Add between 1 and 28 discount windows.");
    for (const DiscountRecurrenceRule &rule : rules)
        rule.validate();
}

DiscountRecurrenceRule DiscountRecurrenceRule::fromMap(const bj::object &map)
{
    DiscountRecurrenceRule rule;
    if (const bj::value *days = map.if_contains("daysOfWeek"); days && !days->is_null()) {
        if (!days->is_array())
            throw DiscountRecurrenceFormatError("\"daysOfWeek\" must be a list.");
        for (const bj::value &day : days->as_array())
            rule.daysOfWeek.append(jsonread::text(&day));
    }
    rule.startTime = recurrenceTime(map, "startTime");
    rule.endTime = recurrenceTime(map, "endTime");
    return rule;
}

bj::object DiscountRecurrenceRule::toMap() const
{
    bj::array days;
    // Walking the fixed week instead of daysOfWeek writes each day once, in week order, and drops
    // unknown names: SUNDAY, MONDAY comes out as MONDAY, SUNDAY.
    for (const QString &day : DiscountRecurrence::weekdays()) {
        if (daysOfWeek.contains(day))
            days.emplace_back(jval(day));
    }
    bj::object map;
    map["daysOfWeek"] = std::move(days);
    // A missing time is written as an explicit null, which fromMap() reads back as no time.
    map["startTime"] = startTime ? jval(*startTime) : bj::value(nullptr);
    map["endTime"] = endTime ? jval(*endTime) : bj::value(nullptr);
    return map;
}

// A missing or non-object value means no recurrence. An object without "rules" does give one, with
// an empty list that validate() refuses.
std::optional<DiscountRecurrence> DiscountRecurrence::fromMap(const bj::value *value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    const bj::object &map = value->as_object();
    DiscountRecurrence recurrence;
    if (const bj::value *zone = map.if_contains("timezone"); zone && !zone->is_null())
        recurrence.timezone = jsonread::text(zone);
    if (const bj::value *rules = map.if_contains("rules"); rules && !rules->is_null()) {
        if (!rules->is_array())
            throw DiscountRecurrenceFormatError("\"rules\" must be a list.");
        for (const bj::value &rule : rules->as_array()) {
            // Elements that are not objects are skipped, whereas a "rules" value that is no list
            // throws.
            if (rule.is_object())
                recurrence.rules.append(DiscountRecurrenceRule::fromMap(rule.as_object()));
        }
    }
    return recurrence;
}

bj::object DiscountRecurrence::toMap() const
{
    bj::array list;
    for (const DiscountRecurrenceRule &rule : rules)
        list.emplace_back(rule.toMap());
    bj::object map;
    map["timezone"] = jval(timezone);
    map["rules"] = std::move(list);
    return map;
}
