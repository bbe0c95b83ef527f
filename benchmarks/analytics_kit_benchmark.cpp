// How long the drawn analytics parts take to build, lay out and paint — a 366-point trend, a
// full week of hours and 60 bars — and how long a section's request keys and a fully cached
// section load take.

#include "bench_support.h"
#include "support/coro_test.h"
#include "support/order_services_fixture.h"

#include "screen_models/advanced_analytics/advanced_analytics_controller.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/json/json.h"
#include "screens/advanced_analytics/advanced_analytics_widgets.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Takes a copy, so the sort leaves the caller's list in the order it was measured. The list must
// not be empty. With an even count this is the upper of the two middle values: 25 rounds give
// index 12, and 200 give index 100, the 101st smallest.
double analyticsBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Prints each figure twice: the BENCH line for scripts, then a sentence for a reader. The strict
// comparison in the sentence agrees with benchLine's default goal, so a median equal to the target
// is not met. At least one time is needed, because the minimum and maximum are dereferenced.
void analyticsBenchReport(const char *name, const char *what, const QList<double> &times, double target)
{
    const double median = analyticsBenchMedian(times);
    benchLine(name, median, "ms", target);
    std::printf("%s: median %.3f ms (min %.3f, max %.3f) over %lld, target %.0f ms: %s\n", what, median,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()), target, median < target ? "met" : "NOT met");
}

// Text for which parseJson gives no value yields an empty list, so the part would then be drawn
// without data rather than the run stopping.
QList<AnalyticsRecord> analyticsBenchRows(const QByteArray &json)
{
    const std::optional<bj::value> value = parseJson(json);
    return value ? analyticsRows(&*value) : QList<AnalyticsRecord>();
}

// Builds the part in an exposed window, lays it out at the window's width and paints it.
QList<double> analyticsBenchDraw(QWidget &window, QVBoxLayout *host, const std::function<QWidget *()> &make)
{
    QList<double> times;
    // One canvas serves all the rounds, so its allocation stays out of the times. Premultiplied
    // ARGB is a format the raster painter draws to directly, without converting each pixel.
    QImage canvas(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (int round = 0; round < 25; ++round) {
        QElapsedTimer t;
        t.start();
        QWidget *part = make();
        host->addWidget(part);
        // Posted events are delivered and the layout is activated by hand, because no event loop
        // runs between building the part and painting it; the layout work then falls inside the
        // measured time.
        QCoreApplication::sendPostedEvents();
        host->activate();
        QPainter painter(&canvas);
        window.render(&painter);
        painter.end();
        times.append(t.nsecsElapsed() / 1e6);
        // The time is already taken, so teardown is not counted. Deleting the part also takes it
        // out of the layout, and the events that follow let the window settle, so the next round
        // starts with an empty host.
        delete part;
        QCoreApplication::processEvents();
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables come before QApplication: its constructor picks the platform plugin, and the
    // time zone has to be in place before local times are worked out.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Moves the standard writable locations to test folders, so a run leaves the user's own
    // settings and caches alone.
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    QByteArrayList trendRows;
    // 2024 is a leap year, so 366 daily rows run from 1 January to 31 December.
    const QDate first(2024, 1, 1);
    // The remainder scatters the values without a random source, so each run draws the same curve:
    // day 0 gives 10 * 1375 = 13750, and day 1 gives (940 + 10) * 1375 = 1306250.
    for (int i = 0; i < 366; ++i)
        trendRows.append(R"({"bucket":")" + first.addDays(i).toString(Qt::ISODate).toUtf8() + R"(","netSales":)"
                         + QByteArray::number(((i * 7919) % 997 + 10) * 1375) + '}');
    const QList<AnalyticsRecord> trend = analyticsBenchRows('[' + trendRows.join(',') + ']');
    QByteArrayList heatRows;
    // All 168 cells get a row. Counts lie between 0 and 39 and include empty hours: day 1, hour 17
    // gives (31 + 289) % 40 = 0.
    for (int day = 1; day <= 7; ++day) {
        for (int hour = 0; hour < 24; ++hour)
            heatRows.append(R"({"dayOfWeek":)" + QByteArray::number(day) + R"(,"hour":)" + QByteArray::number(hour)
                            + R"(,"orders":)" + QByteArray::number((day * 31 + hour * 17) % 40) + '}');
    }
    const QList<AnalyticsRecord> heat = analyticsBenchRows('[' + heatRows.join(',') + ']');
    QList<AnalyticsBarEntry> bars;
    // Values fall steadily from 90000 to 90000 - 59 * 1300 = 13300, so they stay positive. Every
    // third bar carries a detail text, which puts both kinds of row in the measured layout.
    for (int i = 0; i < 60; ++i)
        bars.append({QStringLiteral("Menu item number %1 with a longer name").arg(i + 1),
                     QStringLiteral("PKR %1").arg(analyticsNumber(90000 - i * 1300)),
                     i % 3 == 0 ? QStringLiteral("%1 units · 12% of sales").arg(300 - i) : QString(),
                     90000.0 - i * 1300, [] {}});

    QWidget window;
    window.resize(1100, 900);
    auto *host = new QVBoxLayout(&window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    const auto money = [](std::optional<double> v) { return analyticsNumber(v); };
    analyticsBenchReport("trend_366_points_drawn", "366-point trend built, laid out and painted",
                         analyticsBenchDraw(window, host,
                                            [&] {
                                                return new AnalyticsTrendChart(trend, QStringLiteral("netSales"),
                                                                               QStringLiteral("Net sales"), money);
                                            }),
                         16);
    analyticsBenchReport("heat_map_drawn", "full heat map built, laid out and painted",
                         analyticsBenchDraw(window, host,
                                            [&] {
                                                return new AnalyticsHeatmap(heat, QStringLiteral("orders"),
                                                                            QStringLiteral("Asia/Karachi"),
                                                                            [](double v) { return analyticsNumber(v); });
                                            }),
                         16);
    analyticsBenchReport("bars_60_drawn", "60 bars built, laid out and painted",
                         analyticsBenchDraw(window, host, [&] { return new AnalyticsBars(bars); }), 16);

    // A section's request keys and a section served wholly from the cache.
    OrderServicesFixture f;
    // Noon UTC is 17:00 in Karachi, so the date is 16 December in both zones and agrees with the
    // toDate below.
    f.clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
    // The range of 17 November to 16 December is 30 days, matching the 30 rows served below. The
    // previous period's bounds are midnights in Karachi, five hours ahead of UTC: 19:00Z on 16
    // November is the start of 17 November there.
    const QByteArray meta = R"("meta":{"tenantId":"t-1","fromDate":"2026-11-17","toDate":"2026-12-16",
        "timezone":"Asia/Karachi","currency":"PKR","moneyScale":2,"partialPeriod":true,
        "generatedAt":"2026-12-16T12:00:00Z","previousFromInclusive":"2026-10-17T19:00:00Z",
        "previousToExclusive":"2026-11-16T19:00:00Z"})";
    for (AnalyticsEndpoint endpoint : allAnalyticsEndpoints()) {
        const QByteArray data = analyticsEndpointHasRows(endpoint) ? '[' + trendRows.mid(0, 30).join(',') + ']'
                                                                   : QByteArray(R"({"netSales":125000})");
        f.backend.on("GET", "/api/v1/admin/analytics/advanced/" + analyticsEndpointPath(endpoint).toUtf8(),
                     FakeBackend::json(200, '{' + meta + R"(,"data":)" + data + '}'));
    }
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    AdvancedAnalyticsController controller(false);
    // The untimed loads fill the cache. The request count is taken after them, so only the timed
    // rounds can change it.
    runTaskVoid(controller.loadSection());
    runTaskVoid(controller.loadSection());
    const qsizetype asked = f.backend.requests().size();
    QList<double> keys;
    QList<double> cached;
    for (int round = 0; round < 200; ++round) {
        QElapsedTimer t;
        t.start();
        // One sample covers the keys of all the section's endpoints together, not a single key.
        for (AnalyticsEndpoint endpoint : AdvancedAnalyticsController::endpoints(controller.section()))
            controller.key(endpoint, controller.query(endpoint));
        keys.append(t.nsecsElapsed() / 1e6);
        t.restart();
        runTaskVoid(controller.loadSection());
        cached.append(t.nsecsElapsed() / 1e6);
    }
    analyticsBenchReport("section_request_keys", "a section's request keys", keys, 1);
    analyticsBenchReport("section_from_cache", "a section served from the cache", cached, 1);
    // A higher count means some round went to the back end, so the cached figure would not be a
    // cache time. This only prints a notice; the exit code stays 0.
    if (f.backend.requests().size() != asked)
        std::printf("unexpected: the cached rounds asked the back end again\n");
    return 0;
}
