#pragma once

// Ordered JSON for API data. QJsonDocument sorts object keys, folds 2.0 into 2 and refuses a
// scalar document; API answers depend on all three, so API data goes through Boost.JSON and this
// thin facade. QJson* stays at Qt API boundaries only.

#include "app_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <boost/json.hpp>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace bj = boost::json;

// Any top-level value (object, array, string, number, bool, null); nullopt on bad syntax, invalid
// UTF-8 or nesting deeper than a sane limit. Integer literals stay integers (int64, or uint64 above
// int64), literals with a fraction or exponent stay doubles ("2.0" is a double). An object keeps its
// document key order; a repeated key keeps its FIRST position with its LAST value. Decimal literals
// convert exactly (nearest double). A literal beyond the double range (1e400, -1e400) makes the
// whole document malformed (nullopt), so a parsed value never holds a non-finite number; a literal
// too small for a double reads as zero.
// When editing an object, remove members with bj::object::stable_erase: erase() moves the last
// member into the gap and so reorders the object.
APP_EXPORT std::optional<bj::value> parseJson(QByteArrayView text);

class APP_EXPORT JsonWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Compact text in insertion order. Doubles keep a fraction ("2.0") so a reader tells them from
// integers again. Throws JsonWriteError for NaN or infinity rather than writing them as null: only
// a value the code computed can hold one (parseJson refuses them), so a caller that writes a
// computed value to a stored file catches it there.
APP_EXPORT QByteArray writeJson(const bj::value &v);

APP_EXPORT QString qstr(bj::string_view s);
APP_EXPORT bj::string jstr(const QString &s);
APP_EXPORT bj::value jval(const QString &s);

// Text of a scalar: int "12", double "12.0" / "2.5" / "1e+21" (shortest round-trip digits), strings
// as they are, "true"/"false"; null, objects and arrays give "" (callers render null their own way).
// A non-finite double (only from a computed value) reads "Infinity", "-Infinity" or "NaN".
APP_EXPORT QString jsonTextForm(const bj::value &v);

// Lenient primitives shared by the readers of API data. A feature whose rule differs keeps its own
// reader next to the feature instead of bending these.
namespace jsonread {

// Member `key` of an object; nullptr when obj is null, not an object, or lacks the key. A member
// present with null returns a pointer to that null (absent and null are different answers).
APP_EXPORT const bj::value *field(const bj::value *obj, std::string_view key);

// The first of `keys` that is present and not null; nullptr when none is.
APP_EXPORT const bj::value *firstPresent(const bj::value *obj,
                                         std::initializer_list<std::string_view> keys);

APP_EXPORT const bj::object *asObject(const bj::value *v);
APP_EXPORT const bj::array *asArray(const bj::value *v);
// The objects of an array in order, other elements skipped; empty when v is no array.
APP_EXPORT QList<bj::object> objects(const bj::value *v);

// When v is an object whose "data" member is present and not null, that member; otherwise v.
APP_EXPORT const bj::value *unwrapData(const bj::value *v);

// String as is, numbers via jsonTextForm, bools "true"/"false"; null, absent, objects, arrays → "".
APP_EXPORT QString text(const bj::value *v);

// ASCII digits only, at least one: no sign, no spaces, no other scripts' digits.
APP_EXPORT bool isStrictIntegerText(QStringView s);

// std::round semantics (2.5 → 3, -2.5 → -3); nullopt for NaN, infinity, or outside qint64.
APP_EXPORT std::optional<qint64> roundHalfAwayFromZero(double d);

// true/false; "true"/"1"/"yes" and "false"/"0"/"no" (trimmed, any case); numbers 1 and 0.
APP_EXPORT std::optional<bool> flexibleBool(const bj::value *v);

// Finite int64/uint64/double, or a string that after trimming is wholly a finite decimal number
// (optional sign, digits, fraction, exponent); nullopt otherwise.
APP_EXPORT std::optional<double> number(const bj::value *v);

} // namespace jsonread
