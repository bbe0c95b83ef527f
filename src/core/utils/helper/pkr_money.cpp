/*
 * Converts between rupee and paisa amounts and writes them as text, rounding on decimal digits
 * instead of the binary value. A double enters through decimalOf and an integer through
 * decimalOfMinor; both give a Decimal, a digit string with a point position. scaledRounded cuts
 * that string at the wanted place, and the result becomes an integer in minorOf or gets its point
 * back in fixedText. Typed text is read by NumberHelper before tryParseMinor sends it down the
 * same path. minorToMajor and tryParseMinorValue stay outside it and use plain floating-point
 * arithmetic.
 */
#include "utils/helper/pkr_money.h"

#include "utils/helper/number_helper.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A decimal number as digits: value = ±0.d1d2d3… × 10^pointPos. Zero has no digits.
struct Decimal {
    bool negative = false;
    // Without leading or trailing zeros once it has passed through normalised.
    QByteArray digits;
    // May be negative or larger than the digit count: 0.005 is "5" with -2, and 500 is "5" with 3.
    qint64 pointPos = 0;
};

// Each leading zero removed moves the point one place left, while trailing zeros go without
// touching it: "0050" with 2 becomes "5" with 0, both being 0.5.
Decimal normalised(bool negative, QByteArray digits, qint64 pointPos)
{
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    digits.remove(0, lead);
    pointPos -= lead;
    while (!digits.isEmpty() && digits.back() == '0')
        digits.chop(1);
    if (digits.isEmpty())
        return Decimal{negative, {}, 0};
    return Decimal{negative, digits, pointPos};
}

// The shortest decimal that reads back as the same double: the amount as people wrote it.
Decimal decimalOf(double d)
{
    // The shortest scientific form of a finite double takes at most 24 characters. Callers must
    // rule out NaN and infinity first, since their text has no exponent to split at.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
    const QByteArray text(buffer, result.ptr - buffer); // e.g. "-1.005e+00"
    const bool negative = text.startsWith('-');
    const QByteArray body = negative ? text.mid(1) : text;
    const qsizetype e = body.indexOf('e');
    const QByteArray mantissa = body.left(e);
    const qint64 exponent = body.mid(e + 1).toLongLong();
    QByteArray digits = mantissa;
    digits.replace(".", "");
    // Scientific form has one digit before the point, hence 1 + exponent: "1.005e+00" becomes
    // "1005" with the point at 1.
    return normalised(negative, digits, 1 + exponent);
}

Decimal decimalOfMinor(qint64 minor)
{
    const bool negative = minor < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(minor) : quint64(minor);
    const QByteArray digits = QByteArray::number(magnitude);
    // Leaving two digits behind the point is the division by 100: 150050 has six digits, so the
    // point lands at 4 and the value is 1500.50.
    return normalised(negative, digits, digits.size() - 2);
}

// The digits of |value| × 10^scale rounded to an integer, half away from zero; "0" for zero.
QByteArray scaledRounded(const Decimal &d, int scale)
{
    if (d.digits.isEmpty())
        return QByteArrayLiteral("0");
    const qint64 cut = d.pointPos + scale; // digits kept before the rounding position
    if (cut < 0)
        return QByteArrayLiteral("0"); // the first dropped digit is a leading zero
    QByteArray kept = d.digits.left(cut);
    // Trailing zeros were cut by normalised and are put back here: 5 rupees is "5" with the point
    // at 1, so scale 2 gives a cut of 3 and "500".
    if (cut > d.digits.size())
        kept.append(QByteArray(cut - d.digits.size(), '0'));
    // The digits are decimal, so the first dropped one settles the rounding alone. With a cut of 0
    // nothing is kept, but 0.005 at scale 2 still rounds up to "1".
    const bool roundUp = cut < d.digits.size() && d.digits[cut] >= '5';
    if (roundUp) {
        // Carries through nines: 1.999 at scale 2 keeps "199" and becomes "200". If all kept
        // digits are nines, or none is kept, a new leading 1 is added, as in "999" to "1000".
        qsizetype i = kept.size() - 1;
        while (i >= 0 && kept[i] == '9') {
            kept[i] = '0';
            --i;
        }
        if (i < 0)
            kept.prepend('1');
        else
            kept[i] = char(kept[i] + 1);
    }
    qsizetype lead = 0;
    while (lead < kept.size() - 1 && kept[lead] == '0')
        ++lead;
    kept.remove(0, lead);
    return kept.isEmpty() ? QByteArrayLiteral("0") : kept;
}

QString fixedText(const Decimal &d, int fractionDigits)
{
    QByteArray digits = scaledRounded(d, fractionDigits);
    // Taken before the point goes in, which would make the two counts differ.
    const bool isZero = digits.count('0') == digits.size();
    if (fractionDigits > 0) {
        // Makes sure a digit stands before the point: 0.05 with two digits arrives as "5", is
        // padded to "005" and becomes "0.05".
        if (digits.size() <= fractionDigits)
            digits.prepend(QByteArray(fractionDigits + 1 - digits.size(), '0'));
        digits.insert(digits.size() - fractionDigits, '.');
        // The loop halts at the point, so "100.00" loses its fraction but keeps the zeros of 100.
        while (digits.endsWith('0'))
            digits.chop(1);
        if (digits.endsWith('.'))
            digits.chop(1);
    }
    // Rounding to zero never leaves a sign behind ("-0").
    if (d.negative && !isZero)
        digits.prepend('-');
    return QString::fromLatin1(digits);
}

// Integer text of a rounded minor amount; nullopt beyond the 64-bit range.
std::optional<qint64> minorOf(double major)
{
    const Decimal d = decimalOf(major);
    const QByteArray digits = scaledRounded(d, 2);
    bool ok = false;
    const qint64 magnitude = digits.toLongLong(&ok);
    if (ok)
        return d.negative ? -magnitude : magnitude;
    // Only the most negative value has no positive counterpart.
    if (d.negative && digits == QByteArray::number(quint64(std::numeric_limits<qint64>::max()) + 1))
        return std::numeric_limits<qint64>::min();
    return std::nullopt;
}

} // namespace

double PkrMoney::minorToMajor(double minor)
{
    return minor / 100.0;
}

qint64 PkrMoney::majorToMinor(double major)
{
    if (!std::isfinite(major))
        return 0;
    // Non-finite amounts are gone by now, so nullopt can only mean out of range, and the sign
    // picks the limit.
    if (const auto minor = minorOf(major))
        return *minor;
    return major < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

std::optional<double> PkrMoney::tryParseMajor(QStringView text, bool allowEmpty)
{
    QString cleaned = text.trimmed().toString();
    cleaned.remove(QLatin1Char(','));
    // Tested after the commas are removed, so a lone "," counts as empty too. With allowEmpty,
    // nullopt stands for both empty and unreadable text; a caller that must tell them apart has to
    // look at the text itself.
    if (cleaned.isEmpty()) {
        if (allowEmpty)
            return std::nullopt;
        return 0.0;
    }
    return NumberHelper::parseReal(cleaned);
}

// With allowEmpty left at false, empty text reads as 0 paisa and not as a failure.
std::optional<qint64> PkrMoney::tryParseMinor(QStringView text, bool allowEmpty)
{
    const std::optional<double> major = tryParseMajor(text, allowEmpty);
    if (!major)
        return std::nullopt;
    return minorOf(*major);
}

std::optional<double> PkrMoney::tryParseMinorValue(QStringView text, bool allowEmpty)
{
    const std::optional<double> major = tryParseMajor(text, allowEmpty);
    if (!major)
        return std::nullopt;
    // The parsed amount is finite, but the product can pass the double range and become infinite,
    // so callers have to test it.
    return *major * 100.0;
}

QString PkrMoney::majorText(double major, int fractionDigits)
{
    if (std::isnan(major))
        return QStringLiteral("NaN");
    if (std::isinf(major))
        return major < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    return fixedText(decimalOf(major), std::clamp(fractionDigits, 0, 12));
}

QString PkrMoney::minorToMajorText(qint64 minor, int maximumFractionDigits)
{
    // Exact from the integer: the detour through a double would lose paisa above 2^53.
    return fixedText(decimalOfMinor(minor), std::clamp(maximumFractionDigits, 0, 12));
}

QString PkrMoney::minorToMajorText(double minor, int maximumFractionDigits)
{
    // decimalOf needs a finite number; majorText answers for the others before it gets that far.
    if (!std::isfinite(minor))
        return majorText(minor, maximumFractionDigits);
    Decimal d = decimalOf(minor);
    // Moving the point divides by 100 without any rounding: 12.5 is "125" with the point at 2, and
    // at 0 it reads 0.125.
    if (!d.digits.isEmpty())
        d.pointPos -= 2;
    return fixedText(d, std::clamp(maximumFractionDigits, 0, 12));
}

QString PkrMoney::formatMinor(qint64 minor)
{
    return QStringLiteral("PKR ") + minorToMajorText(minor, 2);
}
