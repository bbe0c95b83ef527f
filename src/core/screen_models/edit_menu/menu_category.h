#pragma once

// One list of categories built on the console: the server's records merged with categories
// known only from items, each with a stable key, a label and a position, and the catch-all
// "other" always present.

#include "app_export.h"
#include "models/branch.h"
#include "models/menu_subcategory.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "models/discount_recurrence.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

struct APP_EXPORT MenuCategory {
    QString id;
    QString key;
    QString name;
    qint64 order = 0;
    bool hasOrder = false;
    qint64 discountPercent = 0;
    std::optional<QString> discountStartsAt;
    std::optional<QString> discountEndsAt;
    std::optional<DiscountRecurrence> discountRecurrence;
    QString description;
    QString imageUrl;
    bool isFeatured = false;
    bool isActive = true;
    QList<MenuSubcategory> subcategories;

    // The catch-all category "other" ("Other", no position, active).
    static const MenuCategory &other();
};

namespace menulib {

// The sort position of a category without one: after every positioned category.
inline constexpr qint64 unorderedCategoryPosition = 1073741824;

// The server's categories merged with those only items name, sorted (by position when any has
// one, else by name). A record with a position beats one without; of two, the lower wins.
APP_EXPORT QList<MenuCategory> mergeCategoriesFromApi(const QList<MenuItemAdmin> &items,
                                                      const QList<bj::object> &categories);
// Lower-case a-z and 0-9 runs joined by single dashes; "" when nothing is left.
APP_EXPORT QString sanitizeCategoryKeyInput(const QString &text);
// sanitizeCategoryKeyInput, "other" when that is empty.
APP_EXPORT QString categoryKey(const QString &idOrName);
// "Uncategorized" for a UUID, "Other" for "", else the key's words capitalised.
APP_EXPORT QString categoryLabel(const QString &key);
// The integer part of a number, or text holding a whole number; clamped to 0..100.
APP_EXPORT qint64 parseDiscountPercent(const bj::value *value);
// Position (records without one last), then lower-cased name by UTF-16 code units.
APP_EXPORT bool categoryPositionLess(const MenuCategory &a, const MenuCategory &b);
APP_EXPORT bool categoryNameLess(const MenuCategory &a, const MenuCategory &b);
// What the customer home screen of the selected brand features: the back end's setting, else
// the brand's own value; never fails.
APP_EXPORT QCoro::Task<FeaturedContentType> resolveCurrentFeaturedContentType();

} // namespace menulib
