/*
 * Generates a reward campaign on a demo back end process and follows it through a repeat, a
 * refused variant and switching off. A single request body drives all of it: it is sent twice
 * unchanged and once with altered bytes. The list fetched at the start is the baseline that shows
 * how many campaigns were really added. The steps therefore have to keep their order.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "models/marketing/top_customer_campaign.h"

#include <QSet>
#include <QTest>

namespace {

QString campaignsDemoLogin()
{
    StaffLoginRequest request{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request))).accessToken;
}

// The checks depend on these values: topN gives five recipients, codePrefix the start of each
// code, and the fixed requestId makes the second send a repeat.
const QByteArray kCampaignsDemoRequest = R"({"requestId":"0b6f7e1c-3a1d-4c2e-9f00-1234567890ab","name":"Demo VIP",
    "description":null,"selection":{"topN":5,"rankingMetric":"ORDER_COUNT","currency":"PKR","from":null,"to":null,
    "scope":{"applyToAllBranches":true,"brandId":null,"branchIds":[]}},"benefitType":"PERCENT","benefitValue":15,
    "minSubtotalMinor":0,"maxDiscountMinor":null,"startsAt":null,"endsAt":null,"priority":0,"codePrefix":"DEMO"})";

} // namespace

// Reward campaigns against the demo back end: a generation makes one code per ranked customer,
// a repeated request id answers the same campaign, a wrong body names its field, and switching a
// campaign off switches its codes.
class CampaignsDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // If the process does not start, the check returns before the API settings are touched.
    void initTestCase()
    {
        const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                            {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
        QVERIFY2(!url.isEmpty(), "the demo back end did not start");
        ApiHandler::setBaseUrlForTesting(QUrl(url));
        ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
        AdminApiService::instance().resetForTesting();
    }
    // The settings are static, so they are cleared before the process they point at is stopped.
    void cleanupTestCase()
    {
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    // One sequence from generating to switching off. Its campaign is not deleted, so it stays in
    // the list until the process ends.
    void generateReplayRefuseSwitch()
    {
        const QString owner = campaignsDemoLogin();
        AdminApiService &api = AdminApiService::instance();
        // Kept from before the first generation, to compare the list's length with later.
        const bj::object listed = runTask(api.fetchTopCustomerCampaigns(owner, 0));
        QVERIFY(campaignRows(listed.if_contains("campaigns")).size() > 20);

        const TopCustomerCampaign first = TopCustomerCampaign::fromMap(runTask(api.generateTopCustomerCampaign(owner, obj(kCampaignsDemoRequest))));
        QCOMPARE(first.recipients().size(), 5);
        // A set drops duplicates, so five entries mean that each recipient got a different code.
        QSet<QString> codes;
        for (const bj::object &row : first.recipients())
            codes.insert(jsonread::text(row.if_contains("promoCode")));
        QCOMPARE(codes.size(), 5);
        QVERIFY(jsonread::text(first.recipients().constFirst().if_contains("promoCode")).startsWith(u"DEMO-"));

        // The same request again: the same campaign, no second set of codes.
        const TopCustomerCampaign again = TopCustomerCampaign::fromMap(runTask(api.generateTopCustomerCampaign(owner, obj(kCampaignsDemoRequest))));
        QCOMPARE(again.id(), first.id());
        // Two sends have added just one campaign to the baseline.
        QCOMPARE(campaignRows(runTask(api.fetchTopCustomerCampaigns(owner, 0)).if_contains("campaigns")).size(),
                 campaignRows(listed.if_contains("campaigns")).size() + 1);

        try {
            // replace() changes the array in place, so it works on a copy and the shared request
            // stays as it is.
            QByteArray wrong = QByteArray(kCampaignsDemoRequest).replace("\"benefitValue\":15", "\"benefitValue\":15.5");
            // A new request id is needed: with the old one the back end could answer with the
            // existing campaign instead of checking the altered body.
            wrong.replace("1234567890ab", "1234567890ac");
            runTask(api.generateTopCustomerCampaign(owner, obj(wrong)));
            // Reached only if the call did not throw.
            QFAIL("a decimal percent was accepted");
        } catch (const AdminApiException &error) {
            QCOMPARE(error.statusCode(), std::optional<int>(400));
            // The error has to be filed under the field that was wrong, not only given as a
            // general message.
            QVERIFY(!error.fieldError(QStringLiteral("benefitValue")).isEmpty());
        }

        const TopCustomerCampaign off = TopCustomerCampaign::fromMap(runTask(api.setTopCustomerCampaignActive(owner, false, first.id())));
        QVERIFY(!off.isActive());
        // The campaign's own flag is not enough: every recipient's code has to be off as well.
        for (const bj::object &row : off.recipients())
            QVERIFY(!row.at("isActive").as_bool());
    }

private:
    DemoBackendProcess m_backend;
};

KORVELIN_TEST(CampaignsDemoTest)
#include "campaigns_demo_test.moc"
