/*
 * Checks the delivery service's calls against the HTTP traffic they cause. A table row names an
 * operation, the expected method, raw target and body, and a canned reply; one shared coroutine
 * runs the operation with fixed arguments and turns its answer into text for comparison. The same
 * coroutine is then run signed out, where each operation must fail locally without a request. The
 * arguments in the coroutine and the expectations in the table belong together, so a change to one
 * needs the matching change in the other.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "services/delivery_management_service.h"

#include <QTest>

using namespace std::chrono;

namespace {

// The values must stay contiguous from 0, because the signed-out test casts a running counter back
// to this type.
enum class DeliveryOp { queuePage,
                        ridersPage,
                        statsPage,
                        cashPage,
                        liveMap,
                        rider,
                        history,
                        routeTrail,
                        riderStats,
                        timeline,
                        timelineBranches,
                        eligible,
                        assign,
                        settle,
                        riderBranches,
                        updateRider,
                        deactivate,
                        createRider,
                        unassign,
                        reassign };
// Derived from the last enumerator: reassign is 19, so the count is 20. An operation added after
// reassign would be left out of the signed-out test unless this line names it instead.
constexpr int kDeliveryOpCount = int(DeliveryOp::reassign) + 1;

// Gives a whole hour in March 2026 as a UTC instant: (9, 19) is 2026-03-09T19:00:00Z, which the
// targets below carry as from=2026-03-09T19%3A00%3A00.000Z.
DeliveryManagementService::Instant deliveryUtc(int d, int h)
{
    return DeliveryManagementService::Instant(sys_days(year_month_day{year{2026}, month{3}, day{unsigned(d)}}))
        + hours{h};
}

// Puts the number of rows received next to the total the server claims. The shared reply has one
// row and a total of 7, so mixing up the two numbers would show.
QString pageSummary(const AdminDataPage &page)
{
    return QStringLiteral("%1 of %2").arg(page.items.size()).arg(page.totalElements);
}

// The result is compared as plain text, so key order and spacing count here, unlike for request
// bodies, which are normalised first.
QString objectSummary(const bj::object &o)
{
    return QString::fromUtf8(writeJson(o));
}

// Runs one operation with fixed arguments and sums its answer up as text.
QCoro::Task<QString> runDeliveryOp(DeliveryOp op)
{
    // In the cases below the task is created in one statement and awaited in a later one.
    // Temporary arguments die at the end of the first, so the service has to hold its own copy of
    // whatever it reads after a suspension.
    DeliveryManagementService &s = DeliveryManagementService::instance();
    switch (op) {
    // The padded ids must arrive as branchId=b1 and riderId=r1. No page size is passed, yet the
    // target expects size=20, the service's own default.
    case DeliveryOp::queuePage: {
        auto t = s.queuePage(QStringLiteral(" b1 "), 2, QStringLiteral("UNASSIGNED"), QStringLiteral(" r1 "));
        co_return pageSummary(co_await std::move(t));
    }
    // The blank branch must vanish from the query altogether, and false must be sent as
    // active=false instead of being dropped.
    case DeliveryOp::ridersPage: {
        auto t = s.listRidersPage(false, QStringLiteral("  "));
        co_return pageSummary(co_await std::move(t));
    }
    // Just the page is given. The target also expects range=TODAY, which the service adds by
    // itself, and no branchId for the null string.
    case DeliveryOp::statsPage: {
        auto t = s.riderStatsListPage(QString(), 1);
        co_return pageSummary(co_await std::move(t));
    }
    // Range comes before status in the call but after it in the query, so exchanged arguments
    // would be caught. The empty braces must add no parameter.
    case DeliveryOp::cashPage: {
        auto t = s.cashCollectionsPage(QStringLiteral("b1"), QStringLiteral("ALL"), QStringLiteral("PENDING"), {}, 0, 100);
        co_return pageSummary(co_await std::move(t));
    }
    case DeliveryOp::liveMap: {
        auto t = s.liveMap(QString());
        co_return QString::number((co_await std::move(t)).size());
    }
    // The slash belongs to the id and must be sent as %2F; left as it is, it would split the path
    // into an extra segment.
    case DeliveryOp::rider: {
        auto t = s.getRider(QStringLiteral("r/1"));
        co_return objectSummary(co_await std::move(t));
    }
    case DeliveryOp::history: {
        auto t = s.history(QStringLiteral("o 1"));
        co_return QString::number((co_await std::move(t)).size());
    }
    // The rider id stands between the two ends of the time span, so the order of the arguments
    // needs care: from, rider, to.
    case DeliveryOp::routeTrail: {
        auto t = s.routeTrail(deliveryUtc(9, 19), QStringLiteral("r1"), deliveryUtc(10, 19));
        co_return QString::number((co_await std::move(t)).size());
    }
    // The values left out must not appear in the query, which leaves range=TODAY alone.
    case DeliveryOp::riderStats: {
        auto t = s.riderStats(QString(), std::nullopt, QStringLiteral("TODAY"), QStringLiteral("r1"), std::nullopt);
        co_return objectSummary(co_await std::move(t));
    }
    // Sets each filter the target names except limit, which the service fills in as 50.
    case DeliveryOp::timeline: {
        auto t = s.timeline(QStringLiteral("c1"), deliveryUtc(9, 19), QStringLiteral("r/1"), QStringLiteral("desc"),
                            deliveryUtc(10, 19), {QStringLiteral("SHIFT_STARTED")}, QStringLiteral("b1"));
        const RiderTimelinePage page = co_await std::move(t);
        // A bool is formatted as a number here, so an empty page with hasMore false reads "0 0".
        co_return QStringLiteral("%1 %2").arg(page.entries().size()).arg(page.hasMore());
    }
    case DeliveryOp::timelineBranches: {
        auto t = s.timelineBranches();
        co_return QString::number((co_await std::move(t)).size());
    }
    // Unlike the riders page, a blank branch is not dropped: the target still ends in an empty
    // branchId=.
    case DeliveryOp::eligible: {
        auto t = s.eligibleRiders(QString(), QStringLiteral(" "));
        co_return QString::number((co_await std::move(t)).size());
    }
    case DeliveryOp::assign: {
        auto t = s.assignDeliveries({QStringLiteral("o1")}, QStringLiteral("r1"));
        co_return objectSummary(co_await std::move(t));
    }
    // The rider id comes last in the call and goes into the path; amount, branch, note and order
    // ids go into the body, the note without its outer spaces.
    case DeliveryOp::settle: {
        auto t = s.settleCashCollection(1500, QStringLiteral("b1"), QStringLiteral(" handed in "),
                                        {QStringLiteral("o1"), QStringLiteral("o2")}, QStringLiteral("r1"));
        co_return objectSummary(co_await std::move(t));
    }
    case DeliveryOp::riderBranches: {
        auto t = s.assignRiderBranches({QStringLiteral("b1"), QStringLiteral("b2")}, QStringLiteral("r1"));
        co_return objectSummary(co_await std::move(t));
    }
    case DeliveryOp::updateRider: {
        auto t = s.updateRider(QStringLiteral("r1"), object(R"({"phone":"0300","fullName":"Ali"})"));
        co_return objectSummary(co_await std::move(t));
    }
    // The operation yields no value, so a fixed word shows that the await came back without an
    // exception.
    case DeliveryOp::deactivate: {
        auto t = s.deactivateRider(QStringLiteral("r1"));
        co_await std::move(t);
        co_return QStringLiteral("done");
    }
    case DeliveryOp::createRider: {
        auto t = s.createRider(object(R"({"fullName":"Ali","userId":"ali"})"));
        co_return objectSummary(co_await std::move(t));
    }
    case DeliveryOp::unassign: {
        auto t = s.unassignOrder(QStringLiteral("o1"), QStringLiteral("Rider unwell"));
        co_return objectSummary(co_await std::move(t));
    }
    // The reason comes before the new rider id. Both are strings, so the compiler would not notice
    // if they were exchanged; the expected body does.
    case DeliveryOp::reassign: {
        auto t = s.reassignOrder(QStringLiteral("o1"), QStringLiteral("Closer rider"), QStringLiteral("r2"));
        co_return objectSummary(co_await std::move(t));
    }
    }
    // Each named case returns by itself, so this is reached just for a value outside the enum.
    // Without it such a value would run off the end of a coroutine that must return something,
    // which is undefined behaviour.
    co_return QString();
}

} // namespace

// Both tests share one operation runner. Qt Test calls init and cleanup around each data row, so a
// row starts with no recorded requests, which the exact count of one depends on.
class DeliveryServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_f = std::make_unique<RidersFixture>(); }
    void cleanup() { m_f.reset(); }

    void sendsOneRequest_data();
    void sendsOneRequest();
    void signedOutSendsNothing();

private:
    std::unique_ptr<RidersFixture> m_f;
};

// The values of a row must follow the order of the columns and match their types exactly, because
// Qt Test checks the type at run time; hence the int casts and explicit QByteArray wrappers.
// Targets are written as they go over the wire, with escapes and parameter order included.
void DeliveryServiceTest::sendsOneRequest_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("body"); // empty: none sent
    QTest::addColumn<QString>("result");

    // Shared by the paged operations. One row against a total of 7 gives "1 of 7", which could not
    // come from counting rows.
    const QByteArray page = R"({"content":[{"id":"x"}],"totalElements":7,"totalPages":1,"number":0,"size":20})";
    const QByteArray d = "/api/v1/admin/deliveries";
    // clang-format off
    QTest::newRow("queue page, ids trimmed") << int(DeliveryOp::queuePage) << QByteArray("GET")
        << d + "/queue?view=UNASSIGNED&branchId=b1&riderId=r1&page=2&size=20" << 200 << page << QByteArray() << QStringLiteral("1 of 7");
    QTest::newRow("riders page: blank branch left out, inactive filter") << int(DeliveryOp::ridersPage) << QByteArray("GET")
        << QByteArray("/api/v1/admin/riders?active=false&page=0&size=20") << 200 << page << QByteArray() << QStringLiteral("1 of 7");
    QTest::newRow("today's rider stats") << int(DeliveryOp::statsPage) << QByteArray("GET")
        << d + "/riders/stats?range=TODAY&page=1&size=20" << 200 << page << QByteArray() << QStringLiteral("1 of 7");
    QTest::newRow("cash collections") << int(DeliveryOp::cashPage) << QByteArray("GET")
        << d + "/cash-collections?branchId=b1&status=PENDING&range=ALL&page=0&size=100" << 200 << page << QByteArray() << QStringLiteral("1 of 7");
    QTest::newRow("live map of the tenant") << int(DeliveryOp::liveMap) << QByteArray("GET")
        << d + "/map/live" << 200 << QByteArray(R"({"riders":[{"riderId":"r1"},{"riderId":"r2"}]})") << QByteArray() << QStringLiteral("2");
    QTest::newRow("rider, id one segment") << int(DeliveryOp::rider) << QByteArray("GET")
        << QByteArray("/api/v1/admin/riders/r%2F1") << 200 << QByteArray(R"({"id":"r/1"})") << QByteArray() << QStringLiteral(R"({"id":"r/1"})");
    QTest::newRow("history") << int(DeliveryOp::history) << QByteArray("GET")
        << d + "/orders/o%201/history" << 200 << QByteArray(R"([{"assignmentId":"a1"}])") << QByteArray() << QStringLiteral("1");
    QTest::newRow("route trail in UTC") << int(DeliveryOp::routeTrail) << QByteArray("GET")
        << d + "/riders/r1/route?from=2026-03-09T19%3A00%3A00.000Z&to=2026-03-10T19%3A00%3A00.000Z" << 200
        << QByteArray(R"({"points":[{"latitude":1},{"latitude":2}]})") << QByteArray() << QStringLiteral("2");
    QTest::newRow("rider stats, empty answer is an empty object") << int(DeliveryOp::riderStats) << QByteArray("GET")
        << d + "/riders/r1/stats?range=TODAY" << 200 << QByteArray() << QByteArray() << QStringLiteral("{}");
    QTest::newRow("timeline") << int(DeliveryOp::timeline) << QByteArray("GET")
        << d + "/riders/r%2F1/timeline?from=2026-03-09T19%3A00%3A00.000Z&to=2026-03-10T19%3A00%3A00.000Z&branchId=b1&types=SHIFT_STARTED&sort=desc&limit=50&cursor=c1"
        << 200 << QByteArray(R"({"items":[],"nextCursor":null,"hasMore":false})") << QByteArray() << QStringLiteral("0 0");
    QTest::newRow("timeline branches, no brand") << int(DeliveryOp::timelineBranches) << QByteArray("GET")
        << QByteArray("/api/v1/menu/branches/me") << 200 << QByteArray(R"({"branches":[{"id":"b1","timeZone":"Asia/Karachi"}]})") << QByteArray() << QStringLiteral("1");
    QTest::newRow("eligible riders always name the branch") << int(DeliveryOp::eligible) << QByteArray("GET")
        << d + "/riders/eligible?branchId=" << 200 << QByteArray(R"([{"id":"r1"}])") << QByteArray() << QStringLiteral("1");
    QTest::newRow("assign, list answer wrapped") << int(DeliveryOp::assign) << QByteArray("POST")
        << d + "/assign" << 201 << QByteArray(R"([{"orderId":"o1"}])") << QByteArray(R"({"riderId":"r1","orderIds":["o1"]})")
        << QStringLiteral(R"({"assignments":[{"orderId":"o1"}]})");
    QTest::newRow("settle cash, note trimmed") << int(DeliveryOp::settle) << QByteArray("POST")
        << d + "/cash-collections/r1/settle" << 201 << QByteArray(R"({"settled":true})")
        << QByteArray(R"({"branchId":"b1","orderIds":["o1","o2"],"amountMinor":1500,"note":"handed in"})") << QStringLiteral(R"({"settled":true})");
    QTest::newRow("rider branches") << int(DeliveryOp::riderBranches) << QByteArray("PUT")
        << QByteArray("/api/v1/admin/riders/r1/branches") << 200 << QByteArray(R"({"id":"r1"})")
        << QByteArray(R"({"branchIds":["b1","b2"]})") << QStringLiteral(R"({"id":"r1"})");
    QTest::newRow("update rider, payload as given") << int(DeliveryOp::updateRider) << QByteArray("PUT")
        << QByteArray("/api/v1/admin/riders/r1") << 200 << QByteArray(R"({"id":"r1"})")
        << QByteArray(R"({"phone":"0300","fullName":"Ali"})") << QStringLiteral(R"({"id":"r1"})");
    QTest::newRow("deactivate, 204") << int(DeliveryOp::deactivate) << QByteArray("DELETE")
        << QByteArray("/api/v1/admin/riders/r1") << 204 << QByteArray() << QByteArray() << QStringLiteral("done");
    QTest::newRow("create rider, 201") << int(DeliveryOp::createRider) << QByteArray("POST")
        << QByteArray("/api/v1/admin/riders") << 201 << QByteArray(R"({"id":"r9"})")
        << QByteArray(R"({"fullName":"Ali","userId":"ali"})") << QStringLiteral(R"({"id":"r9"})");
    QTest::newRow("unassign") << int(DeliveryOp::unassign) << QByteArray("PUT")
        << d + "/orders/o1/unassign" << 200 << QByteArray(R"({"status":"UNASSIGNED"})")
        << QByteArray(R"({"reason":"Rider unwell"})") << QStringLiteral(R"({"status":"UNASSIGNED"})");
    QTest::newRow("reassign") << int(DeliveryOp::reassign) << QByteArray("PUT")
        << d + "/orders/o1/reassign" << 200 << QByteArray(R"({"riderId":"r2"})")
        << QByteArray(R"({"riderId":"r2","reason":"Closer rider"})") << QStringLiteral(R"({"riderId":"r2"})");
    // clang-format on
}

// Registers one reply, runs one operation, then compares both the summed-up answer and the single
// recorded request with the row.
void DeliveryServiceTest::sendsOneRequest()
{
    QFETCH(int, op);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);

    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    const qsizetype query = target.indexOf('?');
    // The fake backend gets the path without its query:
    // "/api/v1/admin/riders?active=false&page=0&size=20" is registered as "/api/v1/admin/riders".
    // A target without a question mark gives -1 and is used whole. The query is still checked,
    // through rawTarget below.
    m_f->backend.on(method, query < 0 ? target : target.left(query), FakeBackend::json(status, reply));

    // Drives the coroutine to completion and hands back its value. The request checks have to come
    // after it, since nothing has been recorded before.
    QCOMPARE(runTask(runDeliveryOp(DeliveryOp(op))), result);

    const QList<FakeBackend::RecordedRequest> sent = m_f->backend.requests();
    // Exactly one also rules out a repeated request or an extra lookup made along the way.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, method);
    // Compares the raw form, so a wrong escape such as "/" for "%2F", or parameters in another
    // order, fails even if a server would read them alike.
    QCOMPARE(sent.first().rawTarget, target);
    QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tok-1"));
    if (body.isEmpty())
        QVERIFY(sent.first().body.isEmpty());
    else
        QCOMPARE(normalisedJson(sent.first().body), normalisedJson(body));
}

// Walks through the operations by number without registering any reply. The 401 must therefore
// come from the service itself, not from a server answer.
void DeliveryServiceTest::signedOutSendsNothing()
{
    m_f->signOut();
    for (int op = 0; op < kDeliveryOpCount; ++op) {
        try {
            runTask(runDeliveryOp(DeliveryOp(op)));
            // QFAIL returns from the test, so the loop ends at the first operation that gets
            // through; the number in the message tells which one it was.
            QFAIL(qPrintable(QStringLiteral("operation %1 succeeded signed out").arg(op)));
        } catch (const AdminApiException &e) {
            QCOMPARE(e.message(), QStringLiteral("Not signed in."));
            QCOMPARE(e.statusCode(), std::optional<int>(401));
        }
    }
    // Checked once after the loop, so it covers the 20 operations together: a request from any one
    // of them would raise the count.
    QCOMPARE(m_f->backend.requests().size(), 0);
}

KORVELIN_TEST(DeliveryServiceTest)
#include "delivery_service_test.moc"
