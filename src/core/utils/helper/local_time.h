#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

// Server times and their display. Text with "Z" or an offset is an instant and is shown in
// this machine's time zone; text without one is a wall-clock time shown as written. Display
// patterns use the CLDR pattern letters (y M L d E a h H k K m s S, quotes for literals) with
// English names, whatever the system locale; Qt's own format letters differ ("a", "EEE") and
// are never used for them.
class APP_EXPORT LocalTime
{
public:
    using Microseconds = std::chrono::sys_time<std::chrono::microseconds>;

    // One ISO 8601 text as written: microseconds kept, zone offset when the text had one.
    struct IsoDateTime {
        QDate date;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int microsecond = 0;
        std::optional<int> offsetSeconds; // "Z" → 0; absent: a wall-clock time

        bool isInstant() const { return offsetSeconds.has_value(); }
        // The instant, only for text that carried a zone.
        std::optional<Microseconds> instant() const;
        // Instants as local time; wall-clock times as written (local), to the millisecond.
        QDateTime toDisplayDateTime() const;
    };

    // Tolerant ISO 8601: "yyyy-MM-dd", optionally followed by "T" or a blank and "HH:mm",
    // optional ":ss", optional fraction after '.' or ',' (digits past the sixth are dropped),
    // optional "Z"/"z" or an offset "+HH", "+HHmm", "+HH:mm". Out-of-range fields are refused
    // rather than rolled over. Surrounding blanks are the caller's business.
    static std::optional<IsoDateTime> parseIso8601(QStringView text);
    // UTC text ending in "Z" with milliseconds, and microseconds when there are any:
    // "2025-03-01T19:00:00.000Z", "2025-03-01T19:00:00.000123Z".
    static QString toIso8601Utc(Microseconds instant);
    static QString toIso8601Utc(const QDateTime &value); // empty for an invalid value

    // A server time as a display value: date-time values are kept (UTC ones shown as local),
    // text is trimmed and parsed with parseIso8601, JSON strings likewise; anything else,
    // invalid values and text that does not parse give nullopt.
    static std::optional<QDateTime> parse(const QDateTime &value);
    static std::optional<QDateTime> parse(const QString &text);
    static std::optional<QDateTime> parse(const bj::value *value);

    // parse, then formatPattern; the fallback when nothing could be parsed.
    static QString format(const QDateTime &value, QStringView pattern, const QString &fallback = QStringLiteral("--"));
    static QString format(const QString &text, QStringView pattern, const QString &fallback = QStringLiteral("--"));
    static QString format(const bj::value *value, QStringView pattern, const QString &fallback = QStringLiteral("--"));

    // The value's own wall time written with a CLDR pattern (no zone conversion here).
    static QString formatPattern(const QDateTime &value, QStringView pattern);

    // From the value to Clock::instance().now(), counts truncated: "0 sec" for a time in the
    // future, else "59s ago", "12m ago", "3h ago", "2d ago". "--" for an invalid value.
    static QString timeAgo(const QDateTime &value);

    // A UTC value as local time; any other value unchanged.
    static QDateTime toDisplayZone(const QDateTime &value);
};
