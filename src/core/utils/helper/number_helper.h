#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>
#include <QStringView>

#include <optional>

// Lenient number readers for loosely typed API values. A value that cannot be read gives the
// caller's fallback, never an exception.
class APP_EXPORT NumberHelper
{
public:
    // Integers as they are; other numbers truncated toward zero; text parsed as a decimal
    // integer (surrounding blanks and one leading sign allowed). Anything else, a non-finite
    // number or a value beyond the 64-bit range gives the fallback. nullptr counts as absent.
    static qint64 toInt(const bj::value *value, qint64 fallback);
    static qint64 toInt(const bj::value &value, qint64 fallback);

    // Reals as they are; integers converted; text parsed with parseReal. Anything else,
    // including a non-finite number, gives the fallback. nullptr counts as absent.
    static double toDouble(const bj::value *value, double fallback);
    static double toDouble(const bj::value &value, double fallback);

    // Decimal real text: surrounding blanks, an optional sign, digits with an optional point
    // and fraction, an optional exponent. "Infinity", "NaN", hex and digits of other scripts are
    // refused, as is a value beyond the double range; a value too small for a double reads as 0.
    static std::optional<double> parseReal(QStringView text);
    // Decimal integer text: surrounding blanks and one leading sign allowed; nullopt when it
    // does not fit in 64 bits.
    static std::optional<qint64> parseInteger(QStringView text);
    // Whole-number text as forms take it: surrounding blanks allowed, then ASCII digits only (no
    // sign); nullopt when it does not fit in 64 bits.
    static std::optional<qint64> parseDigits(QStringView text);

    // Display forms in the console's one locale (English, United States), whatever the system's.
    // The integer with "," between groups of three: 1234567 → "1,234,567".
    static QString grouped(qint64 value);
    // Minor units as major units with two decimals and grouping: 1234550 → "12,345.50".
    static QString groupedMinor(qint64 minor);
    // The short compact notation: below 1,000 the whole number; above, one decimal under ten
    // units and none from ten, with "K", "M", "B" or "T" (1234 → "1.2K", 12345 → "12K",
    // 999999 → "1M"), halves away from zero, ".0" left out.
    static QString compact(double value);
};
