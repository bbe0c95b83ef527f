/*
 * Reads integers and reals out of JSON values and text, and writes numbers as display text. Text
 * is trimmed and checked as a whole before it is converted, so a parse either covers the entire
 * text or gives nullopt. The JSON readers switch on the value's kind, send strings through
 * parseInteger or parseReal, and replace a failed read with the caller's fallback. The display
 * functions work on an unsigned or absolute magnitude and put the minus sign on last; groupedMinor
 * builds on grouped for its whole part.
 */
#include "utils/helper/number_helper.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// QString::toDouble/toLongLong would also take "inf", "nan" and a locale's own digits, so the
// text is checked against the exact grammar before any conversion.
const QRegularExpression &realPattern()
{
    // Two alternatives, so that a digit is needed on at least one side of the point: "5.", ".5"
    // and "1e3" match, "." and "e3" do not. The static is built on the first call and shared
    // afterwards.
    static const QRegularExpression re(
        QStringLiteral("\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    return re;
}

const QRegularExpression &integerPattern()
{
    static const QRegularExpression re(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    return re;
}

// Exactly representable bounds for truncation: every double in [-2^63, 2^63) fits in qint64.
constexpr double twoPow63 = 9223372036854775808.0;

// Drops the fraction before testing the range, and gives nullopt where the cast could not hold the
// result.
std::optional<qint64> truncated(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // The upper bound is excluded because 2^63 is one more than the largest qint64, while -2^63 is
    // the smallest one exactly. Casting a double outside this range is undefined behaviour.
    if (t < -twoPow63 || t >= twoPow63)
        return std::nullopt;
    return static_cast<qint64>(t);
}

} // namespace

std::optional<double> NumberHelper::parseReal(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    if (!realPattern().match(trimmed).hasMatch())
        return std::nullopt;
    // The pattern has let through ASCII only, so the Latin-1 copy loses nothing.
    QByteArray latin = trimmed.toLatin1();
    bool negative = false;
    // std::from_chars refuses a leading '+', so either sign is cut off here and a minus is applied
    // again at the end.
    if (latin.startsWith('+') || latin.startsWith('-')) {
        negative = latin.startsWith('-');
        latin.remove(0, 1);
    }
    double magnitude = 0;
    const char *end = latin.constData() + latin.size();
    const auto [ptr, ec] = std::from_chars(latin.constData(), end, magnitude);
    if (ptr != end)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports both overflow and underflow this way; tell them apart by the
        // position of the first significant digit.
        const qsizetype ePos = latin.indexOf('e') >= 0 ? latin.indexOf('e') : latin.indexOf('E');
        const QByteArray mantissa = ePos >= 0 ? latin.left(ePos) : latin;
        qint64 exponent = 0;
        if (ePos >= 0) {
            const QByteArray expText = latin.mid(ePos + 1);
            bool ok = false;
            exponent = expText.toLongLong(&ok);
            if (!ok) // more digits than 64 bits: far beyond either limit
                exponent = expText.startsWith('-') ? std::numeric_limits<qint32>::min()
                                                   : std::numeric_limits<qint32>::max();
        }
        const qsizetype point = mantissa.indexOf('.');
        const QByteArray intPart = point >= 0 ? mantissa.left(point) : mantissa;
        const QByteArray digits = intPart + (point >= 0 ? mantissa.mid(point + 1) : QByteArray());
        qsizetype firstNonZero = 0;
        while (firstNonZero < digits.size() && digits[firstNonZero] == '0')
            ++firstNonZero;
        // The power of ten p for which the value reads 0.d1d2... × 10^p, d1 being the first
        // non-zero digit. "1e400" gives 1 - 0 + 400 = 401, an overflow; "0.001e-400" gives 1 - 3 -
        // 400 = -402, too small for a double and therefore zero.
        const qint64 magnitudeExponent = qint64(intPart.size()) - firstNonZero + exponent;
        if (magnitudeExponent > 0)
            return std::nullopt;
        magnitude = 0.0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(magnitude))
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

std::optional<qint64> NumberHelper::parseInteger(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    if (!integerPattern().match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The grammar has already been checked, so the conversion can fail only on range:
    // "9223372036854775808" ends in nullopt.
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Takes the same steps as parseInteger behind a different text check; the conversion is still
// tested because a long run of digits may exceed 64 bits.
std::optional<qint64> NumberHelper::parseDigits(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    if (!jsonread::isStrictIntegerText(trimmed))
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 NumberHelper::toInt(const bj::value *value, qint64 fallback)
{
    if (!value)
        return fallback;
    switch (value->kind()) {
    case bj::kind::int64: return value->get_int64();
    case bj::kind::uint64: {
        const quint64 u = value->get_uint64();
        // Compared while still unsigned: a value of 2^63 or more would turn negative in the cast.
        return u > quint64(std::numeric_limits<qint64>::max()) ? fallback : qint64(u);
    }
    case bj::kind::double_: return truncated(value->get_double()).value_or(fallback);
    // Text is held to the integer grammar, so the string "2.5" gives the fallback while the number
    // 2.5 gives 2.
    case bj::kind::string: return parseInteger(qstr(value->get_string())).value_or(fallback);
    default: return fallback; // null, bool, object, array: their text is never an integer
    }
}

qint64 NumberHelper::toInt(const bj::value &value, qint64 fallback)
{
    return toInt(&value, fallback);
}

double NumberHelper::toDouble(const bj::value *value, double fallback)
{
    if (!value)
        return fallback;
    switch (value->kind()) {
    case bj::kind::int64: return double(value->get_int64());
    // Above 2^53 a double cannot hold every integer, so large values come back rounded to a
    // neighbour.
    case bj::kind::uint64: return double(value->get_uint64());
    case bj::kind::double_: return std::isfinite(value->get_double()) ? value->get_double() : fallback;
    case bj::kind::string: return parseReal(qstr(value->get_string())).value_or(fallback);
    default: return fallback;
    }
}

double NumberHelper::toDouble(const bj::value &value, double fallback)
{
    return toDouble(&value, fallback);
}

QString NumberHelper::grouped(qint64 value)
{
    const bool negative = value < 0;
    // Built from the unsigned magnitude, so the most negative value has one too.
    quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    // Going from right to left keeps the places still to come unshifted: 1234567 gets a comma at
    // 4, then at 1. Stopping at i > 0 keeps "123" from starting with a comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

// The sign is taken off before the split and put on the finished text. For -5 the whole part is 0,
// which could not carry a minus, yet the result is "-0.05".
QString NumberHelper::groupedMinor(qint64 minor)
{
    const bool negative = minor < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(minor) : quint64(minor);
    QString text = grouped(qint64(magnitude / 100)) + QLatin1Char('.')
        + QStringLiteral("%1").arg(uint(magnitude % 100), 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

QString NumberHelper::compact(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const bool negative = value < 0;
    double magnitude = std::fabs(value);
    static constexpr const char *suffixes[] = {"", "K", "M", "B", "T"};
    int unit = 0;
    // Stops at the last suffix whatever the size, so 1.5e15 is divided four times and reads
    // "1500T".
    while (unit < 4 && magnitude >= 1000) {
        magnitude /= 1000;
        ++unit;
    }
    // Ten tenths below ten units, whole units above; a rounding that reaches 1000 moves up.
    double shown = magnitude < 10 && unit > 0 ? std::round(magnitude * 10) / 10 : std::round(magnitude);
    // 999950 is scaled to 999.95, rounds to 1000 and is written "1M" instead of "1000K". "T" has
    // no unit above it, so there the number stays as it is.
    if (shown >= 1000 && unit > 0 && unit < 4) {
        shown = 1;
        ++unit;
    } else if (shown >= 1000 && unit == 0) {
        // The same step for a number that had no suffix yet: 999.5 rounds to 1000 and becomes
        // "1K".
        shown = 1;
        unit = 1;
    }
    QString text = shown == std::floor(shown) ? QString::number(qint64(shown)) : QString::number(shown, 'f', 1);
    // Tests the rounded number, so that -0.4 is written "0" and not "-0".
    if (negative && shown != 0)
        text.prepend(QLatin1Char('-'));
    return text + QLatin1String(suffixes[unit]);
}
