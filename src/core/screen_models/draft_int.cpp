/*
 * Turns a loosely typed JSON value into a whole number by testing its stored kind in turn, with
 * text last, and gives nothing when that kind's value does not fit.
 */
#include "screen_models/draft_int.h"

#include "utils/helper/number_helper.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

std::optional<qint64> draftIntOrNull(const bj::value *value, DraftIntBlanks blanks)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64()) {
        if (value->get_uint64() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value->get_uint64());
    }
    if (value->is_double()) {
        const double d = std::trunc(value->get_double());
        // The bound lies just under the qint64 maximum of about 9.22e18, so the cast below cannot
        // overflow; -2.7 has already become -2 here.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    const QString text = jsonread::text(value);
    if (blanks == DraftIntBlanks::refused && text != text.trimmed())
        return std::nullopt;
    // Without Unicode properties \s matches ASCII blanks only, so digits padded with a no-break
    // space fail.
    static const QRegularExpression asciiPadded(QStringLiteral("\\A\\s*[+-]?[0-9]+\\s*\\z"));
    if (blanks == DraftIntBlanks::ascii && !asciiPadded.match(text).hasMatch())
        return std::nullopt;
    return NumberHelper::parseInteger(text);
}

qint64 draftInt(const bj::value *value, qint64 fallback, DraftIntBlanks blanks)
{
    return draftIntOrNull(value, blanks).value_or(fallback);
}
