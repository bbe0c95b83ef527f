/*
 * Checks how campaign JSON is read and turned into display text, without serving a request or
 * showing a widget. The table tests parse one JSON snippet per row and compare what a free
 * function or a CampaignParts label makes of it, while fromMap is given whole replies. What they
 * pin down is tolerance: a missing, null or mistyped value ends in a fixed default. The last test
 * looks at the shape and uniqueness of generated request ids.
 */
#include "support/test_registry.h"

#include "models/marketing/top_customer_campaign.h"
#include "screens/top_customer_campaigns/campaign_parts.h"
#include "services/marketing/top_customer_campaign_service.h"
#include "support/service_session_fixture.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using service_test::objectOf;
using service_test::parsed;

class CampaignReadersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void campaignInt_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("real truncated") << QByteArray("12.9") << qint64(12);
        // Fractions are cut towards zero: -3.7 gives -3, where rounding down would give -4.
        QTest::newRow("negative real") << QByteArray("-3.7") << qint64(-3);
        QTest::newRow("text") << QByteArray("\"7\"") << qint64(7);
        QTest::newRow("text real") << QByteArray("\"150.75\"") << qint64(150);
        QTest::newRow("exponent") << QByteArray("1e3") << qint64(1000);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        QTest::newRow("letters") << QByteArray("\"abc\"") << qint64(0);
        QTest::newRow("boolean") << QByteArray("true") << qint64(0);
        QTest::newRow("object") << QByteArray("{\"a\":1}") << qint64(0);
        // 1e30 is far above the qint64 maximum of about 9.2e18; the result is 0, not the nearest
        // limit.
        QTest::newRow("beyond 64 bits") << QByteArray("1e30") << qint64(0);
    }
    void campaignInt()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, expected);
        const bj::value v = parsed(value);
        // The `::` is needed because this slot has the same name and hides the free function
        // inside the class.
        QCOMPARE(::campaignInt(&v), expected);
        // A null pointer reads as 0, so the result of if_contains for an absent member can be
        // passed straight in.
        QCOMPARE(::campaignInt(nullptr), qint64(0));
    }

    void campaignBenefit_data()
    {
        QTest::addColumn<QByteArray>("campaign");
        QTest::addColumn<QString>("expected");
        // The 500 has no effect on the text, since free delivery shows no amount.
        QTest::newRow("free delivery") << QByteArray(R"({"benefitType":"FREE_DELIVERY","benefitValue":500})") << "Free delivery";
        QTest::newRow("fixed whole") << QByteArray(R"({"benefitType":"FIXED_MINOR","benefitValue":150000})") << "PKR 1500 off";
        // Minor units are divided by 100 and trailing zeros dropped: 12350 becomes 123.5, not
        // 123.50.
        QTest::newRow("fixed decimals") << QByteArray(R"({"benefitType":"FIXED_MINOR","benefitValue":12350})") << "PKR 123.5 off";
        QTest::newRow("percent") << QByteArray(R"({"benefitType":"PERCENT","benefitValue":15})") << "15% off";
        QTest::newRow("percent as text") << QByteArray(R"({"benefitType":"PERCENT","benefitValue":"20"})") << "20% off";
        // A type that is not recognised is worded like a percentage, and the absent value counts
        // as 0.
        QTest::newRow("unknown without value") << QByteArray(R"({"benefitType":"BOGO"})") << "0% off";
    }
    void campaignBenefit()
    {
        QFETCH(QByteArray, campaign);
        QFETCH(QString, expected);
        QCOMPARE(::campaignBenefit(objectOf(campaign)), expected);
    }

    // The same campaign is read once from the top level and once from under "data", and both must
    // give equal results. The bare 5 among the recipients is not an object, so it is skipped and
    // two of the three entries remain.
    void readsTolerantReplies()
    {
        const bj::object plain = objectOf(R"({"campaign":{"id":"c1","name":"Eid","isActive":true},
                                             "recipients":[{"rank":1},5,{"rank":2}],"isReplay":true})");
        const bj::object wrapped = objectOf(R"({"data":{"campaign":{"id":"c1","name":"Eid","isActive":true},
                                               "recipients":[{"rank":1},5,{"rank":2}]}})");
        for (const bj::object &reply : {plain, wrapped}) {
            const TopCustomerCampaign c = TopCustomerCampaign::fromMap(reply);
            QCOMPARE(c.id(), QStringLiteral("c1"));
            QCOMPARE(c.name(), QStringLiteral("Eid"));
            QVERIFY(c.isActive());
            QCOMPARE(c.recipients().size(), 2);
            // isReplay sits beside "campaign" in the reply and must not leak into the campaign's
            // own members.
            QVERIFY(!c.campaign().contains("isReplay"));
        }
        // Missing parts take their defaults; only the JSON boolean true is active.
        const TopCustomerCampaign bare = TopCustomerCampaign::fromMap(objectOf(R"({"campaign":{"isActive":"true"},"recipients":{}})"));
        QCOMPARE(bare.id(), QString());
        QCOMPARE(bare.name(), QStringLiteral("Customer rewards"));
        QVERIFY(!bare.isActive());
        QVERIFY(bare.recipients().isEmpty());
        // An array where the campaign object belongs is read as an empty campaign.
        QVERIFY(TopCustomerCampaign::fromMap(objectOf(R"({"campaign":[1]})")).campaign().empty());
    }

    // The rows fix an order of precedence: the all-branches flag beats a brand, a brand beats the
    // branch list, and the count of branches is what remains.
    void scopeLabel_data()
    {
        QTest::addColumn<QByteArray>("selection");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tenant") << QByteArray(R"({"scope":{"applyToAllBranches":true,"brandId":"b1"}})") << "All tenant branches";
        QTest::newRow("listed brand") << QByteArray(R"({"scope":{"applyToAllBranches":false,"brandId":"b1"}})") << "Copper Pot";
        // b9 is not in the brand list passed to scope(), so a general label stands in for the
        // name. The one listed branch is not counted, because the brand id comes first.
        QTest::newRow("unlisted brand") << QByteArray(R"({"scope":{"brandId":"b9","branchIds":["x"]}})") << "Selected brand";
        QTest::newRow("branches") << QByteArray(R"({"scope":{"brandId":null,"branchIds":["a","b","c"]}})") << "3 selected branches";
        // The text "true" does not set the flag, so the label falls through to the branch count.
        // The wording stays plural even for 1.
        QTest::newRow("flag as text") << QByteArray(R"({"scope":{"applyToAllBranches":"true","branchIds":["a"]}})")
                                      << "1 selected branches";
        QTest::newRow("no scope") << QByteArray("{}") << "0 selected branches";
    }
    void scopeLabel()
    {
        QFETCH(QByteArray, selection);
        QFETCH(QString, expected);
        RestaurantBrand::Fields fields;
        fields.id = QStringLiteral("b1");
        fields.name = QStringLiteral("Copper Pot");
        const QList<RestaurantBrand> brands{RestaurantBrand(fields)};
        QCOMPARE(CampaignParts::scope(objectOf(selection), brands), expected);
    }

    // Each value goes through both the date and the money reader, so a row also shows what the
    // reader of the other kind makes of it: a date is PKR 0 and an amount is "No limit".
    void dateAndMoney_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("money");
        // Local time is Asia/Karachi (+05:00) in the tests.
        QTest::newRow("utc afternoon") << QByteArray("\"2025-03-05T09:07:00Z\"") << "5 Mar 2025 · 2:07 PM"
                                       << "PKR 0";
        // 23:30 at +05:00 is already local time, so neither the hour nor the day moves, while
        // 09:07 UTC above becomes 14:07.
        QTest::newRow("offset") << QByteArray("\"2025-12-31T23:30:00+05:00\"") << "31 Dec 2025 · 11:30 PM"
                                << "PKR 0";
        QTest::newRow("not a date") << QByteArray("\"soon\"") << "No limit"
                                    << "PKR 0";
        QTest::newRow("null") << QByteArray("null") << "No limit"
                              << "PKR 0";
        QTest::newRow("minor units") << QByteArray("12345") << "No limit"
                                     << "PKR 123.45";
        QTest::newRow("whole rupees") << QByteArray("\"150000\"") << "No limit"
                                      << "PKR 1500";
    }
    void dateAndMoney()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, date);
        QFETCH(QString, money);
        const bj::value v = parsed(value);
        QCOMPARE(CampaignParts::date(&v), date);
        QCOMPARE(CampaignParts::money(&v), money);
        QCOMPARE(CampaignParts::date(nullptr), QStringLiteral("No limit"));
    }

    // Ids must be version 4 UUIDs in lower case without braces: the third group starts with 4 and
    // the fourth with 8, 9, a or b. The pattern ends in \z because $ would also accept a trailing
    // newline.
    void requestIdShape()
    {
        static const QRegularExpression shape(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
        QSet<QString> seen;
        for (int i = 0; i < 300; ++i) {
            const QString id = CampaignGenerationDraft::requestId();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // A set drops duplicates, so a size of 300 after 300 draws means no id came twice.
        QCOMPARE(seen.size(), 300);
    }
};

KORVELIN_TEST(CampaignReadersTest)
#include "campaign_readers_test.moc"
