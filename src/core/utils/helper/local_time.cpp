/*
 * Reads ISO 8601 text, writes it back as UTC and formats times for display. Text goes through
 * parseIso8601 into an IsoDateTime, whose optional offset decides whether it is an instant to
 * convert to local time or a wall-clock time to keep. The parse overloads all end in a QDateTime
 * ready to show, and each format overload passes that to formatPattern or returns its fallback.
 * formatPattern walks the pattern and leaves each run of letters to field(). Microseconds survive
 * in IsoDateTime and the UTC text but not in a QDateTime, which holds milliseconds.
 */
#include "utils/helper/local_time.h"

#include "platform/clock.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

using namespace std::chrono;

namespace {

// parseIso8601 reads the groups by number: 1 to 3 date, 4 to 7 hour, minute, second and fraction,
// 8 the "Z", 9 to 11 the offset's sign, hours and minutes. A new capturing group shifts those
// after it. The zone is nested in the time part, so a date alone cannot carry one, and a fraction
// needs seconds before it.
const QRegularExpression &isoPattern()
{
    // [0-9], not \d, and \z, not $: PCRE2's $ also matches before a final newline.
    static const QRegularExpression re(QStringLiteral(
        "\\A([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
        "(?:([Zz])|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?\\z"));
    return re;
}

// Names and day periods always in English, whatever the machine's locale.
const QLocale &englishLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString padded(qint64 value, int width)
{
    // Width is a minimum: 7 at width 3 gives "007", while 2025 at width 2 stays "2025".
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// Writes one pattern field; count is the length of the letter run and selects between number,
// short, long and narrow forms.
QString field(QChar letter, int count, const QDate &date, const QTime &time)
{
    const QLocale &en = englishLocale();
    switch (letter.unicode()) {
    case 'y':
        // Two letters are the one case that shortens the year: 2025 becomes "25".
        if (count == 2)
            return padded(date.year() % 100, 2);
        return padded(date.year(), count);
    case 'M':
    case 'L': {
        const bool standalone = letter == QLatin1Char('L');
        const auto name = [&](QLocale::FormatType type) {
            return standalone ? en.standaloneMonthName(date.month(), type) : en.monthName(date.month(), type);
        };
        if (count >= 5)
            return name(QLocale::NarrowFormat);
        if (count == 4)
            return name(QLocale::LongFormat);
        if (count == 3)
            return name(QLocale::ShortFormat);
        // One or two letters give the number: March is "3" or "03".
        return padded(date.month(), count);
    }
    case 'd': return padded(date.day(), count);
    case 'D': return padded(date.dayOfYear(), count);
    case 'E':
        if (count >= 5)
            return en.dayName(date.dayOfWeek(), QLocale::NarrowFormat);
        if (count == 4)
            return en.dayName(date.dayOfWeek(), QLocale::LongFormat);
        return en.dayName(date.dayOfWeek(), QLocale::ShortFormat);
    case 'a': return time.hour() < 12 ? en.amText() : en.pmText();
    // Hours run from 1 to 12, so 0 and 12 both show 12, and 13 shows 1.
    case 'h': return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case 'H': return padded(time.hour(), count);
    // Hours run from 1 to 24, so midnight shows 24.
    case 'k': return padded(time.hour() == 0 ? 24 : time.hour(), count);
    case 'K': return padded(time.hour() % 12, count);
    case 'm': return padded(time.minute(), count);
    case 's': return padded(time.second(), count);
    case 'S': {
        // Padding comes first so that the digits are fractions of a second: 7 ms is "007", giving
        // "0" for one letter and "00700" for five. Extra digits are cut, not rounded.
        const QString ms = padded(time.msec(), 3);
        return count <= 3 ? ms.left(count) : ms + QString(count - 3, QLatin1Char('0'));
    }
    default: return QString(count, letter); // not a field this console uses: kept as written
    }
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

// ---- ISO 8601 ------------------------------------------------------------------------------

std::optional<LocalTime::Microseconds> LocalTime::IsoDateTime::instant() const
{
    // A wall-clock time names no instant by itself, so without an offset there is nothing to
    // compute.
    if (!offsetSeconds || !date.isValid())
        return std::nullopt;
    const year_month_day ymd{year{date.year()}, month{unsigned(date.month())}, day{unsigned(date.day())}};
    const sys_days days{ymd};
    // The offset is how far local time is ahead of UTC, hence the subtraction: 20:00 at +01:00 is
    // 19:00 UTC. Doing it on a time point lets it cross midnight.
    return Microseconds(days) + hours{hour} + minutes{minute} + seconds{second} + microseconds{microsecond}
    - seconds{*offsetSeconds};
}

QDateTime LocalTime::IsoDateTime::toDisplayDateTime() const
{
    if (const auto at = instant()) {
        // floor rounds toward the past before 1970 too, where a plain cast would round toward
        // 1970.
        const qint64 ms = floor<milliseconds>(*at).time_since_epoch().count();
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
    }
    return QDateTime(date, QTime(hour, minute, second, microsecond / 1000), Qt::LocalTime);
}

std::optional<LocalTime::IsoDateTime> LocalTime::parseIso8601(QStringView text)
{
    const QRegularExpressionMatch m = isoPattern().match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern admits only short runs of ASCII digits in the groups read this way, so toInt
    // cannot fail on a captured one.
    const auto number = [&m](int group) { return m.captured(group).toInt(); };
    IsoDateTime out;
    out.date = QDate(number(1), number(2), number(3));
    if (!out.date.isValid())
        return std::nullopt;
    if (m.hasCaptured(4)) {
        out.hour = number(4);
        out.minute = number(5);
        out.second = m.hasCaptured(6) ? number(6) : 0;
        // The pattern checks digits only, so ranges are checked here; second 60 is refused, unlike
        // in HttpDate::parse.
        if (out.hour > 23 || out.minute > 59 || out.second > 59)
            return std::nullopt;
        // Cut to six digits, then filled on the right: ".5" gives 500000 and ".1234567" gives
        // 123456. Cutting first also keeps a long fraction within int.
        if (m.hasCaptured(7))
            out.microsecond = m.captured(7).left(6).leftJustified(6, QLatin1Char('0')).toInt();
        // "Z" sets an offset of 0, which is not the same as none: an empty offsetSeconds marks a
        // wall-clock time.
        if (m.hasCaptured(8)) {
            out.offsetSeconds = 0;
        } else if (m.hasCaptured(9)) {
            const int offsetHours = number(10);
            const int offsetMinutes = m.hasCaptured(11) ? number(11) : 0;
            if (offsetHours > 23 || offsetMinutes > 59)
                return std::nullopt;
            // The sign covers hours and minutes together: "-05:30" gives 19800 and then -19800.
            const int magnitude = offsetHours * 3600 + offsetMinutes * 60;
            out.offsetSeconds = m.captured(9) == QLatin1String("-") ? -magnitude : magnitude;
        }
    }
    return out;
}

QString LocalTime::toIso8601Utc(Microseconds instant)
{
    // Rounding down to the day keeps the time of day from going negative: one microsecond before
    // 1970 is 23:59:59.999999 on 31 December 1969.
    const sys_days days = floor<std::chrono::days>(instant);
    const year_month_day ymd{days};
    const hh_mm_ss<microseconds> time{instant - days};
    const qint64 fraction = time.subseconds().count();
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(padded(int(ymd.year()), 4), padded(unsigned(ymd.month()), 2),
                            padded(unsigned(ymd.day()), 2), padded(time.hours().count(), 2),
                            padded(time.minutes().count(), 2), padded(time.seconds().count(), 2),
                            padded(fraction / 1000, 3));
    // A fraction of 123 microseconds has already written "000" and adds "123"; one of 120000 stays
    // at ".120".
    if (fraction % 1000 != 0)
        text += padded(fraction % 1000, 3);
    return text + QLatin1Char('Z');
}

QString LocalTime::toIso8601Utc(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    // The source has millisecond resolution, so this overload writes exactly three fraction
    // digits.
    return toIso8601Utc(Microseconds(milliseconds(value.toMSecsSinceEpoch())));
}

// ---- Parsing and display -----------------------------------------------------------------

QDateTime LocalTime::toDisplayZone(const QDateTime &value)
{
    // Only values marked as UTC are converted; one with a fixed offset or a named zone keeps its
    // own wall time.
    return value.timeSpec() == Qt::UTC ? value.toLocalTime() : value;
}

std::optional<QDateTime> LocalTime::parse(const QDateTime &value)
{
    if (!value.isValid())
        return std::nullopt;
    return toDisplayZone(value);
}

std::optional<QDateTime> LocalTime::parse(const QString &text)
{
    // parseIso8601 anchors its pattern at both ends, so a stray blank would make it refuse the
    // text.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<IsoDateTime> iso = parseIso8601(trimmed);
    if (!iso)
        return std::nullopt;
    const QDateTime shown = iso->toDisplayDateTime();
    if (!shown.isValid())
        return std::nullopt;
    return shown;
}

std::optional<QDateTime> LocalTime::parse(const bj::value *value)
{
    // A null pointer is accepted and means no value. JSON numbers are not read as epoch times.
    if (!value || !value->is_string())
        return std::nullopt;
    return parse(qstr(value->get_string()));
}

QString LocalTime::formatPattern(const QDateTime &value, QStringView pattern)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    // Each turn consumes a quoted part, a run of one letter or a single other character, and i
    // moves past it.
    while (i < n) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // '' is a quote; '…' is literal text in which '' is a quote.
            if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            // Copies up to the closing quote, so 'o''clock' gives o'clock and its letters are not
            // taken as fields.
            qsizetype j = i + 1;
            while (j < n) {
                if (pattern[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && pattern[j + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += pattern[j];
                ++j;
            }
            // Without a closing quote j stops at n; i then passes the end and the rest of the
            // pattern counts as literal.
            i = j + 1;
            continue;
        }
        if (isAsciiLetter(c)) {
            // A field is a run of the same letter, so "yyyyMMdd" splits into runs of 4, 2 and 2
            // without separators.
            qsizetype j = i;
            while (j < n && pattern[j] == c)
                ++j;
            out += field(c, int(j - i), date, time);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString LocalTime::format(const QDateTime &value, QStringView pattern, const QString &fallback)
{
    // parse also moves UTC values to local time, which formatPattern leaves to its callers.
    const std::optional<QDateTime> shown = parse(value);
    return shown ? formatPattern(*shown, pattern) : fallback;
}

QString LocalTime::format(const QString &text, QStringView pattern, const QString &fallback)
{
    const std::optional<QDateTime> shown = parse(text);
    return shown ? formatPattern(*shown, pattern) : fallback;
}

QString LocalTime::format(const bj::value *value, QStringView pattern, const QString &fallback)
{
    const std::optional<QDateTime> shown = parse(value);
    return shown ? formatPattern(*shown, pattern) : fallback;
}

QString LocalTime::timeAgo(const QDateTime &value)
{
    if (!value.isValid())
        return QStringLiteral("--");
    // Both sides are counted from the epoch, so the zone of value plays no part in the difference.
    const auto now = duration_cast<microseconds>(Clock::instance().now().time_since_epoch());
    const microseconds elapsed = now - duration_cast<microseconds>(milliseconds(value.toMSecsSinceEpoch()));
    // Must come before the other tests, since a negative span is also below 60 seconds. A span of
    // exactly zero goes on and gives "0s ago".
    if (elapsed < microseconds::zero())
        return QStringLiteral("0 sec");
    if (elapsed < 60s)
        return QStringLiteral("%1s ago").arg(duration_cast<seconds>(elapsed).count());
    if (elapsed < 60min)
        return QStringLiteral("%1m ago").arg(duration_cast<minutes>(elapsed).count());
    if (elapsed < 24h)
        return QStringLiteral("%1h ago").arg(duration_cast<hours>(elapsed).count());
    // Whole hours divided by 24 and cut: 47 hours give "1d ago".
    return QStringLiteral("%1d ago").arg(duration_cast<hours>(elapsed).count() / 24);
}
