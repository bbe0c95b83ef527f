#pragma once

// Weekly discount windows in one business time zone, as the back end stores them under
// "discountRecurrence". The back end evaluates the windows; the console reads, edits,
// validates and sends them.

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A schedule the console cannot read or will not send: a "rules" or "daysOfWeek" that is no
// list, and every refusal of validate() and of the schedule controller, whose message is the
// text shown to the user.
class APP_EXPORT DiscountRecurrenceFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct APP_EXPORT DiscountRecurrenceRule {
    // Weekday names as read or built ("MONDAY" … "SUNDAY" are the valid ones).
    QStringList daysOfWeek;
    // "HH:mm"; both none for an all-day window.
    std::optional<QString> startTime;
    std::optional<QString> endTime;

    // A time is set and the start sorts after the end (a missing time as ""): the window runs
    // into the next day.
    bool overnight() const;
    // Throws DiscountRecurrenceFormatError with the user text.
    void validate() const;

    static DiscountRecurrenceRule fromMap(const bj::object &map);
    // Only the valid weekday names, Monday first, each once; both times always present.
    bj::object toMap() const;

    friend bool operator==(const DiscountRecurrenceRule &, const DiscountRecurrenceRule &) = default;
};

struct APP_EXPORT DiscountRecurrence {
    static constexpr int maxRules = 28;

    QString timezone; // as entered, never trimmed
    QList<DiscountRecurrenceRule> rules;

    // "MONDAY" … "SUNDAY": the order weekdays are written, chips are shown and presets are built.
    static const QStringList &weekdays();

    // The zone is not looked up here (the callers do, untrimmed). Throws
    // DiscountRecurrenceFormatError with the user text of the first failure.
    void validate() const;

    // None unless `value` is an object; throws DiscountRecurrenceFormatError for a "rules" or
    // "daysOfWeek" that is neither missing, null nor a list.
    static std::optional<DiscountRecurrence> fromMap(const bj::value *value);
    bj::object toMap() const;

    friend bool operator==(const DiscountRecurrence &, const DiscountRecurrence &) = default;
};
