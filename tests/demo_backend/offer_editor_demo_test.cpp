/*
 * Sends offer bodies through the API client to a demo back end process. A valid body is created,
 * parsed and found in the list; then three altered copies are sent as replacements for that same
 * offer, and each must be refused with status 400. The setup has to point the shared client at the
 * process before the login.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/promotional_offer_api_handler.h"
#include "models/promotional_offer.h"

#include <QTest>

namespace {

// Logs in and waits for the answer, returning only the access token that the offer calls take.
QString offerEditorDemoLogin(const char *user, const char *password)
{
    StaffLoginRequest request{QString::fromUtf8(user), QString::fromUtf8(password), std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request))).accessToken;
}

// The test makes its wrong bodies by replacing pieces of this text. Those pieces, such as 150000
// and "stackable":false, must stay written exactly so, because a replace that finds nothing leaves
// a valid body that would be accepted.
const QByteArray kOfferEditorDemoBody = R"({"name":"Demo lunch","description":null,"promoCode":"LUNCH20","isActive":true,
    "isAutoApply":false,"startsAt":null,"endsAt":null,"priority":0,"triggerType":"NONE","triggerValue":null,
    "minSubtotalMinor":150000,"benefitType":"PERCENT","benefitValue":20,"maxDiscountMinor":null,
    "usageLimitPerCustomer":1,"stackable":false,"scope":{"applyToAllBranches":true,"brandId":null,"branchIds":[]}})";

} // namespace

// The offer editor's body against the demo back end: a whole body is stored and listed, a
// wrong one is refused with the field in error.
class OfferEditorDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                            {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
        QVERIFY2(!url.isEmpty(), "the demo back end did not start");
        ApiHandler::setBaseUrlForTesting(QUrl(url));
        ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
        AdminApiService::instance().resetForTesting();
    }
    void cleanupTestCase()
    {
        // Clears the static overrides so that they do not reach the next test class, then stops
        // the process.
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    void createsAndRefuses()
    {
        const QString owner = offerEditorDemoLogin("owner", "demo-owner");
        PromotionalOfferApiHandler &offers = PromotionalOfferApiHandler::instance();
        const PromotionalOfferMetadata metadata = PromotionalOfferMetadata::fromMap(runTask(offers.metadata(owner)));
        // The limit that the overlong code below has to exceed: three times LUNCH20 plus an X
        // makes 22 characters against 20.
        QCOMPARE(metadata.promoCodeMaxLength, qint64(20));

        const PromotionalOffer created = PromotionalOffer::fromMap(runTask(offers.create(owner, obj(kOfferEditorDemoBody))));
        QVERIFY(!created.id.isEmpty());
        QVERIFY(created.applyToAllBranches);
        QCOMPARE(created.benefitValue, qint64(20));
        bool listed = false;
        // Searches for the new id only, so other offers in the list do not matter.
        for (const bj::object &row : runTask(offers.list(owner, std::nullopt, std::nullopt)))
            listed = listed || PromotionalOffer::fromMap(row).id == created.id;
        QVERIFY(listed);

        // Money as a decimal, a missing key and an overlong code are refused.
        for (const QByteArray &wrong : {QByteArray(kOfferEditorDemoBody).replace("150000", "1500.5"),
                                        QByteArray(kOfferEditorDemoBody).replace(R"("stackable":false,)", ""),
                                        QByteArray(kOfferEditorDemoBody).replace("LUNCH20", "LUNCH20LUNCH20LUNCH20X")}) {
            try {
                // Each altered body differs from the valid one in a single place, so the refusal
                // can be put down to that place.
                runTask(offers.replace(owner, created.id, obj(wrong)));
                QFAIL("a wrong body was accepted");
            } catch (const AdminApiException &error) {
                QCOMPARE(error.statusCode(), std::optional<int>(400));
            }
        }
    }

private:
    DemoBackendProcess m_backend;
};

KORVELIN_TEST(OfferEditorDemoTest)
#include "offer_editor_demo_test.moc"
