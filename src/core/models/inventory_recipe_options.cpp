/*
 * Turns menu items and recipe configurations into one sorted list of options that a recipe
 * component can refer to, and checks components against that list. An option is identified by its
 * trigger type together with its reference id. The menu item is walked by a reader that keeps the
 * first option seen for each such pair. When a configuration is given, it alone decides which
 * options exist, and the menu item's own options only supply group ids it left out. The remaining
 * functions work on those lists: they test references, report duplicate or uncovered components,
 * and copy tracking flags from menu items onto recipes.
 */
#include "models/inventory_recipe_options.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

using RecipeOption = InventoryRecipeReferenceOption;

// Trigger types are compared exactly, so a component's type is trimmed and upper-cased before it
// meets these.
const QString kRecipeBaseItem = QStringLiteral("BASE_ITEM");
const QString kRecipeVariation = QStringLiteral("VARIATION");
const QString kRecipeAddOn = QStringLiteral("ADD_ON");
const QString kRecipeUpgrade = QStringLiteral("UPGRADE");
const QString kRecipeLabelJoint = QStringLiteral(" • ");

QString recipeText(const bj::value *value)
{
    return inventoryText(value);
}

QString recipeText(const std::optional<QString> &value)
{
    return value ? value->trimmed() : QString();
}

// The map entries of a JSON list, each copied; an empty list for anything else.
QList<bj::object> recipeGroups(const bj::value *value)
{
    // The conversion to a QList copies the objects, so the result does not depend on the JSON
    // value staying alive.
    return inventoryMaps(value);
}

// The first key present and not null.
const bj::value *recipeFirst(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    // An empty string counts as present: {"id": "", "optionId": 5} gives the empty "id", and
    // "optionId" is not tried.
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (value && !value->is_null())
            return value;
    }
    return nullptr;
}

QString recipeJoined(const QString &first, const QString &second)
{
    // Empty parts are left out so that no joint dangles: "Size" and "Large" give "Size • Large",
    // "Size" alone stays "Size".
    QStringList parts;
    if (!first.isEmpty())
        parts.append(first);
    if (!second.isEmpty())
        parts.append(second);
    return parts.join(kRecipeLabelJoint);
}

QString recipeOptionKey(const QString &type, const QString &id)
{
    return type + u':' + id;
}

void recipeSort(QList<RecipeOption> &options)
{
    // Types sort alphabetically, so add-ons come before upgrades and upgrades before variations.
    // Labels compare case-sensitively ("Zest" before "apple"), and equal entries keep the order
    // they were read in.
    std::stable_sort(options.begin(), options.end(), [](const RecipeOption &a, const RecipeOption &b) {
        const int byType = QString::compare(a.triggerType, b.triggerType);
        if (byType != 0)
            return byType < 0;
        return QString::compare(a.label, b.label) < 0;
    });
}

// The reading of the item's own option data: one result list and one set of seen keys.
class RecipeFallbackReader
{
public:
    QList<RecipeOption> options;

    void add(const QString &type, const bj::object &option, const QString &groupLabel, const QString &groupId)
    {
        // The id may be stored under several names. An option without one is dropped, since no
        // component could refer to it.
        const QString id = recipeText(recipeFirst(
            option, {"id", "optionId", "variationId", "modifierId", "addOnModifierId", "upgradeOptionId"}));
        if (id.isEmpty())
            return;
        const QString key = recipeOptionKey(type, id);
        // The first reading wins, so callers read the more detailed sources first. The same id
        // under another type is a separate option.
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        const QString name = recipeText(recipeFirst(option, {"name", "title", "label", "value"}));
        const QString group = groupLabel.trimmed();
        QString label = recipeJoined(group, name);
        if (label.isEmpty())
            label = id;
        // The id serves as both trigger and selection reference. In group "Size", {"id": 5,
        // "name": "Large"} gets the label "Size • Large"; without a name the label is "Size" and
        // the option name "5".
        options.append({type, id, id, label, groupId, group, name.isEmpty() ? id : name});
    }

    void addGroups(const QList<bj::object> &groups, const QString &type)
    {
        for (const bj::object &group : groups) {
            const QString groupLabel = recipeText(recipeFirst(group, {"name", "title", "label"}));
            const QString groupId = recipeText(recipeFirst(group, {"id", "groupId"}));
            const bj::value *list = recipeFirst(
                group, {"options", "variations", "variants", "modifiers", "addOns", "addons", "choices", "values"});
            for (const bj::object &option : recipeGroups(list)) {
                add(type, option, groupLabel, groupId);
                // Only variations carry nested upgrades. They are read even when add() skipped the
                // variation itself as a duplicate or for lack of an id.
                if (type == kRecipeVariation) {
                    const QString optionName = recipeText(recipeFirst(option, {"name", "title"}));
                    addUpgradeGroups(option, recipeJoined(groupLabel, optionName));
                }
            }
        }
    }

    void addUpgradeGroups(const bj::object &variation, const QString &parentLabel)
    {
        const QList<bj::object> groups = recipeGroups(recipeFirst(variation, {"upgradeGroups", "upgradesGroups", "upgradeOptions"}));
        for (const bj::object &group : groups) {
            // The parent label stands in only when the group has no name key or a null one; a
            // group with its own name drops the variation from the label.
            const bj::value *named = recipeFirst(group, {"name", "title"});
            const QString name = named ? recipeText(named) : parentLabel.trimmed();
            const QString groupId = recipeText(recipeFirst(group, {"id", "groupId"}));
            const QList<bj::object> upgrades = recipeGroups(recipeFirst(group, {"options", "upgrades", "upgradeOptions", "values"}));
            // A group without nested options is taken as an upgrade itself if it has an "id",
            // which covers flat lists. Under "Size • M", {"id": 7, "name": "Thick"} becomes "Size
            // • M • Thick", with 7 as both its reference and its group id.
            if (upgrades.isEmpty()) {
                if (!recipeText(group.if_contains("id")).isEmpty())
                    add(kRecipeUpgrade, group, parentLabel, groupId);
                continue;
            }
            for (const bj::object &upgrade : upgrades)
                add(kRecipeUpgrade, upgrade, name, groupId);
        }
    }

private:
    // Keys such as "VARIATION:5", shared by all add() calls of one reader, so duplicates are
    // caught across groups and lists.
    QSet<QString> m_seen;
};

} // namespace

bool InventoryRecipeReferenceOption::matchesReference(const std::optional<QString> &reference) const
{
    const QString wanted = recipeText(reference);
    // Without this check an empty reference would match an option whose trigger reference is
    // empty.
    if (wanted.isEmpty())
        return false;
    if (wanted == triggerReferenceId)
        return true;
    return !selectionReferenceId.isEmpty() && wanted == selectionReferenceId;
}

QString InventoryRecipeReferenceOption::ingredientSuggestionScopeKey() const
{
    // The ":id:" and ":name:" parts keep a group id from colliding with an equal group name. Group
    // 12 of variations gives "VARIATION:id:12"; without an id, " Size " gives
    // "VARIATION:name:size".
    const QString groupId = groupReferenceId.trimmed();
    if (!groupId.isEmpty())
        return triggerType + QStringLiteral(":id:") + groupId;
    return triggerType + QStringLiteral(":name:") + groupName.trimmed().toLower();
}

bool InventoryRecipeReferenceOption::sharesIngredientSuggestionScopeWith(const InventoryRecipeReferenceOption &other) const
{
    // Add-ons share with nothing, not even others of their own group. The next check keeps an
    // option from sharing with itself.
    if (triggerType == kRecipeAddOn)
        return false;
    if (triggerReferenceId == other.triggerReferenceId)
        return false;
    return triggerType == other.triggerType
        && ingredientSuggestionScopeKey() == other.ingredientSuggestionScopeKey();
}

QList<InventoryRecipeReferenceOption> inventoryRecipeReferenceOptions(const bj::object &menuItem)
{
    RecipeFallbackReader reader;
    // Every one of these keys is read, unlike the flat lists below, where the first non-null key
    // wins. Groups go first so that an option found in both places keeps its group label and id
    // instead of the plain "Variation" or "Add-on".
    for (std::string_view key : {"variationGroups", "variantGroups", "optionGroups"})
        reader.addGroups(recipeGroups(menuItem.if_contains(key)), kRecipeVariation);
    for (std::string_view key : {"addOnGroups", "addonGroups", "extraGroups"})
        reader.addGroups(recipeGroups(menuItem.if_contains(key)), kRecipeAddOn);
    for (const bj::object &group : recipeGroups(menuItem.if_contains("configurationGroups"))) {
        // Any kind containing "ADD" after upper-casing, such as "add-on", is an add-on group; all
        // others, including a missing kind, are read as variations.
        const QString kind = recipeText(recipeFirst(group, {"type", "kind"})).toUpper();
        reader.addGroups({group}, kind.contains(u"ADD") ? kRecipeAddOn : kRecipeVariation);
    }
    for (const bj::object &variation : recipeGroups(recipeFirst(menuItem, {"variations", "variants"}))) {
        reader.add(kRecipeVariation, variation, QStringLiteral("Variation"), QString());
        // Upgrades of a variation already read from a group are visited again, but those with a
        // known id are dropped by the reader.
        reader.addUpgradeGroups(variation, recipeText(recipeFirst(variation, {"name", "title"})));
    }
    for (const bj::object &addOn : recipeGroups(recipeFirst(menuItem, {"addOns", "addons", "extras"})))
        reader.add(kRecipeAddOn, addOn, QStringLiteral("Add-on"), QString());
    recipeSort(reader.options);
    return reader.options;
}

QList<InventoryRecipeReferenceOption>
inventoryRecipeReferenceOptionsFromConfiguration(const InventoryRecipeConfiguration &configuration,
                                                 const bj::object &menuItem)
{
    // Used only to look up group ids: an option found only in the menu item is not added, so an
    // empty configuration gives an empty list.
    const QList<RecipeOption> fallback = inventoryRecipeReferenceOptions(menuItem);
    QList<RecipeOption> options;
    QSet<QString> seen;
    for (const InventoryRecipeConfigurationOption &option : configuration.options) {
        const QString key = recipeOptionKey(option.triggerType, option.triggerReferenceId);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        QString label = recipeJoined(option.groupName, option.optionName);
        if (label.isEmpty())
            label = option.triggerReferenceId;
        QString groupId = option.groupReferenceId;
        if (groupId.isEmpty()) {
            for (const RecipeOption &known : fallback) {
                // The lookup goes by the selection reference, not the trigger reference. An option
                // with trigger reference 77, selection 5 and no group id takes the group id of the
                // menu option 5 of the same type. The first match ends the search even if its
                // group id is empty too.
                if (known.triggerType == option.triggerType && known.matchesReference(option.selectionReferenceId)) {
                    groupId = known.groupReferenceId;
                    break;
                }
            }
        }
        options.append({option.triggerType, option.triggerReferenceId, option.selectionReferenceId, label, groupId,
                        option.groupName,
                        option.optionName.isEmpty() ? option.triggerReferenceId : option.optionName});
    }
    recipeSort(options);
    return options;
}

bool inventoryRecipeComponentHasValidReference(const QList<InventoryRecipeReferenceOption> &options,
                                               const std::optional<QString> &referenceId, const QString &triggerType)
{
    const QString type = triggerType.trimmed().toUpper();
    // A base item must have no reference at all; one that is set but empty is also rejected.
    if (type == kRecipeBaseItem)
        return !referenceId.has_value();
    const QString reference = recipeText(referenceId);
    if (reference.isEmpty())
        return false;
    return std::any_of(options.begin(), options.end(), [&](const RecipeOption &option) {
        return option.triggerType == type && option.matchesReference(reference);
    });
}

QStringList duplicateInventoryRecipeComponentKeys(const QList<bj::object> &components)
{
    QSet<QString> seen;
    QSet<QString> reported;
    QStringList duplicates;
    for (const bj::object &component : components) {
        const QString type = recipeText(component.if_contains("triggerType")).toUpper();
        // A base item's reference is ignored, so two base rows for one ingredient count as
        // duplicates whatever reference they carry.
        const QString reference = type == kRecipeBaseItem ? QString() : recipeText(component.if_contains("triggerReferenceId"));
        const QString key = recipeText(component.if_contains("ingredientId")) + u':' + type + u':' + reference;
        if (!seen.contains(key)) {
            seen.insert(key);
            continue;
        }
        // Each key is reported once, at its second occurrence: three rows for ingredient 9 on
        // add-on 4 yield a single "9:ADD_ON:4".
        if (!reported.contains(key)) {
            reported.insert(key);
            duplicates.append(key);
        }
    }
    return duplicates;
}

QList<InventoryRecipeReferenceOption> missingInventoryRecipeRelations(const QList<bj::object> &components,
                                                                      const QList<InventoryRecipeReferenceOption> &options)
{
    QSet<QString> covered;
    for (const bj::object &component : components) {
        const QString reference = recipeText(component.if_contains("triggerReferenceId"));
        if (!reference.isEmpty())
            covered.insert(recipeOptionKey(recipeText(component.if_contains("triggerType")).toUpper(), reference));
    }
    QList<RecipeOption> missing;
    for (const RecipeOption &option : options) {
        if (covered.contains(recipeOptionKey(option.triggerType, option.triggerReferenceId)))
            continue;
        // A component may name an option by either id, as in matchesReference(), so both are tried
        // before the option counts as missing.
        if (!option.selectionReferenceId.isEmpty()
            && covered.contains(recipeOptionKey(option.triggerType, option.selectionReferenceId)))
            continue;
        missing.append(option);
    }
    return missing;
}

QList<InventoryRecipe> inventoryRecipesWithMenuItemTracking(const QList<bj::object> &menuItems,
                                                            const QList<InventoryRecipe> &recipes)
{
    QHash<QString, bool> tracking;
    for (const bj::object &item : menuItems) {
        const QString id = recipeText(item.if_contains("id"));
        const bj::value *flag = item.if_contains("inventoryTrackingEnabled");
        // An item without the flag leaves its recipes as they are, while a null flag reads as
        // false. If an id occurs twice, the later flag replaces the earlier one.
        if (!id.isEmpty() && flag)
            tracking.insert(id, inventoryBool(flag));
    }
    QList<InventoryRecipe> merged;
    merged.reserve(recipes.size());
    for (const InventoryRecipe &recipe : recipes) {
        // Looking up by iterator tells a stored false from an item that is not in the table. Every
        // recipe is kept, in its original order.
        const auto found = tracking.constFind(recipe.itemId);
        merged.append(found == tracking.constEnd() ? recipe : recipe.copyWith(found.value()));
    }
    return merged;
}
