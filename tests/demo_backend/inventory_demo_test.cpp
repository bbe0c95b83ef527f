/*
 * Runs the inventory API client against a demo back end process that is started once for the whole
 * class. The first step starts the process, points the shared client at its URL and logs in; the
 * other slots reuse that token. Qt Test calls the slots in declaration order and the process keeps
 * stock, versions and mutation ids between them, so a later slot sees what an earlier one wrote.
 * Slots that write therefore read a balance or version first and compare with that, while the
 * fixed ledger counts are checked in the first slot, before stock moves.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/inventory_api_handler.h"
#include "api/network_error_classifier.h"
#include "platform/fake_clock.h"
#include "utils/async/with_timeout.h"
#include "models/inventory_recipe_options.h"
#include "utils/json/json.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Seed ids (tools/demo_backend/seed/menu.json, inventory.json, branches.json).
const QString kGulberg = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
// Starts with inventory switched off. readsTheSeededBranch turns it on, and the later transfer
// uses this branch as its destination.
const QString kModelTown = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000002");
// The branch that allows negative stock. Its chicken balance is also the one the network test
// works on, apart from the Gulberg writes.
const QString kClifton = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000003");
// Ingredients and recipes listed for Gulberg must carry this brand or none.
const QString kCopperBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kChicken = QStringLiteral("c1d2e3f4-0a1b-4c2d-9e3f-400000000001");
// Used by the Chicken Wings recipe, so a plain delete of it is refused; it is also the one
// component of the recipe saved later.
const QString kJalapeno = QStringLiteral("c1d2e3f4-0a1b-4c2d-9e3f-400000000016");
// Seeded with one recipe component whose option no longer exists, so its configuration reads
// INVALID until managesIngredientsAndRecipes saves a new recipe.
const QString kChickenWings = QStringLiteral("f212ce91-b42a-58e4-9a95-4164387bd01c");
// Has a recipe at the start, which the test deletes; a second delete then finds nothing.
const QString kZeeraRice = QStringLiteral("a59ce17a-cb0c-5c57-9dc5-3ee93ac4e131");

InventoryApiHandler &demoInventory()
{
    return InventoryApiHandler::instance();
}

// Builds the body of a one-line stock movement in grams. Device, reason and time are fixed, so
// equal arguments give equal bodies, which the repeated write relies on. Without a version the
// expectedVersion key is left out, not sent as null.
bj::object demoMovement(const QString &id, const char *type, const QString &ingredient, double quantity,
                        std::optional<qint64> version)
{
    bj::object line;
    line["ingredientId"] = jstr(ingredient);
    line["quantity"] = quantity;
    line["unit"] = "GRAM";
    if (version)
        line["expectedVersion"] = std::int64_t(*version);
    bj::object body;
    body["deviceId"] = "korvelin-admin-demo";
    body["clientMutationId"] = jstr(id);
    body["movementType"] = type;
    body["reason"] = "Weekly supplier delivery";
    body["occurredAt"] = "2026-12-16T09:00:00.000Z";
    body["lines"] = bj::array{line};
    return body;
}

// Searches the list in order and returns a copy of the first matching row, so the result stays
// valid after the temporary list from runTask is gone. An ingredient without a row in the branch
// gives nullopt.
std::optional<InventoryStockBalance> demoBalance(const QList<InventoryStockBalance> &stock, const QString &id)
{
    for (const InventoryStockBalance &row : stock) {
        if (row.ingredientId == id)
            return row;
    }
    return std::nullopt;
}

// Runs a task and reduces it to its failure status, so one QCOMPARE can check a refusal: nullopt
// means the call succeeded, and a number is the status of the AdminApiException. The message is
// written only on failure. Other exception types pass through to the caller.
template<class T>
std::optional<int> demoStatusOf(QCoro::Task<T> task, QString *message = nullptr)
{
    try {
        // A void task has its own runner. The constexpr test drops the other branch when the
        // template is instantiated, so only the runner that fits T has to compile.
        if constexpr (std::is_void_v<T>)
            runTaskVoid(std::move(task));
        else
            runTask(std::move(task));
    } catch (const AdminApiException &e) {
        if (message)
            *message = e.message();
        // An API error that carries no status becomes -1, which keeps it apart from the nullopt of
        // a successful call.
        return e.statusCode().value_or(-1);
    }
    return std::nullopt;
}

} // namespace

// The console's inventory client against the demo back end: state that stays for the run,
// versions, once-only stock writes, the replay verdicts and recipe checks.
class InventoryDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void readsTheSeededBranch();
    void writesStockOncePerMutationId();
    void replaysWithVerdicts();
    void managesIngredientsAndRecipes();
    void networkSwitchBreaksStockWritesOnTheWire();

private:
    void setNetwork(const char *mode);

    // Started in initTestCase and stopped in cleanupTestCase; the slots in between share its
    // state.
    DemoBackendProcess m_backend;
    // Kept after the start because setNetwork builds its control address from it.
    QString m_url;
    // Access token from the login in initTestCase, passed with each inventory call.
    QString m_owner;
};

// Qt Test runs this once before the other slots and skips them if a check here fails, so they can
// count on a running back end and a non-empty token.
void InventoryDemoTest::initTestCase()
{
    const QString url = m_url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                                {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
    QVERIFY2(!url.isEmpty(), "the demo back end did not start");
    // The URL and tenant have to be set before the login below, which already goes to the demo
    // back end. The service is a shared instance, so it is reset before this class uses it.
    ApiHandler::setBaseUrlForTesting(QUrl(url));
    ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
    AdminApiService::instance().resetForTesting();
    StaffLoginRequest request{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
    m_owner = runTask(AdminApiService::instance().login(std::move(request))).accessToken;
    QVERIFY(!m_owner.isEmpty());
}

// Clears the URL and tenant overrides, which are static and would otherwise outlast this class and
// reach the next test in the same program. The process is stopped last, after the client has been
// reset.
void InventoryDemoTest::cleanupTestCase()
{
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    m_backend.stop();
}

// Has to stay the first slot after the setup: the ledger counts below hold only while no test has
// written a movement for this branch.
void InventoryDemoTest::readsTheSeededBranch()
{
    const InventoryMetadata metadata = runTask(demoInventory().fetchMetadata(m_owner));
    QCOMPARE(metadata.maxSyncBatchSize, 50);
    QVERIFY(metadata.baseUnits.contains(QStringLiteral("EACH")));

    const QList<InventoryStockBalance> stock = runTask(demoInventory().fetchStock(m_owner, kGulberg));
    QVERIFY(stock.size() >= 20);
    QVERIFY(std::any_of(stock.begin(), stock.end(), [](const InventoryStockBalance &b) { return b.lowStock; }));
    const QList<InventoryAlert> alerts = runTask(demoInventory().fetchAlerts(m_owner, kGulberg));
    // Ties two endpoints together: the number of alerts must equal the number of stock rows
    // flagged low. Only the counts are compared, not the ingredient ids.
    QCOMPARE(qsizetype(alerts.size()),
             qsizetype(std::count_if(stock.begin(), stock.end(), [](const InventoryStockBalance &b) { return b.lowStock; })));

    // Page numbers start at 0. With 60 entries and 50 to a page, the first page is full and the
    // remaining 10 make a second one.
    const auto ledger = runTask(demoInventory().fetchLedger(m_owner, kGulberg, 0));
    QCOMPARE(ledger.totalElements, 60);
    QCOMPARE(ledger.items.size(), 50);
    QCOMPARE(ledger.totalPages, 2);
    QVERIFY(ledger.items.first().syncSequence > ledger.items.last().syncSequence); // newest first
    // The sequence passed in is the last one already known, so asking after 55 yields 56 to 60:
    // five changes, 60 as the next starting point, and nothing further to fetch.
    const InventorySyncChanges feed = runTask(demoInventory().fetchSyncChanges(m_owner, 55, kGulberg));
    QCOMPARE(feed.changes.size(), 5);
    QCOMPARE(feed.nextSequence, 60);
    QCOMPARE(feed.hasMore, false);

    // Asks for December 2026, up to midnight on 1 January. The bounds are built in UTC so that the
    // query is the same whatever time zone the machine uses.
    const InventoryUsageReport usage = runTask(demoInventory().fetchUsage(
        m_owner, kGulberg, QDateTime(QDate(2026, 12, 1), QTime(0, 0), QTimeZone::utc()),
        QDateTime(QDate(2027, 1, 1), QTime(0, 0), QTimeZone::utc())));
    QVERIFY(!usage.ingredients.isEmpty());

    // Settings: one branch allows negative stock, a stale version is refused.
    QCOMPARE(runTask(demoInventory().fetchBranchSettings(m_owner, kClifton)).allowNegativeStock, true);
    const InventoryBranchSettings settings = runTask(demoInventory().fetchBranchSettings(m_owner, kModelTown));
    QCOMPARE(settings.enabled, false);
    // Holds only the field to change; toUpdatePayload joins it with the settings that were read.
    InventoryBranchSettingsChanges on;
    on.enabled = true;
    const InventoryBranchSettings saved = runTask(demoInventory().updateBranchSettings(m_owner, settings.toUpdatePayload(on), kModelTown));
    QCOMPARE(saved.enabled, true);
    QCOMPARE(saved.version, settings.version + 1);
    // The payload is built from the same settings object again, so it still carries the version
    // from before the first save. If that was 4, the save made it 5 and this second one is refused
    // with 409.
    QCOMPARE(demoStatusOf(demoInventory().updateBranchSettings(m_owner, settings.toUpdatePayload(on), kModelTown)), 409);
}

// Follows one balance through a chain of writes, where each accepted step yields the version the
// next one has to send. The order of the steps therefore matters, and a new accepted write put in
// between would make the later versions stale.
void InventoryDemoTest::writesStockOncePerMutationId()
{
    const std::optional<InventoryStockBalance> before = demoBalance(runTask(demoInventory().fetchStock(m_owner, kGulberg)), kChicken);
    QVERIFY(before);
    const QString id = QStringLiteral("0b7c3d9e-1f2a-4b3c-8d4e-5f6a7b8c9d01");
    const InventoryMutationResult first = runTask(
        demoInventory().createMovement(m_owner, demoMovement(id, "RECEIPT", kChicken, 2500, before->version), kGulberg));
    QCOMPARE(first.status, QStringLiteral("APPLIED"));
    QCOMPARE(first.clientMutationId, id);
    // The same write again: the first answer, applied once.
    const InventoryMutationResult again = runTask(
        demoInventory().createMovement(m_owner, demoMovement(id, "RECEIPT", kChicken, 2500, before->version), kGulberg));
    // The repeat still sends the old version, yet it is not answered with 409: a known mutation id
    // is settled before the version is compared.
    QCOMPARE(again.status, QStringLiteral("APPLIED"));
    const std::optional<InventoryStockBalance> after = demoBalance(runTask(demoInventory().fetchStock(m_owner, kGulberg)), kChicken);
    // With 10000 grams at version 3, the two calls must leave 12500 at version 4. Had the repeat
    // been applied as well, it would be 15000 at version 5.
    QCOMPARE(after->onHandQuantity, before->onHandQuantity + 2500);
    QCOMPARE(after->version, before->version + 1);

    // A stale version is a conflict; more waste than stock is refused where negatives are blocked.
    QString why;
    // Needs a mutation id of its own, or it would be answered as a repeat. The quantity is only 1,
    // so the old version is what causes the refusal.
    QCOMPARE(demoStatusOf(demoInventory().createMovement(
                 m_owner, demoMovement(QStringLiteral("id-stale"), "WASTE", kChicken, 1, before->version), kGulberg)),
             409);
    // Here the version is current and the quantity is one gram more than the stock on hand, so the
    // stock rule alone is tested.
    QCOMPARE(demoStatusOf(demoInventory().createMovement(m_owner,
                                                         demoMovement(QStringLiteral("id-much"), "WASTE", kChicken,
                                                                      after->onHandQuantity + 1, after->version),
                                                         kGulberg),
                          &why),
             400);
    QVERIFY2(why.startsWith(QStringLiteral("Insufficient stock for Chicken breast")), qPrintable(why));

    // A threshold change and a transfer move versions and both balances.
    const InventoryStockBalance lowered = runTask(demoInventory().updateThreshold(m_owner, kGulberg, after->version, kChicken, 100));
    QCOMPARE(lowered.lowStockThreshold, 100.0);
    // Reuses the movement body: a transfer names its two branches instead of a movement type, so
    // that key is removed and the branch ids are added.
    bj::object transfer = demoMovement(QStringLiteral("id-transfer"), "RECEIPT", kChicken, 500, lowered.version);
    transfer.erase("movementType");
    transfer["fromBranchId"] = jstr(kGulberg);
    transfer["toBranchId"] = jstr(kModelTown);
    // Read before the transfer so that the check is on the difference: the destination must gain
    // exactly the 500 grams sent.
    const double modelTownBefore = demoBalance(runTask(demoInventory().fetchStock(m_owner, kModelTown)), kChicken)->onHandQuantity;
    QCOMPARE(runTask(demoInventory().createTransfer(m_owner, transfer)).status, QStringLiteral("APPLIED"));
    QCOMPARE(demoBalance(runTask(demoInventory().fetchStock(m_owner, kModelTown)), kChicken)->onHandQuantity,
             modelTownBefore + 500);
}

// Covers the batch path, where writes made offline are sent together. The answer has one result
// per envelope in the order sent, and a rejected envelope neither fails the call nor undoes the
// others.
void InventoryDemoTest::replaysWithVerdicts()
{
    const QString applied = QStringLiteral("0b7c3d9e-1f2a-4b3c-8d4e-5f6a7b8c9d02");
    bj::object envelope;
    envelope["clientMutationId"] = jstr(applied);
    envelope["type"] = "MOVEMENT";
    envelope["branchId"] = jstr(kGulberg);
    envelope["movementType"] = "WASTE";
    envelope["reason"] = "Expired during daily inspection";
    envelope["occurredAt"] = "2026-12-16T09:30:00.000Z";
    bj::object line;
    line["ingredientId"] = jstr(kChicken);
    line["quantity"] = 10.0;
    line["unit"] = "GRAM";
    line["expectedVersion"] = 1; // stale: an offline write is applied all the same
    envelope["movementLines"] = bj::array{line};
    // A full copy, so the changes below leave the first envelope as it was. It needs its own id,
    // because with the shared one it would come back as DUPLICATE and the stock rule would not be
    // reached.
    bj::object tooMuch = envelope;
    tooMuch["clientMutationId"] = "0b7c3d9e-1f2a-4b3c-8d4e-5f6a7b8c9d03";
    tooMuch["movementLines"].as_array()[0].as_object()["quantity"] = 1e9;
    // The same envelope twice in one batch: the first is applied and the second is reported as
    // DUPLICATE. A repeat through createMovement differs, since it gets the first answer, APPLIED,
    // again.
    const QList<bj::object> batch{envelope, envelope, tooMuch};
    const QList<InventoryMutationResult> results = runTask(demoInventory().pushMutations(m_owner, QStringLiteral("korvelin-admin-demo"), batch));
    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(0).status, QStringLiteral("APPLIED"));
    QCOMPARE(results.at(1).status, QStringLiteral("DUPLICATE"));
    QCOMPARE(results.at(2).status, QStringLiteral("REJECTED"));
    QVERIFY(results.at(2).message.startsWith(QStringLiteral("Insufficient stock")));
    // Past the server's batch size the request is refused whole.
    QList<bj::object> big;
    // 51 is one more than the maxSyncBatchSize of 50 that the metadata reports.
    for (int i = 0; i < 51; ++i)
        big.append(envelope);
    QCOMPARE(demoStatusOf(demoInventory().pushMutations(m_owner, QStringLiteral("d"), big)), 400);
}

void InventoryDemoTest::managesIngredientsAndRecipes()
{
    // Copper Pot's branch sees tenant-wide ingredients and its brand's, Lantern's not.
    const auto page = runTask(demoInventory().fetchIngredients(m_owner, kGulberg, std::nullopt, 0));
    QVERIFY(page.totalElements >= 20 && page.totalElements < 32);
    // An ingredient without a brand belongs to the whole tenant; one with a brand must belong to
    // Copper Pot. The loop looks at page 0 only.
    for (const InventoryIngredient &ingredient : page.items)
        QVERIFY(!ingredient.brandId || *ingredient.brandId == kCopperBrand);
    // At least one listed ingredient is inactive, which shows that this call does not filter them
    // out.
    QVERIFY(std::any_of(page.items.begin(), page.items.end(), [](const InventoryIngredient &i) { return !i.active; }));

    bj::object fresh;
    fresh["sku"] = nullptr;
    fresh["name"] = "Sesame seeds";
    fresh["description"] = "";
    fresh["baseUnit"] = "GRAM";
    fresh["purchaseUnit"] = "KILOGRAM";
    // One purchase unit in base units: a kilogram bought counts as 1000 grams. The cost further
    // down is per gram, so 0.9 there makes 900 minor units a kilogram.
    fresh["purchaseToBaseFactor"] = 1000.0;
    fresh["defaultLowStockThreshold"] = 200.0;
    fresh["costPerBaseUnitMinor"] = 0.9;
    fresh["active"] = true;
    fresh["brandId"] = jstr(kCopperBrand);
    const InventoryIngredient created = runTask(demoInventory().createIngredient(m_owner, fresh, kGulberg));
    QCOMPARE(created.name, QStringLiteral("Sesame seeds"));
    QCOMPARE(created.version, 1);
    // A new ingredient gets a stock row in the branch at once, without a movement; otherwise
    // demoBalance would return nullopt here.
    QVERIFY(demoBalance(runTask(demoInventory().fetchStock(m_owner, kGulberg)), created.id));

    // Used by recipes: refused with a recipe message unless forced.
    QString why;
    // The refusal has to name the recipe that uses the ingredient, so the text is checked along
    // with the status.
    QCOMPARE(demoStatusOf(demoInventory().deleteIngredient(m_owner, kGulberg, kJalapeno), &why), 409);
    QVERIFY2(why.contains(QStringLiteral("Chicken Wings")), qPrintable(why));
    // Nothing uses the new ingredient yet, so the same call goes through and nullopt stands for
    // success.
    QCOMPARE(demoStatusOf(demoInventory().deleteIngredient(m_owner, kGulberg, created.id)), std::nullopt);

    const QList<InventoryRecipe> recipes = runTask(demoInventory().fetchRecipes(m_owner, kGulberg));
    QVERIFY(recipes.size() >= 6);
    for (const InventoryRecipe &recipe : recipes)
        QVERIFY(!recipe.brandId || *recipe.brandId == kCopperBrand);

    // The recipe on a removed option is reported; the editor's own check agrees.
    const InventoryRecipeConfiguration configuration = runTask(demoInventory().fetchRecipeConfiguration(m_owner, kChickenWings));
    QCOMPARE(configuration.recipeValidation.status, QStringLiteral("INVALID"));
    QCOMPARE(configuration.recipeValidation.invalidComponents.size(), 1);
    QCOMPARE(configuration.recipeValidation.invalidComponents.first().issueCode, QStringLiteral("OPTION_NOT_FOUND"));
    // The second argument is an empty object, so the two options found come from the configuration
    // alone.
    const QList<InventoryRecipeReferenceOption> options = inventoryRecipeReferenceOptionsFromConfiguration(configuration, bj::object());
    QCOMPARE(options.size(), 2);
    const InventoryRecipeInvalidComponent bad = configuration.recipeValidation.invalidComponents.first();
    QVERIFY(!inventoryRecipeComponentHasValidReference(options, bad.triggerReferenceId, bad.triggerType));

    // Save with the version read, then again with the same (now stale) version.
    InventoryRecipe wings;
    // Picks the recipe read earlier in this test, because its version is what the save below has
    // to send.
    for (const InventoryRecipe &recipe : recipes) {
        if (recipe.itemId == kChickenWings)
            wings = recipe;
    }
    bj::object component;
    component["ingredientId"] = jstr(kJalapeno);
    component["quantityBase"] = 20.0;
    component["wastePercent"] = 0.0;
    component["triggerType"] = "ADD_ON";
    // Taken from the options the configuration itself offers, so the reference exists. This is
    // what turns the recipe from INVALID to VALID.
    component["triggerReferenceId"] = jstr(options.last().triggerReferenceId);
    bj::object body;
    // The list replaces the stored components as a whole: one is sent and one is left, and the
    // broken component goes with the rest.
    body["components"] = bj::array{component};
    body["expectedVersion"] = std::int64_t(wings.version);
    const InventoryRecipe saved = runTask(demoInventory().saveRecipe(m_owner, body, kChickenWings));
    QCOMPARE(saved.version, wings.version + 1);
    QCOMPARE(saved.components.size(), 1);
    QCOMPARE(demoStatusOf(demoInventory().saveRecipe(m_owner, body, kChickenWings)), 409);
    QCOMPARE(runTask(demoInventory().fetchRecipeConfiguration(m_owner, kChickenWings)).recipeValidation.status,
             QStringLiteral("VALID"));

    const bj::object tracked = runTask(demoInventory().updateItemTracking(m_owner, true, kZeeraRice));
    QCOMPARE(tracked.at("inventoryTrackingEnabled").as_bool(), true);
    // The first delete succeeds. The second answers 404 instead of passing silently, so a caller
    // can tell that the recipe was already gone.
    QCOMPARE(demoStatusOf(demoInventory().deleteRecipe(m_owner, kZeeraRice)), std::nullopt);
    QCOMPARE(demoStatusOf(demoInventory().deleteRecipe(m_owner, kZeeraRice)), 404);
}

// Switches how the demo back end treats stock writes, through a control address that takes no
// token. A mode lasts until the next call, and the control request itself still gets through in
// "drop" and "stall", which is how the test moves on from them.
void InventoryDemoTest::setNetwork(const char *mode)
{
    const QUrl url(m_url + QStringLiteral("/__demo/inventory?network=") + QLatin1String(mode));
    QCOMPARE(runTask(ApiHandler().request(QStringLiteral("POST"), url, HttpHeaders())).statusCode, 200);
}

// Sends one write with one mutation id through three network states. Starting from a balance B,
// the dropped attempt leaves B, the stalled one makes it B + 100, and the replay is recognised by
// its id.
void InventoryDemoTest::networkSwitchBreaksStockWritesOnTheWire()
{
    const QString id = QStringLiteral("0b7c3d9e-1f2a-4b3c-8d4e-5f6a7b8c9d10");
    const std::optional<InventoryStockBalance> before = demoBalance(runTask(demoInventory().fetchStock(m_owner, kClifton)), kChicken);
    QVERIFY(before);
    // Built once and sent twice. The version stays right for the second attempt because the
    // dropped one changed nothing.
    const bj::object write = demoMovement(id, "RECEIPT", kChicken, 100, before->version);

    // Dropped: the connection breaks before anything is applied; reads still work.
    setNetwork("drop");
    try {
        runTask(demoInventory().createMovement(m_owner, write, kClifton));
        QFAIL("a dropped write passed");
    } catch (const std::exception &e) {
        // The exception type is left open; what counts is that the client's own classifier calls
        // the failure recoverable.
        QVERIFY2(isRecoverableNetworkError(e), e.what());
    }
    QCOMPARE(demoBalance(runTask(demoInventory().fetchStock(m_owner, kClifton)), kChicken)->onHandQuantity,
             before->onHandQuantity);

    // Stalled: applied, but the answer never comes; the client gives up after its write limit.
    setNetwork("stall");
    // Installed before the write starts, so that the client's time limit runs on this clock and
    // the test need not wait for it in real time.
    FakeClock clock;
    Clock::setInstance(&clock);
    // A QCoro task starts running when it is called, so the write is already on its way while the
    // task is merely held. It is awaited further down.
    QCoro::Task<InventoryMutationResult> stalled = demoInventory().createMovement(m_owner, write, kClifton);
    // Reads the stock again and again until the write shows up. This must come before the clock is
    // moved, or the client could give up before the back end had applied anything.
    QTRY_COMPARE(demoBalance(runTask(demoInventory().fetchStock(m_owner, kClifton)), kChicken)->onHandQuantity,
                 before->onHandQuantity + 100);
    // Moves time by exactly the client's write limit, which ends the held call with a TimeoutError
    // although its write has been applied.
    clock.advance(InventoryApiHandler::writeLimit);
    QVERIFY_THROWS_EXCEPTION(TimeoutError, runTask(std::move(stalled)));
    // The clock is a local variable, so the global pointer has to be cleared before this function
    // returns.
    Clock::setInstance(nullptr);

    // Back up: the replay of that write is recognised.
    setNetwork("up");
    bj::object envelope;
    envelope["clientMutationId"] = jstr(id);
    envelope["type"] = "MOVEMENT";
    envelope["branchId"] = jstr(kClifton);
    envelope["movementType"] = "RECEIPT";
    // The batch format has its own key for the lines, but the content is that of the direct write.
    // The id is the same too, and the back end matches it across both endpoints.
    envelope["movementLines"] = write.at("lines");
    const QList<InventoryMutationResult> replayed = runTask(demoInventory().pushMutations(m_owner, QStringLiteral("korvelin-admin-demo"), {envelope}));
    QCOMPARE(replayed.first().status, QStringLiteral("DUPLICATE"));
}

KORVELIN_TEST(InventoryDemoTest)

#include "inventory_demo_test.moc"
