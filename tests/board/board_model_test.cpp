#include "board_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "screen_models/live_orders/live_order_actions.h"
#include "screen_models/live_orders/live_order_maps.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "services/desktop_live_order_alarm_service.h"
#include "services/live_order_alarm_service.h"
#include "services/new_order_monitor_service.h"
#include "utils/async/detached.h"
#include "support/test_metatypes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Answers the board's questions as the test says; opens no page.
class ScriptedUi : public LiveOrdersUi
{
public:
    std::optional<QString> reason;
    int asked = 0;
    bool confirm = true;
    int confirmations = 0;

    QCoro::Task<std::optional<QString>> promptCancelReason() override
    {
        ++asked;
        co_return std::optional<QString>(reason);
    }
    QCoro::Task<bool> confirmDeliveryProgress(bool, QString) override
    {
        ++confirmations;
        co_return bool(confirm);
    }
    void openOrderDetails(QString, std::optional<QString>) override { }
    void openReceiptPrint(QString, bj::object) override { }
};

// Rider assignment as a later feature will answer: every order tracked, this rider assigned.
class AssignedRiderHooks : public LiveOrderActionHooks
{
public:
    bool tracksRiderAssignment(const bj::object &) const override { return true; }
    QCoro::Task<std::optional<LiveOrderRiderAssignment>> checkRiderAssignment(bj::object) override
    {
        co_return std::optional<LiveOrderRiderAssignment>(LiveOrderRiderAssignment{QStringLiteral("r1"), QStringLiteral("Ali")});
    }
};

// A started board with its messages recorded.
struct Board {
    explicit Board(BoardFixture &f)
    {
        Q_UNUSED(f);
        QObject::connect(&model, &LiveOrdersBoardModel::message, &model,
                         [this](const LiveOrderMessage &m) { messages.append(m); });
        model.start();
    }
    ~Board() { model.dispose(); }

    bool shows(AdminOrderBucket bucket, const QString &id, const QString &status) const
    {
        for (const bj::object &row : model.rowsForStreamKey(model.streamKeyForBucket(bucket))) {
            if (LiveOrderMaps::orderId(row) == id)
                return LiveOrderMaps::status(row) == status;
        }
        return false;
    }
    bool lists(AdminOrderBucket bucket, const QString &id) const
    {
        for (const bj::object &row : model.rowsForStreamKey(model.streamKeyForBucket(bucket))) {
            if (LiveOrderMaps::orderId(row) == id)
                return true;
        }
        return false;
    }
    QStringList stageIds() const
    {
        QStringList ids;
        for (const bj::object &row : model.stageRows())
            ids << LiveOrderMaps::orderId(row);
        return ids;
    }

    LiveOrdersBoardModel model;
    ScriptedUi ui;
    LiveOrderActions actions{&model, &ui};
    QList<LiveOrderMessage> messages;
};

} // namespace

class BoardModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stagesFollowTheRole();
    void optimisticChangeMovesRowsAndCountsUntilListed();
    void movedOrderStaysInItsNewStageUntilListed();
    void actedOrderNeverFlipsBackNorShowsOnAnotherBranch();
    void unmovedOrderShowsTheServersStageAfterTheHold();
    void leavingAndReturningToPlacedTellsTheMonitor();
    void acceptingSilencesThatOrdersAlarmAtOnce();
    void statusActionOutcomes_data();
    void statusActionOutcomes();
    void riderCheckBeforeDispatch_data();
    void riderCheckBeforeDispatch();
    void cancelAsksForAReason();
    void countsAreSingleFlightWithOneQueuedRerun();
    void terminalStagesPageByTen();
    void failedFurtherPageWaitsForRetryOrScroll();
    void detailsPrefetchIsCappedPerPass();
};

void BoardModelTest::stagesFollowTheRole()
{
    {
        BoardFixture f(QStringLiteral("RIDER"));
        Board b(f);
        QCOMPARE(LiveOrdersBoardModel::bucketsForCurrentRole(),
                 (QList<AdminOrderBucket>{AdminOrderBucket::ready, AdminOrderBucket::dispatched}));
        QCOMPARE(b.model.selectedBucket(), AdminOrderBucket::ready);
        QCOMPARE(b.model.streamKey(), kBoardBranch + QStringLiteral("|ready|all"));
        // A stage the role may not open falls back to the role's default.
        b.model.selectBucket(AdminOrderBucket::preparing);
        QCOMPARE(b.model.selectedBucket(), AdminOrderBucket::ready);
    }
    BoardFixture f;
    Board b(f);
    QCOMPARE(LiveOrdersBoardModel::bucketsForCurrentRole().size(), 6);
    QCOMPARE(b.model.selectedBucket(), AdminOrderBucket::newOrders);
    b.model.selectBucket(AdminOrderBucket::delivered);
    b.model.selectFilter(DeliveredFilter::week);
    QCOMPARE(b.model.streamKey(), kBoardBranch + QStringLiteral("|delivered|week"));
    QCOMPARE(LiveOrdersBoardModel::bucketFromStreamKey(b.model.streamKey()), std::optional<AdminOrderBucket>(AdminOrderBucket::delivered));
    // Choosing the stage again resets its window to today.
    b.model.selectBucket(AdminOrderBucket::delivered);
    QCOMPARE(b.model.streamKey(), kBoardBranch + QStringLiteral("|delivered|day"));
}

void BoardModelTest::optimisticChangeMovesRowsAndCountsUntilListed()
{
    BoardFixture f;
    f.setStage("PREPARING", rows({orderJson("o1", "PREPARING"), orderJson("o2", "PREPARING")}));
    Board b(f);
    b.model.selectBucket(AdminOrderBucket::preparing);
    QTRY_COMPARE(b.stageIds(), (QStringList{"o1", "o2"}));
    QTRY_COMPARE(b.model.countFor(AdminOrderBucket::preparing), std::optional<int>(2));
    // The stage counts arrive one by one.
    QTRY_COMPARE(b.model.countFor(AdminOrderBucket::ready), std::optional<int>(0));

    b.model.applyOptimisticOrderTransition(QStringLiteral("MARK_READY"), QStringLiteral("preparing"),
                                           QStringLiteral(" o1 "), obj(orderJson("o1", "PREPARING")));
    QCOMPARE(b.stageIds(), QStringList{"o2"});
    QCOMPARE(b.model.countFor(AdminOrderBucket::preparing), std::optional<int>(1));
    QCOMPARE(b.model.countFor(AdminOrderBucket::ready), std::optional<int>(1));
    // A seed row stands for the order at the top of the ready stage.
    const QList<bj::object> ready = b.model.rowsForStreamKey(b.model.streamKeyForBucket(AdminOrderBucket::ready));
    QCOMPARE(ready.size(), 1);
    QCOMPARE(LiveOrderMaps::status(ready.first()), QStringLiteral("READY"));

    // The clock jumps only once the other counts are in, so none of them runs out of time.
    QTRY_VERIFY(!b.model.isCountsRefreshing() && !b.model.ordersStream()->isFetching());
    // A listing that has not seen the change still shows it preparing: hidden however long
    // that lasts. A listing asked after the change is the server's word.
    const QList<bj::object> lagging{obj(orderJson("o1", "PREPARING")), obj(orderJson("o2", "PREPARING"))};
    const QString key = b.model.streamKey();
    const quint64 askedBefore = OrderListStream::lastTicket();
    f.clock.advance(std::chrono::seconds(60));
    QCOMPARE(b.model.applyOptimisticFilter(lagging, key).size(), 1);
    QCOMPARE(b.model.applyOptimisticFilter(lagging, key, askedBefore).size(), 1);
    const QString readyKey = b.model.streamKeyForBucket(AdminOrderBucket::ready);
    const QList<bj::object> listed = b.model.applyOptimisticFilter({obj(orderJson("o1", "READY"))}, readyKey,
                                                                   askedBefore + 1);
    QCOMPARE(LiveOrderMaps::status(listed.first()), QStringLiteral("READY"));
    QVERIFY(b.model.optimisticTransitions().isEmpty());

    // In its own stage a listing that has not seen the change shows the expected status and
    // leaves the change in place; one asked later ends it.
    b.model.applyOptimisticOrderTransition(QStringLiteral("SYNC_STATUS"), QStringLiteral("PREPARING"),
                                           QStringLiteral("o9"), obj(orderJson("o9", "PREPARING")),
                                           obj(R"({"status":"READY"})"));
    const quint64 mark = OrderListStream::lastTicket();
    const QList<bj::object> stale = b.model.applyOptimisticFilter({obj(orderJson("o9", "PREPARING"))}, readyKey, mark);
    QCOMPARE(LiveOrderMaps::status(stale.first()), QStringLiteral("READY"));
    QVERIFY(b.model.optimisticTransitions().contains(QStringLiteral("o9")));
    const QList<bj::object> confirmed = b.model.applyOptimisticFilter({obj(orderJson("o9", "READY"))}, readyKey, mark + 1);
    QCOMPARE(LiveOrderMaps::status(confirmed.first()), QStringLiteral("READY"));
    QVERIFY(!b.model.optimisticTransitions().contains(QStringLiteral("o9")));
}

void BoardModelTest::movedOrderStaysInItsNewStageUntilListed()
{
    BoardFixture f;
    f.setStage("NEW", rows({orderJson("o1", "ACCEPTED")}));
    Board b(f);
    QTRY_COMPARE(b.stageIds(), QStringList{"o1"});
    b.model.applyOptimisticOrderTransition(QStringLiteral("START_COOKING"), QStringLiteral("ACCEPTED"),
                                           QStringLiteral("o1"), obj(orderJson("o1", "ACCEPTED")));
    QVERIFY(b.stageIds().isEmpty());

    // Opening the new stage at once: the board's own seed row shows, and confirms nothing.
    b.model.selectBucket(AdminOrderBucket::preparing);
    QCOMPARE(b.stageIds(), QStringList{"o1"});
    QVERIFY(b.model.optimisticTransitions().contains(QStringLiteral("o1")));

    // The stage's first listing was asked before the server took the change: the order stays.
    QSignalSpy answered(&b.model, &LiveOrdersBoardModel::stageRowsChanged);
    QTRY_VERIFY(!answered.isEmpty());
    QCOMPARE(b.stageIds(), QStringList{"o1"});
    QVERIFY(b.shows(AdminOrderBucket::preparing, "o1", "PREPARING"));

    // Once a listing has it, the server's row is shown and the change is used up (within its
    // hold, so the listing and not the time ends it).
    f.setStage("PREPARING", rows({orderJson("o1", "PREPARING", "\"orderNumber\":\"31\"")}));
    answered.clear();
    b.model.reopenOrdersStream();
    QTRY_VERIFY(!b.model.optimisticTransitions().contains(QStringLiteral("o1")));
    QCOMPARE(b.stageIds(), QStringList{"o1"});
    QCOMPARE(LiveOrderMaps::text(b.model.stageRows().first(), "orderNumber"), QStringLiteral("31"));
}

// After an action the order shows its new stage, on its own branch's board only, until a
// listing asked after the action has it: a listing already on its way when the action was
// taken never puts it back in a stage it has left, and neither does time.
void BoardModelTest::actedOrderNeverFlipsBackNorShowsOnAnotherBranch()
{
    BoardFixture f;
    f.setStage("NEW", rows({orderJson("o1", "PLACED"), orderJson("o2", "ACCEPTED"), orderJson("o3", "PLACED")}));
    Board b(f);
    QTRY_COMPARE(b.stageIds(), (QStringList{"o1", "o2", "o3"}));

    // A listing asked now answers only after the actions below.
    f.setListingDelay(300);
    const int asked = f.listings("NEW");
    b.model.reopenOrdersStream();
    QTRY_COMPARE(f.listings("NEW"), asked + 1);
    QVERIFY(b.model.ordersStream()->isFetching());
    b.model.applyOptimisticOrderTransition(QStringLiteral("ACCEPT"), QStringLiteral("PLACED"), QStringLiteral("o1"),
                                           obj(orderJson("o1", "PLACED")));
    b.model.applyOptimisticOrderTransition(QStringLiteral("START_COOKING"), QStringLiteral("ACCEPTED"),
                                           QStringLiteral("o2"), obj(orderJson("o2", "ACCEPTED")));
    f.setStage("NEW", rows({orderJson("o1", "ACCEPTED"), orderJson("o3", "PLACED")}));
    QTRY_VERIFY(!b.model.ordersStream()->isFetching());
    QCOMPARE(b.stageIds(), (QStringList{"o1", "o3"}));
    QVERIFY(b.shows(AdminOrderBucket::newOrders, "o1", "ACCEPTED"));

    // Later passes over that listing, long after the actions, still show where the orders went.
    // The clock jumps only while nothing is on its way: a jump past a request's time limit
    // would fail a listing the real server is still answering.
    QTRY_VERIFY(!b.model.isCountsRefreshing() && !b.model.ordersStream()->isFetching());
    f.clock.advance(std::chrono::seconds(13));
    b.model.applyOptimisticOrderTransition(QStringLiteral("ACCEPT"), QStringLiteral("PLACED"), QStringLiteral("o3"),
                                           obj(orderJson("o3", "PLACED")));
    QCOMPARE(b.stageIds(), (QStringList{"o1", "o3"}));
    QVERIFY(b.shows(AdminOrderBucket::newOrders, "o1", "ACCEPTED"));
    QVERIFY(b.shows(AdminOrderBucket::newOrders, "o3", "ACCEPTED"));

    // A listing asked after the actions has the server's word.
    f.setStage("NEW", rows({orderJson("o1", "ACCEPTED"), orderJson("o3", "ACCEPTED")}));
    QTRY_VERIFY(!b.model.isCountsRefreshing() && !b.model.ordersStream()->isFetching());
    f.clock.advance(std::chrono::seconds(17));
    QTRY_VERIFY(!b.model.optimisticTransitions().contains(QStringLiteral("o1")));
    QVERIFY(!b.model.optimisticTransitions().contains(QStringLiteral("o3")));
    QCOMPARE(b.stageIds(), (QStringList{"o1", "o3"}));

    // An order of another branch, accepted from the prompt, stays off this board.
    const std::optional<int> newCount = b.model.countFor(AdminOrderBucket::newOrders);
    b.model.applyOptimisticOrderTransition(QStringLiteral("ACCEPT"), QStringLiteral("PLACED"), QStringLiteral("x1"),
                                           obj(orderJson("x1", "PLACED", "\"branchId\":\"other-branch\"")));
    QVERIFY(!b.lists(AdminOrderBucket::newOrders, "x1"));
    QCOMPARE(b.stageIds(), (QStringList{"o1", "o3"}));
    QCOMPARE(b.model.countFor(AdminOrderBucket::newOrders), newCount);
}

// The server has not taken the change: a listing asked after the action still has the order
// where it was. The expected stage holds 12 s from the action, then the server's stage shows
// without waiting for another listing.
void BoardModelTest::unmovedOrderShowsTheServersStageAfterTheHold()
{
    BoardFixture f;
    f.setStage("PREPARING", rows({orderJson("o1", "PREPARING"), orderJson("o2", "PREPARING")}));
    Board b(f);
    b.model.selectBucket(AdminOrderBucket::preparing);
    QTRY_COMPARE(b.stageIds(), (QStringList{"o1", "o2"}));

    b.model.applyOptimisticOrderTransition(QStringLiteral("MARK_READY"), QStringLiteral("PREPARING"),
                                           QStringLiteral("o1"), obj(orderJson("o1", "PREPARING")));
    QCOMPARE(b.stageIds(), QStringList{"o2"});
    // The stage counts list every stage too and may still be on their way, so the number of
    // listings says nothing: the stream's own listing, asked now, is the one to wait for.
    b.model.reopenOrdersStream();
    QVERIFY(b.model.ordersStream()->isFetching());
    QSignalSpy listed(b.model.ordersStream(), &OrderListStream::ordersReceived);
    QTRY_COMPARE(listed.size(), 1);
    QCOMPARE(b.stageIds(), QStringList{"o2"});

    f.clock.advance(std::chrono::milliseconds(11999));
    QCOMPARE(b.stageIds(), QStringList{"o2"});
    f.clock.advance(std::chrono::milliseconds(1));
    QCOMPARE(b.stageIds(), (QStringList{"o1", "o2"}));
    QVERIFY(b.shows(AdminOrderBucket::preparing, "o1", "PREPARING"));
    QVERIFY(b.model.optimisticTransitions().isEmpty());
}

void BoardModelTest::leavingAndReturningToPlacedTellsTheMonitor()
{
    BoardFixture f;
    f.setStage("NEW", rows({orderJson("o3", "PLACED"), orderJson("o4", "PLACED")}));
    Board b(f);
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    QTRY_COMPARE(monitor.branchCounts().value(kBoardBranch), 2);
    // The monitor and the board ask on their own; act only once the board has its stage too.
    QTRY_COMPARE(b.model.countFor(AdminOrderBucket::newOrders), std::optional<int>(2));
    QTRY_VERIFY(b.shows(AdminOrderBucket::newOrders, "o3", "PLACED"));

    // Accepting keeps the order in the new stage, shown accepted, and one order waits less.
    b.model.applyOptimisticOrderTransition(QStringLiteral("ACCEPT"), QStringLiteral("PLACED"), QStringLiteral("o3"),
                                           obj(orderJson("o3", "PLACED")));
    QCOMPARE(monitor.branchCounts().value(kBoardBranch), 1);
    QCOMPARE(b.model.countFor(AdminOrderBucket::newOrders), std::optional<int>(2));
    QVERIFY(b.shows(AdminOrderBucket::newOrders, "o3", "ACCEPTED"));

    // The server puts it back to "PLACED": no second removal, and it shows placed again.
    b.model.applyOptimisticOrderTransition(QStringLiteral("SYNC_STATUS"), QStringLiteral("ACCEPTED"),
                                           QStringLiteral("o3"), obj(orderJson("o3", "ACCEPTED")),
                                           obj(R"({"status":"PLACED"})"));
    QCOMPARE(monitor.branchCounts().value(kBoardBranch), 1);
    QVERIFY(b.shows(AdminOrderBucket::newOrders, "o3", "PLACED"));
}

// Accepting a waiting order silences its alarm before the server has answered, although the
// listings still show it waiting; once the accept went out the alarm checks again, and so
// finds an order that came in meanwhile without waiting for its own poll.
void BoardModelTest::acceptingSilencesThatOrdersAlarmAtOnce()
{
    BoardFixture f;
    f.backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, R"({"branches":[{"id":")" + kBoardBranch.toUtf8() + R"(","name":"Gulberg"}]})"));
    f.setStage("NEW", rows({orderJson("o3", "PLACED")}));
    FakeBackend::Reply accepted = FakeBackend::json(200, orderJson("o3", "ACCEPTED"));
    accepted.delayMs = 1000;
    f.setStatusReply("o3", accepted);
    Board b(f);
    QTRY_COMPARE(b.stageIds(), QStringList{"o3"});
    DesktopLiveOrderAlarmService &alarm = DesktopLiveOrderAlarmService::instance();
    runTaskVoid(LiveOrderAlarmService::instance().setEnabled(true));
    QVERIFY(alarm.isRinging());
    QVERIFY(alarm.notifiedOrderIds().contains("o3"));

    runDetached(b.actions.handleStatusAction("ACCEPT", "PLACED", "o3", b.model.stageRows().first()), "test");
    QTRY_VERIFY(!alarm.isRinging());
    QVERIFY(b.actions.actionOrderIds().contains("o3"));
    QVERIFY(!alarm.notifiedOrderIds().contains("o3"));

    f.setStage("NEW", rows({orderJson("o5", "PLACED"), orderJson("o3", "PLACED")}));
    QTRY_VERIFY(!b.actions.actionOrderIds().contains("o3"));
    QTRY_VERIFY(alarm.isRinging());
    QVERIFY(alarm.notifiedOrderIds().contains("o5"));
    QVERIFY(!alarm.notifiedOrderIds().contains("o3"));
}

void BoardModelTest::statusActionOutcomes_data()
{
    QTest::addColumn<int>("putStatus"); // 0: the request never answers (time-out)
    QTest::addColumn<QByteArray>("putBody");
    QTest::addColumn<int>("detailsStatus");
    QTest::addColumn<QByteArray>("detailsBody");
    QTest::addColumn<QString>("message");
    QTest::addColumn<AppToastType>("type");
    QTest::addColumn<int>("endStage");
    QTest::addColumn<QString>("endStatus");

    QTest::newRow("sent") << 200 << orderJson("o1", "READY", "\"orderNumber\":\"17\"") << 404 << QByteArray("{}")
                          << QStringLiteral("Mark Ready") << AppToastType::info << int(AdminOrderBucket::ready)
                          << QStringLiteral("READY");
    QTest::newRow("409, the server moved on")
        << 409 << QByteArray(R"({"message":"Order already dispatched"})") << 200 << orderJson("o1", "DISPATCHED")
        << QStringLiteral("[409] Order already dispatched") << AppToastType::info << int(AdminOrderBucket::dispatched)
        << QStringLiteral("DISPATCHED");
    QTest::newRow("refused, but the server has it ready")
        << 500 << QByteArray(R"({"message":"Boom"})") << 200 << orderJson("o1", "READY")
        << QStringLiteral("Order is now READY.") << AppToastType::info << int(AdminOrderBucket::ready)
        << QStringLiteral("READY");
    QTest::newRow("refused, the server has another status")
        << 400 << QByteArray(R"({"message":"No"})") << 200 << orderJson("o1", "CANCELLED")
        << QStringLiteral("Order changed to CANCELLED. Please try again.") << AppToastType::info
        << int(AdminOrderBucket::cancelled) << QStringLiteral("CANCELLED");
    QTest::newRow("time-out, status unknown: put back")
        << 0 << QByteArray() << 404 << QByteArray(R"({"message":"Not found"})") << QString() << AppToastType::error
        << int(AdminOrderBucket::preparing) << QStringLiteral("PREPARING");
}

void BoardModelTest::statusActionOutcomes()
{
    QFETCH(int, putStatus);
    QFETCH(QByteArray, putBody);
    QFETCH(int, detailsStatus);
    QFETCH(QByteArray, detailsBody);
    QFETCH(QString, message);
    QFETCH(AppToastType, type);
    QFETCH(int, endStage);
    QFETCH(QString, endStatus);

    BoardFixture f;
    f.setStage("PREPARING", rows({orderJson("o1", "PREPARING", "\"items\":[{\"name\":\"Tea\"}]")}));
    FakeBackend::Reply put = FakeBackend::json(putStatus ? putStatus : 200, putBody);
    put.stall = putStatus == 0;
    f.setStatusReply("o1", put);
    f.setDetails("o1", FakeBackend::json(detailsStatus, detailsBody));
    Board b(f);
    b.model.selectBucket(AdminOrderBucket::preparing);
    QTRY_COMPARE(b.stageIds(), QStringList{"o1"});

    const bj::object row = b.model.stageRows().first();
    runDetached(b.actions.handleStatusAction("MARK_READY", "PREPARING", "o1", row), "test");
    // A second press while the first runs does nothing.
    runDetached(b.actions.handleStatusAction("MARK_READY", "PREPARING", "o1", row), "test");
    QVERIFY(b.actions.actionOrderIds().contains("o1"));
    QTRY_COMPARE(f.statusRequests("o1"), 1);
    if (putStatus == 0) {
        // Past the stalled write's limit, and past nothing else: the counts are in first.
        QTRY_VERIFY(!b.model.isCountsRefreshing());
        f.clock.advance(std::chrono::seconds(31));
    }

    QTRY_VERIFY(!b.actions.actionOrderIds().contains("o1"));
    QCOMPARE(f.statusRequests("o1"), 1);
    QVERIFY(!b.messages.isEmpty());
    const LiveOrderMessage shown = b.messages.first();
    if (message.isEmpty())
        QVERIFY2(shown.text.endsWith(QStringLiteral("timed out")), qPrintable(shown.text));
    else
        QCOMPARE(shown.text, message);
    QCOMPARE(shown.type, type);
    QCOMPARE(shown.sensitive, putStatus == 0);
    QVERIFY2(b.shows(AdminOrderBucket(endStage), "o1", endStatus), qPrintable(endStatus));
    for (AdminOrderBucket other : {AdminOrderBucket::ready, AdminOrderBucket::dispatched, AdminOrderBucket::cancelled}) {
        if (other != AdminOrderBucket(endStage))
            QVERIFY(!b.lists(other, "o1"));
    }
}

void BoardModelTest::riderCheckBeforeDispatch_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QByteArray>("serverStatus");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("message");
    QTest::newRow("declined: nothing sent, nothing said") << false << QByteArray("READY") << 0 << QString();
    QTest::newRow("confirmed, unchanged on the server: sent") << true << QByteArray("ready") << 1 << QStringLiteral("Dispatch");
    QTest::newRow("confirmed, changed on the server: not sent")
        << true << QByteArray("CANCELLED") << 0 << QStringLiteral("Order changed. Review its current status.");
}

void BoardModelTest::riderCheckBeforeDispatch()
{
    QFETCH(bool, confirm);
    QFETCH(QByteArray, serverStatus);
    QFETCH(int, sent);
    QFETCH(QString, message);

    BoardFixture f;
    f.setDetails("o7", FakeBackend::json(200, orderJson("o7", serverStatus)));
    f.setStatusReply("o7", FakeBackend::json(200, orderJson("o7", "DISPATCHED")));
    Board b(f);
    AssignedRiderHooks hooks;
    b.actions.setHooks(&hooks);
    b.ui.confirm = confirm;
    runTaskVoid(b.actions.handleStatusAction("DISPATCH", "READY", "o7", obj(orderJson("o7", "READY"))));
    QCOMPARE(b.ui.confirmations, 1);
    QCOMPARE(f.statusRequests("o7"), sent);
    QCOMPARE(f.backend.count("GET", "/api/v1/admin/orders/o7"), confirm ? 1 : 0);
    QCOMPARE(b.messages.isEmpty() ? QString() : b.messages.first().text, message);
    if (serverStatus == "CANCELLED")
        QVERIFY(b.shows(AdminOrderBucket::cancelled, "o7", "CANCELLED"));
}

void BoardModelTest::cancelAsksForAReason()
{
    BoardFixture f;
    f.setStatusReply("o5", FakeBackend::json(200, orderJson("o5", "CANCELLED")));
    Board b(f);
    const bj::object row = obj(orderJson("o5", "PLACED"));

    // Backing out of the question sends nothing.
    runTaskVoid(b.actions.handleCancel("PLACED", "o5", row));
    QCOMPARE(b.ui.asked, 1);
    QCOMPARE(f.statusRequests("o5"), 0);
    QVERIFY(b.messages.isEmpty());

    b.ui.reason = QStringLiteral(" User asked to cancel the order ");
    runTaskVoid(b.actions.handleCancel("PLACED", "o5", row));
    QCOMPARE(f.statusRequests("o5"), 1);
    QByteArray body;
    for (const FakeBackend::RecordedRequest &request : f.backend.requests()) {
        if (request.method == "PUT")
            body = request.body;
    }
    QCOMPARE(writeJson(parseJson(body).value_or(bj::value())),
             QByteArray(R"({"action":"CANCEL","cancelReason":"User asked to cancel the order"})"));
    QCOMPARE(b.messages.last().text, QStringLiteral("Order cancelled."));
    QVERIFY(b.shows(AdminOrderBucket::cancelled, "o5", "CANCELLED"));

    // A refused cancel changes nothing and says why.
    f.setStatusReply("o6", FakeBackend::json(409, R"({"message":"Already delivered"})"));
    runTaskVoid(b.actions.handleCancel("DISPATCHED", "o6", obj(orderJson("o6", "DISPATCHED"))));
    QCOMPARE(b.messages.last(), (LiveOrderMessage{QStringLiteral("[409] Already delivered"), AppToastType::error, true}));
    QVERIFY(!b.lists(AdminOrderBucket::cancelled, "o6"));
    QVERIFY(!b.model.optimisticTransitions().contains("o6"));
}

void BoardModelTest::countsAreSingleFlightWithOneQueuedRerun()
{
    BoardFixture f;
    f.setListingDelay(300);
    f.setStage("CANCELLED", numberedRows("c", 3, "CANCELLED"));
    Board b(f);
    QVERIFY(b.model.isCountsRefreshing());
    // Two more asks while the first runs: one rerun after it, not two.
    runDetached(b.model.refreshBucketCounts(), "test");
    runDetached(b.model.refreshBucketCounts(), "test");
    QTRY_COMPARE(f.listings("CANCELLED"), 2);
    QTRY_VERIFY(!b.model.isCountsRefreshing());
    QTest::qWait(400);
    QCOMPARE(f.listings("CANCELLED"), 2);
    QCOMPARE(f.listings("PREPARING"), 2);
    QCOMPARE(b.model.countFor(AdminOrderBucket::cancelled), std::optional<int>(3));
    QCOMPARE(b.model.countFor(AdminOrderBucket::preparing), std::optional<int>(0));

    // A failing stage keeps the counts as they were.
    f.setStageReply("PREPARING", FakeBackend::json(500, R"({"message":"Boom"})"));
    f.setStage("CANCELLED", numberedRows("c", 5, "CANCELLED"));
    runTaskVoid(b.model.refreshBucketCounts());
    QCOMPARE(b.model.countFor(AdminOrderBucket::cancelled), std::optional<int>(3));
}

// Rows that do not fill the view ask for the next page on their own; a failed page must not
// be asked for again at once, over and over, while the stage stays open.
void BoardModelTest::failedFurtherPageWaitsForRetryOrScroll()
{
    BoardFixture f;
    f.setStage("CANCELLED", numberedRows("c", 10, "CANCELLED"));
    f.setStageReply("CANCELLED", FakeBackend::json(500, R"({"message":"Boom"})"), 1);
    Board b(f);
    b.model.setListNeedsMoreProbe([] { return true; });
    b.model.selectBucket(AdminOrderBucket::cancelled);
    QTRY_VERIFY(b.model.loadMoreError().has_value());
    QTest::qWait(300);
    const int afterFailure = f.listings("CANCELLED");
    // The first page and one further page: the stage counts ask for this stage too.
    QTest::qWait(300);
    QCOMPARE(f.listings("CANCELLED"), afterFailure);
    QVERIFY(b.model.canRetryLoadMore());

    // "Retry loading more" (or a scroll) asks again; once it answers, paging goes on by itself.
    f.setStage("CANCELLED", numberedRows("k", 10, "CANCELLED"), 1);
    f.setStage("CANCELLED", numberedRows("m", 3, "CANCELLED"), 2);
    runTaskVoid(b.model.loadMoreTerminalOrders());
    QTRY_COMPARE(b.model.stageRows().size(), 23);
    QVERIFY(!b.model.terminalHasMore());
}

void BoardModelTest::terminalStagesPageByTen()
{
    BoardFixture f;
    f.setStage("DELIVERED", numberedRows("d", 10, "DELIVERED"));
    f.setStage("DELIVERED", numberedRows("e", 10, "DELIVERED"), 1);
    f.setStageReply("DELIVERED", FakeBackend::json(500, R"({"message":"Boom"})"), 2);
    Board b(f);
    b.model.selectBucket(AdminOrderBucket::delivered);
    QTRY_COMPARE(b.model.stageRows().size(), 10);
    QVERIFY(b.model.terminalHasMore());

    runTaskVoid(b.model.loadMoreTerminalOrders());
    QCOMPARE(b.model.stageRows().size(), 20);
    QCOMPARE(b.model.terminalNextPage(), 2);
    QVERIFY(b.model.terminalHasMore());

    runTaskVoid(b.model.loadMoreTerminalOrders());
    QCOMPARE(b.model.loadMoreError(), std::optional<QString>(QStringLiteral("[500] Boom")));
    QVERIFY(b.model.canRetryLoadMore());
    QCOMPARE(b.model.stageRows().size(), 20);

    f.setStage("DELIVERED", rows({orderJson("e10", "DELIVERED"), orderJson("f1", "DELIVERED")}), 2);
    runTaskVoid(b.model.loadMoreTerminalOrders());
    QCOMPARE(b.model.stageRows().size(), 21); // e10 already shown
    QVERIFY(!b.model.terminalHasMore());
    QVERIFY(!b.model.canRetryLoadMore());
    const int sent = f.listings("DELIVERED");
    runTaskVoid(b.model.loadMoreTerminalOrders());
    QCOMPARE(f.listings("DELIVERED"), sent);

    // Another window is another key: paging starts again; a first page of 9 has no more.
    f.setStage("DELIVERED", numberedRows("w", 9, "DELIVERED"));
    b.model.selectFilter(DeliveredFilter::week);
    QCOMPARE(b.model.terminalNextPage(), 1);
    QVERIFY(b.model.terminalExtraRows().isEmpty());
    QTRY_COMPARE(b.model.stageRows().size(), 9);
    QVERIFY(!b.model.terminalHasMore());
    bool weekPage = false;
    for (const FakeBackend::RecordedRequest &request : f.backend.requests())
        weekPage = weekPage || request.query.endsWith("bucket=DELIVERED&time=WEEK&page=0&size=10");
    QVERIFY(weekPage);
}

void BoardModelTest::detailsPrefetchIsCappedPerPass()
{
    BoardFixture f;
    // 30 rows without items, one with: 8 loads among the first 24, the detailed row skipped.
    QByteArrayList list{orderJson("x0", "PLACED", "\"items\":[{\"name\":\"Tea\"}]")};
    for (int i = 1; i < 30; ++i)
        list << orderJson(QStringLiteral("n%1").arg(i), "PLACED");
    f.setStage("NEW", '[' + list.join(',') + ']');
    f.backend.onRequest("GET", "/api/v1/admin/orders/n1", [](const FakeBackend::RecordedRequest &) {
        return FakeBackend::json(500, R"({"message":"Boom"})");
    });
    for (int i = 2; i < 30; ++i)
        f.setDetails(QStringLiteral("n%1").arg(i), FakeBackend::json(200, orderJson(QStringLiteral("n%1").arg(i), "PLACED")));
    Board b(f);
    QTRY_COMPARE(b.model.orderDetailsById().size(), 7);
    QTRY_VERIFY(b.model.detailsPrefetchIds().isEmpty());
    QVERIFY(!b.model.orderDetailsById().contains("n1")); // failed: tried again on a later snapshot
    QVERIFY(b.model.orderDetailsById().contains("n8"));
    QCOMPARE(f.backend.count("GET", "/api/v1/admin/orders/x0"), 0);
    QCOMPARE(f.backend.count("GET", "/api/v1/admin/orders/n1"), 1);

    // The card of a prefetched order shows the details under the row.
    const bj::object card = b.model.orderCardSource(obj(orderJson("n2", "ACCEPTED")));
    QCOMPARE(LiveOrderMaps::status(card), QStringLiteral("ACCEPTED"));
}

KORVELIN_TEST(BoardModelTest)
#include "board_model_test.moc"
