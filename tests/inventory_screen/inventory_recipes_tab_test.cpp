/*
 * Runs the inventory recipes tab and its screen model against a local fake HTTP backend, while
 * menu items and categories come from two in-process coroutines that parse shared JSON texts.
 * init() registers a working set of answers, a case overrides some of them, and loadedModel() then
 * builds a model and waits for its sections to finish reading. Overrides meant for the first load
 * therefore have to come before that call. The checks compare model state, list rows and widgets
 * with the requests the backend recorded. Later cases put the tab into a real navigator and work
 * it with mouse clicks, through to the picker and the recipe editor.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "screens/inventory/inventory_sync_parts.h"
#include "platform/connectivity_watch.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "services/branch_service.h"
#include "services/inventory_sync_service.h"
#include "screens/inventory/inventory_recipes_tab.h"
#include "services/restaurant_brand_service.h"
#include "screens/recipe_editor_screen.h"
#include "screens/recipe_item_selection_screen.h"
#include "screen_models/recipe_editor/recipe_item_picker_model.h"
#include "support/screenshot.h"
#include "theme/app_motion.h"
#include "utils/async/detached.h"
#include "widgets/app_nav.h"
#include "screens/inventory/inventory_view_kit.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// One id serves three places that must agree: the branch list reply, the reply paths built by
// recipeBranchPath(), and the branch selected in init().
const QString kRecipeBranch = QStringLiteral("6f1c2a4e-0b7d-4c1e-9a53-1d2e3f4a5b6c");
const QByteArray kRecipeInv = "/api/v1/admin/inventory";

QByteArray recipeInv(const char *tail)
{
    return QByteArray(kRecipeInv + tail);
}

// Builds a path below the selected branch: "/stock" becomes the inventory root, then "/branches/",
// the branch id and "/stock".
QByteArray recipeBranchPath(const char *tail)
{
    return QByteArray(recipeInv("/branches/") + kRecipeBranch.toUtf8() + tail);
}

// The menu items the recipes section reads, as JSON text; the test changes it between cases.
QByteArray &recipeMenuJson()
{
    // The text outlives each model and each case, so init() has to set it again, or one case's
    // menu would leak into the next.
    static QByteArray json;
    return json;
}

// Stands in for the menu service and ignores its arguments. The text is parsed on each call, so a
// change takes effect at the next read.
QCoro::Task<QList<bj::object>> recipeMenuItems(QString, QString, std::optional<QString>, bool)
{
    QList<bj::object> items;
    // The result is used without a test, so a case has to supply a valid JSON array of objects.
    const std::optional<bj::value> parsed = parseJson(recipeMenuJson());
    for (const bj::value &item : parsed->as_array())
        items.append(item.as_object());
    co_return items;
}

// The brand's categories, as JSON text; none unless a case sets them.
QByteArray &recipeCategoryJson()
{
    static QByteArray json;
    return json;
}

// Returns whatever recipeCategoryJson() holds, which is an empty list until a case sets the text.
QCoro::Task<QList<bj::object>> recipeNoCategories(QString, std::optional<QString>, bool)
{
    QList<bj::object> categories;
    // A cleared text is not valid JSON, so it is replaced by an empty array before parsing.
    const std::optional<bj::value> parsed = parseJson(recipeCategoryJson().isEmpty() ? "[]" : recipeCategoryJson());
    for (const bj::value &category : parsed->as_array())
        categories.append(category.as_object());
    co_return categories;
}

// The list's rows: headings as "# title (count)", recipes by their title.
QStringList recipeRowTexts(const InventoryRecipeListModel &list)
{
    // One flat list of strings lets a single comparison check grouping, order and counts together:
    // a "Drinks" heading over one recipe gives "# Drinks (1)" followed by "Cola".
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row) {
        const QModelIndex index = list.index(row);
        texts.append(index.data(InventoryRecipeListModel::headingRole).toBool()
                         ? QStringLiteral("# %1 (%2)").arg(index.data().toString()).arg(index.data(InventoryRecipeListModel::countRole).toInt())
                         : index.data().toString());
    }
    return texts;
}

// Keeps the order of the items, so comparisons check order as well as content. Each item needs a
// string "id".
QStringList recipeItemIds(const QList<bj::object> &items)
{
    QStringList ids;
    for (const bj::object &item : items)
        ids.append(qstr(item.at("id").as_string()));
    return ids;
}

} // namespace

// The recipes tab's state: what "Create recipe" may offer, tracking switches, deletion, retry.
class InventoryRecipesTabTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row, so every row starts with a new
    // backend, session and connectivity source.
    void init();
    void cleanup();
    void creationOffers_data();
    void creationOffers();
    void trackingSwitch_data();
    void trackingSwitch();
    void deletesAndRetries();
    void tabShows_data();
    void tabShows();
    void tabActions();
    void createsThroughThePickerAndEditor();

private:
    // Returns a model whose first load has ended; replies for that load must be registered before
    // the call.
    std::unique_ptr<InventoryScreenModel> loadedModel();

    // The services hold plain pointers or addresses that lead into these three objects, so
    // cleanup() detaches them before it destroys the owners.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    std::unique_ptr<FakeConnectivity> m_connectivity;
};

// Prepares the process-wide state first, then the default replies, and signs in and selects the
// branch last, when every reply is in place.
void InventoryRecipesTabTest::init()
{
    // The switch is static and outlasts the test object, so cleanup() turns it on again.
    AppMotion::setAnimationsEnabled(false);
    m_backend = std::make_unique<FakeBackend>();
    // A failure returns from init() at this point, and Qt Test then does not run the case.
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    m_connectivity = std::make_unique<FakeConnectivity>();
    // A raw pointer is handed over while m_connectivity keeps ownership, so the instance has to be
    // cleared before that member is reset.
    ConnectivitySource::setInstance(m_connectivity.get());
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    InventorySyncService::instance().resetForTesting();
    // The store lives inside m_session, so it must be detached before the session goes away.
    InventorySyncService::instance().setStore(&m_session->prefs);
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_backend->on("GET", "/api/v1/menu/branches/me",
                  FakeBackend::json(200, R"({"branches":[{"id":")" + kRecipeBranch.toUtf8() + R"(","name":"Gulberg"}]})"));
    // These are defaults. Calling on() again for the same method and path replaces the answer,
    // which is how the cases vary a section.
    m_backend->on("GET", recipeInv("/metadata"), FakeBackend::json(200, "{}"));
    // One active ingredient keeps recipe creation from being refused for want of ingredients.
    m_backend->on("GET", recipeInv("/ingredients"),
                  FakeBackend::json(200, R"([{"id":"g1","name":"Flour","baseUnit":"GRAM","active":true}])"));
    // The single recipe belongs to m1 and has tracking off. With the default menu of m1 and m2
    // this leaves m2 as the item without a recipe, and the first toggle asks for "on".
    m_backend->on("GET", recipeInv("/recipes"),
                  FakeBackend::json(200, R"([{"itemId":"m1","itemName":"Burger","name":"Burger recipe","active":true,)"
                                         R"("inventoryTrackingEnabled":false,"version":2}])"));
    m_backend->on("GET", recipeBranchPath("/settings"), FakeBackend::json(200, R"({"enabled":true})"));
    m_backend->on("GET", recipeBranchPath("/stock"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", recipeBranchPath("/ledger"), FakeBackend::json(200, R"({"content":[]})"));
    m_backend->on("GET", recipeBranchPath("/alerts"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", recipeBranchPath("/usage"), FakeBackend::json(200, R"({"ingredients":[]})"));
    m_backend->on("GET", recipeBranchPath("/sync/changes"), FakeBackend::json(200, R"({"changes":[]})"));
    recipeMenuJson() = R"([{"id":"m1","name":"Burger"},{"id":"m2","name":"Fries"}])";
    recipeCategoryJson().clear();
    m_session->signIn();
    // Replies are registered for this id alone, so a load for another branch would not find its
    // settings, stock or ledger.
    BranchService::instance().setSelectedBranchIdForApi(kRecipeBranch);
}

// Takes apart what init() set up: services are cleared and detached first, and the objects they
// pointed to are destroyed afterwards.
void InventoryRecipesTabTest::cleanup()
{
    // Runs first, while the backend, the session and the connectivity source still exist for any
    // work that is pending.
    service_test::flush();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    // Has to come before m_session.reset(), because the store is a member of the session.
    InventorySyncService::instance().setStore(nullptr);
    InventorySyncService::instance().resetForTesting();
    // Clearing the instance before the reset below avoids leaving a pointer to a destroyed object.
    ConnectivitySource::setInstance(nullptr);
    m_connectivity.reset();
    m_session.reset();
    // The base URL override is dropped before the backend that it names is destroyed.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
    AppMotion::setAnimationsEnabled(true);
}

// Builds a model, gives it the in-process menu functions, and starts loading through
// ensureBranch(). It then runs the event loop until the general, ingredients and recipes loading
// flags are all down. The flags say that reading ended, not that it succeeded: the row in which
// both sections answer 500 passes through here too.
std::unique_ptr<InventoryScreenModel> InventoryRecipesTabTest::loadedModel()
{
    auto model = std::make_unique<InventoryScreenModel>();
    InventoryScreenModel::MenuSource menu;
    menu.items = recipeMenuItems;
    menu.categories = recipeNoCategories;
    // Set before ensureBranch(), so that the first load already reads the menu from the functions
    // above.
    model->setMenuSource(std::move(menu));
    model->ensureBranch();
    // qWaitFor() processes events while it waits, which lets the replies arrive; it gives up after
    // 10 seconds.
    if (!QTest::qWaitFor(
            [&] { return !model->loading() && !model->ingredientsLoading() && !model->recipesLoading(); }, 10000))
        qFatal("the inventory never loaded");
    return model;
}

// "refusal" and "offered" are separate results. An item may still be listed as lacking a recipe
// while creation is refused for another reason.
void InventoryRecipesTabTest::creationOffers_data()
{
    QTest::addColumn<QByteArray>("menu");
    QTest::addColumn<QByteArray>("ingredients");
    QTest::addColumn<QByteArray>("recipes");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("offered");
    const QByteArray active = R"([{"id":"g1","name":"Flour","active":true}])";
    // Covers m1 with an inactive recipe. Out of m1 and m2 only m2 is then offered, because
    // activity plays no part in whether an item counts as having a recipe.
    const QByteArray burger = R"([{"itemId":"m1","name":"Burger recipe","active":false}])";
    const QByteArray two = R"([{"id":"m1"},{"id":"m2"}])";
    // clang-format off
    QTest::newRow("an item without recipe, an inactive recipe still counts") << two << active << burger << "" << QStringList{"m2"};
    // The offered list is empty here and in the last row alike; the message is what tells an empty
    // menu from one whose items all have recipes.
    QTest::newRow("no menu items") << QByteArray("[]") << active << burger
        << "Add menu items to this branch before creating a recipe." << QStringList{};
    // The missing ingredient causes the refusal, yet m2 stays in the offered list.
    QTest::newRow("no active ingredient") << two << QByteArray(R"([{"id":"g1","name":"Flour","active":false}])") << burger
        << "Create or activate an ingredient before building a recipe." << QStringList{"m2"};
    QTest::newRow("every item has a recipe") << QByteArray(R"([{"id":"m1"}])") << active << burger
        << "Every available menu item already has a recipe." << QStringList{};
    // clang-format on
}

void InventoryRecipesTabTest::creationOffers()
{
    QFETCH(QByteArray, menu);
    QFETCH(QByteArray, ingredients);
    QFETCH(QByteArray, recipes);
    QFETCH(QString, refusal);
    QFETCH(QStringList, offered);
    // The menu text and both replies are replaced before loadedModel(), since that call performs
    // the load being tested.
    recipeMenuJson() = menu;
    m_backend->on("GET", recipeInv("/ingredients"), FakeBackend::json(200, ingredients));
    m_backend->on("GET", recipeInv("/recipes"), FakeBackend::json(200, recipes));
    auto model = loadedModel();
    QCOMPARE(model->recipeCreationRefusal(), refusal);
    QCOMPARE(recipeItemIds(model->itemsWithoutRecipe()), offered);
}

// Each row is one server answer to the same request to turn tracking on. Both 200 and 409 lead to
// a new read of the recipes, while 500 does not.
void InventoryRecipesTabTest::trackingSwitch_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("shown");      // the switch after the answer
    QTest::addColumn<QString>("message"); // the first message
    QTest::addColumn<bool>("reloaded");
    // clang-format off
    QTest::newRow("confirmed") << 200 << QByteArray(R"({"inventoryTrackingEnabled":true})") << true << "Inventory tracking enabled." << true;
    // The flag arrives as the text "false" instead of a JSON boolean and must still be read as
    // off, so the message says "disabled" although "on" was requested.
    QTest::newRow("server keeps it off") << 200 << QByteArray(R"({"inventoryTrackingEnabled":"false"})") << false << "Inventory tracking disabled." << true;
    // With no flag in the answer, the requested value stands.
    QTest::newRow("answer without the flag") << 200 << QByteArray("{}") << true << "Inventory tracking enabled." << true;
    // A plain failure puts the switch back to off locally, shows the server's message and reads
    // nothing again.
    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"Tracking is locked."})") << false << "Tracking is locked." << false;
    // A conflict also shows the server's message, but the list is read again because the recipe
    // has changed on the server.
    QTest::newRow("conflict") << 409 << QByteArray(R"({"message":"Recipe changed."})") << false << "Recipe changed." << true;
    // clang-format on
}

// Starts a toggle without waiting for it, checks the state while the request is in flight, and
// checks the outcome once the task has ended.
void InventoryRecipesTabTest::trackingSwitch()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, shown);
    QFETCH(QString, message);
    QFETCH(bool, reloaded);
    FakeBackend::Reply reply = FakeBackend::json(status, answer);
    // The delay keeps the PUT open long enough for the busy checks and the second tap to run
    // before the answer.
    reply.delayMs = 300;
    m_backend->on("PUT", recipeInv("/items/m1/tracking"), reply);
    auto model = loadedModel();
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);
    // The first load has already read the recipes, so a reload is judged by growth over this
    // count.
    const int recipeReads = m_backend->count("GET", recipeInv("/recipes"));
    const InventoryRecipe burger = model->recipes().first();
    QVERIFY(!burger.inventoryTrackingEnabled);
    // Holds the running task without blocking, so the next lines see the state before the answer.
    service_test::Running<void> switching(model->toggleTracking(burger));
    // The switch moves at once and is busy; a second tap meanwhile sends nothing.
    QVERIFY(model->recipes().first().inventoryTrackingEnabled);
    QVERIFY(model->trackingItemIds().contains(QStringLiteral("m1")));
    // This toggle starts from the already switched recipe. If it were not ignored while m1 is
    // busy, it would send a second PUT and break the count below.
    runTaskVoid(model->toggleTracking(model->recipes().first()));
    QTRY_VERIFY(switching.done());
    QCOMPARE(m_backend->count("PUT", recipeInv("/items/m1/tracking")), 1);
    // Checks the first message only; anything emitted after it is not compared.
    QCOMPARE(messages.first().at(0).toString(), message);
    QVERIFY(model->trackingItemIds().isEmpty());
    // One comparison covers both directions: a reload must happen where the row says so and must
    // not happen elsewhere.
    QCOMPARE(m_backend->count("GET", recipeInv("/recipes")) > recipeReads, reloaded);
    if (!reloaded) // after a reload the server's list decides
        QCOMPARE(model->recipes().first().inventoryTrackingEnabled, shown);
    QByteArray sent;
    // Keeps the body of the last PUT. It must carry the wanted state, not a bare "flip": the
    // recipe started off, so the body says true.
    for (const FakeBackend::RecordedRequest &request : m_backend->requests()) {
        if (request.method == "PUT")
            sent = request.body;
    }
    QCOMPARE(sent, QByteArray(R"({"inventoryTrackingEnabled":true})"));
}

// Follows a deletion that is declined and then confirmed, and after that a recipes section that
// fails and recovers through retryRecipeData().
void InventoryRecipesTabTest::deletesAndRetries()
{
    m_backend->on("DELETE", recipeInv("/recipes/items/m1"), FakeBackend::json(204, ""));
    auto model = loadedModel();
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);
    QStringList asked;
    // The closure holds its own copy of the shared pointer, so changing the value here changes
    // what the next confirmation returns.
    auto answer = std::make_shared<bool>(false);
    // A coroutine lambda reads its captures from the closure object, so "confirm" has to stay
    // alive until each deletion has finished.
    InventoryScreenModel::Confirm confirm = [&asked, answer](QString title, QString) -> QCoro::Task<bool> {
        asked.append(title);
        co_return *answer;
    };
    runTaskVoid(model->deleteRecipe(model->recipes().first(), confirm));
    QCOMPARE(asked, QStringList{QStringLiteral("Delete Burger recipe?")});
    // A declined confirmation must not reach the server.
    QCOMPARE(m_backend->count("DELETE", recipeInv("/recipes/items/m1")), 0);
    *answer = true;
    runTaskVoid(model->deleteRecipe(model->recipes().first(), confirm));
    QCOMPARE(m_backend->count("DELETE", recipeInv("/recipes/items/m1")), 1);
    // This is the first message recorded, which also shows that the declined attempt emitted none.
    QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("Recipe deleted."));

    // A failed recipes section, then "Try again" once the server answers.
    m_backend->on("GET", recipeInv("/recipes"), FakeBackend::json(500, R"({"message":"Recipes are down."})"));
    runTaskVoid(model->load(kRecipeBranch, true));
    QTRY_COMPARE(model->recipesError(), QStringLiteral("Recipes are down."));
    m_backend->on("GET", recipeInv("/recipes"), FakeBackend::json(200, "[]"));
    // Taken after the failed load, so the check at the end counts the reads made by the retry
    // alone.
    const int ingredientReads = m_backend->count("GET", recipeInv("/ingredients"));
    runTaskVoid(model->retryRecipeData());
    QVERIFY(model->recipesError().isEmpty());
    QVERIFY(!model->recipesLoading() && !model->ingredientsLoading());
    QVERIFY(model->recipes().isEmpty());
    // The retry reads the ingredients exactly once more, even though only the recipes had failed.
    QCOMPARE(m_backend->count("GET", recipeInv("/ingredients")), ingredientReads + 1);
}

// "rows" is the expected list in the format of recipeRowTexts(). "shown" stays empty when recipes
// are listed; otherwise it is the panel's message or the start of the error text.
void InventoryRecipesTabTest::tabShows_data()
{
    QTest::addColumn<QByteArray>("menu");
    QTest::addColumn<QByteArray>("categories");
    QTest::addColumn<QByteArray>("ingredients");
    QTest::addColumn<QByteArray>("recipes");
    QTest::addColumn<int>("recipesStatus");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("shown"); // the empty panel's or the error view's message
    const QByteArray active = R"([{"id":"g1","name":"Flour","active":true}])";
    const QByteArray inactive = R"([{"id":"g1","name":"Flour","active":false}])";
    // With the categories below, m3 goes to Drinks, m1 to Pizzas and its subcategory Classic, and
    // m2, which has no subcategory, to Pizzas and Others. The recipe for m9 has no menu item and
    // ends up under Uncategorized.
    const QByteArray menu = R"([{"id":"m1","categoryId":"c1","subcategoryId":"s1","categoryName":"Pizzas"},)"
                            R"({"id":"m2","categoryId":"c1","categoryName":"Pizzas"},)"
                            R"({"id":"m3","categoryId":"c2","categoryName":"Drinks"}])";
    // Display orders come as padded text, plain text and a number. Drinks (1) must precede Pizzas
    // (2) although it is listed second. Comparing the raw texts would put " 2 " before "1", since
    // a space sorts ahead of a digit.
    const QByteArray categories = R"([{"id":"c1","name":"Pizzas","displayOrder":" 2 ","subcategories":[)"
                                  R"({"id":"s1","name":"Classic","isActive":true,"displayOrder":1}]},)"
                                  R"({"id":"c2","name":"Drinks","displayOrder":"1"}])";
    // The recipe for m1 has an empty item name, so its row falls back to the recipe's own name,
    // "Margherita recipe".
    const QByteArray recipes
        = R"([{"itemId":"m2","itemName":"Veggie","name":"Veggie recipe","yieldQuantity":1,"components":[{},{}]},)"
          R"({"itemId":"m9","itemName":"Gone item","name":"Old recipe"},)"
          R"({"itemId":"m1","itemName":"","name":"Margherita recipe"},)"
          R"({"itemId":"m3","itemName":"Cola","name":"Cola recipe"}])";
    // clang-format off
    QTest::newRow("grouped by category order, subcategory, Others, a missing item last")
        << menu << categories << active << recipes << 200
        << QStringList{"# Drinks (1)", "Cola", "# Pizzas \u00B7 Classic (1)", "Margherita recipe",
                       "# Pizzas \u00B7 Others (1)", "Veggie", "# Uncategorized (1)", "Gone item"}
        << "";
    // Without categories there is no display order, so groups follow the first recipe in each: m2
    // opens Pizzas, m9 Uncategorized and m3 Drinks. The recipe for m1 joins Pizzas behind m2.
    QTest::newRow("without categories the items' names group") << menu << QByteArray() << active << recipes << 200
        << QStringList{"# Pizzas (2)", "Veggie", "Margherita recipe", "# Uncategorized (1)", "Gone item", "# Drinks (1)", "Cola"}
        << "";
    QTest::newRow("empty: no menu items") << QByteArray("[]") << QByteArray() << active << QByteArray("[]") << 200
        << QStringList{} << "Add menu items to this branch before creating a recipe.";
    QTest::newRow("empty: an active ingredient") << menu << QByteArray() << active << QByteArray("[]") << 200
        << QStringList{} << "Create a recipe, then enable tracking for its item.";
    QTest::newRow("empty: no active ingredient") << menu << QByteArray() << inactive << QByteArray("[]") << 200
        << QStringList{} << "Add or activate an ingredient in the Ingredients tab to create a recipe.";
    // "boom" is a marker that tabShows() turns into a 500 answer for the ingredients. The expected
    // text ends at the line break, and tabShows() appends the model's ingredients error to it.
    QTest::newRow("both sections failed, recipes first") << menu << QByteArray() << QByteArray("boom") << recipes << 500
        << QStringList{} << "Recipes are down.\n";
    // clang-format on
}

// Loads a model with the row's data, builds the tab on the finished state and compares its list,
// button, error view and empty panel.
void InventoryRecipesTabTest::tabShows()
{
    QFETCH(QByteArray, menu);
    QFETCH(QByteArray, categories);
    QFETCH(QByteArray, ingredients);
    QFETCH(QByteArray, recipes);
    QFETCH(int, recipesStatus);
    QFETCH(QStringList, rows);
    QFETCH(QString, shown);
    recipeMenuJson() = menu;
    recipeCategoryJson() = categories;
    m_backend->on("GET", recipeInv("/ingredients"),
                  ingredients == "boom" ? FakeBackend::json(500, R"({"message":"Ingredients are down."})")
                                        : FakeBackend::json(200, ingredients));
    m_backend->on("GET", recipeInv("/recipes"),
                  recipesStatus == 200 ? FakeBackend::json(200, recipes)
                                       : FakeBackend::json(recipesStatus, R"({"message":"Recipes are down."})"));
    auto model = loadedModel();
    InventoryRecipesTab tab(model.get());
    tab.resize(900, 640);
    tab.show();
    QCOMPARE(recipeRowTexts(*tab.listModel()), rows);
    // isVisibleTo() asks whether the list would show with its tab, so the result does not depend
    // on the window having appeared on screen.
    QCOMPARE(tab.list()->isVisibleTo(&tab), !rows.isEmpty());
    auto *error = tab.findChild<QLabel *>(QStringLiteral("inventory-error-message"));
    auto *empty = tab.findChild<QWidget *>(QStringLiteral("inventory-recipes-empty"));
    const bool failed = shown.startsWith(QStringLiteral("Recipes are down."));
    // The button is disabled by a failed load, but stays enabled on the empty panels, including
    // the one for an empty menu.
    QCOMPARE(tab.findChild<QPushButton *>(QStringLiteral("inventory-recipe-create"))->isEnabled(), !failed);
    if (failed) {
        QVERIFY(error);
        QCOMPARE(error->text(), shown + model->ingredientsError());
        // Makes sure that the comparison above really covered two messages; an empty ingredients
        // error would have added nothing to the expected text.
        QVERIFY(!model->ingredientsError().isEmpty());
        QVERIFY(!empty);
    } else if (!shown.isEmpty()) {
        QVERIFY(empty && !error);
        // The panel has to hold more than the message, whose label is then looked up by its text
        // because the order of labels is not fixed here.
        QVERIFY(empty->findChildren<QLabel *>().size() >= 2);
        bool found = false;
        for (const QLabel *label : empty->findChildren<QLabel *>())
            found = found || label->text() == shown;
        QVERIFY2(found, qPrintable(shown));
    }
    // The picture depends on the row's name starting with "grouped"; renaming that row would end
    // it.
    if (QByteArray(QTest::currentDataTag()).startsWith("grouped"))
        saveScreenshot(&tab, QStringLiteral("inventory/recipes"));
}

// Clicks the switch and the delete button inside a list row, at the rectangles the delegate
// computes, and follows each click to its request.
void InventoryRecipesTabTest::tabActions()
{
    recipeMenuJson() = R"([{"id":"m1","categoryName":"Burgers"},{"id":"m2"}])";
    FakeBackend::Reply reply = FakeBackend::json(200, R"({"inventoryTrackingEnabled":true})");
    reply.delayMs = 300;
    m_backend->on("PUT", recipeInv("/items/m1/tracking"), reply);
    m_backend->on("DELETE", recipeInv("/recipes/items/m1"), FakeBackend::json(204, ""));
    auto model = loadedModel();
    // Declared after the model, so it is destroyed first and takes the navigator with it while the
    // model still exists.
    QWidget window;
    window.resize(700, 500);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 700, 500);
    auto *tab = new InventoryRecipesTab(model.get());
    // Passes model changes on to the rows, so that the checks below see the switch and its busy
    // mark move.
    QObject::connect(model.get(), &InventoryScreenModel::changed, tab, &InventoryRecipesTab::refresh);
    navigator->push(tab);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(tab->list()->isVisible());
    // Row 0 is the category heading and the only recipe follows it; the next line confirms this.
    const QModelIndex recipe = tab->listModel()->index(1);
    QVERIFY(!recipe.data(InventoryRecipeListModel::headingRole).toBool());
    QCOMPARE(recipe.data(InventoryRecipeListModel::subtitleRole).toString(),
             QStringLiteral("Burger recipe \u2022 0 components \u2022 yield 1.0"));
    // In viewport coordinates, as mouseClick() needs them. It is used again for the delete button,
    // which works as long as the row keeps its place.
    const QRect row = tab->list()->visualRect(recipe);

    // A tap on the switch moves it at once and marks it busy until the answer.
    QTest::mouseClick(tab->list()->viewport(), Qt::LeftButton, {}, InventoryRecipeDelegate::trackingRect(row).center());
    // The index is fetched again for each check, since a refresh may invalidate one taken earlier.
    QVERIFY(tab->listModel()->index(1).data(InventoryRecipeListModel::trackingRole).toBool());
    QVERIFY(tab->listModel()->index(1).data(InventoryRecipeListModel::trackingBusyRole).toBool());
    QTRY_VERIFY(model->trackingItemIds().isEmpty());
    // The model drops the item first and the row follows with the refresh, so the two are awaited
    // separately.
    QTRY_VERIFY(!tab->listModel()->index(1).data(InventoryRecipeListModel::trackingBusyRole).toBool());
    QCOMPARE(m_backend->count("PUT", recipeInv("/items/m1/tracking")), 1);

    // Delete asks first and sends only after "Continue".
    QTest::mouseClick(tab->list()->viewport(), Qt::LeftButton, {}, InventoryRecipeDelegate::deleteRect(row).center());
    InventoryConfirmDialog *confirm = nullptr;
    // The lookup is repeated on each try, because the dialog need not exist yet right after the
    // click.
    QTRY_VERIFY((confirm = window.findChild<InventoryConfirmDialog *>()) && confirm->isVisible());
    QCOMPARE(m_backend->count("DELETE", recipeInv("/recipes/items/m1")), 0);
    QTest::mouseClick(confirm->findChild<QWidget *>(QStringLiteral("inventory-confirm-continue")), Qt::LeftButton);
    QTRY_COMPARE(m_backend->count("DELETE", recipeInv("/recipes/items/m1")), 1);
}

// "Create recipe" offers the items without a recipe on the picker, the chosen one opens in the
// editor with the picker's category, and a save brings the page back and reloads the tab.
void InventoryRecipesTabTest::createsThroughThePickerAndEditor()
{
    recipeMenuJson() = R"([{"id":"m1","name":"Burger"},{"id":"m2","name":"Fries","categoryName":"Sides",)"
                       R"("description":"Crisp and salted","itemType":"SIDE_DISH"}])";
    // These three replies serve the editor for m2: its configuration, the item's details and the
    // final save.
    m_backend->on("GET", recipeInv("/recipes/items/m2/configuration"), FakeBackend::json(200, R"({"itemId":"m2","options":[]})"));
    m_backend->on("GET", "/api/v1/menu/items/m2", FakeBackend::json(200, R"({"id":"m2","name":"Fries"})"));
    m_backend->on("PUT", recipeInv("/recipes/items/m2"), FakeBackend::json(200, R"({"id":"r2","version":1})"));
    auto model = loadedModel();
    QWidget window;
    window.resize(1200, 800);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1200, 800);
    auto *tab = new InventoryRecipesTab(model.get());
    QObject::connect(model.get(), &InventoryScreenModel::changed, tab, &InventoryRecipesTab::refresh);
    navigator->push(tab);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    AppNav::resetForTesting();
    QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("inventory-recipe-create")), Qt::LeftButton);
    RecipeItemSelectionScreen *picker = nullptr;
    QTRY_VERIFY((picker = window.findChild<RecipeItemSelectionScreen *>()) && picker->isVisible());
    QTRY_VERIFY(!picker->model()->categoriesLoading());
    // Two menu items less m1, which already has a recipe, leaves one to choose.
    QCOMPARE(picker->model()->items().size(), 1);
    saveScreenshot(picker, QStringLiteral("inventory/recipe_picker"));

    AppNav::resetForTesting();
    // Row 1 is the card for m2, as the item id check after the tap confirms.
    const QModelIndex card = picker->list()->model()->index(1, 0);
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->visualRect(card).center());
    RecipeEditorScreen *editor = nullptr;
    QTRY_VERIFY((editor = window.findChild<RecipeEditorScreen *>()) && editor->isVisible());
    QCOMPARE(editor->model()->inputs().itemId, QStringLiteral("m2"));
    QCOMPARE(RecipeEditorModel::categoryName(*editor->model()->inputs().item), QStringLiteral("Sides"));
    QVERIFY(!editor->model()->inputs().existingRecipe);
    QTRY_VERIFY(!editor->model()->isLoading());
    // Gives the recipe a component before it is saved.
    editor->model()->openComposer(QStringLiteral("BASE_ITEM"), std::nullopt);
    editor->model()->addFromComposer(QStringLiteral("BASE_ITEM"), std::nullopt);
    // Counted just before the save, so a higher number later shows that the save caused the
    // reload.
    const int recipeLoads = m_backend->count("GET", recipeInv("/recipes"));
    // Saving may close and delete the editor. The guarded pointer then becomes null, so the wait
    // below can test it without touching a destroyed object.
    QPointer<RecipeEditorScreen> open(editor);
    // Started without waiting; the lines below watch its effects: a closed editor, one PUT, a new
    // read of the recipes and the tab in view again.
    runDetached(editor->model()->save(), "test: save recipe");
    QTRY_VERIFY(!open || !open->isVisible());
    QCOMPARE(m_backend->count("PUT", recipeInv("/recipes/items/m2")), 1);
    QTRY_VERIFY(m_backend->count("GET", recipeInv("/recipes")) > recipeLoads);
    QTRY_VERIFY(tab->isVisible());
}

// The .moc include has to follow because a class with Q_OBJECT is defined in this .cpp file.
KORVELIN_TEST(InventoryRecipesTabTest)
#include "inventory_recipes_tab_test.moc"
