// How quickly the advanced analytics page answers the user once its answers are cached: a tab
// switch (overview with a 366-day trend and a full heat map, and back), a display measure
// change, and a relayout after a window resize — each timed up to a painted frame.

#include "bench_support.h"
#include "support/coro_test.h"
#include "support/order_services_fixture.h"

#include "navigation/app_navigator.h"
#include "screen_models/advanced_analytics/advanced_analytics_screen_model.h"
#include "screens/advanced_analytics_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Sorts its own copy and needs at least one value. The 20 rounds used below give index 10, the
// 11th smallest, which is the upper of the two middle values.
double screenBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The times must not be empty. The verdict uses the same strict comparison as the BENCH line's
// default goal, so a median equal to the target counts as not met.
void screenBenchReport(const char *name, const char *what, const QList<double> &times, double target)
{
    const double median = screenBenchMedian(times);
    benchLine(name, median, "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld, target %.0f ms: %s\n", what, median,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()), target, median < target ? "met" : "NOT met");
}

// Counts the window's own update requests, each of which paints it.
class ScreenBenchPaints : public QObject
{
public:
    int requests = 0;

protected:
    // Installed on the window alone, so events of its child widgets are not counted. Returning
    // false passes the event on, and the window still paints.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++requests;
        return false;
    }
};

// Runs `step`, then lets the page settle and shows one painted frame: the window's own update
// request when the step asked for one, else a repaint.
double screenBenchFrame(QWidget &window, const std::function<void()> &step)
{
    ScreenBenchPaints paints;
    window.installEventFilter(&paints);
    QElapsedTimer t;
    t.start();
    step();
    // No event loop runs here, so the work the step posted is delivered by hand. The second call
    // names layout requests, so that a layout still pending is done before the frame is judged.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Nothing was counted, so the window has not painted through a request of its own; repaint()
    // paints at once, inside the measured time. Repainting after a counted request would charge
    // the step for two frames.
    if (paints.requests == 0)
        window.repaint();
    const double elapsed = t.nsecsElapsed() / 1e6;
    window.removeEventFilter(&paints);
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    OrderServicesFixture f;
    f.clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
    const QString branch = kBranchA;
    QByteArrayList trend;
    // Counting both ends, 366 days from here reach 16 December 2026, the same range as the
    // fromDate and toDate in the meta block.
    const QDate first(2025, 12, 16);
    // Each measure repeats with a different period, so changing the measure changes the curve. Row
    // 60 has 60 % 57 = 3 fulfillment orders and 60 % 41 = 19 checkout orders.
    for (int i = 0; i < 366; ++i)
        trend.append(R"({"bucket":")" + first.addDays(i).toString(Qt::ISODate).toUtf8() + R"(","revenueMinor":)"
                     + QByteArray::number(((i * 7919) % 997 + 10) * 1375) + R"(,"fulfillmentOrders":)"
                     + QByteArray::number(i % 57) + R"(,"checkoutOrders":)" + QByteArray::number(i % 41) + '}');
    QByteArrayList heat;
    // One row for each of the 168 hours of a week. The revenue remainder is taken before the
    // multiplication: day 7, hour 23 gives 1308 % 400 = 108, hence 108000.
    for (int day = 1; day <= 7; ++day) {
        for (int hour = 0; hour < 24; ++hour)
            heat.append(R"({"dayOfWeek":)" + QByteArray::number(day) + R"(,"hour":)" + QByteArray::number(hour)
                        + R"(,"fulfillmentOrders":)" + QByteArray::number((day * 31 + hour * 17) % 40)
                        + R"(,"revenueMinor":)" + QByteArray::number((day * 131 + hour * 17) % 400 * 1000) + '}');
    }
    QByteArrayList items;
    for (int i = 0; i < 10; ++i)
        items.append(R"({"itemId":"i-)" + QByteArray::number(i) + R"(","itemName":"Menu item )" + QByteArray::number(i)
                     + R"(","categoryName":"Mains","units":)" + QByteArray::number(100 - i)
                     + R"(,"lineSalesMinor":)" + QByteArray::number(90000 - i * 700) + R"(,"unitsChangePct":4.5})");
    // The previous bounds are midnights in Karachi, at UTC+5: 19:00Z on 15 December 2025 is the
    // start of 16 December there, so the previous period ends exactly where this one begins.
    const QByteArray meta = R"("meta":{"tenantId":"t-1","fromDate":"2025-12-16","toDate":"2026-12-16",
        "timezone":"Asia/Karachi","currency":"PKR","moneyScale":2,"partialPeriod":true,
        "generatedAt":"2026-12-16T12:00:00Z","previousFromInclusive":"2024-12-15T19:00:00Z",
        "previousToExclusive":"2025-12-15T19:00:00Z"})";
    // The return type is spelled out because the branches yield different types, string literals
    // as well as concatenations, which a lambda could not deduce to one.
    const auto answer = [&](AnalyticsEndpoint endpoint) -> QByteArray {
        switch (endpoint) {
        case AnalyticsEndpoint::revenueTrend:
        case AnalyticsEndpoint::catalogTrend:
            return '[' + trend.join(',') + ']';
        case AnalyticsEndpoint::heatmap:
            return '[' + heat.join(',') + ']';
        case AnalyticsEndpoint::summary:
            return R"({"current":{"revenueMinor":125000000,"fulfillmentOrders":4211,"checkoutOrders":3990},"change":{"revenuePct":4.2}})";
        // The paging figures agree with the rows: 37 elements at 10 a page make 4 pages, and this
        // is the first, full one.
        case AnalyticsEndpoint::items:
            return R"({"page":0,"totalPages":4,"totalElements":37,"rows":[)" + items.join(',') + "]}";
        // One answer serves both endpoints, so each row carries both sets of keys: label with
        // revenueMinor, and categoryName with lineSalesMinor.
        case AnalyticsEndpoint::breakdown:
        case AnalyticsEndpoint::categories:
            return R"([{"label":"Gulberg","categoryName":"Mains","revenueMinor":5000000,"lineSalesMinor":400000},{"label":"DHA","categoryName":"Drinks","revenueMinor":2500000,"lineSalesMinor":90000}])";
        default:
            return "{}";
        }
    };
    for (AnalyticsEndpoint endpoint : allAnalyticsEndpoints())
        f.backend.on("GET", "/api/v1/admin/analytics/advanced/" + analyticsEndpointPath(endpoint).toUtf8(),
                     FakeBackend::json(200, '{' + meta + R"(,"data":)" + answer(endpoint) + '}'));
    // The ids have to line up: this branch is the one the session is restored with, and its
    // brandId is the id of the single brand served next.
    f.backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, R"({"branches":[{"id":")" + branch.toUtf8() + R"(","name":"Gulberg","brandId":"r-1"}]})"));
    f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[{"id":"r-1","name":"Karachi Bites"}]})"));
    f.backend.on("GET", "/api/v1/menu/categories", FakeBackend::json(200, R"({"categories":[{"id":"c-1","name":"Mains"}]})"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, branch);

    QWidget window;
    window.resize(1400, 1000);
    // The window has no layout, so the navigator's geometry is set by hand here and again in each
    // resize step.
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1400, 1000);
    auto *screen = new AdvancedAnalyticsScreen;
    navigator->push(screen);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    AdvancedAnalyticsScreenModel *model = screen->model();
    // Runs events until none of the three loading flags is set, for at most 10 seconds. Reaching
    // that limit does not fail the run: the caller simply goes on.
    const auto settle = [&] {
        QElapsedTimer wait;
        wait.start();
        while ((model->scopesLoading() || model->controller()->loading() || model->catalogLoading())
               && wait.elapsed() < 10000)
            QTest::qWait(5);
        // A little longer after the flags clear, so that late events are handled here and not
        // inside the next timed step.
        QTest::qWait(20);
    };
    settle();
    // Every tab visited once, so its answers are cached and its views made.
    for (AnalyticsSection section : {AnalyticsSection::sales, AnalyticsSection::customers, AnalyticsSection::operations,
                                     AnalyticsSection::overview}) {
        // Settling after each selection lets one tab finish loading before the next is asked for.
        // Overview comes last, so the first timed round, which selects sales, is a real switch.
        runDetached(model->selectSection(section), "benchmark: tab");
        settle();
    }

    QList<double> tabs;
    for (int round = 0; round < 20; ++round) {
        // Even rounds go to sales and odd ones back to overview, so every round changes the tab
        // and the median is taken over ten switches each way.
        const AnalyticsSection next = round % 2 == 0 ? AnalyticsSection::sales : AnalyticsSection::overview;
        tabs.append(screenBenchFrame(window, [&] { runDetached(model->selectSection(next), "benchmark: tab"); }));
        // Outside the measured time: whatever the switch still has to finish after its frame is
        // done before the next round starts.
        settle();
    }
    screenBenchReport("tab_switch", "tab switch shown (answers cached)", tabs, 60);

    // The rounds above already end on overview, as 19 is odd; selecting it again makes the measure
    // changes below independent of that round count.
    runDetached(model->selectSection(AnalyticsSection::overview), "benchmark: tab");
    settle();
    QList<double> measures;
    // The two measures alternate, so from the second round on each call sets a different one from
    // the call before. Setting the same measure repeatedly could time a step with nothing to
    // redraw.
    for (int round = 0; round < 20; ++round) {
        const QString measure = round % 2 == 0 ? QStringLiteral("checkoutOrders") : QStringLiteral("fulfillmentOrders");
        measures.append(screenBenchFrame(window, [&] { model->setHeatmapMeasure(measure); }));
    }
    screenBenchReport("heat_map_measure_change", "heat-map measure change", measures, 16);
    QList<double> trendMeasures;
    for (int round = 0; round < 20; ++round) {
        const QString measure = round % 2 == 0 ? QStringLiteral("checkoutOrders") : QStringLiteral("revenueMinor");
        trendMeasures.append(screenBenchFrame(window, [&] { model->setTrendMeasure(measure); }));
    }
    screenBenchReport("trend_measure_change", "trend measure change (366 points)", trendMeasures, 16);

    QList<double> resizes;
    for (int round = 0; round < 20; ++round) {
        // The window starts 1400 wide, so beginning with 1250 makes even the first round a real
        // change of width.
        const int width = round % 2 == 0 ? 1250 : 1400;
        resizes.append(screenBenchFrame(window, [&] {
            window.resize(width, 1000);
            // Without this the page would keep its old width, and only the bare window would be
            // resized.
            navigator->setGeometry(0, 0, width, 1000);
        }));
    }
    screenBenchReport("resize_relayout", "resize relayout", resizes, 16);
    // Deleted while the window, the fixture and the application still exist. A deleted child
    // leaves its parent's list, so the window does not delete it a second time.
    delete navigator;
    return 0;
}
