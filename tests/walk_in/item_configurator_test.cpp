/*
 * Checks the path of a menu choice from JSON to the order: an item is parsed into option groups,
 * the configurator state takes taps on them, and submit turns a valid selection into a basket line
 * with a key, a unit price and a quantity. Basket functions then add, replace and recount such
 * lines by key, and further functions compare a line with the current menu and write it as an
 * order item. The first variation group and the add-ons reach the order, later variation groups do
 * not, and several tests pin that rule from different sides.
 */
#include "support/test_registry.h"

#include "screen_models/walk_in/item_configurator_state.h"
#include "screen_models/walk_in/walk_in_submission.h"

#include <QTest>

using namespace walkin;

namespace {

// Base 1,000 at 10 % off; a size that replaces the base, a crust priced in full, dips with
// three defaults of which two fit, and a required topping pair.
const QByteArray kConfiguratorPizza = R"({"id":"pz","name":"Pizza","basePrice":1000,"discountPercent":10,
 "variationGroups":[
  {"id":"size","title":"Size","options":[{"id":"s","name":"Small"},{"id":"l","name":"Large","price":1200}]},
  {"id":"crust","title":"Crust","options":[{"id":"thin","name":"Thin","price":1000},{"id":"pan","name":"Pan","price":1100}]}],
 "addOnGroups":[
  {"id":"dips","title":"Dips","maxSelections":2,"options":[{"id":"d1","name":"Garlic","price":150,"default":true},
   {"id":"d2","name":"Mint","price":50,"default":true},{"id":"d3","name":"Chilli","price":40,"default":true}]},
  {"id":"top","title":"Toppings","minSelections":2,"options":[{"id":"t1","name":"Olives","price":0},{"id":"t2","name":"Corn"}]}]})";

// The branch sells it at 380; a size that replaces the base, a spice level priced in full
// (Mild 30 under the base) and extras on top.
const QByteArray kConfiguratorKarahi = R"({"id":"ck","name":"Chicken Karahi","price":380,
 "variationGroups":[
  {"id":"size","title":"Size","selectionType":"SINGLE","minSelections":1,"maxSelections":1,
   "variations":[{"id":"half","name":"Half","price":350,"isDefault":true},{"id":"full","name":"Full","price":650}]},
  {"id":"spice","title":"Spice level","selectionType":"SINGLE","minSelections":1,"maxSelections":1,
   "variations":[{"id":"mild","name":"Mild","price":350},{"id":"hot","name":"Extra hot","price":380}]}],
 "addOnGroups":[{"id":"extras","name":"Extras","selectionType":"MULTI","minSelect":0,"maxSelect":3,
   "options":[{"id":"raita","name":"Raita","price":80},{"id":"naan","name":"Extra naan","price":50}]}]})";

// A first variation group that would take several choices.
const QByteArray kConfiguratorToppings = R"({"id":"pz","name":"Pizza","price":1000,
 "variationGroups":[{"id":"top","title":"Topping","selectionType":"MULTI",
   "options":[{"id":"olives","name":"Olives","priceDelta":100},{"id":"corn","name":"Corn","priceDelta":60}]}]})";

// Parses one menu item. The text must hold a JSON object, as the parse result is used without a
// check; a broken fixture is a mistake in the test, not a case under test.
WalkInMenuItem configuratorItem(const QByteArray &text = kConfiguratorPizza)
{
    return WalkInMenuItem::fromMap(parseJson(text)->as_object());
}

// The reference points into the item, so the item has to outlive it; a temporary may not be passed
// and the result kept. An unknown id aborts the run through qFatal, which does not return, so no
// fallback value is needed.
const WalkInOptionGroup &configuratorGroup(const WalkInMenuItem &item, const QString &id)
{
    for (const WalkInOptionGroup &group : item.optionGroups) {
        if (group.id == id)
            return group;
    }
    qFatal("no group");
}

WalkInOption configuratorOption(const WalkInMenuItem &item, const QString &groupId, const QString &id)
{
    for (const WalkInOption &option : configuratorGroup(item, groupId).options) {
        if (option.id == id)
            return option;
    }
    qFatal("no option");
}

// Writes each line as its key, an x and its quantity, such as i::a|bx2, so one comparison covers
// the lines' order, identity and count.
QStringList configuratorKeys(const QList<WalkInCartLine> &lines)
{
    QStringList keys;
    for (const WalkInCartLine &line : lines)
        keys << line.key + u'x' + QString::number(line.quantity);
    return keys;
}

} // namespace

class ItemConfiguratorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startSelectionPriceAndRules();
    void editingStartsFromTheLine();
    void basketOperations();
    void lineRecheck_data();
    void lineRecheck();
    void orderItemAndLabels();
    void theBasketPricesWhatTheOrderCarries_data();
    void theBasketPricesWhatTheOrderCarries();
    void choicesTheOrderCannotCarryAreRefused();
};

void ItemConfiguratorTest::startSelectionPriceAndRules()
{
    const WalkInMenuItem pizza = configuratorItem();
    ItemConfiguratorState state(pizza);
    // No defaults in a single-select group: its first option; two of three default dips.
    QCOMPARE(state.selectedIds(QStringLiteral("size")), QSet<QString>{QStringLiteral("s")});
    QCOMPARE(state.selectedIds(QStringLiteral("dips")), (QSet<QString>{QStringLiteral("d1"), QStringLiteral("d2")}));
    // Both toppings are required and none is a default, so the fresh state is not yet valid and
    // submit gives nothing.
    QCOMPARE(state.validationMessage(), std::optional<QString>(QStringLiteral("Choose 2 Toppings options")));
    QVERIFY(!state.submit());

    const WalkInOptionGroup &dips = configuratorGroup(pizza, QStringLiteral("dips"));
    const WalkInOptionGroup &toppings = configuratorGroup(pizza, QStringLiteral("top"));
    state.toggleOption(dips, configuratorOption(pizza, QStringLiteral("dips"), QStringLiteral("d3"))); // full: ignored
    QCOMPARE(state.selectedIds(QStringLiteral("dips")).size(), 2);
    // Tapping a chosen dip takes it out, leaving garlic alone; the price and key below rest on
    // that.
    state.toggleOption(dips, configuratorOption(pizza, QStringLiteral("dips"), QStringLiteral("d2")));
    state.toggleOption(toppings, configuratorOption(pizza, QStringLiteral("top"), QStringLiteral("t1")));
    state.toggleOption(toppings, configuratorOption(pizza, QStringLiteral("top"), QStringLiteral("t2")));
    // In the single-select size group a tap swaps the choice: Large takes the place of Small.
    state.toggleOption(configuratorGroup(pizza, QStringLiteral("size")),
                       configuratorOption(pizza, QStringLiteral("size"), QStringLiteral("l")));
    QCOMPARE(state.validationMessage(), std::nullopt);
    // Large replaces the discounted base (1,200), garlic adds 150; the crust, a second variation
    // group, is never chosen at the counter.
    QCOMPARE(state.unitPrice(), qint64(1350));
    QVERIFY(state.selectedIds(QStringLiteral("crust")).isEmpty());
    state.toggleOption(configuratorGroup(pizza, QStringLiteral("crust")),
                       configuratorOption(pizza, QStringLiteral("crust"), QStringLiteral("pan")));
    QVERIFY(state.selectedIds(QStringLiteral("crust")).isEmpty());
    // A quantity below one is raised to one, as the submitted line shows.
    state.setQuantity(0);
    const std::optional<WalkInCartLine> line = state.submit();
    QVERIFY(line);
    QCOMPARE(line->quantity, 1);
    // The key lists the chosen ids sorted, not in tapping order: l was tapped last and still
    // stands before t1 and t2.
    QCOMPARE(line->key, QStringLiteral("pz::d1|l|t1|t2"));
    QCOMPARE(line->unitPrice, qint64(1350));

    // Without a replacing option the discount applies: 900 + pan's 100.
    QCOMPARE(unitPriceFor(pizza, {configuratorOption(pizza, QStringLiteral("crust"), QStringLiteral("pan"))}),
             qint64(1000));
    // A group that wants exactly one choice is named without a count in the message, and one with
    // no options has no first option to start from.
    const WalkInMenuItem single = configuratorItem(R"({"id":"x","variationGroups":[{"id":"g","title":"Size",)"
                                                   R"("maxSelections":1,"minSelections":1,"options":[]}]})");
    QCOMPARE(ItemConfiguratorState(single).validationMessage(), std::optional<QString>(QStringLiteral("Choose Size")));
}

// A line being edited seeds the state with its own quantity and options, but just when it belongs
// to the item shown.
void ItemConfiguratorTest::editingStartsFromTheLine()
{
    const WalkInMenuItem pizza = configuratorItem();
    WalkInCartLine line;
    line.item = pizza;
    line.quantity = 3;
    line.options = {configuratorOption(pizza, QStringLiteral("size"), QStringLiteral("l")),
                    configuratorOption(pizza, QStringLiteral("dips"), QStringLiteral("d3"))};
    ItemConfiguratorState state(pizza, line);
    QCOMPARE(state.quantity(), 3);
    QCOMPARE(state.selectedIds(QStringLiteral("size")), QSet<QString>{QStringLiteral("l")});
    // A chosen dip is kept instead of the defaults.
    QCOMPARE(state.selectedIds(QStringLiteral("dips")), QSet<QString>{QStringLiteral("d3")});
    line.item.id = QStringLiteral("other");
    QCOMPARE(ItemConfiguratorState(pizza, line).quantity(), 1);
}

void ItemConfiguratorTest::basketOperations()
{
    WalkInCartLine a;
    a.key = QStringLiteral("i::a|b");
    a.quantity = 1;
    a.unitPrice = 100;
    WalkInCartLine b = a;
    b.key = QStringLiteral("i::");
    b.quantity = 2;
    b.unitPrice = 40;
    // The options come in as b, a and the key reads a|b, so the same choices in another order fall
    // on the same line.
    QCOMPARE(lineKeyFor(QStringLiteral("i"), {WalkInOption{QStringLiteral("b")}, WalkInOption{QStringLiteral("a")}}),
             a.key);

    // The second a raises the first line to 2 and adds no new one; totals are then 2 + 2 = 4
    // pieces and 2 x 100 + 2 x 40 = 280.
    QList<WalkInCartLine> lines = addCartLine(addCartLine(addCartLine({}, a), b), a);
    QCOMPARE(configuratorKeys(lines), (QStringList{QStringLiteral("i::a|bx2"), QStringLiteral("i::x2")}));
    QCOMPARE(cartQty(lines), qint64(4));
    QCOMPARE(cartTotal(lines), qint64(280));

    // An edit into a new configuration keeps its place; into an existing one it merges.
    WalkInCartLine c = a;
    c.key = QStringLiteral("i::c");
    c.quantity = 5;
    // The edited line's quantity replaces the old one: 5, not 2 + 5.
    lines = replaceCartLine(lines, a.key, c);
    QCOMPARE(configuratorKeys(lines), (QStringList{QStringLiteral("i::cx5"), QStringLiteral("i::x2")}));
    WalkInCartLine intoB = b;
    intoB.quantity = 1;
    // b is already in the basket, so its 2 and the edited 1 become one line of 3 and the line
    // under c's key goes away.
    lines = replaceCartLine(lines, c.key, intoB);
    QCOMPARE(configuratorKeys(lines), QStringList{QStringLiteral("i::x3")});

    lines = changeLineQty(lines, QStringLiteral("missing"), -1);
    QCOMPARE(configuratorKeys(lines), QStringList{QStringLiteral("i::x3")});
    // 3 - 2 leaves 1, and 1 - 1 reaches 0, which removes the line instead of keeping it at zero.
    lines = changeLineQty(changeLineQty(lines, b.key, -2), b.key, -1);
    QVERIFY(lines.isEmpty());
    QVERIFY(removeLine(addCartLine({}, a), a.key).isEmpty());
}

// Each row is the menu at the time of the check. The first four derive from the item the line was
// configured with, so each failure has one cause.
void ItemConfiguratorTest::lineRecheck_data()
{
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<bool>("valid");
    const QByteArray base = R"({"id":"pz","name":"Pizza","basePrice":950,"variationGroups":[{"id":"size","title":"Size",)"
                            R"("options":[{"id":"l","name":"Large","priceDelta":0}]}]})";
    QTest::newRow("unchanged") << base << true;
    QTest::newRow("price went up") << QByteArray(base).replace("950", "1000") << false;
    QTest::newRow("option gone") << QByteArray(base).replace(R"("id":"l")", R"("id":"m")") << false;
    QTest::newRow("no longer orderable") << QByteArray(base).replace(R"("id":"pz")", R"("id":"pz","active":false)")
                                         << false;
    // The price differs here as well, 1 against 950, but without option groups it is not compared.
    QTest::newRow("without option data only the item counts")
        << QByteArray(R"({"id":"pz","name":"Pizza","basePrice":1})") << true;
}

void ItemConfiguratorTest::lineRecheck()
{
    QFETCH(QByteArray, current);
    QFETCH(bool, valid);
    const WalkInMenuItem configured = configuratorItem(
        R"({"id":"pz","name":"Pizza","basePrice":950,"variationGroups":[{"id":"size","title":"Size",)"
        R"("options":[{"id":"l","name":"Large","priceDelta":0}]}]})");
    ItemConfiguratorState state(configured);
    // The result can be dereferenced because the size group starts on its first option, Large, so
    // the selection is valid from the outset.
    const WalkInCartLine line = *state.submit();
    QCOMPARE(line.unitPrice, qint64(950));
    QCOMPARE(lineMatchesCatalog(line, configuratorItem(current)), valid);
    QVERIFY(!lineMatchesCatalog(line, std::nullopt));
    QCOMPARE(menuChangedMessage(line),
             QStringLiteral("The menu changed. Review \"Pizza\" in your basket before continuing."));
}

void ItemConfiguratorTest::orderItemAndLabels()
{
    const WalkInMenuItem pizza = configuratorItem();
    WalkInCartLine line;
    line.item = pizza;
    line.quantity = 2;
    // Built by hand and not through the state, which would refuse the crust; the last option
    // belongs to no group of the pizza.
    line.options = {configuratorOption(pizza, QStringLiteral("size"), QStringLiteral("l")),
                    configuratorOption(pizza, QStringLiteral("crust"), QStringLiteral("pan")),
                    configuratorOption(pizza, QStringLiteral("dips"), QStringLiteral("d1")),
                    configuratorOption(pizza, QStringLiteral("dips"), QStringLiteral("d3")),
                    WalkInOption{QStringLiteral("old"), QStringLiteral("Extra cheese")}};
    // Large becomes the variation id and the two dips the add-on ids; Pan and the unknown option
    // are left out.
    QCOMPARE(writeJson(lineToOrderItem(line)),
             QByteArray(R"({"itemId":"pz","quantity":2,"variationId":"l","addOnModifierIds":["d1","d3"],)"
                        R"("redemptionType":"REGULAR"})"));
    QCOMPARE(variationLabels(line), (QStringList{QStringLiteral("Size: Large"), QStringLiteral("Crust: Pan"), QStringLiteral("Dips: Garlic, Chilli"), QStringLiteral("Extra cheese")}));
    line.options.clear();
    QVERIFY(variationLabels(line).isEmpty());
    QCOMPARE(writeJson(lineToOrderItem(line)),
             QByteArray(R"({"itemId":"pz","quantity":2,"variationId":null,"addOnModifierIds":[],)"
                        R"("redemptionType":"REGULAR"})"));
}

// Taps name a group and an option. Half is already the default, and tapping it again keeps it
// chosen; its 350 replaces the branch price of 380.
void ItemConfiguratorTest::theBasketPricesWhatTheOrderCarries_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QStringList>("taps"); // group/option
    QTest::addColumn<qint64>("unitPrice");
    QTest::addColumn<QByteArray>("orderItem");
    QTest::addColumn<QStringList>("labels");
    // clang-format off
    QTest::newRow("half, tapping a spice level") << kConfiguratorKarahi << QStringList{"size/half", "spice/mild"} << qint64(350)
        << QByteArray(R"({"itemId":"ck","quantity":1,"variationId":"half","addOnModifierIds":[],"redemptionType":"REGULAR"})")
        << QStringList{"Size: Half"};
    // 650 for full plus 50 for naan; mild's 350 is 30 under the base and would have made it 670
    // had the tap counted.
    QTest::newRow("full and naan, tapping a spice level") << kConfiguratorKarahi << QStringList{"size/full", "spice/mild", "extras/naan"} << qint64(700)
        << QByteArray(R"({"itemId":"ck","quantity":1,"variationId":"full","addOnModifierIds":["naan"],"redemptionType":"REGULAR"})")
        << QStringList{"Size: Full", "Extras: Extra naan"};
    // Olives adds 100 to 1,000. Corn's tap changes nothing although the group says MULTI, as the
    // order has one variation id.
    QTest::newRow("one choice of a multi-select variation group") << kConfiguratorToppings << QStringList{"top/olives", "top/corn"} << qint64(1100)
        << QByteArray(R"({"itemId":"pz","quantity":1,"variationId":"olives","addOnModifierIds":[],"redemptionType":"REGULAR"})")
        << QStringList{"Topping: Olives"};
    // clang-format on
}

// The counter's line, its labels and the order item it becomes hold the same choices, so the
// basket's price is the price of what the order carries.
void ItemConfiguratorTest::theBasketPricesWhatTheOrderCarries()
{
    QFETCH(QByteArray, item);
    QFETCH(QStringList, taps);
    QFETCH(qint64, unitPrice);
    QFETCH(QByteArray, orderItem);
    QFETCH(QStringList, labels);
    const WalkInMenuItem menuItem = configuratorItem(item);
    ItemConfiguratorState state(menuItem);
    // A tap such as size/half splits into group and option id; as_const keeps the loop from
    // detaching the list.
    for (const QString &tap : std::as_const(taps)) {
        const QString group = tap.section(u'/', 0, 0);
        state.toggleOption(configuratorGroup(menuItem, group), configuratorOption(menuItem, group, tap.section(u'/', 1)));
    }
    QCOMPARE(state.validationMessage(), std::nullopt);
    const std::optional<WalkInCartLine> line = state.submit();
    QVERIFY(line);
    QCOMPARE(line->unitPrice, unitPrice);
    const bj::object sent = lineToOrderItem(*line);
    QCOMPARE(writeJson(sent), orderItem);
    QCOMPARE(variationLabels(*line), labels);
    // Priced again from the ids the order item names alone: the same amount.
    QList<WalkInOption> carried;
    // Walks all groups, the later variation ones included, so an id wrongly sent for them would
    // change the price.
    for (const WalkInOptionGroup &group : menuItem.optionGroups) {
        for (const WalkInOption &option : group.options) {
            if (orderItemSelectionIds(sent).contains(option.id))
                carried.append(option);
        }
    }
    QCOMPARE(unitPriceFor(menuItem, carried), unitPrice);
    QVERIFY(lineMatchesCatalog(*line, menuItem));
}

// A line holding a choice the order would drop does not pass the check before sending, and an
// order opened for editing takes only what it can send again.
void ItemConfiguratorTest::choicesTheOrderCannotCarryAreRefused()
{
    const WalkInMenuItem karahi = configuratorItem(kConfiguratorKarahi);
    WalkInCartLine line;
    line.item = karahi;
    line.options = {configuratorOption(karahi, QStringLiteral("size"), QStringLiteral("half")),
                    configuratorOption(karahi, QStringLiteral("spice"), QStringLiteral("mild"))};
    // Key and price are set to what the line's own options give, so the check can fail for no
    // other reason than the spice level.
    line.key = lineKeyFor(karahi.id, line.options);
    line.unitPrice = unitPriceFor(karahi, line.options);
    // Half brings the price to 350 and mild takes off 380 - 350 = 30. The order would carry half
    // alone, at 350.
    QCOMPARE(line.unitPrice, qint64(320));
    QVERIFY(!lineMatchesCatalog(line, karahi));

    const bj::object ordered = parseJson(R"({"itemId":"ck","variationId":"full","variation":{"name":"Half"},)"
                                         R"("selectedOptions":[{"name":"Mild"}],"addOnModifierIds":["naan"]})")
                                   ->as_object();
    QStringList names;
    for (const WalkInOption &option : orderItemSelectedOptions(karahi, ordered))
        names << option.name;
    // The size id wins over the differing size name, Mild is dropped because its group cannot be
    // sent back, and naan is found by its add-on id.
    QCOMPARE(names, (QStringList{QStringLiteral("Full"), QStringLiteral("Extra naan")}));
}

KORVELIN_TEST(ItemConfiguratorTest)
#include "item_configurator_test.moc"
