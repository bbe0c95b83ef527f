/*
 * Turns the text of an HTTP date header into a UTC instant. The comma decides the path: the text
 * before it picks the RFC 1123 or the RFC 850 reader, and text without a comma is read as asctime.
 * The readers cut the text into tokens, check each one strictly through the small helpers and hand
 * the numbers to instant(), which refuses days the calendar does not have. A helper that cannot
 * read its token returns an empty optional, and parse() passes that on as nullopt. Only the
 * two-digit year depends on the current time, taken from Clock.
 */
#include "utils/helper/http_date.h"

#include "platform/clock.h"

#include <QByteArray>
#include <QList>

#include <array>

using namespace std::chrono;

namespace {

constexpr std::array<const char *, 7> shortDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char *, 7> longDays{"Monday", "Tuesday", "Wednesday", "Thursday",
                                               "Friday", "Saturday", "Sunday"};
constexpr std::array<const char *, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isOneOf(const QByteArray &token, const auto &names)
{
    for (const char *name : names) {
        if (token.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<int> monthOf(const QByteArray &token)
{
    // The index counts from 0 and months from 1, so "Nov" at index 10 gives 11.
    for (int i = 0; i < int(months.size()); ++i) {
        if (token.compare(months[i], Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return std::nullopt;
}

// Between minDigits and maxDigits ASCII digits, nothing else.
std::optional<int> number(const QByteArray &token, int minDigits, int maxDigits)
{
    // The length limit also keeps the sum below within int; the callers here ask for at most four
    // digits.
    if (token.size() < minDigits || token.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (char c : token) {
        // Checked by hand so that signs and blanks, which a general integer reader may accept, are
        // refused.
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

struct TimeOfDay {
    int hour, minute, second;
};

// "HH:MM:SS"
std::optional<TimeOfDay> timeOf(const QByteArray &token)
{
    // An empty part is kept by split, so "08::37" has three parts and fails on the digit count
    // instead.
    const QList<QByteArray> parts = token.split(':');
    if (parts.size() != 3)
        return std::nullopt;
    const auto h = number(parts[0], 2, 2);
    const auto m = number(parts[1], 2, 2);
    const auto s = number(parts[2], 2, 2);
    // 60 is a leap second; it reads as the first second of the next minute.
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60)
        return std::nullopt;
    return TimeOfDay{*h, *m, *s};
}

std::optional<sys_seconds> instant(int y, int mo, int d, TimeOfDay t)
{
    // The weekday in the text is not compared with this date; only the calendar day itself is
    // checked.
    const year_month_day date{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    if (!date.ok())
        return std::nullopt;
    // Plain addition carries over: 23:59:60 on 31 December becomes 00:00:00 on 1 January.
    return sys_days(date) + hours{t.hour} + minutes{t.minute} + seconds{t.second};
}

// RFC 850 years: the most recent year with those two digits that is not more than 50 years ahead.
int fullYear(int twoDigits)
{
    const int thisYear = int(year_month_day(floor<days>(Clock::instance().now())).year());
    // With the year at 2025, 94 gives 2094, which is beyond 2075 and so becomes 1994, while 30
    // stays 2030.
    int candidate = (thisYear / 100) * 100 + twoDigits;
    if (candidate > thisYear + 50)
        candidate -= 100;
    return candidate;
}

QList<QByteArray> tokens(const QByteArray &text)
{
    QList<QByteArray> out;
    // Blanks in a row produce empty pieces; dropping them lets "Nov  6" and "Nov 16" both count as
    // two tokens.
    for (const QByteArray &piece : text.split(' ')) {
        if (!piece.isEmpty())
            out.append(piece);
    }
    return out;
}

} // namespace

std::optional<sys_seconds> HttpDate::parse(QByteArrayView text)
{
    const QByteArray trimmed = text.toByteArray().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // The asctime form has no comma, so finding one rules that form out.
    const qsizetype comma = trimmed.indexOf(',');
    if (comma > 0) {
        const QByteArray weekday = trimmed.left(comma);
        const QList<QByteArray> rest = tokens(trimmed.mid(comma + 1));
        if (isOneOf(weekday, shortDays)) {
            // RFC 1123: day month year time GMT
            if (rest.size() != 5 || rest[4] != "GMT")
                return std::nullopt;
            const auto d = number(rest[0], 1, 2); // some servers drop the leading zero
            const auto mo = monthOf(rest[1]);
            const auto y = number(rest[2], 4, 4);
            const auto t = timeOf(rest[3]);
            if (!d || !mo || !y || !t)
                return std::nullopt;
            return instant(*y, *mo, *d, *t);
        }
        if (isOneOf(weekday, longDays)) {
            // RFC 850: dd-Mon-yy time GMT
            if (rest.size() != 3 || rest[2] != "GMT")
                return std::nullopt;
            // The date is a single token here, which is why this form has three tokens after the
            // comma and RFC 1123 has five.
            const QList<QByteArray> date = rest[0].split('-');
            if (date.size() != 3)
                return std::nullopt;
            const auto d = number(date[0], 2, 2);
            const auto mo = monthOf(date[1]);
            const auto yy = number(date[2], 2, 2);
            const auto t = timeOf(rest[1]);
            if (!d || !mo || !yy || !t)
                return std::nullopt;
            return instant(fullYear(*yy), *mo, *d, *t);
        }
        return std::nullopt;
    }

    // asctime: weekday month day time year, the day padded with a blank instead of a zero.
    const QList<QByteArray> parts = tokens(trimmed);
    // The year comes last and no zone is written, so the fields are taken in a different order
    // from the forms above.
    if (parts.size() != 5 || !isOneOf(parts[0], shortDays))
        return std::nullopt;
    const auto mo = monthOf(parts[1]);
    const auto d = number(parts[2], 1, 2);
    const auto t = timeOf(parts[3]);
    const auto y = number(parts[4], 4, 4);
    if (!mo || !d || !t || !y)
        return std::nullopt;
    return instant(*y, *mo, *d, *t);
}
