/*
 * Drives RecipeEditorModel against a live demo back end and checks both the problems it reports
 * for seeded recipes and what the server holds after a save. initTestCase logs in, puts the token
 * into in-memory stores from which AdminSession reads it, and loads the ingredients once. open
 * then builds a model from that list and the recipe that recipeOf fetches, and returns it when
 * loading has ended. The first test changes models without saving them, so the back end's recipes
 * stay as seeded; the second saves and reads the result back through recipeOf.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/inventory_api_handler.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "screen_models/recipe_editor/recipe_editor_model.h"
#include "services/admin_session.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Seed ids (tools/demo_backend/seed/menu.json, inventory.json, branches.json).
const QString kEditorGulberg = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
const QString kEditorBiryani = QStringLiteral("981a1d10-016d-5542-a7ca-2e895e7e6050");
const QString kEditorMuttonBiryani = QStringLiteral("9ed1e68d-4586-59d6-ac2f-5ddb6df62f37");
const QString kEditorGarlicNaan = QStringLiteral("89f4bb3c-40d9-564b-b21a-adc3118f7e6e");
// A variation option id. The mutton biryani recipe is expected to have exactly one component under
// it once loaded.
const QString kEditorMuttonBiryaniDouble = QStringLiteral("56d334c9-448c-510a-ba05-062e1668b882");

} // namespace

// The recipe editor's state against the demo back end, signed in as the owner: the seeded
// recipes load with their option problems, and an edited recipe is saved as a new version.
class RecipeEditorDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void showsProblemsOfChangedItems();
    void editsAndSavesARecipe();

private:
    std::optional<InventoryRecipe> recipeOf(const QString &itemId);
    std::unique_ptr<RecipeEditorModel> open(const QString &itemId);

    DemoBackendProcess m_backend;
    // Both stores are handed to setInstance by address, so they must outlive their use there;
    // cleanupTestCase detaches them before this object is destroyed.
    MemoryPreferencesStore m_prefs;
    MemorySecureStore m_secrets;
    QString m_owner;
    // Filled once in initTestCase and passed to each editor that open creates.
    QList<InventoryIngredient> m_ingredients;
};

// The order matters: the login needs the address and tenant set first, the seeded session needs
// the token from that login, and the ingredient request needs the token as well.
void RecipeEditorDemoTest::initTestCase()
{
    const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                        {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
    QVERIFY2(!url.isEmpty(), "the demo back end did not start");
    ApiHandler::setBaseUrlForTesting(QUrl(url));
    ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
    AdminApiService::instance().resetForTesting();
    StaffLoginRequest request{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
    m_owner = runTask(AdminApiService::instance().login(std::move(request))).accessToken;
    QVERIFY(!m_owner.isEmpty());
    // The editor asks the session for its token, as it does in the console.
    PreferencesStore::setInstance(&m_prefs);
    SecureStore::setInstance(&m_secrets);
    // Comes after both stores are swapped, so whatever the reset touches belongs to the in-memory
    // ones.
    AdminSession::instance().resetForTesting();
    m_prefs.seed(AdminSession::tenantIdKey, kDemoTenant);
    m_prefs.seed(AdminSession::profileJsonKey,
                 QStringLiteral(R"({"uid":"owner","role":"TENANT_OWNER","restaurantId":"%1"})").arg(kDemoTenant));
    m_secrets.seed(AdminSession::accessTokenKey, m_owner);
    // Confirms that the session really hands out the seeded token. Without this check a wrong seed
    // would first show up as a load error inside an editor.
    QCOMPARE(runTask(AdminSession::instance().getValidAccessToken()), std::optional<QString>(m_owner));
    m_ingredients = runTask(InventoryApiHandler::instance().fetchIngredients(m_owner, kEditorGulberg, std::nullopt, 0)).items;
    // Guards against an empty or very short list, with which the editor tests would fail for
    // reasons that have nothing to do with recipes.
    QVERIFY(m_ingredients.size() > 10);
}

// Resets the session while the in-memory stores are still installed and stops the process last,
// after the services no longer point at it.
void RecipeEditorDemoTest::cleanupTestCase()
{
    AdminSession::instance().resetForTesting();
    PreferencesStore::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    m_backend.stop();
}

// Fetches the branch's recipes anew on each call and searches them for the item, so the result is
// what the server holds now. An item without a recipe gives nullopt.
std::optional<InventoryRecipe> RecipeEditorDemoTest::recipeOf(const QString &itemId)
{
    for (const InventoryRecipe &recipe : runTask(InventoryApiHandler::instance().fetchRecipes(m_owner, kEditorGulberg))) {
        if (recipe.itemId == itemId)
            return recipe;
    }
    return std::nullopt;
}

// Hands the caller a model that has finished loading, though not necessarily with success; the
// tests check loadError themselves.
std::unique_ptr<RecipeEditorModel> RecipeEditorDemoTest::open(const QString &itemId)
{
    RecipeEditorInputs inputs;
    inputs.itemId = itemId;
    inputs.existingRecipe = recipeOf(itemId);
    inputs.ingredients = m_ingredients;
    inputs.branchId = kEditorGulberg;
    auto model = std::make_unique<RecipeEditorModel>(inputs);
    // qWaitFor keeps the event loop running, so network answers can arrive meanwhile. A timeout
    // ends in qFatal because QVERIFY returns without a value and cannot be used in a function that
    // returns a pointer.
    if (!QTest::qWaitFor([&] { return !model->isLoading(); }, 10000))
        qFatal("the recipe editor never finished loading");
    return model;
}

void RecipeEditorDemoTest::showsProblemsOfChangedItems()
{
    // Saved against the old selection ids and a size that was since removed.
    auto fajita = open(kEditorMuttonBiryani);
    QCOMPARE(fajita->loadError(), QString());
    QCOMPARE(fajita->componentsFor(QStringLiteral("VARIATION"), kEditorMuttonBiryaniDouble).size(), 1);
    // The two kinds are told apart here: one component is found under a current option, while the
    // one for the removed size has no option to belong to.
    QCOMPARE(fajita->orphanedComponents().size(), 1);
    QVERIFY(fajita->brokenRules().contains(
        QStringLiteral("Remove ingredient relations for options that are no longer active on this item.")));
    // Changes the model alone. With the orphan gone no rule is broken any more, and as save is not
    // called the stored recipe keeps it.
    fajita->removeComponent(fajita->orphanedComponents().first());
    QVERIFY(fajita->brokenRules().isEmpty());

    // An ingredient that no longer exists: reported by the server, not orphaned.
    auto bread = open(kEditorGarlicNaan);
    QVERIFY(bread->orphanedComponents().isEmpty());
    QCOMPARE(bread->reportedInvalidComponents().size(), 1);
    QCOMPARE(bread->reportedInvalidComponents().first().issueCode, QStringLiteral("INGREDIENT_NOT_FOUND"));
    // Compares the whole list, so this also proves that the rule about inactive options is not
    // raised for a missing ingredient.
    QCOMPARE(bread->brokenRules(),
             QStringList{QStringLiteral("Remove or replace the invalid ingredient relations reported by the server.")});
}

// Reads the recipe before and after the save and compares the two, so the test does not depend on
// the seeded version number or component count.
void RecipeEditorDemoTest::editsAndSavesARecipe()
{
    const std::optional<InventoryRecipe> before = recipeOf(kEditorBiryani);
    QVERIFY(before);
    auto model = open(kEditorBiryani);
    QCOMPARE(model->loadError(), QString());
    QCOMPARE(model->nameText(), QStringLiteral("Chicken Biryani"));
    QVERIFY(model->brokenRules().isEmpty());
    model->setYieldText(QStringLiteral("2"));
    // A fractional amount, so the check after the save also shows that the decimal part survives
    // the text field and the trip to the server.
    model->components().first()->setQuantityText(QStringLiteral("190.5"));
    // The composer is opened and added from with the same target, the base item without an option.
    // Just the waste is set, so the new component takes its ingredient and quantity from what the
    // composer starts with.
    model->openComposer(QStringLiteral("BASE_ITEM"), std::nullopt);
    model->setComposerWasteText(QStringLiteral("2.5"));
    model->addFromComposer(QStringLiteral("BASE_ITEM"), std::nullopt);
    QCOMPARE(model->validationMessage(), QString());

    // Attached before save, so that a signal emitted during it is counted.
    QSignalSpy finished(model.get(), &RecipeEditorModel::finished);
    runTaskVoid(model->save());
    QCOMPARE(finished.size(), 1);
    const std::optional<InventoryRecipe> after = recipeOf(kEditorBiryani);
    QVERIFY(after);
    QCOMPARE(after->version, before->version + 1);
    QCOMPARE(after->yieldQuantity, 2.0);
    // One component was added through the composer, so the count grows by one. The new one comes
    // last with its waste of 2.5, while the edited one stays first.
    QCOMPARE(after->components.size(), before->components.size() + 1);
    QCOMPARE(after->components.first().quantityBase, 190.5);
    QCOMPARE(after->components.last().wastePercent, 2.5);

    // Saving the opened version again is refused; the editor stays open with its edits.
    QSignalSpy feedback(model.get(), &RecipeEditorModel::feedback);
    // The model still carries the version it was opened with, and the first save has moved the
    // server one past it, so this attempt meets a 409.
    runTaskVoid(model->save());
    // The spy still counts the first save alone, so the refused one did not announce that editing
    // was finished.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(feedback.size(), 1);
    QVERIFY(feedback.first().at(0).toString().startsWith(QStringLiteral("Failed to save recipe: [409] ")));
    QCOMPARE(model->yieldText(), QStringLiteral("2"));
}

KORVELIN_TEST(RecipeEditorDemoTest)

#include "recipe_editor_demo_test.moc"
