/*
 * Turns stored opening hours from lenient JSON into a seven-day table, answers overlap and
 * free-slot questions about a day, and writes the table back as JSON. Reading runs from
 * parseActiveHours through parseSlots and parseTime to normalizeSlots. The overlap test, both slot
 * searches and the writer normalise again, so callers may pass slots in any order. Arithmetic is
 * in minutes from the day's midnight, and the one piece of outside state is the clock, read for
 * today's weekday.
 */
#include "screen_models/settings/opening_hours.h"

#include "platform/clock.h"

#include <QRegularExpression>

#include <algorithm>

namespace openinghours {

namespace {

int hoursClampedMinutes(int minutes, int low, int high)
{
    return std::clamp(minutes, low, high);
}

QTime hoursFromMinutes(int minutes)
{
    // 1439 becomes 23:59; 1440 would give hour 24, an invalid QTime, so callers must stay below
    // it.
    return QTime(minutes / 60, minutes % 60);
}

// An integer written as text (a JSON integer counts as its text); 0 otherwise.
int hoursIntegerOf(const bj::value *value)
{
    // Nine digits at most keep toInt() within 32 bits; a longer number, a fraction or blank text
    // reads as 0.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]{1,9}\\z"));
    const QString text = jsonread::text(value).trimmed();
    if (!integer.match(text).hasMatch())
        return 0;
    return text.toInt();
}

QString hoursText(QTime time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

} // namespace

const QList<DayDef> &weekDays()
{
    // The order matters: todayDayDef() indexes this list by weekday, and the parser and writer
    // walk it because the WeekHours hash has no order of its own.
    static const QList<DayDef> days{{QStringLiteral("mon"), QStringLiteral("Monday")},
                                    {QStringLiteral("tue"), QStringLiteral("Tuesday")},
                                    {QStringLiteral("wed"), QStringLiteral("Wednesday")},
                                    {QStringLiteral("thu"), QStringLiteral("Thursday")},
                                    {QStringLiteral("fri"), QStringLiteral("Friday")},
                                    {QStringLiteral("sat"), QStringLiteral("Saturday")},
                                    {QStringLiteral("sun"), QStringLiteral("Sunday")}};
    return days;
}

WeekHours buildDefaultHours()
{
    WeekHours week;
    for (const DayDef &day : weekDays())
        week.insert(day.key, DayHours{});
    return week;
}

QTime parseTime(const bj::value *value)
{
    int hour = 0;
    int minute = 0;
    if (const bj::object *map = jsonread::asObject(value)) {
        hour = hoursIntegerOf(map->if_contains("hour"));
        minute = hoursIntegerOf(map->if_contains("minute"));
    } else {
        // ASCII digits only, and the whole text: "9:30 PM", "21:30", "12:15am".
        static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?:\\s*([AaPp][Mm]))?\\z"));
        const QRegularExpressionMatch match = form.match(jsonread::text(value).trimmed());
        if (match.hasMatch()) {
            hour = match.captured(1).toInt();
            minute = match.captured(2).toInt();
            const QString suffix = match.captured(3).toUpper();
            // The remainder turns 12 into 0 before PM adds 12: "12:15am" gives 0:15, "12:30 PM"
            // gives 12:30 and "9:30 PM" gives 21:30.
            if (!suffix.isEmpty())
                hour = hour % 12 + (suffix == u"PM" ? 12 : 0);
        }
    }
    // Clamping keeps the QTime valid: "25:70" becomes 23:59. Text that did not match leaves both
    // parts at 0, which is midnight.
    return QTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59));
}

QList<TimeSlot> normalizeSlots(QList<TimeSlot> slots)
{
    // This also removes entries whose start and end were both missing or unreadable, since each of
    // those reads as 00:00.
    slots.removeIf([](const TimeSlot &slot) { return slot.startMinutes() == slot.endMinutes(); });
    std::stable_sort(slots.begin(), slots.end(),
                     [](const TimeSlot &a, const TimeSlot &b) { return a.startMinutes() < b.startMinutes(); });
    return slots;
}

QList<TimeSlot> parseSlots(const bj::value *value)
{
    QList<TimeSlot> slots;
    const bj::array *list = jsonread::asArray(value);
    if (!list)
        return slots;
    for (const bj::value &element : *list) {
        if (!element.is_object())
            continue;
        slots.append(TimeSlot{parseTime(jsonread::field(&element, "start")), parseTime(jsonread::field(&element, "end"))});
    }
    return normalizeSlots(slots);
}

WeekHours parseActiveHours(const bj::value *value)
{
    WeekHours week = buildDefaultHours();
    if (!jsonread::asObject(value))
        return week;
    for (const DayDef &day : weekDays()) {
        const bj::value *entry = jsonread::field(value, day.key.toStdString());
        // The label, such as "monday", is tried only when nothing is found under the short key.
        if (!entry)
            entry = jsonread::field(value, day.label.toLower().toStdString());
        if (!jsonread::asObject(entry))
            continue;
        QList<TimeSlot> slots = parseSlots(jsonread::field(entry, "slots"));
        // The single pair counts only when the list is absent, empty or held nothing but
        // zero-length slots.
        if (slots.isEmpty()) {
            const TimeSlot single{parseTime(jsonread::field(entry, "start")), parseTime(jsonread::field(entry, "end"))};
            // An equal pair such as 09:00 to 09:00 passes this test, but normalizeSlots() drops it
            // and the day still ends up closed.
            if (single.start != QTime(0, 0) || single.end != QTime(0, 0))
                slots = normalizeSlots({single});
        }
        const bj::value *off = jsonread::field(entry, "off");
        DayHours hours;
        // Slots are kept even when "off" is true, so reopening the day brings its hours back.
        hours.timeSlots = slots;
        hours.closed = (off && off->is_bool() && off->get_bool()) || slots.isEmpty();
        week.insert(day.key, hours);
    }
    return week;
}

bool hasOverlap(const QList<TimeSlot> &slots)
{
    QList<MinuteRange> ranges;
    for (const TimeSlot &slot : normalizeSlots(slots))
        ranges.append(MinuteRange{slot.startMinutes(), slot.effectiveEndMinutes()});
    std::stable_sort(ranges.begin(), ranges.end(), [](const MinuteRange &a, const MinuteRange &b) { return a.start < b.start; });
    // With starts in order, comparing neighbours is enough: if a slot reaches into a later one, it
    // also reaches into the one right after it. 10:00–14:00 and 14:00–18:00 give 600–840 and
    // 840–1080, and 840 < 840 is false, so they may touch.
    for (qsizetype i = 1; i < ranges.size(); ++i) {
        if (ranges.at(i).start < ranges.at(i - 1).end)
            return true;
    }
    return false;
}

std::optional<TimeSlot> findAvailableSlot(const QList<TimeSlot> &slots, int fromMinutes)
{
    const QList<TimeSlot> normalized = normalizeSlots(slots);
    // A start of 1438 still leaves one minute before 23:59, so the clamp bounds below never cross.
    int start = hoursClampedMinutes(fromMinutes, 0, 1438);
    while (start < 1439) {
        // Only the end of the day shortens the candidate: a start of 1380 (23:00) ends at 1439. A
        // 90-minute gap between two slots is passed over, because the full two hours do not fit.
        const int end = hoursClampedMinutes(start + 120, start + 1, 1439);
        const TimeSlot candidate{hoursFromMinutes(start), hoursFromMinutes(end)};
        QList<TimeSlot> trial = normalized;
        trial.append(candidate);
        if (!hasOverlap(trial))
            return candidate;
        start += 5;
    }
    return std::nullopt;
}

TimeSlot defaultSlot()
{
    return TimeSlot{QTime(10, 0), QTime(22, 0)};
}

std::optional<TimeSlot> suggestNextSlot(const QList<TimeSlot> &slots)
{
    const QList<TimeSlot> normalized = normalizeSlots(slots);
    if (normalized.isEmpty())
        return defaultSlot();
    // Normalised order makes last() the slot with the latest start. After 10:00–22:00 the
    // suggestion is 22:00–23:59.
    if (const std::optional<TimeSlot> after = findAvailableSlot(normalized, normalized.last().endMinutes()))
        return after;
    // 600 is 10:00. With 12:00–23:59 taken, nothing is free after it, and this second search finds
    // 10:00–12:00.
    return findAvailableSlot(normalized, 600);
}

DayDef todayDayDef()
{
    const int weekday = Clock::instance().nowDateTime().toLocalTime().date().dayOfWeek(); // 1 = Monday
    // An invalid date has weekday 0; the clamp keeps the index inside the list.
    return weekDays().at(std::clamp(weekday, 1, 7) - 1);
}

DayDef applyAllSourceDay(const QList<DayDef> &visibleDays)
{
    return visibleDays.size() == 1 ? visibleDays.first() : todayDayDef();
}

bj::object activeHoursMap(const WeekHours &week)
{
    bj::object map;
    for (const DayDef &day : weekDays()) {
        // A day missing from the hash reads as a default DayHours, hence closed.
        const DayHours hours = week.value(day.key);
        const QList<TimeSlot> slots = normalizeSlots(hours.timeSlots);
        const bool off = hours.closed || slots.isEmpty();
        bj::array list;
        for (const TimeSlot &slot : slots) {
            bj::object entry;
            entry["start"] = jstr(hoursText(slot.start));
            entry["end"] = jstr(hoursText(slot.end));
            list.push_back(std::move(entry));
        }
        bj::object entry;
        entry["off"] = off;
        // The outer pair repeats the first slot, not the span of the day: 10:00–14:00 and
        // 18:00–22:00 give 10:00 and 14:00. A closed day writes 00:00 twice but keeps its slots in
        // the list, from which parseActiveHours() restores them.
        entry["start"] = jstr(off || slots.isEmpty() ? QStringLiteral("00:00") : hoursText(slots.first().start));
        entry["end"] = jstr(off || slots.isEmpty() ? QStringLiteral("00:00") : hoursText(slots.first().end));
        entry["slots"] = std::move(list);
        map[day.key.toStdString()] = std::move(entry);
    }
    return map;
}

} // namespace openinghours
