/*
 * Checks the customer histories, analyses and private flags that the demo back end derives from a
 * phone number's orders. Orders are named by their seed number through insightsDemoOrder, and the
 * expected counts are those of the seed, so a change to the seed's orders for these customers
 * changes the numbers here. Each test signs in afresh and reads through AdminApiService, then
 * parses the answer with the console's own models. The flag test writes to the shared process and
 * deletes its flag at the end.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "models/marketing/customer_order_insights.h"

#include <QTest>

namespace {

// The number is padded to two digits to complete the id's last group of twelve: 3 gives "03" and
// the group "400000000003". It therefore has to lie between 0 and 99.
QString insightsDemoOrder(int n)
{
    return QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-4000000000%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString insightsDemoLogin(const char *user, const char *password)
{
    StaffLoginRequest request{QString::fromUtf8(user), QString::fromUtf8(password), std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request))).accessToken;
}

// The parts are placed, delivered, cancelled and active. An answer without counts reads
// "-1/-1/-1/-1", so it can't be mistaken for a customer with no orders, "0/0/0/0".
QString insightsDemoCounts(const CustomerOrderInsights &r)
{
    const CustomerOrderCounts c = r.tenantOrders.value_or(CustomerOrderCounts{-1, -1, -1, -1});
    return QStringLiteral("%1/%2/%3/%4")
        .arg(c.placedOrderCount)
        .arg(c.deliveredOrderCount)
        .arg(c.cancelledOrderCount)
        .arg(c.activeOrderCount);
}

// The status a refused call answered with; none when it was not refused.
template<typename Call>
std::optional<int> insightsDemoRefusal(Call call)
{
    // A call that succeeds and a refusal without a status both give none, so comparing with a
    // number fails for either.
    try {
        call();
    } catch (const AdminApiException &e) {
        return e.statusCode();
    }
    return std::nullopt;
}

} // namespace

// Customer histories from the demo back end: worked out from the orders with the same phone and
// the seeded earlier orders and flags, in request order, refused to riders.
class CustomerInsightsDemoTest : public QObject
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
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    void historiesByPhone()
    {
        AdminApiService &api = AdminApiService::instance();
        const QString owner = insightsDemoLogin("owner", "demo-owner");
        // The third id belongs to no order and is left out of the answer instead of failing the
        // batch. The history of order 1, asked for fourth, therefore ends up at index 2.
        const QStringList asked{insightsDemoOrder(13), insightsDemoOrder(27), QStringLiteral("no-such-order"),
                                insightsDemoOrder(1)};
        const QList<bj::object> items = runTask(api.fetchCustomerInsightsBatch(owner, asked));
        QStringList answered;
        QList<std::shared_ptr<const CustomerOrderInsights>> histories;
        for (const bj::object &item : items) {
            answered << jsonread::text(item.if_contains("orderId"));
            histories << CustomerOrderInsights::parse(item.if_contains("customerInsights"));
        }
        // Besides the order this confirms three entries, which the index reads below depend on.
        QCOMPARE(answered, (QStringList{asked[0], asked[1], asked[3]}));

        // The regular: 18 earlier deliveries, then two delivered, one cancelled and two open here.
        const CustomerOrderInsights &oldest = *histories[0];
        QVERIFY(oldest.phoneMatched);
        // Placed is 18 + 5 = 23, delivered 18 + 2 = 20, with 1 cancelled and 2 active; 20 + 1 + 2
        // makes 23 again.
        QCOMPARE(insightsDemoCounts(oldest), QStringLiteral("23/20/1/2"));
        // The counts belong to the customer but the ordinal to the order: the oldest one here
        // follows 18 earlier orders and is the 19th, the latest of the five is the 23rd.
        QCOMPARE(oldest.ordinalLabel(), QStringLiteral("19th order with us"));
        QCOMPARE(histories[2]->ordinalLabel(), QStringLiteral("23rd order with us"));
        // value(0) gives an empty flag when the list is empty, so a missing flag fails the
        // comparison instead of reading out of range.
        QCOMPARE(oldest.flags.value(0).type, QStringLiteral("VIP"));
        QVERIFY(oldest.evaluatedAt);

        const CustomerOrderInsights &firstTime = *histories[1];
        QCOMPARE(insightsDemoCounts(firstTime), QStringLiteral("1/0/0/1"));
        QCOMPARE(firstTime.ordinalLabel(), QStringLiteral("1st order with us"));
        QVERIFY(firstTime.flags.isEmpty() && firstTime.systemFlags.isEmpty());

        const auto single = CustomerOrderInsights::fromMap(runTask(api.fetchCustomerInsights(owner, insightsDemoOrder(3))));
        QCOMPARE(single->systemFlags.value(0).label, QStringLiteral("High cancellation rate"));

        // Board orders carry an older history than a fresh read.
        const bj::object order = runTask(api.fetchAdminOrderDetails(owner, insightsDemoOrder(1)));
        const auto carried = CustomerOrderInsights::parse(order.if_contains("customerInsights"));
        // All three are checked before the next line dereferences both times.
        QVERIFY(carried && carried->evaluatedAt && histories[2]->evaluatedAt);
        QVERIFY(*carried->evaluatedAt < *histories[2]->evaluatedAt);

        const QString rider = insightsDemoLogin("rider", "demo-rider");
        try {
            runTask(api.fetchCustomerInsightsBatch(rider, {insightsDemoOrder(1)}));
            QFAIL("a rider read customer histories");
        } catch (const AdminApiException &e) {
            QCOMPARE(e.statusCode(), std::optional<int>(403));
        }
    }

    // The analysis adds the platform-wide total, community reports and the record of
    // cancellations the customer asked for; private flags stick to the customer, not the order.
    void analysisAndPrivateFlags()
    {
        AdminApiService &api = AdminApiService::instance();
        const QString owner = insightsDemoLogin("owner", "demo-owner");
        const QString customerOrder = insightsDemoOrder(3);
        // Another order of the same customer, used to show that a flag set through one order is
        // seen and deleted through the other.
        const QString sameCustomerElsewhere = insightsDemoOrder(21);

        const auto analysis = CustomerOrderAnalysis::fromMap(runTask(api.fetchCustomerAnalysis(owner, false, customerOrder)));
        QVERIFY(analysis->phoneMatched);
        QCOMPARE(analysis->totalOrdersPlaced, std::optional<qint64>(22));
        QCOMPARE(analysis->flags.size(), 2);
        QCOMPARE(analysis->flags[0].label, QStringLiteral("Fraud order"));
        QCOMPARE(analysis->flags[1].label, QStringLiteral("Fake address"));
        QCOMPARE(analysis->flags[1].reportCount, qint64(4));
        QCOMPARE(analysis->systemFlags.value(0).label, QStringLiteral("High cancellation rate"));
        QVERIFY(analysis->cancellationRisk);
        QCOMPARE(analysis->cancellationRisk->userRequestedCancellationCount, qint64(8));
        // The numbers agree with each other: 8 of 22 orders is 36.36 percent, given as 36.4.
        QCOMPARE(analysis->cancellationRisk->cancellationRatePercent.value_or(bj::value()).to_number<double>(), 36.4);

        // A marketplace checkout answers for the customer of its branch orders.
        const auto marketplace = CustomerOrderAnalysis::fromMap(
            runTask(api.fetchCustomerAnalysis(owner, true, QStringLiteral("3e7a9c01-4b2d-4c8e-9f01-500000000001"))));
        QCOMPARE(marketplace->totalOrdersPlaced, std::optional<qint64>(27));

        const auto flagsOf = [&](const QString &orderId) {
            return CustomerOrderInsights::fromMap(runTask(api.fetchCustomerInsights(owner, orderId)))->flags;
        };
        // The note has a space at each end; the back end trims it, as the comparison of the shown
        // note expects.
        AdminApiService::CustomerFlagInput flag{customerOrder, QStringLiteral("Asks for change of 5000"),
                                                QStringLiteral("PAYMENT_ISSUE"), QStringLiteral(" Keep notes ready ")};
        const QString id = jsonread::text(runTask(api.upsertCustomerFlag(owner, flag)).if_contains("id"));
        QVERIFY(!id.isEmpty());
        // Saving the same label again edits that flag.
        flag.type = QStringLiteral("REVIEW_REQUIRED");
        QCOMPARE(jsonread::text(runTask(api.upsertCustomerFlag(owner, flag)).if_contains("id")), id);
        const QList<CustomerPrivateFlag> shown = flagsOf(sameCustomerElsewhere);
        // A single entry proves that the second save replaced the type and added no second flag.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].id, id);
        QCOMPARE(shown[0].type, QStringLiteral("REVIEW_REQUIRED"));
        QCOMPARE(shown[0].note, std::optional<QString>(QStringLiteral("Keep notes ready")));

        const QString dispatcher = insightsDemoLogin("dispatcher", "demo-dispatcher");
        // The input is one the owner has just saved, so the 403 can only come from the
        // dispatcher's role.
        QCOMPARE(insightsDemoRefusal([&] { runTask(api.upsertCustomerFlag(dispatcher, flag)); }),
                 std::optional<int>(403));
        // Each copy spoils one field of a valid flag, so each 400 has one cause.
        AdminApiService::CustomerFlagInput unknownType = flag;
        unknownType.type = QStringLiteral("NOT_A_TYPE");
        AdminApiService::CustomerFlagInput blankLabel = flag;
        blankLabel.tag = QStringLiteral("   ");
        for (const AdminApiService::CustomerFlagInput &refused : {unknownType, blankLabel})
            QCOMPARE(insightsDemoRefusal([&] { runTask(api.upsertCustomerFlag(owner, refused)); }),
                     std::optional<int>(400));

        runTask(api.deleteCustomerFlag(owner, sameCustomerElsewhere, id));
        QVERIFY(flagsOf(customerOrder).isEmpty());
        // The flag was deleted through the other order, so it is gone here too and a second delete
        // finds nothing.
        QCOMPARE(insightsDemoRefusal([&] { runTask(api.deleteCustomerFlag(owner, customerOrder, id)); }),
                 std::optional<int>(404));
    }

private:
    DemoBackendProcess m_backend;
};

KORVELIN_TEST(CustomerInsightsDemoTest)
#include "customer_insights_demo_test.moc"
