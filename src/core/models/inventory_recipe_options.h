#pragma once

// The options of a menu item that recipe components can reference, and the checks the recipe
// editor runs over them before a save. Pure functions over plain values.

#include "app_export.h"
#include "models/inventory.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One option of the item that components can reference.
struct APP_EXPORT InventoryRecipeReferenceOption {
    QString triggerType;          // "VARIATION", "ADD_ON", "UPGRADE", or what the server sends
    QString triggerReferenceId;   // the canonical id components store
    QString selectionReferenceId; // the id the item's own data lists it under
    QString label;                // "Group • Option"
    QString groupReferenceId;     // may be empty
    QString groupName;            // may be empty
    QString optionName;           // the option's name, else its trigger reference id

    // The trimmed reference equals the trigger reference id or, when there is one, the
    // selection reference id; an empty reference matches nothing.
    bool matchesReference(const std::optional<QString> &reference) const;
    // "TYPE:id:<group id>", or "TYPE:name:<lower-case group name>" when the group has no id.
    QString ingredientSuggestionScopeKey() const;
    // Another option of the same group (add-ons never share; an option is not its own sibling).
    bool sharesIngredientSuggestionScopeWith(const InventoryRecipeReferenceOption &other) const;
};

// The options the configuration lists, first of each type and id, labelled, with group ids the
// configuration leaves out taken from the item's own data; by type, then label.
APP_EXPORT QList<InventoryRecipeReferenceOption>
inventoryRecipeReferenceOptionsFromConfiguration(const InventoryRecipeConfiguration &configuration,
                                                 const bj::object &menuItem);
// The options read from the item's own option data; first occurrence of each type and id wins.
APP_EXPORT QList<InventoryRecipeReferenceOption> inventoryRecipeReferenceOptions(const bj::object &menuItem);

// A base-item component must have no reference; any other needs an option of its type that matches.
APP_EXPORT bool inventoryRecipeComponentHasValidReference(const QList<InventoryRecipeReferenceOption> &options,
                                                          const std::optional<QString> &referenceId,
                                                          const QString &triggerType);
// "ingredient:TYPE:reference" keys met more than once, each once, in the order they first repeat.
// Takes the component maps about to be saved ("ingredientId", "triggerType", "triggerReferenceId").
APP_EXPORT QStringList duplicateInventoryRecipeComponentKeys(const QList<bj::object> &components);
// The options, in order, that no component references by either of their ids.
APP_EXPORT QList<InventoryRecipeReferenceOption>
missingInventoryRecipeRelations(const QList<bj::object> &components,
                                const QList<InventoryRecipeReferenceOption> &options);
// The recipes, same order, with the tracking flag of their menu item where the item carries one.
APP_EXPORT QList<InventoryRecipe> inventoryRecipesWithMenuItemTracking(const QList<bj::object> &menuItems,
                                                                       const QList<InventoryRecipe> &recipes);
