#pragma once

// Weekly discount windows in one business time zone, as the back end stores them under
// "discountRecurrence". The back end evaluates the windows; the console reads and sends them.

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A "discountRecurrence" document whose "rules" or "daysOfWeek" is present but not a list.
class APP_EXPORT DiscountRecurrenceFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct APP_EXPORT DiscountRecurrenceRule {
    // Weekday names as read ("MONDAY" … "SUNDAY" are the valid ones).
    QStringList daysOfWeek;
    // "HH:mm"; both none for an all-day window.
    std::optional<QString> startTime;
    std::optional<QString> endTime;

    static DiscountRecurrenceRule fromMap(const bj::object &map);
    // Only the valid weekday names, Monday first, each once; both times always present.
    bj::object toMap() const;
};

struct APP_EXPORT DiscountRecurrence {
    QString timezone; // as entered, never trimmed
    QList<DiscountRecurrenceRule> rules;

    // None unless `value` is an object; throws DiscountRecurrenceFormatError for a "rules" or
    // "daysOfWeek" that is neither missing, null nor a list.
    static std::optional<DiscountRecurrence> fromMap(const bj::value *value);
    bj::object toMap() const;
};
