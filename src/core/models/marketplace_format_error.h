#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string_view>

// A marketplace answer that cannot be used as it stands: a missing or mistyped value, or an
// answer about another order than the one asked for. The message is shown as it is.
class APP_EXPORT MarketplaceFormatError : public std::runtime_error
{
public:
    explicit MarketplaceFormatError(const QString &message);
    ~MarketplaceFormatError() override;

    QString message() const { return m_message; }

private:
    QString m_message;
};

// The strict readers shared by the marketplace records.
namespace marketplacejson {

// The plain text rendering of a value: absent and null read "null", numbers as the ordered
// layer writes them ("12.0", "2.5"), objects and arrays as compact JSON.
APP_EXPORT QString textForm(const bj::value *value);
// The text form, or `fallback` when the value is absent or null.
APP_EXPORT QString textOr(const bj::object &map, std::string_view key, const QString &fallback);
// The text form when present and not null.
APP_EXPORT std::optional<QString> optionalText(const bj::object &map, std::string_view key);

// Required kinds; a missing or mistyped value throws MarketplaceFormatError naming the key.
APP_EXPORT const bj::object &requireObject(const bj::object &map, std::string_view key);
APP_EXPORT const bj::array &requireArray(const bj::object &map, std::string_view key);
// Every element must be an object.
APP_EXPORT QList<const bj::object *> requireObjects(const bj::object &map, std::string_view key);
// Every element must be a JSON string.
APP_EXPORT QStringList requireTexts(const bj::object &map, std::string_view key);
// A JSON number, integer or decimal, finite.
APP_EXPORT double requireNumber(const bj::object &map, std::string_view key);
// A JSON number truncated toward zero; one beyond the 64-bit range is refused, not wrapped.
APP_EXPORT qint64 requireTruncatedInteger(const bj::object &map, std::string_view key);
// An integer literal (2.0 is not one) within the 64-bit range.
APP_EXPORT qint64 requireIntegerLiteral(const bj::object &map, std::string_view key);

} // namespace marketplacejson
