/*
 * Drives RecipeEditorModel through its public calls while a FakeBackend answers its HTTP requests,
 * then checks the model's getters, its signals and the requests that were sent. Small text
 * notations are expanded by the helpers below into configuration JSON and InventoryRecipe values,
 * so a test row can describe a whole recipe in one string. Most tests go through editor(), which
 * registers the two GET replies, builds the model and waits for the load it starts; the timing
 * tests use slowConfiguration() and build the model themselves. The backend and the signed-in
 * session are shared by the whole class and put back to a known state before each test, so routes
 * have to be registered inside the test, before the model is built.
 */
#include "support/endpoint_table.h"
#include "api/admin_api_service.h"
#include "support/test_registry.h"

#include "screen_models/recipe_editor/recipe_editor_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace moreapi;

namespace {

// The three paths below spell this id out again, so a change here has to be made in them as well
// or the routes no longer match the model's requests.
const QString kEditorItem = QStringLiteral("item-1");
const QByteArray kEditorConfiguration = "/api/v1/admin/inventory/recipes/items/item-1/configuration";
const QByteArray kEditorDetails = "/api/v1/menu/items/item-1";
const QByteArray kEditorSave = "/api/v1/admin/inventory/recipes/items/item-1";

// The name is built from the id ("A" gives "Ingredient A"), and the expected text in
// problemListsFollowEdits() relies on that form.
InventoryIngredient editorIngredient(const char *id, const char *unit, bool active = true)
{
    InventoryIngredient i;
    i.id = QString::fromUtf8(id);
    i.name = QStringLiteral("Ingredient ") + i.id;
    i.baseUnit = QString::fromUtf8(unit);
    i.active = active;
    return i;
}

// Order and content matter to the tests: A comes first and is therefore the composer's default, B
// is the one with a unit other than GRAM or ML, and Z is inactive so that it must not be offered.
QList<InventoryIngredient> editorIngredients()
{
    return {editorIngredient("A", "GRAM"), editorIngredient("B", "PIECE"), editorIngredient("C", "ML"),
            editorIngredient("Z", "GRAM", false)};
}

// Options of the configuration written "TYPE/ref/group/name,..."; selection ids as "ref=sel".
QByteArray editorConfiguration(const char *itemId, const char *options, const char *invalid = "",
                               const char *itemName = "")
{
    bj::array list;
    // Skipping empty parts lets "" stand for an item without options; without it the single empty
    // entry would be indexed below as if it had four fields.
    for (const QString &entry : QString::fromUtf8(options).split(u',', Qt::SkipEmptyParts)) {
        const QStringList p = entry.split(u'/');
        // "v1=sel-v1" gives the trigger reference v1 and the selection reference sel-v1. With no
        // "=" the list has one element and the selection key is left out of the JSON entirely.
        QStringList ref = p[1].split(u'=');
        bj::object o;
        o["triggerType"] = jval(p[0]);
        o["triggerReferenceId"] = jval(ref[0]);
        if (ref.size() > 1)
            o["selectionReferenceId"] = jval(ref[1]);
        // The group text serves as both id and name, which is why suggestsFromSiblingsOnly() can
        // expect "g1" as a group title.
        o["groupReferenceId"] = jval(p[2]);
        o["groupName"] = jval(p[2]);
        o["optionName"] = jval(p[3]);
        list.push_back(std::move(o));
    }
    bj::array bad;
    // Problem entries are written "ingredient/TYPE/ref", separated by commas. The ref may be empty
    // but its slash may not be dropped: "B/BASE_ITEM/" still splits into three parts.
    for (const QString &entry : QString::fromUtf8(invalid).split(u',', Qt::SkipEmptyParts)) {
        const QStringList p = entry.split(u'/');
        bj::object o;
        o["ingredientId"] = jval(p[0]);
        // B is the special case: its name and message are sent blank, so the model has to fall
        // back to the ingredient id and the issue code and shows "B: OPTION_NOT_FOUND". Other ids
        // get a name and a message, as in "Ingredient A: Option removed."
        o["ingredientName"] = jval(p[0] == u"B" ? QString() : QStringLiteral("Ingredient ") + p[0]);
        o["triggerType"] = jval(p[1]);
        // An empty ref is sent as JSON null, the counterpart of a component without a trigger
        // reference.
        o["triggerReferenceId"] = p[2].isEmpty() ? bj::value(nullptr) : jval(p[2]);
        o["issueCode"] = "OPTION_NOT_FOUND";
        o["message"] = jval(p[0] == u"B" ? QString() : QStringLiteral("Option removed."));
        bad.push_back(std::move(o));
    }
    bj::object validation;
    // Has to be read before the next line moves the array away; afterwards `bad` no longer tells
    // whether there were problems.
    validation["status"] = bad.empty() ? "VALID" : "INVALID";
    validation["invalidComponents"] = std::move(bad);
    bj::object out;
    out["itemId"] = itemId;
    out["itemName"] = itemName;
    out["options"] = std::move(list);
    out["recipeValidation"] = std::move(validation);
    return writeJson(out);
}

// Components written "TYPE/ref/ingredient/quantity/waste;..." (an empty ref is none).
InventoryRecipe editorRecipe(const char *name, const char *components, qint64 version = 7)
{
    // The defaults set here reappear in expectations: yield 2.5 in yieldText() and in the saved
    // body, version 7 as expectedVersion.
    InventoryRecipe r;
    r.name = QString::fromUtf8(name);
    r.itemId = kEditorItem;
    r.yieldQuantity = 2.5;
    r.version = version;
    for (const QString &entry : QString::fromUtf8(components).split(u';', Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike in the outer split, so "BASE_ITEM//A/1/0" still has
        // five fields, with p[1] empty and the ingredient in p[2].
        const QStringList p = entry.split(u'/');
        InventoryRecipeComponent c;
        c.triggerType = p[0];
        if (!p[1].isEmpty())
            c.triggerReferenceId = p[1];
        c.ingredientId = p[2];
        // Every component is stored in GRAM, even for B, whose ingredient uses PIECE. The saved
        // body expects GRAM for B, so this shows that a loaded component keeps its own unit.
        c.baseUnit = QStringLiteral("GRAM");
        c.quantityBase = p[3].toDouble();
        c.wastePercent = p[4].toDouble();
        r.components.append(c);
    }
    return r;
}

// Runs the event loop while waiting, which the replies need in order to arrive. Gives false if the
// model is still loading after five seconds, so callers must check the result.
bool editorLoaded(const RecipeEditorModel &model)
{
    return QTest::qWaitFor([&] { return !model.isLoading(); }, 5000);
}

// Finds an option by trigger reference alone, without looking at its type, so references should be
// unique within a test's configuration. The result is null for an unknown reference, and callers
// that dereference it directly must name one that was configured.
const InventoryRecipeReferenceOption *editorOption(const RecipeEditorModel &model, const char *reference)
{
    for (const InventoryRecipeReferenceOption &o : model.referenceOptions()) {
        if (o.triggerReferenceId == QLatin1String(reference))
            return &o;
    }
    return nullptr;
}

// Flattens components to "ingredient@ref=quantity" in list order, with "-" for a missing
// reference, so one comparison covers content and order. The quantity is the editor's text as it
// stands, not a parsed number.
QStringList editorIngredientsOf(const QList<RecipeComponentDraft *> &components)
{
    QStringList out;
    for (const RecipeComponentDraft *c : components)
        out.append(c->ingredientId + u'@' + c->triggerReferenceId.value_or(QStringLiteral("-")) + u'=' + c->quantityText());
    return out;
}

} // namespace

// The recipe editor's state over the fake back end: loading and its identity checks, re-keying,
// the composer, suggestions, problem components and the save.
class RecipeEditorModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void writesNumbersAndNames();
    void loads_data();
    void loads();
    void rekeysSelectionReferences();
    void composerRulesAndReset();
    void suggestsFromSiblingsOnly();
    void problemListsFollowEdits();
    void saveRules_data();
    void saveRules();
    void savesBodyAndKeepsVersionAfterFailure();
    void savesNewRecipeWithoutVersion();
    void closedEditorIgnoresAnswers();
    void laterLoadWins();

private:
    std::unique_ptr<RecipeEditorModel> editor(std::optional<InventoryRecipe> recipe, const QByteArray &configuration,
                                              std::optional<bj::object> item = std::nullopt);
    RecipeEditorInputs slowConfiguration(FakeBackend::Reply configuration, int delayMs);

    // Declared before the session, so it is destroyed after it. The session is held by pointer
    // because loads() replaces it in the middle of a test and cleanupTestCase() ends it early.
    FakeBackend m_backend;
    std::unique_ptr<SignedInFixture> m_session;
};

// Qt Test runs this once before the tests. The base URL is taken from the started backend and set
// before the session fixture is created.
void RecipeEditorModelTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    m_session = std::make_unique<SignedInFixture>();
}

// Qt Test calls this before each test function and also before each data row. Signing in again is
// needed because the "no token" row of loads() leaves no session behind; clearing requests lets
// the count() checks start from zero, and clearing routes keeps one row's replies out of the next.
void RecipeEditorModelTest::init()
{
    m_session->signIn();
    m_backend.clearRoutes();
    m_backend.clearRequests();
}

// Ends the session while the test base URL is still set, and gives up that URL last.
void RecipeEditorModelTest::cleanupTestCase()
{
    m_session.reset();
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Returns a model that has finished loading, which is not the same as one that loaded without
// error: loadError() is not checked here. Routes come first because constructing the model already
// starts the requests. The details reply names the item "Burger", the source of the default name
// "Burger recipe".
std::unique_ptr<RecipeEditorModel> RecipeEditorModelTest::editor(std::optional<InventoryRecipe> recipe,
                                                                 const QByteArray &configuration,
                                                                 std::optional<bj::object> item)
{
    m_backend.on("GET", kEditorConfiguration, FakeBackend::json(200, configuration));
    m_backend.on("GET", kEditorDetails, FakeBackend::json(200, R"({"id":"item-1","name":"Burger"})"));
    RecipeEditorInputs inputs;
    inputs.itemId = kEditorItem;
    inputs.item = std::move(item);
    inputs.existingRecipe = std::move(recipe);
    inputs.ingredients = editorIngredients();
    auto model = std::make_unique<RecipeEditorModel>(inputs);
    // QVERIFY would not compile here, as it returns without a value from a function that must
    // return a model. qFatal ends the whole run instead of handing a half-loaded model to the
    // test.
    if (!editorLoaded(*model))
        qFatal("recipe editor never finished loading");
    return model;
}

void RecipeEditorModelTest::writesNumbersAndNames()
{
    QCOMPARE(RecipeEditorModel::number(3.0), QStringLiteral("3"));
    QCOMPARE(RecipeEditorModel::number(2.5), QStringLiteral("2.5"));
    // Six decimals are the limit, so this value is kept in full, while 3.0 and 2.5 above show that
    // trailing zeros and a bare decimal point are dropped.
    QCOMPARE(RecipeEditorModel::number(12.345678), QStringLiteral("12.345678"));
    QCOMPARE(RecipeEditorModel::number(0.1234565), QStringLiteral("0.123457")); // decimal digits, half away
    QCOMPARE(RecipeEditorModel::number(0.0000004), QStringLiteral("0"));
    // Rounds to zero from below; the sign has to go too, or the field would show "-0".
    QCOMPARE(RecipeEditorModel::number(-0.0000004), QStringLiteral("0"));
    // A name of blanks counts as missing, so the title is used, and it is trimmed. With neither
    // key the fixed text "Menu item" is returned.
    QCOMPARE(RecipeEditorModel::itemName(obj(R"({"name":"  ","title":" Wrap "})")), QStringLiteral("Wrap"));
    QCOMPARE(RecipeEditorModel::itemName(obj("{}")), QStringLiteral("Menu item"));
    // The underscore key wins over categoryName when both are present.
    QCOMPARE(RecipeEditorModel::categoryName(obj(R"({"_resolvedCategoryName":"Deals","categoryName":"X"})")),
             QStringLiteral("Deals"));
    QCOMPARE(RecipeEditorModel::categoryName(obj(R"({"category":{"name":" Mains "}})")), QStringLiteral("Mains"));
    // A category that is a plain string rather than an object with a name is not read, so the
    // fallback text appears.
    QCOMPARE(RecipeEditorModel::categoryName(obj(R"({"category":"Mains"})")), QStringLiteral("Uncategorized"));
    // The text is trimmed, then the leading "Exception: " and "Bad state: " go. The second
    // "Exception: " stays, so the prefixes are not stripped over and over.
    QCOMPARE(RecipeEditorModel::cleanError(QStringLiteral(" Exception: Bad state: Exception: gone ")),
             QStringLiteral("Exception: gone"));
}

void RecipeEditorModelTest::loads_data()
{
    QTest::addColumn<bool>("activeIngredients");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("recipeName"); // "-": a new recipe
    // Empty means that no item map is handed to the editor.
    QTest::addColumn<QByteArray>("callerItem");
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<int>("detailsStatus");
    QTest::addColumn<QByteArray>("details");
    // An empty text means that the load must succeed. Rows with an error leave `name` blank
    // because loads() returns before comparing it, but `tab` is compared in both cases.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tab");

    // The add-on is listed first, yet the rows expect the VARIATION tab, so the starting tab does
    // not simply follow the order of the options.
    const QByteArray variations = editorConfiguration("item-1", "ADD_ON/a1/g2/Cheese,VARIATION/v1/g1/Small");
    const QByteArray addOns = editorConfiguration("item-1", "ADD_ON/a1/g2/Cheese,UPGRADE/u1/g3/Dip");
    // Carries an empty item id and a name. The load accepts the empty id, whereas "item-2" in a
    // row below is refused as another item.
    const QByteArray none = editorConfiguration("", "", "", "Wrap");
    const QByteArray burger = R"({"id":"item-1","name":"Burger"})";
    const QByteArray caller = R"({"id":"item-1","name":"Caller burger","_resolvedCategoryName":"Mains"})";
    const QString burgerRecipe = QStringLiteral("Burger recipe");
    // clang-format off
    QTest::newRow("no active ingredient") << false << true << "-" << QByteArray() << variations << 200 << burger
        << "Create or activate an ingredient before building a recipe." << "" << "VARIATION";
    QTest::newRow("no token") << true << false << "-" << QByteArray() << variations << 200 << burger
        << "Your session expired. Please log in again." << "" << "VARIATION";
    QTest::newRow("configuration of another item") << true << true << "-" << QByteArray() << editorConfiguration("item-2", "") << 200 << burger
        << "The server returned configuration for a different menu item." << "" << "VARIATION";
    // The shown error is the status in brackets followed by the server's message with its
    // "Exception: " prefix removed.
    QTest::newRow("details fail, no caller map") << true << true << "-" << QByteArray() << variations << 404 << QByteArray(R"({"message":"Exception: Item not found."})")
        << "[404] Item not found." << "" << "VARIATION";
    // The same kind of failure is tolerated once the caller has supplied an item map: the load
    // goes on with it, and the name becomes "Caller burger recipe".
    QTest::newRow("details fail, caller map used") << true << true << "-" << caller << variations << 500 << QByteArray("{}")
        << "" << "Caller burger recipe" << "VARIATION";
    QTest::newRow("details win over the caller map") << true << true << "-" << caller << variations << 200 << burger
        << "" << burgerRecipe << "VARIATION";
    // Unlike a failed request, an answer with a different id is an error even though a caller map
    // is there to fall back on.
    QTest::newRow("details of another item") << true << true << "-" << caller << variations << 200 << QByteArray(R"({"id":"item-9"})")
        << "This menu item changed while loading. Return and select it again." << "" << "VARIATION";
    QTest::newRow("existing name kept") << true << true << "House stack" << QByteArray() << variations << 200 << burger
        << "" << "House stack" << "VARIATION";
    QTest::newRow("blank existing name filled") << true << true << " " << QByteArray() << variations << 200 << burger
        << "" << burgerRecipe << "VARIATION";
    // The details hold neither id nor name and are still accepted. The name then comes from the
    // configuration's itemName, ahead of the "Menu item" fallback.
    QTest::newRow("configuration names an unnamed item") << true << true << "-" << QByteArray() << none << 200 << QByteArray("{}")
        << "" << "Wrap recipe" << "VARIATION";
    QTest::newRow("add-ons only open on add-ons") << true << true << "-" << QByteArray() << addOns << 200 << burger
        << "" << burgerRecipe << "ADD_ON";
    // clang-format on
}

void RecipeEditorModelTest::loads()
{
    QFETCH(bool, activeIngredients);
    QFETCH(bool, signedIn);
    QFETCH(QString, recipeName);
    QFETCH(QByteArray, callerItem);
    QFETCH(QByteArray, configuration);
    QFETCH(int, detailsStatus);
    QFETCH(QByteArray, details);
    QFETCH(QString, error);
    QFETCH(QString, name);
    QFETCH(QString, tab);

    if (!signedIn) {
        // Fresh stores with nothing saved: the session has no one to restore.
        m_session.reset();
        m_session = std::make_unique<SignedInFixture>();
        // The new fixture alone is not enough for this row; the AdminSession singleton outlives it
        // and must drop its own state as well. init() signs in again before the next row.
        AdminSession::instance().resetForTesting();
    }
    m_backend.on("GET", kEditorConfiguration, FakeBackend::json(200, configuration));
    m_backend.on("GET", kEditorDetails, FakeBackend::json(detailsStatus, details));
    RecipeEditorInputs inputs;
    inputs.itemId = kEditorItem;
    if (!callerItem.isEmpty())
        inputs.item = obj(callerItem.constData());
    if (recipeName != u"-")
        inputs.existingRecipe = editorRecipe(recipeName.toUtf8().constData(), "");
    // The failing case uses a list holding just the inactive Z instead of an empty one, which
    // proves that the check looks at the active flag and not at the size.
    inputs.ingredients = activeIngredients ? editorIngredients() : QList<InventoryIngredient>{editorIngredient("Z", "GRAM", false)};
    // Built directly and not through editor(), since each row needs its own details status and
    // item map. Both routes must exist by now because construction starts the load.
    RecipeEditorModel model(inputs);
    QVERIFY(editorLoaded(model));
    QCOMPARE(model.loadError(), error);
    QCOMPARE(model.selectedType(), tab);
    if (!error.isEmpty())
        return;
    QCOMPARE(model.nameText(), name);
    // A is the first active ingredient, so it is preselected before any composer has been opened.
    QCOMPARE(model.composerIngredientId(), std::optional<QString>(QStringLiteral("A")));
    // Also holds in the row where the details win: the name comes from the server, but the
    // caller's _resolvedCategoryName is absent from that answer and must survive in the merged
    // map.
    if (!callerItem.isEmpty())
        QCOMPARE(RecipeEditorModel::categoryName(model.itemMap()), QStringLiteral("Mains"));
}

void RecipeEditorModelTest::rekeysSelectionReferences()
{
    // Covers three cases: a reference that is a selection id, one that is already a trigger id,
    // and one that matches nothing. Both options carry sel-v1, so the component's type decides
    // which of them it belongs to.
    auto model = editor(editorRecipe("R", "VARIATION/sel-v1/A/1/0;UPGRADE/u1/B/2/0;BASE_ITEM/x/C/1/0"),
                        editorConfiguration("item-1", "VARIATION/v1=sel-v1/g1/Small,UPGRADE/u1=sel-v1/g3/Dip"));
    // sel-v1 has become v1, u1 is unchanged, and the unmatched x is kept as it was, so that the
    // component can be listed as orphaned instead of being lost.
    QCOMPARE(editorIngredientsOf(model->components()), QStringList({"A@v1=1", "B@u1=2", "C@x=1"}));
    QCOMPARE(editorIngredientsOf(model->componentsFor(QStringLiteral("VARIATION"), QStringLiteral("v1"))),
             QStringList({"A@v1=1"}));
    QCOMPARE(editorIngredientsOf(model->orphanedComponents()), QStringList({"C@x=1"}));
    QCOMPARE(model->yieldText(), QStringLiteral("2.5"));
    // A second load re-keys but does not rebuild.
    model->components().first()->setQuantityText(QStringLiteral("4"));
    // The typed 4 has to survive. Rebuilding the components from existingRecipe would bring back
    // the stored quantity 1.
    runTaskVoid(model->load());
    QCOMPARE(editorIngredientsOf(model->components()), QStringList({"A@v1=4", "B@u1=2", "C@x=1"}));
}

void RecipeEditorModelTest::composerRulesAndReset()
{
    auto model = editor(std::nullopt, editorConfiguration("item-1", "VARIATION/v1/g1/Small"));
    const QString base = QStringLiteral("BASE_ITEM");
    QCOMPARE(model->composer(base, std::nullopt).kind, RecipeComposerView::Kind::Nothing);
    model->openComposer(base, std::nullopt);
    // The key is the type, a colon and the reference, so a scope without a reference ends in the
    // colon.
    QCOMPARE(model->openComposerKey(), std::optional<QString>(QStringLiteral("BASE_ITEM:")));
    // B is picked over the preselected A so that the unit check further down can tell the
    // ingredient's own PIECE from GRAM.
    model->chooseComposerIngredient(QStringLiteral("B"));

    struct Step {
        const char *quantity;
        const char *waste;
        const char *message;
    };
    // clang-format off
    const QList<Step> refused = {
        {"0",        "0",     "Select an ingredient and enter a quantity greater than zero."},
        {"abc",      "0",     "Select an ingredient and enter a quantity greater than zero."},
        {"Infinity", "0",     "Select an ingredient and enter a quantity greater than zero."},
        {"1",        "",      "Waste must be between 0 and 100%."},
        {"1",        "100.5", "Waste must be between 0 and 100%."},
        {"1",        "-1",    "Waste must be between 0 and 100%."},
    };
    // clang-format on
    for (const Step &step : refused) {
        // The composer stays open from one step to the next, and each refusal must leave the
        // component list empty. "Infinity" is refused like "abc" although it can be parsed as a
        // number, and a blank waste is an error, not a zero.
        model->setComposerQuantityText(QString::fromUtf8(step.quantity));
        model->setComposerWasteText(QString::fromUtf8(step.waste));
        model->addFromComposer(base, std::nullopt);
        QCOMPARE(model->validationMessage(), QString::fromUtf8(step.message));
        QVERIFY(model->components().isEmpty());
    }
    // The text is parsed and written back through the number format, so " 1.50 " is stored as
    // "1.5". A waste of exactly 100 is within the range.
    model->setComposerQuantityText(QStringLiteral(" 1.50 "));
    model->setComposerWasteText(QStringLiteral("100"));
    model->addFromComposer(base, std::nullopt);
    QCOMPARE(model->validationMessage(), QString());
    // A successful add closes the composer, which is why each further add below opens it again
    // first.
    QCOMPARE(model->openComposerKey(), std::nullopt);
    QCOMPARE(model->components().size(), 1);
    QCOMPARE(model->components().first()->quantityText(), QStringLiteral("1.5"));
    QCOMPARE(model->components().first()->wasteText(), QStringLiteral("100"));
    QCOMPARE(model->components().first()->unit, QStringLiteral("PIECE"));

    // Reopening resets the inputs and skips the ingredient already on the scope.
    model->setComposerQuantityText(QStringLiteral("9"));
    model->openComposer(base, std::nullopt);
    QCOMPARE(model->composerQuantityText(), QStringLiteral("1"));
    QCOMPARE(model->composerWasteText(), QStringLiteral("0"));
    const RecipeComposerView view = model->composer(base, std::nullopt);
    QCOMPARE(view.kind, RecipeComposerView::Kind::Composer);
    QCOMPARE(view.available.size(), 2); // A and C; B is used, Z inactive
    QCOMPARE(view.ingredientId, QStringLiteral("A"));
    QCOMPARE(view.unit, QStringLiteral("GRAM"));
    // Adds A with the reset values. Together with B and the C added next, each active ingredient
    // is then on the base scope, so reopening gives a Notice instead of an empty choice.
    model->addFromComposer(base, std::nullopt);
    model->openComposer(base, std::nullopt);
    model->addFromComposer(base, std::nullopt); // C
    model->openComposer(base, std::nullopt);
    QCOMPARE(model->composer(base, std::nullopt).kind, RecipeComposerView::Kind::Notice);
    // Another scope's button moves the composer; the same button again closes it.
    model->openComposer(QStringLiteral("VARIATION"), QStringLiteral("v1"));
    // One composer is open at a time, so the base scope falls back to Nothing once the key belongs
    // to v1.
    QCOMPARE(model->composer(base, std::nullopt).kind, RecipeComposerView::Kind::Nothing);
    model->openComposer(QStringLiteral("VARIATION"), QStringLiteral("v1"));
    QCOMPARE(model->openComposerKey(), std::nullopt);
}

void RecipeEditorModelTest::suggestsFromSiblingsOnly()
{
    // v2's component is listed before those of v1, the reverse of the option order, so the test
    // can tell which of the two orders decides the source of a suggestion.
    auto model = editor(editorRecipe("R", "VARIATION/v2/A/3/0;VARIATION/v1/A/2/5;VARIATION/v1/B/1/0;"
                                          "ADD_ON/a1/A/1/0;VARIATION/o1/C/1/0"),
                        editorConfiguration("item-1", "VARIATION/v1/g1/Small,VARIATION/v2/g1/Medium,VARIATION/v3/g1/Large,"
                                                      "VARIATION/o1/g9/Other,ADD_ON/a1/g2/Cheese,ADD_ON/a2/g2/Egg"));
    // Copied out of the model, so the option stays valid while the suggestion below changes the
    // components.
    const InventoryRecipeReferenceOption large = *editorOption(*model, "v3");
    QList<RecipeIngredientSuggestion> offered = model->suggestionsFor(large);
    // The siblings of v3 are v1 and v2 in group g1. A is on both but offered once, from v2, and B
    // comes from v1. C is left out because o1 is a variation of another group, g9.
    QCOMPARE(offered.size(), 2);
    QCOMPARE(offered[0].component->ingredientId, QStringLiteral("A"));
    QCOMPARE(offered[0].optionName, QStringLiteral("Medium")); // first in component order
    QCOMPARE(offered[1].component->ingredientId, QStringLiteral("B"));
    // a2 gets nothing although a1 in the same group holds A, so sharing a group is not enough for
    // an ADD_ON option.
    QVERIFY(model->suggestionsFor(*editorOption(*model, "a2")).isEmpty());

    model->useSuggestion(large, offered[1]);
    QCOMPARE(editorIngredientsOf(model->componentsFor(QStringLiteral("VARIATION"), QStringLiteral("v3"))),
             QStringList({"B@v3=1"}));
    // B is now on v3 and drops out of the offers, leaving A.
    QCOMPARE(model->suggestionsFor(large).size(), 1);
    // Counts options with at least one component across types: v1, v2, v3, o1 and a1. Only a2 is
    // still bare.
    QCOMPARE(model->mappedOptionCount(), 5);
    const QList<RecipeOptionGroup> groups = model->groupsOfSelectedType();
    // g1 and g9 are the groups of the selected VARIATION type; g2 belongs to the add-ons and is
    // not listed.
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0].title, QStringLiteral("g1"));
    QCOMPARE(groups[0].options.size(), 3);
    // Counts options and not components: v1 holds two components but adds one, and v3 is included
    // since the suggestion was used.
    QCOMPARE(groups[0].mappedCount, 3);
}

void RecipeEditorModelTest::problemListsFollowEdits()
{
    // "gone" is not a configured option, so B is orphaned as well as reported. The two BASE_ITEM
    // components have no reference and are therefore not orphans.
    auto model = editor(editorRecipe("R", "VARIATION/v1/A/1/0;VARIATION/gone/B/1/0;BASE_ITEM//C/1/0;BASE_ITEM//C/1/0"),
                        editorConfiguration("item-1", "VARIATION/v1/g1/Small", "A/VARIATION/v1,B/VARIATION/gone"));
    QCOMPARE(editorIngredientsOf(model->orphanedComponents()), QStringList({"B@gone=1"}));
    QCOMPARE(model->reportedInvalidComponents().size(), 2);
    QCOMPARE(model->reportedValidationMessage(),
             QStringLiteral("The server found invalid relations in this saved recipe. Remove or replace them before saving:\n"
                            "• Ingredient A: Option removed.\n• B: OPTION_NOT_FOUND"));

    // Removes B from both lists at once, since the server's report about it no longer has a
    // component to point at.
    model->removeComponent(model->orphanedComponents().first());
    QVERIFY(model->orphanedComponents().isEmpty());
    // The report names A on v1. With C in that place nothing matches it any more, so the message
    // disappears without a new load.
    model->components().first()->ingredientId = QStringLiteral("C"); // changed in place: no longer named
    QVERIFY(model->reportedInvalidComponents().isEmpty());
    QCOMPARE(model->reportedValidationMessage(), QString());

    // Of two equal components, exactly the one pressed goes.
    RecipeComponentDraft *second = model->components().at(2);
    // A QPointer turns null when its object is destroyed, so it can be tested after the removal
    // without touching freed memory.
    const QPointer<RecipeComponentDraft> first = model->components().at(1);
    const QPointer<RecipeComponentDraft> removed = second;
    model->removeComponent(second);
    QCOMPARE(model->components().size(), 2);
    // Compares addresses, because the two drafts hold the same values and their text could not
    // show which one was removed.
    QCOMPARE(model->components().at(1), first.data());
    // Retries while running the event loop, so the removed draft may be destroyed some time after
    // removeComponent() returns.
    QTRY_VERIFY(removed.isNull());
}

void RecipeEditorModelTest::saveRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("yield");
    QTest::addColumn<QByteArray>("components");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QByteArray>("invalid");
    QTest::addColumn<QString>("quantity"); // typed over the first component's quantity; "-" keeps it
    // In the order in which the model reports them. An empty list means that the save must go
    // through.
    QTest::addColumn<QStringList>("messages");

    const QString name = QStringLiteral("Enter a recipe name.");
    const QString yield = QStringLiteral("Yield quantity must be greater than zero.");
    const QString none = QStringLiteral("Add at least one ingredient.");
    const QString orphaned = QStringLiteral("Remove ingredient relations for options that are no longer active on this item.");
    const QString reported = QStringLiteral("Remove or replace the invalid ingredient relations reported by the server.");
    const QString unmapped = QStringLiteral("Add an ingredient to every variation, add-on, and variation add-on option.");
    const QString quantity = QStringLiteral("Every ingredient quantity must be greater than zero.");
    const QString waste = QStringLiteral("Every waste value must be between 0 and 100%.");
    const QString duplicate = QStringLiteral("Remove duplicate ingredients from the same item option.");
    const QByteArray two = "VARIATION/v1/g1/Small,VARIATION/v2/g1/Large";
    // clang-format off
    QTest::newRow("no options: name, yield, components") << " " << "0" << QByteArray() << QByteArray() << QByteArray() << "-" << QStringList{name, yield, none};
    // The coverage message needs options to cover: the row above has none and gets three messages,
    // this one gets four.
    QTest::newRow("options add the coverage rule") << "" << "x" << QByteArray() << two << QByteArray() << "-" << QStringList{name, yield, none, unmapped};
    // Infinity parses and is greater than zero, so it takes a separate finiteness rule to refuse
    // it. The quantity row further down checks the same for components.
    QTest::newRow("infinite yield") << "R" << "Infinity" << QByteArray("BASE_ITEM//A/1/0") << QByteArray() << QByteArray() << "-" << QStringList{yield};
    QTest::newRow("one option unmapped") << "R" << "1" << QByteArray("VARIATION/v1/A/1/0") << two << QByteArray() << "-" << QStringList{unmapped};
    // A sits on an unknown reference and B is reported by the server, but just the orphan message
    // appears. The next row has no orphan, and the reported message shows.
    QTest::newRow("orphaned hides reported") << "R" << "1" << QByteArray("BASE_ITEM/x/A/1/0;BASE_ITEM//B/1/0") << QByteArray() << QByteArray("B/BASE_ITEM/") << "-" << QStringList{orphaned};
    QTest::newRow("reported alone") << "R" << "1" << QByteArray("BASE_ITEM//B/1/0") << QByteArray() << QByteArray("B/BASE_ITEM/") << "-" << QStringList{reported};
    QTest::newRow("quantity not a number") << "R" << "1" << QByteArray("BASE_ITEM//A/1/0") << QByteArray() << QByteArray() << "abc" << QStringList{quantity};
    QTest::newRow("infinite quantity") << "R" << "1" << QByteArray("BASE_ITEM//A/1/0") << QByteArray() << QByteArray() << "Infinity" << QStringList{quantity};
    // Both ends of the waste range are allowed; the two rows after it step just outside, to 100.5
    // and -1.
    QTest::newRow("waste 0 and 100 pass") << "R" << "1" << QByteArray("BASE_ITEM//A/1/0;BASE_ITEM//B/1/100") << QByteArray() << QByteArray() << "-" << QStringList{};
    QTest::newRow("waste over 100") << "R" << "1" << QByteArray("BASE_ITEM//A/1/100.5") << QByteArray() << QByteArray() << "-" << QStringList{waste};
    QTest::newRow("waste below 0") << "R" << "1" << QByteArray("BASE_ITEM//A/1/-1") << QByteArray() << QByteArray() << "-" << QStringList{waste};
    // A duplicate means the same ingredient on the same type and reference. A on the base item and
    // again on v1 are two scopes and may coexist.
    QTest::newRow("same ingredient on base and option") << "R" << "1" << QByteArray("BASE_ITEM//A/1/0;VARIATION/v1/A/1/0;VARIATION/v2/B/1/0") << two << QByteArray() << "-" << QStringList{};
    QTest::newRow("twice on one option") << "R" << "1" << QByteArray("VARIATION/v1/A/1/0;VARIATION/v1/A/2/0;VARIATION/v2/B/1/0") << two << QByteArray() << "-" << QStringList{duplicate};
    // One component breaks several rules: v2 has no ingredient, the first A has quantity 0 and
    // waste 101, and A is on v1 twice. Each message appears once, in this fixed order.
    QTest::newRow("all at once, in order") << "R" << "1" << QByteArray("VARIATION/v1/A/0/101;VARIATION/v1/A/2/0") << two << QByteArray() << "-" << QStringList{unmapped, quantity, waste, duplicate};
    // clang-format on
}

void RecipeEditorModelTest::saveRules()
{
    QFETCH(QString, name);
    QFETCH(QString, yield);
    QFETCH(QByteArray, components);
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, invalid);
    QFETCH(QString, quantity);
    QFETCH(QStringList, messages);

    auto model = editor(editorRecipe("R", components.constData()),
                        editorConfiguration("item-1", options.constData(), invalid.constData()));
    // Set after loading, because the load fills in a blank name by itself and a blank one in the
    // recipe would never reach the save check.
    model->setNameText(name);
    model->setYieldText(yield);
    if (quantity != u"-")
        model->components().first()->setQuantityText(quantity);
    m_backend.on("PUT", kEditorSave, FakeBackend::json(200, "{}"));
    QSignalSpy scrolled(model.get(), &RecipeEditorModel::scrollToTopRequested);
    runTaskVoid(model->save());
    QCOMPARE(model->validationMessage(), messages.join(u'\n'));
    // A refused save asks to scroll to the top once, however many messages there are, and the next
    // check shows that it sends no request.
    QCOMPARE(scrolled.size(), messages.isEmpty() ? 0 : 1);
    QCOMPARE(m_backend.count("PUT", kEditorSave), messages.isEmpty() ? 1 : 0);
}

void RecipeEditorModelTest::savesBodyAndKeepsVersionAfterFailure()
{
    // The second component refers to a selection id, so the saved body also proves that the
    // re-keyed reference v1 is what gets sent.
    auto model = editor(editorRecipe("R", "BASE_ITEM//A/1.25/0;VARIATION/sel-v1/B/2/12.5"),
                        editorConfiguration("item-1", "VARIATION/v1=sel-v1/g1/Small"));
    model->setActive(false);
    model->components().first()->setQuantityText(QStringLiteral(" 1.50 "));
    // The first save gets the conflict and the second one succeeds, with no reload in between.
    m_backend.onSequence("PUT", kEditorSave,
                         {FakeBackend::json(409, R"({"message":"This recipe was changed by someone else."})"),
                          FakeBackend::json(200, R"({"id":"r1","version":8})")});
    QSignalSpy finished(model.get(), &RecipeEditorModel::finished);
    QSignalSpy feedback(model.get(), &RecipeEditorModel::feedback);

    runTaskVoid(model->save());
    QCOMPARE(finished.size(), 0);
    // Saving must be switched off again after a failure, and the editor stays open with the typed
    // text untouched, blanks included, so that the user can try again.
    QVERIFY(!model->isSaving());
    QCOMPARE(feedback.size(), 1);
    QCOMPARE(feedback.at(0).at(0).toString(), QStringLiteral("Failed to save recipe: [409] This recipe was changed by someone else."));
    // The second signal argument marks the feedback as an error.
    QCOMPARE(feedback.at(0).at(1).toBool(), true);
    QCOMPARE(model->components().first()->quantityText(), QStringLiteral(" 1.50 "));

    runTaskVoid(model->save());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(feedback.at(1).at(0).toString(), QStringLiteral("Recipe saved."));
    const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
    QList<QByteArray> bodies;
    for (const FakeBackend::RecordedRequest &r : sent) {
        // The GET requests from loading are recorded too, so the bodies are picked out by method.
        if (r.method == "PUT")
            bodies.append(r.body);
    }
    QCOMPARE(bodies.size(), 2);
    // The typed " 1.50 " is sent as the number 1.5, and displayOrder is the component's position
    // in the list. expectedVersion is 7 in both attempts: the conflict must not change it, since
    // it tells the server which version was edited.
    const QByteArray expected = R"({"name":"R","yieldQuantity":2.5,"active":false,"expectedVersion":7,"components":[)"
                                R"({"ingredientId":"A","triggerType":"BASE_ITEM","triggerReferenceId":null,"quantity":1.5,"unit":"GRAM","wastePercent":0.0,"displayOrder":0},)"
                                R"({"ingredientId":"B","triggerType":"VARIATION","triggerReferenceId":"v1","quantity":2.0,"unit":"GRAM","wastePercent":12.5,"displayOrder":1}]})";
    QCOMPARE(bodies[0], expected); // key order as sent
    QCOMPARE(bodies[1], expected);
}

void RecipeEditorModelTest::savesNewRecipeWithoutVersion()
{
    // With no options the coverage rule does not apply, so one component on the base item is
    // enough to save.
    auto model = editor(std::nullopt, editorConfiguration("item-1", ""));
    model->openComposer(QStringLiteral("BASE_ITEM"), std::nullopt);
    // Nothing is typed first, so the component takes the composer's defaults: ingredient A,
    // quantity 1, waste 0.
    model->addFromComposer(QStringLiteral("BASE_ITEM"), std::nullopt);
    m_backend.on("PUT", kEditorSave, FakeBackend::json(200, "{}"));
    runTaskVoid(model->save());
    const std::optional<bj::value> body = parseJson(m_backend.requests().last().body);
    QVERIFY(body && body->is_object());
    // Compares the entire body, which shows that expectedVersion is left out altogether and not
    // sent as null. The yield of 1 and the active flag are the defaults of a new recipe.
    QCOMPARE(QString::fromUtf8(writeJson(*body)),
             QStringLiteral(R"({"name":"Burger recipe","yieldQuantity":1.0,"active":true,"components":[)"
                            R"({"ingredientId":"A","triggerType":"BASE_ITEM","triggerReferenceId":null,"quantity":1.0,"unit":"GRAM","wastePercent":0.0,"displayOrder":0}]})"));
}

// The item's details answer at once, its configuration after `delayMs`.
RecipeEditorInputs RecipeEditorModelTest::slowConfiguration(FakeBackend::Reply configuration, int delayMs)
{
    configuration.delayMs = delayMs;
    m_backend.on("GET", kEditorConfiguration, configuration);
    m_backend.on("GET", kEditorDetails, FakeBackend::json(200, R"({"id":"item-1","name":"Burger"})"));
    // Returns the inputs and not a model, so each test decides when construction starts the load
    // and what happens while the configuration is pending.
    RecipeEditorInputs inputs;
    inputs.itemId = kEditorItem;
    inputs.ingredients = editorIngredients();
    return inputs;
}

void RecipeEditorModelTest::closedEditorIgnoresAnswers()
{
    const RecipeEditorInputs inputs = slowConfiguration(FakeBackend::json(200, editorConfiguration("item-1", "ADD_ON/a1/g2/Cheese")), 300);
    auto model = std::make_unique<RecipeEditorModel>(inputs);
    QSignalSpy changed(model.get(), &RecipeEditorModel::changed);
    model->close();
    // Makes sure that the request has reached the backend, so there really is an answer on its way
    // to the closed editor.
    QVERIFY(m_backend.waitForRequests(1));
    QTest::qWait(500);
    // The wait is longer than the 300 ms delay, so the answer has had time to arrive. A closed
    // model keeps the state it had, still loading and unnamed, and emits no change.
    QVERIFY(model->isLoading());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model->nameText(), QString());
    QCOMPARE(m_backend.count("GET", kEditorDetails), 0);

    // Deleted while waiting: the answer reaches no one.
    auto gone = std::make_unique<RecipeEditorModel>(inputs);
    // There is nothing left to assert on: the test passes if the late answer causes no access to
    // the deleted model during the wait.
    gone.reset();
    QTest::qWait(500);
}

void RecipeEditorModelTest::laterLoadWins()
{
    // The first load fails slowly; Try again meanwhile succeeds. The late failure must not
    // replace the loaded editor with an error.
    RecipeEditorModel model(slowConfiguration(FakeBackend::json(500, R"({"message":"Configuration unavailable"})"), 400));
    // The first GET must have arrived before the route is replaced, or it could be given the
    // successful reply and there would be no late failure to test.
    QVERIFY(m_backend.waitForRequests(1));
    m_backend.on("GET", kEditorConfiguration, FakeBackend::json(200, editorConfiguration("item-1", "ADD_ON/a1/g2/Cheese")));
    runTaskVoid(model.load());
    QVERIFY(!model.isLoading());
    QCOMPARE(model.loadError(), QString());
    // Outlasts the 400 ms delay of the first reply, so the checks after it see the state once the
    // stale failure has come in.
    QTest::qWait(700);
    // One request for each load; the late failure does not set off another.
    QCOMPARE(m_backend.count("GET", kEditorConfiguration), 2);
    QVERIFY(!model.isLoading());
    QCOMPARE(model.loadError(), QString());
    QCOMPARE(model.nameText(), QStringLiteral("Burger recipe"));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it, as done below.
KORVELIN_TEST(RecipeEditorModelTest)

#include "recipe_editor_model_test.moc"
