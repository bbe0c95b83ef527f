/*
 * Feeds small JSON fixtures to the inventory recipe models and option functions and compares the
 * results with exact expected values. Records are parsed first, then options are gathered from a
 * menu item or from a configuration, and the last tests run the editor's checks and the tracking
 * merge on such lists. The helpers above the test class turn text into objects and options into
 * one-line rows, so a failing comparison shows readable text. The test slots share only constant
 * fixture text and keep no state between them, so they can run alone or in any order.
 */
#include "support/test_registry.h"

#include "models/inventory.h"
#include "models/inventory_recipe_options.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

// Parses fixture text that must be a JSON object. A malformed fixture is a mistake in the test
// itself, so it ends the whole run through qFatal instead of failing one check. The object is
// returned by value because the parsed document dies with this call.
bj::object recipeObject(const char *text)
{
    std::optional<bj::value> v = parseJson(QByteArray(text));
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", text);
    return v->get_object();
}

// The same for a fixture whose top level is an array; the parsed array goes through the models'
// own inventoryMaps to become a list of objects.
QList<bj::object> recipeObjects(const char *arrayText)
{
    std::optional<bj::value> v = parseJson(QByteArray(arrayText));
    if (!v || !v->is_array())
        qFatal("bad fixture JSON: %s", arrayText);
    return inventoryMaps(*v);
}

// "TYPE|id|selection|label|group id|group name|option name", one per option.
QStringList recipeRows(const QList<InventoryRecipeReferenceOption> &options)
{
    // Rows keep the order of the options passed in, so comparing two row lists checks sorting as
    // well as content. An empty field stays visible as two bars side by side.
    QStringList rows;
    for (const InventoryRecipeReferenceOption &o : options)
        rows.append(QStringList{o.triggerType, o.triggerReferenceId, o.selectionReferenceId, o.label,
                                o.groupReferenceId, o.groupName, o.optionName}
                        .join(u'|'));
    return rows;
}

// Builds an option without going through JSON. With no selection given, recipeOption("VARIATION",
// "o7", "g1", "Size") has "o7" as both trigger and selection id; a fifth argument such as "sel-a"
// makes the two differ.
InventoryRecipeReferenceOption recipeOption(const char *type, const char *id, const char *groupId,
                                            const char *groupName, const char *selection = "")
{
    InventoryRecipeReferenceOption o;
    o.triggerType = QString::fromUtf8(type);
    o.triggerReferenceId = QString::fromUtf8(id);
    // Tests the first character, so an empty selection falls back to the trigger id. The pointer
    // is dereferenced and must not be null.
    o.selectionReferenceId = QString::fromUtf8(*selection ? selection : id);
    o.groupReferenceId = QString::fromUtf8(groupId);
    o.groupName = QString::fromUtf8(groupName);
    o.optionName = o.triggerReferenceId;
    o.label = o.triggerReferenceId;
    return o;
}

// An item whose own data lists its options in most of the shapes the menu uses.
const char *kRecipeItem = R"({
  "id": "item-1",
  "variationGroups": [{"id": "g1", "name": "Size", "options": [
      {"id": "o7", "name": "Large", "upgradeGroups": [{"id": "ug1", "name": "Extra cheese", "options": [{"id": "u1", "name": "Double"}]}]},
      {"optionId": "o8", "title": "Small"}]}],
  "variations": [{"id": "o7", "name": "Large again"}, {"id": "v9", "name": "Family",
      "upgradeGroups": [{"id": "ug2"}, {"name": "Nothing"}]}],
  "configurationGroups": [{"type": "addon_group", "name": "Dips", "id": "cg1", "choices": [{"id": "d1", "name": "Garlic"}]},
                          {"kind": "SIZE", "name": "Crust", "values": [{"id": "c1", "label": "Thin"}]}],
  "addOns": [{"id": "a1", "name": "Olives"}, {"id": "", "name": "No id"}],
  "addonGroups": [{"id": "g2", "name": "Sauces", "modifiers": [{"modifierId": "s1", "name": "Mayo"}], "options": "not a list"}]
})";

} // namespace

// The options recipe components can reference, and the editor's checks over them.
class InventoryRecipeOptionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsTheRecipeRecords();
    void readsTheItemsOwnOptions();
    void buildsOptionsFromTheConfiguration();
    // Qt Test ties this slot to the test by the _data suffix and runs the test once for each row
    // it adds. Rename both together, or the test loses its rows.
    void matchesAndValidatesReferences_data();
    void matchesAndValidatesReferences();
    void findsDuplicatesAndMissingRelations();
    void sharesSuggestionsWithinAGroup_data();
    void sharesSuggestionsWithinAGroup();
    void mergesTrackingFlags();
};

void InventoryRecipeOptionsTest::readsTheRecipeRecords()
{
    // The fixture mixes numbers given as text, a blank brand, a null trigger type, padded ids and
    // an entry that is no object, to pin how each is read.
    const InventoryRecipe recipe = InventoryRecipe::fromMap(recipeObject(R"({"id":"r1","itemId":"item-1","brandId":"","version":"4",
        "components":[{"ingredientId":"i1","unit":"GRAM","quantity":"12.5","triggerType":"variation","triggerReferenceId":" o7 "},{"ingredientId":"i2","triggerType":null},5]})"));
    // Yield, active and tracking are absent from the fixture, so these three checks pin the
    // defaults 1.0, true and false.
    QCOMPARE(recipe.yieldQuantity, 1.0);
    QCOMPARE(recipe.active, true);
    QCOMPARE(recipe.inventoryTrackingEnabled, false);
    QCOMPARE(recipe.brandId, std::nullopt);
    QCOMPARE(recipe.version, 4);
    // Three entries are listed, but the bare 5 is not an object and is dropped, which leaves two.
    QCOMPARE(recipe.components.size(), 2);
    QCOMPARE(recipe.components.at(0).baseUnit, QStringLiteral("GRAM"));
    QCOMPARE(recipe.components.at(0).quantityBase, 12.5);
    QCOMPARE(recipe.components.at(0).triggerType, QStringLiteral("variation")); // not case-folded
    QCOMPARE(recipe.components.at(0).triggerReferenceId, std::optional<QString>(QStringLiteral("o7")));
    // A null trigger type is read as BASE_ITEM, and a missing reference stays absent rather than
    // becoming empty text.
    QCOMPARE(recipe.components.at(1).triggerType, QStringLiteral("BASE_ITEM"));
    QCOMPARE(recipe.components.at(1).triggerReferenceId, std::nullopt);
    QCOMPARE(recipe.copyWith(true).inventoryTrackingEnabled, true);
    QCOMPARE(recipe.copyWith(true).components.size(), 2);

    const InventoryRecipeConfiguration configuration = InventoryRecipeConfiguration::fromMap(recipeObject(R"({"itemId":"item-1","options":[
        {"triggerType":"variation","triggerReferenceId":"o7","groupId":"g1","groupName":"Size","optionName":"Large"},
        {"triggerType":"","triggerReferenceId":"x"},{"triggerType":"ADD_ON","triggerReferenceId":" "},
        {"triggerType":"ADD_ON","triggerReferenceId":"a1","selectionReferenceId":"  ","source":"template"}],
        "recipeValidation":{"status":"invalid","invalidComponents":[{"issueCode":"missing_option","triggerReferenceId":""}]}})"));
    // Of four options, the one with an empty trigger type and the one whose reference is a single
    // blank are dropped.
    QCOMPARE(configuration.options.size(), 2);
    // Unlike a recipe component's trigger type above, an option's type is upper-cased on reading.
    QCOMPARE(configuration.options.at(0).triggerType, QStringLiteral("VARIATION"));
    QCOMPARE(configuration.options.at(0).groupReferenceId, QStringLiteral("g1"));
    QCOMPARE(configuration.options.at(0).source, QStringLiteral("DIRECT"));
    // A selection id made of blanks counts as missing, so the trigger id "a1" takes its place.
    QCOMPARE(configuration.options.at(1).selectionReferenceId, QStringLiteral("a1"));
    QCOMPARE(configuration.options.at(1).source, QStringLiteral("TEMPLATE"));
    QCOMPARE(configuration.recipeValidation.status, QStringLiteral("INVALID"));
    QCOMPARE(configuration.recipeValidation.invalidComponents.at(0).issueCode, QStringLiteral("MISSING_OPTION"));
    QCOMPARE(configuration.recipeValidation.invalidComponents.at(0).triggerReferenceId, std::nullopt);
    // Here recipeValidation is an array instead of an object; it is read as if there were no
    // recipe, without an error.
    const InventoryRecipeConfiguration bare = InventoryRecipeConfiguration::fromMap(recipeObject(R"({"recipeValidation":[1]})"));
    QCOMPARE(bare.recipeValidation.status, QStringLiteral("NO_RECIPE"));
    QCOMPARE(bare.recipeValidation.recipeId, std::nullopt);
}

// Covers the item's nested lists. Option o7 is listed twice and keeps its first name, "Large".
// Upgrade group ug2 has no options and so becomes an option itself, labelled after its variation
// "Family", while the upgrade group without an id and the add-on with an empty id yield nothing.
void InventoryRecipeOptionsTest::readsTheItemsOwnOptions()
{
    // The order is part of the check: add-ons come first, then upgrades, then variations, although
    // the fixture starts with its variations.
    const QStringList rows = recipeRows(inventoryRecipeReferenceOptions(recipeObject(kRecipeItem)));
    // clang-format off
    const QStringList expected{
        QStringLiteral("ADD_ON|a1|a1|Add-on • Olives||Add-on|Olives"),
        QStringLiteral("ADD_ON|d1|d1|Dips • Garlic|cg1|Dips|Garlic"),
        QStringLiteral("UPGRADE|u1|u1|Extra cheese • Double|ug1|Extra cheese|Double"),
        QStringLiteral("UPGRADE|ug2|ug2|Family|ug2|Family|ug2"),
        QStringLiteral("VARIATION|c1|c1|Crust • Thin||Crust|Thin"),
        QStringLiteral("VARIATION|o7|o7|Size • Large|g1|Size|Large"),
        QStringLiteral("VARIATION|o8|o8|Size • Small|g1|Size|Small"),
        QStringLiteral("VARIATION|v9|v9|Variation • Family||Variation|Family"),
    };
    // clang-format on
    // "Sauces" lists "options" as a non-list before its "modifiers": the search ends there.
    QCOMPARE(rows, expected);
}

void InventoryRecipeOptionsTest::buildsOptionsFromTheConfiguration()
{
    // The first entry has no group id and gets g1 from the item, found through its selection id
    // o7. The second repeats type and trigger id canon-7, so it is dropped along with its group
    // name "Dup".
    const InventoryRecipeConfiguration configuration = InventoryRecipeConfiguration::fromMap(recipeObject(R"({"options":[
        {"triggerType":"VARIATION","triggerReferenceId":"canon-7","selectionReferenceId":"o7","groupName":"Size","optionName":"Large"},
        {"triggerType":"VARIATION","triggerReferenceId":"canon-7","groupName":"Dup"},
        {"triggerType":"ADD_ON","triggerReferenceId":"z9"},
        {"triggerType":"ADD_ON","triggerReferenceId":"s1","groupReferenceId":"own","optionName":"Mayo"},
        {"triggerType":"UPGRADE","triggerReferenceId":"o7"}]})"));
    // The item only fills gaps. z9 is unknown to it, so its id serves as name and label; s1 keeps
    // its own group id and, with no group name, is labelled just "Mayo".
    const QStringList rows = recipeRows(inventoryRecipeReferenceOptionsFromConfiguration(configuration, recipeObject(kRecipeItem)));
    // clang-format off
    const QStringList expected{
        QStringLiteral("ADD_ON|s1|s1|Mayo|own||Mayo"),
        QStringLiteral("ADD_ON|z9|z9|z9|||z9"),
        QStringLiteral("UPGRADE|o7|o7|o7|||o7"),     // o7 is a variation in the item's data, not an upgrade
        QStringLiteral("VARIATION|canon-7|o7|Size • Large|g1|Size|Large"),
    };
    // clang-format on
    QCOMPARE(rows, expected);
    // The item's own data never adds options the configuration leaves out.
    QVERIFY(inventoryRecipeReferenceOptionsFromConfiguration({}, recipeObject(kRecipeItem)).isEmpty());
}

void InventoryRecipeOptionsTest::matchesAndValidatesReferences_data()
{
    QTest::addColumn<QString>("type");
    // The marker is needed because empty text is a case of its own: a base item passes with no
    // reference but fails with an empty one.
    QTest::addColumn<QString>("reference"); // "~" stands for none
    QTest::addColumn<bool>("valid");
    QTest::newRow("base item without reference") << QStringLiteral("BASE_ITEM") << QStringLiteral("~") << true;
    QTest::newRow("base item with empty text") << QStringLiteral(" base_item ") << QString() << false;
    QTest::newRow("variation by trigger id, blanks") << QStringLiteral("VARIATION") << QStringLiteral(" canon-7 ") << true;
    QTest::newRow("variation by selection id") << QStringLiteral("variation") << QStringLiteral("o7") << true;
    // o7 is a known selection id, but only for a variation, so type and id have to match together.
    QTest::newRow("right id, wrong type") << QStringLiteral("ADD_ON") << QStringLiteral("o7") << false;
    QTest::newRow("variation without reference") << QStringLiteral("VARIATION") << QStringLiteral("~") << false;
    QTest::newRow("case matters") << QStringLiteral("VARIATION") << QStringLiteral("O7") << false;
}

void InventoryRecipeOptionsTest::matchesAndValidatesReferences()
{
    QFETCH(QString, type);
    QFETCH(QString, reference);
    // A row holding a null QString still gives an optional that has a value, which keeps it
    // distinct from the "~" rows.
    const std::optional<QString> ref = reference == u"~" ? std::nullopt : std::optional<QString>(reference);
    const QList<InventoryRecipeReferenceOption> options{recipeOption("VARIATION", "canon-7", "g1", "Size", "o7")};
    // QTEST compares the result with the current row's "valid" column. The single option has
    // different trigger and selection ids, canon-7 and o7, so rows can match through either.
    QTEST(inventoryRecipeComponentHasValidReference(options, ref, type), "valid");
    QVERIFY(!options.first().matchesReference(QStringLiteral("  ")));
}

void InventoryRecipeOptionsTest::findsDuplicatesAndMissingRelations()
{
    // Keys are ingredient, type and reference after trimming and upper-casing the type. Entries 1,
    // 3 and 5 all become i1:VARIATION:o7, yet the key is reported once. Entries 2 and 4 both
    // become i1:BASE_ITEM: because a base item's reference is left out of the key.
    const QList<bj::object> components = recipeObjects(R"([
        {"ingredientId":"i1","triggerType":"VARIATION","triggerReferenceId":"o7"},
        {"ingredientId":"i1","triggerType":"BASE_ITEM","triggerReferenceId":"ignored"},
        {"ingredientId":" i1","triggerType":"variation","triggerReferenceId":"o7 "},
        {"ingredientId":"i1","triggerType":"BASE_ITEM"},
        {"ingredientId":"i1","triggerType":"VARIATION","triggerReferenceId":"o7"},
        {"ingredientId":"i2","triggerType":"ADD_ON","triggerReferenceId":"sel-a"}])");
    QCOMPARE(duplicateInventoryRecipeComponentKeys(components),
             (QStringList{QStringLiteral("i1:VARIATION:o7"), QStringLiteral("i1:BASE_ITEM:")}));

    // The first option is used by a component directly and the second through its selection id
    // sel-a. The last has the used id o7 but as an add-on, so the variation component does not
    // cover it.
    const QList<InventoryRecipeReferenceOption> options{
        recipeOption("VARIATION", "o7", "g1", "Size"), recipeOption("ADD_ON", "canon-a", "g2", "Sauces", "sel-a"),
        recipeOption("UPGRADE", "u1", "ug1", "Cheese"), recipeOption("ADD_ON", "o7", "g2", "Sauces")};
    const QList<InventoryRecipeReferenceOption> missing = missingInventoryRecipeRelations(components, options);
    // The two uncovered options come back in the order of the options list: u1, then the add-on
    // o7.
    QCOMPARE(missing.size(), 2);
    QCOMPARE(missing.at(0).triggerReferenceId, QStringLiteral("u1"));
    QCOMPARE(missing.at(1).triggerType, QStringLiteral("ADD_ON"));
    QCOMPARE(missing.at(1).triggerReferenceId, QStringLiteral("o7"));
}

void InventoryRecipeOptionsTest::sharesSuggestionsWithinAGroup_data()
{
    QTest::addColumn<QString>("a"); // "TYPE|id|group id|group name"
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("shares");
    // This is the expected key of option a alone. It uses the group id when there is one and
    // otherwise the group name, trimmed and lower-cased.
    QTest::addColumn<QString>("scopeKey");
    // clang-format off
    QTest::newRow("add-ons never") << QStringLiteral("ADD_ON|a1|g2|Sauces") << QStringLiteral("ADD_ON|a2|g2|Sauces") << false << QStringLiteral("ADD_ON:id:g2");
    // The group names differ on purpose: the shared id g1 is enough.
    QTest::newRow("variations of one group") << QStringLiteral("VARIATION|o1|g1|Size") << QStringLiteral("VARIATION|o2|g1|Other") << true << QStringLiteral("VARIATION:id:g1");
    QTest::newRow("not its own sibling") << QStringLiteral("VARIATION|o1|g1|Size") << QStringLiteral("VARIATION|o1|g1|Size") << false << QStringLiteral("VARIATION:id:g1");
    QTest::newRow("upgrades by name, any case") << QStringLiteral("UPGRADE|u1||Extra Cheese ") << QStringLiteral("UPGRADE|u2||extra cheese") << true << QStringLiteral("UPGRADE:name:extra cheese");
    QTest::newRow("same group id, other type") << QStringLiteral("VARIATION|o1|g1|Size") << QStringLiteral("UPGRADE|u1|g1|Size") << false << QStringLiteral("VARIATION:id:g1");
    // clang-format on
}

void InventoryRecipeOptionsTest::sharesSuggestionsWithinAGroup()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    // Splitting keeps empty parts, so "UPGRADE|u1||Extra Cheese " yields an empty group id at
    // index 2. A row needs all three bars, since at() requires a valid index.
    const auto option = [](const QString &row) {
        const QStringList p = row.split(u'|');
        InventoryRecipeReferenceOption o;
        o.triggerType = p.at(0);
        o.triggerReferenceId = o.selectionReferenceId = p.at(1);
        o.groupReferenceId = p.at(2);
        o.groupName = p.at(3);
        return o;
    };
    QTEST(option(a).sharesIngredientSuggestionScopeWith(option(b)), "shares");
    QTEST(option(a).ingredientSuggestionScopeKey(), "scopeKey");
}

void InventoryRecipeOptionsTest::mergesTrackingFlags()
{
    const QList<InventoryRecipe> recipes{
        InventoryRecipe::fromMap(recipeObject(R"({"itemId":"m1","inventoryTrackingEnabled":false})")),
        InventoryRecipe::fromMap(recipeObject(R"({"itemId":"m2","inventoryTrackingEnabled":true})")),
        InventoryRecipe::fromMap(recipeObject(R"({"itemId":"m3","inventoryTrackingEnabled":true})")),
        InventoryRecipe::fromMap(recipeObject(R"({"itemId":"m4","inventoryTrackingEnabled":true})"))};
    // The items cover a flag given as text, a missing flag, a null flag, one id listed twice with
    // and without blanks, and an empty id.
    const QList<bj::object> items = recipeObjects(R"([
        {"id":"m1","inventoryTrackingEnabled":"1"},
        {"id":"m2"},
        {"id":"m3","inventoryTrackingEnabled":null},
        {"id":" m4 ","inventoryTrackingEnabled":false},{"id":"m4","inventoryTrackingEnabled":true},
        {"id":"","inventoryTrackingEnabled":true}])");
    // The result follows the recipes, not the items: four recipes in, four out in the same order,
    // and the item with the empty id adds nothing.
    const QList<InventoryRecipe> merged = inventoryRecipesWithMenuItemTracking(items, recipes);
    QCOMPARE(merged.size(), 4);
    // The item's text "1" reads as true and overrides the recipe's own false.
    QCOMPARE(merged.at(0).inventoryTrackingEnabled, true);
    QCOMPARE(merged.at(1).inventoryTrackingEnabled, true);  // no flag on the item: the recipe's own
    QCOMPARE(merged.at(2).inventoryTrackingEnabled, false); // present but null: unreadable is false
    QCOMPARE(merged.at(3).inventoryTrackingEnabled, true);  // the later item wins
    QCOMPARE(merged.at(3).itemId, QStringLiteral("m4"));
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file
// instead of a header.
KORVELIN_TEST(InventoryRecipeOptionsTest)

#include "inventory_recipe_options_test.moc"
