/*
 * Checks how loosely typed menu JSON becomes typed walk-in records: single values, whole items,
 * option groups, price labels and order types. The first three are table-driven: Qt Test calls the
 * function ending in _data first, then runs the test of the same name once per row. Rows hold JSON
 * text, which is parsed inside the test and compared with the expected fields. Option groups are
 * flattened to one line of text, so a single comparison covers their order, ids, limits and
 * prices.
 */
#include "support/test_registry.h"

#include "screen_models/walk_in/walk_in_records.h"

#include <QTest>

using namespace walkin;

namespace {

// A broken fixture aborts the whole run through qFatal instead of failing one row, since no result
// after it would mean anything.
bj::object walkInMap(const QByteArray &text)
{
    std::optional<bj::value> value = parseJson(text);
    if (!value || !value->is_object())
        qFatal("bad fixture: %s", text.constData());
    return value->get_object();
}

// Adds no sign handling of its own: given -40 it would print "PKR -40", so the expected "-PKR 40"
// shows that the label puts the sign in front and passes the amount without it.
QString recordsTestMoney(qint64 amount)
{
    return QStringLiteral("PKR ") + QString::number(amount);
}

// "name:delta/override" for each option, groups joined by " | " as "id(min-max,multi|single):options".
QString walkInGroupsText(const QList<WalkInOptionGroup> &groups)
{
    QStringList out;
    for (const WalkInOptionGroup &group : groups) {
        QStringList options;
        for (const WalkInOption &option : group.options) {
            // Gives "o1=Thin:0/1200" for a delta of 0 and an override of 1200. The slash part
            // appears only when an override is set, so an override of 0 would differ from none; a
            // star marks a default.
            options << option.id + u'=' + option.name + u':' + QString::number(option.priceDelta)
                    + (option.overridePrice ? u'/' + QString::number(*option.overridePrice) : QString())
                    + (option.isDefault ? QStringLiteral("*") : QString());
        }
        // Gives "sauce[Sauce](0-3m):" and the options: id, name, minimum, maximum, then m for
        // multi-select or s for single, with ",addon" for add-on groups.
        out << group.id + u'[' + group.name + u']' + u'(' + QString::number(group.minSelections) + u'-'
                + QString::number(group.maxSelections) + (group.isMultiSelect ? u'm' : u's')
                + (group.kind == WalkInOptionGroupKind::addOn ? QStringLiteral(",addon") : QString()) + u')' + u':'
                + options.join(u',');
    }
    return out.join(QStringLiteral(" | "));
}

} // namespace

class WalkInRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valueReaders_data();
    void valueReaders();
    void items_data();
    void items();
    void optionGroups_data();
    void optionGroups();
    void priceLabelsAndOrderTypes();
};

void WalkInRecordsTest::valueReaders_data()
{
    QTest::addColumn<QByteArray>("value");
    // No input below contains 7, so a 7 in this column means the fallback was used.
    QTest::addColumn<qint64>("asIntWithFallback7");
    // The fallback is true, so a 0 shows that the value itself was understood as false.
    QTest::addColumn<int>("boolWithFallbackTrue"); // 0, 1
    QTest::newRow("integer") << QByteArray("42") << qint64(42) << 1;
    // Rounds toward zero; rounding down would give -3.
    QTest::newRow("decimal truncates") << QByteArray("-2.9") << qint64(-2) << 1;
    QTest::newRow("number text truncates") << QByteArray("\"450.75\"") << qint64(450) << 1;
    QTest::newRow("zero is false") << QByteArray("0") << qint64(0) << 0;
    // Surrounding spaces and letter case are ignored for the boolean, while the number reader
    // finds no number and falls back.
    QTest::newRow("text no") << QByteArray("\" No \"") << qint64(7) << 0;
    QTest::newRow("text yes") << QByteArray("\"YES\"") << qint64(7) << 1;
    QTest::newRow("none gives fallbacks") << QByteArray("null") << qint64(7) << 1;
    QTest::newRow("odd text gives fallbacks") << QByteArray("\"maybe\"") << qint64(7) << 1;
    QTest::newRow("bool is no number") << QByteArray("false") << qint64(7) << 0;
}

void WalkInRecordsTest::valueReaders()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, asIntWithFallback7);
    QFETCH(int, boolWithFallbackTrue);
    const bj::value parsed = *parseJson(value);
    QCOMPARE(asInt(&parsed, 7), asIntWithFallback7);
    QCOMPARE(asBool(&parsed, true), bool(boolWithFallbackTrue));
}

void WalkInRecordsTest::items_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<qint64>("basePrice");
    QTest::addColumn<qint64>("effectivePrice");
    QTest::addColumn<QString>("categoryKey");
    QTest::addColumn<bool>("orderable");
    QTest::addColumn<bool>("configured");
    // The discount is a percentage capped at 100, so 120 brings 450 down to 0 and not to 330.
    QTest::newRow("price text, discount clamped")
        << QByteArray(R"({"id":"i1","price":"450.75","discount":120,"categoryId":"c1"})") << qint64(450) << qint64(0)
        << QStringLiteral("c1") << true << false;
    // 980 less 15 % is 833. The category is plain text here and its key is made from it.
    QTest::newRow("override beats base, 15 %")
        << QByteArray(R"({"priceOverride":980,"basePrice":1,"discountPercent":15,"category":"Hot Drinks"})")
        << qint64(980) << qint64(833) << QStringLiteral("hot-drinks") << true << false;
    // The " & " between the words becomes one hyphen. A variations key counts as configuration
    // even when its value is null.
    QTest::newRow("blank id falls back to the name")
        << QByteArray(R"({"categoryId":"  ","category":{"name":"Deals & Combos"},"variations":null})") << qint64(0)
        << qint64(0) << QStringLiteral("deals-combos") << true << true;
    // An empty extras list is also enough to count as configured.
    QTest::newRow("no category at all") << QByteArray(R"({"isAvailable":"no","extras":[]})") << qint64(0) << qint64(0)
                                        << QStringLiteral("other") << false << true;
    // A null flag is passed over and the next one decides. The key "addons" in lower case does not
    // count as configuration.
    QTest::newRow("none flags are ignored")
        << QByteArray(R"({"available":null,"active":true,"category":{"key":"Mains!"},"addons":[]})") << qint64(0)
        << qint64(0) << QStringLiteral("mains") << true << false;
    QTest::newRow("deleted") << QByteArray(R"({"deletedAt":"2024-01-01T00:00:00Z"})") << qint64(0) << qint64(0)
                             << QStringLiteral("other") << false << false;
}

void WalkInRecordsTest::items()
{
    QFETCH(QByteArray, map);
    QFETCH(qint64, basePrice);
    QFETCH(qint64, effectivePrice);
    QFETCH(QString, categoryKey);
    QFETCH(bool, orderable);
    QFETCH(bool, configured);
    const WalkInMenuItem item = WalkInMenuItem::fromMap(walkInMap(map));
    QCOMPARE(item.basePrice, basePrice);
    QCOMPARE(item.effectivePrice(), effectivePrice);
    QCOMPARE(item.categoryKey(), categoryKey);
    QCOMPARE(item.isOrderable, orderable);
    QCOMPARE(item.hasConfigurationPayload, configured);
    // A copy is marked as configured even in rows where the source item was not.
    QVERIFY(item.copyWith({}).hasConfigurationPayload);
}

void WalkInRecordsTest::optionGroups_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("groups");
    // With a base of 1000, the first group's 1200 replaces the base, and the second group's 1200
    // becomes a delta of 200. The third replaces it again because of its title, except for XL,
    // where the explicit delta of 150 wins over the price of 1500.
    QTest::newRow("price modes by position and title")
        << QByteArray(R"({"basePrice":1000,"variationGroups":[)"
                      R"({"id":"g1","title":"Crust","options":[{"id":"o1","name":"Thin","price":1200}]},)"
                      R"({"id":"g2","title":"Crust","options":[{"id":"o2","name":"Pan","price":1200}]},)"
                      R"({"id":"g3","title":"Choose size","options":[{"id":"o3","name":"L","price":1200},)"
                      R"({"id":"o4","name":"XL","price":1500,"priceDelta":150}]}]})")
        << QStringLiteral("g1[Crust](1-1s):o1=Thin:0/1200 | g2[Crust](1-1s):o2=Pan:200 | "
                          "g3[Choose size](1-1s):o3=L:0/1200,o4=XL:150");
    // Variant groups come first whatever their place in the map. Generated option ids join the
    // group's position among those kept and the option's position in its source list: Mint is 1-2
    // although the two options before it were dropped, and Dips is 3 because Empty took no number.
    // Empty goes since nothing is left in it and nothing is required; Must stays because it
    // demands a selection. A maximum of 3 makes Sauce multi-select despite RADIO.
    QTest::newRow("bounds, availability and fallbacks")
        << QByteArray(R"({"price":500,"optionGroups":[)"
                      R"({"name":"Sauce","selectionType":"RADIO","maxSelections":3,"options":[)"
                      R"({"name":"Red","isAvailable":"no"},{"name":"  ","price":5},{"label":"Mint","available":null,"default":"yes"}]},)"
                      R"({"title":"Empty","minSelections":0,"options":[{"name":"Gone","active":false}]},)"
                      R"({"title":"Must","minSelections":2,"options":[]}],)"
                      R"("variantGroups":[{"key":"k","items":[{"name":"A","amount":30}]}],)"
                      R"("addOnGroups":[{"title":"Dips","options":[{"name":"Garlic","price":60},{"name":"Mayo","amount":40}]}]})")
        << QStringLiteral("k[Options](1-1s):0-0=A:0 | sauce[Sauce](0-3m):1-2=Mint:0* | must[Must](2-1s): | "
                          "dips[Dips](0-0m,addon):3-0=Garlic:60,3-1=Mayo:40");
    // An empty variationGroups list does not block the flat variations, and extras is not read
    // when addOns is there.
    QTest::newRow("flat lists become one group each")
        << QByteArray(R"({"price":300,"variationGroups":[],"variations":[{"id":"v1","name":"Half","price":200}],)"
                      R"("addOns":[{"id":"a1","name":"Raita","price":50}],"extras":[{"id":"x","name":"Ignored"}]})")
        << QStringLiteral("variations[Options](1-1s):v1=Half:0/200 | addons[Add-ons](0-0m,addon):a1=Raita:50");
}

void WalkInRecordsTest::optionGroups()
{
    QFETCH(QByteArray, map);
    QFETCH(QString, groups);
    QCOMPARE(walkInGroupsText(WalkInMenuItem::fromMap(walkInMap(map)).optionGroups), groups);
}

void WalkInRecordsTest::priceLabelsAndOrderTypes()
{
    WalkInOption option;
    QCOMPARE(option.priceLabel(recordsTestMoney), QString());
    option.priceDelta = -40;
    QCOMPARE(option.priceLabel(recordsTestMoney), QStringLiteral("-PKR 40"));
    option.priceDelta = 25;
    QCOMPARE(option.priceLabel(recordsTestMoney), QStringLiteral("+PKR 25"));
    // The delta of 25 is still set, but an option that replaces the base shows its full price
    // without a sign.
    option.replacesBase = true;
    option.overridePrice = 1200;
    QCOMPARE(option.priceLabel(recordsTestMoney), QStringLiteral("PKR 1200"));

    for (const char *text : {"\"pickup\"", "\" PICKUP \"", "\"Takeaway\""}) {
        const bj::value value = *parseJson(text);
        QCOMPARE(orderTypeTryFromApi(&value), std::optional<WalkInOrderType>(WalkInOrderType::pickup));
    }
    // An unknown text gives nothing from the try variant and dine-in from the other.
    const bj::value counter = *parseJson("\"COUNTER\"");
    QCOMPARE(orderTypeTryFromApi(&counter), std::nullopt);
    QCOMPARE(orderTypeFromApi(&counter), WalkInOrderType::dineIn);
    // "pickup" is accepted on reading, but TAKEAWAY is the value for the API.
    QCOMPARE(orderTypeInfo(WalkInOrderType::pickup).apiValue, QStringLiteral("TAKEAWAY"));
}

KORVELIN_TEST(WalkInRecordsTest)
#include "walk_in_records_test.moc"
