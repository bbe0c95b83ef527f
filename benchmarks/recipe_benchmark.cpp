// How long the recipe pages take: the item picker over 5,000 items (first display, a search
// keystroke, a category chip), the recipes list with 1,000 recipes (first display), and the
// recipe editor with 200 options and 400 components (first display once loaded, a type switch).

#include "bench_support.h"
#include "support/fake_backend.h"
#include "support/order_services_fixture.h"

#include "screen_models/recipe_editor/recipe_item_picker_model.h"
#include "screens/inventory/inventory_recipes_tab.h"
#include "screens/recipe_editor_screen.h"
#include "screens/recipe_item_selection_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty, and for an
// even count the upper of the two middle values is returned.
double recipeBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// `target` 0: no target, the figure is only shown.
void recipeBenchReport(const char *name, const char *what, const QList<double> &times, double target)
{
    // Without a target no bench line is written, and the line printed below then shows a target of
    // 0.
    if (target > 0)
        benchLine(name, recipeBenchMedian(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld; target %.0f\n", what, recipeBenchMedian(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()), target);
}

double recipeBenchMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Lets queued work run and paints the window now.
void recipeBenchSettle(QWidget *window)
{
    // Queued layout and model work goes first, so that the repaint draws its result. repaint()
    // paints before it returns, which brings the painting inside the caller's timed span.
    QApplication::processEvents();
    window->repaint();
}

// Makes 5,000 menu items spread evenly over 50 categories, so each category holds 100. Names,
// descriptions and category texts are all filled in, to give the picker realistic text to search.
QList<bj::object> recipeBenchItems()
{
    QList<bj::object> items;
    for (int i = 0; i < 5000; ++i) {
        bj::object item;
        item["id"] = jval(QStringLiteral("item-%1").arg(i));
        // section() with equal start and end picks a single word: item 5 gives 5 % 4 = 1 and is
        // named "Menu item 5 crunchy". A quarter of the items, 1,250, therefore carry the word
        // that the search types.
        item["name"] = jval(QStringLiteral("Menu item %1 %2").arg(i).arg(QStringLiteral("spicy crunchy cheesy smoky").section(u' ', i % 4, i % 4)));
        bj::object category;
        category["id"] = jval(QStringLiteral("cat-%1").arg(i % 50));
        category["name"] = jval(QStringLiteral("Category %1").arg(i % 50));
        bj::array subcategories;
        for (int s = 0; s < 4; ++s) {
            bj::object subcategory;
            subcategory["id"] = jval(QStringLiteral("sub-%1-%2").arg(i % 50).arg(s));
            subcategory["name"] = jval(QStringLiteral("Group %1").arg(s));
            subcategory["displayOrder"] = s;
            subcategories.push_back(std::move(subcategory));
        }
        category["subcategories"] = std::move(subcategories);
        item["category"] = std::move(category);
        // This index runs to 4 while the category lists groups 0 to 3, so item 4 carries sub-4-4,
        // an id that its category does not list.
        item["subcategoryId"] = jval(QStringLiteral("sub-%1-%2").arg(i % 50).arg(i % 5));
        item["description"] = jval(QStringLiteral("Freshly made with house sauce and a side of fries, number %1").arg(i));
        item["itemType"] = i % 7 == 0 ? "DEAL_BOX" : "FOOD";
        items.append(std::move(item));
    }
    return items;
}

// Writes the configuration answer for item-1 with 200 options in 20 groups of ten. The option ids
// must match those the components of recipeBenchInputs() refer to.
QByteArray recipeBenchConfiguration()
{
    bj::array options;
    const char *types[] = {"VARIATION", "ADD_ON", "UPGRADE"};
    for (int i = 0; i < 200; ++i) {
        // Options 0 to 119 are variations, 120 to 169 add-ons and 170 to 199 upgrades. The borders
        // are multiples of ten, so no group mixes two types.
        const char *type = types[i < 120 ? 0 : (i < 170 ? 1 : 2)];
        bj::object option;
        option["triggerType"] = type;
        option["triggerReferenceId"] = jval(QStringLiteral("opt-%1").arg(i));
        option["groupReferenceId"] = jval(QStringLiteral("group-%1").arg(i / 10));
        option["groupName"] = jval(QStringLiteral("Group %1").arg(i / 10));
        option["optionName"] = jval(QStringLiteral("Option %1").arg(i));
        options.push_back(std::move(option));
    }
    bj::object out;
    out["itemId"] = "item-1";
    out["itemName"] = "Platter";
    out["options"] = std::move(options);
    return writeJson(out);
}

// Builds what the editor is opened with: 40 ingredients and an existing recipe of 400 components,
// two for each option of recipeBenchConfiguration().
RecipeEditorInputs recipeBenchInputs()
{
    RecipeEditorInputs inputs;
    inputs.itemId = QStringLiteral("item-1");
    inputs.item = bj::object{{"id", "item-1"}, {"name", "Platter"}};
    for (int i = 0; i < 40; ++i) {
        InventoryIngredient ingredient;
        ingredient.id = QStringLiteral("ing-%1").arg(i);
        ingredient.name = QStringLiteral("Ingredient %1").arg(i);
        ingredient.baseUnit = QStringLiteral("GRAM");
        inputs.ingredients.append(ingredient);
    }
    InventoryRecipe recipe;
    recipe.itemId = inputs.itemId;
    recipe.name = QStringLiteral("Platter recipe");
    for (int i = 0; i < 400; ++i) {
        InventoryRecipeComponent component;
        // The borders 240 and 340 are twice the number of options before them (120 and 170), since
        // each option gets two components. They move together with the option ranges in the
        // configuration.
        component.triggerType = i < 240 ? QStringLiteral("VARIATION") : (i < 340 ? QStringLiteral("ADD_ON") : QStringLiteral("UPGRADE"));
        // Halving the index gives two neighbours the same option: components 240 and 241 both give
        // opt-120, and the last, 399, gives 170 + 59 / 2 = 199. The type chosen above thus agrees
        // with the option's own type.
        const int option = i < 240 ? i / 2 : (i < 340 ? 120 + (i - 240) / 2 : 170 + (i - 340) / 2);
        component.triggerReferenceId = QStringLiteral("opt-%1").arg(option);
        // Neighbouring components take different ingredients, so the two of one option never
        // repeat an ingredient: 78 and 79 use ing-38 and ing-39.
        component.ingredientId = QStringLiteral("ing-%1").arg(i % 40);
        component.baseUnit = QStringLiteral("GRAM");
        component.quantityBase = 10 + i % 5;
        recipe.components.append(component);
    }
    inputs.existingRecipe = recipe;
    return inputs;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform and the time zone are set before the application exists, so that Qt starts with
    // both in place.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Test mode points the standard paths at separate folders, which keeps the user's own settings
    // and caches out of the run.
    QStandardPaths::setTestModeEnabled(true);
    // Without animations a single repaint shows the final state, and no transition time enters the
    // figures.
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    OrderServicesFixture session;
    session.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    // Both answers are for item-1, the item that recipeBenchInputs() opens, and are registered
    // before an editor is created.
    session.backend.on("GET", "/api/v1/admin/inventory/recipes/items/item-1/configuration",
                       FakeBackend::json(200, recipeBenchConfiguration()));
    session.backend.on("GET", "/api/v1/menu/items/item-1", FakeBackend::json(200, R"({"id":"item-1","name":"Platter"})"));

    QWidget window;
    window.resize(1440, 900);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    // Waiting for the window to be exposed keeps its creation out of the first timed round.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    // ---- picker ----
    const QList<bj::object> items = recipeBenchItems();
    QList<double> pickerFirst, keystroke, chip;
    // Each round starts with a new page, so five first displays are measured, along with 35
    // keystrokes and 30 chip changes.
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto *page = new RecipeItemSelectionScreen(items, false);
        layout->addWidget(page);
        recipeBenchSettle(&window);
        pickerFirst.append(recipeBenchMs(timer));
        const QString query = QStringLiteral("crunchy");
        // Types the word one letter at a time, "c", "cr", "cra" and so on, and times each letter
        // with its filtering and painting. Short prefixes match more items than the whole word.
        for (qsizetype n = 1; n <= query.size(); ++n) {
            timer.restart();
            page->searchField()->setText(query.left(n));
            recipeBenchSettle(&window);
            keystroke.append(recipeBenchMs(timer));
        }
        // The search is cleared and painted outside the timer, so the chips are measured on the
        // unfiltered list.
        page->searchField()->clear();
        recipeBenchSettle(&window);
        for (int c = 0; c < 6; ++c) {
            timer.restart();
            // Five turns select cat-0, cat-7, cat-14, cat-21 and cat-28, each with 100 items; the
            // sixth goes back to all 5,000.
            page->model()->selectCategory(c == 5 ? RecipeItemPickerModel::allCategories : QStringLiteral("cat-%1").arg(c * 7));
            recipeBenchSettle(&window);
            chip.append(recipeBenchMs(timer));
        }
        // Deleting the page also takes it out of the layout, so the next round's page has the
        // window to itself.
        delete page;
    }
    recipeBenchReport("picker_first_display_5000_items", "picker, 5,000 items, first display", pickerFirst, 300);
    recipeBenchReport("picker_search_keystroke", "picker, search keystroke", keystroke, 16);
    recipeBenchReport("picker_category_chip", "picker, category chip", chip, 16);

    // ---- recipes list ----
    QList<InventoryRecipe> recipes;
    QList<bj::object> menuItems;
    // The recipe ids run from item-0 to item-999, the same as those of the first 1,000 menu items,
    // so each recipe has its menu item in the list passed along.
    for (int i = 0; i < 1000; ++i) {
        InventoryRecipe recipe;
        recipe.itemId = QStringLiteral("item-%1").arg(i);
        recipe.itemName = QStringLiteral("Menu item %1").arg(i);
        recipe.name = recipe.itemName + QStringLiteral(" recipe");
        recipes.append(recipe);
        menuItems.append(items.at(i));
    }
    QList<double> listFirst;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto *listModel = new InventoryRecipeListModel;
        auto *list = new InventoryRecipeList;
        list->setModel(listModel);
        // A view does not own its model, so the model is made a child of the list. The scroll area
        // in turn takes over the list, and deleting the scroll area frees all three.
        listModel->setParent(list);
        listModel->setData(recipes, menuItems, {}, {});
        // Comes after setData(), because the height to fit depends on the rows.
        list->fitRows();
        // As the inventory screen holds it: as tall as its rows, inside the page's scroll area.
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        layout->addWidget(scroll);
        recipeBenchSettle(&window);
        listFirst.append(recipeBenchMs(timer));
        delete scroll;
    }
    recipeBenchReport("list_first_display_1000_recipes", "recipes list, 1,000 recipes, first display", listFirst, 300);

    // ---- editor ----
    QList<double> editorLoad, editorFirst, tabSwitch;
    QList<int> builtCards;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The load figure runs from here until the model stops loading, so it includes building
        // the page and a first paint as well as the requests.
        auto *page = new RecipeEditorScreen(recipeBenchInputs());
        layout->addWidget(page);
        recipeBenchSettle(&window);
        // An editor that never leaves its loading state ends the run with 2, before any figure is
        // printed.
        if (!benchUntil([page] { return !page->model()->isLoading(); }, 10000))
            return 2;
        editorLoad.append(recipeBenchMs(timer));
        // The display is timed apart from the load: the timer restarts once the data is in, then a
        // rebuild and a repaint are forced inside its span.
        timer.restart();
        page->rebuildNow();
        recipeBenchSettle(&window);
        editorFirst.append(recipeBenchMs(timer));
        // The figure counts only if the cards in view were really built and painted.
        if (page->builtOptionCardCount() == 0)
            return 3;
        builtCards.append(page->builtOptionCardCount());
        // No two selections in a row name the same type, and ending on VARIATION brings the page
        // back to the type with the most options. Five rounds give 15 samples.
        for (const QString &type : {QStringLiteral("ADD_ON"), QStringLiteral("UPGRADE"), QStringLiteral("VARIATION")}) {
            timer.restart();
            page->model()->selectType(type);
            page->rebuildNow();
            recipeBenchSettle(&window);
            tabSwitch.append(recipeBenchMs(timer));
        }
        delete page;
    }
    recipeBenchReport("editor_load", "editor, loopback load to the loaded state", editorLoad, 0);
    recipeBenchReport("editor_first_display", "editor, 200 options and 400 components, first display", editorFirst, 300);
    recipeBenchReport("editor_type_switch", "editor, type switch", tabSwitch, 50);
    // The 120 is the number of VARIATION options in recipeBenchConfiguration(). Only the first
    // round's count is printed.
    std::printf("editor, option cards built with the first display: %d of 120 (the rest as they come near the view)\n",
                builtCards.isEmpty() ? 0 : builtCards.first());
    return 0;
}
