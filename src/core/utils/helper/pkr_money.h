#pragma once

#include "app_export.h"

#include <QString>
#include <QStringView>

#include <optional>

// Money in Pakistani rupees. Amounts are held as integer minor units (paisa, 1/100 rupee);
// typed and shown amounts are major units. Rounding works on decimal digits, half away from
// zero, so 0.125 becomes 13 paisa and 2.675 shows as 2.68 with two digits (binary rounding
// would give 2.67).
class APP_EXPORT PkrMoney
{
public:
    static double minorToMajor(double minor);
    // round(major × 100), half away from zero on the amount's shortest decimal form (1.005 → 101).
    // A non-finite amount gives 0; an amount beyond the 64-bit range saturates.
    static qint64 majorToMinor(double major);

    // Trimmed text with every ',' removed, read as a real; nothing left → 0.0, or nullopt when
    // allowEmpty; text that is no finite decimal number → nullopt. No range check.
    static std::optional<double> tryParseMajor(QStringView text, bool allowEmpty);
    // majorToMinor of tryParseMajor; nullopt when that is, or when the amount in minor units
    // is beyond the 64-bit range.
    static std::optional<qint64> tryParseMinor(QStringView text, bool allowEmpty = false);
    // tryParseMajor × 100, not rounded.
    static std::optional<double> tryParseMinorValue(QStringView text, bool allowEmpty = false);

    // Fixed-point text with fractionDigits (clamped to 0..12) digits, rounded half away from
    // zero, then trailing zeros and a trailing point cut; never "-0"; no grouping, no sign of
    // currency. Non-finite amounts read "NaN", "Infinity", "-Infinity".
    static QString majorText(double major, int fractionDigits);
    static QString minorToMajorText(qint64 minor, int maximumFractionDigits = 6);
    // The same for a fractional amount of minor units (12.5 → "0.125"), divided on its shortest
    // decimal text; non-finite amounts as majorText writes them.
    static QString minorToMajorText(double minor, int maximumFractionDigits = 6);
    // "PKR " + the major amount with at most two fraction digits: 150050 → "PKR 1500.5".
    static QString formatMinor(qint64 minor);
};
