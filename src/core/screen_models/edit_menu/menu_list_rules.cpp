/*
 * Holds the menu list's rules as functions on plain data: ordering, filtering and searching items,
 * laying them out as rows, planning a drag and working out the shown price. Prepared computes the
 * category keys and the order over all categories once, filterIndexes picks and orders indexes
 * into the item list, and buildMenuRows turns them into rows and groups. These indexes and tables
 * are valid only for the item list they were built from. Items belong to a category when
 * menulib::categoryKey gives the same key. planReorder takes one shown group and works out the
 * complete order of its category.
 */
#include "screen_models/edit_menu/menu_list_rules.h"

#include "models/menu_subcategory_groups.h"
#include "utils/fuzzy_search.h"
#include "utils/helper/uuid_helper.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace menulist {

namespace {

// Comparing strings promises only the sign of the result, so it is reduced to -1, 0 or 1 here.
int menuListSign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Only ASCII digits count; digits of other scripts are compared as text.
bool menuListIsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QList<QStringView> menuListChunks(const QString &text)
{
    // The pieces are views into the given text, which must outlive them.
    QList<QStringView> chunks;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        // A piece ends where digits change to other characters or back, and the end of the text
        // closes the last one. "combo 10b" gives "combo ", "10" and "b"; an empty text gives no
        // pieces, and no piece is ever empty.
        if (i == text.size() || menuListIsDigit(text.at(i)) != menuListIsDigit(text.at(start))) {
            chunks.append(QStringView(text).mid(start, i - start));
            start = i;
        }
    }
    return chunks;
}

QString menuListItemKey(const MenuItemAdmin &item)
{
    return menulib::categoryKey(item.categoryId);
}

} // namespace

int naturalCompare(const QString &a, const QString &b)
{
    // Both texts are kept in local variables because the views in x and y point into them.
    const QString left = a.trimmed().toLower();
    const QString right = b.trimmed().toLower();
    if (left == right)
        return 0;
    const QList<QStringView> x = menuListChunks(left);
    const QList<QStringView> y = menuListChunks(right);
    const qsizetype walked = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < walked; ++i) {
        const QStringView p = x.at(i);
        const QStringView q = y.at(i);
        int result = 0;
        // Only two digit pieces are compared as numbers: "item 2" comes before "item 10", where a
        // plain text comparison would put 10 first.
        bool numeric = menuListIsDigit(p.front()) && menuListIsDigit(q.front());
        if (numeric) {
            bool okP = false;
            bool okQ = false;
            const qint64 np = p.toLongLong(&okP);
            const qint64 nq = q.toLongLong(&okQ);
            // A run of digits too long for 64 bits fails to convert, and the pair is then compared
            // as text.
            numeric = okP && okQ;
            if (numeric)
                result = np < nq ? -1 : (np > nq ? 1 : 0);
        }
        if (!numeric)
            result = menuListSign(p.compare(q));
        if (result != 0)
            return result;
    }
    // Reached when the pieces match although the texts differ, as with "a01" and "a1". The plain
    // comparison puts "a01" first, so different texts do not count as equal.
    if (x.size() == y.size())
        return menuListSign(left.compare(right));
    // When one text runs out of pieces first it comes first: "combo" before "combo2".
    return x.size() < y.size() ? -1 : 1;
}

int compareMenuItemsInsideCategory(const MenuItemAdmin &a, const MenuItemAdmin &b)
{
    // Items with a position come before those without one; only two different positions are
    // compared by value.
    if (a.categoryOrderPosition && !b.categoryOrderPosition)
        return -1;
    if (!a.categoryOrderPosition && b.categoryOrderPosition)
        return 1;
    if (a.categoryOrderPosition && b.categoryOrderPosition && *a.categoryOrderPosition != *b.categoryOrderPosition)
        return *a.categoryOrderPosition < *b.categoryOrderPosition ? -1 : 1;
    // Names are compared without regard to case first, then exactly, then by id, so the order does
    // not depend on how the items arrived unless even the ids are equal.
    if (const int lower = menuListSign(a.name.toLower().compare(b.name.toLower())))
        return lower;
    if (const int exact = menuListSign(a.name.compare(b.name)))
        return exact;
    return menuListSign(a.id.compare(b.id));
}

namespace {

// Returns indexes into the items instead of copies. The keys must hold one entry per item, in the
// same order.
QList<int> menuListAllOrder(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories,
                            const QStringList &keys)
{
    QHash<QString, qint64> ranks;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const MenuCategory &category = categories.at(i);
        // A category without a position keeps its place in the list behind the base value: the one
        // at index 3 gets 1073741827. An item whose key is not among the categories gets the bare
        // base value.
        ranks.insert(menulib::categoryKey(category.key),
                     category.hasOrder ? category.order : menulib::unorderedCategoryPosition + i);
    }
    QList<qint64> rankOf;
    rankOf.reserve(items.size());
    for (const QString &key : keys)
        rankOf.append(ranks.value(key, menulib::unorderedCategoryPosition));
    QList<int> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (rankOf.at(a) != rankOf.at(b))
            return rankOf.at(a) < rankOf.at(b);
        // Two categories can share a rank. Comparing their keys first keeps their items in
        // separate runs instead of mixing them by name.
        if (keys.at(a) != keys.at(b)) {
            if (const int natural = naturalCompare(keys.at(a), keys.at(b)))
                return natural < 0;
        }
        return compareMenuItemsInsideCategory(items.at(a), items.at(b)) < 0;
    });
    return order;
}

QStringList menuListKeys(const QList<MenuItemAdmin> &items)
{
    QStringList keys;
    keys.reserve(items.size());
    for (const MenuItemAdmin &item : items)
        keys.append(menuListItemKey(item));
    return keys;
}

} // namespace

QList<MenuItemAdmin> sortItemsForAllCategory(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories)
{
    QList<MenuItemAdmin> sorted;
    sorted.reserve(items.size());
    for (int index : menuListAllOrder(items, categories, menuListKeys(items)))
        sorted.append(items.at(index));
    return sorted;
}

QList<QStringList> searchFields(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories)
{
    QHash<QString, const MenuCategory *> byKey;
    for (const MenuCategory &category : categories) {
        // For a repeated key the first category counts, the same choice categoryForItem makes.
        if (!byKey.contains(category.key))
            byKey.insert(category.key, &category);
    }
    QList<QStringList> fields;
    fields.reserve(items.size());
    for (const MenuItemAdmin &item : items) {
        const MenuCategory *category = byKey.value(menuListItemKey(item));
        // An item without a known category still gets four fields, with the category name empty,
        // so a field has the same index for every item.
        fields.append({item.name, category ? category->name : QString(),
                       menuSubcategorySearchLabel(item.subcategoryId,
                                                  category ? category->subcategories : QList<MenuSubcategory>()),
                       item.description});
    }
    return fields;
}

Prepared::Prepared(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories)
    : keys(menuListKeys(items))
{
    // Needs the keys, which the initialiser list has already filled.
    allOrder = menuListAllOrder(items, categories, keys);
    categoryIds.reserve(items.size());
    // Normalised once here so that filterIndexes can test search terms against the ids without
    // repeating the work for every query.
    for (const MenuItemAdmin &item : items)
        categoryIds.append(FuzzySearch::normalize(item.categoryId));
}

QString duplicateNameKey(const MenuItemAdmin &item)
{
    // A key holds only a-z, 0-9 and dashes, so the first "::" always separates it from the name,
    // as in "pizza::margherita".
    return menuListItemKey(item) + QStringLiteral("::") + item.name.trimmed().toLower();
}

QStringList duplicateNamesInSameCategory(const QList<MenuItemAdmin> &items)
{
    QHash<QString, int> counts;
    QStringList order;
    for (const MenuItemAdmin &item : items) {
        if (item.name.trimmed().isEmpty())
            continue;
        const QString key = duplicateNameKey(item);
        // Added exactly when the count reaches 2, so a name used three times is still listed once.
        // The result follows the order in which the second uses appear.
        if (++counts[key] == 2)
            order.append(key);
    }
    return order;
}

QHash<QString, QString> categoryNameByKeyWithFallback(const QList<MenuCategory> &categories)
{
    QHash<QString, QString> names;
    for (const MenuCategory &category : categories) {
        const QString key = menulib::categoryKey(category.key);
        const QString name = category.name.trimmed();
        // A later category with the same key overwrites the earlier name, and a blank name is
        // replaced by the key's label.
        names.insert(key, name.isEmpty() ? menulib::categoryLabel(key) : name);
    }
    return names;
}

const MenuCategory *categoryForItem(const MenuItemAdmin &item, const QList<MenuCategory> &categories)
{
    const QString key = menuListItemKey(item);
    for (const MenuCategory &category : categories) {
        // Compares the stored key as it is, so it must already be normalised, as
        // mergeCategoriesFromApi leaves it. The returned pointer is valid only while the category
        // list is unchanged.
        if (category.key == key)
            return &category;
    }
    return nullptr;
}

StatusCounts statusCounts(const QList<MenuItemAdmin> &items)
{
    StatusCounts counts;
    // Available and unavailable add up to the number of items. Featured is counted apart from
    // them, so an unavailable item can count there too.
    for (const MenuItemAdmin &item : items) {
        (item.isActive ? counts.available : counts.unavailable)++;
        if (item.isFeatured)
            ++counts.featured;
    }
    return counts;
}

QList<StatusChip> statusChips(const StatusCounts &counts, bool featuresItems)
{
    QList<StatusChip> chips{{allKey, QStringLiteral("All items")},
                            {statusAvailable, QStringLiteral("Available %1").arg(counts.available)},
                            {statusUnavailable, QStringLiteral("Unavailable %1").arg(counts.unavailable)}};
    if (featuresItems) {
        chips.append({statusFeatured, QStringLiteral("Featured %1/%2").arg(counts.featured).arg(featuredLimit)});
        chips.append({statusNotFeatured, QStringLiteral("Not featured")});
    }
    return chips;
}

QList<MenuItemAdmin> filterItems(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories,
                                 const Filter &filter, const Prepared *prepared)
{
    // Declared outside the if so that tables made here live until the function returns; the
    // pointer would dangle otherwise.
    std::optional<Prepared> own;
    if (!prepared)
        prepared = &own.emplace(items, categories);
    QList<MenuItemAdmin> out;
    for (int i : filterIndexes(items, categories, filter, *prepared))
        out.append(items.at(i));
    return out;
}

QList<int> filterIndexes(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories, const Filter &filter,
                         const Prepared &preparedTables)
{
    const Prepared *prepared = &preparedTables;
    QList<int> kept;
    // The marker for all categories is compared as given, before categoryKey can rewrite it.
    if (filter.categoryKey == allKey) {
        // Already sorted when the tables were prepared. The removals below work on this copy and
        // leave the prepared order intact.
        kept = prepared->allOrder;
    } else {
        const QString wanted = menulib::categoryKey(filter.categoryKey);
        for (int i = 0; i < items.size(); ++i) {
            if (prepared->keys.at(i) == wanted)
                kept.append(i);
        }
        std::stable_sort(kept.begin(), kept.end(), [&items](int a, int b) {
            return compareMenuItemsInsideCategory(items.at(a), items.at(b)) < 0;
        });
    }
    if (filter.statusKey != allKey) {
        kept.removeIf([&filter, &items](int i) {
            const MenuItemAdmin &item = items.at(i);
            if (filter.statusKey == statusAvailable)
                return !item.isActive;
            if (filter.statusKey == statusUnavailable)
                return item.isActive;
            if (filter.statusKey == statusFeatured)
                return !item.isFeatured;
            if (filter.statusKey == statusNotFeatured)
                return item.isFeatured;
            // An unknown status key removes nothing.
            return false;
        });
    }
    FuzzySearch search(filter.query);
    if (!search.query().isEmpty()) {
        // Built at the first search and kept in the tables for later ones, so the tables must be
        // replaced when items or categories change. Since this writes through a const reference,
        // calls that share one Prepared must not run at the same time.
        if (!prepared->search)
            prepared->search.emplace(searchFields(items, categories));
        // Holds one entry per item, indexed like the item list, not like kept.
        QList<std::optional<int>> scores = prepared->search->scoreByFieldPriority(filter.query);
        // The category id is matched exactly too; only an item whose category id holds a typed
        // term can gain from it, so only those are scored the long way.
        FuzzySearch::ScoreOptions exact;
        exact.prioritizeFields = true;
        for (int i : std::as_const(kept)) {
            // Items that already have a score keep it; the slower route below is only for the
            // rest.
            if (scores.at(i))
                continue;
            const QString &id = prepared->categoryIds.at(i);
            const bool holdsTerm = std::any_of(search.terms().cbegin(), search.terms().cend(),
                                               [&id](const QString &term) { return id.contains(term); });
            if (holdsTerm) {
                exact.exactFields = QStringList{items.at(i).categoryId};
                // This may still yield no score, in which case the item is removed below like the
                // others without one.
                scores[i] = search.score(searchFields({items.at(i)}, categories).first(), exact);
            }
        }
        kept.removeIf([&scores](int i) { return !scores.at(i); });
        // Must follow the removal, because reading an empty score would be undefined. Lower scores
        // come first, and the stable sort keeps the category order among equal ones.
        std::stable_sort(kept.begin(), kept.end(), [&scores](int a, int b) { return *scores.at(a) < *scores.at(b); });
    }
    return kept;
}

MenuRows buildMenuRows(const QList<MenuItemAdmin> &filtered, const QList<MenuCategory> &categories,
                       const QHash<QString, QString> &names, bool allCategories, bool searching)
{
    // The items are already filtered here, so their order is simply 0, 1, 2 and so on, and the
    // general overload can do the work.
    QList<int> order(filtered.size());
    std::iota(order.begin(), order.end(), 0);
    return buildMenuRows(filtered, order, menuListKeys(filtered), categories, names, allCategories, searching);
}

MenuRows buildMenuRows(const QList<MenuItemAdmin> &items, const QList<int> &order, const QStringList &keys,
                       const QList<MenuCategory> &categories, const QHash<QString, QString> &names, bool allCategories,
                       bool searching)
{
    MenuRows out;
    // The hash has no order of its own, so this remembers the keys as they first appear. When the
    // order comes from a search, the category holding the best match is therefore shown first.
    QStringList bucketOrder;
    QHash<QString, QList<int>> buckets;
    for (int i = 0; i < order.size(); ++i) {
        const QString &key = keys.at(order.at(i));
        auto bucket = buckets.find(key);
        if (bucket == buckets.end()) {
            bucketOrder.append(key);
            bucket = buckets.insert(key, {});
        }
        // Stores the position in the order, not the index of the item. MenuRow::item carries the
        // same kind of number, which MenuListModel::itemAt later translates.
        bucket->append(i);
    }
    QHash<QString, const MenuCategory *> byKey;
    for (const MenuCategory &category : categories) {
        if (!byKey.contains(category.key))
            byKey.insert(category.key, &category);
    }
    // A named empty list lets the conditional below refer to an existing list instead of copying
    // the category's subcategories.
    const QList<MenuSubcategory> none;
    // Leaves room for a header, one heading and a gap per category; with more subcategories the
    // list simply grows.
    out.rows.reserve(order.size() + 3 * bucketOrder.size());
    for (const QString &key : std::as_const(bucketOrder)) {
        const QList<int> &indexes = buckets[key];
        if (allCategories) {
            QString name = names.value(key).trimmed();
            // Covers both a key without a name and a name that is blank.
            if (name.isEmpty())
                name = menulib::categoryLabel(key);
            out.rows.append({MenuRow::Kind::categoryHeader, name, int(indexes.size())});
        }
        const MenuCategory *category = byKey.value(key);
        const auto groups = groupMenuSubcategories(
            indexes, category ? category->subcategories : none,
            [&items, &order](const int &i) { return items.at(order.at(i)).subcategoryId; }, searching);
        for (const MenuSubcategoryGroup<int> &group : groups) {
            // A group without a name gets no heading, but its items are still added below.
            if (group.name)
                out.rows.append({MenuRow::Kind::subcategoryHeading, *group.name, int(group.items.size())});
            const int groupIndex = int(out.groups.size());
            // The category key is part of the group's identifier, so equal subcategory keys in two
            // categories do not produce the same text by themselves. Items of category "pizza" in
            // a group without a key get "menu-category-section-pizza-others".
            out.groups.append({QStringLiteral("menu-category-section-") + key + u'-' + group.key.value_or(QStringLiteral("others")),
                               group.items});
            for (int k = 0; k < group.items.size(); ++k) {
                MenuRow row;
                // The row remembers its group and its place in it, so a row can be traced back to
                // the list that MenuListModel::groupItems returns.
                row.item = group.items.at(k);
                row.group = groupIndex;
                row.inGroup = k;
                row.last = k == group.items.size() - 1;
                out.rows.append(row);
            }
        }
        // Follows every category, including the last one.
        out.rows.append({MenuRow::Kind::gap});
    }
    return out;
}

int dropIndexForY(const QList<int> &rowMiddles, int y)
{
    for (int i = 0; i < rowMiddles.size(); ++i) {
        // The middles must ascend. With 20, 60 and 100, a y of 70 gives 2 and a y of 150 gives 3,
        // which means after the last row; a y exactly on a middle counts as past that row.
        if (y < rowMiddles.at(i))
            return i;
    }
    return int(rowMiddles.size());
}

// Ends in one of three ways: silent when there is nothing to do, an error text to show, or the
// complete order together with the category id. The newIndex is counted while the moved item is
// still in its old place.
ReorderPlan planReorder(const QList<MenuItemAdmin> &loaded, const QList<MenuCategory> &categories,
                        const QList<MenuItemAdmin> &group, int newIndex, int oldIndex)
{
    ReorderPlan plan;
    if (oldIndex < 0 || oldIndex >= group.size()) {
        plan.silent = true;
        return plan;
    }
    QList<MenuItemAdmin> list = group;
    const MenuItemAdmin moved = list.takeAt(oldIndex);
    // Taking the item out shifts those behind it up by one. Moving from 1 to 3 therefore inserts
    // at 2, while moving from 3 to 1 inserts at 1.
    const int destination = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, int(list.size()));
    const QString key = menuListItemKey(moved);
    // Finds the span of the moved item's category among the remaining items, since the group may
    // hold other categories as well.
    int first = -1;
    int last = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (menuListItemKey(list.at(i)) == key) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // No other item of the category is left, so there is nothing to reorder against.
    if (first < 0) {
        plan.silent = true;
        return plan;
    }
    // One past the last is allowed, since that is the place right behind it: with a span of 2 to
    // 4, destinations 2 to 5 are accepted.
    if (destination < first || destination > last + 1) {
        plan.error = QStringLiteral("Items can only be reordered inside their own category.");
        return plan;
    }
    list.insert(destination, moved);
    const MenuCategory *category = categoryForItem(moved, categories);
    // The id of the category record comes first, and the item's own id is used only when no record
    // matches. The normalised key would not do, because the check below needs a UUID.
    const QString categoryId = (category ? category->id : moved.categoryId).trimmed();
    // Stops categories whose id is only a name, such as a record that mergeCategoriesFromApi made
    // from items with the category "pizza".
    if (!UuidHelper::isUuid(QStringView(categoryId))) {
        plan.error = QStringLiteral("This category does not have a valid server ID yet.");
        return plan;
    }
    QList<MenuItemAdmin> subset;
    for (const MenuItemAdmin &item : std::as_const(list)) {
        if (menuListItemKey(item) == key)
            subset.append(item);
    }
    if (subset.size() < 2) {
        plan.silent = true;
        return plan;
    }
    // Taken from all loaded items, so those of the category that a filter or search hides are part
    // of the new order too.
    QList<MenuItemAdmin> full;
    for (const MenuItemAdmin &item : loaded) {
        if (menuListItemKey(item) == key)
            full.append(item);
    }
    // The merge gets the category in its current order, which is the same rule the list is shown
    // by.
    std::stable_sort(full.begin(), full.end(), [](const MenuItemAdmin &a, const MenuItemAdmin &b) {
        return compareMenuItemsInsideCategory(a, b) < 0;
    });
    try {
        plan.full = mergeMenuGroupOrder(full, subset, [](const MenuItemAdmin &item) { return item.id; });
    } catch (const MenuGroupOrderError &error) {
        plan.full.clear();
        // The message of the exception becomes the text of the plan, and the category id stays
        // unset.
        plan.error = QString::fromUtf8(error.what());
        return plan;
    }
    // Set only on success, after the complete order has been worked out.
    plan.categoryId = categoryId;
    return plan;
}

QList<std::pair<QString, std::optional<qint64>>> readCustomPositions(const bj::object &answer)
{
    QList<std::pair<QString, std::optional<qint64>>> read;
    const bj::value *items = answer.if_contains("items");
    // An answer without an item array gives the same empty result as one with an empty array.
    if (!items || !items->is_array())
        return read;
    QHash<QString, qsizetype> seen;
    for (const bj::value &entry : items->as_array()) {
        if (!entry.is_object())
            continue;
        const bj::object &map = entry.as_object();
        const bj::value *idValue = map.if_contains("itemId");
        // A null "itemId" counts as missing, so "id" is tried; entries with neither, or with a
        // blank id, are left out.
        if (!idValue || idValue->is_null())
            idValue = map.if_contains("id");
        const QString id = idValue && !idValue->is_null() ? jsonread::text(idValue).trimmed() : QString();
        if (id.isEmpty())
            continue;
        // Stays empty for a null or unreadable position, but the entry is still returned. An item
        // reported without a position can thus be told from one not reported at all.
        std::optional<qint64> position;
        const bj::value *value = map.if_contains("customPosition");
        if (value && !value->is_null()) {
            // Each kind of number has its own range check, and a value that does not fit stays
            // empty. The limit of 9.2e18 for doubles lies just below 2^63, beyond which the
            // conversion would be undefined. Fractions are cut toward zero: 7.9 gives 7 and -7.9
            // gives -7.
            if (value->is_int64())
                position = value->as_int64();
            else if (value->is_uint64() && value->as_uint64() <= quint64(INT64_MAX))
                position = qint64(value->as_uint64());
            else if (value->is_double() && std::isfinite(value->as_double()) && std::abs(value->as_double()) < 9.2e18)
                position = qint64(std::trunc(value->as_double()));
            else if (!value->is_number()) {
                bool ok = false;
                // Text must hold a whole number: " 12 " gives 12, while "12.5" gives no position.
                const qint64 parsed = jsonread::text(value).trimmed().toLongLong(&ok);
                if (ok)
                    position = parsed;
            }
        }
        if (const auto at = seen.constFind(id); at != seen.constEnd()) {
            // A repeated id keeps its first place in the list but takes the later position, even
            // when that one is empty.
            read[*at].second = position;
            continue;
        }
        seen.insert(id, read.size());
        read.append({id, position});
    }
    return read;
}

qint64 shownPrice(const MenuItemAdmin &item)
{
    // Multiplies before dividing, since whole-number division would otherwise lose the fraction
    // too early, and rounds down: 999 with 15 percent off is 85 * 999 / 100 = 849. The clamp keeps
    // a discount above 100 from making the price negative.
    if (item.discountPercent >= 1 && item.price >= 1)
        return (100 - std::clamp<qint64>(item.discountPercent, 0, 100)) * item.price / 100;
    return item.price;
}

bool discountChangesPrice(const MenuItemAdmin &item)
{
    // Repeats the conditions under which shownPrice applies a discount, so an item priced 0 with
    // 20 percent off does not count as changed.
    return item.discountPercent >= 1 && item.price >= 1 && shownPrice(item) != item.price;
}

} // namespace menulist
