/*
 * Checks how offer JSON turns into PromotionalOffer and PromotionalOfferMetadata values, and how
 * the model's static functions scope, sort and word those offers. Test rows hold raw JSON that
 * goes through parseJson and fromMap, so parsing and fallback values are covered together. Slots
 * ending in _data fill a table, and Qt Test runs the slot of the same base name once per row. The
 * scope, order and card text checks call PromotionalOffersModel without creating a model. Expected
 * local times rely on the tests running in the Asia/Karachi zone.
 */
#include "support/test_registry.h"

#include "models/promotional_offer.h"
#include "screen_models/promotional_offers/promotional_offers_model.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

// Stops the run through qFatal when the text does not parse or is not an object, so a typo in a
// row cannot pass as an offer made of defaults. The object is returned by value because the parsed
// document ends with this call.
bj::object offerObject(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    if (!v || !v->is_object())
        qFatal("bad JSON %s", json.constData());
    return v->get_object();
}

PromotionalOffer offerOf(const QByteArray &json)
{
    return PromotionalOffer::fromMap(offerObject(json));
}

} // namespace

// Qt Test pairs a slot with its _data partner by name, so rename both together or QFETCH finds no
// data.
class OfferModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();
    void branchesAndDates();
    void metadata_data();
    void metadata();
    void money_data();
    void money();
    void scopeAndOrder();
    void cardTexts_data();
    void cardTexts();
};

void OfferModelTest::readers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    // Fields of different types share one text column; "absent" stands for an empty optional. The
    // first row shows that a nested data object takes precedence over the root, and that the id is
    // trimmed.
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("data wins") << QByteArray(R"({"id":"outer","data":{"id":" inner "}})") << "id" << "inner";
    // A missing flag gives the default, true here. The number 0 and the text FALSE in any such
    // upper case are read as false, while unrecognised text such as "yes" goes back to the
    // default.
    QTest::newRow("active missing") << QByteArray("{}") << "isActive" << "true";
    QTest::newRow("active 0") << QByteArray(R"({"isActive":0})") << "isActive" << "false";
    QTest::newRow("active FALSE") << QByteArray(R"({"isActive":"FALSE"})") << "isActive" << "false";
    QTest::newRow("active yes falls back") << QByteArray(R"({"isActive":"yes"})") << "isActive" << "true";
    QTest::newRow("stackable 1 text falls back") << QByteArray(R"({"stackable":"1"})") << "stackable" << "false";
    QTest::newRow("limit missing") << QByteArray("{}") << "usageLimitPerCustomer" << "1";
    QTest::newRow("limit unparsable") << QByteArray(R"({"usageLimitPerCustomer":"two"})") << "usageLimitPerCustomer" << "1";
    QTest::newRow("priority missing") << QByteArray("{}") << "priority" << "0";
    // A JSON number loses its fraction, so 12.5 gives 12, but the text "12.5" does not count as an
    // integer and gives the default 0.
    QTest::newRow("priority number 12.5") << QByteArray(R"({"priority":12.5})") << "priority" << "12";
    QTest::newRow("priority text 12.5") << QByteArray(R"({"priority":"12.5"})") << "priority" << "0";
    // Null leaves the optional empty, whereas unreadable text still yields a value, 0. Callers can
    // therefore tell "not set" from "set but unreadable".
    QTest::newRow("trigger value null") << QByteArray(R"({"triggerValue":null})") << "triggerValue" << "absent";
    QTest::newRow("trigger value abc") << QByteArray(R"({"triggerValue":"abc"})") << "triggerValue" << "0";
    QTest::newRow("benefit lower case") << QByteArray(R"({"benefitType":"fixed_minor"})") << "benefitType" << "FIXED_MINOR";
    QTest::newRow("benefit missing") << QByteArray("{}") << "benefitType" << "PERCENT";
    QTest::newRow("trigger missing") << QByteArray(R"({"triggerType":null})") << "triggerType" << "NONE";
    // Blank text becomes an empty optional, not an empty string.
    QTest::newRow("blank code") << QByteArray(R"({"promoCode":"  "})") << "promoCode" << "absent";
    QTest::newRow("code trimmed") << QByteArray(R"({"promoCode":" SAVE10 "})") << "promoCode" << "SAVE10";
    // clang-format on
}

void OfferModelTest::readers()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const PromotionalOffer o = offerOf(json);
    // Going through QVariant lets one lambda print both optional fields, whatever type they hold.
    auto opt = [](const auto &v) { return v ? QVariant(*v).toString() : QStringLiteral("absent"); };
    const QHash<QString, QString> values{
        {QStringLiteral("id"), o.id},
        {QStringLiteral("isActive"), o.isActive ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("stackable"), o.stackable ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("usageLimitPerCustomer"), QString::number(o.usageLimitPerCustomer)},
        {QStringLiteral("priority"), QString::number(o.priority)},
        {QStringLiteral("triggerValue"), opt(o.triggerValue)},
        {QStringLiteral("benefitType"), o.benefitType},
        {QStringLiteral("triggerType"), o.triggerType},
        {QStringLiteral("promoCode"), opt(o.promoCode)},
    };
    // A field name missing from the hash yields an empty string, so a new field in the table also
    // needs an entry above.
    QCOMPARE(values.value(field), expected);
}

void OfferModelTest::branchesAndDates()
{
    // The bare 7 is skipped, leaving two branches. In the last entry branchId is preferred to id,
    // so the result is the trimmed "b2" and not "x".
    const PromotionalOffer o = offerOf(R"({"branches":[{"id":"b1","name":"One"},7,{"branchId":" b2 ","branchName":"Two","id":"x"}],
        "startsAt":"  ","endsAt":"2026-03-05T16:30:00Z"})");
    QCOMPARE(o.branches.size(), 2);
    QCOMPARE(o.branches[0].branchId, QStringLiteral("b1"));
    QCOMPARE(o.branches[0].branchName, QStringLiteral("One"));
    QCOMPARE(o.branches[1].branchId, QStringLiteral("b2"));
    QVERIFY(!o.startsAt);
    QVERIFY(o.endsAt);
    // Asia/Karachi in the tests: 16:30 UTC is 21:30 local.
    QCOMPARE(o.endsAt->time(), QTime(21, 30));
    // An object where a list belongs gives no branches, and an unreadable date gives no date;
    // neither makes the whole offer fail.
    QCOMPARE(offerOf(R"({"branches":{"id":"b"}})").branches.size(), 0);
    QVERIFY(!offerOf(R"({"startsAt":"soon"})").startsAt);
}

void OfferModelTest::metadata_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("triggers");
    QTest::addColumn<QStringList>("benefits");
    QTest::addColumn<QList<qint64>>("limits");
    // These are the lists expected when the JSON names no usable types.
    const QStringList defaultTriggers{"NONE", "ORDER_SEQUENCE"};
    const QStringList defaultBenefits{"PERCENT", "FIXED_MINOR", "FREE_DELIVERY"};
    // clang-format off
    QTest::newRow("empty") << QByteArray("{}") << defaultTriggers << defaultBenefits << QList<qint64>{120, 500, 50};
    // An empty data object does not hide the root, so benefitTypes beside it is still read and
    // upper-cased.
    QTest::newRow("empty data reads the root") << QByteArray(R"({"data":{},"benefitTypes":["percent"]})")
        << defaultTriggers << QStringList{"PERCENT"} << QList<qint64>{120, 500, 50};
    // Entries may be plain strings or objects with a value or name key. The blank third entry is
    // dropped, so three entries give two triggers.
    QTest::newRow("object entries") << QByteArray(R"({"triggerTypes":[{"value":"none"},"order_sequence"," "]})")
        << defaultTriggers << defaultBenefits << QList<qint64>{120, 500, 50};
    // An empty list counts as missing and gives the defaults; supportedBenefitTypes is accepted as
    // another key for the benefits.
    QTest::newRow("empty list") << QByteArray(R"({"triggerTypes":[],"supportedBenefitTypes":[{"name":"free_delivery"}]})")
        << defaultTriggers << QStringList{"FREE_DELIVERY"} << QList<qint64>{120, 500, 50};
    // A limit may be nested, as in name.maxLength 80, or flat and written as text, as in "20". The
    // description limit is not given and stays 500.
    QTest::newRow("limits") << QByteArray(R"({"data":{"validation":{"name":{"maxLength":80},"promoCodeMaxLength":"20"}}})")
        << defaultTriggers << defaultBenefits << QList<qint64>{80, 500, 20};
    QTest::newRow("validation not an object") << QByteArray(R"({"validation":"x","limits":{"name":{"max":9}}})")
        << defaultTriggers << defaultBenefits << QList<qint64>{120, 500, 50};
    // clang-format on
}

void OfferModelTest::metadata()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, triggers);
    QFETCH(QStringList, benefits);
    QFETCH(QList<qint64>, limits);
    const PromotionalOfferMetadata m = PromotionalOfferMetadata::fromMap(offerObject(json));
    QCOMPARE(m.triggerTypes, triggers);
    QCOMPARE(m.benefitTypes, benefits);
    // The order is name, description, promo code, matching the limits column. The outer
    // parentheses keep the list's commas from splitting the macro arguments.
    QCOMPARE((QList<qint64>{m.nameMaxLength, m.descriptionMaxLength, m.promoCodeMaxLength}), limits);
}

void OfferModelTest::money_data()
{
    QTest::addColumn<qint64>("minor");
    QTest::addColumn<QString>("text");
    // Amounts are in hundredths and trailing zeros are dropped: 12345 gives 123.45, 12340 gives
    // 123.4 and 150000 gives 1500.
    QTest::newRow("whole") << qint64(150000) << "1500";
    QTest::newRow("cents") << qint64(12345) << "123.45";
    QTest::newRow("trailing zero") << qint64(12340) << "123.4";
    QTest::newRow("small") << qint64(5) << "0.05";
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("negative") << qint64(-250) << "-2.5";
}

void OfferModelTest::money()
{
    QFETCH(qint64, minor);
    QFETCH(QString, text);
    QCOMPARE(promotionalMoneyText(minor), text);
    // Parsing the formatted text must give back the same minor amount, so the two functions stay
    // inverses for these rows.
    QCOMPARE(promotionalMoneyMinor(text), std::optional<qint64>(minor));
    // Outer spaces and grouping commas are ignored: " 1,234.5 " becomes 123450.
    QCOMPARE(promotionalMoneyMinor(QStringLiteral(" 1,234.5 ")), std::optional<qint64>(123450));
    QCOMPARE(promotionalMoneyMinor(QStringLiteral("1,500")), std::optional<qint64>(150000));
    // Empty input means 0 by default, but no value when the second argument is true. Text that is
    // not a number gives no value either way of reading it as zero.
    QCOMPARE(promotionalMoneyMinor(QString()), std::optional<qint64>(0));
    QCOMPARE(promotionalMoneyMinor(QString(), true), std::nullopt);
    QCOMPARE(promotionalMoneyMinor(QStringLiteral("abc")), std::nullopt);
}

void OfferModelTest::scopeAndOrder()
{
    const std::optional<QString> brandA = QStringLiteral("A");
    const QStringList scopeBranches{QStringLiteral("a1"), QStringLiteral("a2")};
    // An offer for all branches matches even when the scope lists none.
    QVERIFY(PromotionalOffersModel::concernsScope(offerOf(R"({"applyToAllBranches":true})"), brandA, {}));
    QVERIFY(PromotionalOffersModel::concernsScope(offerOf(R"({"brandId":"A"})"), brandA, scopeBranches));
    QVERIFY(!PromotionalOffersModel::concernsScope(offerOf(R"({"brandId":"B"})"), brandA, scopeBranches));
    // The brand differs, but one shared branch, a2, is enough to match.
    QVERIFY(PromotionalOffersModel::concernsScope(offerOf(R"({"brandId":"B","branches":[{"branchId":"a2"}]})"), brandA,
                                                  scopeBranches));
    // With no brand chosen, an offer that names no branches matches whatever its brand. One that
    // names branches still needs a shared branch, so it fails against an empty scope two checks
    // below.
    QVERIFY(PromotionalOffersModel::concernsScope(offerOf(R"({"brandId":"B"})"), std::nullopt, {}));
    QVERIFY(!PromotionalOffersModel::concernsScope(offerOf(R"({"branches":[{"branchId":"b1"}]})"), brandA, scopeBranches));
    QVERIFY(!PromotionalOffersModel::concernsScope(offerOf(R"({"branches":[{"branchId":"a1"}]})"), std::nullopt, {}));
    QVERIFY(PromotionalOffersModel::concernsScope(offerOf(R"({"scopeType":"BRANCHES","brandId":"A","branches":[{"branchId":"a1"}]})"),
                                                  brandA, scopeBranches));

    // Active offers come first, so "off" ends last despite priority 99. Higher priority follows,
    // then name: Alpha and beta tie at 5, and beta is listed first here so that keeping the input
    // order would fail.
    QList<PromotionalOffer> offers{offerOf(R"({"name":"off","isActive":false,"priority":99})"),
                                   offerOf(R"({"name":"beta","priority":5})"), offerOf(R"({"name":"Alpha","priority":5})"),
                                   offerOf(R"({"name":"top","priority":10})")};
    PromotionalOffersModel::sortOffers(offers);
    QStringList names;
    for (const PromotionalOffer &o : offers)
        names.append(o.name);
    QCOMPARE(names, (QStringList{"top", "Alpha", "beta", "off"}));
}

void OfferModelTest::cardTexts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("benefit");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("timing");
    QTest::addColumn<QString>("status");
    // clang-format off
    QTest::newRow("percent") << QByteArray(R"({"benefitType":"PERCENT","benefitValue":15,"isEffectiveNow":true})")
        << "15% off" << "No minimum" << "No schedule limit" << "Effective now";
    // The amount 12345 shows as 123.45, and 16:30 UTC shows as 9:30 PM local. An active offer
    // without isEffectiveNow reads as Scheduled.
    QTest::newRow("fixed") << QByteArray(R"({"benefitType":"FIXED_MINOR","benefitValue":12345,"minSubtotalMinor":150000,
            "endsAt":"2026-03-05T16:30:00Z"})")
        << "PKR 123.45 off" << "Min PKR 1500" << "Ends 5 Mar, 9:30 PM" << "Scheduled";
    // Being inactive outranks isEffectiveNow, so the label is Inactive although both are given.
    QTest::newRow("free delivery, inactive") << QByteArray(R"({"benefitType":"FREE_DELIVERY","isActive":false,
            "startsAt":"2026-03-01T04:00:00Z","isEffectiveNow":true})")
        << "Free delivery" << "No minimum" << "Starts 1 Mar, 9:00 AM" << "Inactive";
    // A type the texts do not know is worded as a minor amount, 500 giving PKR 5. Having both
    // dates produces a range in place of "Starts" or "Ends".
    QTest::newRow("unknown type as amount") << QByteArray(R"({"benefitType":"CASHBACK","benefitValue":500,
            "startsAt":"2026-03-01T04:00:00Z","endsAt":"2026-03-02T04:00:00Z"})")
        << "PKR 5 off" << "No minimum" << "1 Mar, 9:00 AM – 2 Mar, 9:00 AM" << "Scheduled";
    // clang-format on
}

void OfferModelTest::cardTexts()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, benefit);
    QFETCH(QString, minimum);
    QFETCH(QString, timing);
    QFETCH(QString, status);
    const PromotionalOffer o = offerOf(json);
    QCOMPARE(PromotionalOffersModel::benefitText(o), benefit);
    QCOMPARE(PromotionalOffersModel::minimumText(o), minimum);
    QCOMPARE(PromotionalOffersModel::timingText(o), timing);
    QCOMPARE(PromotionalOffersModel::statusLabel(PromotionalOffersModel::status(o)), status);
}

KORVELIN_TEST(OfferModelTest)
#include "offer_model_test.moc"
