#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// One subcategory of a menu category: the optional second level under which a category's
// items are grouped. Items without one (or with an inactive one) are listed under "Others".
struct APP_EXPORT MenuSubcategory {
    static constexpr int maxNameLength = 255;

    QString id;
    QString categoryId;
    QString name;
    qint64 displayOrder = 0;
    // False only for the boolean false.
    bool isActive = true;
    // As written: an offset stays an offset, a time without one is a local time.
    std::optional<QDateTime> createdAt;

    static MenuSubcategory fromMap(const bj::object &map);
    // The message for a name that cannot be saved (blank, longer than 255 UTF-16 units after
    // trimming, or "others", which names the group of unassigned items); none when valid.
    static std::optional<QString> validateName(const QString &typed);
};

// The "subcategories" of a category map, active or not; none or a missing list gives none.
APP_EXPORT QList<MenuSubcategory> menuSubcategories(const bj::object *category);
// "categoryId", else the "id" of a "category" map, else "category" itself; trimmed text.
APP_EXPORT QString menuItemCategoryId(const bj::object &item);
// "subcategoryId", else the "id" of a "subcategory" map; trimmed, none when blank.
APP_EXPORT std::optional<QString> menuItemSubcategoryId(const bj::object &item);
// What a search box matches for an item's subcategory: "" when the category has no active
// subcategory, the active subcategory's name, else "Others".
APP_EXPORT QString menuSubcategorySearchLabel(const std::optional<QString> &subcategoryId,
                                              const QList<MenuSubcategory> &subcategories);
// The subcategory part of an item save: {"subcategoryId": chosen}, {"clearSubcategory": true}
// for an existing item that loses its subcategory, else nothing.
APP_EXPORT bj::object subcategoryAssignmentPayload(bool isNewItem, const std::optional<QString> &loadedSubcategoryId,
                                                   const std::optional<QString> &chosenSubcategoryId);
