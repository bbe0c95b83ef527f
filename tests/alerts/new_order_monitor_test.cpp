/*
 * Checks how the order monitor counts waiting orders per branch, picks the branch its notice talks
 * about, and handles dismissal, muting, branch shifts and account changes. The tests prepare
 * replies on a fake backend, drive the monitor singleton either by its own timer or by calling
 * refresh() directly, and then compare counts, notice state and the number of changed signals.
 * Time is moved through the fixture's clock, while delayed replies and event loop waits run in
 * real time. The fixture must exist and be signed in before the monitor is used, which init() sees
 * to.
 */
#include "alerts_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/new_order_monitor_service.h"
#include "services/order_alert_settings_service.h"
#include "api/admin_api_core.h"
#include "utils/async/detached.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// Gives the JSON of one order in the stage the monitor counts. The id goes through fromLatin1, so
// keep ids to plain Latin-1 text.
QByteArray placed(const char *id)
{
    return orderJson(QString::fromLatin1(id), QStringLiteral("PLACED"));
}

QList<bj::object> maps(std::initializer_list<QByteArray> items)
{
    // The parse result is dereferenced without a check, so each item has to be the text of one
    // valid JSON object.
    QList<bj::object> out;
    for (const QByteArray &item : items)
        out.append(parseJson(item)->as_object());
    return out;
}

} // namespace

// Qt Test runs the private slots in order of declaration, with init() and cleanup() around each
// test function and around each data row. A slot ending in _data fills the table for the test of
// the same name.
class NewOrderMonitorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstPollCountsEveryWaitingOrderAsNew();
    void waitsUntilTheSignInHasFinished();
    void onlyNewIdsBringADismissedNoticeBack();
    void failingBranchCounts_data();
    void failingBranchCounts();
    void branchMutedDuringAPollDropsOut();
    void noticePrefersABranchOtherThanTheSelectedOne();
    void boardFeedAdjustsCounts();
    void dismissalLastsThreeMinutes();
    void shiftsOnlyToAnAlertEnabledBranch();
    void anotherAccountStartsFromNothing();

private:
    // Lives for one test function or data row: init() builds it and cleanup() drops it, even after
    // a failed check.
    std::unique_ptr<AlertsFixture> m_f;
};

void NewOrderMonitorTest::init()
{
    // Gulberg gets a brand and DHA gets none, so labels of both forms occur: "Tikka · Gulberg" for
    // the first, plain "DHA" for the second.
    m_f = std::make_unique<AlertsFixture>();
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg"), {}, QStringLiteral("Tikka")) + ','
                               + branchJson(kBranchB, QStringLiteral("DHA")));
}

void NewOrderMonitorTest::cleanup()
{
    m_f.reset();
}

void NewOrderMonitorTest::firstPollCountsEveryWaitingOrderAsNew()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    // Four rows, but a4 is already ACCEPTED, so the expected count is 3.
    m_f->setOrders(kBranchA, rows({placed("a1"), placed("a2"), placed("a3"), orderJson(QStringLiteral("a4"), QStringLiteral("ACCEPTED"))}));
    // Connected before the start, so that a signal from the first poll cannot be missed.
    QSignalSpy changed(&monitor, &NewOrderMonitorService::changed);

    monitor.ensureStarted();
    QTRY_COMPARE(monitor.pendingOrderCount(), 3);
    QCOMPARE(monitor.noticeBranchId(), std::optional<QString>(kBranchA));
    QCOMPARE(monitor.noticeBranchName(), std::optional<QString>(QStringLiteral("Tikka \u00B7 Gulberg")));
    // No selected branch was seeded here, and without one the notice does not count as being about
    // a different branch.
    QVERIFY(!monitor.noticeIsForDifferentBranch());
    QVERIFY(monitor.shouldShowNotice());
    QVERIFY(changed.size() >= 1);
    // Every branch, 200 rows of the new stage, no brand filter.
    QCOMPARE(m_f->orderRequests(kBranchA), 1);
    QCOMPARE(m_f->orderRequests(kBranchB), 1);
    // Either branch may have been asked last; the compared end of the query is the same for both.
    QVERIFY(m_f->backend.requests().last().query.endsWith("&bucket=NEW&time=ALL&page=0&size=200"));
    QVERIFY(!m_f->backend.requests().last().query.contains("brandId"));

    // Then every 30 s.
    m_f->clock.advance(29s);
    // Runs the event loop for a moment, so that a poll started too early would show up in the next
    // comparison.
    QTest::qWait(20);
    QCOMPARE(m_f->orderRequests(kBranchA), 1);
    // 29 s + 1 s reaches the 30 s interval, and branch A is asked a second time.
    m_f->clock.advance(1s);
    QTRY_COMPARE(m_f->orderRequests(kBranchA), 2);
}

// The notice of waiting orders never shows over the sign-in form: while a sign-in still sets
// the session up (here the capabilities call hangs), polls see no session; the monitor looks
// as soon as the sign-in has finished.
void NewOrderMonitorTest::waitsUntilTheSignInHasFinished()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    m_f->setOrders(kBranchA, rows({placed("a1"), placed("a2")}));
    // Undoes the sign-in from init(), so the monitor is started with no session at all.
    m_f->signOut();
    monitor.ensureStarted();
    runTaskVoid(monitor.refresh());
    QCOMPARE(m_f->orderRequests(kBranchA), 0);

    FakeBackend::Reply stall;
    // A stalled reply keeps signInWithApi() suspended at this call, which holds the session in its
    // half-ready state for the checks below.
    stall.stall = true;
    m_f->backend.on("GET", "/api/v1/menu/tenant-capabilities", stall);
    AdminAuthResponse response;
    response.accessToken = QStringLiteral("tok-t-1");
    response.refreshToken = QStringLiteral("refresh-1");
    response.expiresIn = 3600;
    response.user = maps({R"({"id":"u-1","role":"TENANT_OWNER","tenantName":"Cafe"})"}).first();
    response.tokenTenantId = QStringLiteral("t-1");
    bool signedIn = false;
    // A coroutine lambda reaches its captures through the closure object, so signIn, response and
    // signedIn must stay alive until the detached task has ended. The wait for signedIn further
    // down makes sure of that.
    auto signIn = [&]() -> QCoro::Task<void> {
        co_await AdminSession::instance().signInWithApi(response);
        signedIn = true;
    };
    runDetached(signIn(), "sign-in");
    QTRY_VERIFY(m_f->requests("/api/v1/menu/tenant-capabilities") >= 1);
    // The session already reports being signed in while the sign-in is still running, so this flag
    // alone does not tell that polling may begin.
    QVERIFY(AdminSession::instance().isSignedIn());
    runTaskVoid(monitor.refresh());
    QCOMPARE(m_f->orderRequests(kBranchA), 0);
    QVERIFY(!monitor.shouldShowNotice());

    // Lets the sign-in get past the hanging call. Only 5 s have gone by since the monitor was
    // started, less than the 30 s interval, so the count of 2 comes from the look taken at the end
    // of the sign-in and not from the timer.
    m_f->clock.advance(5s);
    QTRY_VERIFY(signedIn);
    QTRY_COMPARE(monitor.pendingOrderCount(), 2);
    QVERIFY(monitor.shouldShowNotice());
}

void NewOrderMonitorTest::onlyNewIdsBringADismissedNoticeBack()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    m_f->setOrders(kBranchA, rows({placed("a1"), placed("a2"), placed("a3")}));
    // The monitor is not started here; calling refresh() directly lets the test decide exactly
    // when a poll happens.
    runTaskVoid(monitor.refresh());
    QCOMPARE(monitor.pendingOrderCount(), 3);

    // The same orders again: nobody hears of it.
    QSignalSpy changed(&monitor, &NewOrderMonitorService::changed);
    runTaskVoid(monitor.refresh());
    QCOMPARE(changed.size(), 0);

    monitor.dismissNotice();
    QVERIFY(!monitor.shouldShowNotice());
    // Known ids do not end a dismissal, so a poll with the same three orders leaves the notice
    // hidden.
    runTaskVoid(monitor.refresh());
    QVERIFY(!monitor.shouldShowNotice());

    // A fourth order, in the other branch: back at once, about that branch.
    m_f->setOrders(kBranchB, rows({placed("b1")}));
    changed.clear();
    runTaskVoid(monitor.refresh());
    QVERIFY(monitor.shouldShowNotice());
    // 3 known orders in branch A plus b1 in branch B.
    QCOMPARE(monitor.pendingOrderCount(), 4);
    QCOMPARE(monitor.noticeBranchId(), std::optional<QString>(kBranchB));
    // The total, the notice branch and the dismissal all change in this poll, yet it is announced
    // with one signal.
    QCOMPARE(changed.size(), 1);

    // A new order id in place of a known one (same count) is news as well.
    m_f->setOrders(kBranchA, rows({placed("a1"), placed("a2"), placed("a9")}));
    changed.clear();
    // a9 replaces a3, so branch A still has 3 and the total stays 4. A comparison of counts alone
    // would miss this; the ids have to be compared.
    runTaskVoid(monitor.refresh());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(monitor.noticeBranchId(), std::optional<QString>(kBranchA));
}

void NewOrderMonitorTest::failingBranchCounts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("branchBCount");
    // A refusal or a missing branch sets its count to 0, whereas a server error says nothing about
    // the orders and leaves the last count of 2 standing.
    QTest::newRow("403: nothing to see") << 403 << 0;
    QTest::newRow("404: nothing to see") << 404 << 0;
    QTest::newRow("500: keeps what it knew") << 500 << 2;
}

void NewOrderMonitorTest::failingBranchCounts()
{
    QFETCH(int, status);
    QFETCH(int, branchBCount);
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    m_f->setOrders(kBranchA, rows({placed("a1")}));
    m_f->setOrders(kBranchB, rows({placed("b1"), placed("b2")}));
    runTaskVoid(monitor.refresh());
    QCOMPARE(monitor.pendingOrderCount(), 3);

    m_f->setOrdersReply(kBranchB, FakeBackend::json(status, R"({"message":"No"})"));
    runTaskVoid(monitor.refresh());
    // The default of -1 tells a missing entry from a stored 0: the branch must keep its entry even
    // when it is refused.
    QCOMPARE(monitor.branchCounts().value(kBranchB, -1), branchBCount);
    // Branch A always adds its 1, so the total is 1 after a 403 or 404 and 3 after a 500.
    QCOMPARE(monitor.pendingOrderCount(), 1 + branchBCount);

    // Its orders answering again later: only ids it did not know count as new.
    monitor.dismissNotice();
    m_f->setOrders(kBranchB, rows({placed("b1"), placed("b2")}));
    runTaskVoid(monitor.refresh());
    // After a 403 or 404 the ids b1 and b2 were forgotten, so they count as new and end the
    // dismissal. After a 500 they are still known and the notice stays hidden.
    QCOMPARE(monitor.shouldShowNotice(), branchBCount == 0);
}

void NewOrderMonitorTest::branchMutedDuringAPollDropsOut()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    m_f->setOrders(kBranchA, rows({placed("a1")}));
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"content":)" + rows({placed("b1")}) + "}");
    // Keeps branch B's answer on its way long enough to mute the branch in the middle of the poll.
    slow.delayMs = 300;
    m_f->setOrdersReply(kBranchB, slow);

    QCoro::Task<void> poll = monitor.refresh();
    // Muting has to wait until branch B has really been asked; otherwise the poll might leave it
    // out from the start and the case would not be tested.
    QTRY_COMPARE(m_f->orderRequests(kBranchB), 1);
    runTaskVoid(OrderAlertSettingsService::instance().setBranchRingingEnabled(kBranchB, false));
    runTaskVoid(std::move(poll));
    QCOMPARE(monitor.pendingOrderCount(), 1);
    // The entry has to be gone, not just 0, although the late reply did carry an order.
    QVERIFY(!monitor.branchCounts().contains(kBranchB));
}

void NewOrderMonitorTest::noticePrefersABranchOtherThanTheSelectedOne()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    // The selection comes from seeded preferences, not from a shift, so branch A is the selected
    // one before the first poll.
    m_f->prefs.seed(BranchService::selectedBranchIdKey, kBranchA);
    m_f->prefs.seed(BranchService::selectedApiBranchIdKey, kBranchA);
    m_f->prefs.seed(BranchService::selectedBranchTenantIdKey, QStringLiteral("t-1"));
    m_f->setOrders(kBranchA, rows({placed("a1"), placed("a2")}));
    m_f->setOrders(kBranchB, rows({placed("b1")}));
    // The first poll finds every order new and points at the first branch with news.
    runTaskVoid(monitor.refresh());
    QCOMPARE(monitor.selectedBranchId(), std::optional<QString>(kBranchA));
    QCOMPARE(monitor.noticeBranchId(), std::optional<QString>(kBranchA));
    // Without news it prefers a branch the board does not show already.
    runTaskVoid(monitor.refresh());
    QCOMPARE(monitor.noticeBranchId(), std::optional<QString>(kBranchB));
    QVERIFY(monitor.noticeIsForDifferentBranch());
    // This is the count of the notice's own branch; the total over both branches is 3 at this
    // point.
    QCOMPARE(monitor.noticeBranchOrderCount(), 1);
    QCOMPARE(monitor.noticeBranchName(), std::optional<QString>(QStringLiteral("DHA")));
    // A new order in the selected branch is news and wins.
    m_f->setOrders(kBranchA, rows({placed("a1"), placed("a2"), placed("a3")}));
    runTaskVoid(monitor.refresh());
    QCOMPARE(monitor.noticeBranchId(), std::optional<QString>(kBranchA));
    QVERIFY(!monitor.noticeIsForDifferentBranch());

    // Orders only where the user already is: the notice talks about that branch.
    m_f->setOrders(kBranchB, rows({}));
    runTaskVoid(monitor.refresh());
    QCOMPARE(monitor.noticeBranchId(), std::optional<QString>(kBranchA));
    QVERIFY(!monitor.noticeIsForDifferentBranch());
    QCOMPARE(monitor.noticeBranchOrderCount(), 3);
}

void NewOrderMonitorTest::boardFeedAdjustsCounts()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    // Nothing waits: removing changes nothing.
    QCOMPARE(monitor.removePendingOrder(kBranchA), 0);

    // Gives branch B an entry with no orders, so the removals below can tell an entry of 0 from a
    // branch without an entry, such as kBranchC.
    monitor.setOrders({}, kBranchB);
    // Blanks around a branch id are trimmed, so this count lands under the same key as kBranchA.
    monitor.setCount(2, QStringLiteral(" ") + kBranchA + QStringLiteral(" "));
    QCOMPARE(monitor.pendingOrderCount(), 2);
    QCOMPARE(monitor.removePendingOrder(kBranchB), 2); // its count is 0 already
    QCOMPARE(monitor.removePendingOrder(kBranchC), 2); // no entry
    QCOMPARE(monitor.removePendingOrder(std::nullopt), 2);

    monitor.dismissNotice();
    // From 2 to 1 the dismissal holds, because something still waits; the next removal takes the
    // total to 0.
    QCOMPARE(monitor.removePendingOrder(kBranchA), 1);
    QVERIFY(!monitor.shouldShowNotice());
    QCOMPARE(monitor.removePendingOrder(kBranchA), 0);
    // Negative counts are stored as 0, so one branch can never lower the total of the others.
    monitor.setCount(-5, kBranchA);
    QCOMPARE(monitor.branchCounts().value(kBranchA), 0);
    // The total dropped to 0 on the way: the dismissal went with it.
    monitor.setOrders(maps({placed("x"), orderJson(QStringLiteral("y"), QStringLiteral(" placed ")),
                            orderJson(QStringLiteral("z"), QStringLiteral("READY")), R"({"id":"w"})"}),
                      kBranchA);
    // x counts, and so does y, since blanks and letter case in the status are ignored. z is past
    // the waiting stage and w has no status, so 2 of the 4 remain.
    QCOMPARE(monitor.pendingOrderCount(), 2);
    QVERIFY(monitor.shouldShowNotice());
}

void NewOrderMonitorTest::dismissalLastsThreeMinutes()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    QSignalSpy changed(&monitor, &NewOrderMonitorService::changed);
    // With nothing waiting there is no notice to dismiss, hence no signal.
    monitor.dismissNotice();
    QCOMPARE(changed.size(), 0);

    monitor.setCount(2, kBranchA);
    changed.clear();
    monitor.dismissNotice();
    QCOMPARE(changed.size(), 1);
    QVERIFY(!monitor.shouldShowNotice());
    // 179 s is one second short of the three minutes; the next second completes the 180.
    m_f->clock.advance(179s);
    QVERIFY(!monitor.shouldShowNotice());
    m_f->clock.advance(1s);
    QVERIFY(monitor.shouldShowNotice());
    // One signal for the dismissal and one when it runs out, so listeners need no timer of their
    // own to show the notice again.
    QCOMPARE(changed.size(), 2);
}

void NewOrderMonitorTest::shiftsOnlyToAnAlertEnabledBranch()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    runTaskVoid(OrderAlertSettingsService::instance().setBranchRingingEnabled(kBranchB, false));

    QVERIFY(!runTask(monitor.shiftToNoticeBranch(kBranchB)));
    // An id of blanks only is refused like a muted branch, and neither attempt leaves a selection
    // behind.
    QVERIFY(!runTask(monitor.shiftToNoticeBranch(QStringLiteral("  "))));
    QCOMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>());

    // A second shift while the first runs is refused.
    QCoro::Task<bool> first = monitor.shiftToNoticeBranch(QStringLiteral(" ") + kBranchA);
    // The target is the same branch, yet the call is refused: what counts is that a shift is
    // running, not where it goes.
    QVERIFY(!runTask(monitor.shiftToNoticeBranch(kBranchA)));
    QVERIFY(runTask(std::move(first)));
    QCOMPARE(monitor.selectedBranchId(), std::optional<QString>(kBranchA));
    QTRY_COMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranchA));
}

void NewOrderMonitorTest::anotherAccountStartsFromNothing()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    m_f->setOrders(kBranchA, rows({placed("a1")}));
    runTaskVoid(monitor.refresh());
    QCOMPARE(monitor.pendingOrderCount(), 1);

    // A poll under the first account that ends after the switch changes nothing.
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"content":)" + rows({placed("a1"), placed("a2")}) + "}");
    // The delay lets the account change while this poll is still waiting for its reply.
    slow.delayMs = 300;
    m_f->setOrdersReply(kBranchA, slow);
    QCoro::Task<void> stale = monitor.refresh();
    // The first poll made request 1; request 2 shows that the slow one is under way.
    QTRY_COMPARE(m_f->orderRequests(kBranchA), 2);
    m_f->signIn(QStringLiteral("DISPATCHER"), QStringLiteral("t-2"));
    monitor.resetForSessionChange();
    QCOMPARE(monitor.pendingOrderCount(), 0);
    QVERIFY(monitor.branchLabels().isEmpty());
    // The old poll must run to its end before the last checks, since its two orders would arrive
    // only now.
    runTaskVoid(std::move(stale));
    QCOMPARE(monitor.pendingOrderCount(), 0);
    QVERIFY(monitor.branchCounts().isEmpty());

    // Signed out, a poll only clears.
    monitor.setCount(3, kBranchB);
    m_f->signOut();
    runTaskVoid(monitor.refresh());
    QCOMPARE(monitor.pendingOrderCount(), 0);
}

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included
// below, after the class.
KORVELIN_TEST(NewOrderMonitorTest)
#include "new_order_monitor_test.moc"
