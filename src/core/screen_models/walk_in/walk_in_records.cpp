/*
 * Reads loosely shaped catalog JSON into walk-in menu items with their option groups and options,
 * and maps order types to and from their API texts. WalkInMenuItem::fromMap leads the way: it
 * settles the base price, then passes it through parseOptionGroups and groupFromMap down to
 * optionFromMap, where an option's price is worked out against it. The small readers at the top
 * try alternative keys in a fixed order and treat JSON null like an absent key. Nothing here keeps
 * mutable state between calls, so the functions can be called in any order.
 */
#include "screen_models/walk_in/walk_in_records.h"

#include "models/menu_subcategory.h"
#include "utils/helper/checked_count.h"
#include "utils/helper/local_time.h"

#include <cmath>
#include <limits>

namespace walkin {

namespace {

// A lookup with if_contains gives a null pointer for an absent key, so this one test covers both a
// missing key and an explicit JSON null.
bool walkInIsNone(const bj::value *value)
{
    return !value || value->is_null();
}

// A finite number truncated toward zero, when it fits in 64 bits.
std::optional<qint64> walkInTruncate(double number)
{
    // NaN must go here: it compares false with both bounds below and would reach the integer cast,
    // which is undefined for it.
    if (!std::isfinite(number))
        return std::nullopt;
    const double truncated = std::trunc(number);
    // The bounds lie slightly inside the 64-bit limits of about 9.22e18, so the cast is always
    // defined; the thin band between them and the real limits reads as none too.
    if (truncated < -9.2e18 || truncated > 9.2e18)
        return std::nullopt;
    return qint64(truncated);
}

// The first key present with a value other than none.
const bj::value *walkInFirst(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    // The search ends at the first value that is not null, even when the caller then cannot read
    // it as the type it wants; later keys are not tried in that case.
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (!walkInIsNone(value))
            return value;
    }
    return nullptr;
}

// The text of the first key that holds a value (any text, blank included), or none.
std::optional<QString> walkInText(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    const bj::value *value = walkInFirst(map, keys);
    if (!value)
        return std::nullopt;
    return jsonread::text(value);
}

// The first key whose text is not blank after trimming (the text kept untrimmed).
QString walkInNonBlank(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (walkInIsNone(value))
            continue;
        const QString text = jsonread::text(value);
        if (!text.trimmed().isEmpty())
            return text;
    }
    return {};
}

// Unlike walkInFirst, an unreadable value does not end the search: with "maxSelections": true and
// "max": 3 the result is 3, because a boolean is no number here.
std::optional<qint64> walkInFirstInt(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (const std::optional<qint64> number = asNullableInt(map.if_contains(key)))
            return number;
    }
    return std::nullopt;
}

} // namespace

// Reads integers, doubles and numeric texts; booleans, arrays and objects give none. Fractions are
// cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
std::optional<qint64> asNullableInt(const bj::value *value)
{
    if (walkInIsNone(value))
        return std::nullopt;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64()) {
        const std::uint64_t u = value->get_uint64();
        // An unsigned value above the signed maximum becomes none; a plain cast would turn it into
        // a negative number.
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::nullopt : std::optional<qint64>(qint64(u));
    }
    if (value->is_double())
        return walkInTruncate(value->get_double());
    if (value->is_string()) {
        const std::optional<double> number = jsonread::number(value);
        if (!number)
            return std::nullopt;
        // Whole texts beyond a double's exact range keep every digit.
        const QString text = jsonread::text(value).trimmed();
        bool ok = false;
        // A double holds whole numbers exactly only up to 2^53, so "9007199254740993" would come
        // back ending in 2 if it went through one. The digits are parsed directly first, and the
        // strict check sees them without the minus sign. Texts that fail either test fall through
        // to truncation of the double.
        const qint64 whole = text.toLongLong(&ok);
        if (ok && jsonread::isStrictIntegerText(text.startsWith(u'-') ? QStringView(text).mid(1) : QStringView(text)))
            return whole;
        return walkInTruncate(*number);
    }
    if (value->is_bool())
        return std::nullopt;
    return std::nullopt;
}

// The fallback stands in only for a value that cannot be read; an explicit 0 is returned as 0.
qint64 asInt(const bj::value *value, qint64 fallback)
{
    return asNullableInt(value).value_or(fallback);
}

// Accepts JSON booleans, numbers (any nonzero one is true) and a few words in any letter case. A
// text outside those words gives the fallback, so the caller decides which way an unclear flag
// leans.
bool asBool(const bj::value *value, bool fallback)
{
    if (walkInIsNone(value))
        return fallback;
    if (value->is_bool())
        return value->get_bool();
    if (value->is_number()) {
        const std::optional<double> number = jsonread::number(value);
        return number ? *number != 0 : fallback;
    }
    const QString text = jsonread::text(value).trimmed().toLower();
    if (text == u"true" || text == u"yes" || text == u"1")
        return true;
    if (text == u"false" || text == u"no" || text == u"0")
        return false;
    return fallback;
}

QList<bj::object> mapList(const bj::value *value)
{
    return jsonread::objects(value);
}

std::optional<QDateTime> asDateTime(const bj::value *value)
{
    if (walkInIsNone(value))
        return std::nullopt;
    if (value->is_int64() || value->is_uint64()) {
        const std::optional<qint64> number = asNullableInt(value);
        if (!number)
            return std::nullopt;
        // Numbers up to 1'000'000'000'000 count as seconds, larger ones as milliseconds:
        // 1'700'000'000 and 1'700'000'000'000 both give the same moment in November 2023. A
        // millisecond stamp from before September 2001 would therefore be taken for seconds.
        const QDateTime at = *number < 1'000'000'000'001 ? QDateTime::fromSecsSinceEpoch(*number)
                                                         : QDateTime::fromMSecsSinceEpoch(*number);
        return at.toLocalTime();
    }
    if (value->is_string())
        return LocalTime::parse(value);
    return std::nullopt;
}

// Shared by items, groups and options. One availability flag that reads false is enough to refuse
// the record, while absent or unreadable flags count as available.
bool isOrderableMenuRecord(const bj::object &map)
{
    for (std::string_view key : {"active", "isActive", "available", "isAvailable", "isScheduleCurrentlyAvailable"}) {
        const bj::value *value = map.if_contains(key);
        if (!walkInIsNone(value) && !asBool(value, true))
            return false;
    }
    // "isDeleted" is consulted only when "deleted" is absent or null, so an explicit "deleted":
    // false wins over it.
    const bj::value *deleted = map.if_contains("deleted");
    if (walkInIsNone(deleted))
        deleted = map.if_contains("isDeleted");
    if (asBool(deleted, false))
        return false;
    // The value of "deletedAt" is not parsed: anything other than null marks the record as
    // deleted.
    return walkInIsNone(map.if_contains("deletedAt"));
}

QString categoryIdFromPayload(const bj::object &item)
{
    const QString direct = walkInNonBlank(item, {"categoryId", "categoryKey"});
    if (!direct.isEmpty())
        return direct;
    const bj::value *category = item.if_contains("category");
    if (walkInIsNone(category))
        return {};
    // A nested category object supplies its "id" or "key"; any other value that is not null is
    // itself taken as the id, through its text.
    if (category->is_object())
        return walkInNonBlank(category->get_object(), {"id", "key"});
    return jsonread::text(category);
}

QString categoryNameFromPayload(const bj::object &item)
{
    const QString direct = walkInNonBlank(item, {"categoryName", "categoryLabel"});
    if (!direct.isEmpty())
        return direct;
    const bj::value *category = item.if_contains("category");
    // A category given as plain text yields no name, because categoryIdFromPayload reads that text
    // as the id.
    if (category && category->is_object())
        return walkInNonBlank(category->get_object(), {"name", "title", "label"});
    return {};
}

// Tests only that a key is present, so a null or an empty list counts as well. An item can thus
// have this flag set while parseOptionGroups returns no group for it.
bool hasConfigurationPayload(const bj::object &item)
{
    for (std::string_view key : {"variationGroups", "variantGroups", "optionGroups", "modifierGroups",
                                 "configurationGroups", "variations", "variants", "addOnGroups", "addonGroups",
                                 "addOns", "extras"}) {
        if (item.contains(key))
            return true;
    }
    return false;
}

QString WalkInOption::priceLabel(const std::function<QString(qint64)> &money) const
{
    // A replacing price is shown whole and without a sign, even when it is 0, so this test has to
    // come before the one for a zero delta.
    if (replacesBase && overridePrice)
        return money(*overridePrice);
    if (priceDelta == 0)
        return {};
    if (priceDelta > 0)
        return u'+' + money(priceDelta);
    // The sign is written separately, so the amount is negated first: -150 becomes a minus and
    // money(150). The smallest 64-bit value has no positive counterpart, and negating it would
    // overflow, so the maximum is used for it.
    return u'-' + money(priceDelta == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -priceDelta);
}

// With a base price of 1000 and an option price of 1200, replaceBase gives overridePrice 1200 and
// delta 0, fullPriceDelta gives a delta of 200, and additiveDelta gives a delta of 1200. Options
// that are not orderable or have a blank name are left out.
std::optional<WalkInOption> optionFromMap(const bj::object &option, qint64 basePrice, int groupIndex,
                                          int optionIndex, OptionPriceMode mode)
{
    if (!isOrderableMenuRecord(option))
        return std::nullopt;
    const QString name = walkInText(option, {"name", "title", "label"}).value_or(QString());
    if (name.trimmed().isEmpty())
        return std::nullopt;
    WalkInOption read;
    read.name = name;
    read.id = walkInText(option, {"id", "key"}).value_or(QString());
    // The substitute id comes from positions, such as "2-0" for the first option of the group with
    // index 2. It changes when the catalog order changes, so it is not a lasting identity.
    if (read.id.trimmed().isEmpty())
        read.id = QString::number(groupIndex) + u'-' + QString::number(optionIndex);
    const std::optional<qint64> delta = asNullableInt(walkInFirst(option, {"priceAdjustment", "priceDelta", "delta"}));
    const std::optional<qint64> price = asNullableInt(walkInFirst(option, {"priceOverride", "basePrice", "price"}));
    const std::optional<qint64> amount = asNullableInt(option.if_contains("amount"));
    // An explicit delta beats the mode and any price, even when it is 0.
    if (delta) {
        read.priceDelta = *delta;
    } else {
        switch (mode) {
        case OptionPriceMode::replaceBase:
            read.priceDelta = 0;
            break;
        case OptionPriceMode::fullPriceDelta: {
            // A difference past 64 bits is no price at all: read as an option without one.
            const std::optional<qint64> difference = price ? checked::subtract(*price, basePrice) : std::nullopt;
            // "amount" fills in both when no price was given and when the difference did not fit.
            read.priceDelta = difference ? *difference : amount.value_or(0);
            break;
        }
        case OptionPriceMode::additiveDelta:
            read.priceDelta = price ? *price : amount.value_or(0);
            break;
        }
    }
    // Without a readable price, or with an explicit delta, the option does not replace the base
    // even in replaceBase mode. This keeps replacesBase and overridePrice set together or not at
    // all.
    read.replacesBase = mode == OptionPriceMode::replaceBase && !delta && price;
    if (read.replacesBase)
        read.overridePrice = price;
    read.isDefault = asBool(walkInFirst(option, {"default", "isDefault"}), false);
    return read;
}

std::optional<WalkInOptionGroup> groupFromMap(const bj::object &group, qint64 basePrice, bool isAddOn, int groupIndex,
                                              const QString &fallbackName, WalkInOptionGroupKind kind,
                                              OptionPriceMode mode)
{
    if (!isOrderableMenuRecord(group))
        return std::nullopt;
    const QList<bj::object> optionMaps
        = mapList(walkInFirst(group, {"options", "variations", "variants", "choices", "items", "values"}));
    const QString type = walkInText(group, {"selectionType", "type", "inputType"}).value_or(QString()).toUpper();
    const std::optional<qint64> upper = walkInFirstInt(group, {"maxSelections", "maxSelect", "max", "maximum"});
    WalkInOptionGroup read;
    read.kind = kind;
    // Several signs make a group multi-select: its type text, being an add-on group, or an upper
    // limit above 1. An add-on group stays multi-select even when its limit is 1.
    read.isMultiSelect = type.contains(u"MULTI") || type.contains(u"CHECK") || isAddOn || (upper && *upper > 1);
    std::optional<qint64> minimum = walkInFirstInt(group, {"minSelections", "minSelect", "min"});
    // With no stated minimum, a single-choice group needs one selection even if "required" is
    // false; a multi-select group needs one only when it is marked required.
    if (!minimum) {
        const bool required = asBool(walkInFirst(group, {"required", "isRequired"}), false);
        minimum = required || !read.isMultiSelect ? 1 : 0;
    }
    // A single-choice group is held to 1 whatever the payload says. A multi-select group without a
    // stated limit gets 0.
    const qint64 maximum = read.isMultiSelect ? upper.value_or(0) : 1;
    read.name = walkInText(group, {"title", "name", "label"}).value_or(fallbackName).trimmed();
    // The id is derived from the name only when both id keys are absent or null. A blank id that
    // is present stays blank here and gets the positional id further down.
    read.id = walkInText(group, {"id", "key"}).value_or(sanitizeCategoryKeyInput(read.name));
    // The position i also counts options that are skipped, so dropping one does not shift the
    // substitute ids of those after it.
    for (int i = 0; i < optionMaps.size(); ++i) {
        if (std::optional<WalkInOption> option = optionFromMap(optionMaps.at(i), basePrice, groupIndex, i, mode))
            read.options.append(*option);
    }
    // An empty optional group is dropped, but an empty group with a minimum above 0 is kept, so
    // the requirement does not silently vanish from the item.
    if (read.options.isEmpty() && *minimum <= 0)
        return std::nullopt;
    if (read.id.trimmed().isEmpty())
        read.id = QStringLiteral("group_") + QString::number(groupIndex);
    if (read.name.isEmpty())
        read.name = fallbackName;
    // Clamping before the cast keeps huge payload numbers from wrapping around when they are
    // narrowed to int, and lifts negative ones to 0.
    read.minSelections = int(std::clamp<qint64>(*minimum, 0, std::numeric_limits<int>::max()));
    read.maxSelections = int(std::clamp<qint64>(maximum, 0, std::numeric_limits<int>::max()));
    return read;
}

QList<WalkInOptionGroup> parseOptionGroups(const bj::object &item, qint64 basePrice)
{
    QList<WalkInOptionGroup> groups;
    // One counter runs through variation and add-on groups and moves on only when a group is kept.
    // It feeds the substitute ids, so these differ between the groups of one item.
    int index = 0;
    bool variationFound = false;
    for (std::string_view key : {"variationGroups", "variantGroups", "optionGroups", "configurationGroups",
                                 "modifierGroups"}) {
        for (const bj::object &map : mapList(item.if_contains(key))) {
            // Set before the group is parsed: even a group that is then dropped keeps the flat
            // "variations" and "variants" lists from being read.
            variationFound = true;
            const QString title = walkInText(map, {"title", "name"}).value_or(QString()).toLower();
            // The first kept group sets the item's price, as does a later one whose title mentions
            // size, option or variation. Any other later group is priced as a difference: with
            // base 1000, a "Crust" option priced 1200 adds 200 to the item.
            const bool replaces = index == 0 || title.contains(u"size") || title.contains(u"option")
                || title.contains(u"variation");
            if (std::optional<WalkInOptionGroup> group
                = groupFromMap(map, basePrice, false, index, QStringLiteral("Options"),
                               WalkInOptionGroupKind::variation,
                               replaces ? OptionPriceMode::replaceBase : OptionPriceMode::fullPriceDelta)) {
                groups.append(*group);
                ++index;
            }
        }
    }
    if (!variationFound) {
        QList<bj::object> flat = mapList(item.if_contains("variations"));
        if (flat.isEmpty())
            flat = mapList(item.if_contains("variants"));
        if (!flat.isEmpty()) {
            // The flat list is wrapped in a made-up group so that it passes through groupFromMap
            // and follows the same rules as real groups.
            bj::object synthetic;
            synthetic["id"] = "variations";
            synthetic["name"] = "Options";
            synthetic["selectionType"] = "SINGLE";
            synthetic["minSelections"] = 1;
            synthetic["maxSelections"] = 1;
            bj::array options;
            for (const bj::object &option : std::as_const(flat))
                options.push_back(option);
            synthetic["options"] = std::move(options);
            if (std::optional<WalkInOptionGroup> group
                = groupFromMap(synthetic, basePrice, false, index, QStringLiteral("Options"),
                               WalkInOptionGroupKind::variation, OptionPriceMode::replaceBase)) {
                groups.append(*group);
                ++index;
            }
        }
    }
    bool addOnFound = false;
    for (std::string_view key : {"addOnGroups", "addonGroups", "extraGroups", "extrasGroups"}) {
        for (const bj::object &map : mapList(item.if_contains(key))) {
            addOnFound = true;
            if (std::optional<WalkInOptionGroup> group
                = groupFromMap(map, basePrice, true, index, QStringLiteral("Add-ons"), WalkInOptionGroupKind::addOn,
                               OptionPriceMode::additiveDelta)) {
                groups.append(*group);
                ++index;
            }
        }
    }
    if (!addOnFound) {
        QList<bj::object> flat;
        // The first of these lists that holds any objects is used alone; the lists are not merged.
        for (std::string_view key : {"addOns", "addons", "extras"}) {
            flat = mapList(item.if_contains(key));
            if (!flat.isEmpty())
                break;
        }
        if (!flat.isEmpty()) {
            bj::object synthetic;
            synthetic["id"] = "addons";
            synthetic["name"] = "Add-ons";
            synthetic["selectionType"] = "MULTI";
            // No "maxSelections" is set here, so groupFromMap records 0 as the maximum.
            synthetic["minSelections"] = 0;
            bj::array options;
            for (const bj::object &option : std::as_const(flat))
                options.push_back(option);
            synthetic["options"] = std::move(options);
            if (std::optional<WalkInOptionGroup> group
                = groupFromMap(synthetic, basePrice, true, index, QStringLiteral("Add-ons"),
                               WalkInOptionGroupKind::addOn, OptionPriceMode::additiveDelta)) {
                groups.append(*group);
                ++index;
            }
        }
    }
    return groups;
}

WalkInMenuItem WalkInMenuItem::fromMap(const bj::object &map)
{
    WalkInMenuItem item;
    // Has to be read before the option groups, which compute their price differences from it. If
    // the first key that is not null holds something unreadable, the later price keys are not
    // tried.
    item.basePrice = asInt(walkInFirst(map, {"priceOverride", "basePrice", "price"}));
    item.discountPercent = asInt(walkInFirst(map, {"discountPercent", "discount"}));
    item.id = walkInText(map, {"id"}).value_or(QString());
    // The substitute name covers only an absent or null name; a blank text is kept as it is.
    item.name = walkInText(map, {"name"}).value_or(QStringLiteral("Unnamed item"));
    item.description = walkInText(map, {"description"}).value_or(QString());
    item.categoryId = categoryIdFromPayload(map);
    item.categoryName = categoryNameFromPayload(map);
    item.subcategoryId = menuItemSubcategoryId(map);
    item.imageUrl = walkInText(map, {"imageUrl", "image"}).value_or(QString());
    item.imageUpdatedAt = asDateTime(walkInFirst(map, {"imageUpdatedAt", "createdAt"}));
    item.isOrderable = isOrderableMenuRecord(map);
    item.displayOrder = asInt(map.if_contains("displayOrder"));
    item.categoryOrder = walkInFirstInt(map, {"categoryOrder", "categoryDisplayOrder", "categoryOder"});
    // The order inside a nested category object is only a last resort; an explicit 0 from the item
    // itself counts as found and is kept.
    if (!item.categoryOrder) {
        const bj::value *category = map.if_contains("category");
        if (category && category->is_object())
            item.categoryOrder = asNullableInt(category->get_object().if_contains("displayOrder"));
    }
    item.optionGroups = parseOptionGroups(map, item.basePrice);
    // The namespace is spelled out because the member of the same name hides the free function
    // inside this class.
    item.hasConfigurationPayload = walkin::hasConfigurationPayload(map);
    return item;
}

// Only fields set in the changes are overwritten, and a set but empty text does overwrite. The
// configuration flag becomes true in every copy, whatever the source item had.
WalkInMenuItem WalkInMenuItem::copyWith(const Changes &changes) const
{
    WalkInMenuItem copy = *this;
    if (changes.categoryId)
        copy.categoryId = *changes.categoryId;
    if (changes.subcategoryId)
        copy.subcategoryId = *changes.subcategoryId;
    if (changes.categoryName)
        copy.categoryName = *changes.categoryName;
    copy.hasConfigurationPayload = true;
    return copy;
}

QString WalkInMenuItem::categoryKey() const
{
    const QString key = walkin::categoryKey(categoryId);
    // A key of "other" from the id is taken as no useful category, so the name gets a chance to
    // give a better one.
    return key == u"other" ? walkin::categoryKey(categoryName) : key;
}

qint64 WalkInMenuItem::effectivePrice() const
{
    // Percentages outside 0 to 100 are pulled into range, so a discount can neither raise the
    // price nor push it below zero.
    const qint64 discount = std::clamp<qint64>(discountPercent, 0, 100);
    // The product is formed in 128 bits because a large price times 100 could overflow 64.
    // Division drops the fraction: 999 at 15 percent is 84915 / 100, which gives 849.
    if (discount > 0 && basePrice > 0)
        return qint64((__int128(basePrice) * (100 - discount)) / 100);
    return basePrice;
}

QString WalkInMenuItem::imageVersionToken() const
{
    // Milliseconds since the epoch do not depend on the time zone, so the token changes only when
    // the timestamp itself does.
    return imageUpdatedAt ? QString::number(imageUpdatedAt->toMSecsSinceEpoch()) : QString();
}

WalkInCartLine WalkInCartLine::copyWith(int newQuantity) const
{
    WalkInCartLine copy = *this;
    copy.quantity = newQuantity;
    return copy;
}

const WalkInOrderTypeInfo &orderTypeInfo(WalkInOrderType type)
{
    // Function-local statics are built once and live until the program ends, so callers may hold
    // on to the returned reference.
    static const WalkInOrderTypeInfo dineIn{QStringLiteral("DINE_IN"), QStringLiteral("Dine-in"),
                                            QStringLiteral("Dine-in"), QStringLiteral("Table order")};
    static const WalkInOrderTypeInfo pickup{QStringLiteral("TAKEAWAY"), QStringLiteral("Pickup"),
                                            QStringLiteral("Pickup"), QStringLiteral("Counter pickup")};
    static const WalkInOrderTypeInfo delivery{QStringLiteral("DELIVERY"), QStringLiteral("Delivery"),
                                              QStringLiteral("Delivery"), QStringLiteral("Branch delivery")};
    switch (type) {
    case WalkInOrderType::dineIn:
        return dineIn;
    case WalkInOrderType::pickup:
        return pickup;
    case WalkInOrderType::delivery:
        return delivery;
    }
    // Reached only for a value outside the enum, so that the function still returns a valid
    // reference.
    return dineIn;
}

QList<WalkInOrderType> allOrderTypes()
{
    return {WalkInOrderType::dineIn, WalkInOrderType::pickup, WalkInOrderType::delivery};
}

std::optional<WalkInOrderType> orderTypeTryFromApi(const QString &text)
{
    const QString value = text.trimmed().toUpper();
    // "PICKUP" needs its own test because the table lists this type as "TAKEAWAY" and the loop
    // below would not find it. Letter case and surrounding spaces are already gone, so " pickup "
    // matches too.
    if (value == u"PICKUP" || value == u"TAKEAWAY")
        return WalkInOrderType::pickup;
    for (WalkInOrderType type : allOrderTypes()) {
        if (orderTypeInfo(type).apiValue == value)
            return type;
    }
    return std::nullopt;
}

std::optional<WalkInOrderType> orderTypeTryFromApi(const bj::value *value)
{
    return orderTypeTryFromApi(jsonread::text(value));
}

// Unknown or missing types become dine-in; callers that must tell these apart from a real dine-in
// order need orderTypeTryFromApi.
WalkInOrderType orderTypeFromApi(const bj::value *value)
{
    return orderTypeTryFromApi(value).value_or(WalkInOrderType::dineIn);
}

} // namespace walkin
