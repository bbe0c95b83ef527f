/*
 * Asks a demo back end for eligible riders by two routes, one for a branch and one for a
 * marketplace order, and runs both answers through the same checks. Each row becomes an
 * EligibleRiderChoice, so the test judges what the picker would offer, not the raw JSON. The back
 * end and the owner's token are set up once and shared by both data rows.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "widgets/eligible_rider_picker.h"

#include <QTest>

namespace {

// Seed id (tools/demo_backend/seed/): Gulberg's rider off shift.
const QString kEligibleDemoOffShift = QStringLiteral("5d6e7f80-9a1b-4c2d-8e3f-500000000002");

} // namespace

// The rider picker chooses only among riders the back end marks eligible (a row without the
// mark counts as eligible), so both eligible-rider answers must never offer a rider who is off
// shift.
class EligibleRidersDemoTest : public QObject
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
        StaffLoginRequest request{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        // Fetched once here, because each data row sends its requests with the same token.
        m_token = runTask(AdminApiService::instance().login(std::move(request))).accessToken;
        QVERIFY(!m_token.isEmpty());
    }
    void cleanupTestCase()
    {
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    // Qt Test runs the function of the same name once per row, with the flag choosing which
    // endpoint supplies the riders.
    void offShiftRidersAreNeverSelectable_data()
    {
        QTest::addColumn<bool>("marketplace");
        QTest::newRow("branch order") << false;
        QTest::newRow("marketplace order") << true;
    }
    void offShiftRidersAreNeverSelectable()
    {
        QFETCH(bool, marketplace);
        AdminApiService &api = AdminApiService::instance();
        QList<bj::object> rows;
        if (marketplace) {
            // Any marketplace order: the demo offers it the whole tenant's riders.
            const bj::object page = runTask(api.fetchMarketplaceOrders(m_token, std::nullopt, 0, std::nullopt));
            // at(0) throws on an empty page, so the demo data must hold at least one marketplace
            // order.
            const bj::object &newest = page.at("content").as_array().at(0).as_object();
            rows = runTask(api.fetchMarketplaceEligibleRiders(m_token, QString::fromStdString(std::string(newest.at("id").as_string()))));
        } else {
            rows = runTask(api.eligibleDeliveryRiders(m_token, kDemoGulberg, QString()));
        }
        // Counts the riders that can be picked, since the loop's checks would also pass on an
        // empty list or one where nobody is selectable.
        int selectable = 0;
        for (const bj::object &row : rows) {
            const EligibleRiderChoice choice = EligibleRiderChoice::fromMap(row);
            if (!choice.selectable())
                continue;
            ++selectable;
            QVERIFY2(choice.statusLabel != u"Offline", qPrintable(choice.fullName));
            // Checked by id as well as by label, so the seeded rider is caught even if his row
            // carries another status text.
            QVERIFY2(choice.riderId != kEligibleDemoOffShift, qPrintable(choice.fullName));
        }
        QVERIFY(selectable > 0);
    }

private:
    DemoBackendProcess m_backend;
    QString m_token;
};

KORVELIN_TEST(EligibleRidersDemoTest)
#include "eligible_riders_demo_test.moc"
