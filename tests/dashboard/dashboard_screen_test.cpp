/*
 * Exercises the dashboard at three levels: pure layout functions for the charts and placeholders,
 * single widgets, and the whole screen against a fake back end. The layout tests build chart data,
 * pass it with a size to the layout code and check the returned geometry, so no window is needed.
 * The screen tests share serveDashboard, which has to register its answers before a screen sends
 * its first request. Time comes from the fixture's clock, so reload timing is tested without real
 * waiting. Animation and form factor are process-wide settings, and cleanup puts them back after
 * each test and data row.
 */
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/dashboard/dashboard_figures.h"
#include "navigation/app_navigator.h"
#include "screen_models/dashboard/dashboard_model.h"
#include "screens/dashboard_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "screens/dashboard/donut_chart.h"
#include "widgets/charts/line_chart.h"
#include "widgets/dashboard_loading.h"
#include "screens/dashboard/metric_card.h"
#include "screens/dashboard/revenue_heat_map_card.h"
#include "screens/dashboard/sales_by_category_card.h"
#include "screens/dashboard/top_sellers_live_card.h"

#include <QFont>
#include <QTest>

namespace {

// A month of 31 days with a long hour or day label on every point.
LineChartData screenMonthData(int count, RevenueRange range)
{
    // Values are spread by a fixed formula, so every run draws the same line: point 0 is 0, point
    // 1 is 7919 % 2600 = 119, times 137 = 16303, and no value exceeds 2599 * 137 = 356063.
    LineChartData input;
    QList<RevenuePoint> points;
    for (int i = 0; i < count; ++i)
        points.append({double(i), double((i * 7919) % 2600) * 137.0, QStringLiteral("%1 Sep").arg(i + 1)});
    // The axis maximum comes first because the step is worked out from it.
    input.yMax = DashboardRevenue::yMax(points);
    input.yStep = DashboardRevenue::yStep(input.yMax);
    input.bottomBand = DashboardRevenue::bottomBand(range);
    input.turnedLabels = DashboardRevenue::turnedLabels(range);
    for (int i = 0; i < count; ++i) {
        input.values.append(points[i].value);
        input.labels.append(points[i].label);
        // Week ranges get a longer axis text, "Wed, 3 Sep" against "3 Sep", which makes the
        // overlap check harder for few points.
        input.axisLabels.append(range == RevenueRange::week ? QStringLiteral("Wed, %1 Sep").arg(i + 1) : points[i].label);
        input.showLabel.append(DashboardRevenue::shouldShowLabel(range, i, count));
    }
    return input;
}

// Registers one answer for each dashboard request. The numbers are chosen so that render can check
// them on screen, so a change here has to be matched there.
void serveDashboard(OrderServicesFixture &f)
{
    // The branch carries the same id that the tests pass to restoreSession.
    f.backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchA.toUtf8() + R"(","name":"Copper Pot Kitchen - Gulberg"}]})"));
    // Amounts are in minor units: 18754050 is what the first tile shows as PKR 187,540.50. The
    // deltas cover both signs.
    f.backend.on("GET", "/api/v1/admin/dashboard/summary",
                 FakeBackend::json(200, R"({"revenueTodayMinor":18754050,"ordersToday":1234,"cancelledToday":4,
                    "satisfactionAvg":4.46,"revenueDeltaPct":12.4,"ordersDeltaPct":-3.6,"cancelledDeltaPct":-20})"));
    // Hours 0 to 9 earn nothing and all later ones earn something, because the + 2 keeps the
    // factor between 2 and 24. Hour 10 gives 79190 % 23 = 1, plus 2 = 3, so 300000. This makes
    // 10AM the first hour with revenue, which render relies on.
    QByteArrayList hours;
    for (int h = 0; h < 24; ++h)
        hours.append(R"({"hour":)" + QByteArray::number(h) + R"(,"revenueMinor":)"
                     + QByteArray::number(h < 10 ? 0 : ((h * 7919) % 23 + 2) * 100000) + '}');
    f.backend.on("GET", "/api/v1/admin/dashboard/revenue-heatmap",
                 FakeBackend::json(200, "{\"data\":[" + hours.join(',') + "]}"));
    // The rows are not sorted by revenue: Breads, with the most units, comes before Drinks, which
    // earned more.
    f.backend.on("GET", "/api/v1/admin/dashboard/sales-by-category",
                 FakeBackend::json(200, R"({"data":[{"categoryName":"Karahi & Curries","revenueMinor":5230000,"units":41},
                    {"categoryName":"BBQ & Grill","revenueMinor":3120000,"units":36},{"categoryName":"Rice","revenueMinor":1850000,"units":29},
                    {"categoryName":"Breads","revenueMinor":420000,"units":88},{"categoryName":"Drinks","revenueMinor":610000,"units":30}]})"));
    // Malai Boti has no unitsDeltaPct, so the card also has to cope with a seller that lacks a
    // trend.
    f.backend.on("GET", "/api/v1/admin/dashboard/top-sellers",
                 FakeBackend::json(200, R"({"data":[{"itemName":"Chicken Karahi","units":31,"revenueMinor":4495000,"unitsDeltaPct":12.5},
                    {"itemName":"Garlic Naan","units":88,"revenueMinor":1056000,"unitsDeltaPct":-3},
                    {"itemName":"Malai Boti","units":19,"revenueMinor":2090000},
                    {"itemName":"Mango Lassi","units":22,"revenueMinor":660000,"unitsDeltaPct":40}]})"));
}

} // namespace

// Chart and card tests for the dashboard, followed by tests of the whole screen. QTest runs the
// slots in the order they are declared here.
class DashboardScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With motion off, charts take new values at once, so geometry and screenshots do not depend
    // on how far an animation has got.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    // Runs even when a check has failed and returned early, so a forced form factor or enabled
    // motion cannot leak into the next row.
    void cleanup()
    {
        FormFactorRules::setForced(std::nullopt);
        AppMotion::setAnimationsEnabled(false);
    }
    void chartLabelsStayApart_data();
    void chartLabelsStayApart();
    void chartHitsAndTooltip();
    void donutHits();
    void chartsEaseFromTheShownValues_data();
    void chartsEaseFromTheShownValues();
    void placeholdersFit();
    void loadingRegionKeepsContent();
    void render_data();
    void render();
    void coveredDashboardWaits();
};

// The range travels as an int and is cast back in the test. Widths go down to 320 px, where 31
// labels cannot all fit, and the single point covers a chart without any spacing between points.
void DashboardScreenTest::chartLabelsStayApart_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("width");
    QTest::newRow("month narrow") << int(RevenueRange::month) << 31 << 320.0;
    QTest::newRow("month wide") << int(RevenueRange::month) << 31 << 1488.0;
    QTest::newRow("today narrow") << int(RevenueRange::today) << 24 << 320.0;
    QTest::newRow("week narrow") << int(RevenueRange::week) << 7 << 320.0;
    QTest::newRow("week wide") << int(RevenueRange::week) << 7 << 1200.0;
    QTest::newRow("one point") << int(RevenueRange::week) << 1 << 320.0;
}

// Collects the box of every axis label and compares each pair once. Bottom labels are added first,
// so in a failure message an index below the number of bottom labels means a bottom label and a
// higher one a value label.
void DashboardScreenTest::chartLabelsStayApart()
{
    QFETCH(int, range);
    QFETCH(int, count);
    QFETCH(double, width);
    QFont font;
    font.setPixelSize(11);
    const QSizeF size(width, 250);
    const LineChartGeometry g = LineChartLayout::layout(screenMonthData(count, RevenueRange(range)), size, font);
    const QRectF inside(QPointF(0, 0), size);
    QList<QRectF> boxes;
    for (const LineChartLabel &label : g.bottomLabels)
        boxes.append(label.bounds());
    for (const LineChartLabel &label : g.leftLabels) {
        boxes.append(label.bounds());
        // The left band is wide enough for the widest value label.
        QVERIFY2(label.bounds().right() <= g.plot.left(), qPrintable(label.text));
    }
    // Without this, a layout that dropped every bottom label would pass the loops below.
    QVERIFY(!g.bottomLabels.isEmpty());
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        // Half a pixel of tolerance absorbs rounding at the chart's edge. The pair check likewise
        // shrinks one box by half a pixel on each side, so labels that merely touch do not count
        // as overlapping.
        QVERIFY2(inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(boxes[i]), qPrintable(QString::number(i)));
        for (qsizetype j = i + 1; j < boxes.size(); ++j)
            QVERIFY2(!boxes[i].adjusted(0.5, 0.5, -0.5, -0.5).intersects(boxes[j]), qPrintable(QStringLiteral("%1/%2").arg(i).arg(j)));
    }
    // Bottom labels stay below the plot.
    for (const LineChartLabel &label : g.bottomLabels)
        QVERIFY(label.bounds().top() >= g.plot.bottom());
}

// Checks how a pointer position maps to a point and where the tooltip goes.
void DashboardScreenTest::chartHitsAndTooltip()
{
    QFont font;
    font.setPixelSize(11);
    const LineChartGeometry g = LineChartLayout::layout(screenMonthData(7, RevenueRange::week), QSizeF(600, 250), font);
    // Only the horizontal distance decides here: 9 px aside and 80 px lower still hits point 3,
    // while 11 px aside at the same height hits nothing.
    QCOMPARE(LineChartLayout::hitTest(g, g.points[3] + QPointF(9, 80)), std::optional<int>(3));
    QCOMPARE(LineChartLayout::hitTest(g, g.points[3] + QPointF(11, 0)), std::nullopt);
    // The tooltip box is 16 px from the pointer, at most 120 wide and inside the chart.
    const QRectF above = LineChartLayout::tooltipRect(QPointF(300, 200), QSizeF(200, 40), QSizeF(600, 250));
    QCOMPARE(above.width(), 120.0);
    QCOMPARE(above.bottom(), 200.0 - 16);
    // Above the pointer the box would end at 10 - 16 = -6, outside the chart, so it goes below and
    // starts at 10 + 16 = 26. To the right it is pushed back until it ends at the chart's edge,
    // 600.
    const QRectF below = LineChartLayout::tooltipRect(QPointF(595, 10), QSizeF(100, 40), QSizeF(600, 250));
    QCOMPARE(below.top(), 26.0);
    QCOMPARE(below.right(), 600.0);
}

void DashboardScreenTest::donutHits()
{
    DonutChartData input;
    // Shares of 3 and 1 give 270 and 90 degrees. Going clockwise from the top, the second slice
    // fills the upper left quarter.
    input.values = {3, 1};
    input.holeRadius = 62;
    input.sliceRadius = 64;
    input.selectedSliceRadius = 72;
    input.selected = 1;
    // 268 px across does not fit 240: every radius shrinks by one factor.
    const DonutChartGeometry g = DonutChartLayout::layout(input, QSizeF(400, 240));
    QVERIFY(g.scale < 1);
    // Half of the 240 px height is the limit for the selected slice, which reaches furthest out at
    // 62 + 72 = 134 before scaling.
    QVERIFY(g.slices[1].outerRadius <= 120);
    QVERIFY(g.slices[1].outerRadius > g.slices[0].outerRadius);
    // The first slice starts at the top, just past half the gap.
    QVERIFY(g.slices[0].startDegrees > -90 && g.slices[0].startDegrees < -89);
    const QPointF c = g.centre;
    QCOMPARE(DonutChartLayout::hitTest(g, c + QPointF(5, -(g.holeRadius + 10))), 0);  // top: first slice
    QCOMPARE(DonutChartLayout::hitTest(g, c + QPointF(-(g.holeRadius + 10), -5)), 1); // upper left quarter
    QCOMPARE(DonutChartLayout::hitTest(g, c), -1);
    // Straight down lies within the first slice's angle but beyond its edge. The scale is at most
    // 120 / 134, so its outer radius, 62 + 64 = 126, becomes at most about 113. Only the selected
    // slice reaches further.
    QCOMPARE(DonutChartLayout::hitTest(g, c + QPointF(0, 119.5)), -1);
}

// Easing needs motion switched on, a line chart that asks for it, and as many new values as old
// ones. Each row that must not ease breaks one of these. The animate column has no effect on donut
// rows, because the donut branch does not read it.
void DashboardScreenTest::chartsEaseFromTheShownValues_data()
{
    QTest::addColumn<bool>("donut");
    QTest::addColumn<bool>("motion");
    QTest::addColumn<bool>("animate");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("eases");
    QTest::newRow("line eases") << false << true << true << 3 << true;
    QTest::newRow("donut eases") << true << true << true << 3 << true;
    QTest::newRow("line asked not to") << false << true << false << 3 << false;
    QTest::newRow("line, motion off") << false << false << true << 3 << false;
    QTest::newRow("donut, motion off") << true << false << true << 3 << false;
    QTest::newRow("line, new count") << false << true << true << 4 << false;
    QTest::newRow("donut, new count") << true << true << true << 4 << false;
}

// New values start from the ones on screen, and jump there when they cannot ease.
void DashboardScreenTest::chartsEaseFromTheShownValues()
{
    QFETCH(bool, donut);
    QFETCH(bool, motion);
    QFETCH(bool, animate);
    QFETCH(int, count);
    QFETCH(bool, eases);
    const QList<double> before{1, 2, 3};
    QList<double> after{3, 1, 2};
    // A count of 4 appends a 5, giving {3, 1, 2, 5}; a count of 3 changes nothing.
    after.resize(count, 5);
    // No event loop runs between setting the new values and reading the geometry, so an easing
    // chart still shows the old values and a jumping one already shows the new.
    const QList<double> expected = eases ? before : after;
    const QSize size(400, 240);
    if (donut) {
        DonutChart chart;
        chart.resize(size);
        DonutChartData input;
        input.values = before;
        chart.setChartData(input);
        // Motion is switched only after the first values are in place. Until then it is off, so
        // the chart starts out fully showing them.
        AppMotion::setAnimationsEnabled(motion);
        input.values = after;
        chart.setChartData(input);
        // The expected geometry comes from the same layout function at the same size, so only the
        // values can make a difference.
        input.values = expected;
        const DonutChartGeometry want = DonutChartLayout::layout(input, QSizeF(size));
        const DonutChartGeometry now = chart.geometryNow();
        QCOMPARE(now.slices.size(), want.slices.size());
        for (qsizetype i = 0; i < want.slices.size(); ++i)
            QCOMPARE(now.slices[i].sweepDegrees, want.slices[i].sweepDegrees);
    } else {
        LineChart chart;
        chart.resize(size);
        LineChartData input;
        // The axis maximum stays the same for both sets, so points move only because their values
        // do.
        input.yMax = 5;
        input.animate = animate;
        input.values = before;
        chart.setChartData(input);
        AppMotion::setAnimationsEnabled(motion);
        input.values = after;
        chart.setChartData(input);
        input.values = expected;
        // The plot area depends on how wide the labels are, so the expected layout has to use the
        // chart's own font.
        QCOMPARE(chart.geometryNow().points, LineChartLayout::layout(input, QSizeF(size), chart.labelFont()).points);
    }
}

// Pins the sizes that placeholders choose for a given space, including the limits where they
// switch.
void DashboardScreenTest::placeholdersFit()
{
    DashboardCategorySkeleton::Fit category = DashboardCategorySkeleton::fit(240, 3, 300.0);
    QCOMPARE(category.rows, 3);
    QCOMPARE(category.donut, 112.0);
    // With half the height no rows are left and the ring gets slightly larger.
    category = DashboardCategorySkeleton::fit(240, 3, 150.0);
    QCOMPARE(category.rows, 0);
    QCOMPARE(category.donut, 118.0);
    // Three rows of 86 with gaps of 12 take 282 of the 300 px; a fourth would need 380. At 50 px
    // one row remains and shrinks to the space.
    DashboardSellersSkeleton::Fit sellers = DashboardSellersSkeleton::fit(false, 5, 300.0);
    QCOMPARE(sellers.rows, 3);
    QCOMPARE(sellers.rowHeight, 86.0);
    sellers = DashboardSellersSkeleton::fit(false, 5, 50.0);
    QCOMPARE(sellers.rows, 1);
    QCOMPARE(sellers.rowHeight, 50.0);
    QCOMPARE(DashboardRevenueSkeleton::axisBarCount(399), 3);
    QCOMPARE(DashboardRevenueSkeleton::axisBarCount(400), 6);
    // Tight spacing is 93 percent of the normal one but not below 8: 16 becomes 14.88, while 6
    // would become 5.58 and is raised to 8.
    QCOMPARE(DashboardCardShell::effectiveSpacing(16, true), 16 * 0.93);
    QCOMPARE(DashboardCardShell::effectiveSpacing(6, true), 8.0);
    QCOMPARE(DashboardCardShell::effectiveSpacing(6, false), 6.0);
}

// Takes the region through loading without content, loading over kept content, and finished. The
// first flag of setState says whether it is loading, the second whether the content stays.
void DashboardScreenTest::loadingRegionKeepsContent()
{
    auto *content = new QWidget;
    content->setFixedHeight(180);
    DashboardChartLoadingRegion region(QStringLiteral("k"), content);
    region.setPlaceholder(new DashboardSellersSkeleton(false, 4));
    region.resize(400, region.heightForWidth(400));
    // A child widget counts as visible only while its parent is shown, so the visibility checks
    // need this.
    region.show();
    region.setState(true, false);
    // Without content the placeholder sets the height: four rows of 86 and three gaps of 12, 380
    // in all.
    QCOMPARE(region.heightForWidth(400), 4 * 86 + 3 * 12);
    QVERIFY(region.isShowingPlaceholder());
    QVERIFY(!content->isVisible());
    // Keeping content: the content's height, the placeholder over it, the content kept alive.
    region.setState(true, true);
    QCOMPARE(region.heightForWidth(400), 180);
    // QPointer turns null when the widget is deleted, which shows whether the state change kept
    // the same widget.
    QPointer<QWidget> alive(content);
    region.setState(false, true);
    QVERIFY(alive);
    QVERIFY(content->isVisible());
    QCOMPARE(region.findChild<DashboardLoading *>(QStringLiteral("k"))->accessibleName(),
             QStringLiteral("Loading dashboard data"));
}

void DashboardScreenTest::render_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QSize>("size");
    QTest::newRow("desktop") << int(FormFactor::desktop) << QSize(1500, 1500);
    QTest::newRow("tablet") << int(FormFactor::tablet) << QSize(1100, 1500);
    QTest::newRow("phone") << int(FormFactor::phone) << QSize(420, 2400);
}

// Loads the full screen in each form factor and saves one picture while loading and one when done.
// The fixture is declared before the screen, so the screen is destroyed first, while the services
// it uses still exist.
void DashboardScreenTest::render()
{
    QFETCH(int, form);
    QFETCH(QSize, size);
    OrderServicesFixture f;
    serveDashboard(f);
    // Caches outlive a screen, so results from an earlier row could fill the cards at once and the
    // loading picture would show no placeholders.
    DashboardModel::clearCacheForTesting();
    RevenueCardState::clearCacheForTesting();
    SalesByCategoryState::clearCacheForTesting();
    TopSellersState::clearCacheForTesting();
    f.clock.setNow(QDateTime(QDate(2026, 9, 17), QTime(21, 30)));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
    // Set before the screen is built, so that it is built for this form factor from the start.
    FormFactorRules::setForced(FormFactor(form));
    DashboardScreen screen;
    screen.resize(size);
    screen.show();
    // Loading first: placeholders everywhere.
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("dashboard/%1-loading").arg(QTest::currentDataTag())).isEmpty());
    // The tiles and the three cards load separately, so each needs its own wait before values are
    // read.
    QTRY_VERIFY(!screen.model()->tilesLoading());
    QTRY_VERIFY(!screen.revenueCard()->state()->isLoading());
    QTRY_VERIFY(!screen.salesCard()->state()->isLoading());
    QTRY_VERIFY(!screen.sellersCard()->state()->isLoading());
    QTest::qWait(50);
    QCOMPARE(screen.tiles().first()->content().value, QStringLiteral("PKR 187,540.50"));
    // The ten hours without revenue at the start of the day are left out, so the first point is
    // hour 10.
    QCOMPARE(screen.revenueCard()->state()->result()->points.first().label, QStringLiteral("10AM"));
    screen.salesCard()->state()->setSelectedSlice(1);
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("dashboard/%1").arg(QTest::currentDataTag())).isEmpty());
}

// Counts summary requests to see when the dashboard reloads while another page covers it. Moving
// the clock stands in for the time that passes.
void DashboardScreenTest::coveredDashboardWaits()
{
    OrderServicesFixture f;
    serveDashboard(f);
    DashboardModel::clearCacheForTesting();
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
    const auto summaries = [&f] { return f.backend.count("GET", "/api/v1/admin/dashboard/summary"); };
    AppNavigator navigator;
    navigator.resize(1200, 900);
    navigator.push(new DashboardScreen);
    navigator.show();
    QTRY_COMPARE(summaries(), 1);

    // A page over the dashboard: its 20 s reload waits, however long the page stays.
    navigator.push(new QWidget);
    // The first step stays within the 20 s and the second goes well past them, so the reload falls
    // due while the page is covered.
    f.clock.advance(std::chrono::seconds(15));
    f.clock.advance(std::chrono::seconds(60));
    // Proving that nothing was sent takes a fixed wait: QTRY_COMPARE would succeed at once, before
    // a late request could show up.
    QTest::qWait(50);
    QCOMPARE(summaries(), 1);
    // On top again: the reload that fell due runs at once, then every 20 s.
    navigator.pop();
    QTRY_COMPARE(summaries(), 2);
    // The cycle starts anew with the reload on return: nothing at 19 s, the next request at 20 s.
    f.clock.advance(std::chrono::seconds(19));
    QTest::qWait(50);
    QCOMPARE(summaries(), 2);
    f.clock.advance(std::chrono::seconds(1));
    QTRY_COMPARE(summaries(), 3);

    // Covered and back before a reload fell due: the cycle goes on where it stopped.
    f.clock.advance(std::chrono::seconds(5));
    navigator.push(new QWidget);
    // Covered time counts as well: 5 s open, 5 s covered and 9 s open again make 19 s, still
    // without a request, and one more second brings it.
    f.clock.advance(std::chrono::seconds(5));
    navigator.pop();
    QTest::qWait(50);
    QCOMPARE(summaries(), 3);
    f.clock.advance(std::chrono::seconds(9));
    QTest::qWait(50);
    QCOMPARE(summaries(), 3);
    f.clock.advance(std::chrono::seconds(1));
    QTRY_COMPARE(summaries(), 4);
}

// Q_OBJECT is used in a .cpp file, so the moc output has to be included at the end, after the
// class.
KORVELIN_TEST(DashboardScreenTest)
#include "dashboard_screen_test.moc"
