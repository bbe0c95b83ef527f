#include "models/discount_recurrence.h"

namespace {

const QStringList &recurrenceWeekdays()
{
    static const QStringList days{QStringLiteral("MONDAY"), QStringLiteral("TUESDAY"), QStringLiteral("WEDNESDAY"),
                                  QStringLiteral("THURSDAY"), QStringLiteral("FRIDAY"), QStringLiteral("SATURDAY"),
                                  QStringLiteral("SUNDAY")};
    return days;
}

std::optional<QString> recurrenceTime(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || value->is_null())
        return std::nullopt;
    return jsonread::text(value);
}

} // namespace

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
    for (const QString &day : recurrenceWeekdays()) {
        if (daysOfWeek.contains(day))
            days.emplace_back(jval(day));
    }
    bj::object map;
    map["daysOfWeek"] = std::move(days);
    map["startTime"] = startTime ? jval(*startTime) : bj::value(nullptr);
    map["endTime"] = endTime ? jval(*endTime) : bj::value(nullptr);
    return map;
}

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
