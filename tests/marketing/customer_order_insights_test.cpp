/*
 * Checks how the customer history and analysis records are read from JSON, without a backend or a
 * session. Each test turns a short JSON text into a record through insightsOf or objectOf and
 * compares the fields, often as text so that an absent value can be told from zero. The cases fix
 * how tolerant the reading is: odd scalars fall back to a default or to nothing, stray list
 * entries are skipped, and a flag list of the wrong type throws MarketingFormatError.
 */
#include "support/test_registry.h"

#include "marketing_fixture.h"

#include "models/marketing/customer_order_insights.h"
#include "models/marketing_format_error.h"

#include <QTest>

using namespace marketing_test;

namespace {

// The parsed value stays in a local variable because parse takes a pointer to it. The result is
// null when the text is not a JSON object.
std::shared_ptr<const CustomerOrderInsights> insightsOf(const QByteArray &json)
{
    const bj::value v = parsed(json);
    return CustomerOrderInsights::parse(&v);
}

// Writes the counts as placed/delivered/cancelled/active. Missing counts give "none" and empty
// ones "0/0/0/0", so a table row can tell the two apart.
QString insightsCountsText(const std::optional<CustomerOrderCounts> &c)
{
    if (!c)
        return QStringLiteral("none");
    return QStringLiteral("%1/%2/%3/%4")
        .arg(c->placedOrderCount)
        .arg(c->deliveredOrderCount)
        .arg(c->cancelledOrderCount)
        .arg(c->activeOrderCount);
}

} // namespace

class CustomerOrderInsightsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nonObjectsGiveNoneAndEmptyObjectGivesDefaults()
    {
        // QVERIFY2 prints the JSON text on failure, which tells the loop's cases apart.
        for (const char *json : {"null", "[1]", "\"x\"", "7"})
            QVERIFY2(!insightsOf(json), json);
        // An empty object is a valid history with defaults, unlike the null result for something
        // that is no object.
        const auto empty = insightsOf("{}");
        QVERIFY(empty);
        QVERIFY(!empty->phoneMatched);
        QVERIFY(!empty->phoneNumber && !empty->tenantOrders && !empty->orderOrdinal && !empty->evaluatedAt);
        QVERIFY(empty->flags.isEmpty() && empty->systemFlags.isEmpty());
        QVERIFY(!empty->ordinalLabel());
        // Two readings of one text are two histories.
        QVERIFY(insightsOf("{}") != insightsOf("{}"));
    }

    // Rows name just the fields they are about. The remaining columns then also check that a
    // missing field gives its default and disturbs no other.
    void scalarFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("phoneMatched");
        QTest::addColumn<QString>("phone"); // "none" when absent
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("ordinal"); // the label, "none" when absent
        QTest::newRow("all set") << QByteArray(R"({"phoneMatched":true,"phoneNumber":"+923001234567",)"
                                               R"("tenantOrders":{"placedOrderCount":5,"deliveredOrderCount":3,)"
                                               R"("cancelledOrderCount":1,"activeOrderCount":1},"orderOrdinal":3})")
                                 << true << "+923001234567"
                                 << "5/3/1/1"
                                 << "3rd order with us";
        // The two fields differ in strictness: a match needs a real true, while a phone number
        // sent as a number is turned into text.
        QTest::newRow("text true is not a match, numeric phone")
            << QByteArray(R"({"phoneMatched":"true","phoneNumber":3001234567})") << false << "3001234567"
            << "none"
            << "none";
        QTest::newRow("null phone") << QByteArray(R"({"phoneNumber":null})") << false << "none"
                                    << "none"
                                    << "none";
        // The business counts step in when tenantOrders is not an object. Counts missing from them
        // read as 0.
        QTest::newRow("business counts when tenant counts are no object")
            << QByteArray(R"({"tenantOrders":[],"businessOrders":{"placedOrderCount":4}})") << false << "none"
            << "4/0/0/0"
            << "none";
        // Being an object is what decides, not having content: an empty one gives zeros and the
        // business counts are ignored.
        QTest::newRow("empty tenant counts win over business counts")
            << QByteArray(R"({"tenantOrders":{},"businessOrders":{"placedOrderCount":4}})") << false << "none"
            << "0/0/0/0"
            << "none";
        // One value per rule: 7.9 is cut to 7, the text "6" is read as 6, and "abc" and true both
        // give 0.
        QTest::newRow("counts: truncated, text, junk")
            << QByteArray(R"({"tenantOrders":{"placedOrderCount":7.9,"deliveredOrderCount":"6",)"
                          R"("cancelledOrderCount":"abc","activeOrderCount":true}})")
            << false << "none"
            << "7/6/0/0"
            << "none";
        QTest::newRow("ordinal as text") << QByteArray(R"({"orderOrdinal":"7"})") << false << "none"
                                         << "none"
                                         << "7th order with us";
        QTest::newRow("ordinal truncated") << QByteArray(R"({"orderOrdinal":7.9})") << false << "none"
                                           << "none"
                                           << "7th order with us";
        // A decimal number is cut to 7 in the row above, but the same kind of value as text is not
        // accepted as a whole number.
        QTest::newRow("ordinal decimal text") << QByteArray(R"({"orderOrdinal":"7.5"})") << false << "none"
                                              << "none"
                                              << "none";
        // Ordinals start at 1, so zero and negative values give no label. The column holds the
        // label, so these rows say nothing about the raw field.
        QTest::newRow("ordinal zero") << QByteArray(R"({"orderOrdinal":0})") << false << "none"
                                      << "none"
                                      << "none";
        QTest::newRow("ordinal negative") << QByteArray(R"({"orderOrdinal":-3})") << false << "none"
                                          << "none"
                                          << "none";
    }
    void scalarFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, phoneMatched);
        QFETCH(QString, phone);
        QFETCH(QString, counts);
        QFETCH(QString, ordinal);
        const auto r = insightsOf(json);
        QVERIFY(r);
        QCOMPARE(r->phoneMatched, phoneMatched);
        // value_or turns an absent value into "none", so one text column covers both outcomes.
        QCOMPARE(r->phoneNumber.value_or(QStringLiteral("none")), phone);
        QCOMPARE(insightsCountsText(r->tenantOrders), counts);
        QCOMPARE(r->ordinalLabel().value_or(QStringLiteral("none")), ordinal);
    }

    // The last digit picks the suffix unless the last two digits are 11, 12 or 13. So 21 and 121
    // take "st", while 11 and 111 take "th".
    void ordinalSuffixes()
    {
        const QList<std::pair<int, QString>> cases = {
            {1, "1st"},
            {2, "2nd"},
            {3, "3rd"},
            {4, "4th"},
            {11, "11th"},
            {12, "12th"},
            {13, "13th"},
            {21, "21st"},
            {22, "22nd"},
            {101, "101st"},
            {111, "111th"},
            {112, "112th"},
            {113, "113th"},
            {121, "121st"},
        };
        for (const auto &[n, text] : cases) {
            // The number is written into the JSON text, so the whole way from parsing to the label
            // is covered.
            const auto r = insightsOf(QByteArray("{\"orderOrdinal\":") + QByteArray::number(n) + "}");
            QCOMPARE(r->ordinalLabel(), std::optional<QString>(text + QStringLiteral(" order with us")));
        }
    }

    // Entries that are not objects are dropped one by one, and the rest keep their order.
    void flagLists()
    {
        const auto r = insightsOf(R"({"flags":[{"id":"f1","tag":"Late payer"},"text",null,)"
                                  R"({"id":2,"tag":"Regular","type":"VIP","note":"Table 4"}],)"
                                  R"("systemFlags":[{},{"code":"HIGH_CANCEL"},{"label":"Many cancels","code":"X"},7]})");
        // Four entries came in; the text and the null are skipped.
        QCOMPARE(r->flags.size(), 2);
        QCOMPARE(r->flags[0].id, QStringLiteral("f1"));
        QCOMPARE(r->flags[0].tag, QStringLiteral("Late payer"));
        // A flag without a type is filed under OTHER.
        QCOMPARE(r->flags[0].type, QStringLiteral("OTHER"));
        QVERIFY(!r->flags[0].note);
        // The id came as the number 2 and is kept as text, like the ids sent as strings.
        QCOMPARE(r->flags[1].id, QStringLiteral("2"));
        QCOMPARE(r->flags[1].type, QStringLiteral("VIP"));
        QCOMPARE(r->flags[1].note, std::optional<QString>(QStringLiteral("Table 4")));
        QStringList labels;
        for (const CustomerSystemFlag &f : r->systemFlags)
            labels << f.label;
        // The label wins over the code, the code stands in for a missing label, and an empty
        // object gets a general name. The 7 is skipped.
        QCOMPARE(labels, (QStringList{"System flag", "HIGH_CANCEL", "Many cancels"}));

        // A null list reads as an empty one; other values that are not lists make the record fail,
        // as the next test shows.
        QVERIFY(insightsOf(R"({"flags":null,"systemFlags":null})")->flags.isEmpty());
    }

    // A wrong entry inside a list is merely skipped, but a wrong value in place of the list
    // rejects the whole record.
    void flagListOfWrongTypeFailsTheRecord_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("flags object") << QByteArray(R"({"flags":{}})");
        QTest::newRow("flags text") << QByteArray(R"({"flags":"VIP"})");
        QTest::newRow("system flags number") << QByteArray(R"({"systemFlags":1})");
        QTest::newRow("analysis flags") << QByteArray(R"({"analysis":true,"flags":false})");
        QTest::newRow("analysis system flags") << QByteArray(R"({"analysis":true,"systemFlags":{}})");
    }
    void flagListOfWrongTypeFailsTheRecord()
    {
        QFETCH(QByteArray, json);
        const bj::object o = objectOf(json);
        // The "analysis" key is this test's own marker for the class to try.
        if (o.contains("analysis"))
            QVERIFY_THROWS_EXCEPTION(MarketingFormatError, CustomerOrderAnalysis::fromMap(o));
        else
            QVERIFY_THROWS_EXCEPTION(MarketingFormatError, CustomerOrderInsights::fromMap(o));
    }

    void evaluatedAt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("utc"); // empty: none
        // The time is moved to UTC, from 10:00 at +05:00 to 05:00, and all six decimal places
        // survive.
        QTest::newRow("offset") << QByteArray(R"({"evaluatedAt":"2026-03-01T10:00:00.123456+05:00"})")
                                << "2026-03-01T05:00:00.123456Z";
        QTest::newRow("zulu") << QByteArray(R"({"evaluatedAt":"2026-03-01T05:00:00Z"})") << "2026-03-01T05:00:00.000Z";
        // Tests run in Asia/Karachi (+05:00).
        QTest::newRow("no zone is local") << QByteArray(R"({"evaluatedAt":"2026-03-01T10:00:00"})")
                                          << "2026-03-01T05:00:00.000Z";
        QTest::newRow("no date") << QByteArray(R"({"evaluatedAt":"yesterday"})") << "";
        // A number is not taken as a time, although a numeric phone is accepted as text.
        QTest::newRow("number") << QByteArray(R"({"evaluatedAt":20260301})") << "";
        QTest::newRow("null") << QByteArray(R"({"evaluatedAt":null})") << "";
    }
    void evaluatedAt()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, utc);
        const auto r = insightsOf(json);
        // No time gives an empty text, which matches the rows that expect none.
        QCOMPARE(r->evaluatedAt ? LocalTime::toIso8601Utc(*r->evaluatedAt) : QString(), utc);
    }

    // Mixes good and odd values in one record. The total arrives as the text "12" and is read as a
    // number.
    void analysis()
    {
        const auto a = CustomerOrderAnalysis::fromMap(objectOf(
            R"({"phoneMatched":true,"totalOrdersPlaced":"12","flags":[{"type":"VIP","reportCount":2},)"
            R"({"type":"NOPE"},{"label":"Abusive","type":"VIP","reportCount":1.5},{}],"systemFlags":[{"code":"NEW"}],)"
            R"("cancellationRisk":{"userRequestedCancellationCount":3,"cancellationRatePercent":33.3,"isHighRisk":true}})"));
        QVERIFY(a->phoneMatched);
        QCOMPARE(a->totalOrdersPlaced, std::optional<qint64>(12));
        QStringList flags;
        for (const CustomerFlagSummary &f : a->flags)
            flags << QStringLiteral("%1:%2").arg(f.label).arg(f.reportCount);
        // The type supplies the label when none is given, and an unknown or missing type gives the
        // general one. "Abusive" keeps its own label despite the type VIP, and its count of 1.5 is
        // cut to 1.
        QCOMPARE(flags, (QStringList{"VIP customer:2", "Other customer flag:0", "Abusive:1", "Other customer flag:0"}));
        // value(0) returns a default flag if the list is empty, so a missing entry fails the
        // comparison instead of reading past the end.
        QCOMPARE(a->systemFlags.value(0).label, QStringLiteral("NEW"));
        QVERIFY(a->cancellationRisk);
        // Inside the risk block a missing total reads as 0, whereas the record's own total stays
        // absent, as the bare record below shows.
        QCOMPARE(a->cancellationRisk->totalOrdersPlaced, 0);
        QCOMPARE(a->cancellationRisk->userRequestedCancellationCount, 3);
        QCOMPARE(jsonTextForm(*a->cancellationRisk->cancellationRatePercent), QStringLiteral("33.3"));

        // The text "yes" is not a match, and a list in place of the risk object gives no risk at
        // all.
        const auto bare = CustomerOrderAnalysis::fromMap(objectOf(R"({"phoneMatched":"yes","cancellationRisk":[]})"));
        QVERIFY(!bare->phoneMatched && !bare->totalOrdersPlaced && !bare->cancellationRisk);
    }

    // The rate keeps the kind of number it was sent as: 12 prints as "12" and 12.0 as "12.0", also
    // when sent as text.
    void cancellationRate_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text"); // jsonTextForm of the reading; "none" when absent
        QTest::newRow("integer") << QByteArray("12") << "12";
        QTest::newRow("integer text") << QByteArray("\"12\"") << "12";
        QTest::newRow("decimal") << QByteArray("12.5") << "12.5";
        QTest::newRow("whole decimal stays decimal") << QByteArray("12.0") << "12.0";
        QTest::newRow("decimal text") << QByteArray("\"12.0\"") << "12.0";
        QTest::newRow("no number") << QByteArray("\"high\"") << "none";
        // True is not read as 1.
        QTest::newRow("bool") << QByteArray("true") << "none";
        QTest::newRow("null") << QByteArray("null") << "none";
    }
    void cancellationRate()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        // The value goes into the JSON text as it stands, so rows that mean a string bring their
        // own quotes.
        const auto risk = CustomerCancellationRisk::fromMap(objectOf("{\"cancellationRatePercent\":" + value + "}"));
        QCOMPARE(risk.cancellationRatePercent ? jsonTextForm(*risk.cancellationRatePercent) : QStringLiteral("none"),
                 text);
    }

    void flagTypeTableKeepsTheEditorOrder()
    {
        // Compares the order as well as the keys. It is not alphabetical, so a container that
        // sorts its keys would break this.
        QCOMPARE(customerFlagTypeLabels().keys(), (QStringList{"FRAUD_ORDER", "RUDE_BEHAVIOR", "PAYMENT_ISSUE", "DELIVERY_ISSUE", "REVIEW_REQUIRED", "VIP", "OTHER"}));
        QCOMPARE(customerFlagTypeLabels().value(QStringLiteral("VIP")), QStringLiteral("VIP customer"));
    }
};

// The generated moc code is included last because it needs the full class definition above.
KORVELIN_TEST(CustomerOrderInsightsTest)
#include "customer_order_insights_test.moc"
