/*
 * Exercises the inventory API's reads and writes, from branch settings and stock to recipes, and
 * checks that the answers carry what the screens need. Most writes follow one pattern: read the
 * current record, send its version back as the expected one, then look at the status or version
 * that returns. Small helpers build the request bodies, look up a balance and load the menu that
 * recipes are matched with. The rows leave marks on the backend, since stock moves between
 * branches and a recipe is deleted, so the data must be fit for that.
 */
#include "contract/contract.h"
#include "support/test_registry.h"

#include "api/category_api_handler.h"
#include "api/inventory_api_handler.h"
#include "api/menu_api_handler.h"
#include "models/inventory.h"

#include <QTest>
#include <QUuid>

using namespace contract;

namespace {

// The stock rows write to this one ingredient at Gulberg and Model Town, so both branches have to
// stock it.
const QString kChickenBreast = QStringLiteral("c1d2e3f4-0a1b-4c2d-9e3f-400000000001");

InventoryApiHandler &inventoryContract()
{
    return InventoryApiHandler::instance();
}

// Fetches the branch's stock on each call, so the version in the result is current. If the
// ingredient is absent it notes the problem itself and returns nothing, which lets callers simply
// return.
std::optional<InventoryStockBalance> inventoryContractBalance(Probe &p, const QString &branchId, const QString &ingredientId)
{
    for (const InventoryStockBalance &balance : p.run(inventoryContract().fetchStock(p.token(), branchId))) {
        if (balance.ingredientId == ingredientId)
            return balance;
    }
    p.problem(QStringLiteral("no stock of %1").arg(ingredientId));
    return std::nullopt;
}

// Builds the body shared by movements, stock counts and transfers; the latter two drop or replace
// the parts that do not apply to them. Quantities are in grams, and version must be that of the
// balance being changed.
bj::object inventoryContractMovement(const char *type, double quantity, qint64 version)
{
    bj::object line;
    line["ingredientId"] = jstr(kChickenBreast);
    line["quantity"] = quantity;
    line["unit"] = "GRAM";
    line["expectedVersion"] = version;
    bj::object body;
    body["deviceId"] = "korvelin-admin-contract";
    // A fresh id for each body marks it as a separate write. Reusing one body for two calls would
    // make the second look like a repeat of the first.
    body["clientMutationId"] = jstr(QUuid::createUuid().toString(QUuid::WithoutBraces));
    body["movementType"] = type;
    body["reason"] = "Contract test";
    body["occurredAt"] = jstr(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    body["lines"] = bj::array{line};
    return body;
}

// DUPLICATE counts as success because it means the write is already in place. Any other status is
// reported along with the server's own message.
void inventoryContractApplied(Probe &p, const InventoryMutationResult &result)
{
    p.check(result.status == u"APPLIED" || result.status == u"DUPLICATE", QStringLiteral("write %1: %2").arg(result.status, result.message));
}

// Serves both creation and update; an update must add expectedVersion itself. The figures agree
// with each other: one purchased kilogram is 1000 base grams, so a cost of 0.9 minor units per
// gram makes 900 per kilogram.
bj::object inventoryContractIngredient(const QString &name)
{
    bj::object body;
    // Sends an explicit JSON null rather than leaving the key out.
    body["sku"] = nullptr;
    body["name"] = jstr(name);
    body["description"] = "";
    body["baseUnit"] = "GRAM";
    body["purchaseUnit"] = "KILOGRAM";
    body["purchaseToBaseFactor"] = 1000.0;
    body["defaultLowStockThreshold"] = 200.0;
    body["costPerBaseUnitMinor"] = 0.9;
    body["active"] = true;
    body["brandId"] = jstr(kPotBrand);
    return body;
}

// The menu the recipes tab lays its recipes over: the branch's items and the brand's categories.
struct InventoryContractMenu {
    // Keyed by item id, the value a recipe refers to, so each recipe finds its item without a
    // search.
    QHash<QString, bj::object> items;
    // Ids alone suffice, as the one question asked is whether an item's category is listed.
    QSet<QString> categories;
};

// Items are fetched for one branch and brand, categories for the brand as a whole. Should an id
// occur twice, the later item replaces the earlier one.
InventoryContractMenu inventoryContractMenu(Probe &p)
{
    InventoryContractMenu menu;
    for (const bj::object &item : p.run(MenuApiHandler::instance().fetchMenuItemsSnapshot(p.token(), {kDemoGulberg, kPotBrand}, true)))
        menu.items.insert(textAt(item, "id"), item);
    for (const bj::object &category : p.run(CategoryApiHandler::instance().fetchMenuCategories(p.token(), kPotBrand, true)))
        menu.categories.insert(textAt(category, "id"));
    return menu;
}

} // namespace

// Inventory: metadata, branch settings, stock and its writes, ledger, alerts, usage, sync,
// ingredients, and recipes with their item configurations.
class InventoryContractTest : public ContractTest
{
    Q_OBJECT
protected:
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("inventory metadata"), Role::manager,
             [](Probe &p) {
                 // Each of these lists must have entries, so an answer that parses but comes back
                 // hollow is caught.
                 const InventoryMetadata metadata = p.run(inventoryContract().fetchMetadata(p.token()));
                 p.some(metadata.baseUnits, QStringLiteral("base units"));
                 p.some(metadata.movementTypes, QStringLiteral("movement types"));
                 p.some(metadata.recipeTriggerTypes, QStringLiteral("recipe triggers"));
                 p.some(metadata.deductionTriggers, QStringLiteral("deduction triggers"));
             }},
            {QStringLiteral("inventory branch settings (read and write)"), Role::manager,
             [](Probe &p) {
                 const InventoryBranchSettings settings = p.run(inventoryContract().fetchBranchSettings(p.token(), kDemoGulberg));
                 p.check(settings.enabled, QStringLiteral("inventory off at Gulberg"));
                 p.check(settings.version > 0, QStringLiteral("no version"));
                 // Writes back the settings just read, so the branch keeps its configuration. The
                 // version must still rise, which shows that the save was recorded.
                 const InventoryBranchSettings saved = p.run(inventoryContract().updateBranchSettings(p.token(), settings.toUpdatePayload(), kDemoGulberg));
                 p.check(saved.version > settings.version, QStringLiteral("version not raised"));
             }},
            {QStringLiteral("inventory stock"), Role::manager,
             [](Probe &p) {
                 const QList<InventoryStockBalance> stock = p.run(inventoryContract().fetchStock(p.token(), kDemoGulberg));
                 p.some(stock, QStringLiteral("stock"));
                 for (const InventoryStockBalance &balance : stock) {
                     p.text(balance.ingredientName, QStringLiteral("ingredient name"));
                     p.text(balance.baseUnit, balance.ingredientName + QStringLiteral(" unit"));
                 }
             }},
            {QStringLiteral("inventory threshold"), Role::manager,
             [](Probe &p) {
                 const std::optional<InventoryStockBalance> balance = inventoryContractBalance(p, kDemoGulberg, kChickenBreast);
                 if (!balance)
                     return;
                 // Sends the present threshold with the version read a moment ago, which exercises
                 // the write while leaving the alert level as it was.
                 const InventoryStockBalance saved = p.run(inventoryContract().updateThreshold(
                     p.token(), kDemoGulberg, balance->version, kChickenBreast, balance->lowStockThreshold));
                 p.same(saved.ingredientId, kChickenBreast, QStringLiteral("ingredient"));
             }},
            {QStringLiteral("inventory movement + stock count + transfer"), Role::owner,
             [](Probe &p) {
                 // Three writes to one balance follow, and the balance is read again between them.
                 // Each body has to carry the version the previous write left behind, so the reads
                 // cannot be merged into one.
                 std::optional<InventoryStockBalance> balance = inventoryContractBalance(p, kDemoModelTown, kChickenBreast);
                 if (!balance)
                     return;
                 // Receiving 1000 grams first means that even a branch starting from zero has
                 // enough for the 100 grams transferred at the end.
                 inventoryContractApplied(p, p.run(inventoryContract().createMovement(p.token(), inventoryContractMovement("RECEIPT", 1000, balance->version), kDemoModelTown)));
                 balance = inventoryContractBalance(p, kDemoModelTown, kChickenBreast);
                 if (!balance)
                     return;
                 // Borrows the movement body for its device, mutation id, reason and time. The
                 // type and quantity given here do not survive: the type is erased and the lines
                 // are replaced below.
                 bj::object count = inventoryContractMovement("RECEIPT", 0, balance->version);
                 count.erase("movementType");
                 bj::object counted;
                 counted["ingredientId"] = jstr(kChickenBreast);
                 // Counts exactly what the balance holds, so a stock of 1000 is counted as 1000
                 // and the count brings no correction.
                 counted["countedQuantity"] = balance->onHandQuantity;
                 // Uses the balance's own unit, because the quantity beside it was read in that
                 // unit.
                 counted["unit"] = jstr(balance->baseUnit);
                 count["lines"] = bj::array{counted};
                 inventoryContractApplied(p, p.run(inventoryContract().createStockCount(p.token(), count, kDemoModelTown)));
                 balance = inventoryContractBalance(p, kDemoModelTown, kChickenBreast);
                 if (!balance)
                     return;
                 // Keeps the line as built, unlike the count: 100 grams, with the version of the
                 // sending branch's balance.
                 bj::object transfer = inventoryContractMovement("RECEIPT", 100, balance->version);
                 transfer.erase("movementType");
                 // Both branches are named in the body, since createTransfer takes no branch
                 // argument. Swapping them would pair the expected version with the wrong branch's
                 // stock.
                 transfer["fromBranchId"] = jstr(kDemoModelTown);
                 transfer["toBranchId"] = jstr(kDemoGulberg);
                 inventoryContractApplied(p, p.run(inventoryContract().createTransfer(p.token(), transfer)));
             }},
            {QStringLiteral("inventory ledger"), Role::manager,
             [](Probe &p) {
                 const InventoryPage<InventoryLedgerEntry> page = p.run(inventoryContract().fetchLedger(p.token(), kDemoGulberg));
                 p.some(page.items, QStringLiteral("ledger"));
                 for (const InventoryLedgerEntry &entry : page.items) {
                     p.text(entry.ingredientName, QStringLiteral("ledger ingredient"));
                     p.text(entry.movementType, entry.ingredientName + QStringLiteral(" movement type"));
                     // The time is optional in the model, so an entry without one parses without
                     // complaint and has to be caught here.
                     p.check(entry.occurredAt.has_value(), entry.ingredientName + QStringLiteral(" movement without a time"));
                 }
             }},
            {QStringLiteral("inventory alerts"), Role::manager,
             [](Probe &p) {
                 // No minimum is set: a branch with nothing running low rightly has no alerts, and
                 // the loop then passes without a check.
                 for (const InventoryAlert &alert : p.run(inventoryContract().fetchAlerts(p.token(), kDemoGulberg)))
                     p.text(alert.ingredientName, QStringLiteral("alert ingredient"));
             }},
            {QStringLiteral("inventory usage"), Role::manager,
             [](Probe &p) {
                 // Read once and used for both ends, so the window is exactly 30 days. Being UTC,
                 // it is not stretched or shortened by a clock change.
                 const QDateTime now = QDateTime::currentDateTimeUtc();
                 const InventoryUsageReport report = p.run(inventoryContract().fetchUsage(p.token(), kDemoGulberg, now.addDays(-30), now));
                 p.some(report.ingredients, QStringLiteral("used ingredients"));
             }},
            {QStringLiteral("inventory sync changes"), Role::manager,
             [](Probe &p) {
                 // Starts from sequence 0, before any recorded change, so a branch with past
                 // movements must return some. The next sequence has to move beyond that start for
                 // a later sync to continue.
                 const InventorySyncChanges changes = p.run(inventoryContract().fetchSyncChanges(p.token(), 0, kDemoGulberg));
                 p.some(changes.changes, QStringLiteral("changes"));
                 p.check(changes.nextSequence > 0, QStringLiteral("no next sequence"));
             }},
            {QStringLiteral("inventory mutation replay"), Role::manager,
             [](Probe &p) {
                 bj::object line;
                 line["ingredientId"] = jstr(kChickenBreast);
                 line["quantity"] = 10.0;
                 line["unit"] = "GRAM";
                 line["expectedVersion"] = 1;
                 // A replayed write describes itself: type and branch sit inside the envelope, and
                 // the lines go under movementLines rather than lines. The device is passed once
                 // for the whole batch.
                 bj::object envelope;
                 envelope["clientMutationId"] = jstr(QUuid::createUuid().toString(QUuid::WithoutBraces));
                 envelope["type"] = "MOVEMENT";
                 envelope["branchId"] = jstr(kDemoGulberg);
                 envelope["movementType"] = "RECEIPT";
                 envelope["reason"] = "Contract replay";
                 envelope["occurredAt"] = jstr(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
                 envelope["movementLines"] = bj::array{line};
                 const QList<InventoryMutationResult> results = p.run(inventoryContract().pushMutations(p.token(), QStringLiteral("korvelin-admin-contract"), {envelope}));
                 // One envelope in, one result out. The size is narrowed to int to match the type
                 // of the literal it is compared with.
                 p.same(int(results.size()), 1, QStringLiteral("results"));
                 for (const InventoryMutationResult &result : results)
                     inventoryContractApplied(p, result);
             }},
            {QStringLiteral("inventory ingredients"), Role::manager,
             [](Probe &p) {
                 const InventoryPage<InventoryIngredient> page = p.run(inventoryContract().fetchIngredients(p.token(), kDemoGulberg, std::nullopt, 0));
                 p.some(page.items, QStringLiteral("ingredients"));
                 for (const InventoryIngredient &ingredient : page.items) {
                     p.text(ingredient.name, QStringLiteral("ingredient name"));
                     p.text(ingredient.baseUnit, ingredient.name + QStringLiteral(" unit"));
                     // Updates send this number back as the expected version, so an ingredient
                     // without one could be shown but not edited.
                     p.check(ingredient.version > 0, ingredient.name + QStringLiteral(" has no version"));
                 }
             }},
            {QStringLiteral("inventory ingredient create + update + delete"), Role::owner,
             [](Probe &p) {
                 // The row works on an ingredient of its own, so the create, update and delete
                 // calls touch no existing one.
                 const InventoryIngredient created = p.run(inventoryContract().createIngredient(p.token(), inventoryContractIngredient(QStringLiteral("Contract seeds")), kDemoGulberg));
                 p.text(created.id, QStringLiteral("new ingredient id"));
                 bj::object update = inventoryContractIngredient(QStringLiteral("Contract seeds 2"));
                 // Takes the version from the creation answer, which saves a read in between. The
                 // delete below needs no version.
                 update["expectedVersion"] = created.version;
                 const InventoryIngredient updated = p.run(inventoryContract().updateIngredient(p.token(), update, kDemoGulberg, created.id));
                 p.same(updated.name, QStringLiteral("Contract seeds 2"), QStringLiteral("name"));
                 p.run(inventoryContract().deleteIngredient(p.token(), kDemoGulberg, created.id));
             }},
            {QStringLiteral("inventory recipes"), Role::manager,
             [](Probe &p) {
                 // Each recipe sits in its item's category on the recipes tab.
                 const InventoryContractMenu menu = inventoryContractMenu(p);
                 const QList<InventoryRecipe> recipes = p.run(inventoryContract().fetchRecipes(p.token(), kDemoGulberg));
                 p.some(recipes, QStringLiteral("recipes"));
                 for (const InventoryRecipe &recipe : recipes) {
                     // The item's name is preferred, and the recipe's own name stands in when the
                     // item has none. The messages below use whichever was found.
                     const QString name = recipe.itemName.isEmpty() ? recipe.name : recipe.itemName;
                     p.text(name, QStringLiteral("recipe name"));
                     p.some(recipe.components, name + QStringLiteral(" components"));
                     const auto item = menu.items.constFind(recipe.itemId);
                     // An end iterator must not be dereferenced, so the category check is skipped
                     // for this recipe and the loop carries on to report the others.
                     if (item == menu.items.constEnd()) {
                         p.problem(name + QStringLiteral(" names no item of the branch's menu (shown as Uncategorized)"));
                         continue;
                     }
                     // Finding the item is not enough: its category must also be among the
                     // brand's, or the tab has no heading to put the recipe under.
                     p.check(menu.categories.contains(textAt(*item, "categoryId")), name + QStringLiteral(" item's category is not listed"));
                 }
             }},
            {QStringLiteral("inventory recipe configuration"), Role::manager,
             [](Probe &p) {
                 // Every item "Create recipe" offers, and every item with a recipe, opens in the editor.
                 const InventoryContractMenu menu = inventoryContractMenu(p);
                 p.some(menu.items, QStringLiteral("menu items"));
                 // Counts every item that fails, including those whose message is held back below.
                 int failed = 0;
                 for (auto it = menu.items.constBegin(); it != menu.items.constEnd(); ++it) {
                     // Caught item by item, so one refused configuration does not hide the rest.
                     // Exceptions of other types still end the row.
                     try {
                         const InventoryRecipeConfiguration configuration = p.run(inventoryContract().fetchRecipeConfiguration(p.token(), it.key()));
                         p.same(configuration.itemId, it.key(), QStringLiteral("configuration item"));
                     } catch (const AdminApiException &e) {
                         // Names the first three failures only. With five failing items the output
                         // has three messages, and the final comparison then reports 5 against 0.
                         if (failed++ < 3)
                             p.problem(textAt(it.value(), "name") + QStringLiteral(": ") + e.toString());
                     }
                 }
                 p.same(failed, 0, QStringLiteral("items whose configuration fails"));
             }},
            {QStringLiteral("inventory recipe save + tracking + delete"), Role::owner,
             [](Probe &p) {
                 const QList<InventoryRecipe> recipes = p.run(inventoryContract().fetchRecipes(p.token(), kDemoGulberg));
                 p.some(recipes, QStringLiteral("recipes"));
                 if (recipes.isEmpty())
                     return;
                 // A copy, so its components, version and item id stay at hand for all the calls
                 // below. The empty check above is what makes last() valid.
                 const InventoryRecipe recipe = recipes.last();
                 bj::array components;
                 // Rebuilds the components unchanged from the recipe that was read, so the save
                 // should alter the version and not the contents.
                 for (const InventoryRecipeComponent &component : recipe.components) {
                     bj::object map;
                     map["ingredientId"] = jstr(component.ingredientId);
                     map["quantityBase"] = component.quantityBase;
                     map["wastePercent"] = component.wastePercent;
                     map["triggerType"] = jstr(component.triggerType);
                     // Both arms are wrapped in bj::value because a conditional needs one common
                     // type. A component without a reference sends an explicit null.
                     map["triggerReferenceId"] = component.triggerReferenceId ? bj::value(jstr(*component.triggerReferenceId)) : bj::value(nullptr);
                     components.push_back(std::move(map));
                 }
                 bj::object body;
                 body["components"] = std::move(components);
                 body["expectedVersion"] = recipe.version;
                 const InventoryRecipe saved = p.run(inventoryContract().saveRecipe(p.token(), body, recipe.itemId));
                 // Stricter than the settings check: one save must raise the version by exactly
                 // one, from 4 to 5 for instance. A larger step would mean that something else
                 // wrote to the recipe in between.
                 p.same(saved.version, recipe.version + 1, QStringLiteral("version"));
                 const bj::object tracked = p.run(inventoryContract().updateItemTracking(p.token(), true, recipe.itemId));
                 p.check(tracked.contains("inventoryTrackingEnabled"), QStringLiteral("tracking not answered"));
                 // Has to come last, since the save and the tracking switch act on the item while
                 // it still has its recipe. The recipe is not put back, so later reads of this
                 // data find one fewer.
                 p.run(inventoryContract().deleteRecipe(p.token(), recipe.itemId));
             }},
        };
    }
};

KORVELIN_TEST(InventoryContractTest)
#include "inventory_contract_test.moc"
