/*
 * Feeds small JSON literals to the LiveOrderMaps readers and to marketplaceOrderId and compares
 * the results with fixed texts and numbers. A slot with a _data partner runs once per row of that
 * partner's table, which Qt fills first. Many rows hold untidy input: blanks, nulls, mixed types,
 * or one fact under several field names. Only the seed row test builds a BoardFixture, because its
 * result depends on the clock.
 */
#include "board_fixture.h"

#include "support/test_registry.h"

#include "platform/fake_clock.h"
#include "screen_models/live_orders/live_order_maps.h"
#include "utils/order_json_readers.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Parses a literal into a value the caller owns; qFatal ends the process on a typo, so a bad
// literal can't pass as a reader's result. The pointer-taking readers need a named variable, so
// callers store the value before taking its address.
bj::value val(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    if (!v)
        qFatal("bad JSON: %s", json.constData());
    return *v;
}

// Flattens the selections in list order, so one string comparison covers labels, values, order and
// count. An empty list joins to an empty string, which equals the QString() expected where nothing
// is selected.
QString shown(const QList<IncomingOrderSelection> &selections)
{
    QStringList parts;
    for (const IncomingOrderSelection &s : selections)
        parts << s.label + QStringLiteral(": ") + s.value;
    return parts.join(QStringLiteral(" | "));
}

} // namespace

// The readers every card, prompt and review share: option selections, names, address,
// payment kinds and proof, money, the lenient integer and the maps the board composes.
class OrderReadersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void selections_data();
    void selections();

    void labelsAndNames_data();
    void labelsAndNames();

    void itemNamesAndAddress();

    void paymentMethods_data();
    void paymentMethods();

    void paymentProofAndMoney();

    void lenientInteger_data();
    void lenientInteger();

    void cardSourceAndMarketplaceId();

    void seedRow();
};

void OrderReadersTest::selections_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    // Both keys format to the label Spice Level, so the second entry, HOT, is dropped instead of
    // showing the group twice.
    QTest::newRow("same group twice: the first entry wins")
        << QByteArray(R"({"selections":{"spice_level":"hot","Spice Level":"HOT"}})")
        << QStringLiteral("Spice Level: hot");
    QTest::newRow("variation whose option repeats its group says nothing")
        << QByteArray(R"({"variation":{"groupTitle":"Size","optionName":"Size"}})") << QString();
    QTest::newRow("add-on groups first, loose options last")
        << QByteArray(R"({"addOns":["Cheese",{"name":"Olives"},{"groupName":"Sauces","options":["Mayo","Garlic"]}]})")
        << QStringLiteral("Sauces: Mayo, Garlic | Add Ons: Cheese, Olives");
    // The JSON lists the note first and the single variation last, and the result is the other way
    // round: the reader's order counts, not the document's. The null and the 7 among the
    // variations add nothing.
    QTest::newRow("variations by key order, then add-ons, then the note")
        << QByteArray(R"({"note":" no onions ","modifiers":[{"modifierGroupName":"dip","modifierName":"Garlic"}],)"
                      R"("variations":[{"title":"crust_type","selectedOption":{"name":"Thin"}},null,7],)"
                      R"("variation":{"selectionTitle":"size","value":"Large"}})")
        << QStringLiteral("Size: Large | Crust Type: Thin | Dip: Garlic | Note: no onions");
    // The list mixes an object, an empty text and a plain text: the empty one is skipped and the
    // others are joined. The key of one space gets the label Selection, and the null drink gives
    // no entry.
    QTest::newRow("map-valued and list-valued selections, blank group falls back")
        << QByteArray(R"({"selections":{"Extras":[{"label":"Egg"},"", "Fries"]," ":"x","drink":null}})")
        << QStringLiteral("Extras: Egg, Fries | Selection: x");
    QTest::newRow("a group whose options are all blank reads as one option")
        << QByteArray(R"({"addons":[{"groupName":"Sides","options":[" "],"optionName":"Salad"}]})")
        << QStringLiteral("Sides: Salad");
}

void OrderReadersTest::selections()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    QCOMPARE(shown(LiveOrderMaps::incomingItemSelections(obj(line))), expected);
}

void OrderReadersTest::labelsAndNames_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("label");
    QTest::newRow("snake case") << QStringLiteral("extra_cheese") << QStringLiteral("Extra Cheese");
    QTest::newRow("upper stays") << QStringLiteral("SIZE") << QStringLiteral("SIZE");
    QTest::newRow("hyphen and one letter") << QStringLiteral(" add-on x ") << QStringLiteral("Add On X");
    QTest::newRow("blank takes the fallback") << QStringLiteral("  ") << QStringLiteral("Fallback Label");
    // The input isn't blank, so the fallback isn't used, yet splitting at the separators leaves no
    // word: the label is empty.
    QTest::newRow("only separators") << QStringLiteral("_-_") << QString();
}

void OrderReadersTest::labelsAndNames()
{
    QFETCH(QString, input);
    QFETCH(QString, label);
    QCOMPARE(LiveOrderMaps::selectionLabel(input, QStringLiteral("fallback_label")), label);
}

void OrderReadersTest::itemNamesAndAddress()
{
    QCOMPARE(LiveOrderMaps::itemNamesFromRow(obj(R"({"itemNames":"  Zinger Burger  "})")),
             QStringList{QStringLiteral("Zinger Burger")});
    // Blank and null entries are dropped and the number 12 becomes text. The extra parentheses
    // keep the macro from splitting its arguments at the comma inside the braces.
    QCOMPARE(LiveOrderMaps::itemNamesFromRow(obj(R"({"itemNames":["Fries"," ",null,12]})")),
             (QStringList{QStringLiteral("Fries"), QStringLiteral("12")}));
    QVERIFY(LiveOrderMaps::itemNamesFromRow(obj(R"({"itemNames":"  "})")).isEmpty());
    QVERIFY(LiveOrderMaps::itemNamesFromRow(obj(R"({"itemNames":null})")).isEmpty());

    // Splitting at the commas gives House 4, a blank, Street 9, a blank and Lahore; the blanks go,
    // and the others are trimmed and joined again with a comma and a space.
    const bj::value address = val(R"(" House 4 ,, Street 9 , ,Lahore ")");
    QCOMPARE(LiveOrderMaps::cleanAddress(&address), QStringLiteral("House 4, Street 9, Lahore"));
    const bj::value blank = val(R"("  ")");
    QCOMPARE(LiveOrderMaps::cleanAddress(&blank), QString());
    QCOMPARE(LiveOrderMaps::cleanAddress(nullptr), QString());
}

void OrderReadersTest::paymentMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("label");
    QTest::newRow("hyphenated bank transfer") << QStringLiteral("BANK-TRANSFER") << true << QStringLiteral("Online Payment");
    QTest::newRow("spaced bank transfer") << QStringLiteral("Bank Transfer") << true << QStringLiteral("Online Payment");
    QTest::newRow("online payment") << QStringLiteral("online_payment") << true << QStringLiteral("Online Payment");
    QTest::newRow("cash on delivery") << QStringLiteral("COD") << false << QStringLiteral("Cash");
    QTest::newRow("card") << QStringLiteral(" card ") << false << QStringLiteral("Card");
    // An unrecognised method is trimmed but keeps its spelling, whereas COD above is replaced by
    // Cash.
    QTest::newRow("other kept as written") << QStringLiteral(" Wallet ") << false << QStringLiteral("Wallet");
    QTest::newRow("blank") << QStringLiteral("  ") << false << QStringLiteral("--");
}

void OrderReadersTest::paymentMethods()
{
    QFETCH(QString, method);
    QFETCH(bool, online);
    QFETCH(QString, label);
    QCOMPARE(LiveOrderMaps::isOnlinePaymentMethod(method), online);
    QCOMPARE(LiveOrderMaps::paymentMethodLabel(method), label);
}

void OrderReadersTest::paymentProofAndMoney()
{
    QCOMPARE(LiveOrderMaps::paymentScreenshotUrl(obj(R"({"paymentScreenshotUrl":null,"paymentProofPath":" p/1.png "})")),
             QStringLiteral("p/1.png"));
    QCOMPARE(LiveOrderMaps::paymentScreenshotUrl(obj(R"({"paymentScreenshotPath":""})")), QString());
    QCOMPARE(LiveOrderMaps::moneyText(1250), QStringLiteral("PKR 1,250"));
    QCOMPARE(LiveOrderMaps::moneyText(0), QStringLiteral("PKR 0"));
    QCOMPARE(LiveOrderMaps::moneyText(1234567), QStringLiteral("PKR 1,234,567"));
}

// The test passes 7 as the fallback, a number no convertible row expects, so a 7 shows that the
// fallback was taken.
void OrderReadersTest::lenientInteger_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("decimal text truncates") << QByteArray(R"("12.5")") << qint64(12);
    QTest::newRow("number truncates") << QByteArray("3.9") << qint64(3);
    QTest::newRow("negative truncates toward zero") << QByteArray("-3.9") << qint64(-3);
    QTest::newRow("integer") << QByteArray("1500") << qint64(1500);
    QTest::newRow("text with blanks") << QByteArray(R"(" 40 ")") << qint64(40);
    QTest::newRow("no number: fallback") << QByteArray(R"("abc")") << qint64(7);
    QTest::newRow("bool: fallback") << QByteArray("true") << qint64(7);
    // The text is a valid number, but 1e30 lies far above the qint64 limit of about 9.2e18, so it
    // can't be converted and the fallback stands.
    QTest::newRow("beyond 64 bits: fallback") << QByteArray(R"("1e30")") << qint64(7);
}

void OrderReadersTest::lenientInteger()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, expected);
    const bj::value v = val(json);
    QCOMPARE(LiveOrderMaps::toInt(&v, 7), expected);
}

void OrderReadersTest::cardSourceAndMarketplaceId()
{
    // The row wins where it has a value; an empty items list gives the details' lines back.
    const bj::object details = obj(R"({"id":"o1","status":"PREPARING","items":[{"name":"Tea"}],)"
                                   R"("deliveryAddress":{"line1":"X"},"bill":{"total":900}})");
    // Row and details disagree here: READY must beat PREPARING, while the empty items list and the
    // null address must not wipe out the Tea line and the address object.
    const bj::object row = obj(R"({"id":" o1 ","status":"READY","items":[],"deliveryAddress":null})");
    const bj::object card = LiveOrderMaps::mergeCardSource(row, details);
    QCOMPARE(LiveOrderMaps::status(card), QStringLiteral("READY"));
    QVERIFY(LiveOrderMaps::hasDetailedOrderItems(card));
    QVERIFY(card.at("deliveryAddress").is_object());
    QCOMPARE(LiveOrderMaps::orderId(obj(R"({"id":42})")), QStringLiteral("42"));

    QCOMPARE(marketplaceOrderId(obj(R"({"marketplaceOrderId":"   "})")), std::optional<QString>());
    QCOMPARE(marketplaceOrderId(obj(R"({"order":{"marketplaceOrderId":" m-9 "}})")),
             std::optional<QString>(QStringLiteral("m-9")));
}

void OrderReadersTest::seedRow()
{
    BoardFixture f;
    // The seed takes its creation time from the clock when there is no answer, so the clock is set
    // before the call and the exact text can be compared.
    f.clock.setNow(QDateTime(QDate(2026, 3, 1), QTime(14, 0), Qt::UTC));
    // Without an answer: the row's fields, the new status and now as creation time.
    const bj::object row = obj(R"({"id":"o1","status":"PREPARING","orderNumber":"17","total":500})");
    std::optional<bj::object> seed = LiveOrderMaps::buildOptimisticSeedRow(QStringLiteral(" o1 "), std::nullopt,
                                                                           row, QStringLiteral("READY"));
    QVERIFY(seed);
    QCOMPARE(LiveOrderMaps::status(*seed), QStringLiteral("READY"));
    QCOMPARE(LiveOrderMaps::text(*seed, "orderNumber"), QStringLiteral("17"));
    QCOMPARE(LiveOrderMaps::text(*seed, "createdAt"), QStringLiteral("2026-03-01T14:00:00.000Z"));

    // With an answer: its number, the bill's total, the address line and item names.
    const bj::object answer = obj(R"({"orderNumber":" 18 ","total":null,"bill":{"total":"750"},)"
                                  R"("deliveryAddress":{"formattedAddress":" ","line1":" Street 1 "},)"
                                  R"("items":[{"title":"Tea"},{"name":" "},"x",{"name":"Rusk"}],"createdAt":"2026-02-01T10:00:00Z"})");
    // The answer outranks the row, 18 over 17. Its null total leads to the bill's 750 and not to
    // the row's 500. Item names come from title or name; the blank name and the bare x give none.
    seed = LiveOrderMaps::buildOptimisticSeedRow(QStringLiteral("o1"), answer, row, QStringLiteral("READY"));
    QVERIFY(seed);
    QCOMPARE(LiveOrderMaps::text(*seed, "orderNumber"), QStringLiteral("18"));
    QCOMPARE(LiveOrderMaps::text(*seed, "total"), QStringLiteral("750"));
    QCOMPARE(LiveOrderMaps::text(*seed, "customerAddressLine"), QStringLiteral(""));
    QCOMPARE(LiveOrderMaps::itemNamesFromRow(*seed), (QStringList{QStringLiteral("Tea"), QStringLiteral("Rusk")}));
    // The answer's time is kept as written: no milliseconds are added, unlike the clock's text
    // above.
    QCOMPARE(LiveOrderMaps::text(*seed, "createdAt"), QStringLiteral("2026-02-01T10:00:00Z"));

    // A blank id gives no seed, even though the row itself holds the id o1.
    QVERIFY(!LiveOrderMaps::buildOptimisticSeedRow(QStringLiteral("  "), std::nullopt, row, QStringLiteral("READY")));
}

KORVELIN_TEST(OrderReadersTest)
#include "order_readers_test.moc"
