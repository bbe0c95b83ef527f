// The inventory answers and the recipe answers as the inventory client reads them: every
// record reader on the same object, the page reader, the lenient readers on every member, and
// the recipe options built from a configuration and the item's own option data.
#include "fuzz_support.h"
#include "models/inventory.h"
#include "models/inventory_recipe_options.h"

#include <cmath>

// Reads one fuzzed JSON object as every kind of inventory and recipe record in turn, checking what
// each reader promises about its result. The lenient member readers come first, then the stock
// records and a page, and last the recipe side, where the recipe, its configuration and the
// reference options are all built from the same object. The recipe's components are then turned
// back into JSON rows for the duplicate and missing-relation checks. An input that is not an
// object ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::object> map = fuzz::object(data, size);
    if (!map)
        return 0;
    for (const auto &entry : *map) {
        (void)inventoryBool(entry.value());
        (void)inventoryInt(entry.value());
        // Any member, whatever its type, must read as a finite number.
        FUZZ_CHECK(std::isfinite(inventoryDouble(entry.value())));
        if (const std::optional<QDateTime> date = inventoryDate(entry.value()))
            FUZZ_CHECK(date->isValid());
        FUZZ_CHECK(inventoryText(&entry.value()) == inventoryText(&entry.value()).trimmed());
    }
    (void)InventoryMetadata::fromMap(*map);
    (void)InventoryStockBalance::fromMap(*map);
    const InventoryIngredient ingredient = InventoryIngredient::fromMap(*map);
    // A brand id is either absent or has text; an empty one would be a third state for callers to
    // handle.
    FUZZ_CHECK(!ingredient.brandId || !ingredient.brandId->isEmpty());
    (void)InventoryAlert::fromMap(*map);
    (void)InventoryUsageReport::fromMap(*map);
    const InventoryBranchSettings settings = InventoryBranchSettings::fromMap(*map);
    (void)writeJson(settings.toUpdatePayload());
    const InventorySyncChanges changes = InventorySyncChanges::fromMap(*map);
    // Changes must come out in rising sequence order, with equal numbers allowed: 3, 3, 7 passes
    // and 7, 3 traps.
    for (qsizetype i = 1; i < changes.changes.size(); ++i)
        FUZZ_CHECK(changes.changes[i - 1].syncSequence <= changes.changes[i].syncSequence);
    (void)InventoryMutationResult::fromMap(*map);
    const auto page = InventoryPage<InventoryLedgerEntry>::fromMap(*map, &InventoryLedgerEntry::fromMap);
    // The page may drop entries but never hold more than the maps found under its content.
    FUZZ_CHECK(page.items.size() <= qsizetype(inventoryMaps(map->if_contains("content")).size()));

    const InventoryRecipe recipe = InventoryRecipe::fromMap(*map);
    const InventoryRecipeConfiguration configuration = InventoryRecipeConfiguration::fromMap(*map);
    // An option is identified by its trigger type and reference together, so neither may be empty.
    for (const InventoryRecipeConfigurationOption &option : configuration.options)
        FUZZ_CHECK(!option.triggerType.isEmpty() && !option.triggerReferenceId.isEmpty());
    const QList<InventoryRecipeReferenceOption> options = inventoryRecipeReferenceOptionsFromConfiguration(configuration, *map);
    const QList<InventoryRecipeReferenceOption> own = inventoryRecipeReferenceOptions(*map);
    // The comparison with the first option needs a non-empty list, which holds inside the loop.
    for (const InventoryRecipeReferenceOption &option : own) {
        FUZZ_CHECK(!option.triggerReferenceId.isEmpty() && !option.optionName.isEmpty());
        (void)option.sharesIngredientSuggestionScopeWith(own.first());
    }
    QList<bj::object> components;
    for (const InventoryRecipeComponent &component : recipe.components) {
        bj::object c;
        c["ingredientId"] = jstr(component.ingredientId);
        c["triggerType"] = jstr(component.triggerType);
        // The key is left out when there is no reference, so the checks below meet components with
        // and without one.
        if (component.triggerReferenceId)
            c["triggerReferenceId"] = jstr(*component.triggerReferenceId);
        components.append(std::move(c));
        (void)inventoryRecipeComponentHasValidReference(options, component.triggerReferenceId, component.triggerType);
    }
    (void)duplicateInventoryRecipeComponentKeys(components);
    // Each missing relation stands for one offered option, so there cannot be more of them than
    // options.
    FUZZ_CHECK(missingInventoryRecipeRelations(components, options).size() <= options.size());
    (void)inventoryRecipesWithMenuItemTracking(inventoryMaps(map->if_contains("content")), {recipe});
    return 0;
}
