/*
 * Turns server category objects and menu items into one sorted category list, and separately finds
 * out what kind of content the home screen features. In the merge, categoryFromMap reads a server
 * object leniently, a hash from key to list position keeps one record per key, and items then fill
 * in missing positions or add categories the server did not send. Records meet through
 * categoryKey, so two ids that normalise to the same text are one category. The catch-all is added
 * last, before the sort, so later steps can count on it. The featured content coroutine shares no
 * state with the merge.
 */
#include "screen_models/edit_menu/menu_category.h"

#include "api/admin_api_service.h"
#include "screen_models/draft_int.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/helper/uuid_helper.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Keys are tried in the order given. A key that is present but null counts as missing, so a later
// alias can still supply the value.
const bj::value *categoryFirstPresent(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (value && !value->is_null())
            return value;
    }
    return nullptr;
}

QString categoryTextOf(const bj::value *value)
{
    return value && !value->is_null() ? jsonread::text(value) : QString();
}

// Gives records with and without a position one comparable number, so categoryPositionLess needs
// no separate case for hasOrder.
qint64 categorySortPosition(const MenuCategory &category)
{
    return category.hasOrder ? category.order : menulib::unorderedCategoryPosition;
}

MenuCategory categoryFromMap(const bj::object &map)
{
    MenuCategory category;
    const QString id = categoryTextOf(categoryFirstPresent(map, {"id", "key"}));
    // With no id text the key becomes "other" and the id takes the same value on the next line, so
    // neither field is left empty.
    category.key = menulib::categoryKey(id);
    category.id = id.isEmpty() ? category.key : id;
    category.name = categoryTextOf(map.if_contains("name")).trimmed();
    // A record without a usable name is labelled from its key: the id "hot-drinks" gives "Hot
    // Drinks".
    if (category.name.isEmpty())
        category.name = menulib::categoryLabel(category.key);
    const bj::value *active = categoryFirstPresent(map, {"active", "isActive"});
    // A missing flag means active, but a flag of another kind, such as 1 or "true", means
    // inactive.
    category.isActive = !active || (active->is_bool() && active->as_bool());
    // The first name whose value reads as an integer wins. An unreadable value does not end the
    // search, and hasOrder stays false when none reads, which is different from a position of 0.
    for (const char *key : {"displayOrder", "categoryOrder", "order"}) {
        if (const std::optional<qint64> order = draftIntOrNull(map.if_contains(key), DraftIntBlanks::ascii)) {
            category.order = *order;
            category.hasOrder = true;
            break;
        }
    }
    if (const bj::value *list = map.if_contains("subcategories"); list && list->is_array()) {
        for (const bj::value &entry : list->as_array()) {
            if (entry.is_object())
                category.subcategories.append(MenuSubcategory::fromMap(entry.as_object()));
        }
    }
    category.discountPercent = menulib::parseDiscountPercent(categoryFirstPresent(map, {"discountPercent", "discount"}));
    // Assigned only for a value that is not null, so a missing start stays distinct from an empty
    // text.
    if (const bj::value *starts = categoryFirstPresent(map, {"discountStartsAt"}))
        category.discountStartsAt = jsonread::text(starts);
    if (const bj::value *ends = categoryFirstPresent(map, {"discountEndsAt"}))
        category.discountEndsAt = jsonread::text(ends);
    // Only the format error is caught. Another kind of exception would leave this function and end
    // the whole merge.
    try {
        category.discountRecurrence = DiscountRecurrence::fromMap(map.if_contains("discountRecurrence"));
    } catch (const DiscountRecurrenceFormatError &) {
        category.discountRecurrence.reset(); // an unreadable schedule is shown as none
    }
    category.description = categoryTextOf(map.if_contains("description")).trimmed();
    category.imageUrl = categoryTextOf(categoryFirstPresent(map, {"imageUrl", "image"})).trimmed();
    category.isFeatured = menulib::parseBoolValue(categoryFirstPresent(map, {"featured", "isFeatured"}), false);
    return category;
}

// Of two records with one key, the one to keep.
bool categoryReplaces(const MenuCategory &candidate, const MenuCategory &kept)
{
    if (candidate.hasOrder != kept.hasOrder)
        return candidate.hasOrder;
    // The comparison is strict, so of two records with equal positions, or with none, the earlier
    // one stays.
    return candidate.hasOrder && candidate.order < kept.order;
}

} // namespace

const MenuCategory &MenuCategory::other()
{
    // Built once, on the first call, and then handed out by reference for the rest of the program.
    // Callers that need to change it must copy it.
    static const MenuCategory catchAll = [] {
        MenuCategory category;
        category.id = QStringLiteral("other");
        category.key = QStringLiteral("other");
        category.name = QStringLiteral("Other");
        return category;
    }();
    return catchAll;
}

namespace menulib {

QString sanitizeCategoryKeyInput(const QString &text)
{
    // Runs of anything but a-z and 0-9 become one dash; dashes at either end go.
    const QString lower = text.trimmed().toLower();
    QString key;
    key.reserve(lower.size());
    // A separator is remembered instead of written at once. It is written only when another kept
    // character follows, which drops trailing dashes, and the isEmpty test drops leading ones: "
    // Hot & Cold! " gives "hot-cold".
    bool pendingDash = false;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        // Only ASCII letters and digits are kept, so an accented letter acts as a separator: "Café
        // Latte" gives "caf-latte".
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            if (pendingDash && !key.isEmpty())
                key.append(u'-');
            pendingDash = false;
            key.append(c);
        } else {
            pendingDash = true;
        }
    }
    return key;
}

QString categoryKey(const QString &idOrName)
{
    // Texts without a single a-z or 0-9, such as "***", fall into "other" together.
    const QString key = sanitizeCategoryKeyInput(idOrName);
    return key.isEmpty() ? QStringLiteral("other") : key;
}

QString categoryLabel(const QString &key)
{
    static const QRegularExpression separators(QStringLiteral("[_ -]+"));
    const QString trimmed = key.trimmed();
    // Tested before the split, which would otherwise cut a UUID at its dashes and show the pieces
    // as words.
    if (UuidHelper::isUuid(QStringView(trimmed)))
        return QStringLiteral("Uncategorized");
    if (trimmed.isEmpty())
        return QStringLiteral("Other");
    // The split keeps empty parts, so a key that starts with a separator yields an empty first
    // word; the check in the loop leaves such words alone.
    QStringList words = trimmed.split(separators);
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

qint64 parseDiscountPercent(const bj::value *value)
{
    const qint64 percent = draftIntOrNull(value, DraftIntBlanks::ascii).value_or(0);
    // An unreadable value has already become 0; 150 gives 100 and -5 gives 0.
    return std::clamp<qint64>(percent, 0, 100);
}

bool categoryPositionLess(const MenuCategory &a, const MenuCategory &b)
{
    const qint64 pa = categorySortPosition(a);
    const qint64 pb = categorySortPosition(b);
    // The name decides only between equal positions, which includes two records that both have
    // none.
    if (pa != pb)
        return pa < pb;
    return categoryNameLess(a, b);
}

bool categoryNameLess(const MenuCategory &a, const MenuCategory &b)
{
    return QString::compare(a.name.toLower(), b.name.toLower(), Qt::CaseSensitive) < 0;
}

QList<MenuCategory> mergeCategoriesFromApi(const QList<MenuItemAdmin> &items, const QList<bj::object> &categories)
{
    QList<MenuCategory> records;
    // Holds positions in the list, not pointers, because appending may move the records in memory.
    QHash<QString, qsizetype> byKey;
    for (const bj::object &map : categories) {
        MenuCategory category = categoryFromMap(map);
        const auto found = byKey.constFind(category.key);
        if (found == byKey.constEnd()) {
            // The key is stored before the next line moves the record away and leaves its texts
            // unspecified.
            byKey.insert(category.key, records.size());
            records.append(std::move(category));
        } else if (categoryReplaces(category, records[*found])) {
            // The winner replaces the whole record in the slot of the first one; fields of the two
            // are not mixed.
            records[*found] = std::move(category);
        }
    }

    // Items share few category ids: each is turned into a key once.
    QHash<QString, QString> keyOfId;
    const auto itemKey = [&keyOfId](const MenuItemAdmin &item) {
        auto found = keyOfId.constFind(item.categoryId);
        if (found == keyOfId.constEnd())
            found = keyOfId.insert(item.categoryId, categoryKey(item.categoryId));
        return *found;
    };
    // Collected over all items before records are touched, because the next loop creates a
    // category at its first item and needs the lowest position by then. Items with 4, 2 and 7 give
    // 2; missing and negative positions do not count.
    QHash<QString, qint64> lowestItemPosition;
    for (const MenuItemAdmin &item : items) {
        if (!item.categoryOrder || *item.categoryOrder < 0)
            continue;
        const QString key = itemKey(item);
        const auto found = lowestItemPosition.find(key);
        if (found == lowestItemPosition.end())
            lowestItemPosition.insert(key, *item.categoryOrder);
        else if (*item.categoryOrder < *found)
            *found = *item.categoryOrder;
    }

    for (const MenuItemAdmin &item : items) {
        const QString key = itemKey(item);
        const auto position = lowestItemPosition.constFind(key);
        const bool itemsGivePosition = position != lowestItemPosition.constEnd();
        const auto found = byKey.constFind(key);
        // The first item with an unknown key creates the record and supplies its discount. Later
        // items with that key find it through byKey.
        if (found == byKey.constEnd()) {
            MenuCategory category;
            category.id = key;
            category.key = key;
            category.name = categoryLabel(key);
            category.order = itemsGivePosition ? *position : 0;
            category.hasOrder = itemsGivePosition;
            category.discountPercent = item.discountPercent;
            byKey.insert(key, records.size());
            records.append(std::move(category));
        } else if (!records[*found].hasOrder && itemsGivePosition) {
            // A position sent by the server stands; the items' position only fills a gap.
            records[*found].order = *position;
            records[*found].hasOrder = true;
        }
    }

    // Added without a position, so when others have one it sorts behind them by
    // categoryPositionLess.
    if (!byKey.contains(QStringLiteral("other")))
        records.append(MenuCategory::other());

    const bool anyPosition = std::any_of(records.begin(), records.end(), [](const MenuCategory &c) { return c.hasOrder; });
    // Positions 2, none and 1 come out as 1, 2, none. The sort is stable, so records that compare
    // equal keep their merge order.
    std::stable_sort(records.begin(), records.end(), anyPosition ? categoryPositionLess : categoryNameLess);
    return records;
}

QCoro::Task<FeaturedContentType> resolveCurrentFeaturedContentType()
{
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    QCoro::Task<QList<RestaurantBrand>> loading = brands.ensureLoaded();
    // The brands must be loaded before selectedBrand is read, or the fallback below could miss the
    // selected one.
    co_await std::move(loading);
    const std::optional<RestaurantBrand> brand = brands.selectedBrand();
    // Worked out before the try block because both the early return and the catch need it.
    const FeaturedContentType brandValue = brand ? brand->featuredContentType() : FeaturedContentType();
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        // Without a usable token the back end is not asked, and the brand's own value is the
        // answer.
        if (!token || token->trimmed().isEmpty())
            co_return brandValue;
        const std::optional<QString> branch = BranchService::instance().selectedBranchIdForApi();
        // The branch id is passed on only when it is a UUID; otherwise the request carries none.
        QCoro::Task<bj::object> fetch = AdminApiService::instance().fetchHomeFeaturedContentSetting(
            *token, UuidHelper::isUuid(branch) ? branch : std::nullopt, brands.selectedBrandIdForApi());
        const bj::object setting = co_await std::move(fetch);
        const bj::value *type = setting.if_contains("featuredContentType");
        // Once an answer has arrived it decides alone: the pointer is null when the field is
        // missing, and fromValue deals with that, not the brand's value.
        co_return FeaturedContentType::fromValue(type);
    } catch (...) {
        // Reached when getting the token, choosing the branch, fetching or reading the setting
        // throws.
        co_return brandValue;
    }
}

} // namespace menulib
