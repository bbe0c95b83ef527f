/*
 * Tests how the delivery management model loads, cuts, pages and clears its data when branch,
 * view, period or tab changes. Before each test, init builds a new fixture, resets the script,
 * signs in, sets the clock and routes five GET paths to DeliveryModelBackend::answer. That
 * function reads m_script at the moment of each request, so a test can change the answers between
 * two loads. Row ids carry branch tag, view and index, which lets the checks tell which answer was
 * applied and in what order.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/machine_zone.h"
#include "support/test_registry.h"

#include "screen_models/deliveries/delivery_management_model.h"
#include "services/branch_service.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// Answers every deliveries read from the query: rows carry the branch and view they were
// asked for, so a test sees which load's answer was applied. Reads for a "slow" branch or
// view wait; a "failing" one answers 500.
struct DeliveryModelBackend {
    // Empty means that no branch, or below no view, is held back.
    QString slowBranch;
    QString slowView;
    QString failingBranch;
    bool queueFails = false;
    // Row count for the COMPLETED view; other views get two rows.
    int completedRows = 3;

    FakeBackend::Reply answer(const FakeBackend::RecordedRequest &request) const
    {
        const QUrlQuery query(QString::fromUtf8(request.query));
        const QString branch = query.queryItemValue(QStringLiteral("branchId"));
        const QString view = query.queryItemValue(QStringLiteral("view"));
        FakeBackend::Reply reply;
        reply.status = 200;
        reply.headers = {{"Content-Type", "application/json"}};
        // The isEmpty checks matter: a request without a branchId yields an empty string, which
        // would otherwise equal an unset slowBranch.
        if ((!slowBranch.isEmpty() && branch == slowBranch) || (!slowView.isEmpty() && view == slowView))
            reply.delayMs = 400;
        // The last two characters of the branch id, such as "02" for kBranchB, or "all" when the
        // request names no branch.
        const QByteArray tag = (branch.isEmpty() ? QByteArray("all") : branch.right(2).toUtf8());
        // Comes after the delay is set, so a branch that is both slow and failing answers 500
        // late. Coming before the path checks, it covers all five paths.
        if (branch == failingBranch && !failingBranch.isEmpty()) {
            reply.status = 500;
            reply.body = R"({"message":"Branch )" + tag + R"( is down"})";
            return reply;
        }
        if (request.path.endsWith("/queue")) {
            if (queueFails) {
                reply.status = 500;
                return reply;
            }
            // An ASSIGNED read with size 100 gets an empty page, unlike other queue reads. The
            // queueFails check stands above it, so this read fails as well when the queue is
            // scripted to fail.
            if (view == u"ASSIGNED" && request.path.endsWith("/queue") && query.queryItemValue("size") == u"100") {
                reply.body = R"({"content":[],"totalElements":0,"totalPages":0,"number":0})";
                return reply;
            }
            const int rows = view == u"COMPLETED" ? completedRows : 2;
            QByteArrayList items;
            // Even indexes are placed on January 1 and odd ones on January 2. With 45 rows,
            // indexes 0 to 44, that makes 23 on the first day and 22 on the second.
            for (int i = 0; i < rows; ++i)
                items << R"({"orderId":")" + tag + '-' + view.toUtf8() + '-' + QByteArray::number(i)
                        + R"(","placedAt":"2024-01-0)" + QByteArray::number(1 + i % 2)
                        + R"(T04:00:00Z","status":"DELIVERED"})";
            reply.body = R"({"content":[)" + items.join(',') + R"(],"totalElements":)" + QByteArray::number(rows)
                + R"(,"totalPages":1,"number":0})";
            return reply;
        }
        // The live map answers with a "riders" array rather than a paged "content" array.
        if (request.path.endsWith("/map/live")) {
            reply.body = R"({"riders":[{"riderId":"live-)" + tag + R"("}]})";
            return reply;
        }
        // Riders, statistics and cash: one row tagged with the branch.
        reply.body = R"({"content":[{"riderId":"r-)" + tag + R"(","pendingCodMinor":100}],"totalElements":1,"totalPages":1,"number":0})";
        return reply;
    }
};

// Keeps the order of the rows, so comparing the result checks sorting as well as content.
QStringList modelIds(const QList<bj::object> &rows, std::string_view key)
{
    QStringList ids;
    for (const bj::object &row : rows)
        ids << jsonread::text(row.if_contains(key));
    return ids;
}

} // namespace

class DeliveryModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    // Qt Test calls this after each test function and each data row. The model is a local of the
    // test, so it is already destroyed when the fixture goes.
    void cleanup() { m_f.reset(); }

    void branchSwitchMidLoadAppliesOnlyTheNewerLoad();
    void onlyTheLastQueueViewIsApplied();
    void queueFailureShowsItsTextWithoutToast();
    void periodsAndPagesCutLocally();
    void periodsCountTheBusinessDay_data();
    void periodsCountTheBusinessDay();
    void tabsReadOnlyOnTheWayBackToOverview();
    void branchChangeClearsBranchState();

private:
    void serve();
    bool waitIdle(DeliveryManagementModel &model);

    std::unique_ptr<RidersFixture> m_f;
    DeliveryModelBackend m_script;
};

void DeliveryModelTest::init()
{
    m_f = std::make_unique<RidersFixture>();
    // One test object serves all the tests, so settings left by the previous one have to be wiped
    // here.
    m_script = DeliveryModelBackend();
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    // The queue's periods count from the fake clock's day.
    m_f->clock.setNow(QDateTime::fromString(QStringLiteral("2024-01-02T10:00:00Z"), Qt::ISODate));
    serve();
}

void DeliveryModelTest::serve()
{
    for (const QByteArray &path :
         {QByteArray("/api/v1/admin/deliveries/queue"), QByteArray("/api/v1/admin/riders"),
          QByteArray("/api/v1/admin/deliveries/riders/stats"), QByteArray("/api/v1/admin/deliveries/cash-collections"),
          QByteArray("/api/v1/admin/deliveries/map/live")}) {
        // Captures this rather than a copy of the script, so later changes to m_script reach the
        // next request.
        m_f->backend.onRequest("GET", path,
                               [this](const FakeBackend::RecordedRequest &request) { return m_script.answer(request); });
    }
}

bool DeliveryModelTest::waitIdle(DeliveryManagementModel &model)
{
    // Both flags are needed because the queue reports its loading separately. Gives false if the
    // model is still busy after five seconds.
    return QTest::qWaitFor([&] { return !model.loading() && !model.queueLoading(); }, 5000);
}

void DeliveryModelTest::branchSwitchMidLoadAppliesOnlyTheNewerLoad()
{
    // Branch A is slow and failing at once, so its errors are held back for 400 ms while branch B
    // answers without delay.
    m_script.slowBranch = kBranchA;
    m_script.failingBranch = kBranchA;
    DeliveryManagementModel model;
    QSignalSpy toasts(&model, &DeliveryManagementModel::toast);
    QCoro::Task<void> first = model.loadAll();
    // The first load's requests must have reached the backend before the branch changes, otherwise
    // nothing would be overtaken.
    QVERIFY(m_f->backend.waitForRequests(6));
    m_f->selectBranch(kBranchB);
    runTaskVoid(model.loadAll());
    runTaskVoid(std::move(first));
    // Longer than the 400 ms delay, so a late answer from branch A has time to arrive and spoil
    // the state if it were applied.
    QTest::qWait(450);

    QCOMPARE(model.loadedBranchId(), std::optional<QString>(kBranchB));
    QCOMPARE(modelIds(model.riderRows(), "riderId"), QStringList{"r-02"});
    QCOMPARE(modelIds(model.liveRows(), "riderId"), QStringList{"live-02"});
    // Newest first: index 1 was placed on January 2, index 0 on January 1. This open view is not
    // cut to a period, so both rows remain.
    QCOMPARE(modelIds(model.queueRows(), "orderId"), (QStringList{"02-UNASSIGNED-1", "02-UNASSIGNED-0"}));
    QVERIFY(!model.loading());
    // The first load failed everywhere, but it was overtaken: no toast from it.
    QCOMPARE(toasts.count(), 0);
}

void DeliveryModelTest::onlyTheLastQueueViewIsApplied()
{
    DeliveryManagementModel model;
    runTaskVoid(model.loadAll());
    // Set after the first load so that only the view change below is slowed.
    m_script.slowView = QStringLiteral("ASSIGNED");
    QSignalSpy toasts(&model, &DeliveryManagementModel::toast);
    // No wait between the two selections: the ASSIGNED answer is still held back when CANCELLED is
    // chosen, and arrives after it was replaced.
    model.selectQueueView(QStringLiteral("ASSIGNED"));
    model.selectQueueView(QStringLiteral("CANCELLED"));
    QVERIFY(waitIdle(model));
    QTest::qWait(450);
    // The closed view cuts to its period, today: the row placed on January 2.
    QCOMPARE(modelIds(model.queueRows(), "orderId").join(u','), QStringLiteral("01-CANCELLED-1"));
    QCOMPARE(model.queueView(), QStringLiteral("CANCELLED"));
    QCOMPARE(toasts.count(), 0);
}

void DeliveryModelTest::queueFailureShowsItsTextWithoutToast()
{
    m_script.queueFails = true;
    DeliveryManagementModel model;
    QSignalSpy toasts(&model, &DeliveryManagementModel::toast);
    runTaskVoid(model.loadAll());
    QCOMPARE(model.queueError(), std::optional<QString>(DeliveryManagementModel::queueFailureText));
    // The overview reads the assigned queue too; its failure is the full load's one toast.
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().first().toString(), DeliveryManagementModel::overviewFailureText);

    // Reloading the queue alone reports failure through queueError, so the toast count stays at
    // the one from the full load.
    runTaskVoid(model.reloadQueue());
    QCOMPARE(model.queueError(), std::optional<QString>(DeliveryManagementModel::queueFailureText));
    QVERIFY(model.queueRows().isEmpty());
    QCOMPARE(toasts.count(), 1);
}

void DeliveryModelTest::periodsAndPagesCutLocally()
{
    m_script.completedRows = 45;
    DeliveryManagementModel model;
    runTaskVoid(model.loadAll());
    m_f->backend.clearRequests();
    // A period on an open view changes nothing and sends nothing.
    model.selectQueuePeriod(QStringLiteral("YESTERDAY"));
    QCOMPARE(model.queuePeriod(), QStringLiteral("TODAY"));
    QCOMPARE(model.effectiveQueueRange(), QStringLiteral("ALL"));

    model.selectQueueView(QStringLiteral("COMPLETED"));
    QVERIFY(waitIdle(model));
    QCOMPARE(model.queueTotal(), 22); // placed on January 2, the fake clock's today
    // Page 7 does not exist and is brought back to the last one. The 22 rows fill page 0 with 20
    // and leave 2 for page 1, since pages count from zero.
    model.selectQueuePage(7);
    QCOMPARE(model.queuePage(), 1);
    QCOMPARE(model.queueRows().size(), 2);
    // Cleared again so that the final count covers the period changes alone.
    m_f->backend.clearRequests();
    model.selectQueuePeriod(QStringLiteral("YESTERDAY"));
    // A new period starts again at the first page; staying on page 1 would open it in the middle.
    QCOMPARE(model.queuePage(), 0);
    QCOMPARE(model.queueTotal(), 23);
    model.selectQueuePeriod(QStringLiteral("ALL"));
    QCOMPARE(model.queueTotal(), 45);
    // 45 rows at 20 a page make pages of 20, 20 and 5.
    QCOMPARE(model.queueTotalPages(), 3);
    // Gives a stray request time to reach the backend before none are counted.
    QTest::qWait(50);
    QCOMPARE(m_f->backend.requests().size(), 0);
}

// Each row picks a moment when the wrong zone gives other totals. In the first, 20:00 UTC on
// January 1 is already 01:00 on January 2 in Karachi, five hours ahead, so today has 22 rows and
// yesterday 23. Counting by the computer's UTC day would give 23 for today.
void DeliveryModelTest::periodsCountTheBusinessDay_data()
{
    QTest::addColumn<QByteArray>("zone");    // the loaded branch row's zone member, if any
    QTest::addColumn<QByteArray>("machine"); // this computer's own zone; the tests' unless given
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("today");
    QTest::addColumn<int>("yesterday");
    // Of the 45 completed rows, 23 were placed at 04:00 UTC on 1 January, 22 on 2 January.
    // clang-format off
    QTest::newRow("a UTC computer, the business in Karachi") << QByteArray() << QByteArray("UTC")
        << QDateTime(QDate(2024, 1, 1), QTime(20, 0), Qt::UTC) << 22 << 23;
    // New York is five hours behind, so 04:00 UTC on January 2 is 23:00 on January 1 there. At
    // 05:00 local time on January 2, today has no rows, yesterday has 22, and the other 23 fall on
    // December 31.
    QTest::newRow("the branch's own zone") << QByteArray(R"("timeZone":"America/New_York",)") << QByteArray()
        << QDateTime(QDate(2024, 1, 2), QTime(10, 0), Qt::UTC) << 0 << 22;
    // clang-format on
}

// The queue's periods are the days of the loaded branch's business, as the back end counts
// them, not the days of this computer's clock.
void DeliveryModelTest::periodsCountTheBusinessDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, machine);
    QFETCH(QDateTime, now);
    QFETCH(int, today);
    QFETCH(int, yesterday);
    m_script.completedRows = 45;
    m_f->backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    // The zone text brings its own trailing comma, so the JSON stays valid with it, and an empty
    // value leaves the member out.
    m_f->backend.on("GET", "/api/v1/menu/branches/me",
                    FakeBackend::json(200, R"({"branches":[{)" + zone + R"("id":")" + kBranchA.toUtf8() + R"(","name":"A"}]})"));
    // Branches are refreshed before the model loads, so the branch's zone is there when periods
    // are cut.
    runTaskVoid(BranchService::instance().refreshBranches());
    QCOMPARE(BranchService::instance().branches().size(), 1);
    // Replaces the time set in init, which applies to the other tests.
    m_f->clock.setNow(now);
    // A named local, so it lives through the load and both period checks.
    const MachineZone computer(machine);
    DeliveryManagementModel model;
    runTaskVoid(model.loadAll());
    model.selectQueueView(QStringLiteral("COMPLETED"));
    QVERIFY(waitIdle(model));
    QCOMPARE(model.queueTotal(), today);
    model.selectQueuePeriod(QStringLiteral("YESTERDAY"));
    QCOMPARE(model.queueTotal(), yesterday);
}

void DeliveryModelTest::tabsReadOnlyOnTheWayBackToOverview()
{
    DeliveryManagementModel model;
    runTaskVoid(model.loadAll());
    m_f->backend.clearRequests();
    // None of these three tabs may cause a read; the wait below gives an unwanted one time to
    // show.
    model.selectTab(DeliveryManagementModel::Tab::queue);
    model.selectTab(DeliveryManagementModel::Tab::riders);
    model.selectTab(DeliveryManagementModel::Tab::cash);
    QTest::qWait(50);
    QCOMPARE(m_f->backend.requests().size(), 0);
    model.selectTab(DeliveryManagementModel::Tab::overview);
    QVERIFY(m_f->backend.waitForRequests(6));
    // Lets the reload finish before the model goes out of scope.
    QVERIFY(waitIdle(model));
}

void DeliveryModelTest::branchChangeClearsBranchState()
{
    DeliveryManagementModel model;
    runTaskVoid(model.loadAll());
    // View, rider and period are all moved off their starting values, so the checks below can tell
    // what is cleared from what is kept.
    model.selectQueueView(QStringLiteral("COMPLETED"));
    model.selectQueueRider(QStringLiteral("r-01"));
    QVERIFY(waitIdle(model));
    model.selectQueuePeriod(QStringLiteral("ALL"));
    QVERIFY(!model.queueRows().isEmpty());

    m_f->selectBranch(kBranchB);
    // Only requests made after the branch switch are examined at the end.
    m_f->backend.clearRequests();
    // The task is held instead of run to its end, so the next checks see the state before the new
    // answers are applied. That shows the clearing happens when the load starts.
    QCoro::Task<void> loading = model.loadAll();
    // Cleared at once; views and periods stay.
    QVERIFY(model.queueRows().isEmpty());
    QVERIFY(!model.queueRiderId());
    QVERIFY(!model.overview());
    QCOMPARE(model.queueView(), QStringLiteral("COMPLETED"));
    QCOMPARE(model.queuePeriod(), QStringLiteral("ALL"));
    runTaskVoid(std::move(loading));
    // Of the three completed rows, index 1 is the one placed on January 2, so it comes first; the
    // "02" shows it belongs to the new branch.
    QCOMPARE(modelIds(model.queueRows(), "orderId").first(), QStringLiteral("02-COMPLETED-1"));
    // The rider picked under the old branch must not filter the new branch's reads. A failure
    // prints the request target.
    for (const FakeBackend::RecordedRequest &request : m_f->backend.requests())
        QVERIFY2(!request.rawTarget.contains("riderId="), request.rawTarget.constData());
}

// The test class has Q_OBJECT and is defined in a source file, so its moc output has to be
// included below it.
KORVELIN_TEST(DeliveryModelTest)
#include "delivery_model_test.moc"
