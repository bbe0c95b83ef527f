/*
 * Provides the readers that marketplace records use to take values out of a JSON object, and the
 * exception they throw. The text readers accept every kind of value and substitute a word, a
 * fallback or nothing for a missing one. The require readers check the kind first and end in one
 * shared throwing helper that names the key, so code after a check can use the value directly.
 * Object and array results refer into the caller's map rather than copying it.
 */
#include "models/marketplace_format_error.h"

#include <QStringList>

#include <cmath>
#include <limits>

// The base class gets a UTF-8 copy for what(), while m_message keeps the QString so that message()
// needs no conversion back.
MarketplaceFormatError::MarketplaceFormatError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

MarketplaceFormatError::~MarketplaceFormatError() = default;

namespace marketplacejson {

namespace {

// Marked noreturn so that callers may dereference the value after the check, and may end with this
// call instead of a return statement.
[[noreturn]] void refuse(std::string_view key, const char *what)
{
    throw MarketplaceFormatError(QStringLiteral("Invalid marketplace value: \"") + QString::fromUtf8(key.data(), qsizetype(key.size()))
                                 + QStringLiteral("\" must be ") + QString::fromUtf8(what) + QLatin1Char('.'));
}

} // namespace

QString textForm(const bj::value *value)
{
    if (!value || value->is_null())
        return QStringLiteral("null");
    if (value->is_object() || value->is_array()) {
        try {
            return QString::fromUtf8(writeJson(*value));
        } catch (const JsonWriteError &) {
            return QString(); // an infinite number inside: no faithful text exists
        }
    }
    return jsonTextForm(*value);
}

QString textOr(const bj::object &map, std::string_view key, const QString &fallback)
{
    const bj::value *value = map.if_contains(key);
    if (!value || value->is_null())
        return fallback;
    return textForm(value);
}

std::optional<QString> optionalText(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || value->is_null())
        return std::nullopt;
    return textForm(value);
}

const bj::object &requireObject(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || !value->is_object())
        refuse(key, "an object");
    return value->get_object();
}

const bj::array &requireArray(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || !value->is_array())
        refuse(key, "a list");
    return value->get_array();
}

// The pointers lead into the map's own array, so they hold only while the map is alive and
// unchanged. One element of the wrong kind refuses the whole list.
QList<const bj::object *> requireObjects(const bj::object &map, std::string_view key)
{
    QList<const bj::object *> objects;
    for (const bj::value &element : requireArray(map, key)) {
        if (!element.is_object())
            refuse(key, "a list of objects");
        objects.append(&element.get_object());
    }
    return objects;
}

QStringList requireTexts(const bj::object &map, std::string_view key)
{
    QStringList texts;
    for (const bj::value &element : requireArray(map, key)) {
        if (!element.is_string())
            refuse(key, "a list of texts");
        texts.append(qstr(element.get_string()));
    }
    return texts;
}

double requireNumber(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || !value->is_number())
        refuse(key, "a number");
    // Integers are converted too, so one beyond 2^53 may be rounded to the nearest double.
    const double number = value->to_number<double>();
    if (!std::isfinite(number))
        refuse(key, "a finite number");
    return number;
}

qint64 requireTruncatedInteger(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (value && value->is_int64())
        return value->get_int64();
    // Rounds toward zero: 12.9 gives 12 and -12.9 gives -12. An integer held as unsigned 64-bit
    // matches neither branch and is refused, as are texts, null and a missing key.
    if (value && value->is_double()) {
        const double truncated = std::trunc(value->get_double());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::isfinite(truncated) && truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)
            return qint64(truncated);
    }
    refuse(key, "a number within the 64-bit range");
}

qint64 requireIntegerLiteral(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    // The stored kind decides, not the value: 2 passes, while 2.0 is held as a double and is
    // refused.
    if (value && value->is_int64())
        return value->get_int64();
    refuse(key, "a whole number within the 64-bit range");
}

} // namespace marketplacejson
