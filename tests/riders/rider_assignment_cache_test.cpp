/*
 * Drives the rider lookup of live orders against a fake backend and a hand-moved clock, and checks
 * which requests go out, which answer comes back and what state a card would show. A check reads
 * either the branch history or the marketplace assignment, may then fetch the rider's name, and
 * leaves its result in the cache for later checks. Results are compared as short texts, so a
 * rider, a free order, an abandoned load and a failure can share one expected column. Canned
 * replies have to be registered before the check that needs them, and the clock has to move before
 * a check that should find an old answer.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "screen_models/live_orders/live_order_rider_assignments.h"
#include "api/admin_api_core.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Both order helpers below use order id o1, so this path counts history requests for the branch
// order and for the marketplace order's fallback alike.
const QByteArray kHistoryO1 = "/api/v1/admin/deliveries/orders/o1/history";
const QByteArray kMarketplaceM1 = "/api/v1/admin/marketplace/orders/m1/delivery-assignment";

// Builds a history with one current assignment. The rider id is pasted in unescaped, so it has to
// be plain text without quotes or backslashes.
QByteArray assignedHistory(const QByteArray &riderId)
{
    return "[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\""
        + riderId + "\"}]";
}

LiveOrderRiderOrder branchOrder()
{
    return {QStringLiteral("o1"), std::nullopt};
}

LiveOrderRiderOrder marketplaceOrder()
{
    return {QStringLiteral("o1"), QStringLiteral("m1")};
}

// Keeps two outcomes apart: "none" means the check gave no answer at all, while "|" is a real
// answer whose rider id and name are both empty.
QString describe(const std::optional<LiveOrderRiderAssignment> &a)
{
    return a ? a->riderId + u'|' + a->riderName : QStringLiteral("none");
}

// The check's answer, or the failure's text.
QString outcome(QCoro::Task<std::optional<LiveOrderRiderAssignment>> task)
{
    // Turning exceptions into text lets one QCOMPARE cover success and failure. API failures are
    // caught first because their toString() carries the status, as in "[403] Forbidden".
    try {
        return describe(runTask(std::move(task)));
    } catch (const AdminApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Each test makes its own cache as a local, so it is destroyed before cleanup() drops the fixture
// it was working with.
class RiderAssignmentCacheTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row too, so request counts and the clock
    // start afresh for each row.
    void init();
    void cleanup() { m_f.reset(); }

    void reusesAnswersFor45Seconds();
    void concurrentChecksShareOneLoad();
    void readsTheAssignment_data();
    void readsTheAssignment();
    void overtakenLoadsChangeNothing_data();
    void overtakenLoadsChangeNothing();
    void failedCheckKeepsTheLastAssignment();

private:
    std::unique_ptr<RidersFixture> m_f;
};

void RiderAssignmentCacheTest::init()
{
    m_f = std::make_unique<RidersFixture>();
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    // The two riders cover both name sources: r1 has a padded fullName that must come out as "Ali
    // Raza", r2 has an empty fullName so "Bilal" is taken from name.
    m_f->backend.on("GET", "/api/v1/admin/riders/r1", FakeBackend::json(200, "{\"id\":\"r1\",\"fullName\":\" Ali Raza \"}"));
    m_f->backend.on("GET", "/api/v1/admin/riders/r2", FakeBackend::json(200, "{\"id\":\"r2\",\"fullName\":\"\",\"name\":\"Bilal\"}"));
}

void RiderAssignmentCacheTest::reusesAnswersFor45Seconds()
{
    LiveOrderRiderAssignments cache;
    m_f->backend.on("GET", kHistoryO1, FakeBackend::json(200, assignedHistory("r1")));

    QCOMPARE(outcome(cache.check(branchOrder())), QStringLiteral("r1|Ali Raza"));
    QCOMPARE(m_f->backend.count("GET", kHistoryO1), 1);
    QCOMPARE(cache.stateFor(branchOrder()), (LiveOrderRiderState{LiveOrderRiderAssignment{"r1", "Ali Raza"}, false, false}));

    // At 44 seconds the answer is still within its lifetime, so the request count stays at 1.
    m_f->clock.advance(std::chrono::seconds(44));
    QCOMPARE(outcome(cache.check(branchOrder())), QStringLiteral("r1|Ali Raza"));
    QCOMPARE(m_f->backend.count("GET", kHistoryO1), 1);

    // A forced check always asks; the known name is reused without asking for the rider again.
    QCOMPARE(outcome(cache.check(branchOrder(), true)), QStringLiteral("r1|Ali Raza"));
    QCOMPARE(m_f->backend.count("GET", kHistoryO1), 2);
    QCOMPARE(m_f->backend.count("GET", "/api/v1/admin/riders/r1"), 1);

    // The clock now stands exactly 45 seconds after the forced check, and that is already too old:
    // the third request goes out and picks up the new empty history.
    m_f->clock.advance(std::chrono::seconds(45));
    m_f->backend.on("GET", kHistoryO1, FakeBackend::json(200, "[]"));
    // An empty history is an answer, not a failure. It replaces r1 with an assignment without a
    // rider, which is what lets the order progress below.
    QCOMPARE(outcome(cache.check(branchOrder())), QStringLiteral("|"));
    QCOMPARE(m_f->backend.count("GET", kHistoryO1), 3);
    QVERIFY(cache.stateFor(branchOrder()).canProgress());
}

void RiderAssignmentCacheTest::concurrentChecksShareOneLoad()
{
    LiveOrderRiderAssignments cache;
    // The spy has to exist before the first check, as the change to "checking" is signalled while
    // that call is still starting.
    QSignalSpy changed(&cache, &LiveOrderRiderAssignments::changed);
    FakeBackend::Reply slow = FakeBackend::json(200, assignedHistory("r2"));
    // The delay keeps the first load in flight while the second check is made; with an instant
    // reply there might be nothing left to share.
    slow.delayMs = 100;
    m_f->backend.on("GET", kHistoryO1, slow);

    // QCoro tasks start running when they are called, so both checks are under way before either
    // is awaited. The second is forced, yet it joins the running load instead of sending its own
    // request.
    auto first = cache.check(branchOrder());
    auto second = cache.check(branchOrder(), true);
    // While it runs the card shows "checking".
    QVERIFY(cache.stateFor(branchOrder()).checking);
    QCOMPARE(outcome(std::move(first)), QStringLiteral("r2|Bilal"));
    QCOMPARE(outcome(std::move(second)), QStringLiteral("r2|Bilal"));
    QCOMPARE(m_f->backend.count("GET", kHistoryO1), 1);
    QCOMPARE(changed.count(), 2); // checking, then the answer
}

// A status of 0 means that no reply is registered for that endpoint. Values are streamed in column
// order and must have the exact column type, hence the explicit QByteArray and QStringLiteral.
void RiderAssignmentCacheTest::readsTheAssignment_data()
{
    QTest::addColumn<bool>("marketplace");
    QTest::addColumn<int>("assignmentStatus");
    QTest::addColumn<QByteArray>("assignmentReply");
    QTest::addColumn<int>("historyStatus");
    QTest::addColumn<QByteArray>("historyReply");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("historyRequests");

    const QByteArray none;
    // Rider r9 has no record in init(), so the name can come only from the assignment reply. The
    // history is not asked when the marketplace has answered.
    QTest::newRow("marketplace rider with name") << true << 200
                                                 << QByteArray("{\"riderId\":\"r9\",\"riderName\":\"Sana\",\"status\":\"ASSIGNED\",\"isActive\":true}") << 0 << none
                                                 << QStringLiteral("r9|Sana") << false << 0;
    QTest::newRow("marketplace rider named from the rider record") << true << 200
                                                                   << QByteArray("{\"riderId\":\"r1\",\"status\":\"ASSIGNED\",\"isActive\":true}") << 0 << none
                                                                   << QStringLiteral("r1|Ali Raza") << false << 0;
    // An active assignment with a null rider id reads as an order without a rider, the same result
    // as the 204 reply in the next row.
    QTest::newRow("marketplace: active, rider id null") << true << 200
                                                        << QByteArray("{\"riderId\":null,\"status\":\"ASSIGNED\",\"isActive\":true}") << 0 << none
                                                        << QStringLiteral("|") << false << 0;
    QTest::newRow("marketplace: no assignment") << true << 204 << none << 0 << none << QStringLiteral("|") << false << 0;
    QTest::newRow("marketplace refused: the branch history names the rider") << true << 403
                                                                             << QByteArray("{\"message\":\"Forbidden\"}") << 200 << assignedHistory("r1")
                                                                             << QStringLiteral("r1|Ali Raza") << false << 1;
    // An empty history after a refusal must not be read as "free": that would let the order
    // progress although its marketplace assignment could not be seen. The 403 is reported instead.
    QTest::newRow("marketplace refused, no rider in the history: the refusal stands") << true << 403
                                                                                      << QByteArray("{\"message\":\"Forbidden\"}") << 200 << QByteArray("[]")
                                                                                      << QStringLiteral("[403] Forbidden") << true << 1;
    // The history is registered and could name r1, but it must stay unasked: zero history requests
    // show that only a 403 leads to the fallback. The empty body brings out the default message.
    QTest::newRow("marketplace failure other than 403 passes on") << true << 500 << none << 200 << assignedHistory("r1")
                                                                  << QStringLiteral("[500] Unable to load delivery assignment.") << true << 0;
    // Assignments a1 and a2 are both current, with different riders, so neither can be picked and
    // the check fails after its one request.
    QTest::newRow("branch history that cannot be confirmed") << false << 0 << none << 200
                                                             << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\"r1\"},"
                                                                           "{\"assignmentId\":\"a2\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"DISPATCHED\",\"riderId\":\"r2\"}]")
                                                             << QStringLiteral("Unable to confirm rider assignment.") << true << 1;
    QTest::newRow("branch history failure") << false << 0 << none << 500 << none
                                            << QStringLiteral("[500] Failed to load assignment history.") << true << 1;
}

void RiderAssignmentCacheTest::readsTheAssignment()
{
    QFETCH(bool, marketplace);
    QFETCH(int, assignmentStatus);
    QFETCH(QByteArray, assignmentReply);
    QFETCH(int, historyStatus);
    QFETCH(QByteArray, historyReply);
    QFETCH(QString, expected);
    QFETCH(bool, failed);
    QFETCH(int, historyRequests);

    // Skipped for status 0, so the row runs without any reply set up for this endpoint.
    if (assignmentStatus)
        m_f->backend.on("GET", kMarketplaceM1, FakeBackend::json(assignmentStatus, assignmentReply));
    if (historyStatus)
        m_f->backend.on("GET", kHistoryO1, FakeBackend::json(historyStatus, historyReply));
    LiveOrderRiderAssignments cache;
    const LiveOrderRiderOrder order = marketplace ? marketplaceOrder() : branchOrder();

    QCOMPARE(outcome(cache.check(order)), expected);
    // The state must agree with the outcome, and "checking" has to be cleared after a failure as
    // well, or the card would stay pending.
    const LiveOrderRiderState state = cache.stateFor(order);
    QCOMPARE(state.failed, failed);
    QVERIFY(!state.checking);
    // Counted before the refresh below, which runs 46 seconds later and may therefore ask again.
    QCOMPARE(m_f->backend.count("GET", kHistoryO1), historyRequests);
    // A refresh swallows the same failure.
    m_f->clock.advance(std::chrono::seconds(46));
    // Were a failure to escape from refresh(), the test would break off here; it has to show up in
    // the state alone.
    runTaskVoid(cache.refresh({order}));
    QCOMPARE(cache.stateFor(order).failed, failed);
}

// Each row names something that happens while a history request is still waiting for its reply.
void RiderAssignmentCacheTest::overtakenLoadsChangeNothing_data()
{
    QTest::addColumn<QString>("overtake");
    QTest::newRow("branch switched") << QStringLiteral("branch");
    QTest::newRow("signed in again") << QStringLiteral("profile");
    QTest::newRow("remembered meanwhile") << QStringLiteral("remember");
    QTest::newRow("board gone") << QStringLiteral("dispose");
}

void RiderAssignmentCacheTest::overtakenLoadsChangeNothing()
{
    QFETCH(QString, overtake);

    FakeBackend::Reply slow = FakeBackend::json(200, assignedHistory("r1"));
    slow.delayMs = 100;
    m_f->backend.on("GET", kHistoryO1, slow);
    LiveOrderRiderAssignments cache;
    QSignalSpy changed(&cache, &LiveOrderRiderAssignments::changed);
    auto running = cache.check(branchOrder());
    // Waits until the request has reached the backend, so that the overtaking event hits a load
    // that is really in flight and not one that has yet to start.
    QVERIFY(m_f->backend.waitForRequests(1));

    // Differs from the r1 in the delayed reply, so a late answer that overwrote it would be
    // noticed.
    const LiveOrderRiderAssignment remembered{QStringLiteral("r7"), QStringLiteral("Zara")};
    if (overtake == u"branch")
        m_f->selectBranch(kBranchB);
    else if (overtake == u"profile")
        m_f->signIn(QStringLiteral("TENANT_OWNER"));
    else if (overtake == u"remember")
        cache.remember(branchOrder(), remembered);
    else
        cache.dispose();
    // The overtaking step may signal a change of its own. Taking the count after it leaves just
    // the signals caused by the late reply, and there must be none.
    const int changesBefore = changed.count();

    // The abandoned check ends without an answer and without an exception. It also stops before
    // the name lookup, so r1's record is not requested.
    QCOMPARE(outcome(std::move(running)), QStringLiteral("none"));
    QCOMPARE(changed.count(), changesBefore);
    QCOMPARE(m_f->backend.count("GET", "/api/v1/admin/riders/r1"), 0);
    if (overtake == u"remember") {
        QCOMPARE(cache.stateFor(branchOrder()), (LiveOrderRiderState{remembered, false, false}));
        // Remembered answers count as checked now.
        QCOMPARE(outcome(cache.check(branchOrder())), QStringLiteral("r7|Zara"));
        // Still the one request from the overtaken load: the check was answered from the
        // remembered value.
        QCOMPARE(m_f->backend.count("GET", kHistoryO1), 1);
    } else if (overtake != u"dispose") {
        // The new scope starts from nothing.
        QCOMPARE(cache.stateFor(branchOrder()), LiveOrderRiderState::unseen());
    }
}

void RiderAssignmentCacheTest::failedCheckKeepsTheLastAssignment()
{
    LiveOrderRiderAssignments cache;
    const LiveOrderRiderAssignment known{QStringLiteral("r1"), QStringLiteral("Ali Raza")};
    // Puts a good answer in place without any request, so the failure that follows has something
    // to preserve.
    cache.remember(branchOrder(), known);
    m_f->backend.on("GET", kHistoryO1, FakeBackend::json(502, QByteArray()));

    // The check is forced because the remembered answer is still fresh; an ordinary check would
    // return it and not reach the 502.
    QCOMPARE(outcome(cache.check(branchOrder(), true)),
             QStringLiteral("[502] Service unavailable. Please try again shortly."));
    // The rider survives next to the failed flag. The order therefore still counts as assigned,
    // and the failure alone would also keep it from progressing.
    QCOMPARE(cache.stateFor(branchOrder()), (LiveOrderRiderState{known, false, true}));
    QVERIFY(cache.stateFor(branchOrder()).isAssigned());
    QVERIFY(!cache.stateFor(branchOrder()).canProgress());
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing.
KORVELIN_TEST(RiderAssignmentCacheTest)
#include "rider_assignment_cache_test.moc"
