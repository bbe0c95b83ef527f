#pragma once

// How the menu screen orders, filters, groups and flattens its items. Pure functions over the
// loaded items and the merged categories, so the list and its tests share one rule set.

#include "app_export.h"
#include "screen_models/edit_menu/menu_category.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "utils/fuzzy_search.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace menulist {

inline const QString allKey = QStringLiteral("all");
inline const QString statusAvailable = QStringLiteral("available");
inline const QString statusUnavailable = QStringLiteral("unavailable");
inline const QString statusFeatured = QStringLiteral("featured");
inline const QString statusNotFeatured = QStringLiteral("not_featured");

inline constexpr int featuredLimit = 6;
inline constexpr int selectionLimit = 1000;

// Digit runs compare as numbers (a run too long for 64 bits as text), other runs as text;
// equal walks fall back to the whole texts, or fewer chunks first.
APP_EXPORT int naturalCompare(const QString &a, const QString &b);
// Positioned items first by position, then lower-cased name, name, id.
APP_EXPORT int compareMenuItemsInsideCategory(const MenuItemAdmin &a, const MenuItemAdmin &b);
// Category rank (position, else after every positioned one in merged order), then the keys in
// natural order, then the order inside a category.
APP_EXPORT QList<MenuItemAdmin> sortItemsForAllCategory(const QList<MenuItemAdmin> &items,
                                                        const QList<MenuCategory> &categories);
// Category key, "::", the trimmed lower-cased name.
APP_EXPORT QString duplicateNameKey(const MenuItemAdmin &item);
// The keys that occur more than once, in order of first appearance; blank names never clash.
APP_EXPORT QStringList duplicateNamesInSameCategory(const QList<MenuItemAdmin> &items);
APP_EXPORT QHash<QString, QString> categoryNameByKeyWithFallback(const QList<MenuCategory> &categories);
// The first category whose key is the item's category key; none when there is none.
APP_EXPORT const MenuCategory *categoryForItem(const MenuItemAdmin &item, const QList<MenuCategory> &categories);

struct StatusCounts {
    int available = 0;
    int unavailable = 0;
    int featured = 0;
};
APP_EXPORT StatusCounts statusCounts(const QList<MenuItemAdmin> &items);

struct StatusChip {
    QString key;
    QString label;
};
// The status chips in order; the featured pair only when the home screen features items.
APP_EXPORT QList<StatusChip> statusChips(const StatusCounts &counts, bool featuresItems);

struct Filter {
    QString categoryKey = allKey;
    QString statusKey = allKey;
    QString query;
};
// What a search matches for each item: its name, its category's name, its subcategory's label
// and its description.
APP_EXPORT QList<QStringList> searchFields(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories);

// The items' orders and search texts, prepared once per list so that a filter change or a
// keystroke only narrows and ranks.
struct APP_EXPORT Prepared {
    Prepared() = default;
    Prepared(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories);
    QList<int> allOrder;     // indexes in the all-categories order
    QStringList keys;        // each item's category key
    QStringList categoryIds; // each item's category id as a search normalizes it
    // Made by the first search: most lists are never searched.
    mutable std::optional<FuzzySearchIndex> search;
};

// The shown items narrowed by category and status, in category order, or ranked by the query.
// With `prepared` (made from the same items and categories) the work is done on its tables.
APP_EXPORT QList<MenuItemAdmin> filterItems(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories,
                                            const Filter &filter, const Prepared *prepared = nullptr);
// The same as indexes into `items`.
APP_EXPORT QList<int> filterIndexes(const QList<MenuItemAdmin> &items, const QList<MenuCategory> &categories,
                                    const Filter &filter, const Prepared &prepared);

// One line of the flattened list.
struct MenuRow {
    enum class Kind { categoryHeader,
                      subcategoryHeading,
                      item,
                      gap };
    Kind kind = Kind::item;
    QString title;
    int count = 0;
    int item = -1;     // index into the filtered items
    int group = -1;    // index into the groups
    int inGroup = -1;  // the item's index in its group
    bool last = false; // the group's last row (no gap below)
};

struct MenuGroup {
    QString key;      // "menu-category-section-" + bucket key + "-" + subcategory id or "others"
    QList<int> items; // indexes into the filtered items
};

struct MenuRows {
    QList<MenuRow> rows;
    QList<MenuGroup> groups;
};

// Buckets by category in order of first appearance, a header per bucket when every category
// is shown, then the subcategory groups (ordered by their first item while searching).
APP_EXPORT MenuRows buildMenuRows(const QList<MenuItemAdmin> &filtered, const QList<MenuCategory> &categories,
                                  const QHash<QString, QString> &names, bool allCategories, bool searching);
// The same over `order` (indexes into `items`, whose category keys are `keys`); rows and groups
// count positions in `order`.
APP_EXPORT MenuRows buildMenuRows(const QList<MenuItemAdmin> &items, const QList<int> &order, const QStringList &keys,
                                  const QList<MenuCategory> &categories, const QHash<QString, QString> &names,
                                  bool allCategories, bool searching);

// Where a dragged item goes, in the group before its removal: the index of the first row whose
// middle lies below `y`, else the group's length ("counted before removal").
APP_EXPORT int dropIndexForY(const QList<int> &rowMiddles, int y);

struct ReorderPlan {
    QString error;             // a message to show; nothing is changed
    QString categoryId;        // the category whose order is saved
    QList<MenuItemAdmin> full; // every loaded item of the category in its new order
    bool silent = false;       // nothing to do and nothing to say
};
// The new full order of a category after moving the group's item at `oldIndex` to `newIndex`
// (counted before removal).
APP_EXPORT ReorderPlan planReorder(const QList<MenuItemAdmin> &loaded, const QList<MenuCategory> &categories,
                                   const QList<MenuItemAdmin> &group, int newIndex, int oldIndex);
// Item id → position from the order answer's "items"; a missing position reads none.
APP_EXPORT QList<std::pair<QString, std::optional<qint64>>> readCustomPositions(const bj::object &answer);

// The shown price: the discount taken off and truncated when both percent and price are at least 1.
APP_EXPORT qint64 shownPrice(const MenuItemAdmin &item);
APP_EXPORT bool discountChangesPrice(const MenuItemAdmin &item);

} // namespace menulist
