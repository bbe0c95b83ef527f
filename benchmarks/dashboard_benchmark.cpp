// How long the home dashboard takes to show with every answer already cached (a 31-day month,
// 8 categories, 10 sellers), to lay itself out and repaint after a resize, to repaint the
// revenue chart once, and how much memory it takes above the empty page frame.

#include "bench_support.h"
#include "support/order_services_fixture.h"

#include "screen_models/dashboard/dashboard_model.h"
#include "screens/dashboard_screen.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/form_factor.h"
#include "widgets/charts/line_chart.h"
#include "screens/dashboard/metric_card.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_header_bar.h"
#include "screens/dashboard/revenue_heat_map_card.h"
#include "screens/dashboard/sales_by_category_card.h"
#include "screens/dashboard/top_sellers_live_card.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Taking the list by value lets the sort work on a copy, so the caller's order stays as measured.
// An even count gives the upper of the two middle values: 20 times give index 10, the 11th
// smallest, while 7 give index 3. The list must hold at least one value.
double dashboardMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Needs a list that isn't empty, because the iterators for the smallest and largest time are read
// without a check.
void dashboardReport(const char *what, const QList<double> &times)
{
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, dashboardMedian(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

// Resident memory in MB, from /proc.
double dashboardRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // Where /proc can't be read both readings are 0, so the memory difference printed at the end
    // is 0 as well.
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The text is read in one go because files under /proc report a size of 0. A line such as
    // "VmRSS: 204800 kB" loses its six-character label, is trimmed and cut at the space, and
    // 204800 / 1024 gives 200 MB.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Has to run before the first screen is made, so that its requests find an answer. The figures
// come from loop counters and not from random numbers, so two runs draw the same charts and lists
// and their times can be compared.
void dashboardServe(OrderServicesFixture &f)
{
    f.backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchA.toUtf8() + R"(","name":"Gulberg"}]})"));
    f.backend.on("GET", "/api/v1/admin/dashboard/summary",
                 FakeBackend::json(200, R"({"revenueTodayMinor":18754050,"ordersToday":1234,"cancelledToday":4,
                    "satisfactionAvg":4.46,"revenueDeltaPct":12.4,"ordersDeltaPct":-3.6,"cancelledDeltaPct":-20})"));
    QByteArrayList days;
    // The remainder scatters the daily revenue between 20 and 116 units of 100,000. Day 1 gives
    // 7919 % 97 = 62, so 82 units or 8,200,000. The day number is padded to two digits to keep the
    // date in ISO form.
    for (int d = 1; d <= 31; ++d)
        days.append(R"({"date":"2026-08-)" + QByteArray::number(d).rightJustified(2, '0') + R"(","revenueMinor":)"
                    + QByteArray::number(((d * 7919) % 97 + 20) * 100000) + '}');
    f.backend.on("GET", "/api/v1/admin/dashboard/revenue-heatmap",
                 FakeBackend::json(200, "{\"data\":[" + days.join(',') + "]}"));
    QByteArrayList categories;
    for (int c = 0; c < 8; ++c)
        categories.append(R"({"categoryName":"Category )" + QByteArray::number(c) + R"(","revenueMinor":)"
                          + QByteArray::number((c + 1) * 1234500) + R"(,"units":)" + QByteArray::number(c * 7 + 3) + '}');
    f.backend.on("GET", "/api/v1/admin/dashboard/sales-by-category",
                 FakeBackend::json(200, "{\"data\":[" + categories.join(',') + "]}"));
    QByteArrayList sellers;
    // Units fall from 90 to 27 and the revenue falls with them, so the rows arrive already ranked.
    // The change runs from -30 to 51, which puts both falling and rising items in the list.
    for (int s = 0; s < 10; ++s)
        sellers.append(R"({"itemName":"Item )" + QByteArray::number(s) + R"(","units":)" + QByteArray::number(90 - s * 7)
                       + R"(,"revenueMinor":)" + QByteArray::number((90 - s * 7) * 95000) + R"(,"unitsDeltaPct":)"
                       + QByteArray::number(s * 9 - 30) + '}');
    f.backend.on("GET", "/api/v1/admin/dashboard/top-sellers",
                 FakeBackend::json(200, "{\"data\":[" + sellers.join(',') + "]}"));
}

// Looks only at the loading flags of the tiles and the three cards, so it says that no answer is
// still awaited, not what the answers held.
bool dashboardLoaded(DashboardScreen *screen)
{
    return !screen->model()->tilesLoading() && !screen->revenueCard()->state()->isLoading()
        && !screen->salesCard()->state()->isLoading() && !screen->sellersCard()->state()->isLoading();
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QApplication is constructed, so this must be set before
    // it. The time zone is set here too, ahead of the first local date conversion.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    // The program's own look (its style sheet draws the slim scroll bars, for one).
    applyAppTheme(buildAppTheme());
    FormFactorRules::setForced(FormFactor::desktop);

    OrderServicesFixture f;
    dashboardServe(f);
    // The last evening of August puts all 31 served days in the current month with none in the
    // future. The wait for 31 points further down depends on this date.
    f.clock.setNow(QDateTime(QDate(2026, 8, 31), QTime(21, 0)));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);

    // The empty page frame first, for the memory baseline.
    {
        AdaptiveAdminScaffold frame;
        frame.setAppBar(new AppHeaderBar(QStringLiteral("Dashboard")));
        frame.setBody(new QWidget);
        frame.resize(1440, 1000);
        frame.show();
        // Lets the event loop run the work that show() queued before the frame is painted in full.
        QTest::qWait(50);
        frame.repaint();
    }
    const double baseline = dashboardRssMb();

    // Fill the caches once: the month range of the revenue card, as measured below.
    {
        DashboardScreen warm;
        warm.resize(1440, 1000);
        warm.show();
        if (!QTest::qWaitFor([&] { return dashboardLoaded(&warm); }, 20000))
            return 1;
        // The month is asked for only after the default range has settled, so the two loads don't
        // overlap.
        warm.revenueCard()->state()->selectRange(RevenueRange::month);
        const auto monthShown = [&] {
            const RevenueCardState *state = warm.revenueCard()->state();
            // The count tells the month's result from one of another range that the card may still
            // hold. The null check must come before the points are read.
            return !state->isLoading() && state->result() && state->result()->points.size() == 31;
        };
        if (!QTest::qWaitFor(monthShown, 20000))
            return 1;
    }

    // One exposed window hosts each new page, as the navigator would.
    QWidget window;
    window.resize(1440, 1000);
    auto *host = new QVBoxLayout(&window);
    host->setContentsMargins(0, 0, 0, 0);
    // The window is shown and exposed before the rounds start, which keeps its own creation out of
    // the first-display times.
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QList<double> firstDisplay;
    DashboardScreen *screen = nullptr;
    for (int round = 0; round < 7; ++round) {
        // In the first round this deletes a null pointer, which does nothing. Later it removes the
        // previous page from the layout, and the events left over are run before the timer starts,
        // so tearing a page down isn't measured.
        delete screen;
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        screen = new DashboardScreen;
        // Selects the range whose answer was cached above; the figure is meant to hold no wait for
        // the back end.
        screen->revenueCard()->state()->selectRange(RevenueRange::month);
        host->addWidget(screen);
        // Delivers the queued layout work first, then paints at once through repaint(), so both
        // fall inside the measured time.
        QCoreApplication::sendPostedEvents();
        window.repaint();
        firstDisplay.append(t.nsecsElapsed() / 1e6);
    }
    // The last round's page stays in the window and serves all later measurements, so it has to be
    // settled before memory is read and the resizes begin.
    if (!QTest::qWaitFor([&] { return dashboardLoaded(screen); }, 20000))
        return 1;
    QTest::qWait(50);
    const double used = dashboardRssMb() - baseline;

    // One relayout and one full repaint per resize. Delivering every posted event would also
    // run the window's own update request, which paints it once more before the repaint.
    QList<double> resizes;
    // The window starts at 1440 wide and even rounds go to 1280, odd ones back to 1440. The width
    // therefore changes in each round, and the loop ends at the size it began with.
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer r;
        r.start();
        window.resize(i % 2 ? 1440 : 1280, 1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.repaint();
        resizes.append(r.nsecsElapsed() / 1e6);
        // Runs the pending update request after the time was taken, so its paint isn't charged to
        // the next round.
        QCoreApplication::processEvents();
    }
    // The same with the update request's paint as well: two full paints per resize.
    QList<double> resizesPaintedTwice;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer r;
        r.start();
        window.resize(i % 2 ? 1440 : 1280, 1000);
        QCoreApplication::sendPostedEvents();
        window.repaint();
        resizesPaintedTwice.append(r.nsecsElapsed() / 1e6);
    }
    // With the size unchanged this is the cost of painting alone; set against the resize times it
    // shows how much the relayout adds.
    QList<double> repaints;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer r;
        r.start();
        window.repaint();
        repaints.append(r.nsecsElapsed() / 1e6);
    }
    dashboardReport("whole window repaint without a resize", repaints);
    QList<QPair<const char *, QWidget *>> parts;
    parts.append({"revenue card", static_cast<QWidget *>(screen->revenueCard())});
    parts.append({"sales card", static_cast<QWidget *>(screen->salesCard())});
    parts.append({"sellers card", static_cast<QWidget *>(screen->sellersCard())});
    parts.append({"first tile", static_cast<QWidget *>(screen->tiles().first())});
    parts.append({"navigation", static_cast<QWidget *>(screen->navigationPanel())});
    // Each part is painted by itself five times, to show where the time of a whole repaint goes.
    // The pointers belong to the live page, so it must not be replaced before this loop ends.
    for (const auto &part : parts) {
        QList<double> times;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer r;
            r.start();
            part.second->repaint();
            times.append(r.nsecsElapsed() / 1e6);
        }
        dashboardReport(part.first, times);
    }
    LineChart *chart = screen->revenueCard()->chart();
    QList<double> chartPaints;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer r;
        r.start();
        chart->repaint();
        chartPaints.append(r.nsecsElapsed() / 1e6);
    }
    dashboardReport("dashboard first display from cached answers", firstDisplay);
    dashboardReport("relayout and repaint after a resize", resizes);
    // A page's first display, as every page; a resize or a chart repaint within a frame.
    benchLine("first_display_cached", dashboardMedian(firstDisplay), "ms", 300);
    benchLine("resize_relayout_repaint", dashboardMedian(resizes), "ms", 16);
    benchLine("revenue_chart_repaint", dashboardMedian(chartPaints), "ms", 16);
    dashboardReport("relayout and two full paints after a resize", resizesPaintedTwice);
    // QWidget::repaint() does nothing on a hidden widget. The point count, width and visibility
    // printed here show whether the chart times stand for a real paint.
    std::printf("revenue chart: %lld points, %d px wide, visible %d\n",
                static_cast<long long>(chart->chartData().values.size()), chart->width(), int(chart->isVisible()));
    dashboardReport("revenue chart repaint", chartPaints);
    std::printf("memory above the empty page frame: %.1f MB\n", used);
    return 0;
}
