#pragma once

#include "app_export.h"
#include "models/menu_subcategory.h"
#include "models/menu_subcategory_groups.h"
#include "screen_models/walk_in/walk_in_categories.h"
#include "screen_models/walk_in/walk_in_records.h"
#include "utils/fuzzy_search.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace walkin {

// The loaded catalog of the counter screen and the views its catalog pane asks for: the
// categories, the items shown for a filter and a query, the count on each category chip and
// the subcategory groups. Every view is worked out from the current lists when asked.
class APP_EXPORT WalkInCatalog
{
public:
    static inline const QString allKey = QStringLiteral("all");

    WalkInCatalog() = default;
    WalkInCatalog(QList<WalkInMenuItem> items, QList<bj::object> categoryMaps);

    const QList<WalkInMenuItem> &items() const { return m_items; }
    const QList<bj::object> &categoryMaps() const { return m_categoryMaps; }
    // Every item of that id takes `item` (a fuller copy of the same item).
    void replaceItem(const QString &id, const WalkInMenuItem &item);

    QList<WalkInCategory> categories() const;
    // The merged categories that at least one loaded item belongs to, in merge order.
    const QList<WalkInCategory> &categoriesWithItems() const { return m_categoriesWithItems; }
    const QHash<QString, QString> &categoryNames() const { return m_categoryNames; }
    // The category key of item `index` of items().
    const QString &itemCategoryKey(qsizetype index) const { return m_itemKeys.at(index); }
    // Whether a category of the merge has the key of `selectedKey` ("all" always does).
    bool hasCategory(const QString &selectedKey) const;

    // The first item of that id.
    std::optional<WalkInMenuItem> currentMenuItem(const QString &id) const;

    // Orderable items of the chosen category (every category for "all") in category order,
    // then display order, then name; a query ranks them by match, best first.
    QList<WalkInMenuItem> visibleItems(const QString &selectedKey, const QString &query) const;
    // The same as indexes into items(): a keystroke copies no item.
    QList<qsizetype> visibleIndexes(const QString &selectedKey, const QString &query) const;
    // Matching orderable items per category key, with the total under "all"; each item is
    // scored once.
    QHash<QString, int> categoryCounts(const QString &query) const;
    int menuItemCountForCategory(const QString &key, const QString &query) const;

    // The subcategories of the first category map of that key.
    QList<MenuSubcategory> subcategories(const QString &categoryKey) const;
    // One category's items grouped by subcategory; by first match while a query is typed.
    QList<MenuSubcategoryGroup<WalkInMenuItem>> subcategoryGroups(const QList<WalkInMenuItem> &items,
                                                                  const QString &query) const;
    // Name, category name, subcategory label and description, in this order.
    QStringList searchFields(const WalkInMenuItem &item) const;

private:
    // Worked out once per catalog (the lists change only as a whole, or an item for a fuller
    // copy of itself): each item's category key, the merged categories and the subcategories
    // of each category key.
    void index();
    void sortOrder();
    QStringList itemSearchFields(qsizetype index) const;
    void appendSearchFields(qsizetype index, QStringList &fields) const;
    // Each orderable item's score for `query` (none: no match), worked out once per query and
    // shared by the visible items and the chip counts.
    const QList<std::optional<int>> &scoresFor(const QString &query) const;

    QList<WalkInMenuItem> m_items;
    QList<bj::object> m_categoryMaps;
    QStringList m_itemKeys;
    QList<WalkInCategory> m_categories;
    QList<WalkInCategory> m_categoriesWithItems;
    QHash<QString, QString> m_categoryNames;
    // The orderable items in category order, then display order, then lower-cased name; a
    // filter keeps a part of it, which is already in order.
    QList<qsizetype> m_order;
    QHash<QString, QList<MenuSubcategory>> m_subcategoriesByKey;
    // Built on the first query after the lists change.
    mutable std::optional<FuzzySearchIndex> m_searchIndex;
    mutable std::optional<QString> m_scoredQuery;
    mutable QList<std::optional<int>> m_scores;
};

// An error's text for a toast: a leading "[409]" and a leading "409 CONFLICT" go, escaped
// quotes become quotes, wrapping quotes go; "Request failed. Please try again." when nothing
// is left. The toast's own cleaning still applies.
APP_EXPORT QString cleanWalkInErrorText(const QString &text);
// "PKR " and whole units with comma grouping: "PKR 1,250".
APP_EXPORT QString walkInMoney(qint64 amount);

} // namespace walkin
