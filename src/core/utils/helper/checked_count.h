#pragma once

// Arithmetic on integers that come from outside (server answers, stored files): page counts, the
// next page, sums and products of counts and minor units. A server may send any 64-bit value, and
// signed overflow is undefined behaviour, not a wrapped number: each helper says when the true
// result does not fit, so the reader takes its fallback instead.

#include <QtGlobal>
#include <QtNumeric>

#include <limits>
#include <optional>

namespace checked {

// total / size rounded up (toward positive infinity, for any sign of total); none when size is
// not positive. Computed without adding first, so a total at the top of the range is fine.
constexpr std::optional<qint64> pageCount(qint64 total, qint64 size)
{
    if (size <= 0)
        return std::nullopt;
    return total / size + (total % size > 0 ? 1 : 0);
}

// Whether a page follows the zero-based page `number` of `totalPages`: number + 1 < totalPages,
// without the addition that overflows for the largest number.
constexpr bool hasPageAfter(qint64 number, qint64 totalPages)
{
    return number < totalPages && number + 1 < totalPages;
}

// a + b; none when the sum leaves the 64-bit range.
inline std::optional<qint64> add(qint64 a, qint64 b)
{
    qint64 result = 0;
    if (qAddOverflow(a, b, &result))
        return std::nullopt;
    return result;
}

// a - b; none when the difference leaves the 64-bit range.
inline std::optional<qint64> subtract(qint64 a, qint64 b)
{
    qint64 result = 0;
    if (qSubOverflow(a, b, &result))
        return std::nullopt;
    return result;
}

// a + b held to the 64-bit range: for running totals that are shown (a chart's bar, a sum of
// revenue), where the largest value says more than none.
inline qint64 addClamped(qint64 a, qint64 b)
{
    qint64 result = 0;
    if (qAddOverflow(a, b, &result))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

// a * b; none when the product leaves the 64-bit range.
inline std::optional<qint64> multiply(qint64 a, qint64 b)
{
    qint64 result = 0;
    if (qMulOverflow(a, b, &result))
        return std::nullopt;
    return result;
}

// The sum of `values`; none when it (or a partial sum on the way) leaves the 64-bit range.
template<class Range>
std::optional<qint64> sum(const Range &values)
{
    qint64 total = 0;
    for (const qint64 value : values) {
        if (qAddOverflow(total, value, &total))
            return std::nullopt;
    }
    return total;
}

} // namespace checked
