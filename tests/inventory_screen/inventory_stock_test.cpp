/*
 * Tests stock movements, counts, transfers and low-stock thresholds on three levels. The first
 * class feeds the form objects plain lists and checks the choices they offer and the request lines
 * they build, with no server involved. The second passes such lines to the screen model over a
 * fake back end and checks the bodies sent, the reload afterwards and what is queued when the
 * network fails. The third opens the real screen and works its dialogs with clicks and key
 * presses. The two classes with a back end share process-wide services, so their init() and
 * cleanup() must attach and detach the same things in matching order.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "platform/connectivity_watch.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "screen_models/inventory/inventory_stock_forms.h"
#include "screens/inventory/inventory_ingredients_tab.h"
#include "screens/inventory/inventory_movement_parts.h"
#include "screens/inventory/inventory_stock_dialogs.h"
#include "screens/inventory/inventory_stock_tab.h"
#include "screens/inventory/inventory_sync_parts.h"
#include "screens/inventory_screen.h"
#include "services/branch_service.h"
#include "services/inventory_sync_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "screens/inventory/stock_movement_fields_layout.h"

#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// This id appears in the branch list reply, in the selected branch and in the URLs from
// stockPath(), which have to agree for a request to find its reply.
const QString kStockBranch = QStringLiteral("6f1c2a4e-0b7d-4c1e-9a53-1d2e3f4a5b6c");
const QString kStockBrandA = QStringLiteral("a0000000-0000-4000-8000-00000000000a");
const QString kStockBrandB = QStringLiteral("b0000000-0000-4000-8000-00000000000b");
const QByteArray kStockInv = "/api/v1/admin/inventory";

QByteArray stockPath(const char *tail)
{
    return QByteArray(kStockInv + "/branches/" + kStockBranch.toUtf8() + tail);
}

// Fills only the fields the forms need; thresholds and the SKU keep their defaults. The version
// matters because movement and transfer lines send it back as expectedVersion.
InventoryStockBalance stockBalance(const QString &id, const QString &name, const QString &unit, double onHand,
                                   qint64 version)
{
    InventoryStockBalance balance;
    balance.ingredientId = id;
    balance.ingredientName = name;
    balance.baseUnit = unit;
    balance.onHandQuantity = onHand;
    balance.version = version;
    return balance;
}

// Flour (brand A), Eggs (no brand), Cheese (brand B).
QList<InventoryStockBalance> stockThree()
{
    // The versions differ, so a line that took its version from the wrong balance would show. Eggs
    // have seven decimals on hand to make the rounding in the count form visible.
    return {stockBalance(QStringLiteral("i1"), QStringLiteral("Flour"), QStringLiteral("GRAM"), 12.5, 4),
            stockBalance(QStringLiteral("i2"), QStringLiteral("Eggs"), QStringLiteral("DOZEN"), 30.1234567, 2),
            stockBalance(QStringLiteral("i3"), QStringLiteral("Cheese"), QStringLiteral("GRAM"), 5, 1)};
}

// Pairs the ids from stockThree() with brands. The forms get the brand from this catalog, not from
// the balance, which is why a balance alone is not enough for a transfer.
QList<InventoryIngredient> stockIngredients()
{
    QList<InventoryIngredient> out;
    for (const auto &[id, brand] : QList<std::pair<QString, std::optional<QString>>>{
             {QStringLiteral("i1"), kStockBrandA}, {QStringLiteral("i2"), std::nullopt}, {QStringLiteral("i3"), kStockBrandB}}) {
        InventoryIngredient ingredient;
        ingredient.id = id;
        ingredient.brandId = brand;
        out.append(ingredient);
    }
    return out;
}

// An empty brand leaves the key out of the map, which is how a branch without a brand looks in a
// server reply.
Branch stockBranch(const QString &id, const QString &brand)
{
    bj::object map;
    map["id"] = jstr(id);
    map["name"] = jstr(QStringLiteral("Branch ") + id);
    if (!brand.isEmpty())
        map["brandId"] = jstr(brand);
    return Branch::fromApi(map);
}

// The lambda keeps its own copy of the list, so the form can go on asking for the stock after the
// caller's list is gone, and gets the same answer each time.
InventoryStockSource stockSourceOf(const QList<InventoryStockBalance> &stock)
{
    return [stock] { return stock; };
}

QStringList stockIds(const QList<InventoryStockBalance> &balances)
{
    QStringList ids;
    for (const InventoryStockBalance &balance : balances)
        ids.append(balance.ingredientId);
    return ids;
}

// Turns the result into text for comparing. "none" means the form refused to build lines, which an
// empty JSON array would not tell apart from a request with no lines.
QByteArray stockLinesText(const std::optional<bj::array> &lines)
{
    return lines ? writeJson(*lines) : QByteArray("none");
}

QCoro::Task<QList<bj::object>> stockNoItems(QString, QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

QCoro::Task<QList<bj::object>> stockNoCategories(QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

// The inventory screen on a desktop-sized window over the fake back end, its menu empty.
struct StockScreen {
    // The window must stay the first member: members are initialised in declaration order, and the
    // navigator's initialiser takes the window's address as its parent.
    QWidget window;
    InventoryScreenModel *model = new InventoryScreenModel;
    AppNavigator *navigator = new AppNavigator(&window);
    InventoryScreen *screen = nullptr;

    StockScreen()
    {
        // The form factor is a global setting that outlives this struct. The view test's cleanup()
        // is what takes it back.
        FormFactorRules::setForced(FormFactor::desktop);
        window.resize(1280, 860);
        navigator->setGeometry(0, 0, 1280, 860);
        InventoryScreenModel::MenuSource menu;
        menu.items = stockNoItems;
        menu.categories = stockNoCategories;
        model->setMenuSource(std::move(menu));
        screen = new InventoryScreen(model, nullptr);
        // The model was created without an owner; from here on it is destroyed together with the
        // screen.
        model->setParent(screen);
        navigator->push(screen);
        window.show();
        // Loading begins last, with the screen already built on the model and shown. The
        // constructor doesn't wait for the replies, so a test has to poll for the "ready" state
        // itself.
        model->start();
    }
};

} // namespace

// The dialogs' inputs without a server: choices, lines, hand-over types, brand scopes.
class InventoryStockFormsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void movementChoicesNeverRepeat();
    void movementLines_data();
    void movementLines();
    void countLines();
    void transferOpening_data();
    void transferOpening();
    void transferChoicesAndSave();
    void thresholdsAndLayoutWidths();
    void cardsRepaintedAtAnotherWidth();
};

void InventoryStockFormsTest::movementChoicesNeverRepeat()
{
    // An empty type stands for the default, which the next check shows to be a receipt.
    InventoryMovementForm form(stockSourceOf(stockThree()), stockThree().first(), QString());
    QCOMPARE(form.type(), QStringLiteral("RECEIPT"));
    // The form must keep at least one line, so a single line offers no removal.
    QVERIFY(!form.canRemoveLines());
    form.addLine();
    form.addLine();
    // Each added line took a balance that no other line held. With three balances and three lines
    // nothing is left, and adding stops.
    QCOMPARE(form.lines().size(), 3);
    QVERIFY(!form.canAddLine());
    for (int line = 0; line < 3; ++line)
        QCOMPARE(stockIds(form.choicesFor(line)), QStringList{form.lines().at(line).balance.ingredientId});
    // A removed line gives its ingredient back to the others.
    form.removeLine(1);
    QCOMPARE(stockIds(form.choicesFor(0)), (QStringList{QStringLiteral("i1"), QStringLiteral("i2")}));
    form.chooseIngredient(0, QStringLiteral("i3")); // held by line 1: refused
    QCOMPARE(form.lines().first().balance.ingredientId, QStringLiteral("i1"));
    form.setQuantityText(0, QStringLiteral("2"));
    form.chooseIngredient(0, QStringLiteral("i2"));
    QCOMPARE(form.lines().first().balance.ingredientId, QStringLiteral("i2"));
    // Changing the ingredient of a movement line keeps the typed quantity, unlike the count form,
    // which fills in the new balance.
    QCOMPARE(form.lines().first().quantityText, QStringLiteral("2"));
    // "Stock count" hands over instead of becoming the type.
    QVERIFY(!form.chooseType(QStringLiteral("WASTE")));
    // chooseType() returns true only where the dialog has to give way to another one. The form
    // keeps WASTE as its type, so it is never in a state it can't save.
    QVERIFY(form.chooseType(QStringLiteral("STOCK_COUNT")));
    QVERIFY(form.handOver());
    QCOMPARE(form.type(), QStringLiteral("WASTE"));
}

void InventoryStockFormsTest::movementLines_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("cost");
    // canSave and lines belong together: where saving is refused, the form must also refuse to
    // build request lines, written here as "none".
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<QByteArray>("lines");
    // The line expected from each type that sends no cost: the unitCostMinor key is missing
    // altogether, not zero.
    const QByteArray plain = R"([{"ingredientId":"i1","quantity":2.5,"unit":"GRAM","expectedVersion":4}])";
    // clang-format off
    QTest::newRow("receipt with a cost") << "RECEIPT" << "2.5" << "12.50" << true
        << QByteArray(R"([{"ingredientId":"i1","quantity":2.5,"unit":"GRAM","unitCostMinor":1250.0,"expectedVersion":4}])");
    // A cost may contain grouping commas, and a part smaller than a hundredth is kept: 1,250.555
    // times 100 is 125055.5.
    QTest::newRow("receipt, grouped cost, paisa fraction") << "RECEIPT" << "2.5" << "1,250.555" << true
        << QByteArray(R"([{"ingredientId":"i1","quantity":2.5,"unit":"GRAM","unitCostMinor":125055.5,"expectedVersion":4}])");
    // A cost made of spaces counts as not given, so the receipt is still valid.
    QTest::newRow("receipt without a cost") << "RECEIPT" << "2.5" << "  " << true << plain;
    QTest::newRow("receipt, negative cost") << "RECEIPT" << "2.5" << "-1" << false << QByteArray("none");
    QTest::newRow("receipt, infinite cost") << "RECEIPT" << "2.5" << "Infinity" << false << QByteArray("none");
    // The same -1 that blocks a receipt does no harm here, because the cost is only read while the
    // type is RECEIPT.
    QTest::newRow("waste ignores a hidden cost") << "WASTE" << "2.5" << "-1" << true << plain;
    QTest::newRow("adjustment in") << "ADJUSTMENT_IN" << "2.5" << "" << true << plain;
    QTest::newRow("adjustment out") << "ADJUSTMENT_OUT" << "2.5" << "" << true << plain;
    QTest::newRow("return to supplier") << "RETURN_TO_SUPPLIER" << "2.5" << "" << true << plain;
    // A movement of nothing is refused, so the quantity has to be above zero, whereas a count
    // accepts zero.
    QTest::newRow("zero quantity") << "WASTE" << "0" << "" << false << QByteArray("none");
    QTest::newRow("NaN quantity") << "WASTE" << "NaN" << "" << false << QByteArray("none");
    // Unlike the cost, a quantity with a comma is refused and not read as 1000.
    QTest::newRow("grouped quantity") << "WASTE" << "1,000" << "" << false << QByteArray("none");
    // clang-format on
}

void InventoryStockFormsTest::movementLines()
{
    QFETCH(QString, type);
    QFETCH(QString, quantity);
    QFETCH(QString, cost);
    QFETCH(bool, canSave);
    QFETCH(QByteArray, lines);
    // Typed under "RECEIPT", then switched: a cost stays in the line but is only read on receipts.
    InventoryMovementForm form(stockSourceOf(stockThree()), stockThree().first(), QStringLiteral("RECEIPT"));
    form.setQuantityText(0, quantity);
    form.setCostText(0, cost);
    form.setReason(QStringLiteral("Weekly delivery"));
    form.chooseType(type);
    // Checks that the text itself survives the switch, so going back to a receipt would find the
    // cost again.
    QCOMPARE(form.lines().first().costText, cost);
    QCOMPARE(form.canSave(), canSave);
    QCOMPARE(stockLinesText(form.requestLines()), lines);
    // Valid lines are not enough: a reason of blanks counts as empty and blocks saving for each
    // row of the table.
    form.setReason(QStringLiteral("   "));
    QVERIFY(!form.canSave());
}

void InventoryStockFormsTest::countLines()
{
    // A count starts complete, with a default reason and the quantity on hand filled in, so it can
    // be saved without typing.
    InventoryCountForm form(stockSourceOf(stockThree()), stockThree().first());
    QCOMPARE(form.reason(), QStringLiteral("Stock count"));
    QCOMPARE(form.lines().first().countedText, QStringLiteral("12.5"));
    // Untouched lines send the balances as they are: six decimals, not three.
    form.chooseIngredient(0, QStringLiteral("i2"));
    // 30.1234567 is rounded in the sixth decimal to 30.123457, not cut to 30.123456.
    QCOMPARE(form.lines().first().countedText, QStringLiteral("30.123457"));
    form.setCountedText(0, QStringLiteral("7"));
    form.addLine();
    QCOMPARE(stockIds(form.choicesFor(1)), (QStringList{QStringLiteral("i1"), QStringLiteral("i3")}));
    // The new line takes i1, the first balance not held elsewhere, and starts from its 12.5 on
    // hand.
    QCOMPARE(form.lines().at(1).countedText, QStringLiteral("12.5"));
    form.chooseIngredient(1, QStringLiteral("i3"));
    // Choosing another ingredient replaces the counted number with that ingredient's balance.
    // Otherwise Flour's 12.5 would be sent as a count of Cheese.
    QCOMPARE(form.lines().at(1).countedText, QStringLiteral("5"));
    // Zero is a valid count, since a shelf may really be empty.
    form.setCountedText(1, QStringLiteral("0"));
    // Count lines carry no expectedVersion: a count states what is there instead of building on a
    // known balance.
    QCOMPARE(stockLinesText(form.requestLines()),
             QByteArray(R"([{"ingredientId":"i2","countedQuantity":7.0,"unit":"DOZEN"},)"
                        R"({"ingredientId":"i3","countedQuantity":0.0,"unit":"GRAM"}])"));
    for (const QString &bad : {QString(), QStringLiteral("-1"), QStringLiteral("Infinity")}) {
        form.setCountedText(1, bad);
        QCOMPARE(form.requestLines(), std::nullopt);
    }
    // Neither an empty type nor the count's own type is a reason to leave, so both must keep the
    // form open and leave the hand-over type empty.
    QVERIFY(!form.chooseType(QString()));
    QVERIFY(!form.chooseType(QStringLiteral("STOCK_COUNT")));
    QVERIFY(form.handOverType().isEmpty());
    QVERIFY(form.chooseType(QStringLiteral("RECEIPT")));
    // The chosen type is kept so that the movement dialog opened next can start on it.
    QCOMPARE(form.handOverType(), QStringLiteral("RECEIPT"));
}

void InventoryStockFormsTest::transferOpening_data()
{
    QTest::addColumn<QStringList>("stock");    // ingredient ids, in order
    QTest::addColumn<QStringList>("branches"); // id:brand ("A", "B" or "" for none)
    QTest::addColumn<QString>("destination");  // id, or "none" / "incompatible"
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("destinationChoices");
    // The usual set: the sending branch itself and one other branch of each brand, with the brand
    // A branch first.
    const QStringList usual{QStringLiteral("self:A"), QStringLiteral("b2:A"), QStringLiteral("b3:B")};
    // clang-format off
    QTest::newRow("brand A ingredient goes to brand A") << QStringList{"i1"} << usual << "b2" << "i1" << QStringList{"b2"};
    // b3 comes first among the destinations and i3 shares its brand B, so the form opens on that
    // pair. b2 then drops out of the choices, because the line already present is of brand B.
    QTest::newRow("first destination has nothing, second has")
        << QStringList{"i3", "i1"} << QStringList{"self:A", "b3:B", "b2:A"} << "b3" << "i3" << QStringList{"b3"};
    // The branch order goes before the stock order here: b2 is tried before b3, and only i1 fits
    // it, although i3 stands earlier in the stock.
    QTest::newRow("stock order decides the first line") << QStringList{"i3", "i1"} << usual << "b2" << "i1" << QStringList{"b2"};
    // An ingredient without a brand doesn't fit every branch. b2 is passed over and only b4, which
    // has no brand either, is offered.
    QTest::newRow("no brand only to a branch without brand")
        << QStringList{"i2"} << QStringList{"self:A", "b2:A", "b4:"} << "b4" << "i2" << QStringList{"b4"};
    // Destinations exist but none fits the stock, which the form reports differently from having
    // no other branch at all.
    QTest::newRow("no brand, every branch branded") << QStringList{"i2"} << usual << "incompatible" << "" << QStringList{};
    // i9 has a balance but no catalog entry, so it can't be matched with a destination in this
    // set.
    QTest::newRow("ingredient missing from the catalog") << QStringList{"i9"} << usual << "incompatible" << "" << QStringList{};
    QTest::newRow("no other branch") << QStringList{"i1"} << QStringList{"self:A"} << "none" << "" << QStringList{};
    // clang-format on
}

void InventoryStockFormsTest::transferOpening()
{
    QFETCH(QStringList, stock);
    QFETCH(QStringList, branches);
    QFETCH(QString, destination);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, destinationChoices);
    QList<InventoryStockBalance> balances;
    for (const QString &id : stock)
        balances.append(stockBalance(id, id, QStringLiteral("GRAM"), 5, 1));
    QList<Branch> list;
    for (const QString &entry : branches) {
        // Splits entries at the colon: "b2:A" gives id b2 and brand A, while "b4:" gives id b4 and
        // an empty brand.
        const QString id = entry.section(u':', 0, 0);
        const QString brand = entry.section(u':', 1);
        // "self" becomes the id that is also set as the sources' branchId, so the form can
        // recognise the sending branch and leave it out of the destinations.
        list.append(stockBranch(id == u"self" ? kStockBranch : id,
                                brand == u"A" ? kStockBrandA : brand == u"B" ? kStockBrandB
                                                                             : QString()));
    }
    InventoryTransferForm::Sources sources;
    sources.branchId = kStockBranch;
    sources.stock = stockSourceOf(balances);
    sources.ingredients = [] { return stockIngredients(); };
    sources.settings = [] { return std::optional<InventoryBranchSettings>(); };
    InventoryTransferForm form(std::move(sources), list);
    // These openings have no first line or destination to look at, so the test returns before the
    // checks that would read them.
    if (destination == u"none") {
        QCOMPARE(form.opening(), InventoryTransferForm::Opening::noDestination);
        return;
    }
    if (destination == u"incompatible") {
        QCOMPARE(form.opening(), InventoryTransferForm::Opening::noCompatiblePair);
        return;
    }
    QCOMPARE(form.opening(), InventoryTransferForm::Opening::ready);
    QCOMPARE(form.destination().id(), destination);
    QCOMPARE(form.lines().first().balance.ingredientId, firstLine);
    // The ids are collected in the order offered, so the comparison covers order as well as
    // content.
    QStringList offered;
    for (const Branch &branch : form.destinationChoices())
        offered.append(branch.id());
    QCOMPARE(offered, destinationChoices);
}

void InventoryStockFormsTest::transferChoicesAndSave()
{
    QList<InventoryStockBalance> stock = stockThree();
    // Butter is a second brand A ingredient. It gives the transfer two lines that fit the same
    // destination, next to Eggs and Cheese, which don't fit.
    stock.append(stockBalance(QStringLiteral("i4"), QStringLiteral("Butter"), QStringLiteral("GRAM"), 3, 9));
    QList<InventoryIngredient> ingredients = stockIngredients();
    InventoryIngredient butter;
    butter.id = QStringLiteral("i4");
    butter.brandId = kStockBrandA;
    ingredients.append(butter);
    // Shared with the settings source below, so the test can change the settings after the form
    // has been built and see whether the form reads them afresh.
    auto settings = std::make_shared<std::optional<InventoryBranchSettings>>();
    InventoryTransferForm::Sources sources;
    sources.branchId = kStockBranch;
    sources.stock = stockSourceOf(stock);
    sources.ingredients = [ingredients] { return ingredients; };
    sources.settings = [settings] { return *settings; };
    InventoryTransferForm form(std::move(sources), {stockBranch(kStockBranch, kStockBrandA), stockBranch(QStringLiteral("b2"), kStockBrandA), stockBranch(QStringLiteral("b3"), kStockBrandB)});
    // The form opened on b2, so only the two brand A ingredients are offered out of the four
    // balances.
    QCOMPARE(stockIds(form.choicesFor(0)), (QStringList{QStringLiteral("i1"), QStringLiteral("i4")}));
    form.addLine();
    QCOMPARE(stockIds(form.choicesFor(1)), QStringList{QStringLiteral("i4")});
    QCOMPARE(stockIds(form.choicesFor(0)), QStringList{QStringLiteral("i1")});
    // Incompatible balances still count, so the button stays while pressing it adds nothing.
    QVERIFY(form.canAddLine());
    // Two of the four balances are on lines, yet the two left over, Eggs and Cheese, don't fit b2.
    // The call must leave the form as it was.
    form.addLine();
    QCOMPARE(form.lines().size(), 2);
    form.chooseDestination(QStringLiteral("b3")); // not offered: every line is brand A
    QCOMPARE(form.destination().id(), QStringLiteral("b2"));

    form.setReason(QStringLiteral("Rebalance"));
    // Both quantities equal what is on hand, 12.5 and 3, which shows that moving the entire
    // balance is allowed.
    form.setQuantityText(0, QStringLiteral("12.5"));
    form.setQuantityText(1, QStringLiteral("3"));
    QVERIFY(form.canSave());
    QCOMPARE(stockLinesText(form.requestLines()),
             QByteArray(R"([{"ingredientId":"i1","quantity":12.5,"unit":"GRAM","expectedVersion":4},)"
                        R"({"ingredientId":"i4","quantity":3.0,"unit":"GRAM","expectedVersion":9}])"));
    // 3.5 is more than the 3 of Butter on hand. With no settings loaded, the form acts as if
    // negative stock were not allowed.
    form.setQuantityText(1, QStringLiteral("3.5"));
    QVERIFY(!form.canSave());
    QCOMPARE(form.requestLines(), std::nullopt);
    InventoryBranchSettings negative;
    negative.allowNegativeStock = true;
    *settings = negative;
    // The same 3.5 passes now without the form being touched, so the limit is read from the
    // settings on each call and not kept from the start.
    QVERIFY(form.canSave());
    QVERIFY(form.requestLines().has_value());
    // Allowing negative stock lifts only the upper limit; a quantity still has to be above zero.
    form.setQuantityText(1, QStringLiteral("0"));
    QVERIFY(!form.canSave());
}

void InventoryStockFormsTest::thresholdsAndLayoutWidths()
{
    // Zero is a valid threshold and must be told apart from an unreadable text, which gives no
    // value at all.
    QCOMPARE(readInventoryThreshold(QStringLiteral("0")), 0.0);
    QCOMPARE(readInventoryThreshold(QStringLiteral(" 2.5 ")), 2.5);
    for (const QString &bad : {QString(), QStringLiteral("-1"), QStringLiteral("abc"), QStringLiteral("Infinity")})
        QCOMPARE(readInventoryThreshold(bad), std::nullopt);
    // Each pair of widths stands on both sides of a switch: a second column starts at 650 and a
    // third at 1050.
    QCOMPARE(inventoryStockColumns(649), 1);
    QCOMPARE(inventoryStockColumns(650), 2);
    QCOMPARE(inventoryStockColumns(1049), 2);
    QCOMPARE(inventoryStockColumns(1050), 3);
    QVERIFY(!StockMovementFieldsLayout::sideBySide(639));
    QVERIFY(StockMovementFieldsLayout::sideBySide(640));
    // The numbers agree with gaps of 10 pixels: (1050 - 20) / 3 is about 343.3, so column 2 starts
    // at 2 * 353.3, cut to 706. The height is the row's 168 less 10.
    QCOMPARE(InventoryStockCardDelegate::cardRect(QRect(0, 0, 1050, 168), 3, 2), QRect(706, 0, 343, 158));
}

// A grid that has painted its cards at other widths draws them as a grid that never had.
void InventoryStockFormsTest::cardsRepaintedAtAnotherWidth()
{
    QList<InventoryStockBalance> stock;
    for (int i = 0; i < 4; ++i) {
        InventoryStockBalance balance;
        balance.ingredientId = QStringLiteral("ing-%1").arg(i);
        balance.ingredientName = QStringLiteral("Ingredient %1").arg(i);
        balance.baseUnit = QStringLiteral("GRAM");
        balance.onHandQuantity = 100 + i;
        balance.lowStockThreshold = 150;
        // Every second card is low on stock, so both looks of a card are part of the comparison.
        balance.lowStock = i % 2 == 0;
        stock.append(balance);
    }
    // Paints a grid at the given width into an image. The stock is set after the width, and the
    // second resize keeps whatever height the grid has by then.
    const auto painted = [&stock](InventoryStockGrid &grid, int width) {
        grid.resize(width, 10);
        grid.setStock(stock);
        grid.resize(width, grid.height());
        QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents. Without the fill, pixels the grid leaves alone
        // could differ between two images and fail the comparison at random.
        image.fill(Qt::white);
        // A clip of two pieces, as a partly covered grid gets when it repaints.
        QPainter painter(&image);
        painter.setClipRegion(QRegion(image.rect()) - QRegion(width / 2, 40, 8, 8));
        grid.render(&painter);
        painter.end();
        return image;
    };
    InventoryStockGrid used;
    QImage blank(1100, 158, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    // Guards the comparisons below: two grids that painted nothing would also be equal to each
    // other.
    QVERIFY(painted(used, 1100).copy(blank.rect()) != blank);
    // Takes the used grid through several widths, narrower and wider in turn, so that anything it
    // remembers about its cards has had a chance to go stale.
    for (int width : {700, 1400, 900, 1100})
        (void)painted(used, width);
    for (int width : {700, 1100, 1400}) {
        // A new grid for each width, because one that had already painted would carry the same
        // history as the grid under test.
        InventoryStockGrid fresh;
        QCOMPARE(painted(used, width), painted(fresh, width));
    }
}

// The writes over the fake back end: bodies, the offline path and conflicts, thresholds.
class InventoryStockWritesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sendsEachWrite_data();
    void sendsEachWrite();
    void networkFailureQueuesTheWrite_data();
    void networkFailureQueuesTheWrite();
    void countWaitsForItsConfirmation();
    void thresholds();

private:
    // Returns a model whose stock and ingredients have arrived, so a test can read stock().first()
    // straight away.
    std::unique_ptr<InventoryScreenModel> loadedModel();
    // Runs the given kind's save with the stock's first balance.
    void save(InventoryScreenModel &model, const QString &kind, bool confirm = true);

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    std::unique_ptr<FakeConnectivity> m_connectivity;
};

void InventoryStockWritesTest::init()
{
    AppMotion::setAnimationsEnabled(false);
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    m_connectivity = std::make_unique<FakeConnectivity>();
    ConnectivitySource::setInstance(m_connectivity.get());
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    // The sync service is a singleton, so writes queued by an earlier test must be gone before
    // this test counts the queue.
    InventorySyncService::instance().resetForTesting();
    InventorySyncService::instance().setStore(&m_session->prefs);
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_backend->on("GET", "/api/v1/menu/branches/me",
                  FakeBackend::json(200, R"({"branches":[{"id":")" + kStockBranch.toUtf8() + R"(","name":"Gulberg"}]})"));
    m_backend->on("GET", kStockInv + "/metadata", FakeBackend::json(200, "{}"));
    m_backend->on("GET", kStockInv + "/recipes", FakeBackend::json(200, "[]"));
    m_backend->on("GET", kStockInv + "/ingredients",
                  FakeBackend::json(200, R"([{"id":"i1","name":"Flour","baseUnit":"GRAM","brandId":")" + kStockBrandA.toUtf8() + R"("}])"));
    m_backend->on("GET", stockPath("/settings"), FakeBackend::json(200, R"({"enabled":true,"version":3})"));
    // The balance each write test starts from. Its version 4 and its 12.5 on hand come back in the
    // expected request bodies.
    m_backend->on("GET", stockPath("/stock"),
                  FakeBackend::json(200, R"([{"ingredientId":"i1","ingredientName":"Flour","sku":"FL-01","baseUnit":"GRAM",)"
                                         R"("onHandQuantity":12.5,"lowStockThreshold":2.12345,"lowStock":false,"version":4}])"));
    m_backend->on("GET", stockPath("/ledger"), FakeBackend::json(200, R"({"content":[]})"));
    m_backend->on("GET", stockPath("/alerts"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", stockPath("/usage"), FakeBackend::json(200, R"({"ingredients":[]})"));
    m_backend->on("GET", stockPath("/sync/changes"), FakeBackend::json(200, R"({"changes":[]})"));
    m_session->signIn();
    // Fixes the time down to the millisecond, because occurredAt is compared as text:
    // 2026-12-16T09:30:15.250Z.
    m_session->clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(9, 30, 15, 250), Qt::UTC));
    BranchService::instance().setSelectedBranchIdForApi(kStockBranch);
}

void InventoryStockWritesTest::cleanup()
{
    // Pending work ends first, while everything it could use still exists. The sync service gives
    // up the store before the session that owns it is destroyed, and the connectivity pointer is
    // cleared before its object.
    service_test::flush();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    InventorySyncService::instance().setStore(nullptr);
    InventorySyncService::instance().resetForTesting();
    ConnectivitySource::setInstance(nullptr);
    m_connectivity.reset();
    m_session.reset();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
    AppMotion::setAnimationsEnabled(true);
}

// Loads a model without a screen. Stock and ingredients arrive in separate replies, so both flags
// have to clear before the model can be used. If they don't within ten seconds, qFatal() ends the
// run, as later checks would read an empty stock.
std::unique_ptr<InventoryScreenModel> InventoryStockWritesTest::loadedModel()
{
    auto model = std::make_unique<InventoryScreenModel>();
    InventoryScreenModel::MenuSource menu;
    menu.items = stockNoItems;
    menu.categories = stockNoCategories;
    model->setMenuSource(std::move(menu));
    model->ensureBranch();
    if (!QTest::qWaitFor([&] { return !model->loading() && !model->ingredientsLoading(); }, 10000))
        qFatal("the inventory never loaded");
    return model;
}

// Goes the way a dialog would: fills the form for the kind, then hands its lines and reason to the
// model and runs the save to its end. Any kind other than "count" and "transfer" is taken as a
// movement type, and confirm is only used by the count.
void InventoryStockWritesTest::save(InventoryScreenModel &model, const QString &kind, bool confirm)
{
    // A copy, since the save may reload the model's stock while the form and its source still
    // refer to this balance.
    const InventoryStockBalance first = model.stock().first();
    InventoryStockSource source = [first] { return QList<InventoryStockBalance>{first}; };
    if (kind == u"count") {
        // Nothing is typed here: the count goes out with its prefilled 12.5 and its default
        // reason.
        InventoryCountForm form(source, first);
        // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
        // frame, so answer has to exist until the save has finished.
        InventoryScreenModel::Confirm answer = [confirm](QString, QString) -> QCoro::Task<bool> { co_return confirm; };
        runTaskVoid(model.saveStockCount(form.requestLines(), form.reason(), answer));
    } else if (kind == u"transfer") {
        InventoryTransferForm::Sources sources;
        sources.branchId = kStockBranch;
        sources.stock = source;
        // Reads the catalog from the model, which supplies the brand A that makes i1 fit branch
        // b2.
        sources.ingredients = [&model] { return model.ingredients(); };
        sources.settings = [&model] { return model.settings(); };
        InventoryTransferForm form(std::move(sources),
                                   {stockBranch(kStockBranch, kStockBrandA), stockBranch(QStringLiteral("b2"), kStockBrandA)});
        form.setQuantityText(0, QStringLiteral("2"));
        // The blanks around the reason are deliberate: the expected bodies contain it trimmed.
        form.setReason(QStringLiteral(" Rebalance "));
        runTaskVoid(model.saveTransfer(form.destination().id(), form.requestLines(), form.reason()));
    } else {
        InventoryMovementForm form(source, first, kind);
        form.setQuantityText(0, QStringLiteral("2"));
        // Set for every movement type. Only the receipt's body may contain it, as 1250.0; the
        // other types must drop it.
        form.setCostText(0, QStringLiteral("12.50"));
        form.setReason(QStringLiteral(" Delivery "));
        runTaskVoid(model.saveMovement(form.type(), form.requestLines(), form.reason()));
    }
}

void InventoryStockWritesTest::sendsEachWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("path");
    // The text is compared as a whole, so the order of the keys and the form of the numbers, such
    // as 2.0, are part of what is checked.
    QTest::addColumn<QByteArray>("body"); // without "deviceId" and "clientMutationId"
    QTest::addColumn<QString>("message");
    const QByteArray movements = stockPath("/movements");
    const QByteArray at = R"("occurredAt":"2026-12-16T09:30:15.250Z")";
    // clang-format off
    QTest::newRow("receipt") << "RECEIPT" << movements
        << QByteArray(R"({"movementType":"RECEIPT","reason":"Delivery",)" + at + R"(,"lines":[{"ingredientId":"i1","quantity":2.0,"unit":"GRAM","unitCostMinor":1250.0,"expectedVersion":4}]})")
        << "Stock movement saved.";
    // The four remaining types share one body apart from the type itself, and none of them carries
    // a unit cost.
    for (const char *type : {"WASTE", "ADJUSTMENT_IN", "ADJUSTMENT_OUT", "RETURN_TO_SUPPLIER"})
        QTest::newRow(type) << type << movements
            << QByteArray(R"({"movementType":")" + QByteArray(type) + R"(","reason":"Delivery",)" + at + R"(,"lines":[{"ingredientId":"i1","quantity":2.0,"unit":"GRAM","expectedVersion":4}]})")
            << "Stock movement saved.";
    // A count is sent with forceReconcile and without expectedVersion, so it doesn't depend on the
    // version the model has loaded.
    QTest::newRow("count") << "count" << stockPath("/stock-counts")
        << QByteArray(R"({"reason":"Stock count",)" + at + R"(,"forceReconcile":true,"lines":[{"ingredientId":"i1","countedQuantity":12.5,"unit":"GRAM"}]})")
        << "Stock count saved.";
    // A transfer concerns two branches, so its path contains neither and both ids travel in the
    // body.
    QTest::newRow("transfer") << "transfer" << kStockInv + "/transfers"
        << QByteArray(R"({"fromBranchId":")" + kStockBranch.toUtf8() + R"(","toBranchId":"b2","reason":"Rebalance",)" + at + R"(,"lines":[{"ingredientId":"i1","quantity":2.0,"unit":"GRAM","expectedVersion":4}]})")
        << "Stock transferred.";
    // clang-format on
}

void InventoryStockWritesTest::sendsEachWrite()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    m_backend->on("POST", path, FakeBackend::json(201, R"({"status":"APPLIED"})"));
    auto model = loadedModel();
    // Attached after loading, so that the first message recorded is the one about the save.
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);
    // Taken just before the save, so a later rise can only come from a reload that followed it.
    const int stockReads = m_backend->count("GET", stockPath("/stock"));
    save(*model, kind);
    // Collects POSTs to any path, so a second write or one sent to the wrong place fails the size
    // check.
    QList<FakeBackend::RecordedRequest> sent;
    for (const FakeBackend::RecordedRequest &request : m_backend->requests()) {
        if (request.method == "POST")
            sent.append(request);
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().path, path);
    const bj::object received = parseJson(sent.first().body)->as_object();
    // These two keys change from run to run, so their position and form are checked here and they
    // are left out of the body comparison below.
    QCOMPARE(qstr(received.begin()->key()), QStringLiteral("deviceId"));
    QCOMPARE(qstr(std::next(received.begin())->key()), QStringLiteral("clientMutationId"));
    const QString device = qstr(received.at("deviceId").as_string());
    const QString id = qstr(received.at("clientMutationId").as_string());
    QVERIFY(device.startsWith(u"korvelin-admin-"));
    // The shape of a random UUID in lower case: the third group starts with version digit 4 and
    // the fourth with 8, 9, a or b.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(id)
                .hasMatch());
    // Copies the other members in the order received, which keeps the comparison sensitive to key
    // order.
    bj::object rest;
    for (const auto &member : received) {
        if (member.key() != "deviceId" && member.key() != "clientMutationId")
            rest[member.key()] = member.value();
    }
    QCOMPARE(writeJson(rest), body);
    QCOMPARE(messages.first().at(0).toString(), message);
    QVERIFY(m_backend->count("GET", stockPath("/stock")) > stockReads);
    // An answered write must not stay in the queue as well, or it would be sent a second time.
    QCOMPARE(model->pendingCount(), 0);
    QVERIFY(!model->busy());
}

void InventoryStockWritesTest::networkFailureQueuesTheWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("path");
    // The type written into the queued envelope, which has its own names: WASTE, for one, is
    // queued as a MOVEMENT.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("movement") << "WASTE" << stockPath("/movements") << "MOVEMENT"
                              << "Stock movement saved.";
    QTest::newRow("count") << "count" << stockPath("/stock-counts") << "STOCK_COUNT"
                           << "Stock count saved.";
    QTest::newRow("transfer") << "transfer" << kStockInv + "/transfers"
                              << "TRANSFER"
                              << "Stock transferred.";
}

void InventoryStockWritesTest::networkFailureQueuesTheWrite()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, path);
    QFETCH(QString, type);
    QFETCH(QString, message);
    FakeBackend::Reply cut;
    // Closing the connection without a reply makes this a network failure. An HTTP error status
    // would be an answer, and the conflict below shows that such an answer can be handled
    // differently.
    cut.closeWithoutAnswer = true;
    m_backend->on("POST", path, cut);
    auto model = loadedModel();
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);
    save(*model, kind);
    // The user gets the same message as for a write that reached the server; only the queue shows
    // the difference.
    QCOMPARE(messages.first().at(0).toString(), message);
    const QList<InventoryQueuedMutation> queued = model->queuedWrites();
    QCOMPARE(queued.size(), 1);
    // A reference into the local list queued, which therefore has to stay in scope for the checks
    // below.
    const bj::object &envelope = queued.first().payload;
    QCOMPARE(qstr(envelope.at("type").as_string()), type);
    QCOMPARE(qstr(envelope.at("branchId").as_string()), kStockBranch);
    // The queued copy carries the failed request's id and time.
    QByteArray requestBody;
    for (const FakeBackend::RecordedRequest &request : m_backend->requests()) {
        if (request.method == "POST")
            requestBody = request.body;
    }
    const bj::object sent = parseJson(requestBody)->as_object();
    // The same id on both copies lets the server recognise a write it has already applied, if only
    // the reply was lost.
    QCOMPARE(writeJson(envelope.at("clientMutationId")), writeJson(sent.at("clientMutationId")));
    QCOMPARE(writeJson(envelope.at("occurredAt")), writeJson(sent.at("occurredAt")));
    // The envelope names the destination targetBranchId, while the direct request calls it
    // toBranchId.
    if (type == u"TRANSFER")
        QCOMPARE(qstr(envelope.at("targetBranchId").as_string()), QStringLiteral("b2"));
    // The flag must be carried along, so that a count replayed later still overrides the balance
    // as the direct one would have.
    if (type == u"STOCK_COUNT")
        QVERIFY(envelope.at("forceReconcile").as_bool());

    // A conflict queues nothing, reloads, and says so.
    m_backend->on("POST", path, FakeBackend::json(409, R"({"message":"Stock changed."})"));
    // Forgets the message of the queued write, so first() below refers to the conflict.
    messages.clear();
    const int stockReads = m_backend->count("GET", stockPath("/stock"));
    save(*model, kind);
    QCOMPARE(messages.first().at(0).toString(),
             QStringLiteral("Stock changed. Latest inventory data has been loaded; review it before retrying."));
    // The one entry left is the earlier network failure; the refused write added nothing to it.
    QCOMPARE(model->queuedWrites().size(), 1);
    QVERIFY(m_backend->count("GET", stockPath("/stock")) > stockReads);
}

void InventoryStockWritesTest::countWaitsForItsConfirmation()
{
    m_backend->on("POST", stockPath("/stock-counts"), FakeBackend::json(201, "{}"));
    auto model = loadedModel();
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);
    // The confirmation answers no. That is the user's own decision, so there is neither a request
    // nor a message.
    save(*model, QStringLiteral("count"), false);
    QCOMPARE(m_backend->count("POST", stockPath("/stock-counts")), 0);
    QVERIFY(messages.isEmpty());
    // An unreadable count is reported before anything is asked.
    auto asked = std::make_shared<int>(0);
    // The counter is shared through a pointer, so copies of the callback made while it is passed
    // along still count into the same number.
    InventoryScreenModel::Confirm confirm = [asked](QString, QString) -> QCoro::Task<bool> {
        ++*asked;
        co_return true;
    };
    // An empty optional is what the count form returns when a line can't be read.
    runTaskVoid(model->saveStockCount(std::nullopt, QStringLiteral("Stock count"), confirm));
    QCOMPARE(*asked, 0);
    QCOMPARE(messages.takeFirst().at(0).toString(),
             QStringLiteral("Enter a non-negative quantity for every ingredient and a reason."));
    // Both inputs are bad here, no lines and a blank reason, and one message covers the two.
    runTaskVoid(model->saveMovement(QStringLiteral("WASTE"), bj::array{}, QStringLiteral("  ")));
    QCOMPARE(messages.takeFirst().at(0).toString(),
             QStringLiteral("Enter a positive quantity for every ingredient and a reason."));
    QCOMPARE(model->queuedWrites().size(), 0);
}

void InventoryStockWritesTest::thresholds()
{
    const QByteArray path = stockPath("/stock/i1/threshold");
    // The first PATCH succeeds and the second meets a conflict. The invalid texts below must not
    // send anything, or they would use up these replies.
    m_backend->onSequence("PATCH", path,
                          {FakeBackend::json(200, R"({"ingredientId":"i1","version":5})"),
                           FakeBackend::json(409, R"({"message":"Threshold changed."})")});
    auto model = loadedModel();
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);
    for (const QString &bad : {QString(), QStringLiteral("-1"), QStringLiteral("abc")}) {
        runTaskVoid(model->saveThreshold(model->stock().first(), bad));
        // takeFirst() also removes the message, so each round of the loop checks its own.
        QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("Enter a valid threshold."));
    }
    QCOMPARE(m_backend->count("PATCH", path), 0);
    // Zero must pass as a real threshold, although an empty text is refused.
    runTaskVoid(model->saveThreshold(model->stock().first(), QStringLiteral("0")));
    QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("Threshold updated."));
    QByteArray sent;
    for (const FakeBackend::RecordedRequest &request : m_backend->requests()) {
        if (request.method == "PATCH")
            sent = request.body;
    }
    // The version comes from the loaded balance and protects against overwriting somebody else's
    // change.
    QCOMPARE(sent, QByteArray(R"({"thresholdQuantity":0.0,"expectedVersion":4})"));
    const int stockReads = m_backend->count("GET", stockPath("/stock"));
    runTaskVoid(model->saveThreshold(model->stock().first(), QStringLiteral("3")));
    QCOMPARE(messages.takeFirst().at(0).toString(),
             QStringLiteral("Threshold changed. Latest inventory data has been loaded; review it before retrying."));
    // The conflict message promises that fresh data has been loaded, and this shows that the stock
    // was in fact read again.
    QVERIFY(m_backend->count("GET", stockPath("/stock")) > stockReads);
    // Thresholds never queue.
    FakeBackend::Reply cut;
    cut.closeWithoutAnswer = true;
    m_backend->on("PATCH", path, cut);
    runTaskVoid(model->saveThreshold(model->stock().first(), QStringLiteral("3")));
    QVERIFY(!messages.isEmpty());
    // Only rules out the success text, leaving the wording of the network error open.
    QVERIFY(messages.takeFirst().at(0).toString() != QStringLiteral("Threshold updated."));
    // A threshold whose request failed is given up, in contrast to movements, counts and
    // transfers, which wait for the next sync.
    QCOMPARE(model->queuedWrites().size(), 0);
}

// The stock tab, the dialogs and their hand-over drawn offscreen.
class InventoryStockViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void stockTabAndDialogs();
    void stockNumbersAreSaidUnderTheField_data();
    void stockNumbersAreSaidUnderTheField();
    void stalledWriteShowsAsSavingUntilQueued();
    void reasonHintFollowsTheType();

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    std::unique_ptr<FakeConnectivity> m_connectivity;
};

void InventoryStockViewTest::init()
{
    AppMotion::setAnimationsEnabled(false);
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    m_connectivity = std::make_unique<FakeConnectivity>();
    ConnectivitySource::setInstance(m_connectivity.get());
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    InventorySyncService::instance().resetForTesting();
    InventorySyncService::instance().setStore(&m_session->prefs);
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    // Both branches are of brand A, so the second one can receive Flour and the transfer button
    // has a reason to appear.
    m_backend->on("GET", "/api/v1/menu/branches/me",
                  FakeBackend::json(200, R"({"branches":[{"id":")" + kStockBranch.toUtf8() + R"(","name":"Gulberg","brandId":")" + kStockBrandA.toUtf8() + R"("},{"id":"b2","name":"Model Town","brandId":")" + kStockBrandA.toUtf8() + R"("}]})"));
    m_backend->on("GET", kStockInv + "/metadata", FakeBackend::json(200, "{}"));
    m_backend->on("GET", kStockInv + "/recipes", FakeBackend::json(200, "[]"));
    // Eggs have no brand and so don't fit the brand A branch, which leaves Flour as the only
    // ingredient to transfer.
    m_backend->on("GET", kStockInv + "/ingredients",
                  FakeBackend::json(200, R"([{"id":"i1","name":"Flour","baseUnit":"GRAM","brandId":")" + kStockBrandA.toUtf8() + R"("},{"id":"i2","name":"Eggs","baseUnit":"EACH"}])"));
    m_backend->on("GET", stockPath("/settings"), FakeBackend::json(200, R"({"enabled":true,"version":3})"));
    // Flour is marked low although 12.5 is above its level of 2, so the word "low" in a card's
    // description has to come from the server's flag. Eggs have no SKU, to cover the shorter
    // detail line.
    m_backend->on("GET", stockPath("/stock"),
                  FakeBackend::json(200, R"([{"ingredientId":"i1","ingredientName":"Flour","sku":"FL-01","baseUnit":"GRAM",)"
                                         R"("onHandQuantity":12.5,"lowStockThreshold":2,"lowStock":true,"version":4},)"
                                         R"({"ingredientId":"i2","ingredientName":"Eggs","baseUnit":"DOZEN",)"
                                         R"("onHandQuantity":30,"lowStockThreshold":6,"version":2}])"));
    m_backend->on("GET", stockPath("/ledger"), FakeBackend::json(200, R"({"content":[]})"));
    m_backend->on("GET", stockPath("/alerts"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", stockPath("/usage"), FakeBackend::json(200, R"({"ingredients":[]})"));
    m_backend->on("GET", stockPath("/sync/changes"), FakeBackend::json(200, R"({"changes":[]})"));
    m_session->signIn();
    BranchService::instance().setSelectedBranchIdForApi(kStockBranch);
}

void InventoryStockViewTest::cleanup()
{
    // Runs what is still pending before the services lose the store, the connectivity object and
    // the back end, which are taken away in that order.
    service_test::flush();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    InventorySyncService::instance().setStore(nullptr);
    InventorySyncService::instance().resetForTesting();
    ConnectivitySource::setInstance(nullptr);
    m_connectivity.reset();
    m_session.reset();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
    AppMotion::setAnimationsEnabled(true);
    // Undoes the desktop setting made by StockScreen, which would otherwise carry over to later
    // tests.
    FormFactorRules::setForced(std::nullopt);
}

void InventoryStockViewTest::stockTabAndDialogs()
{
    StockScreen stock;
    QWidget &window = stock.window;
    InventoryScreenModel *model = stock.model;
    InventoryScreen *screen = stock.screen;
    QTRY_COMPARE(screen->bodyState(), QStringLiteral("ready"));
    // "ready" doesn't cover the ingredients and the branch list, which have flags and replies of
    // their own. The transfer checks below need both.
    QTRY_VERIFY(!model->ingredientsLoading() && model->branches().size() == 2);
    auto *tab = qobject_cast<InventoryStockTab *>(screen->tabContent());
    QVERIFY(tab);
    tab->refresh();
    QCOMPARE(tab->subtitle(), QStringLiteral("2 ingredients at this branch"));
    QVERIFY(tab->adjustButton()->isEnabled());
    QTRY_VERIFY(tab->transferButton()->isVisible());
    // The grid model counts rows of cards, not balances: two balances in more than one column make
    // a single row.
    QCOMPARE(tab->grid()->gridModel()->rowCount(), 1); // two cards side by side
    QCOMPARE(InventoryStockGridModel::detailOf(model->stock().first()), QStringLiteral("FL-01 \u2022 GRAM"));
    QCOMPARE(InventoryStockGridModel::detailOf(model->stock().at(1)), QStringLiteral("DOZEN"));
    QVERIFY(InventoryStockGridModel::describe(model->stock().first()).contains(QStringLiteral("low-stock level 2 GRAM, low")));
    // Gives the window a moment to finish drawing before the picture is taken.
    QTest::qWait(30);
    saveScreenshot(&window, QStringLiteral("inventory/stock-tab"));

    // The action menu opens the threshold dialog for its card.
    QMenu *opened = nullptr;
    connect(tab->grid(), &InventoryStockGrid::menuOpened, this, [&opened](QMenu *m) { opened = m; });
    // Index 1 is Eggs, so the dialog must open with that card's level of 6 and not with Flour's 2.
    tab->grid()->openActions(1);
    QTRY_VERIFY(opened && opened->isVisible());
    QCOMPARE(opened->width(), 250);
    opened->actions().first()->trigger();
    InventoryFormDialog *threshold = nullptr;
    QTRY_VERIFY((threshold = window.findChild<InventoryFormDialog *>(QStringLiteral("inventory-threshold-dialog")))
                && threshold->isVisible());
    QCOMPARE(threshold->findChild<QLineEdit *>(QStringLiteral("inventory-threshold"))->text(), QStringLiteral("6"));
    QTest::qWait(30);
    saveScreenshot(&window, QStringLiteral("inventory/threshold-dialog"));
    threshold->reject();
    // Waits until the closed dialog is really gone, since a later search of the window could still
    // find it.
    QTRY_VERIFY(!window.findChild<InventoryFormDialog *>(QStringLiteral("inventory-threshold-dialog")));

    // "Adjust stock": the movement dialog on a receipt for the first balance.
    QTest::mouseClick(tab->adjustButton(), Qt::LeftButton);
    InventoryMovementDialog *movement = nullptr;
    QTRY_VERIFY((movement = window.findChild<InventoryMovementDialog *>()) && movement->isVisible());
    // The picker's object name carries the selected type, which lets the test read the choice
    // without depending on its label.
    QCOMPARE(movement->typePicker()->objectName(), QStringLiteral("movement-type-RECEIPT"));
    // The five movement types and, as the last entry, the stock count that hands over to its own
    // dialog.
    QCOMPARE(movement->typePicker()->button()->entries().size(), 6);
    QCOMPARE(movement->typePicker()->button()->entries().last().text, QStringLiteral("Stock count"));
    QVERIFY(!movement->findChild<QToolButton *>(QStringLiteral("inventory-line-remove")));
    QVERIFY(movement->cards().first()->costBlock());
    QCOMPARE(movement->cards().first()->quantityBlock()->look().title, QStringLiteral("Quantity to add"));
    // Quantity and reason are still empty, so there is nothing to save yet.
    QVERIFY(!movement->isSaveEnabled());
    InventoryIngredientPicker *first = movement->cards().first()->picker();
    // A closed picker lists just its current entry. Opening it fills in both free ingredients and
    // must keep the selection on the first.
    QCOMPARE(first->entries().size(), 1);
    first->showPopup();
    QCOMPARE(first->entries().size(), 2);
    QCOMPARE(first->currentIndex(), 0);
    first->hidePopup();
    movement->addButton()->click();
    QTRY_COMPARE(movement->cards().size(), 2);
    // Both balances are now in use, so the button for another line disappears.
    QVERIFY(!movement->addButton()->isVisible());
    MovementIngredientCard *eggs = movement->cards().at(1);
    // The unit is worded to suit its place: plural beside a quantity, singular in the price of
    // one.
    QCOMPARE(eggs->quantityBlock()->look().badge, QStringLiteral("Dozens"));
    QCOMPARE(eggs->quantityBlock()->look().suffix, QStringLiteral("Dozens"));
    QCOMPARE(eggs->costBlock()->look().title, QStringLiteral("Cost per Dozen"));
    QCOMPARE(eggs->picker()->choices().first().text, QStringLiteral("Eggs \u2022 Dozen"));
    QCOMPARE(eggs->fields()->isSideBySide(), true);
    QTest::qWait(30);
    saveScreenshot(&window, QStringLiteral("inventory/movement-dialog"));
    QLineEdit *quantity = movement->cards().first()->quantityBlock()->lineEdit();
    quantity->setText(QStringLiteral("2"));
    // QLineEdit emits textEdited only for changes by the user. setText() doesn't emit it, so the
    // test sends the signal itself to make the form take the number.
    Q_EMIT quantity->textEdited(QStringLiteral("2"));
    movement->cards().at(1)->quantityBlock()->lineEdit()->setText(QStringLiteral("1"));
    Q_EMIT movement->cards().at(1)->quantityBlock()->lineEdit()->textEdited(QStringLiteral("1"));
    movement->findChild<QPlainTextEdit *>(QStringLiteral("inventory-stock-reason"))->setPlainText(QStringLiteral("Delivery"));
    // Save needs a quantity on both lines as well as the reason; any one of them missing would
    // keep it off.
    QTRY_VERIFY(movement->isSaveEnabled());
    // Waste: no cost block, the removal title, a red card.
    movement->typePicker()->choose(QStringLiteral("WASTE"));
    QTRY_COMPARE(movement->typePicker()->objectName(), QStringLiteral("movement-type-WASTE"));
    QTRY_VERIFY(!movement->cards().first()->costBlock());
    QCOMPARE(movement->cards().first()->quantityBlock()->look().title, QStringLiteral("Quantity to remove"));
    // Cards are rearranged when the type changes, but the number already typed must not be lost.
    QCOMPARE(movement->cards().first()->quantityBlock()->lineEdit()->text(), QStringLiteral("2"));

    // Hand-over: "Stock count" closes it and opens the count for the first balance, whose
    // "Receipt" opens a fresh movement dialog.
    movement->typePicker()->choose(QStringLiteral("STOCK_COUNT"));
    InventoryCountDialog *count = nullptr;
    QTRY_VERIFY((count = window.findChild<InventoryCountDialog *>()) && count->isVisible());
    // The old dialog must be gone, not just hidden, because the search for a new movement dialog
    // below would otherwise find it.
    QTRY_VERIFY(!window.findChild<InventoryMovementDialog *>());
    QCOMPARE(count->cards().size(), 1);
    // The count starts from the balance of 12.5; the 2 typed in the movement dialog is not carried
    // over.
    QCOMPARE(count->findChild<QLineEdit *>(QStringLiteral("inventory-line-counted"))->text(), QStringLiteral("12.5"));
    QVERIFY(count->isSaveEnabled());
    QTest::qWait(30);
    saveScreenshot(&window, QStringLiteral("inventory/count-dialog"));
    count->typePicker()->choose(QStringLiteral("RECEIPT"));
    QTRY_VERIFY((movement = window.findChild<InventoryMovementDialog *>()) && movement->isVisible());
    QCOMPARE(movement->cards().size(), 1);
    QCOMPARE(movement->typePicker()->objectName(), QStringLiteral("movement-type-RECEIPT"));
    // The new dialog starts empty with a single line, which shows that it isn't the earlier one
    // being shown again.
    QVERIFY(movement->cards().first()->quantityBlock()->lineEdit()->text().isEmpty());
    movement->reject();
    QTRY_VERIFY(!window.findChild<InventoryMovementDialog *>());

    // Transfer: only the brand A branch, only Flour.
    QTest::mouseClick(tab->transferButton(), Qt::LeftButton);
    InventoryTransferDialog *transfer = nullptr;
    QTRY_VERIFY((transfer = window.findChild<InventoryTransferDialog *>()) && transfer->isVisible());
    // Of the two branches, the sending one is left out, so only Model Town remains.
    QCOMPARE(transfer->destinationPicker()->entries().size(), 1);
    QCOMPARE(transfer->destinationPicker()->entries().first().text, QStringLiteral("Model Town"));
    auto *flour = transfer->findChild<InventoryIngredientPicker *>(QStringLiteral("transfer-0-i1"));
    QVERIFY(flour);
    // Only Flour fits the brand A destination; the closed picker lists nothing until it opens.
    QCOMPARE(flour->choices().size(), 1);
    QCOMPARE(flour->entries().size(), 1);
    QTest::qWait(30);
    saveScreenshot(&window, QStringLiteral("inventory/transfer-dialog"));
    transfer->reject();
    QTRY_VERIFY(!window.findChild<InventoryTransferDialog *>());
    // None of the dialogs opened so far was saved, so handing over and cancelling must not have
    // sent a movement.
    QCOMPARE(m_backend->count("POST", stockPath("/movements")), 0);

    // A visible ingredients tab follows a reload of the catalog.
    model->selectTab(InventoryScreenModel::ingredientsTab);
    QTRY_VERIFY(qobject_cast<InventoryIngredientsTab *>(screen->tabContent()));
    auto *ingredients = qobject_cast<InventoryIngredientsTab *>(screen->tabContent());
    QTRY_COMPARE(ingredients->listModel()->rowCount(), 2);
    // Adds Salt as a third ingredient for the reload. The tab can only reach three rows if it
    // takes in the new reply.
    m_backend->on("GET", kStockInv + "/ingredients",
                  FakeBackend::json(200, R"([{"id":"i1","name":"Flour","baseUnit":"GRAM"},{"id":"i2","name":"Eggs",)"
                                         R"("baseUnit":"EACH"},{"id":"i3","name":"Salt","baseUnit":"GRAM"}])"));
    // Started without waiting for it, as a background reload would be. The tab has to follow by
    // itself, which the next line polls for.
    runDetached(model->refresh(), "test: reload");
    QTRY_COMPARE(ingredients->listModel()->rowCount(), 3);
    model->selectTab(InventoryScreenModel::stockTab);

    // Narrow window: one column, the blocks stacked.
    window.resize(639, 860);
    // The test sets the navigator's geometry by hand each time, as resizing the window alone is
    // not relied on to resize it.
    stock.navigator->setGeometry(0, 0, 639, 860);
    // Below 650 pixels the grid falls to one column. tab is the pointer from the start of the
    // test, so the screen has to keep its stock tab while another one is shown.
    QTRY_COMPARE(tab->grid()->gridModel()->columns(), 1);
}

// The empty reason's grey example follows the chosen movement type on screen at once, not at
// the field's next repaint.
void InventoryStockViewTest::reasonHintFollowsTheType()
{
    StockScreen stock;
    QWidget &window = stock.window;
    InventoryScreen *screen = stock.screen;
    QTRY_COMPARE(screen->bodyState(), QStringLiteral("ready"));
    QTRY_VERIFY(!stock.model->ingredientsLoading() && stock.model->branches().size() == 2);
    auto *tab = qobject_cast<InventoryStockTab *>(screen->tabContent());
    QVERIFY(tab);
    QTest::mouseClick(tab->adjustButton(), Qt::LeftButton);
    InventoryMovementDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<InventoryMovementDialog *>()) && dialog->isVisible());
    auto *reason = dialog->findChild<QPlainTextEdit *>(QStringLiteral("inventory-stock-reason"));
    QVERIFY(reason && reason->toPlainText().isEmpty());
    // The example for a receipt, the type the dialog opens with.
    QCOMPARE(reason->placeholderText(), QStringLiteral("Weekly supplier delivery"));

    // Counts the paint events sent to the watched widget and returns false, so the widget still
    // handles them as usual. It is declared after stock and so destroyed before the window.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    // The opening paints are done before counting starts.
    for (int pass = 0; pass < 3; ++pass) {
        // Handling one round of events can cause another, such as a layout followed by a repaint,
        // so a single pass may leave some behind.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // A QPlainTextEdit draws its contents on its viewport, so that is where the paint events
    // arrive.
    reason->viewport()->installEventFilter(&counter);
    dialog->typePicker()->choose(QStringLiteral("WASTE"));
    QTRY_COMPARE(dialog->typePicker()->objectName(), QStringLiteral("movement-type-WASTE"));
    // The property changes as soon as it is set, even if the screen doesn't. The paint count after
    // this line is what shows that the new text was drawn.
    QCOMPARE(reason->placeholderText(), QStringLiteral("Expired during daily inspection"));
    QTRY_VERIFY2(counter.paints > 0, "the field still shows the receipt's example");
    dialog->reject();
    QTRY_VERIFY(!window.findChild<InventoryMovementDialog *>());
}

// Each test class is registered by itself. The view test's registration stands at the end of the
// file, after its last functions.
KORVELIN_TEST(InventoryStockFormsTest)
KORVELIN_TEST(InventoryStockWritesTest)
void InventoryStockViewTest::stockNumbersAreSaidUnderTheField_data()
{
    // One typed text per row, with the explanation expected in the movement dialog and in the
    // count dialog. An empty expectation means the number is accepted.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("movement");
    QTest::addColumn<QString>("count");
    QTest::newRow("grouped") << "1,000"
                             << "Write the number without commas, e.g. 1000."
                             << "Write the number without commas, e.g. 1000.";
    // The only row where the dialogs differ: a movement has to be above zero, whereas a count may
    // be zero.
    QTest::newRow("negative") << "-5"
                              << "Enter a number above 0."
                              << "Enter 0 or more.";
    QTest::newRow("letters") << "abc"
                             << "Enter a number, e.g. 2.5."
                             << "Enter a number, e.g. 2.5.";
    QTest::newRow("reads") << "3"
                           << ""
                           << "";
}

// A quantity the movement or the count cannot take is explained under its field.
void InventoryStockViewTest::stockNumbersAreSaidUnderTheField()
{
    QFETCH(QString, text);
    QFETCH(QString, movement);
    QFETCH(QString, count);
    StockScreen stock;
    QWidget &window = stock.window;
    InventoryScreenModel *model = stock.model;
    InventoryScreen *screen = stock.screen;
    QTRY_COMPARE(screen->bodyState(), QStringLiteral("ready"));
    QTRY_VERIFY(!model->ingredientsLoading() && model->branches().size() == 2);
    auto *tab = qobject_cast<InventoryStockTab *>(screen->tabContent());
    QVERIFY(tab);
    QTest::mouseClick(tab->adjustButton(), Qt::LeftButton);
    InventoryMovementDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<InventoryMovementDialog *>()) && dialog->isVisible());
    // With the reason filled in first, the Save button depends on the quantity alone.
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("inventory-stock-reason"))->setPlainText(QStringLiteral("Delivery"));
    MovementValueField *quantity = dialog->cards().first()->quantityBlock();
    // A field nobody has typed in shows no problem, although its empty text can't be saved.
    QCOMPARE(quantity->shownProblem(), std::nullopt);
    // Real key presses reach the field as a user's typing would, so no signal has to be sent by
    // hand here.
    QTest::keyClicks(quantity->lineEdit(), text);
    // No problem and an empty text are treated as the same, to match the empty cells in the table.
    QCOMPARE(quantity->shownProblem().value_or(QString()), movement);
    QTRY_COMPARE(dialog->isSaveEnabled(), movement.isEmpty());
    QTest::qWait(30);
    // The row's tag is part of the name; otherwise each row would overwrite the picture of the one
    // before.
    saveScreenshot(&window, QStringLiteral("inventory/movement-number-") + QString::fromLatin1(QTest::currentDataTag()));

    dialog->typePicker()->choose(QStringLiteral("STOCK_COUNT"));
    InventoryCountDialog *counting = nullptr;
    QTRY_VERIFY((counting = window.findChild<InventoryCountDialog *>()) && counting->isVisible());
    auto *counted = counting->findChild<QLineEdit *>(QStringLiteral("inventory-line-counted"));
    // The explanation belongs to the form field around the line edit, which is reached as its
    // parent.
    auto *holder = qobject_cast<InventoryFormField *>(counted->parentWidget());
    QVERIFY(holder);
    QCOMPARE(holder->shownProblem(), std::nullopt); // the balance on hand reads
    // The field already holds 12.5, so it is selected for the first key to replace it. Otherwise
    // typing 3 would be added to the old number.
    counted->selectAll();
    QTest::keyClicks(counted, text);
    QCOMPARE(holder->shownProblem().value_or(QString()), count);
    counting->reject();
    QTRY_VERIFY(!window.findChild<InventoryCountDialog *>());
}

// The dialog closes as the write leaves; while the back end holds it, the banner says it is
// being saved, and once the write gives up it shows it waiting in the queue.
void InventoryStockViewTest::stalledWriteShowsAsSavingUntilQueued()
{
    FakeBackend::Reply stalled;
    // The back end takes the request but holds back its answer, which keeps the write on its way
    // for as long as the test needs.
    stalled.stall = true;
    m_backend->on("POST", stockPath("/movements"), stalled);
    StockScreen stock;
    QWidget &window = stock.window;
    InventoryScreenModel *model = stock.model;
    InventoryScreen *screen = stock.screen;
    QTRY_COMPARE(screen->bodyState(), QStringLiteral("ready"));
    QTRY_VERIFY(!model->ingredientsLoading() && model->branches().size() == 2);
    auto *banner = screen->findChild<InventorySyncBanner *>();
    // The banner exists from the start and is only hidden, so this pointer can be used for the
    // rest of the test.
    QVERIFY(banner && !banner->isVisible());
    auto *tab = qobject_cast<InventoryStockTab *>(screen->tabContent());
    QTest::mouseClick(tab->adjustButton(), Qt::LeftButton);
    InventoryMovementDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<InventoryMovementDialog *>()) && dialog->isVisible());
    QTest::keyClicks(dialog->cards().first()->quantityBlock()->lineEdit(), QStringLiteral("2"));
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("inventory-stock-reason"))->setPlainText(QStringLiteral("Delivery"));
    QTRY_VERIFY(dialog->isSaveEnabled());
    QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("inventory-form-save")), Qt::LeftButton);
    // The dialog must close although no answer has come, so a slow connection doesn't hold up the
    // user.
    QTRY_VERIFY(!window.findChild<InventoryMovementDialog *>());

    // Makes sure the request has reached the back end before the banner is judged.
    QTRY_COMPARE(m_backend->count("POST", stockPath("/movements")), 1);
    QTRY_VERIFY(banner->isVisible());
    QCOMPARE(banner->text(), QStringLiteral("Saving 1 inventory change\u2026"));
    // While the write is still on its way there is nothing in the queue to send, so the button for
    // syncing now stays hidden.
    QVERIFY(!banner->findChild<QWidget *>(QStringLiteral("inventory-sync-now"))->isVisible());
    QTest::qWait(30);
    saveScreenshot(&window, QStringLiteral("inventory/write-on-its-way"));

    // Moves the session's test clock instead of waiting. A minute is enough for the write to give
    // up and go into the queue.
    m_session->clock.advance(std::chrono::seconds(60));
    QTRY_COMPARE(banner->text(), QStringLiteral("1 offline inventory change is waiting to sync."));
    QVERIFY(banner->isVisible());
    // The change now waits in the queue, so syncing by hand makes sense and the button appears.
    QVERIFY(banner->findChild<QWidget *>(QStringLiteral("inventory-sync-now"))->isVisible());
}

// The three test classes are declared in this source file, so the moc output included next
// supplies their meta-object code.
KORVELIN_TEST(InventoryStockViewTest)
#include "inventory_stock_test.moc"
