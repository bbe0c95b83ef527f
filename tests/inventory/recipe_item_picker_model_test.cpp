/*
 * Checks the recipe item picker's model without any widgets. pickerItems() and pickerCategories()
 * feed it, and pickerRows() and pickerStrip() flatten its state into short strings that the tests
 * compare. The model starts out waiting for categories. It leaves that state through
 * setCategoriesLoading(false), either with categories handed over, a successful load, or without
 * them, a failed one. Selection and search then narrow the rows but leave the strip alone.
 */
#include "support/endpoint_table.h"
#include "support/test_registry.h"

#include "screen_models/recipe_editor/recipe_item_picker_model.h"

#include <QTest>

using namespace moreapi;

namespace {

// The same text stands as the category of item "d" below and in a reading test further down, and
// these must change together. pickerStrip() prints it as "uuid" to keep the expected strings
// short.
const char *const kPickerUuid = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";

// Each item names its category in another way: "a" by id only, "b" through a nested object, "c" by
// id with a subcategory, "d" by a bare text, "e" by id and inline name, and "f" not at all. "f"
// also has a title in place of a name. Tests refer to items by position as well, so the order
// matters.
QList<bj::object> pickerItems()
{
    return {
        obj(R"({"id":"a","name":"Zinger","categoryId":"c1"})"),
        obj(R"({"id":"b","name":"Margherita","category":{"id":"c2","name":"Pizza"},"subcategoryId":"s2","description":"Tomato"})"),
        obj(R"({"id":"c","name":"Pepperoni","categoryId":"c2","subcategoryId":"s1","itemType":"DEAL_BOX"})"),
        obj(R"({"id":"d","name":"Fries","category":"1b4e28ba-2fa1-41d2-883f-0016d3cca427"})"),
        obj(R"({"id":"e","name":"Cola","categoryName":"Drinks","categoryId":"c9"})"),
        obj(R"({"id":"f","title":"Water"})"),
    };
}

// Pizza is listed second but has the lower display order, given as text, so it must come out
// first. Its subcategories s1 and s2 hold "c" and "b", which reverses the order the two items have
// in the item list.
QList<bj::object> pickerCategories()
{
    return {
        obj(R"({"id":"c1","name":"Burgers","displayOrder":2})"),
        obj(R"({"id":"c2","name":"Pizza","displayOrder":"1","subcategories":[
              {"id":"s1","categoryId":"c2","name":"Classic","displayOrder":1},
              {"id":"s2","categoryId":"c2","name":"Special","displayOrder":2}]})"),
    };
}

// "S:label:count" for a section ("S:?" while pending), "H:name:count" for a subcategory
// heading, the item's name for a card.
QString pickerRows(const RecipeItemPickerModel &model)
{
    QStringList out;
    for (const RecipeItemPickerModel::Row &row : model.rows()) {
        switch (row.kind) {
        case RecipeItemPickerModel::Row::Kind::section:
            // A pending section prints neither title nor count, since its name is not known yet.
            out.append(row.pending ? QStringLiteral("S:?") : QStringLiteral("S:%1:%2").arg(row.title).arg(row.count));
            break;
        case RecipeItemPickerModel::Row::Kind::subheading:
            out.append(QStringLiteral("H:%1:%2").arg(row.title).arg(row.count));
            break;
        case RecipeItemPickerModel::Row::Kind::item:
            // row.item is an index into items(), not an id. The card is printed by the id found
            // there, so "S:Drinks:1|e" is the Drinks section with Cola in it.
            out.append(jsonread::text(model.items().at(row.item).if_contains("id")));
            break;
        }
    }
    return out.join(u'|');
}

QString pickerStrip(const RecipeItemPickerModel &model)
{
    QStringList out;
    for (const RecipePickerCategory &category : model.stripCategories())
        out.append(category.id == QString::fromLatin1(kPickerUuid) ? QString(QStringLiteral("uuid=") + category.name)
                                                                   : QString(category.id + u'=' + category.name));
    return out.join(u'|');
}

} // namespace

// The recipe item picker's state: readings of item and category maps, the strip, the buckets
// and their headings before, after and without the category load, search and the result.
class RecipeItemPickerModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsItemsAndCategories();
    void arranges_data();
    void arranges();
    void followsEachChange();
    void resultKeepsEveryKey();
};

void RecipeItemPickerModelTest::readsItemsAndCategories()
{
    // Underscores and runs of blanks each become one space, outer blanks go, and every word gets a
    // capital first letter with the rest in lower case.
    QCOMPARE(RecipeItemPickerModel::readable(QStringLiteral("DEAL_BOX")), QStringLiteral("Deal Box"));
    QCOMPARE(RecipeItemPickerModel::readable(QStringLiteral(" pizza ")), QStringLiteral("Pizza"));
    QCOMPARE(RecipeItemPickerModel::readable(QStringLiteral("a__b  c")), QStringLiteral("A B C"));
    QCOMPARE(RecipeItemPickerModel::readable(QString()), QString());

    // The nested object wins over the top-level id, a plain text counts as the id itself, and a
    // blank id lands in the shared "__uncategorized__" bucket.
    QCOMPARE(RecipeItemPickerModel::categoryIdOf(obj(R"({"category":{"categoryId":"x"},"categoryId":"y"})")), QStringLiteral("x"));
    QCOMPARE(RecipeItemPickerModel::categoryIdOf(obj(R"({"category":"z"})")), QStringLiteral("z"));
    QCOMPARE(RecipeItemPickerModel::categoryIdOf(obj(R"({"categoryId":"  "})")), QStringLiteral("__uncategorized__"));
    // A top-level title wins over the nested name. A category text that looks like a UUID is an id
    // and not something to show, so it reads as Uncategorized.
    QCOMPARE(RecipeItemPickerModel::inlineCategoryNameOf(obj(R"({"categoryTitle":"Sides","category":{"name":"X"}})")), QStringLiteral("Sides"));
    QCOMPARE(RecipeItemPickerModel::inlineCategoryNameOf(obj(R"({"category":{"title":"Wraps"}})")), QStringLiteral("Wraps"));
    QCOMPARE(RecipeItemPickerModel::inlineCategoryNameOf(obj(R"({"category":"1b4e28ba-2fa1-41d2-883f-0016d3cca427"})")),
             QStringLiteral("Uncategorized"));

    // Whole part of a number; whole-number text with blanks; else the list position.
    const QHash<QString, RecipePickerCategory> read = RecipeItemPickerModel::readCategories({
        obj(R"({"id":"x","displayOrder":2.9})"),
        obj(R"({"id":"y","sortOrder":" 7 ","name":"Y"})"),
        obj(R"({"id":"z","displayOrder":"+3"})"),
        obj(R"({"id":"","name":"skipped"})"),
        obj(R"({"categoryId":"w","title":"","displayOrder":"2.5"})"),
        obj(R"({"id":"y","displayOrder":9,"name":"Later"})"),
    });
    // Six entries give four categories: the one with an empty id is dropped, and the two for "y"
    // become one.
    QCOMPARE(read.size(), 4);
    QCOMPARE(read.value(QStringLiteral("x")).displayOrder, 2);
    // "+3" does not pass as a whole number, so "z" falls back to its zero-based list position,
    // which happens to be 2.
    QCOMPARE(read.value(QStringLiteral("z")).displayOrder, 2);
    // "2.5" is refused too. The position is 4 and not 3, because the skipped entry ahead of it
    // still counts.
    QCOMPARE(read.value(QStringLiteral("w")).displayOrder, 4);
    QCOMPARE(read.value(QStringLiteral("w")).name, QStringLiteral("Uncategorized"));
    // The later entry for the same id replaces the earlier one completely, both name and order.
    QCOMPARE(read.value(QStringLiteral("y")).name, QStringLiteral("Later"));
    QCOMPARE(read.value(QStringLiteral("y")).displayOrder, 9);

    QCOMPARE(RecipeItemPickerModel(pickerItems()).countBadge(), QStringLiteral("6 ITEMS"));
    QCOMPARE(RecipeItemPickerModel({obj(R"({"id":"a"})")}).countBadge(), QStringLiteral("1 ITEM"));
}

// Text literals can be streamed into QString columns because QTestData converts them. The strip is
// the same in every "loaded" row, whatever is selected or searched.
void RecipeItemPickerModelTest::arranges_data()
{
    QTest::addColumn<QString>("categories"); // loading | loaded | failed
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("strip");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("emptyTitle");

    // Items without an inline name wait for the load; those with one show it at once.
    QTest::newRow("loading") << "loading"
                             << "all"
                             << ""
                             << "c1=Uncategorized|c2=Pizza|uuid=Uncategorized|c9=Drinks|__uncategorized__=Uncategorized"
                             << "S:Drinks:1|e|S:?|d|S:Pizza:2|b|c|S:?|f|S:?|a"
                             << "";
    // Loaded categories go by display order, then the rest. The strip keeps item order for the
    // rest, with "d" before "e", but the sections put Drinks ahead of the two Uncategorized ones.
    // These stay separate because their ids differ. Headings follow the subcategories' own order,
    // so "c" comes before "b".
    QTest::newRow("loaded: category order, inline ones after in item order")
        << "loaded"
        << "all"
        << ""
        << "c2=Pizza|c1=Burgers|uuid=Uncategorized|c9=Drinks|__uncategorized__=Uncategorized"
        << "S:Pizza:2|H:Classic:1|c|H:Special:1|b|S:Burgers:1|a|S:Drinks:1|e|S:Uncategorized:1|d|S:Uncategorized:1|f"
        << "";
    // The same order as while loading, but nothing is pending any more: sections without a known
    // name now say Uncategorized and show their counts.
    QTest::newRow("failed: buckets by their first item's name")
        << "failed"
        << "all"
        << ""
        << "c1=Uncategorized|c2=Pizza|uuid=Uncategorized|c9=Drinks|__uncategorized__=Uncategorized"
        << "S:Drinks:1|e|S:Uncategorized:1|d|S:Pizza:2|b|c|S:Uncategorized:1|f|S:Uncategorized:1|a"
        << "";
    QTest::newRow("a chosen category hides the section headers")
        << "loaded"
        << "c2"
        << ""
        << "c2=Pizza|c1=Burgers|uuid=Uncategorized|c9=Drinks|__uncategorized__=Uncategorized"
        << "H:Classic:1|c|H:Special:1|b"
        << "";
    QTest::newRow("an unknown category falls back to all")
        << "loaded"
        << "gone"
        << ""
        << "c2=Pizza|c1=Burgers|uuid=Uncategorized|c9=Drinks|__uncategorized__=Uncategorized"
        << "S:Pizza:2|H:Classic:1|c|H:Special:1|b|S:Burgers:1|a|S:Drinks:1|e|S:Uncategorized:1|d|S:Uncategorized:1|f"
        << "";
    // The misspelt query still reaches "Special", the subcategory of "b". The section count falls
    // to 1, so counts cover the items found and not the whole category.
    QTest::newRow("search finds a subcategory's items")
        << "loaded"
        << "all"
        << "specal"
        << "c2=Pizza|c1=Burgers|uuid=Uncategorized|c9=Drinks|__uncategorized__=Uncategorized"
        << "S:Pizza:1|H:Special:1|b"
        << "";
    // Item "a" carries only the id c1, so the word can match only through the name that came with
    // the loaded categories.
    QTest::newRow("search through a loaded category's name")
        << "loaded"
        << "all"
        << "burgers"
        << "c2=Pizza|c1=Burgers|uuid=Uncategorized|c9=Drinks|__uncategorized__=Uncategorized"
        << "S:Burgers:1|a"
        << "";
    QTest::newRow("nothing found") << "loaded"
                                   << "all"
                                   << "qqqqqq"
                                   << "c2=Pizza|c1=Burgers|uuid=Uncategorized|c9=Drinks|__uncategorized__=Uncategorized"
                                   << ""
                                   << "No matching menu items";
    // Burgers has one item and no subcategories, so with the section header hidden only the card
    // is left.
    QTest::newRow("a blank query is no query") << "loaded"
                                               << "c1"
                                               << "   "
                                               << "c2=Pizza|c1=Burgers|uuid=Uncategorized|c9=Drinks|__uncategorized__=Uncategorized"
                                               << "a"
                                               << "";
}

// "failed" is the case where no categories are handed over but loading ends all the same.
void RecipeItemPickerModelTest::arranges()
{
    QFETCH(QString, categories);
    QFETCH(QString, selected);
    QFETCH(QString, query);
    RecipeItemPickerModel model(pickerItems());
    if (categories == u"loaded")
        model.setLoadedCategories(RecipeItemPickerModel::readCategories(pickerCategories()));
    if (categories != u"loading")
        model.setCategoriesLoading(false);
    // Read before any selection or search. Items "a", "d" and "f" have no inline name, so
    // something is pending for as long as loading lasts.
    QCOMPARE(model.anyPending(), categories == u"loading");
    model.selectCategory(selected);
    model.setQuery(query);
    QTEST(pickerStrip(model), "strip");
    QTEST(pickerRows(model), "rows");
    QFETCH(QString, emptyTitle);
    // Only rows that expect a title check the empty state; an empty title here means the check
    // does not apply.
    if (!emptyTitle.isEmpty()) {
        QVERIFY(model.visibleItems().isEmpty());
        QCOMPARE(model.emptyTexts().first, emptyTitle);
    }
}

// One model taken through a user's session shows, at each step, what a new model in that state
// shows: nothing kept from an earlier step (order, buckets, headings) outlives a change.
void RecipeItemPickerModelTest::followsEachChange()
{
    // The defaults describe a newly built model, which the first step confirms. Every later change
    // to the model must be mirrored here before step() is called.
    struct State {
        bool loaded = false;
        bool loading = true;
        QString selected = RecipeItemPickerModel::allCategories;
        QString query;
    };
    // Builds a model directly in the given state, always handing over categories first and ending
    // the load second. The session below does it the other way round, so both orders have to give
    // the same rows.
    const auto fresh = [](const State &state) {
        RecipeItemPickerModel model(pickerItems());
        if (state.loaded)
            model.setLoadedCategories(RecipeItemPickerModel::readCategories(pickerCategories()));
        model.setCategoriesLoading(state.loading);
        model.selectCategory(state.selected);
        model.setQuery(state.query);
        return pickerRows(model);
    };
    RecipeItemPickerModel model(pickerItems());
    State state;
    const auto step = [&](const char *what) {
        const QString shown = pickerRows(model);
        const QString expected = fresh(state);
        QVERIFY2(shown == expected, qPrintable(QStringLiteral("%1: %2, expected %3").arg(QLatin1String(what), shown, expected)));
    };
    step("loading");
    // Selected while the names are still unknown, and kept through the failed load and the later
    // arrival of the categories.
    model.selectCategory(QStringLiteral("c2"));
    state.selected = QStringLiteral("c2");
    step("a category while loading");
    model.setCategoriesLoading(false);
    state.loading = false;
    step("load failed");
    // Categories arriving after loading was already declared over must still rearrange the rows
    // and bring in the headings.
    model.setLoadedCategories(RecipeItemPickerModel::readCategories(pickerCategories()));
    state.loaded = true;
    step("categories arrive");
    model.selectCategory(RecipeItemPickerModel::allCategories);
    state.selected = RecipeItemPickerModel::allCategories;
    step("back to all");
    model.setQuery(QStringLiteral("pizza"));
    state.query = QStringLiteral("pizza");
    step("a search");
    model.setQuery(QString());
    state.query.clear();
    step("search cleared");
    // step() only compares one model with another, so a mistake common to both would pass. This
    // fixed string, the same as in the "loaded" row above, ties the end state to known rows.
    QCOMPARE(pickerRows(model), QStringLiteral("S:Pizza:2|H:Classic:1|c|H:Special:1|b|S:Burgers:1|a|S:Drinks:1|e|S:Uncategorized:1|d|S:Uncategorized:1|f"));
}

void RecipeItemPickerModelTest::resultKeepsEveryKey()
{
    RecipeItemPickerModel model(pickerItems());
    // While loading, an item with only a category id is returned under its inline name.
    QCOMPARE(jsonread::text(model.result(0).if_contains("_resolvedCategoryName")), QStringLiteral("Uncategorized"));
    // Without a query the title speaks of no items at all, while a search without hits has its own
    // title in arranges_data().
    QCOMPARE(model.emptyTexts().first, QStringLiteral("No menu items available"));
    model.setLoadedCategories(RecipeItemPickerModel::readCategories(pickerCategories()));
    model.setCategoriesLoading(false);
    // Index 1 is "b". The whole JSON text is compared, so the original keys must keep their order
    // and nesting, with the resolved name added at the end.
    const bj::object result = model.result(1);
    QCOMPARE(writeJson(result),
             QByteArray(R"({"id":"b","name":"Margherita","category":{"id":"c2","name":"Pizza"},"subcategoryId":"s2","description":"Tomato","_resolvedCategoryName":"Pizza"})"));
    // The same item that was Uncategorized before the load now gets the loaded name, so the name
    // is worked out at the time of the call.
    QCOMPARE(jsonread::text(model.result(0).if_contains("_resolvedCategoryName")), QStringLiteral("Burgers"));
    // No items means no rows at all, not an empty or pending section.
    QVERIFY(RecipeItemPickerModel(QList<bj::object>()).rows().isEmpty());
}

KORVELIN_TEST(RecipeItemPickerModelTest)
#include "recipe_item_picker_model_test.moc"
