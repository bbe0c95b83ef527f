/*
 * Turns the confirmation of a bulk move into typed results, failing on the first member that is
 * missing or mistyped. Small readers fetch one member each and share the same two error paths, and
 * the bulk reader calls the single-item reader for every entry of its list. Since errors are
 * thrown, no partly filled result reaches the caller.
 */
#include "models/bulk_item_move_result.h"

#include "utils/helper/local_time.h"

#include <cmath>

ItemMoveTypeError::ItemMoveTypeError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

ItemMoveFormatError::ItemMoveFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

// The reference points into json, so it must not outlive that object.
const bj::value &requiredMember(const bj::object &json, std::string_view key)
{
    const bj::value *v = json.if_contains(key);
    if (!v)
        throw ItemMoveTypeError(QStringLiteral("Missing \"%1\" in the item move confirmation.")
                                    .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return *v;
}

// Being noreturn, it lets a reader such as count end with this call instead of a return value.
[[noreturn]] void wrongType(std::string_view key, const char *expected)
{
    throw ItemMoveTypeError(QStringLiteral("\"%1\" of the item move confirmation is not %2.")
                                .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected)));
}

QString text(const bj::object &json, std::string_view key)
{
    const bj::value &v = requiredMember(json, key);
    if (!v.is_string())
        wrongType(key, "a string");
    return qstr(v.as_string());
}

// The key itself is still required: null means no value, while a missing key throws.
std::optional<QString> textOrNull(const bj::object &json, std::string_view key)
{
    const bj::value &v = requiredMember(json, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        wrongType(key, "a string or null");
    return qstr(v.as_string());
}

qint64 count(const bj::object &json, std::string_view key)
{
    const bj::value &v = requiredMember(json, key);
    if (v.is_int64())
        return v.as_int64();
    if (v.is_uint64() && v.as_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(v.as_uint64());
    // The size test comes before the cast because converting an out-of-range double to an integer
    // is undefined. A value of 12.7 is read as 12, and -12.7 as -12.
    if (v.is_double() && std::isfinite(v.as_double()) && std::fabs(v.as_double()) < 9.2e18)
        return qint64(std::trunc(v.as_double()));
    wrongType(key, "a number");
}

const bj::array &list(const bj::object &json, std::string_view key)
{
    const bj::value &v = requiredMember(json, key);
    if (!v.is_array())
        wrongType(key, "a list");
    return v.as_array();
}

} // namespace

ItemMoveResult ItemMoveResult::fromJson(const bj::object &json)
{
    ItemMoveResult result;
    result.itemId = text(json, "itemId");
    result.brandId = textOrNull(json, "brandId");
    result.previousCategoryId = text(json, "previousCategoryId");
    result.previousSubcategoryId = textOrNull(json, "previousSubcategoryId");
    result.categoryId = text(json, "categoryId");
    result.subcategoryId = textOrNull(json, "subcategoryId");
    const bj::value &changed = requiredMember(json, "changed");
    if (!changed.is_bool())
        wrongType("changed", "a boolean");
    result.changed = changed.as_bool();
    const QString updatedAt = text(json, "updatedAt");
    // A text that is no time is a format error rather than a type error, so callers can tell the
    // two apart.
    const std::optional<QDateTime> time = LocalTime::parse(updatedAt);
    if (!time)
        throw ItemMoveFormatError(QStringLiteral("Invalid \"updatedAt\" in the item move confirmation: %1").arg(updatedAt));
    result.updatedAt = *time;
    return result;
}

// The three counts are stored as sent and are not compared with each other or with the number of
// items.
BulkItemMoveResult BulkItemMoveResult::fromJson(const bj::object &json)
{
    BulkItemMoveResult result;
    result.tenantId = text(json, "tenantId");
    result.requestedItemCount = count(json, "requestedItemCount");
    result.movedItemCount = count(json, "movedItemCount");
    result.unchangedItemCount = count(json, "unchangedItemCount");
    // The list is iterated in place, as list returns a reference into json. An empty list is
    // accepted and leaves the field empty.
    for (const bj::value &id : list(json, "affectedCategoryIds")) {
        if (!id.is_string())
            wrongType("affectedCategoryIds", "a list of strings");
        result.affectedCategoryIds.append(qstr(id.as_string()));
    }
    for (const bj::value &item : list(json, "items")) {
        if (!item.is_object())
            wrongType("items", "a list of objects");
        // A failure inside one item ends the whole read, and its message names the item's key but
        // not its position in the list.
        result.items.append(ItemMoveResult::fromJson(item.as_object()));
    }
    return result;
}
