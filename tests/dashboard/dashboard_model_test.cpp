/*
 * Runs the dashboard model and its cards against a fake back end and a clock the tests move by
 * hand. A test builds the fixture first, which sets the answers, empties the caches and restores a
 * session; it then starts a model or card and watches the requests that arrive and the figures
 * shown. The caches and the branch service outlive a single model, so they carry state from one
 * model to the next. Delayed answers hold a fetch open long enough to see what is shown meanwhile.
 * Polling checks wait for something that must happen, while fixed waits give something that must
 * not happen the time to show itself.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "screen_models/dashboard/dashboard_model.h"
#include "services/branch_service.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <ctime>
#include <memory>

namespace {

const QByteArray kSummaryPath = "/api/v1/admin/dashboard/summary";
const QByteArray kSalesPath = "/api/v1/admin/dashboard/sales-by-category";
const QByteArray kSellersPath = "/api/v1/admin/dashboard/top-sellers";
const QByteArray kBranchesPath = "/api/v1/menu/branches/me";
const QByteArray kHeatmapPath = "/api/v1/admin/dashboard/revenue-heatmap";

// Decoded fully so that the value can be compared with plain text. A parameter absent from the
// request gives an empty string.
QString modelQueryValue(const FakeBackend::RecordedRequest &request, const QString &name)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(name, QUrl::FullyDecoded);
}

// Summary answers per "branch|order view"; unknown ones answer revenue 100.
class DashboardFixture : public OrderServicesFixture
{
public:
    // An empty branch id starts the session with no branch selected, for tests of how the model
    // finds one by itself.
    explicit DashboardFixture(const QString &selectedBranch = kBranchA)
    {
        // The table is looked up when a request arrives, so a test can change an answer between
        // two fetches without installing a new handler.
        backend.onRequest("GET", kSummaryPath, [this](const FakeBackend::RecordedRequest &request) {
            const QString key = modelQueryValue(request, QStringLiteral("branchId")) + QLatin1Char('|')
                + modelQueryValue(request, QStringLiteral("orderView"));
            return replies.value(key, FakeBackend::json(200, R"({"revenueTodayMinor":100})"));
        });
        backend.on("GET", kBranchesPath,
                   FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchA.toUtf8() + R"(","name":"A"}]})"));
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        // These caches are shared by all instances in the process. Left filled, they would show
        // figures from an earlier test at once and break the checks for placeholders.
        DashboardModel::clearCacheForTesting();
        SalesByCategoryState::clearCacheForTesting();
        TopSellersState::clearCacheForTesting();
        RevenueCardState::clearCacheForTesting();
        // Comes last, so that whatever the session sets off finds the answers in place and the
        // caches empty.
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, selectedBranch);
    }

    // Counts the summary requests received so far, for one order view or, with no argument, for
    // all of them.
    int summaries(const QString &orderView = {}) const
    {
        int n = 0;
        for (const FakeBackend::RecordedRequest &r : backend.requests()) {
            if (r.path == kSummaryPath && (orderView.isEmpty() || modelQueryValue(r, QStringLiteral("orderView")) == orderView))
                ++n;
        }
        return n;
    }

    // Keyed by branch id and order view joined with a bar. Inserting under an existing key
    // replaces the answer for later requests.
    QHash<QString, FakeBackend::Reply> replies;
};

// Relies on revenue being the first tile and on the list never being empty.
QString revenueText(const DashboardModel &model)
{
    return model.tiles().first().value;
}

// "label=value" per point, as the chart would draw them.
QString modelPointsText(const RevenueResult &result)
{
    QStringList parts;
    for (const RevenuePoint &point : result.points)
        parts.append(point.label + QLatin1Char('=') + QString::number(point.value, 'f', 0));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Each test builds its own fixture before any model or card, because the fixture is what clears
// the shared caches and supplies the session.
class DashboardModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noBranchNoRequest();
    void firstBranchBecomesSelection();
    void cacheShownThenFetched();
    void overtakenAnswerDroppedUncached();
    void timerReloadsEvery20Seconds();
    void failuresAreSilent();
    void cardCacheAcrossRanges();
    void cardFailedFirstLoadShowsEmpty();
    void revenueChartOnTheBusinessClock_data();
    void revenueChartOnTheBusinessClock();
};

void DashboardModelTest::noBranchNoRequest()
{
    DashboardFixture f(QString{});
    // No branch to fall back on either: with one listed, the model picks it as soon as the list
    // arrives, and on a quick machine that happened within the waits below.
    f.backend.on("GET", kBranchesPath, FakeBackend::json(200, R"({"branches":[]})"));
    DashboardModel model;
    model.start();
    // Time for a request that must not come. Without a branch the tiles stay in the loading state
    // and do not fall back to zeros.
    QTest::qWait(50);
    QCOMPARE(f.summaries(), 0);
    QVERIFY(model.tilesLoading());

    // A card given no branch of its own uses the selected one, and here there is none either, so
    // it waits in the same way.
    SalesByCategoryState sales;
    sales.start(std::nullopt, QStringLiteral("ALL"));
    QTest::qWait(30);
    QVERIFY(sales.isLoading());
    QCOMPARE(f.backend.count("GET", kSalesPath), 0);
}

// With nothing selected, the first branch in the list is taken, here B. The choice is also written
// to the branch service, so other users of the selection see the same branch.
void DashboardModelTest::firstBranchBecomesSelection()
{
    DashboardFixture f(QString{});
    f.backend.on("GET", kBranchesPath,
                 FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchB.toUtf8() + R"(","name":"B"},{"id":")" + kBranchC.toUtf8() + R"(","name":"C"}]})"));
    DashboardModel model;
    model.start();
    QTRY_COMPARE(model.branchId(), kBranchB);
    QCOMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranchB));
    // 100 hundredths from the default answer, which shows that the choice of a branch also set off
    // the fetch.
    QTRY_COMPARE(revenueText(model), QStringLiteral("PKR 1.00"));
    // Checked before the next line reads through the pointer.
    QVERIFY(model.selectedBranch());
    QCOMPARE(model.selectedBranch()->name(), QStringLiteral("B"));
}

void DashboardModelTest::cacheShownThenFetched()
{
    DashboardFixture f;
    f.replies.insert(kBranchA + QStringLiteral("|ALL"), FakeBackend::json(200, R"({"revenueTodayMinor":123456})"));
    {
        // The first model is disposed of and destroyed before the second exists, so the figure can
        // reach the second one through the shared cache alone.
        DashboardModel first;
        first.start();
        QTRY_COMPARE(revenueText(first), QStringLiteral("PKR 1,234.56"));
        first.dispose();
    }
    QCOMPARE(f.summaries(), 1);
    f.replies.insert(kBranchA + QStringLiteral("|ALL"),
                     [] {
                         FakeBackend::Reply slow = FakeBackend::json(200, R"({"revenueTodayMinor":200})");
                         // Holds the new answer back for 200 ms; otherwise it could replace the
                         // cached figure before that figure is checked.
                         slow.delayMs = 200;
                         return slow;
                     }());
    DashboardModel again;
    again.start();
    // The cached figures show at once, the fetch still goes out and replaces them.
    QVERIFY(!again.tilesLoading());
    QCOMPARE(revenueText(again), QStringLiteral("PKR 1,234.56"));
    QTRY_COMPARE(f.summaries(), 2);
    QTRY_COMPARE(revenueText(again), QStringLiteral("PKR 2.00"));

    // Another order view without cache shows placeholders; back to ALL shows the cache.
    again.selectOrderView(QStringLiteral("ONLINE"));
    QVERIFY(again.tilesLoading());
    QTRY_VERIFY(!again.tilesLoading());
    again.selectOrderView(QStringLiteral("ALL"));
    QVERIFY(!again.tilesLoading());
    QCOMPARE(revenueText(again), QStringLiteral("PKR 2.00"));
    // The third request for ALL, after the two model starts. Waiting for it here keeps it from
    // arriving after the count below is taken and being mistaken for a new one.
    QTRY_COMPARE(f.summaries(QStringLiteral("ALL")), 3);
    const int before = f.summaries();
    // Choosing the view that is already active must not send anything.
    again.selectOrderView(QStringLiteral("ALL"));
    QTest::qWait(30);
    QCOMPARE(f.summaries(), before);
}

// ONLINE answers after 300 ms and DELIVERY at once, so the older answer arrives when the user has
// already moved on. It must neither replace the 5.00 on screen nor be stored.
void DashboardModelTest::overtakenAnswerDroppedUncached()
{
    DashboardFixture f;
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"revenueTodayMinor":999})");
    slow.delayMs = 300;
    f.replies.insert(kBranchA + QStringLiteral("|ONLINE"), slow);
    f.replies.insert(kBranchA + QStringLiteral("|DELIVERY"), FakeBackend::json(200, R"({"revenueTodayMinor":500})"));
    DashboardModel model;
    model.start();
    // The initial load has to be finished, so that the race below is between the two chosen views
    // alone.
    QTRY_COMPARE(f.summaries(QStringLiteral("ALL")), 1);
    QTRY_VERIFY(!model.tilesLoading());
    model.selectOrderView(QStringLiteral("ONLINE"));
    // The request must have reached the back end before the view changes, or there would be no
    // late answer to drop.
    QTRY_COMPARE(f.summaries(QStringLiteral("ONLINE")), 1);
    model.selectOrderView(QStringLiteral("DELIVERY"));
    QTRY_COMPARE(revenueText(model), QStringLiteral("PKR 5.00"));
    // Longer than the 300 ms delay, so the late answer has had its chance to do damage.
    QTest::qWait(400);
    QCOMPARE(revenueText(model), QStringLiteral("PKR 5.00"));
    // The ONLINE answer never reached the cache: ONLINE again has nothing to show at once.
    model.selectOrderView(QStringLiteral("ONLINE"));
    QVERIFY(model.tilesLoading());
}

void DashboardModelTest::timerReloadsEvery20Seconds()
{
    DashboardFixture f;
    DashboardModel model;
    model.start();
    QTRY_COMPARE(f.summaries(), 1);
    // One second short of the interval nothing may be sent; the next second completes the 20. Time
    // here is the fixture's clock, so the test does not really wait that long.
    f.clock.advance(std::chrono::seconds(19));
    QTest::qWait(30);
    QCOMPARE(f.summaries(), 1);
    f.clock.advance(std::chrono::seconds(1));
    QTRY_COMPARE(f.summaries(), 2);
    // A second full interval shows that the timer repeats and does not fire just once.
    f.clock.advance(std::chrono::seconds(20));
    QTRY_COMPARE(f.summaries(), 3);
    // Disposal must stop the timer: two more intervals pass and the count stays at 3.
    model.dispose();
    f.clock.advance(std::chrono::seconds(40));
    QTest::qWait(30);
    QCOMPARE(f.summaries(), 3);
}

void DashboardModelTest::failuresAreSilent()
{
    DashboardFixture f;
    f.replies.insert(kBranchA + QStringLiteral("|ALL"), FakeBackend::json(502, R"({"message":"bad gateway"})"));
    DashboardModel model;
    // Attached before the start, so that the first failure cannot be missed.
    QSignalSpy failed(&model, &DashboardModel::loadFailed);
    model.start();
    // After a failed first load the model leaves the loading state and shows the figures of an
    // empty answer: zero revenue and "--" for satisfaction. The signal is the one sign of the
    // failure checked here.
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!model.isLoading());
    QCOMPARE(revenueText(model), QStringLiteral("PKR 0.00"));
    QCOMPARE(model.tiles()[2].value, QStringLiteral("--"));

    // A failure after a success keeps the cached figures.
    f.replies.insert(kBranchA + QStringLiteral("|ALL"), FakeBackend::json(200, R"({"revenueTodayMinor":4200})"));
    // Moving the clock by one interval makes the timer fetch again, now with the good answer.
    f.clock.advance(std::chrono::seconds(20));
    QTRY_COMPARE(revenueText(model), QStringLiteral("PKR 42.00"));
    f.replies.insert(kBranchA + QStringLiteral("|ALL"), FakeBackend::json(500, R"({"message":"down"})"));
    f.clock.advance(std::chrono::seconds(20));
    // Waits until the second failure has been handled. Checking the figure earlier would prove
    // nothing, as it would still be there from before.
    QTRY_COMPARE(failed.size(), 2);
    QCOMPARE(revenueText(model), QStringLiteral("PKR 42.00"));
}

void DashboardModelTest::cardCacheAcrossRanges()
{
    DashboardFixture f;
    // The answer names its category after the requested period, so the first row tells which range
    // the shown result was fetched for. The delay of 100 ms leaves time to observe the loading
    // state.
    f.backend.onRequest("GET", kSalesPath, [](const FakeBackend::RecordedRequest &request) {
        const QString period = modelQueryValue(request, QStringLiteral("period"));
        FakeBackend::Reply reply = FakeBackend::json(
            200, R"({"data":[{"categoryName":")" + period.toUtf8() + R"(","revenueMinor":1000,"units":2}]})");
        reply.delayMs = 100;
        return reply;
    });
    SalesByCategoryState sales;
    QSignalSpy changed(&sales, &DashboardCardState::changed);
    sales.start(std::nullopt, QStringLiteral("ALL"));
    QVERIFY(sales.isLoading());
    QTRY_VERIFY(sales.result().has_value());
    QCOMPARE(sales.result()->rows.first().name, QStringLiteral("TODAY"));
    // The card was started without a branch, so the id in the request comes from the current
    // selection.
    QCOMPARE(modelQueryValue(f.backend.requests().last(), QStringLiteral("branchId")), kBranchA);

    // The chosen slice is an index into the rows on show. It has to be reset to -1 when the range
    // changes, or it would point into another range's rows.
    sales.setSelectedSlice(0);
    sales.selectRange(RevenueRange::week);
    QCOMPARE(sales.selectedSlice(), -1);
    // No cache for the week: the placeholder shows over the kept Today result.
    QVERIFY(sales.isLoading());
    QCOMPARE(sales.result()->rows.first().name, QStringLiteral("TODAY"));
    QTRY_COMPARE(sales.result()->rows.first().name, QStringLiteral("WEEK"));
    // Back to Today: the cached value at once, no placeholder, still fetched.
    const int before = f.backend.count("GET", kSalesPath);
    sales.selectRange(RevenueRange::today);
    QVERIFY(!sales.isLoading());
    QCOMPARE(sales.result()->rows.first().name, QStringLiteral("TODAY"));
    // The cached value spares the placeholder, not the request: coming back to a range still
    // refreshes it.
    QTRY_COMPARE(f.backend.count("GET", kSalesPath), before + 1);

    // A different order view without cache clears the shown value.
    sales.setInputs(std::nullopt, QStringLiteral("DINE_IN"));
    QVERIFY(sales.isLoading());
    QVERIFY(!sales.result().has_value());
    QTRY_VERIFY(!sales.isLoading());
}

void DashboardModelTest::cardFailedFirstLoadShowsEmpty()
{
    DashboardFixture f;
    // The answers are used in order: a failure for the first load, a success for the month, then a
    // failure for the refresh.
    f.backend.onSequence("GET", kSellersPath,
                         {FakeBackend::json(500, R"({"message":"down"})"),
                          FakeBackend::json(200, R"({"data":[{"itemName":"Naan","units":3,"revenueMinor":900}]})"),
                          FakeBackend::json(503, R"({"message":"down"})")});
    TopSellersState sellers;
    QSignalSpy failed(&sellers, &DashboardCardState::loadFailed);
    sellers.start(std::nullopt, QStringLiteral("ALL"));
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!sellers.isLoading());
    // The card counts as loaded although it has no rows, which lets a failed first load show as
    // empty instead of loading for ever.
    QVERIFY(sellers.hasLoaded());
    QVERIFY(!sellers.rows().has_value());

    sellers.selectRange(RevenueRange::month);
    QTRY_VERIFY(sellers.rows().has_value());
    QCOMPARE(sellers.rows()->size(), 1);
    // A failed refresh behind a cached value keeps it.
    sellers.selectRange(RevenueRange::today);
    sellers.selectRange(RevenueRange::month);
    QVERIFY(!sellers.isLoading());
    QTRY_COMPARE(failed.size(), 2);
    QCOMPARE(sellers.rows()->size(), 1);
}

void DashboardModelTest::revenueChartOnTheBusinessClock_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<QByteArray>("zone"); // the branch row's zone member, if any
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("points");
    QTest::addColumn<qint64>("total");
    // 04:00 UTC is 09:00 in Karachi; 20:00 UTC on Sunday 1 March is 01:00 on Monday 2 March.
    const QDateTime morning(QDate(2026, 3, 5), QTime(4, 0), Qt::UTC);
    const QDateTime sundayNight(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC);
    // 3,000,000 and 3,304,000 hundredths, so the points read 30000 and 33040 and the total is
    // 63040.
    const QByteArray hours = R"([{"hour":7,"revenueMinor":3000000},{"hour":8,"revenueMinor":3304000}])";
    // clang-format off
    QTest::newRow("today to the business's hour") << int(RevenueRange::today) << QByteArray(R"("timeZone":"Asia/Karachi",)")
        << morning << hours << "7AM=30000 8AM=33040 9AM=0" << qint64(63040);
    // With no zone named, or one that cannot be found as in the next row, the chart must come out
    // just as for Karachi, ending at 9AM and not at the machine's 4AM.
    QTest::newRow("today, a branch naming no zone") << int(RevenueRange::today) << QByteArray() << morning << hours
        << "7AM=30000 8AM=33040 9AM=0" << qint64(63040);
    QTest::newRow("today, a zone no database holds") << int(RevenueRange::today) << QByteArray(R"("timeZone":"Mars/Olympus",)")
        << morning << hours << "7AM=30000 8AM=33040 9AM=0" << qint64(63040);
    // The zone is also accepted under the lower-case key. 14:00 UTC is 09:00 in New York on this
    // date; on Karachi time the chart would run on to 7PM.
    QTest::newRow("today in the branch's own zone") << int(RevenueRange::today) << QByteArray(R"("timezone":"America/New_York",)")
        << QDateTime(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC) << hours << "7AM=30000 8AM=33040 9AM=0" << qint64(63040);
    // In Karachi the new week has just begun, so there is a single point. 19:30 UTC on Sunday is
    // 00:30 on Monday there and counts, giving 500 + 25, while the bare date of 1 March stays in
    // the past week and is dropped.
    QTest::newRow("week from the business's Monday") << int(RevenueRange::week) << QByteArray(R"("timezone":"Asia/Karachi",)")
        << sundayNight << QByteArray(R"([{"date":"2026-03-02","revenue":500},{"date":"2026-03-01T19:30:00Z","revenue":25},
                                         {"date":"2026-03-01","revenue":7}])")
        << "Mon, 2 Mar=525" << qint64(525);
    // By UTC the month would have one day so far; by the business's clock it is already the 2nd.
    QTest::newRow("month to the business's day") << int(RevenueRange::month) << QByteArray(R"("timeZone":"Asia/Karachi",)")
        << sundayNight << QByteArray(R"([{"date":"2026-03-01","revenue":10},{"date":"2026-03-02","revenue":20}])")
        << "1 Mar=10 2 Mar=20" << qint64(30);
    // clang-format on
}

// The back end counts the day and its hours in the business's zone; a computer set to UTC
// lays the chart out on the same clock, so the chart agrees with the figures beside it.
void DashboardModelTest::revenueChartOnTheBusinessClock()
{
    QFETCH(int, range);
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, now);
    QFETCH(QByteArray, rows);
    QFETCH(QString, points);
    QFETCH(qint64, total);
    const QByteArray machineZone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    // A guard, because a failing comparison returns from the middle of the test and the zone must
    // be put back then too.
    const auto restoreZone = qScopeGuard([machineZone] {
        qputenv("TZ", machineZone);
        tzset();
    });

    DashboardFixture f;
    // Set before the card exists, so that its first chart is already laid out for this moment.
    f.clock.setNow(now);
    // The zone text is pasted in front of the id, which is why it ends in a comma of its own and
    // may be empty.
    f.backend.on("GET", kBranchesPath,
                 FakeBackend::json(200, R"({"branches":[{)" + zone + R"("id":")" + kBranchA.toUtf8() + R"(","name":"A"}]})"));
    f.backend.on("GET", kHeatmapPath, FakeBackend::json(200, R"({"data":)" + rows + "}"));
    // The branch's zone comes with the list, so the list is loaded before the card starts and
    // needs the zone.
    runTaskVoid(BranchService::instance().refreshBranches());
    QCOMPARE(BranchService::instance().branches().size(), 1);

    RevenueCardState revenue;
    revenue.start(std::nullopt, QStringLiteral("ALL"));
    revenue.selectRange(RevenueRange(range));
    const QString label = DashboardRevenue::info(RevenueRange(range)).totalLabel;
    // The card starts on Today and may keep that result while another range loads. Waiting for the
    // range's own label makes sure the points compared are the new ones.
    QTRY_VERIFY(!revenue.isLoading() && revenue.result() && revenue.result()->label == label);
    QCOMPARE(modelPointsText(*revenue.result()), points);
    QCOMPARE(revenue.result()->total, total);
}

KORVELIN_TEST(DashboardModelTest)
#include "dashboard_model_test.moc"
