#pragma once

// The week of opening hours as the settings page edits it: seven days, Monday first, each open
// or closed with up to four slots; a slot whose end lies before its start runs past midnight.
// Pure rules on minutes of the day.

#include "app_export.h"
#include "utils/json/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

struct APP_EXPORT DayDef {
    QString key;   // "mon"
    QString label; // "Monday"
    bool operator==(const DayDef &) const = default;
};

struct APP_EXPORT TimeSlot {
    QTime start;
    QTime end;

    int startMinutes() const { return start.hour() * 60 + start.minute(); }
    int endMinutes() const { return end.hour() * 60 + end.minute(); }
    bool crossesMidnight() const { return endMinutes() < startMinutes(); }
    // The end on the day's line: past 1440 for a slot that runs past midnight.
    int effectiveEndMinutes() const { return crossesMidnight() ? endMinutes() + 1440 : endMinutes(); }
    TimeSlot copy() const { return *this; }
    bool operator==(const TimeSlot &) const = default;
};

struct APP_EXPORT DayHours {
    QList<TimeSlot> timeSlots;
    // A closed day keeps its slots but shows and edits none.
    bool closed = true;
    bool operator==(const DayHours &) const = default;
};

struct APP_EXPORT MinuteRange {
    int start = 0;
    int end = 0; // may exceed 1440
};

using WeekHours = QHash<QString, DayHours>;

namespace openinghours {

inline constexpr int maxSlotsPerDay = 4;

// "mon" … "sun" with their labels, Monday first.
APP_EXPORT const QList<DayDef> &weekDays();
// Every day closed without slots.
APP_EXPORT WeekHours buildDefaultHours();
// A stored week: entries under the day key or the lower-cased label; "slots", else the single
// "start"/"end"; closed when "off" is the boolean true or no slot is left.
APP_EXPORT WeekHours parseActiveHours(const bj::value *value);
APP_EXPORT QList<TimeSlot> parseSlots(const bj::value *value);
// A map with "hour" and "minute", or "H:mm" / "HH:mm" with an optional AM or PM; anything
// else 00:00; hour and minute clamped into range.
APP_EXPORT QTime parseTime(const bj::value *value);
// Slots with equal start and end dropped, the rest sorted by start (stable).
APP_EXPORT QList<TimeSlot> normalizeSlots(QList<TimeSlot> slots);
// Ranges touching end to start do not overlap; the line is not wrapped past midnight.
APP_EXPORT bool hasOverlap(const QList<TimeSlot> &slots);
// The first free slot of up to two hours from `fromMinutes`, in steps of 5 minutes, never
// past 23:59.
APP_EXPORT std::optional<TimeSlot> findAvailableSlot(const QList<TimeSlot> &slots, int fromMinutes);
// 10:00–22:00 for an empty day; else a free slot after the latest one, else one from 10:00.
APP_EXPORT std::optional<TimeSlot> suggestNextSlot(const QList<TimeSlot> &slots);
APP_EXPORT TimeSlot defaultSlot();
// Today's weekday in local time, from the injectable clock.
APP_EXPORT DayDef todayDayDef();
// The only visible day when exactly one is visible, else today's.
APP_EXPORT DayDef applyAllSourceDay(const QList<DayDef> &visibleDays);
// The week as the branch service stores it: each day {"off", "start", "end", "slots"}, Monday
// first, times "HH:mm".
APP_EXPORT bj::object activeHoursMap(const WeekHours &week);

} // namespace openinghours
