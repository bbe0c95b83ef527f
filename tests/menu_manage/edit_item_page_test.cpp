#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screens/edit_menu/edit_menu_item_page_port.h"
#include "screens/edit_menu_item_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_loading_buttons.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The item, category and subcategory ids also appear as plain text inside the JSON bodies below.
// Change an id in both places, or the lookups by id stop matching.
const QString kPageItemId = QStringLiteral("e1000000-0000-4000-8000-000000000001");
const QString kPageCatA = QStringLiteral("e2000000-0000-4000-8000-00000000000a");
const QString kPageCatB = QStringLiteral("e2000000-0000-4000-8000-00000000000b");
const QString kPageSub1 = QStringLiteral("e3000000-0000-4000-8000-000000000001");
const QString kPageSub2 = QStringLiteral("e3000000-0000-4000-8000-000000000002");
// Built from kPageItemId during static initialisation, so it has to stay below that constant:
// within one source file such objects are initialised from top to bottom.
const QByteArray kPageItemPath = "/api/v1/menu/items/" + kPageItemId.toUtf8();
const QByteArray kPageGroups = "/api/v1/menu/addon-groups";
const QByteArray kPageVariations = "/api/v1/menu/variation-templates";
const QByteArray kPageCategories = "/api/v1/menu/categories";

// The port's choices scripted: each sheet answers the next queued text.
class ItemPageScriptedUi : public EditMenuItemUi
{
public:
    // A sensitive message is logged with the prefix "S:", so an expected text such as "S:Failed to
    // load template: " checks the flag together with the wording.
    void showSnack(const QString &message, bool sensitive) override { messages.append((sensitive ? "S:" : "") + message); }
    // Returns the same picture on each call; unlike the sheet answers it is not used up.
    QCoro::Task<std::optional<EditorPickedImage>> pickOptionImageFile() override { co_return picked; }
    QCoro::Task<std::optional<QByteArray>> pickImageFile() override { co_return std::nullopt; }
    // Hands the bytes back uncropped, so what was picked is what reaches the caller.
    QCoro::Task<std::optional<QByteArray>> cropSquareImage(QByteArray bytes, QString) override { co_return bytes; }
    QCoro::Task<bool> confirmDeleteItem(QString) override { co_return false; }
    void closeEditor(bool result) override { closed.append(result); }
    // Logs the number of categories offered and the current selection before answering, for
    // example "category:2:" followed by the selected key.
    QCoro::Task<std::optional<QString>> pickCategorySheet(QList<MenuCategory> categories, QString selected) override
    {
        sheets.append(QStringLiteral("category:%1:%2").arg(categories.size()).arg(selected));
        co_return next();
    }
    QCoro::Task<std::optional<QString>> pickVariationTemplateSheet(QList<VariationTemplate> templates) override
    {
        sheets.append(QStringLiteral("variation:%1").arg(templates.size()));
        co_return next();
    }
    QCoro::Task<std::optional<QString>> pickAddOnTemplateSheet(QList<AddonGroupDraft> templates) override
    {
        sheets.append(QStringLiteral("addon:%1").arg(templates.size()));
        co_return next();
    }
    // Logs the category names in the order received rather than a count, so a test can check the
    // sorting too. The answer is managerWrote.
    QCoro::Task<bool> openCategoryManager(QList<MenuCategory> categories, QList<MenuItemAdmin>, FeaturedContentType) override
    {
        QStringList names;
        for (const MenuCategory &c : categories)
            names.append(c.name);
        sheets.append(QStringLiteral("categories manager:") + names.join(u','));
        co_return managerWrote;
    }
    QCoro::Task<bool> openSubcategoryManager(QString, QString name) override
    {
        sheets.append(QStringLiteral("subcategories manager:") + name);
        co_return managerWrote;
    }
    // Logs the requested tab: the tests expect 0 when coming from the variation sheet and 1 from
    // the add-on sheet.
    QCoro::Task<void> openTemplateScreen(int tab) override
    {
        sheets.append(QStringLiteral("templates:%1").arg(tab));
        co_return;
    }

    // Takes answers from the front of the queue. An empty queue gives nullopt, the same as a sheet
    // dismissed by the user, so a test that queues too few answers sees dismissals instead of an
    // error.
    std::optional<QString> next() { return answers.isEmpty() ? std::nullopt : answers.takeFirst(); }

    QStringList messages;
    QStringList sheets;
    QList<std::optional<QString>> answers;
    std::optional<EditorPickedImage> picked;
    // What both managers return. While it is true the tests expect the editor to load the
    // categories again after a manager closes.
    bool managerWrote = true;
    QList<bool> closed;
};

// Builds the back end's category list. Pizza is written first but has displayOrder 2, and Pasta
// has 1, so a list that comes out as Pasta, Pizza shows that displayOrder was applied. Without
// withB Pasta is gone; without withSub1 Pizza has no subcategories at all, so the inactive "Old"
// goes as well.
QByteArray itemPageCategoriesJson(bool withB = true, bool withSub1 = true)
{
    QByteArray subs = withSub1 ? R"([{"id":"e3000000-0000-4000-8000-000000000001","categoryId":"e2000000-0000-4000-8000-00000000000a","name":"Thin crust"},
        {"id":"e3000000-0000-4000-8000-000000000003","categoryId":"e2000000-0000-4000-8000-00000000000a","name":"Old","isActive":false}])"
                               : "[]";
    QByteArray a = R"({"id":"e2000000-0000-4000-8000-00000000000a","name":"Pizza","displayOrder":2,"subcategories":)" + subs + "}";
    QByteArray b = R"({"id":"e2000000-0000-4000-8000-00000000000b","name":"Pasta","displayOrder":1})";
    return "{\"categories\":[" + a + (withB ? "," + b : QByteArray()) + "]}";
}

// Gives the list an editor is opened with: the same JSON as the back end serves, merged into an
// empty list, with MenuCategory::other() put in front.
QList<MenuCategory> itemPageCategories(bool withSub1 = true)
{
    // The parsed value needs a name of its own: the loop below walks an array inside it, and a
    // temporary could be gone before the first step.
    const std::optional<bj::value> parsed = parseJson(itemPageCategoriesJson(true, withSub1));
    QList<bj::object> maps;
    for (const bj::value &v : parsed->as_object().at("categories").as_array())
        maps.append(v.as_object());
    QList<MenuCategory> rows = menulib::mergeCategoriesFromApi({}, maps);
    rows.prepend(MenuCategory::other());
    return rows;
}

// The existing item for the edit tests: in Pizza under "Thin crust", price 1200, discount 5. Its
// ids agree with itemPageItem's callers' category list, so the selection can be resolved.
MenuItemAdmin itemPageItem()
{
    MenuItemAdmin item = MenuItemAdmin::fromMap(service_test::objectOf(
        R"({"id":"e1000000-0000-4000-8000-000000000001","name":"Fajita","description":"Hot","categoryId":"e2000000-0000-4000-8000-00000000000a",
            "subcategoryId":"e3000000-0000-4000-8000-000000000001","basePrice":1200,"discountPercent":5})"));
    item.storagePath = QStringLiteral("menu/fajita.png");
    return item;
}

// Sets up back end, session and scripted choices for one test. The default role is TENANT_OWNER;
// tests of branch limits pass BRANCH_MANAGER instead.
struct ItemPageFixture {
    explicit ItemPageFixture(const QString &role = QStringLiteral("TENANT_OWNER"), const QString &branch = kBranchA)
    {
        // These answers are registered ahead of restoreSession() and of any model, so the first
        // requests already find them. A test that needs something else registers the same path
        // again before calling open().
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"content":[]})"));
        f.backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"tenantId":"t-1","brandRequired":false})"));
        f.backend.on("GET", kPageGroups, FakeBackend::json(200, R"({"groups":[{"id":"g1","name":"Toppings","minSelect":0,"maxSelect":3}]})"));
        f.backend.on("GET", kPageGroups + "/g1/options", FakeBackend::json(200, R"({"options":[{"id":"o1","name":"Cheese","priceDelta":90}]})"));
        f.backend.on("GET", kPageCategories, FakeBackend::json(200, itemPageCategoriesJson()));
        f.restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, branch);
    }
    // Creates and starts a model, then runs the event loop until both the item load and the add-on
    // template load have ended. The model keeps a pointer to ui, so the fixture has to outlive it;
    // tests declare the fixture first, and locals are destroyed in reverse order.
    std::unique_ptr<EditMenuItemModel> open(std::optional<MenuItemAdmin> item, QList<MenuCategory> categories = itemPageCategories())
    {
        auto model = std::make_unique<EditMenuItemModel>(std::move(item), QList<MenuItemAdmin>{}, std::move(categories), &ui);
        model->start();
        // The wait needs a plain pointer because the unique_ptr itself is handed to the caller at
        // the end.
        EditMenuItemModel *raw = model.get();
        // A timeout after 5000 ms only prints a warning and the model is returned anyway, so the
        // checks of the test decide whether it fails.
        if (!QTest::qWaitFor([raw] { return !raw->loadingExisting() && !raw->loadingAddOnTemplates(); }, 5000))
            qWarning("the editor's loads did not end");
        return model;
    }
    // Registers the same item view with and without the branchId query, so a test gets it
    // whichever of the two forms the editor asks for. Call it before open().
    void itemAnswers(const QByteArray &view)
    {
        f.backend.on("GET", kPageItemPath + "?branchId=" + kBranchA.toUtf8(), FakeBackend::json(200, view));
        f.backend.on("GET", kPageItemPath, FakeBackend::json(200, view));
    }
    OrderServicesFixture f;
    ItemPageScriptedUi ui;
};

// Packs the category selection into one string: category key, slash, subcategory id or "-", then
// "*" if the subcategory counts as changed. A selection in Pasta with the subcategory dropped
// reads as Pasta's key followed by "/-*".
QString itemPageCategoryOf(const EditMenuItemModel &m)
{
    return m.category() + u'/' + m.selectedSubcategoryId().value_or(QStringLiteral("-")) + (m.subcategoryChanged() ? "*" : "");
}

} // namespace

// Works on the model without any widgets: each test opens one through the fixture, calls its
// methods as the page would, and reads the resulting state.
class EditItemChoicesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row is a series of taps on a new item's schedule and the days that remain. The set of
    // days never ends up empty: DAILY takes over when nothing else is left.
    void scheduleChips_data()
    {
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QStringList>("expected");
        // The tap is "monday " in lower case with a trailing space, and the result is "MONDAY", so
        // the value is trimmed and upper-cased before it is stored.
        QTest::newRow("a day replaces daily, any case") << QStringList{"monday "} << QStringList{"MONDAY"};
        QTest::newRow("daily replaces days") << QStringList{"MONDAY", "friday", "DAILY"} << QStringList{"DAILY"};
        QTest::newRow("daily stays on a second tap") << QStringList{"DAILY", "DAILY"} << QStringList{"DAILY"};
        QTest::newRow("last day removed selects daily") << QStringList{"MONDAY", "MONDAY"} << QStringList{"DAILY"};
        // The blank tap does nothing, SUNDAY and TUESDAY are added, and the second SUNDAY removes
        // it again, which leaves TUESDAY.
        QTest::newRow("blank ignored") << QStringList{" ", "SUNDAY", "TUESDAY", "SUNDAY"} << QStringList{"TUESDAY"};
    }
    void scheduleChips()
    {
        QFETCH(QStringList, taps);
        QFETCH(QStringList, expected);
        ItemPageFixture fx;
        auto model = fx.open(std::nullopt);
        for (const QString &tap : taps)
            model->toggleScheduleDay(tap);
        QCOMPARE(model->scheduleDays(), expected);
    }

    // A window crosses midnight when both times are valid and the end is earlier than the start. A
    // missing or malformed time counts as unset and gives false.
    void crossMidnight_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("crosses");
        QTest::newRow("late to early") << "22:00"
                                       << "02:00" << true;
        QTest::newRow("day window") << "09:00"
                                    << "17:00" << false;
        // Equal times do not cross, so the comparison has to be strict.
        QTest::newRow("equal") << "10:00"
                               << "10:00" << false;
        // This row needs a comparison by time value: as text "9:05" sorts after "23:30" and the
        // window would seem to stay within one day.
        QTest::newRow("one-digit hour") << "23:30"
                                        << "9:05" << true;
        QTest::newRow("only one time") << "22:00"
                                       << "" << false;
        QTest::newRow("24:00 is unset") << "24:00"
                                        << "01:00" << false;
        // A single digit is accepted for the hour but not for the minute, so "9:5" is no time,
        // although 22:00 to 9:05 would cross.
        QTest::newRow("one-digit minute is unset") << "22:00"
                                                   << "9:5" << false;
    }
    void crossMidnight()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, crosses);
        ItemPageFixture fx;
        auto model = fx.open(std::nullopt);
        model->scheduleStartCtrl()->setText(start);
        model->scheduleEndCtrl()->setText(end);
        QCOMPARE(model->scheduleCrossesMidnight(), crosses);
    }

    // Covers who may assign a subcategory after a change of category, and what the list offers
    // then. In the expected values a branch manager loses the choice on leaving the item's own
    // category, while an owner editing for all branches keeps it.
    void subcategoryEntriesAndHelpByScope_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allBranches");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("assignable");
        // The item is in Pizza with "Thin crust"; "Old" is inactive and never offered.
        QTest::newRow("own category") << "BRANCH_MANAGER" << false << kPageCatA << QStringList{"None — Others", "Thin crust"} << true;
        // Pasta has no subcategories in the test data, so just the entry for none is left, and its
        // label differs from the one used in the item's own category.
        QTest::newRow("branch picks another category")
            << "BRANCH_MANAGER" << false << kPageCatB << QStringList{"None — directly under category"} << false;
        QTest::newRow("all branches, another category")
            << "TENANT_OWNER" << true << kPageCatB << QStringList{"None — directly under category"} << true;
    }
    void subcategoryEntriesAndHelpByScope()
    {
        QFETCH(QString, role);
        QFETCH(bool, allBranches);
        QFETCH(QString, category);
        QFETCH(QStringList, labels);
        QFETCH(bool, assignable);
        ItemPageFixture fx(role);
        // The view from the server puts the item in Pizza under "Thin crust"; that is the category
        // the "own category" row compares with.
        fx.itemAnswers(R"({"categoryId":"e2000000-0000-4000-8000-00000000000a","subcategoryId":"e3000000-0000-4000-8000-000000000001"})");
        auto model = fx.open(itemPageItem());
        // The scope is set before the category is picked, so that the pick is already judged under
        // the scope of the row.
        if (allBranches)
            model->setAvailableForAllBranches(true);
        model->selectCategory(category);
        QStringList shown;
        for (const SubcategoryChoice &choice : model->subcategoryChoices())
            shown.append(choice.label);
        QCOMPARE(shown, labels);
        QCOMPARE(model->canChangeSubcategory(), assignable);
        // The help text has to agree with canChangeSubcategory(): it opens with this sentence
        // exactly when the subcategory can be assigned.
        QCOMPARE(model->subcategoryHelpText().startsWith(u"Subcategories are shared"), assignable);
    }

    void unknownSubcategoryShownUntilResolved()
    {
        ItemPageFixture fx(QStringLiteral("BRANCH_MANAGER"));
        // The server's view names the inactive subcategory "Old", whereas the item passed in names
        // "Thin crust". The placeholder checked below therefore comes from the loaded view, not
        // from the item given to open().
        fx.itemAnswers(R"({"categoryId":"e2000000-0000-4000-8000-00000000000a","subcategoryId":"e3000000-0000-4000-8000-000000000003"})");
        auto model = fx.open(itemPageItem());
        const QList<SubcategoryChoice> choices = model->subcategoryChoices();
        // One entry more than the two of the plain case: the unresolved id gets its own row at
        // index 1 so that the current value stays visible.
        QCOMPARE(choices.size(), 3);
        QCOMPARE(choices[1].value, QStringLiteral("e3000000-0000-4000-8000-000000000003"));
        QCOMPARE(choices[1].label, QStringLiteral("Current subcategory (refresh to resolve)"));
    }

    // The sheet's answers and the manager round trips, over the fake back end's category list.
    void categorySheetAndReloadRepairs()
    {
        ItemPageFixture fx;
        fx.itemAnswers(R"({"categoryId":"e2000000-0000-4000-8000-00000000000a","subcategoryId":"e3000000-0000-4000-8000-000000000001"})");
        auto model = fx.open(itemPageItem());
        // The model reports its category as a key, not as the bare id, so the expected values go
        // through the same helper.
        const QString keyA = menulib::categoryKey(kPageCatA);
        const QString keyB = menulib::categoryKey(kPageCatB);
        // The same category keeps the subcategory; another drops it; dismissing changes nothing.
        fx.ui.answers = {keyA, keyB, std::nullopt};
        // Each call uses up one queued answer, and the three run on the same model, so every check
        // builds on the selection left by the one before.
        runTaskVoid(model->pickCategory());
        QCOMPARE(itemPageCategoryOf(*model), keyA + "/" + kPageSub1);
        runTaskVoid(model->pickCategory());
        QCOMPARE(itemPageCategoryOf(*model), keyB + "/-*");
        runTaskVoid(model->pickCategory());
        QCOMPARE(itemPageCategoryOf(*model), keyB + "/-*");
        // Two categories are offered although the model was opened with MenuCategory::other() as
        // well: that entry is not part of the sheet.
        QCOMPARE(fx.ui.sheets.first(), QStringLiteral("category:2:") + keyA);

        // "Manage Categories": the manager gets the server categories by position; the reload
        // answers without Pasta, so the selection falls back to the first server category.
        fx.f.backend.on("GET", kPageCategories, FakeBackend::json(200, itemPageCategoriesJson(false)));
        // This marker is the answer of the sheet's manage row. It must lead to the manager and not
        // be taken for a category key.
        fx.ui.answers = {QStringLiteral("__manage__")};
        runTaskVoid(model->pickCategory());
        // The manager is opened before the reload, so it still lists Pasta. Pasta comes first
        // because its displayOrder is 1 against 2 for Pizza.
        QCOMPARE(fx.ui.sheets.last(), QStringLiteral("categories manager:Pasta,Pizza"));
        QCOMPARE(itemPageCategoryOf(*model), keyA + "/-*");
        QCOMPARE(model->serverCategories().size(), 1);

        // The subcategory manager removed "Thin crust": the reload drops it without a change mark.
        model->setSelectedSubcategoryId(kPageSub1);
        // Both flags are off now: Pasta stays removed from the step before and Pizza has lost its
        // subcategories.
        fx.f.backend.on("GET", kPageCategories, FakeBackend::json(200, itemPageCategoriesJson(false, false)));
        runTaskVoid(model->openManageSubcategories());
        QCOMPARE(itemPageCategoryOf(*model), keyA + "/-");

        // A failed reload keeps the list and says so, for either manager.
        fx.f.backend.on("GET", kPageCategories, FakeBackend::json(500, R"({"message":"Down."})"));
        // managerWrote is still true, so both calls go on to the reload and get the 500 answer.
        runTaskVoid(model->openManageCategories());
        runTaskVoid(model->openManageSubcategories());
        QCOMPARE(model->serverCategories().size(), 1);
        QCOMPARE(fx.ui.messages.size(), 2);
        // Just the start of the message is compared, since the rest depends on how the failure is
        // described.
        QVERIFY2(fx.ui.messages[0].startsWith(u"S:Could not refresh categories: "), qPrintable(fx.ui.messages[0]));
        QVERIFY2(fx.ui.messages[1].startsWith(u"S:Could not refresh subcategories: "), qPrintable(fx.ui.messages[1]));
    }

    // With no server category to choose from, pickCategory() skips the sheet and goes straight to
    // the manager with an empty list. Comparing the whole log proves that no "category:" sheet
    // came first.
    void onlyOtherCategoryOpensManager()
    {
        ItemPageFixture fx;
        fx.ui.managerWrote = false;
        auto model = fx.open(std::nullopt, {MenuCategory::other()});
        runTaskVoid(model->pickCategory());
        QCOMPARE(fx.ui.sheets, QStringList{"categories manager:"});
    }

    // Columns: "500" as templates makes the list request fail; empty options means no options
    // answer is registered; an empty answer dismisses the sheet; message is a prefix, with empty
    // meaning no message. The group reads title, template name and options separated by "|", each
    // option as name=price with "*" for the default.
    void variationFromTemplate_data()
    {
        QTest::addColumn<QByteArray>("templates");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("group");
        const QByteArray size = R"({"templates":[{"id":"v1","name":"Size","selectionTitle":"Choose size"},{"id":"v2","name":"Crust"}]})";
        // Large and Family both claim to be the default and only Large, the first, keeps it. In
        // the expected text Large shows the item's price of 500 in spite of its delta of 150;
        // Family shows its own 900.
        QTest::newRow("selection title, prices from delta, first default kept")
            << size
            << QByteArray(R"({"options":[{"id":"a","name":"Small","priceDelta":0,"displayOrder":1},{"id":"b","name":"Large","priceDelta":150,"isDefault":true,"displayOrder":2},
                                         {"id":"c","name":"Family","price":900,"isDefault":true,"displayOrder":3}]})")
            << "v1"
            << ""
            << "Choose size|Size|Small=500,Large=500*,Family=900";
        // Crust has no selectionTitle, so its name serves as the title too. The option with a
        // blank name is dropped, and Thin, with no default given, becomes the default and shows
        // 500 rather than its own 100.
        QTest::newRow("name as title, first becomes default")
            << size << QByteArray(R"({"options":[{"name":"Thin","price":100},{"name":" "}]})") << "v2"
            << ""
            << "Crust|Crust|Thin=500*";
        QTest::newRow("no templates") << QByteArray(R"({"templates":[]})") << QByteArray() << ""
                                      << "No variation templates found. Create one first."
                                      << "";
        // An empty option list and a list in which no name is usable are told apart by their
        // messages; in both cases nothing is added.
        QTest::newRow("no options") << size << QByteArray(R"({"options":[]})") << "v1"
                                    << "Selected template has no options."
                                    << "";
        QTest::newRow("only blank names") << size << QByteArray(R"({"options":[{"name":" "}]})") << "v1"
                                          << "Selected template has invalid options."
                                          << "";
        QTest::newRow("failed load") << QByteArray("500") << QByteArray() << ""
                                     << "S:Failed to load template: "
                                     << "";
        QTest::newRow("dismissed") << size << QByteArray() << ""
                                   << ""
                                   << "";
        // Choosing to manage templates is not an error, so it gives no message, and it adds no
        // variation either.
        QTest::newRow("manage templates") << size << QByteArray() << "__manage_templates__"
                                          << ""
                                          << "";
    }
    void variationFromTemplate()
    {
        QFETCH(QByteArray, templates);
        QFETCH(QByteArray, options);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(QString, group);
        ItemPageFixture fx;
        fx.f.backend.on("GET", kPageVariations, templates == "500" ? FakeBackend::json(500, "") : FakeBackend::json(200, templates));
        // The answer doubles as the template id in the options path, so this is registered just
        // for rows that really pick a template.
        if (!options.isEmpty())
            fx.f.backend.on("GET", kPageVariations + "/" + answer.toUtf8() + "/options", FakeBackend::json(200, options));
        auto model = fx.open(std::nullopt);
        // The item price has to be set before the template is added, because the option prices are
        // worked out from it at that moment.
        model->priceCtrl()->setText(QStringLiteral("500"));
        fx.ui.answers = {answer.isEmpty() ? std::nullopt : std::optional<QString>(answer)};
        // Counted after open(), which has read the groups already, so the difference later belongs
        // to this action alone.
        const int groupReads = fx.f.backend.count("GET", kPageGroups);
        runTaskVoid(model->addVariationFromTemplate());
        // Checks that a message appears exactly when the row expects one, so an unwanted message
        // fails the row as well.
        QCOMPARE(fx.ui.messages.isEmpty(), message.isEmpty());
        if (!message.isEmpty())
            QVERIFY2(fx.ui.messages.first().startsWith(message), qPrintable(fx.ui.messages.first()));
        // Back from the template screen, the editor reads the add-on groups once more, as
        // templates may have been changed there.
        if (answer == u"__manage_templates__") {
            QCOMPARE(fx.ui.sheets.last(), QStringLiteral("templates:0"));
            QCOMPARE(fx.f.backend.count("GET", kPageGroups), groupReads + 1);
        }
        // Rows without an expected group end here, once it is certain that no half-built variation
        // was left behind.
        if (group.isEmpty()) {
            QVERIFY(model->variations().isEmpty());
            return;
        }
        QCOMPARE(model->variations().size(), 1);
        const VariationDraft *added = model->variations().first();
        // Flattens the option drafts in list order; the underscore keeps the name apart from the
        // fetched "options" column.
        QStringList options_;
        for (const VariationOptionDraft *o : added->options)
            options_.append(o->nameCtrl->text() + u'=' + o->priceCtrl->text() + (o->isDefault ? "*" : ""));
        QCOMPARE(added->titleCtrl->text() + u'|' + added->templateNameCtrl->text() + u'|' + options_.join(u','), group);
        // A variation taken from a template stays tied to it and starts collapsed.
        QVERIFY(added->isLinked());
        QVERIFY(!added->optionsExpanded);
    }

    void addOnPickerAndLinks()
    {
        ItemPageFixture fx;
        // Replaces the fixture's "Toppings" answer before the model opens, so that the editor
        // starts with no templates loaded.
        fx.f.backend.on("GET", kPageGroups, FakeBackend::json(200, R"({"groups":[]})"));
        auto model = fx.open(std::nullopt);
        // Nothing loaded: loads again, still nothing, says so.
        const int reads = fx.f.backend.count("GET", kPageGroups);
        runTaskVoid(model->addAddOnFromTemplate());
        // Exactly one more request: an empty cache makes the picker load again once, and it does
        // not keep retrying.
        QCOMPARE(fx.f.backend.count("GET", kPageGroups), reads + 1);
        QCOMPARE(fx.ui.messages, QStringList{"No add-on templates found. Create one first."});
        QVERIFY(fx.ui.sheets.isEmpty());

        fx.f.backend.on("GET", kPageGroups, FakeBackend::json(200, R"({"groups":[{"id":"g1","name":"Toppings","minSelect":0,"maxSelect":3}]})"));
        // Loads explicitly, because the model still holds the empty list from before the new
        // answer was registered.
        runTaskVoid(model->loadAddOnGroups());
        // The first call takes the manage marker and opens the template screen without adding a
        // group; the second takes "g1" and adds it.
        fx.ui.answers = {QStringLiteral("__manage_templates__"), QStringLiteral("g1")};
        runTaskVoid(model->addAddOnFromTemplate());
        // The sheet log is compared before the second pick, which would add another "addon:1"
        // entry.
        QCOMPARE(fx.ui.sheets, (QStringList{"addon:1", "templates:1"}));
        QVERIFY(model->addOnGroups().isEmpty());
        runTaskVoid(model->addAddOnFromTemplate());
        QCOMPARE(model->addOnGroups().size(), 1);
        ItemAddOnDraft *group = model->addOnGroups().first();
        QVERIFY(group->isTemplateLinked());
        QCOMPARE(group->options.first()->nameCtrl->text(), QStringLiteral("Cheese"));

        // Unlink, rename, link again: the template's names come back.
        model->toggleAddOnTemplateLink(group);
        // Unlinking keeps the options in the draft, which is what allows the rename on the next
        // line.
        QVERIFY(!group->isTemplateLinked());
        group->options.first()->nameCtrl->setText(QStringLiteral("Extra cheese"));
        model->toggleAddOnTemplateLink(group);
        // The group is looked up again rather than read through the earlier pointer, so the check
        // holds even if linking puts a new draft in its place.
        QCOMPARE(model->addOnGroups().first()->options.first()->nameCtrl->text(), QStringLiteral("Cheese"));

        // Custom group: open, "0".."1"; removing a stale index does nothing.
        model->addCustomAddOnGroup();
        // New groups are appended, so the custom one is last, behind the linked group at index 0.
        ItemAddOnDraft *custom = model->addOnGroups().last();
        QVERIFY(custom->optionsExpanded && !custom->usesTemplate());
        QCOMPARE(custom->minSelectCtrl->text() + u'-' + custom->maxSelectCtrl->text(), QStringLiteral("0-1"));
        // Two groups exist, so index 5 is out of range and has to be ignored. Removing index 0
        // then takes the linked group, and the list must hold the very same custom draft as
        // before.
        model->removeAddOnGroup(5);
        model->removeAddOnGroup(0);
        QCOMPARE(model->addOnGroups(), QList<ItemAddOnDraft *>{custom});
    }

    // A picked option picture can be removed again; clearing marks a stored picture for removal only.
    void optionImageChips()
    {
        ItemPageFixture fx;
        auto model = fx.open(std::nullopt);
        model->addCustomAddOnGroup();
        ItemAddOnDraft *group = model->addOnGroups().first();
        model->addAddOnOption(group);
        model->addAddOnOption(group);
        // Two options that differ in one point: the first has no picture on the server, the second
        // gets an imageUrl below and so stands for one saved earlier.
        ItemAddOnOptionDraft *fresh = group->options[0];
        ItemAddOnOptionDraft *stored = group->options[1];
        stored->imageUrl = QStringLiteral("https://cdn.invalid/o.png");
        // One picture serves both picks, since the scripted picker does not use it up.
        fx.ui.picked = EditorPickedImage{QByteArray("png"), QStringLiteral("option.png")};
        runTaskVoid(model->pickAddOnOptionImage(fresh));
        runTaskVoid(model->pickAddOnOptionImage(stored));
        QCOMPARE(fresh->imageFileName.value_or(QString()), QStringLiteral("option.png"));
        model->clearAddOnOptionImage(fresh);
        model->clearAddOnOptionImage(stored);
        // Nothing was stored for this option, so dropping the picked bytes is enough and no
        // removal may be requested.
        QVERIFY(!fresh->imageBytes && !fresh->removeImage);
        // Here the picked bytes go as well, but the stored picture would remain, so removeImage
        // has to be set.
        QVERIFY(!stored->imageBytes && stored->removeImage);
    }
};

KORVELIN_TEST(EditItemChoicesTest)

namespace {

// Shows editor pages in a real window. The screen is built without the scripted choices, so its
// own sheets and dialogs are used. Create the ItemPageFixture first: pushing a page starts its
// requests.
struct ItemPageWindow {
    explicit ItemPageWindow(QSize size = {1400, 900})
    {
        window.resize(size);
        // The window is the navigator's parent and deletes it, which is why the member is a plain
        // pointer.
        navigator = new AppNavigator(&window);
        // The navigator sits in no layout, so it is sized to the window by hand.
        navigator->setGeometry(QRect(QPoint(), size));
        window.show();
    }
    // Pushes an editor page and returns once its loads have ended. As in the model fixture, a
    // timeout warns and goes on.
    EditMenuItemScreen *push(std::optional<MenuItemAdmin> item)
    {
        auto *page = new EditMenuItemScreen(std::move(item), QList<MenuItemAdmin>{}, itemPageCategories());
        navigator->push(page);
        if (!QTest::qWaitFor([page] { return !page->model()->loadingExisting() && !page->model()->loadingAddOnTemplates(); }, 5000))
            qWarning("the editor's loads did not end");
        // Lets pending events such as layout requests run, so positions and sizes are settled
        // before a test reads them.
        QTest::qWait(20);
        return page;
    }
    QWidget window;
    AppNavigator *navigator = nullptr;
};

// Searches the whole widget tree below the page by object name and returns null if nothing of type
// T has that name.
template<class T>
T *itemPageChild(QWidget *page, const QString &name)
{
    return page->findChild<T *>(name);
}

// Tells whether the user can act on a control. isEnabled() alone is not enough: a pill, a text
// field and a loading button can each be enabled as a widget and still refuse input, so these
// types are asked in their own way first. A control that is not on the page counts as unable to
// act.
bool itemPageControlEnabled(QWidget *page, const QString &name)
{
    QWidget *w = page->findChild<QWidget *>(name);
    if (!w)
        return false;
    if (auto *pill = qobject_cast<ActiveTogglePill *>(w))
        return pill->isTapEnabled();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return !edit->isReadOnly();
    if (auto *button = qobject_cast<AppLoadingButton *>(w))
        return button->hasAction();
    return w->isEnabled();
}

} // namespace

// Runs the real screen in a window: column arrangement, enabled controls, the picker sheet and a
// full save.
class EditItemPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Without animations, pages and sheets reach their final state at once and the checks and
    // screenshots do not catch them halfway.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    // Runs after each test function, also a failed one, so a forced form factor cannot leak into
    // the next.
    void cleanup() { FormFactorRules::setForced(std::nullopt); }
    // The switch is static and outlives this class, so it is turned on again for tests that run
    // later in the same process.
    void cleanupTestCase() { AppMotion::setAnimationsEnabled(true); }

    // The pairs 779/780, 859/860 and 899/900 pin both sides of each limit: the image moves to the
    // side at 780, options stand side by side from 860, and an owner gets a third meta column from
    // 900.
    void arrangementThresholds_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("sideImage");
        QTest::addColumn<int>("imageWidth");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<int>("metaColumns");
        QTest::newRow("779") << 779.0 << true << true << false << 0 << false << 2;
        QTest::newRow("780") << 780.0 << true << true << true << 232 << false << 2;
        QTest::newRow("859") << 859.0 << true << true << true << 232 << false << 2;
        QTest::newRow("860") << 860.0 << true << true << true << 232 << true << 2;
        QTest::newRow("899") << 899.0 << true << true << true << 232 << true << 2;
        QTest::newRow("900 owner") << 900.0 << true << true << true << 232 << true << 3;
        // Same width as the row above, but without the owner role the meta cards stay in two
        // columns.
        QTest::newRow("900 manager") << 900.0 << true << false << true << 232 << true << 2;
        QTest::newRow("960") << 960.0 << true << true << true << 250 << true << 3;
        QTest::newRow("1120") << 1120.0 << true << true << true << 264 << true << 3;
        // With compact false the width does not matter: even 1120 gives no side image and no
        // options side by side.
        QTest::newRow("phone") << 1120.0 << false << true << false << 0 << false << 2;
    }
    void arrangementThresholds()
    {
        QFETCH(double, width);
        QFETCH(bool, compact);
        QFETCH(bool, owner);
        // arrangementFor() is static and needs just these three values, so the limits can be
        // tested without building a page.
        const EditMenuItemScreen::Arrangement a = EditMenuItemScreen::arrangementFor(width, compact, owner);
        QTEST(a.sideImage, "sideImage");
        QTEST(a.imageColumnWidth, "imageWidth");
        QTEST(a.optionsSideBySide, "sideBySide");
        QTEST(a.metaColumns, "metaColumns");
    }

    // Which controls can act, by state: new, saving, and a linked template group.
    void enablingByState()
    {
        ItemPageFixture fx;
        // The discount comes from the category, which is what brings up the inherited discount
        // label checked below. The variation group carries a templateId, so it loads as linked.
        fx.itemAnswers(R"({"categoryId":"e2000000-0000-4000-8000-00000000000a","discountSource":"CATEGORY",
            "variationGroups":[{"id":"e6000000-0000-4000-8000-000000000001","title":"Size","templateId":"v1"}]})");
        fx.f.backend.on("GET", kPageVariations, FakeBackend::json(200, R"({"templates":[{"id":"v1","name":"Size"}]})"));
        fx.f.backend.on("GET", kPageVariations + "/v1/options", FakeBackend::json(200, R"({"options":[{"name":"Small","priceDelta":0}]})"));
        // The save is answered after 800 ms. That delay keeps the model in its saving state long
        // enough for the second round of checks.
        FakeBackend::Reply slow = FakeBackend::json(200, "{}");
        slow.delayMs = 800;
        fx.f.backend.on("PUT", "/api/v1/menu/branches/" + kBranchA.toUtf8() + "/items/" + kPageItemId.toUtf8() + "/override", slow);
        FormFactorRules::setForced(FormFactor::desktop);
        ItemPageWindow w;
        EditMenuItemScreen *page = w.push(itemPageItem());
        // Changes the model first and then rebuilds, so the widgets looked up below reflect the
        // expanded group.
        page->model()->setOptionsExpanded(page->model()->variations().first(), true);
        page->rebuild();
        QVERIFY(itemPageChild<QLabel>(page, QStringLiteral("item-inherited-discount")));
        QCOMPARE(page->actionBar()->config().secondaryLabel.value_or(QString()), QStringLiteral("Delete Item"));
        saveScreenshot(&w.window, QStringLiteral("menu_manage/item_editor_desktop"));
        saveScreenshot(itemPageChild<QWidget>(page, QStringLiteral("edit-menu-item-content")), QStringLiteral("menu_manage/item_editor_desktop_all"));

        // One control with the answer expected from itemPageControlEnabled() when idle and while
        // saving. The item name and the group's title stay usable in both states.
        struct Row {
            const char *name;
            bool idle;
            bool saving;
        };
        // Linked group: its title and delete stay, its options do not; everything else follows saving.
        const QList<Row> rows{{"item-image-pick", true, false},
                              {"item-loyalty-switch", true, false},
                              {"item-schedule-switch", true, false},
                              {"item-scope-switch", true, false},
                              {"item-category-tile", true, false},
                              {"item-create-variation", true, false},
                              {"item-addon-from-template", true, false},
                              {"item-variation-0-title", true, true},
                              {"item-variation-0-remove", true, true},
                              {"item-variation-0-link-switch", true, false},
                              {"item-variation-0-chevron", true, false},
                              {"item-variation-0-option-0-name", false, false},
                              {"item-variation-0-add-option", false, false},
                              {"item-name", true, true}};
        // The control's name is passed as the failure text, so a failing run shows which row was
        // wrong.
        for (const Row &row : rows)
            QVERIFY2(itemPageControlEnabled(page, QString::fromLatin1(row.name)) == row.idle, row.name);
        // Calls the save action behind the button directly; the click itself is covered by
        // editAndSaveFlow().
        page->actionBar()->config().onPrimary();
        QTRY_VERIFY(page->model()->saving());
        page->rebuild();
        QCOMPARE(page->actionBar()->config().primaryLabel, QStringLiteral("Saving..."));
        // During a save both callbacks are empty, so neither a second save nor a delete can be
        // started from the bar.
        QVERIFY(!page->actionBar()->config().onPrimary && !page->actionBar()->config().onSecondary);
        for (const Row &row : rows)
            QVERIFY2(itemPageControlEnabled(page, QString::fromLatin1(row.name)) == row.saving, row.name);
        // The delayed answer arrives after the checks above; the page then closes.
        const QByteArray overridePath = "/api/v1/menu/branches/" + kBranchA.toUtf8() + "/items/" + kPageItemId.toUtf8() + "/override";
        QTRY_COMPARE_WITH_TIMEOUT(fx.f.backend.count("PUT", overridePath), 1, 5000);
    }

    void newItemPageAndPhone()
    {
        ItemPageFixture fx(QStringLiteral("BRANCH_MANAGER"));
        FormFactorRules::setForced(FormFactor::phone);
        // The window is wide on purpose: at 1100 the page still has to use the phone arrangement,
        // because the forced form factor decides and not the width.
        ItemPageWindow w({1100, 900});
        EditMenuItemScreen *page = w.push(std::nullopt);
        QCOMPARE(page->actionBar()->config().title, QStringLiteral("Create menu item"));
        QCOMPARE(page->actionBar()->config().primaryLabel, QStringLiteral("Save Item"));
        // A new item has nothing to delete, so the bar has no second button.
        QVERIFY(!page->actionBar()->config().secondaryLabel);
        QVERIFY(!page->builtArrangement().compact);
        // A branch manager never sees "Scope"; on phones "Category" comes after "Add-ons".
        QVERIFY(!itemPageChild<QWidget>(page, QStringLiteral("item-scope-card")));
        QWidget *addOns = itemPageChild<QWidget>(page, QStringLiteral("item-addons-card"));
        QWidget *category = itemPageChild<QWidget>(page, QStringLiteral("item-category-card"));
        // Both positions are converted to the page's coordinates, as y() alone is relative to each
        // card's own parent.
        QVERIFY(category->mapTo(page, QPoint()).y() > addOns->mapTo(page, QPoint()).y());
        QCOMPARE(itemPageChild<QLabel>(page, QStringLiteral("item-image-badge"))->text(), QStringLiteral("Any size → crop 1:1 → 720 PNG"));
        // The window from 22:00 to 02:00 should show the hint about crossing midnight, and the
        // summary should turn it into 12-hour times.
        page->model()->setScheduleEnabled(true);
        page->model()->scheduleStartCtrl()->setText(QStringLiteral("22:00"));
        page->model()->scheduleEndCtrl()->setText(QStringLiteral("02:00"));
        page->model()->addCustomAddOnGroup();
        page->rebuild();
        QVERIFY(itemPageChild<QLabel>(page, QStringLiteral("item-schedule-cross-midnight")));
        QCOMPARE(itemPageChild<QLabel>(page, QStringLiteral("item-schedule-summary"))->text(), QStringLiteral("10:00 PM - 2:00 AM"));
        saveScreenshot(&w.window, QStringLiteral("menu_manage/item_editor_phone"));
        saveScreenshot(itemPageChild<QWidget>(page, QStringLiteral("edit-menu-item-content")), QStringLiteral("menu_manage/item_editor_phone_all"));
    }

    void tabletColumns()
    {
        ItemPageFixture fx;
        FormFactorRules::setForced(FormFactor::tablet);
        ItemPageWindow w({1100, 760});
        EditMenuItemScreen *page = w.push(std::nullopt);
        // Fills the page with nested content from the outside in: the option needs its variation,
        // and the upgrade group needs its option.
        page->model()->addCustomAddOnGroup();
        page->model()->addVariation();
        page->model()->addOption(page->model()->variations().first());
        page->model()->addUpgradeGroup(page->model()->variations().first()->options.first());
        page->model()->setScheduleEnabled(true);
        page->rebuild();
        QTest::qWait(20);
        // Read after the rebuild and the wait, so it is the width the page really laid out with.
        const double width = page->bodyWidth();
        // The page's own choice has to match the static function for the same width. The second
        // true is the owner flag, which fits the fixture's default TENANT_OWNER role.
        QCOMPARE(page->builtArrangement(), EditMenuItemScreen::arrangementFor(width, true, true));
        saveScreenshot(&w.window, QStringLiteral("menu_manage/item_editor_tablet"));
        saveScreenshot(itemPageChild<QWidget>(page, QStringLiteral("edit-menu-item-content")), QStringLiteral("menu_manage/item_editor_tablet_all"));
    }

    // The picker sheet answers with the tapped row's value, the manage row's marker, or nothing
    // when dismissed.
    void pickerSheetAnswers()
    {
        ItemPageFixture fx;
        ItemPageWindow w({1100, 800});
        auto *root = new QWidget;
        w.navigator->push(root);
        const QList<EditMenuItemPagePort::SheetRow> rows{{QStringLiteral("v1"), QStringLiteral("Size"), QStringLiteral("Choose size"), std::nullopt},
                                                         {QStringLiteral("v2"), QStringLiteral("Crust"), QString(), std::nullopt}};
        // Goes in step with the expected list below: entry i is the button to click, and an empty
        // name means closing the sheet with Escape. Rows are numbered from 0, so
        // "item-sheet-row-1" is Crust and answers "v2".
        const QStringList clicks{QStringLiteral("item-sheet-row-1"), QStringLiteral("item-sheet-manage"), QString()};
        const QList<std::optional<QString>> expected{QStringLiteral("v2"), QStringLiteral("__manage_templates__"), std::nullopt};
        for (int i = 0; i < clicks.size(); ++i) {
            // Started without waiting for the result, because the sheet answers only after the
            // click further down.
            service_test::Running<std::optional<QString>> running(EditMenuItemPagePort::pickFromSheet(
                root, QStringLiteral("item-sheet"), QStringLiteral("Choose Template"), rows, QStringLiteral("Manage Templates"),
                QStringLiteral("__manage_templates__")));
            QWidget *sheet = nullptr;
            // The sheet appears some time after the call, so both its creation and its visibility
            // are waited for; the pointer is assigned inside the condition.
            QTRY_VERIFY((sheet = w.window.findChild<QWidget *>(QStringLiteral("item-sheet"))) && sheet->isVisible());
            if (i == 0)
                saveScreenshot(&w.window, QStringLiteral("menu_manage/item_editor_template_sheet"));
            if (clicks[i].isEmpty())
                QTest::keyClick(sheet, Qt::Key_Escape);
            else
                QTest::mouseClick(sheet->findChild<QPushButton *>(clicks[i]), Qt::LeftButton);
            QTRY_VERIFY(running.done());
            QCOMPARE(running.value(), expected[i]);
            // Waits until the old sheet is gone, otherwise the next round could find it under the
            // same name and click on a closing widget.
            QTRY_VERIFY(!w.window.findChild<QWidget *>(QStringLiteral("item-sheet")));
        }
    }

    // Open an existing item, change its name and price, save: the branch override carries them
    // and the page closes with true.
    void editAndSaveFlow()
    {
        ItemPageFixture fx(QStringLiteral("BRANCH_MANAGER"));
        fx.itemAnswers(R"({"categoryId":"e2000000-0000-4000-8000-00000000000a","discountSource":"ITEM","discountPercent":5})");
        const QByteArray overridePath = "/api/v1/menu/branches/" + kBranchA.toUtf8() + "/items/" + kPageItemId.toUtf8() + "/override";
        // The save of a branch manager goes to the override path of the branch, so this is the
        // write that needs an answer.
        fx.f.backend.on("PUT", overridePath, FakeBackend::json(200, "{}"));
        FormFactorRules::setForced(FormFactor::desktop);
        ItemPageWindow w;
        auto *root = new QWidget;
        w.navigator->push(root);
        // Stays empty until the editor closes, so "still open" and "closed with false" can be told
        // apart.
        std::optional<bool> result;
        // The coroutine uses its captures through the lambda object, so the lambda needs a name
        // and has to live until the coroutine ends; calling a temporary here would leave it with
        // dangling references.
        auto opening = [&]() -> QCoro::Task<void> {
            QCoro::Task<bool> task = EditMenuItemScreen::open(root, itemPageItem(), {}, itemPageCategories());
            result = co_await std::move(task);
        };
        // The task is kept in a variable while the test works on the page, and the coroutine fills
        // result once open() finishes.
        QCoro::Task<void> run = opening();
        EditMenuItemScreen *page = nullptr;
        // The null check comes first, so the model is not touched before the page exists.
        QTRY_VERIFY((page = w.window.findChild<EditMenuItemScreen *>()) && !page->model()->loadingExisting());
        QTest::qWait(400);
        auto *name = itemPageChild<QLineEdit>(page, QStringLiteral("item-name"));
        // Selects the old text so that typing replaces it; without this the new name would be
        // added to "Fajita".
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Fajita Roll"));
        auto *price = itemPageChild<QLineEdit>(page, QStringLiteral("item-price"));
        price->selectAll();
        QTest::keyClicks(price, QStringLiteral("1350"));
        // The text was typed into the widget, so this shows that field and model share their
        // content before the save relies on it.
        QCOMPARE(page->model()->nameCtrl()->text(), QStringLiteral("Fajita Roll"));
        QTest::mouseClick(page->actionBar()->primaryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QVERIFY(*result);
        // The back end records the loads too, so the list is narrowed to PUT requests on the
        // override path.
        QList<FakeBackend::RecordedRequest> writes;
        for (const FakeBackend::RecordedRequest &r : fx.f.backend.requests())
            if (r.method == "PUT" && r.path == overridePath)
                writes.append(r);
        // One click must lead to exactly one write.
        QCOMPARE(writes.size(), 1);
        const bj::object body = parseJson(writes[0].body)->as_object();
        QCOMPARE(jsonread::text(body.if_contains("name")), QStringLiteral("Fajita Roll"));
        // Read as a number, so the typed text "1350" has to arrive in the body as a JSON number
        // and not as a string.
        QCOMPARE(body.at("priceOverride").to_number<qint64>(), qint64(1350));
    }
};

// The moc include that follows is needed because the Q_OBJECT classes are defined in this .cpp and
// not in a header; it has to come after both of them.
KORVELIN_TEST(EditItemPageTest)
#include "edit_item_page_test.moc"
