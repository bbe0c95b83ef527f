/*
 * Reads menu subcategories from JSON, works out which category and subcategory an item belongs to,
 * and prepares the part of an item save that changes the latter. Reading is lenient: unusable
 * values become defaults or are skipped instead of raising an error. The item readers trim ids and
 * treat a missing one as empty or none, and the payload builder trims again, so a blank choice
 * counts as no choice.
 */
#include "models/menu_subcategory.h"

#include "utils/helper/local_time.h"

namespace {

QString subcategoryText(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && !value->is_null() ? jsonread::text(value) : QString();
}

std::optional<QDateTime> subcategoryCreatedAt(const bj::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    const std::optional<LocalTime::IsoDateTime> parsed = LocalTime::parseIso8601(jsonread::text(value));
    if (!parsed)
        return std::nullopt;
    // QTime holds milliseconds, so microseconds are cut: 123456 becomes 123.
    const QTime time(parsed->hour, parsed->minute, parsed->second, parsed->microsecond / 1000);
    if (parsed->offsetSeconds)
        return QDateTime(parsed->date, time, Qt::OffsetFromUTC, *parsed->offsetSeconds);
    return QDateTime(parsed->date, time, Qt::LocalTime);
}

} // namespace

MenuSubcategory MenuSubcategory::fromMap(const bj::object &map)
{
    MenuSubcategory subcategory;
    subcategory.id = subcategoryText(map, "id");
    subcategory.categoryId = subcategoryText(map, "categoryId");
    subcategory.name = subcategoryText(map, "name");
    // Each number kind is brought into the signed range before the cast. An unsigned value above
    // INT64_MAX is capped there, 2.7 becomes 2, and a double of 9.0e18 or more in size is ignored
    // because casting beyond 2^63 is undefined. Ignored values and texts leave the default 0.
    if (const bj::value *order = map.if_contains("displayOrder")) {
        if (order->is_int64())
            subcategory.displayOrder = order->as_int64();
        else if (order->is_uint64())
            subcategory.displayOrder = qint64(std::min<quint64>(order->as_uint64(), quint64(INT64_MAX)));
        else if (order->is_double() && std::isfinite(order->as_double()) && std::abs(order->as_double()) < 9.0e18)
            subcategory.displayOrder = qint64(order->as_double());
    }
    const bj::value *active = map.if_contains("isActive");
    // Inverted on purpose: a missing flag, null or the text "false" leaves the subcategory active.
    subcategory.isActive = !(active && active->is_bool() && !active->as_bool());
    subcategory.createdAt = subcategoryCreatedAt(map.if_contains("createdAt"));
    return subcategory;
}

std::optional<QString> MenuSubcategory::validateName(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Enter a subcategory name.");
    if (name.size() > maxNameLength)
        return QStringLiteral("Use at most 255 characters.");
    // Compared in lower case after trimming, so " OTHERS " is refused as well.
    if (name.toLower() == QLatin1String("others"))
        return QStringLiteral("Others is reserved for unassigned items.");
    return std::nullopt;
}

QList<MenuSubcategory> menuSubcategories(const bj::object *category)
{
    QList<MenuSubcategory> out;
    if (!category)
        return out;
    const bj::value *list = category->if_contains("subcategories");
    if (!list || !list->is_array())
        return out;
    for (const bj::value &entry : list->as_array()) {
        if (entry.is_object())
            out.append(MenuSubcategory::fromMap(entry.as_object()));
    }
    return out;
}

QString menuItemCategoryId(const bj::object &item)
{
    const bj::value *value = item.if_contains("categoryId");
    // The fallback depends on null or absence, not on blankness: a "categoryId" of spaces gives an
    // empty result even when "category" holds an id.
    if (!value || value->is_null()) {
        value = item.if_contains("category");
        if (value && value->is_object())
            value = value->as_object().if_contains("id");
    }
    return value && !value->is_null() ? jsonread::text(value).trimmed() : QString();
}

std::optional<QString> menuItemSubcategoryId(const bj::object &item)
{
    const bj::value *value = item.if_contains("subcategoryId");
    if (!value || value->is_null()) {
        const bj::value *subcategory = item.if_contains("subcategory");
        // Unlike the category reader, a "subcategory" that is plain text is not taken as an id,
        // because it yields a null pointer here.
        value = subcategory && subcategory->is_object() ? subcategory->as_object().if_contains("id") : nullptr;
    }
    if (!value || value->is_null())
        return std::nullopt;
    const QString id = jsonread::text(value).trimmed();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// The loop may stop at the first match, but "Others" needs the full pass to know whether an active
// subcategory exists. An item whose subcategory is inactive gets "Others" if another one is
// active, and an empty text if none is.
QString menuSubcategorySearchLabel(const std::optional<QString> &subcategoryId, const QList<MenuSubcategory> &subcategories)
{
    bool anyActive = false;
    for (const MenuSubcategory &subcategory : subcategories) {
        if (!subcategory.isActive)
            continue;
        anyActive = true;
        if (subcategoryId && subcategory.id == *subcategoryId)
            return subcategory.name;
    }
    return anyActive ? QStringLiteral("Others") : QString();
}

// A chosen id wins for new and existing items alike. With nothing chosen, an existing item loaded
// with "7" sends the clear flag, while a new item, or one that had no subcategory, gets an empty
// object.
bj::object subcategoryAssignmentPayload(bool isNewItem, const std::optional<QString> &loadedSubcategoryId,
                                        const std::optional<QString> &chosenSubcategoryId)
{
    bj::object payload;
    const QString chosen = chosenSubcategoryId ? chosenSubcategoryId->trimmed() : QString();
    if (!chosen.isEmpty())
        payload["subcategoryId"] = jval(chosen);
    else if (!isNewItem && loadedSubcategoryId && !loadedSubcategoryId->trimmed().isEmpty())
        payload["clearSubcategory"] = true;
    return payload;
}
