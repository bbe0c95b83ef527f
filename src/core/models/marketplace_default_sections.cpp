/*
 * Reads the default home page sections strictly and builds the map for changing one of them.
 * Settings are parsed section by section, then checked as a set and sorted, so a caller gets
 * either a complete ordered list or an exception. The type table links enum values, wire codes and
 * display texts, and both reading and writing go through it. The rule on which types take a brand
 * limit sits in one function that both directions use.
 */
#include "models/marketplace_default_sections.h"

#include <algorithm>
#include <limits>

namespace {

const QString kDefaultSectionInvalid = QStringLiteral("Invalid default homepage settings. Please refresh.");

// Being noreturn, it ends the failing path, so the code after each check may dereference the
// optional or pointer just tested.
[[noreturn]] void defaultSectionFail()
{
    throw MarketplaceHomeFormatError(kDefaultSectionInvalid);
}

// An integer literal; 1.0 is not one.
std::optional<qint64> defaultSectionInteger(const bj::value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return value->get_int64();
    // Larger unsigned values do not fit the signed result and count as no integer.
    if (value->is_uint64() && value->get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value->get_uint64());
    return std::nullopt;
}

// A missing key fails just like a wrong type, and *out is then left untouched.
bool defaultSectionBool(const bj::value *value, bool *out)
{
    if (!value || !value->is_bool())
        return false;
    *out = value->get_bool();
    return true;
}

} // namespace

const QList<MarketplaceDefaultSectionTypeInfo> &marketplaceDefaultSectionTypes()
{
    // The rows must stay in the order of the enum, because marketplaceDefaultSectionInfo uses the
    // enum value as an index: top is 1 and must find "TOP_BRANDS" in the second row.
    static const QList<MarketplaceDefaultSectionTypeInfo> types{
        {MarketplaceDefaultSectionType::all, QStringLiteral("ALL_BRANDS"), QStringLiteral("All brands"),
         QStringLiteral("Every visible, active business, including businesses without a type.")},
        {MarketplaceDefaultSectionType::top, QStringLiteral("TOP_BRANDS"), QStringLiteral("Top brands"),
         QStringLiteral("Most delivered customer orders in the last 30 days.")},
        {MarketplaceDefaultSectionType::newest, QStringLiteral("NEW_BRANDS"), QStringLiteral("New brands"),
         QStringLiteral("Businesses added in the last 30 days, newest first.")},
        {MarketplaceDefaultSectionType::nearby, QStringLiteral("NEARBY_BRANDS"), QStringLiteral("Nearby brands"),
         QString::fromUtf8("Nearest businesses for the customer\u2019s delivery location.")},
    };
    return types;
}

const MarketplaceDefaultSectionTypeInfo &marketplaceDefaultSectionInfo(MarketplaceDefaultSectionType type)
{
    return marketplaceDefaultSectionTypes().at(int(type));
}

std::optional<MarketplaceDefaultSectionType> marketplaceDefaultSectionTypeOf(const QString &code)
{
    for (const MarketplaceDefaultSectionTypeInfo &info : marketplaceDefaultSectionTypes()) {
        if (info.code == code)
            return info.type;
    }
    return std::nullopt;
}

bool marketplaceDefaultSectionHasLimit(MarketplaceDefaultSectionType type)
{
    return type != MarketplaceDefaultSectionType::all;
}

MarketplaceDefaultSection MarketplaceDefaultSection::fromMap(const bj::object &map)
{
    MarketplaceDefaultSection section;
    const bj::value *code = map.if_contains("code");
    if (!code || !code->is_string())
        defaultSectionFail();
    const std::optional<MarketplaceDefaultSectionType> type = marketplaceDefaultSectionTypeOf(qstr(code->get_string()));
    if (!type)
        defaultSectionFail();
    section.type = *type;

    // The id must be a non-empty string, but it is only checked; the section does not keep it.
    const bj::value *id = map.if_contains("id");
    if (!id || !id->is_string() || id->get_string().empty())
        defaultSectionFail();
    const bj::value *title = map.if_contains("title");
    if (!title || !title->is_string())
        defaultSectionFail();
    // The title is stored as sent; trimming serves only to refuse one made of blanks.
    section.title = qstr(title->get_string());
    if (section.title.trimmed().isEmpty())
        defaultSectionFail();
    if (!defaultSectionBool(map.if_contains("isActive"), &section.isActive)
        || !defaultSectionBool(map.if_contains("requiresLocation"), &section.requiresLocation))
        defaultSectionFail();
    const std::optional<qint64> order = defaultSectionInteger(map.if_contains("sortOrder"));
    if (!order || *order < 0)
        defaultSectionFail();
    section.sortOrder = *order;

    const bj::value *limit = map.if_contains("brandLimit");
    // A JSON null counts the same as a missing limit, so "ALL_BRANDS" may carry either, but any
    // other value fails, even one from 1 to 100.
    const bool limitAbsent = !limit || limit->is_null();
    if (marketplaceDefaultSectionHasLimit(section.type)) {
        // For the other types the limit is mandatory: missing, null and 1.0 all come back as none
        // and fail.
        const std::optional<qint64> value = defaultSectionInteger(limit);
        if (!value || *value < 1 || *value > 100)
            defaultSectionFail();
        section.brandLimit = value;
    } else if (!limitAbsent) {
        defaultSectionFail();
    }

    const bj::value *window = map.if_contains("windowDays");
    // The window is optional for every type and has no range check, but a value that is present
    // must be an integer.
    if (window && !window->is_null()) {
        section.windowDays = defaultSectionInteger(window);
        if (!section.windowDays)
            defaultSectionFail();
    }
    return section;
}

MarketplaceDefaultSettings MarketplaceDefaultSettings::fromMap(const bj::object &map)
{
    const bj::value *tenant = map.if_contains("tenantId");
    const bj::value *list = map.if_contains("sections");
    if (!tenant || !tenant->is_string() || !list || !list->is_array())
        throw MarketplaceHomeFormatError(QStringLiteral("Invalid default homepage settings."));
    MarketplaceDefaultSettings settings;
    settings.tenantId = qstr(tenant->get_string());
    for (const bj::value &entry : list->get_array()) {
        if (!entry.is_object())
            defaultSectionFail();
        settings.sections.append(MarketplaceDefaultSection::fromMap(entry.get_object()));
    }
    QList<MarketplaceDefaultSectionType> seen;
    for (const MarketplaceDefaultSection &section : settings.sections) {
        if (!seen.contains(section.type))
            seen.append(section.type);
    }
    // Both sizes are needed to prove one section of each type. Four sections with a repeated type
    // leave only 3 distinct, while five sections can show 4 distinct and still hold a duplicate.
    if (settings.sections.size() != 4 || seen.size() != 4)
        throw MarketplaceHomeFormatError(QStringLiteral("Incomplete default homepage settings. Please refresh."));
    std::stable_sort(settings.sections.begin(), settings.sections.end(),
                     [](const MarketplaceDefaultSection &a, const MarketplaceDefaultSection &b) {
                         if (a.sortOrder != b.sortOrder)
                             return a.sortOrder < b.sortOrder;
                         // Equal positions are settled by code, and codes are unique after the
                         // check above, so the order does not depend on how the server listed the
                         // sections.
                         return QString::compare(a.code(), b.code()) < 0;
                     });
    return settings;
}

bj::object MarketplaceDefaultSectionUpdate::toMap() const
{
    // An unset title is left out of the map, but one that is set and blank is an error, so a
    // heading cannot be cleared this way. The length is counted after trimming, in UTF-16 units.
    if (title) {
        const QString trimmed = title->trimmed();
        if (trimmed.isEmpty() || trimmed.size() > 120)
            throw MarketplaceHomeFormatError(QString::fromUtf8("Enter a heading of 1\u2013120 characters."));
    }
    if (sortOrder && *sortOrder < 0)
        throw MarketplaceHomeFormatError(QStringLiteral("Display order cannot be negative."));
    // A limit given for "All brands" is refused even when it is within range.
    if (brandLimit && (!marketplaceDefaultSectionHasLimit(type) || *brandLimit < 1 || *brandLimit > 100))
        throw MarketplaceHomeFormatError(QStringLiteral("Choose a brand limit from 1 to 100. All brands has no limit."));

    bj::object map;
    map["code"] = jstr(marketplaceDefaultSectionInfo(type).code);
    // Sent with every update, so a caller changing only the title must still set isActive to the
    // wanted state; left at its default, it sends false.
    map["isActive"] = isActive;
    if (title)
        map["title"] = jstr(title->trimmed());
    if (sortOrder)
        map["sortOrder"] = *sortOrder;
    if (brandLimit)
        map["brandLimit"] = *brandLimit;
    return map;
}
