#pragma once

// How every menu listing arranges items: by category, then by subcategory, with the items of a
// category that have no (active) subcategory in a last group "Others". The walk-in screen, the
// recipe views and the promotion target picker rely on exactly these orders.

#include "app_export.h"
#include "models/menu_subcategory.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <stdexcept>

// The sort value of a category without a readable whole-number display order.
inline constexpr qint64 menuUnorderedPosition = 1073741824;

template<class T>
struct MenuSubcategoryGroup {
    // The subcategory id; none for "Others" and for the single unnamed group.
    std::optional<QString> key;
    // The subcategory's name, "Others" for unassigned items, none for the unnamed group (which
    // callers list without a heading).
    std::optional<QString> name;
    QList<T> items;
};

template<class T>
struct MenuCatalogSection {
    QString key;
    QString name;
    QList<MenuSubcategoryGroup<T>> groups;
};

// A reordered subset that no longer matches the full list (repeated or unknown keys).
class APP_EXPORT MenuGroupOrderError : public std::runtime_error
{
public:
    MenuGroupOrderError();
};

// The whole-number value of a category's "displayOrder" (text digits count, "2.5" and a
// decimal literal such as 2.0 do not); menuUnorderedPosition otherwise.
APP_EXPORT qint64 menuCategoryOrderValue(const bj::object *category);
// The text form of "id", else of "key" when "id" is null or absent, else "".
APP_EXPORT QString menuCategoryLookupKey(const bj::object &category);

namespace menu_groups_detail {

template<class T, class SubcategoryIdOf>
QList<MenuSubcategoryGroup<T>> groupOwned(QList<T> items, const QList<MenuSubcategory> &subcategories,
                                          SubcategoryIdOf subcategoryIdOf, bool orderByItem);

} // namespace menu_groups_detail

// The groups of one category's items. Usable subcategories are active with an id, ordered by
// display order (ties by list position); without any, one unnamed group holds every item.
// `orderByItem` orders groups by their first item (search results) instead.
template<class T, class SubcategoryIdOf>
QList<MenuSubcategoryGroup<T>> groupMenuSubcategories(const QList<T> &items, const QList<MenuSubcategory> &subcategories,
                                                      SubcategoryIdOf subcategoryIdOf, bool orderByItem = false)
{
    return menu_groups_detail::groupOwned(items, subcategories, subcategoryIdOf, orderByItem);
}

// The items are moved through, never copied again.
template<class T, class SubcategoryIdOf>
QList<MenuSubcategoryGroup<T>> menu_groups_detail::groupOwned(QList<T> items, const QList<MenuSubcategory> &subcategories,
                                                              SubcategoryIdOf subcategoryIdOf, bool orderByItem)
{
    QList<MenuSubcategoryGroup<T>> groups;
    if (items.isEmpty())
        return groups;
    QList<const MenuSubcategory *> usable;
    for (const MenuSubcategory &subcategory : subcategories) {
        if (subcategory.isActive && !subcategory.id.isEmpty())
            usable.append(&subcategory);
    }
    std::stable_sort(usable.begin(), usable.end(), [](const MenuSubcategory *a, const MenuSubcategory *b) {
        return a->displayOrder < b->displayOrder;
    });
    if (usable.isEmpty()) {
        groups.append(MenuSubcategoryGroup<T>{std::nullopt, std::nullopt, std::move(items)});
        return groups;
    }
    OrderedMap<QString, const MenuSubcategory *> table;
    for (const MenuSubcategory *subcategory : std::as_const(usable))
        table.insert(subcategory->id, subcategory);

    QHash<QString, QList<T>> buckets;
    QList<T> others;
    QList<std::optional<QString>> created;
    bool othersCreated = false;
    for (T &item : items) {
        std::optional<QString> id = subcategoryIdOf(std::as_const(item));
        if (id)
            id = id->trimmed();
        if (!id || !table.contains(*id)) {
            if (!othersCreated) {
                othersCreated = true;
                created.append(std::nullopt);
            }
            others.append(std::move(item));
            continue;
        }
        auto bucket = buckets.find(*id);
        if (bucket == buckets.end()) {
            bucket = buckets.insert(*id, {});
            created.append(*id);
        }
        bucket->append(std::move(item));
    }

    QList<std::optional<QString>> order;
    if (orderByItem) {
        order = created;
    } else {
        for (const QString &id : table.keys())
            order.append(id);
        order.append(std::nullopt);
    }
    for (const std::optional<QString> &id : std::as_const(order)) {
        if (!id) {
            if (othersCreated)
                groups.append(MenuSubcategoryGroup<T>{std::nullopt, QStringLiteral("Others"), std::move(others)});
            continue;
        }
        const auto bucket = buckets.find(*id);
        if (bucket == buckets.end())
            continue;
        groups.append(MenuSubcategoryGroup<T>{*id, (*table.find(*id))->name, std::move(*bucket)});
    }
    return groups;
}

// Items by category (categories by display order, then by first appearance), each category's
// items by subcategory. Categories without items give no section.
template<class T, class CategoryIdOf, class SubcategoryIdOf, class FallbackNameOf>
QList<MenuCatalogSection<T>> groupMenuCatalog(const QList<T> &items, const QList<bj::object> &categories,
                                              CategoryIdOf categoryIdOf, SubcategoryIdOf subcategoryIdOf,
                                              FallbackNameOf fallbackNameOf)
{
    QHash<QString, const bj::object *> lookup;
    for (const bj::object &category : categories)
        lookup.insert(menuCategoryLookupKey(category), &category);

    // Buckets in order of first appearance.
    QHash<QString, qsizetype> bucketOf;
    QList<QString> keys;
    QList<QList<T>> buckets;
    for (const T &item : items) {
        const QString key = categoryIdOf(item);
        auto found = bucketOf.constFind(key);
        if (found == bucketOf.constEnd()) {
            found = bucketOf.insert(key, buckets.size());
            keys.append(key);
            buckets.append(QList<T>());
        }
        buckets[*found].append(item);
    }

    struct Ranked {
        qsizetype bucket;
        qint64 order;
    };
    QList<Ranked> ranked;
    ranked.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        ranked.append({i, menuCategoryOrderValue(lookup.value(keys[i]))});
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) { return a.order < b.order; });

    QList<MenuCatalogSection<T>> sections;
    sections.reserve(ranked.size());
    for (const Ranked &entry : std::as_const(ranked)) {
        QList<T> bucketItems = std::move(buckets[entry.bucket]);
        const bj::object *category = lookup.value(keys[entry.bucket]);
        const bj::value *name = category ? category->if_contains("name") : nullptr;
        MenuCatalogSection<T> section;
        section.key = keys[entry.bucket];
        section.name = name && !name->is_null() ? jsonread::text(name) : fallbackNameOf(std::as_const(bucketItems).first());
        section.groups = menu_groups_detail::groupOwned(std::move(bucketItems), menuSubcategories(category), subcategoryIdOf, false);
        sections.append(std::move(section));
    }
    return sections;
}

// Writes a reordered subset (say one group the user dragged) back into the full list: the
// subset's members keep the positions they had, only which of them sits where changes.
template<class T, class KeyOf>
QList<T> mergeMenuGroupOrder(const QList<T> &full, const QList<T> &subset, KeyOf keyOf)
{
    QSet<QString> keys;
    for (const T &member : subset) {
        const QString key = keyOf(member);
        if (keys.contains(key))
            throw MenuGroupOrderError();
        keys.insert(key);
    }
    qsizetype matching = 0;
    for (const T &member : full) {
        if (keys.contains(keyOf(member)))
            ++matching;
    }
    if (matching != keys.size())
        throw MenuGroupOrderError();
    QList<T> merged;
    merged.reserve(full.size());
    qsizetype next = 0;
    for (const T &member : full)
        merged.append(keys.contains(keyOf(member)) ? subset[next++] : member);
    return merged;
}
