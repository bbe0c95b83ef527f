/*
 * Reads one server menu item from loosely shaped JSON into a typed record, trying several names
 * for a field and using a default where a value is missing or of the wrong kind.
 * MenuItemAdmin::fromMap drives the reading and hands flags, times, the schedule and loyalty data
 * to the readers above it. Loyalty values may sit at several depths, so tables of paths list the
 * places by precedence and firstLoyaltyValue walks them. Some steps depend on earlier ones: the
 * storage path falls back on the image address and the reward's availability on its enabled flag.
 */
#include "screen_models/edit_menu/menu_item_admin.h"

#include "models/menu_subcategory.h"
#include "screen_models/draft_int.h"
#include "utils/helper/local_time.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

// Treats null as missing, which lets the alias loops in fromMap pass on to the next name.
const bj::value *itemPresent(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

QString itemText(const bj::object &map, std::string_view key)
{
    const bj::value *value = itemPresent(map, key);
    return value ? jsonread::text(value) : QString();
}

// Stricter than parseBoolValue: only a real boolean true counts, so 1 or "true" gives false.
bool itemIsTrue(const bj::value *value)
{
    return value && value->is_bool() && value->as_bool();
}

const std::vector<menulib::LoyaltyPath> &pointsPricePaths()
{
    // The table order is the precedence. Names directly on the item come before nested ones, so a
    // new path must go where its priority belongs, not simply at the end.
    static const std::vector<menulib::LoyaltyPath> paths{
        {"loyaltyPointsPrice"}, {"effectiveLoyaltyPointsPrice"}, {"pointsPrice"}, {"rewardPointsPrice"}, {"pointsCost"}, {"pointsRequired"}, {"loyalty", "loyaltyPointsPrice"}, {"loyalty", "pointsPrice"}, {"loyalty", "rewardPointsPrice"}, {"loyalty", "pointsCost"}, {"loyalty", "pointsRequired"}, {"loyaltySettings", "loyaltyPointsPrice"}, {"branchOverride", "loyaltyPointsPrice"}, {"branchOverride", "pointsPrice"}, {"branchItemOverride", "loyaltyPointsPrice"}, {"branchItemOverride", "pointsPrice"}, {"override", "loyaltyPointsPrice"}, {"override", "pointsPrice"}, {"effectiveOverride", "loyaltyPointsPrice"}, {"effective", "loyaltyPointsPrice"}, {"effective", "pointsPrice"}};
    return paths;
}

const std::vector<menulib::LoyaltyPath> &rewardEnabledPaths()
{
    static const std::vector<menulib::LoyaltyPath> paths{
        {"loyaltyRewardEnabled"}, {"effectiveLoyaltyRewardEnabled"}, {"rewardItemEnabled"}, {"isRewardItem"}, {"isLoyaltyReward"}, {"loyalty", "loyaltyRewardEnabled"}, {"loyalty", "rewardItemEnabled"}, {"loyalty", "rewardEnabled"}, {"loyaltySettings", "loyaltyRewardEnabled"}, {"branchOverride", "loyaltyRewardEnabled"}, {"branchOverride", "rewardItemEnabled"}, {"branchItemOverride", "loyaltyRewardEnabled"}, {"branchItemOverride", "rewardItemEnabled"}, {"override", "loyaltyRewardEnabled"}, {"effectiveOverride", "loyaltyRewardEnabled"}, {"effective", "loyaltyRewardEnabled"}, {"effective", "rewardItemEnabled"}};
    return paths;
}

const std::vector<menulib::LoyaltyPath> &rewardAvailablePaths()
{
    // Consulted only by fromMap. When none of these places holds a value, availability follows the
    // enabled flag.
    static const std::vector<menulib::LoyaltyPath> paths{
        {"loyaltyRewardAvailable"}, {"rewardAvailable"}, {"effectiveLoyaltyRewardAvailable"}, {"loyalty", "rewardAvailable"}, {"branchOverride", "loyaltyRewardAvailable"}, {"branchItemOverride", "loyaltyRewardAvailable"}, {"override", "loyaltyRewardAvailable"}, {"effective", "loyaltyRewardAvailable"}};
    return paths;
}

} // namespace

namespace menulib {

bool parseBoolValue(const bj::value *value, bool fallback)
{
    if (value && value->is_bool())
        return value->as_bool();
    // Compared as a double so that fractions count too: 0.5 is true.
    if (value && value->is_number())
        return value->to_number<double>() != 0;
    const QString text = value && !value->is_null() ? jsonread::text(value).trimmed().toLower() : QString();
    if (text.isEmpty())
        return fallback;
    // The fallback no longer matters here: with a fallback of true, blank text gives true but "on"
    // gives false.
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

std::optional<qint64> parseOrder(const bj::value *value)
{
    return draftIntOrNull(value, DraftIntBlanks::ascii);
}

std::optional<QDateTime> asDateTime(const bj::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // Only integers are taken as counts; a number stored as a double falls through to no time at
    // all.
    if (value->is_int64() || value->is_uint64()) {
        const std::optional<qint64> count = draftIntOrNull(value, DraftIntBlanks::ascii);
        if (!count)
            return std::nullopt;
        // 1700000000 is within the limit, so it is taken as seconds and becomes 1700000000000.
        // That larger number, given directly, is above the limit and is used as milliseconds
        // unchanged.
        const qint64 ms = *count <= 1000000000000LL ? *count * 1000 : *count;
        return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    }
    if (value->is_string())
        return LocalTime::parse(qstr(value->as_string()));
    return std::nullopt;
}

const bj::value *firstLoyaltyValue(const bj::object &item, const std::vector<LoyaltyPath> &paths)
{
    for (const LoyaltyPath &path : paths) {
        // The object in which the next key of the path is looked up. It becomes null when a step
        // in the middle is not an object, and the following lookup then drops the path.
        const bj::object *map = &item;
        const bj::value *found = nullptr;
        for (std::size_t i = 0; i < path.size(); ++i) {
            const bj::value *step = map ? map->if_contains(path[i]) : nullptr;
            if (!step) {
                found = nullptr;
                break;
            }
            if (i + 1 == path.size()) {
                found = step;
            } else {
                map = step->is_object() ? &step->as_object() : nullptr;
            }
        }
        // A null or blank value does not end the search. With a blank "loyaltyPointsPrice" and a
        // "pointsPrice" of 50 inside "loyalty", the result is 50.
        if (!found || found->is_null())
            continue;
        if (found->is_string() && qstr(found->as_string()).trimmed().isEmpty())
            continue;
        // Points into the given item, so it must not be used after that item is changed or
        // destroyed.
        return found;
    }
    return nullptr;
}

std::optional<qint64> resolveLoyaltyPointsPrice(const bj::object &item, std::optional<qint64> fallback)
{
    const bj::value *value = firstLoyaltyValue(item, pointsPricePaths());
    if (!value)
        return fallback;
    const std::optional<qint64> price = parseOrder(value);
    return price ? price : fallback;
}

bool resolveLoyaltyRewardEnabled(const bj::object &item, bool fallback)
{
    return parseBoolValue(firstLoyaltyValue(item, rewardEnabledPaths()), fallback);
}

} // namespace menulib

std::optional<ItemAvailabilitySchedule> ItemAvailabilitySchedule::fromDynamic(const bj::value *value)
{
    // No schedule and a disabled schedule are different results: an empty object gives a schedule
    // with enabled false.
    if (!value || !value->is_object())
        return std::nullopt;
    return fromMap(value->as_object());
}

ItemAvailabilitySchedule ItemAvailabilitySchedule::fromMap(const bj::object &map)
{
    ItemAvailabilitySchedule schedule;
    schedule.enabled = menulib::parseBoolValue(map.if_contains("enabled"), false);
    if (const bj::value *days = map.if_contains("daysOfWeek"); days && days->is_array()) {
        for (const bj::value &day : days->as_array()) {
            // Null and blank entries are dropped. The others keep their order, and repeated days
            // are kept as well.
            const QString text = day.is_null() ? QString() : jsonread::text(&day).trimmed().toUpper();
            if (!text.isEmpty())
                schedule.daysOfWeek.append(text);
        }
    }
    schedule.startTime = itemText(map, "startTime").trimmed();
    schedule.endTime = itemText(map, "endTime").trimmed();
    schedule.message = itemText(map, "message").trimmed();
    return schedule;
}

MenuItemAdmin MenuItemAdmin::fromMap(const bj::object &map)
{
    using namespace menulib;
    MenuItemAdmin item;
    // Left without a value when missing, so an absent brand is not confused with an empty id.
    if (itemPresent(map, "brandId"))
        item.brandId = itemText(map, "brandId");
    item.subcategoryId = menuItemSubcategoryId(map);
    item.id = itemText(map, "id");
    item.name = itemText(map, "name");
    item.description = itemText(map, "description");
    item.categoryId = menuItemCategoryId(map);
    item.imageUrl = itemText(map, "imageUrl");
    // Needs imageUrl to be read already. Only a missing or null path falls back; an empty text is
    // kept as the path.
    item.storagePath = itemPresent(map, "storagePath") ? itemText(map, "storagePath") : item.imageUrl;
    item.updatedAt = asDateTime(map.if_contains("updatedAt"));
    item.imageUpdatedAt = asDateTime(map.if_contains("imageUpdatedAt"));
    // Tests the parsed time, not the presence of the field, so a value that gives no time also
    // falls back to createdAt. The updatedAt time plays no part, so imageVersionToken does not
    // move when only that time changes.
    if (!item.imageUpdatedAt)
        item.imageUpdatedAt = asDateTime(map.if_contains("createdAt"));
    // A blank type leaves the default in place; other text is stored untrimmed.
    if (const QString type = itemText(map, "itemType"); !type.trimmed().isEmpty())
        item.itemType = type;
    // The first name that is not null decides, even with a value of the wrong kind: "available" as
    // the text "yes" makes the item inactive, and a true "isActive" is then not looked at.
    for (const char *key : {"available", "isAvailable", "active", "isActive"}) {
        if (const bj::value *value = itemPresent(map, key)) {
            item.isActive = itemIsTrue(value);
            break;
        }
    }
    for (const char *key : {"featured", "isFeatured"}) {
        if (const bj::value *value = itemPresent(map, key)) {
            item.isFeatured = itemIsTrue(value);
            break;
        }
    }
    item.displayOrder = parseOrder(map.if_contains("displayOrder")).value_or(0);
    // Stays optional, unlike displayOrder, because compareMenuItemsInsideCategory sorts an item
    // without a position after those with one, while 0 is a real position.
    item.categoryOrderPosition = parseOrder(map.if_contains("categoryOrderPosition"));
    // An override comes before the base price: priceOverride 450 with price 500 gives 450. The
    // first name that is not null ends the search, so an unreadable value there gives 0 and the
    // later names are not tried.
    for (const char *key : {"priceOverride", "basePrice", "price"}) {
        if (const bj::value *value = itemPresent(map, key)) {
            item.price = draftIntOrNull(value, DraftIntBlanks::ascii).value_or(0);
            break;
        }
    }
    for (const char *key : {"discountPercent", "discount"}) {
        if (const bj::value *value = itemPresent(map, key)) {
            // Not limited to 0..100 here; menulist::shownPrice limits it when it works out the
            // price.
            item.discountPercent = draftIntOrNull(value, DraftIntBlanks::ascii).value_or(0);
            break;
        }
    }
    // Unlike the price loop, this one goes on until a name reads as an integer, so an unreadable
    // value does not hide a later one.
    for (const char *key : {"categoryOrder", "categoryDisplayOrder", "categoryOder"}) {
        item.categoryOrder = parseOrder(map.if_contains(key));
        if (item.categoryOrder)
            break;
    }
    // The last resort is the position inside a nested category object. mergeCategoriesFromApi uses
    // the result to place categories that have no position of their own.
    if (!item.categoryOrder) {
        if (const bj::value *category = map.if_contains("category"); category && category->is_object())
            item.categoryOrder = parseOrder(category->as_object().if_contains("displayOrder"));
    }
    item.availabilitySchedule = ItemAvailabilitySchedule::fromDynamic(map.if_contains("availabilitySchedule"));
    // Must be set before the availability below, which falls back on it.
    item.loyaltyRewardEnabled = resolveLoyaltyRewardEnabled(map, false);
    item.loyaltyPointsPrice = resolveLoyaltyPointsPrice(map);
    const bj::value *available = firstLoyaltyValue(map, rewardAvailablePaths());
    // With no value at those paths, the reward is available exactly when it is enabled.
    item.loyaltyRewardAvailable = available ? parseBoolValue(available, item.loyaltyRewardEnabled) : item.loyaltyRewardEnabled;
    return item;
}

MenuItemAdmin MenuItemAdmin::copyWith(std::optional<qint64> position, bool clearOrder) const
{
    MenuItemAdmin copy = *this;
    if (clearOrder)
        copy.categoryOrderPosition.reset();
    else if (position)
        copy.categoryOrderPosition = position;
    return copy;
}

QString MenuItemAdmin::imageVersionToken() const
{
    return imageUpdatedAt ? QString::number(imageUpdatedAt->toMSecsSinceEpoch()) : QString();
}
