/*
 * Turns catalog date-times into instants and passes an item's discount dates one by one to a
 * callback until it returns false.
 */
#include "utils/discount_boundaries.h"

#include "utils/helper/local_time.h"

#include <QDateTime>

using namespace std::chrono;

std::optional<DiscountInstant> parseCatalogInstant(const QString &text)
{
    const std::optional<LocalTime::IsoDateTime> parsed = LocalTime::parseIso8601(QStringView(text).trimmed());
    if (!parsed)
        return std::nullopt;
    if (const auto instant = parsed->instant())
        return time_point_cast<system_clock::duration>(*instant);
    const QDateTime local = parsed->toDisplayDateTime();
    if (!local.isValid())
        return std::nullopt;
    // QDateTime holds whole milliseconds, so the last three microsecond digits are added back: of
    // 123456 µs, 123 ms come through it and 456 µs are added here.
    return system_clock::time_point(milliseconds(local.toMSecsSinceEpoch()))
        + microseconds(parsed->microsecond % 1000);
}

namespace {

bool discountVisitValue(const bj::value *value, const std::function<bool(DiscountInstant)> &visit)
{
    if (!value || value->is_null())
        return true;
    const std::optional<DiscountInstant> instant = parseCatalogInstant(jsonTextForm(*value));
    // A text that doesn't parse counts as a go-ahead, so one bad date doesn't hide those after it;
    // false comes from the visitor alone.
    return !instant || visit(*instant);
}

} // namespace

void discountBoundaries(const bj::object &item, const std::function<bool(DiscountInstant)> &visit)
{
    if (!discountVisitValue(item.if_contains("discountStartsAt"), visit))
        return;
    if (!discountVisitValue(item.if_contains("discountEndsAt"), visit))
        return;
    const bj::value *schedule = item.if_contains("discountSchedule");
    if (!schedule || !schedule->is_object())
        return;
    for (const char *key : {"nextChangeAt", "currentPeriodEndsAt", "nextStartsAt"}) {
        if (!discountVisitValue(schedule->as_object().if_contains(key), visit))
            return;
    }
}
