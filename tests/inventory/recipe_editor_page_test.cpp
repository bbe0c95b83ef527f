/*
 * Drives the recipe editor screen against a fake HTTP backend and checks what it shows in each
 * state. pageInputs() supplies the item, a saved recipe and the ingredients, the backend answers
 * the configuration request and the save, and the tests read the page's widgets by object name and
 * its model directly. initTestCase() points the API layer at the backend before a page exists, and
 * init() gives each run fresh routes and an empty request log. A test that changes the model
 * itself calls rebuildNow() before it relies on the widgets, and makeSaveable() is called once the
 * configuration has loaded.
 */
#include "support/endpoint_table.h"
#include "api/admin_api_service.h"
#include "support/screenshot.h"
#include "support/test_metatypes.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screens/recipe_editor_screen.h"
#include "theme/app_motion.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_toast.h"
#include "screens/inventory/inventory_view_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace moreapi;

namespace {

// The backend matches a method together with a path. The configuration path is the save path plus
// one segment, so a change of the item id has to be made in all three and in pageInputs().
const QByteArray kPageConfiguration = "/api/v1/admin/inventory/recipes/items/item-1/configuration";
const QByteArray kPageDetails = "/api/v1/menu/items/item-1";
const QByteArray kPageSave = "/api/v1/admin/inventory/recipes/items/item-1";

// Two sizes of one group, one add-on; the saved recipe names an add-on the item no longer has.
const QByteArray kPageConfigurationJson = R"({"itemId":"item-1","itemName":"Zinger Burger","options":[
  {"triggerType":"VARIATION","triggerReferenceId":"v1","groupReferenceId":"g1","groupName":"Size","optionName":"Regular"},
  {"triggerType":"VARIATION","triggerReferenceId":"v2","groupReferenceId":"g1","groupName":"Size","optionName":"Large"},
  {"triggerType":"ADD_ON","triggerReferenceId":"a1","groupReferenceId":"g2","groupName":"Extras","optionName":"Cheese"}],
  "recipeValidation":{"status":"INVALID","invalidComponents":[{"ingredientId":"B","ingredientName":"Bun",
  "triggerType":"ADD_ON","triggerReferenceId":"gone","issueCode":"OPTION_NOT_FOUND","message":"Option removed."}]}})";

InventoryIngredient pageIngredient(const char *id, const char *name, const char *unit)
{
    InventoryIngredient ingredient;
    ingredient.id = QString::fromUtf8(id);
    ingredient.name = QString::fromUtf8(name);
    ingredient.baseUnit = QString::fromUtf8(unit);
    return ingredient;
}

// Builds one recipe line. The trigger type and reference together name the option the line belongs
// to, and the base item's lines have no option to name.
InventoryRecipeComponent pageComponent(const char *type, const char *reference, const char *ingredient, double quantity)
{
    InventoryRecipeComponent component;
    component.triggerType = QString::fromUtf8(type);
    // An empty reference leaves the field at its default instead of assigning an empty text.
    if (*reference)
        component.triggerReferenceId = QString::fromUtf8(reference);
    component.ingredientId = QString::fromUtf8(ingredient);
    component.baseUnit = QStringLiteral("GRAM");
    component.quantityBase = quantity;
    return component;
}

// The recipe breaks several rules at once when read with the configuration above: v1 is the only
// option with an ingredient, v2 and a1 have none, X is not in the ingredient list and "gone"
// matches no option. makeSaveable() clears exactly these, so another broken rule added here needs
// a step there. The counts checked in showsTheRecipe() depend on these four lines too.
RecipeEditorInputs pageInputs()
{
    RecipeEditorInputs inputs;
    inputs.itemId = QStringLiteral("item-1");
    inputs.item = obj(R"({"id":"item-1","name":"Zinger Burger","_resolvedCategoryName":"Burgers"})");
    InventoryRecipe recipe;
    recipe.itemId = inputs.itemId;
    recipe.name = QStringLiteral("Zinger recipe");
    recipe.version = 3;
    // "X" was deactivated since the recipe was saved; "B" points at an add-on that is gone.
    recipe.components = {pageComponent("BASE_ITEM", "", "A", 120), pageComponent("BASE_ITEM", "", "X", 2),
                         pageComponent("VARIATION", "v1", "A", 150), pageComponent("ADD_ON", "gone", "B", 1)};
    inputs.existingRecipe = recipe;
    inputs.ingredients = {pageIngredient("A", "Chicken fillet", "GRAM"), pageIngredient("B", "Bun", "PIECE"),
                          pageIngredient("C", "Cheese slice", "PIECE")};
    return inputs;
}

QString pageText(const QWidget &page, const char *name)
{
    const auto *label = page.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// False for a widget that is hidden and also for one that does not exist, so a negated check
// accepts either. isVisibleTo() asks about the widget relative to the page and does not depend on
// the page's own window being shown.
bool pageVisible(const QWidget &page, const char *name)
{
    const auto *widget = page.findChild<QWidget *>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(&page);
}

// Clicks a control once the page has laid it out: right after a rebuild a new control has no
// size yet and a click at its centre would miss it.
bool clickWhenLaidOut(QWidget &page, const char *name)
{
    const auto laidOut = [&]() -> QWidget * {
        // Delivers the layout requests still waiting in the event queue, so the size read below is
        // the one after the latest rebuild.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Looked up by name on every poll, because a rebuild can replace the widget and leave an
        // earlier pointer dangling.
        auto *widget = page.findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(&page) && !widget->size().isEmpty() ? widget : nullptr;
    };
    // Gives up after Qt Test's default timeout and returns false, which the caller turns into a
    // failure at its own line with QVERIFY.
    if (!QTest::qWaitFor([&] { return laidOut() != nullptr; }))
        return false;
    QTest::mouseClick(laidOut(), Qt::LeftButton);
    return true;
}

// Clears every rule the loaded recipe breaks: the orphaned add-on line goes, every option gets
// an ingredient, and the deactivated ingredient goes.
void makeSaveable(RecipeEditorScreen &page)
{
    // first() needs a non-empty list. The recipe from pageInputs() provides one orphaned line, the
    // one for "gone", once the configuration is there.
    page.model()->removeComponent(page.model()->orphanedComponents().first());
    for (const InventoryRecipeReferenceOption &option : page.model()->referenceOptions()) {
        // v1 already has its chicken fillet and is passed over, while v2 and a1 each get a line.
        // Nothing is picked or typed between opening the composer and adding, so what goes in is
        // whatever the composer holds when it opens.
        if (!page.model()->isMapped(option)) {
            page.model()->openComposer(option.triggerType, option.triggerReferenceId);
            page.model()->addFromComposer(option.triggerType, option.triggerReferenceId);
        }
    }
    for (RecipeComponentDraft *component : page.model()->components()) {
        if (component->ingredientId == u"X") {
            page.model()->removeComponent(component);
            // Stops at once, since the removal changes the list being walked. One pass is enough
            // because the recipe holds a single X line.
            break;
        }
    }
}

} // namespace

// The recipe editor page: where its parts change arrangement, what may be pressed while it
// loads, saves or failed to load, and what the loaded editor shows.
class RecipeEditorPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void arrangement_data();
    void arrangement();
    void controlsFollowTheState();
    void showsTheRecipe();
    void buildsCardsAsTheyComeIntoView();
    void saveOutcomeInItsTone_data();
    void saveOutcomeInItsTone();

private:
    // Declared before the session, so it is destroyed after it.
    FakeBackend m_backend;
    // Created in initTestCase() and not with the test object, so that the base URL already points
    // at the backend when the fixture is built.
    std::unique_ptr<SignedInFixture> m_session;
};

void RecipeEditorPageTest::initTestCase()
{
    // Animations are switched off so that visibility and sizes are not read halfway through a
    // transition.
    AppMotion::setAnimationsEnabled(false);
    QVERIFY(m_backend.start());
    // Must follow start(), as the address comes from the running backend.
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    m_session = std::make_unique<SignedInFixture>();
}

// Qt Test runs this before each test function and before each row of a data-driven one. Clearing
// the request log is what lets the tests expect exactly one PUT without subtracting earlier saves.
void RecipeEditorPageTest::init()
{
    m_session->signIn();
    m_backend.clearRoutes();
    m_backend.clearRequests();
    // The item details are answered the same way for every test. The configuration and save routes
    // are left to each test, because their replies differ.
    m_backend.on("GET", kPageDetails, FakeBackend::json(200, R"({"id":"item-1","name":"Zinger Burger"})"));
}

// Puts back the process-wide settings changed in initTestCase(), so tests that run later in the
// same process do not inherit them. The session goes first, while the backend is still running and
// the base URL still points at it.
void RecipeEditorPageTest::cleanupTestCase()
{
    m_session.reset();
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    AppMotion::setAnimationsEnabled(true);
}

// Most rows sit in pairs on both sides of a switch, such as 559 and 560 or 791 and 792, so moving
// a limit by one pixel fails a row. The two rows for 682 differ only in the phone flag: details
// share a row on the desktop ("11011") and stack on a phone ("10011").
void RecipeEditorPageTest::arrangement_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QString>("expected"); // header, details, tabs, composer, ingredient: 1 = one row

    // The panels take 16 a side, the boxes inside them 14 more.
    QTest::newRow("559") << 559 << false << "00000";
    QTest::newRow("560: header") << 560 << false << "10000";
    QTest::newRow("580: ingredient rows") << 580 << false << "10001";
    QTest::newRow("680: composer") << 680 << false << "10011";
    QTest::newRow("681") << 681 << false << "10011";
    QTest::newRow("682: details") << 682 << false << "11011";
    QTest::newRow("682 on a phone") << 682 << true << "10011";
    QTest::newRow("791") << 791 << false << "11011";
    QTest::newRow("792: tabs") << 792 << false << "11111";
}

void RecipeEditorPageTest::arrangement()
{
    QFETCH(int, width);
    QFETCH(bool, phone);
    // The arrangement is computed from the two arguments alone, so no page has to be built or
    // resized here.
    const RecipeEditorScreen::Arrangement a = RecipeEditorScreen::arrangementFor(width, phone);
    QString flags;
    // The order of this list must match the order of digits in the expected column. At 580, for
    // example, only the header and the ingredient rows are on one row, which gives "10001".
    for (bool flag : {a.headerOneRow, a.detailsOneRow, a.tabsShareRow, a.composerOneRow, a.ingredientOneRow})
        flags += flag ? u'1' : u'0';
    QTEST(flags, "expected");
}

// Takes one page through loading, a failed load, a retry and a save, checking the action bar at
// each stage.
void RecipeEditorPageTest::controlsFollowTheState()
{
    // Loading: the bar's placeholder, nothing to save.
    FakeBackend::Reply slow = FakeBackend::json(500, R"({"message":"Configuration unavailable"})");
    // The delay keeps the page in its loading state long enough for the three checks below to run
    // before the error arrives.
    slow.delayMs = 300;
    m_backend.on("GET", kPageConfiguration, slow);
    RecipeEditorScreen page(pageInputs());
    page.resize(1200, 860);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(pageVisible(page, "recipe-editor-loading"));
    QVERIFY(pageVisible(page, "recipe-editor-action-bar-loading"));
    QVERIFY(!pageVisible(page, "recipe-editor-action-bar"));

    // A failed load: the error view and no action bar at all.
    QTRY_VERIFY(pageVisible(page, "recipe-editor-load-error"));
    QVERIFY(!pageVisible(page, "recipe-editor-action-bar"));
    QVERIFY(!pageVisible(page, "recipe-editor-action-bar-loading"));

    // "Try again" loads; the bar then offers both buttons.
    m_backend.on("GET", kPageConfiguration, FakeBackend::json(200, kPageConfigurationJson));
    // The route was replaced before this click, so the retry gets the good configuration. The
    // button appears with the rebuilt error view, which is why it is clicked through the helper.
    QVERIFY(clickWhenLaidOut(page, "recipe-editor-retry"));
    QTRY_VERIFY(pageVisible(page, "recipe-editor-list"));
    QVERIFY(pageVisible(page, "recipe-editor-action-bar"));
    QVERIFY(!pageVisible(page, "recipe-editor-action-bar-loading"));
    QVERIFY(page.actionBar()->primaryButton()->isEnabled());
    QVERIFY(page.actionBar()->secondaryButton()->isEnabled());

    // Saving: "Saving…", Cancel off, and a second press sends nothing more.
    makeSaveable(page);
    FakeBackend::Reply saving = FakeBackend::json(200, R"({"id":"r1","version":4})");
    // Holds the save open so that the saving state can be observed and the second press falls
    // inside it.
    saving.delayMs = 400;
    m_backend.on("PUT", kPageSave, saving);
    // makeSaveable() changed the model directly, so the widgets are brought up to date before the
    // button is pressed.
    page.rebuildNow();
    QTest::mouseClick(page.actionBar()->primaryButton(), Qt::LeftButton);
    QTRY_VERIFY(page.model()->isSaving());
    QTRY_COMPARE(page.actionBar()->config().primaryLabel, QStringLiteral("Saving\u2026"));
    QVERIFY(!page.actionBar()->secondaryButton()->isEnabled());
    // Pressed while the first PUT is still unanswered. The count is read only after saving has
    // ended, so a second request would have shown up in it.
    QTest::mouseClick(page.actionBar()->primaryButton(), Qt::LeftButton);
    QTRY_VERIFY(!page.model()->isSaving());
    QCOMPARE(m_backend.count("PUT", kPageSave), 1);
}

// Checks the loaded page from top to bottom, then tab changes, typing and a narrow width, all on
// one page. The steps build on each other: the refused entry comes first because the banner order
// depends on it.
void RecipeEditorPageTest::showsTheRecipe()
{
    m_backend.on("GET", kPageConfiguration, FakeBackend::json(200, kPageConfigurationJson));
    RecipeEditorScreen page(pageInputs());
    page.resize(1200, 1400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(pageVisible(page, "recipe-editor-list"));
    page.model()->openComposer(QStringLiteral("VARIATION"), QStringLiteral("v2"));
    // "abc" is no number, so the addition below is refused and v2 stays without an ingredient. The
    // counts further down rely on that.
    page.model()->setComposerQuantityText(QStringLiteral("abc"));
    page.model()->addFromComposer(QStringLiteral("VARIATION"), QStringLiteral("v2")); // refused: a validation banner
    page.rebuildNow();

    // The server's problems first, then the local message.
    auto *reported = page.findChild<QWidget *>(QStringLiteral("recipe-editor-reported-banner"));
    auto *local = page.findChild<QWidget *>(QStringLiteral("recipe-editor-validation-banner"));
    QVERIFY(reported && local);
    // y() is measured within the parent widget, so this comparison holds only while both banners
    // share one parent.
    QVERIFY(reported->y() < local->y());
    QVERIFY(pageVisible(page, "recipe-editor-orphaned"));
    QStringList names;
    for (const QLabel *label : page.findChildren<QLabel *>(QStringLiteral("recipe-component-name")))
        names.append(label->text());
    // X has no entry in the ingredient list to take a name from, so its line shows this fallback
    // text.
    QVERIFY(names.contains(QStringLiteral("Unavailable ingredient")));
    QVERIFY(names.contains(QStringLiteral("Chicken fillet")));

    // Large (listed first, by label) has no ingredient yet, Regular has one.
    QStringList badges;
    for (const InventoryBadge *badge : page.findChildren<InventoryBadge *>(QStringLiteral("recipe-option-badge")))
        badges.append(badge->text());
    // The whole list is compared, so it also shows that the add-on Cheese adds no badge while the
    // variations are on view. findChildren() order decides which badge comes first.
    QCOMPARE(badges, (QStringList{QStringLiteral("Required"), QStringLiteral("1 ingredient")}));
    QCOMPARE(page.findChild<InventoryBadge *>(QStringLiteral("recipe-editor-option-count"))->text(), QStringLiteral("3 options"));
    // Counts recipe lines and not different ingredients: A appears twice, and the unavailable X
    // and the orphaned B are included, giving 4.
    QCOMPARE(page.findChild<InventoryBadge *>(QStringLiteral("recipe-editor-ingredient-count"))->text(), QStringLiteral("4 ingredients"));
    // Only v1 of v1, v2 and a1 has an ingredient. The orphaned line does not count as mapping
    // anything.
    QCOMPARE(page.findChild<InventoryBadge *>(QStringLiteral("recipe-editor-coverage"))->text(), QStringLiteral("1/3 mapped"));
    saveScreenshot(&page, QStringLiteral("inventory/recipe_editor_wide"));

    // A type without options says so.
    QVERIFY(clickWhenLaidOut(page, "recipe-editor-tab-UPGRADE"));
    QTRY_COMPARE(pageText(page, "recipe-editor-type-empty-text"),
                 QStringLiteral("This menu item does not have any variation add-ons configured."));
    QCOMPARE(page.findChild<InventoryBadge *>(QStringLiteral("recipe-editor-type-count"))->text(), QStringLiteral("0 options"));

    // Typing reaches the component without a rebuild.
    QVERIFY(clickWhenLaidOut(page, "recipe-editor-tab-VARIATION"));
    QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("recipe-option-v1")));
    QLineEdit *quantity = page.findChild<QWidget *>(QStringLiteral("recipe-option-v1"))->findChild<QLineEdit *>(QStringLiteral("recipe-component-quantity"));
    // Selecting the old text first makes the typed digits replace it instead of being added to it.
    quantity->selectAll();
    QTest::keyClicks(quantity, QStringLiteral("175"));
    // Read straight after the typing with no rebuildNow() in between, so the value must have gone
    // from the field to the model by itself.
    QCOMPARE(page.model()->componentsFor(QStringLiteral("VARIATION"), QStringLiteral("v1")).first()->quantityText(), QStringLiteral("175"));

    // 700 lies between the 682 and 791 rows of arrangement_data(), where the tabs no longer share
    // a row. The page then puts them in a scroll area of their own.
    page.resize(700, 1400);
    QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("recipe-editor-tabs-scroll")) != nullptr);
    saveScreenshot(&page, QStringLiteral("inventory/recipe_editor_narrow"));
}

// A long option list builds only the cards near the view; scrolling builds the others in place,
// and a card built that way edits its component like any other.
void RecipeEditorPageTest::buildsCardsAsTheyComeIntoView()
{
    QByteArray options;
    // Numbers are padded to two digits, "Size 07" for 7, so that sorting by label keeps v39 last.
    // Unpadded, "Size 4" would sort after "Size 39".
    for (int i = 0; i < 40; ++i)
        options += (i ? "," : "") + QByteArray(R"({"triggerType":"VARIATION","triggerReferenceId":"v)") + QByteArray::number(i)
            + R"(","groupReferenceId":"g1","groupName":"Size","optionName":"Size )" + QByteArray::number(i).rightJustified(2, '0') + "\"}";
    m_backend.on("GET", kPageConfiguration, FakeBackend::json(200, R"({"itemId":"item-1","options":[)" + options + "]}"));
    RecipeEditorInputs inputs = pageInputs();
    // Gives the last option a line, so its card has a quantity field to type into once it is
    // built.
    inputs.existingRecipe->components.append(pageComponent("VARIATION", "v39", "A", 90));
    RecipeEditorScreen page(inputs);
    page.resize(1200, 800);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(pageVisible(page, "recipe-editor-list"));
    // A short wait lets building that was put off until after the first layout take place before
    // the cards are counted.
    QTest::qWait(20);
    const int builtAtFirst = page.builtOptionCardCount();
    // At least one card must be there, and fewer than half of the 40. The count is passed as the
    // failure message.
    QVERIFY2(builtAtFirst > 0 && builtAtFirst < 20, QByteArray::number(builtAtFirst).constData());
    // A relayout (the scroll bar coming or going) may rebuild the list, so the last card's slot
    // is looked up again each time rather than held.
    const auto lastCard = [&]() -> QWidget * {
        QWidget *slot = page.findChild<QWidget *>(QStringLiteral("recipe-option-slot-v39"));
        return slot ? slot->findChild<QWidget *>(QStringLiteral("recipe-option-v39")) : nullptr;
    };
    // The slot exists although its card does not: every option holds its place in the list, and
    // the card is filled in later.
    QVERIFY(page.findChild<QWidget *>(QStringLiteral("recipe-option-slot-v39")));
    QVERIFY(!lastCard());

    auto *scroll = page.findChild<QScrollArea *>(QStringLiteral("recipe-editor-scroll"));
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Scrolling to the end may grow the list as cards are built; follow it until it settles.
    QTRY_VERIFY([&] {
        // Set again on each poll, because the maximum moves as newly built cards change the height
        // of the list.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        return lastCard() != nullptr;
    }());
    // Jumping to the end must not build the cards in between, so the total stays below 40.
    QVERIFY(page.builtOptionCardCount() < 40);
    QWidget *card = nullptr;
    // The pointer is fetched anew until the card is visible, and used only after that.
    QTRY_VERIFY((card = lastCard()) && card->isVisible());
    QLineEdit *quantity = card->findChild<QLineEdit *>(QStringLiteral("recipe-component-quantity"));
    QVERIFY(quantity);
    quantity->selectAll();
    QTest::keyClicks(quantity, QStringLiteral("45"));
    QCOMPARE(page.model()->componentsFor(QStringLiteral("VARIATION"), QStringLiteral("v39")).first()->quantityText(), QStringLiteral("45"));
    saveScreenshot(&page, QStringLiteral("inventory/recipe_editor_scrolled"));
}

void RecipeEditorPageTest::saveOutcomeInItsTone_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<AppToastType>("tone");
    QTest::addColumn<QString>("said");
    QTest::newRow("saved") << 200 << AppToastType::info << QStringLiteral("Recipe saved.");
    // The expected text is a fixed prefix followed by the message field of the reply, without the
    // status code or the raw JSON.
    QTest::newRow("refused: an error, cleaned") << 409 << AppToastType::error
                                                << QStringLiteral("Failed to save recipe: Recipe changed elsewhere.");
}

// The save's outcome reaches the user as a toast in the voice of what happened: a refused save
// speaks as an error, never in the tone of a passing note.
void RecipeEditorPageTest::saveOutcomeInItsTone()
{
    QFETCH(int, status);
    QFETCH(AppToastType, tone);
    QFETCH(QString, said);
    m_backend.on("GET", kPageConfiguration, FakeBackend::json(200, kPageConfigurationJson));
    m_backend.on("PUT", kPageSave,
                 status == 200 ? FakeBackend::json(200, R"({"id":"r1","version":4})")
                               : FakeBackend::json(status, R"({"message":"Recipe changed elsewhere."})"));
    QWidget window;
    window.resize(1200, 860);
    // The window has no layout, so the navigator is given its geometry by hand.
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1200, 860);
    // A blank page lies beneath the editor, so the editor is not the navigator's only page.
    navigator->push(new QWidget);
    auto *page = new RecipeEditorScreen(pageInputs());
    navigator->push(page);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(pageVisible(*page, "recipe-editor-list"));
    makeSaveable(*page);
    page->rebuildNow();
    QTest::mouseClick(page->actionBar()->primaryButton(), Qt::LeftButton);
    // Waits for the exact text and not for just any toast. From here on the test reads the toast
    // and the backend and no longer touches the page.
    QTRY_VERIFY(AppToast::current() && AppToast::current()->message() == said);
    QCOMPARE(AppToast::current()->type(), tone);
    QCOMPARE(m_backend.count("PUT", kPageSave), 1);
    // The current toast is reached through a static call, so it is dismissed to keep it from
    // lasting into the next row.
    AppToast::current()->dismiss();
}

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included
// below, after the definition.
KORVELIN_TEST(RecipeEditorPageTest)
#include "recipe_editor_page_test.moc"
