/*
 * Checks the building blocks of the analytics screens, from pure helpers for text, layout, axes
 * and colours up to the widgets that draw with them. Test data starts as JSON text, which the kit
 * helpers turn into records or a whole response for the widgets. The helper tests are mostly
 * tables of inputs and expected results, while the widget tests show real widgets, click them or
 * press keys, and read back their state. The final test puts the widgets on one page and saves a
 * screenshot at two widths.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "screen_models/advanced_analytics/advanced_analytics_controller.h"
#include "theme/app_theme.h"
#include "utils/async/with_timeout.h"
#include "screens/advanced_analytics/advanced_analytics_widgets.h"
#include "widgets/charts/line_chart.h"

#include <QAccessible>
#include <QComboBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QLabel>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Text that does not parse gives an empty list, so a typo in a test's JSON shows up as missing
// records.
QList<AnalyticsRecord> kitRecords(const QByteArray &jsonList)
{
    const std::optional<bj::value> value = parseJson(jsonList);
    return value ? analyticsRows(&*value) : QList<AnalyticsRecord>();
}

// Wraps the rows in the envelope a server answer has, with period, currency and time zone. The
// argument must be a complete, valid JSON array, such as kitTrendRows() returns.
AnalyticsResponse kitResponse(const QByteArray &rows)
{
    // The previous period is written in UTC: 19:00Z on 30 June is midnight on 1 July in Karachi
    // (UTC+5), and the exclusive end is midnight on 1 August. The two bounds therefore enclose
    // exactly July, the month before the reported one.
    const QByteArray text = QByteArray(R"({"meta":{"tenantId":"t-1","fromDate":"2026-08-01","toDate":"2026-08-31",
        "timezone":"Asia/Karachi","currency":"PKR","moneyScale":2,"partialPeriod":false,
        "generatedAt":"2026-08-31T10:00:00Z","previousFromInclusive":"2026-06-30T19:00:00Z",
        "previousToExclusive":"2026-07-31T19:00:00Z"},"data":)")
        + rows + '}';
    const std::optional<bj::value> value = parseJson(text);
    return AnalyticsResponse::parse(AnalyticsEndpoint::revenueTrend, *value);
}

// Makes one row per day from 1 January 2026. The amounts look uneven but are the same on each run:
// the remainder lies in 0 to 96, so sales lie between 3,000 and 99,000, starting with 3,000,
// 65,000 and 30,000.
QByteArray kitTrendRows(int count)
{
    QByteArrayList rows;
    const QDate start(2026, 1, 1);
    for (int i = 0; i < count; ++i)
        rows.append(R"({"bucket":")" + start.addDays(i).toString(Qt::ISODate).toUtf8() + R"(","netSales":)"
                    + QByteArray::number(((i * 7919) % 97 + 3) * 1000) + '}');
    return '[' + rows.join(',') + ']';
}

// Fills all 168 cells of a week, 7 days by 24 hours. Hours before 9 are 0, so the map has a
// clearly empty part, and the rest follow a fixed formula that gives 0 to 39.
QByteArray kitHeatRows()
{
    QByteArrayList rows;
    for (int day = 1; day <= 7; ++day) {
        for (int hour = 0; hour < 24; ++hour)
            rows.append(R"({"dayOfWeek":)" + QByteArray::number(day) + R"(,"hour":)" + QByteArray::number(hour)
                        + R"(,"orders":)" + QByteArray::number(hour < 9 ? 0 : (day * 31 + hour * 17) % 40) + '}');
    }
    return '[' + rows.join(',') + ']';
}

// The formatter handed to the heat map. One decimal is allowed but not forced: 0.3 stays "0.3" and
// 1234 becomes "1,234".
QString kitCount(double value)
{
    return analyticsNumber(value, 1) + QStringLiteral(" orders");
}

} // namespace

// There is no init() or shared fixture: each slot builds its own widgets and data, so the slots do
// not depend on the order they run in.
class AnalyticsKitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noticeText_data();
    void noticeText();
    void tileColumns_data();
    void tileColumns();
    void tileRects_data();
    void tileRects();
    void trendAxes_data();
    void trendAxes();
    void trendDateLabel_data();
    void trendDateLabel();
    void barFractions_data();
    void barFractions();
    void heatmapCells();
    void heatColors();
    void resultStates();
    void choiceShowsAndReports();
    void metricChangeTag_data();
    void metricChangeTag();
    void trendChartDrawsAndLists();
    void barsAndHeatmapTaps();
    void render_data();
    void render();
};

// The title follows the HTTP status, while the body repeats the server's message. Field errors
// become separate "name: message" lines in the order they were given.
void AnalyticsKitTest::noticeText_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("fields");
    auto api = [](int status, const QString &text, FieldErrors fields = {}) {
        return std::make_exception_ptr(AdminApiException(text, status, fields));
    };
    // clang-format off
    QTest::newRow("400 with fields") << api(400, "Invalid filter", {{"toDate", "must not be in the future"}, {"currency", "unknown"}})
        << "Check your filters" << "Invalid filter" << QStringList{"toDate: must not be in the future", "currency: unknown"};
    QTest::newRow("401") << api(401, "Please sign in again.") << "Sign in required" << "Please sign in again." << QStringList();
    QTest::newRow("403") << api(403, "No access") << "Access restricted" << "No access" << QStringList();
    QTest::newRow("404") << api(404, "Branch not found") << "Selection unavailable" << "Branch not found" << QStringList();
    QTest::newRow("500") << api(500, "Unable to load advanced analytics.") << "Unable to load this view" << "Unable to load advanced analytics." << QStringList();
    // The "Exception: " prefix and the stack line after the break are removed, leaving just the
    // part a user can read.
    QTest::newRow("trace cleaned") << api(500, "Exception: boom\n#0 main (file.dart:1)") << "Unable to load this view" << "boom" << QStringList();
    // The text of a time-out is replaced by advice on what to do, unlike the text of an API error.
    QTest::newRow("time-out") << std::make_exception_ptr(TimeoutError("Loading advanced analytics timed out"))
        << "Unable to load this view" << "The request took too long. Check your connection and try again." << QStringList();
    // The what() text of an unknown exception, here "x", must not reach the user; a general
    // sentence takes its place.
    QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("x"))
        << "Unable to load this view" << "We could not refresh analytics. Please try again." << QStringList();
    // clang-format on
}

void AnalyticsKitTest::noticeText()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QStringList, fields);
    const AnalyticsNoticeText text = analyticsNoticeText(error);
    QCOMPARE(text.title, title);
    QCOMPARE(text.body, body);
    QCOMPARE(text.fieldLines, fields);
}

// The test passes a minimum tile width of 245. The column count is the width divided by 245 times
// the text scale, rounded down, then limited to the number of tiles and never below 1. For 1200
// that is 4.9, so 4 columns, or 2 when there are two tiles.
void AnalyticsKitTest::tileColumns_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("columns");
    QTest::newRow("wide four") << 1200.0 << 1.0 << 6 << 4;
    QTest::newRow("fewer tiles") << 1200.0 << 1.0 << 2 << 2;
    // Two tiles of 245 fill 490 exactly, so the gap between tiles is not part of this sum. One
    // pixel less drops to a single column.
    QTest::newRow("exact fit") << 490.0 << 1.0 << 4 << 2;
    QTest::newRow("just short") << 489.0 << 1.0 << 4 << 1;
    // At scale 1.5 a tile needs 367.5, and 735 holds exactly two of them.
    QTest::newRow("text scale") << 735.0 << 1.5 << 4 << 2;
    QTest::newRow("narrow") << 100.0 << 1.0 << 4 << 1;
    QTest::newRow("no tiles") << 1200.0 << 1.0 << 0 << 1;
}

void AnalyticsKitTest::tileColumns()
{
    QFETCH(double, width);
    QFETCH(double, scale);
    QFETCH(int, tiles);
    QFETCH(int, columns);
    QCOMPARE(analyticsTileColumns(width, 245, scale, tiles), columns);
}

// Uses a minimum width of 160 and a gap of 12. For four tiles in 700, the three gaps take 36 and
// each tile gets 664 / 4 = 166, so the second starts at 178.
void AnalyticsKitTest::tileRects_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<bool>("equalRows");
    QTest::addColumn<QList<QRect>>("rects");
    QTest::newRow("four in one row") << 700 << 1.0 << QList<int>{50, 50, 50, 50} << true
                                     << QList<QRect>{{0, 0, 166, 50}, {178, 0, 166, 50}, {356, 0, 166, 50}, {534, 0, 166, 50}};
    QTest::newRow("two tiles") << 700 << 1.0 << QList<int>{50, 60} << false
                               << QList<QRect>{{0, 0, 344, 50}, {356, 0, 344, 60}};
    // At scale 1.5 the minimum grows to 240, so two columns of (700 - 12) / 2 = 344 remain. The
    // taller tile sets the row height of 70, and the next row starts at 70 + 12 = 82.
    QTest::newRow("text scale wraps, rows equal")
        << 700 << 1.5 << QList<int>{40, 70, 30, 20} << true
        << QList<QRect>{{0, 0, 344, 70}, {356, 0, 344, 70}, {0, 82, 344, 30}, {356, 82, 344, 30}};
    // Each tile keeps its own height, but the second row still starts at 82, below the tallest
    // tile of the first.
    QTest::newRow("text scale wraps, own heights")
        << 700 << 1.5 << QList<int>{40, 70, 30, 20} << false
        << QList<QRect>{{0, 0, 344, 40}, {356, 0, 344, 70}, {0, 82, 344, 30}, {356, 82, 344, 20}};
}

void AnalyticsKitTest::tileRects()
{
    QFETCH(int, width);
    QFETCH(double, scale);
    QFETCH(QList<int>, heights);
    QFETCH(bool, equalRows);
    QFETCH(QList<QRect>, rects);
    QCOMPARE(analyticsTileRects(width, 160, scale, heights, equalRows), rects);
}

// The top of the axis is the largest value plus 15 percent, with 1 standing in when the values are
// all zero or missing. The bottom is 0 unless a value is negative. xMax is the last index but at
// least 1, so a single record still has an axis with some length.
void AnalyticsKitTest::trendAxes_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("yMin");
    QTest::addColumn<double>("yMax");
    QTest::addColumn<double>("interval");
    QTest::addColumn<double>("xMax");
    QTest::addColumn<QList<int>>("labels");
    QList<double> thirteen;
    // Values 0, 10 and so on up to 120, which puts the axis top at 120 × 1.15 = 138.
    for (int i = 0; i < 13; ++i)
        thirteen.append(i * 10);
    QTest::newRow("one record") << QList<double>{40} << 600.0 << 0.0 << 46.0 << 10.0 << 1.0 << QList<int>{0};
    QTest::newRow("all zero") << QList<double>{0, 0, 0} << 600.0 << 0.0 << 1.15 << 1.0 << 2.0 << QList<int>{0, 1, 2};
    QTest::newRow("negative") << QList<double>{100, -20, 60} << 600.0 << -20.0 << 115.0 << 30.0 << 2.0
                              << QList<int>{0, 1, 2};
    // This row and the next differ by one pixel: at 400 every second date is labelled, at 399
    // every fourth.
    QTest::newRow("13 wide") << thirteen << 400.0 << 0.0 << 138.0 << 30.0 << 12.0 << QList<int>{0, 2, 4, 6, 8, 10, 12};
    QTest::newRow("13 narrow") << thirteen << 399.0 << 0.0 << 138.0 << 30.0 << 12.0 << QList<int>{0, 4, 8, 12};
    QTest::newRow("none") << QList<double>{} << 600.0 << 0.0 << 1.15 << 1.0 << 1.0 << QList<int>{};
}

void AnalyticsKitTest::trendAxes()
{
    QFETCH(QList<double>, values);
    QFETCH(double, width);
    const AnalyticsTrendAxes axes = analyticsTrendAxes(values, width);
    QTEST(axes.yMin, "yMin");
    QFETCH(double, yMax);
    // The top comes from a multiplication by a factor that binary cannot hold exactly, so it is
    // compared with a small tolerance, and a failure prints the value found.
    QVERIFY2(std::fabs(axes.yMax - yMax) < 1e-9, qPrintable(QString::number(axes.yMax)));
    QTEST(axes.interval, "interval");
    QTEST(axes.xMax, "xMax");
    QTEST(axes.labelIndices, "labels");
}

// A date becomes day and short month, and the time part is ignored. Text that is no real date,
// such as a week name or 30 February, is shown unchanged, so an unexpected bucket stays visible.
void AnalyticsKitTest::trendDateLabel_data()
{
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("label");
    QTest::newRow("date") << "2025-03-07"
                          << "7 Mar";
    QTest::newRow("date-time") << "2025-12-21T00:00:00Z"
                               << "21 Dec";
    QTest::newRow("week text") << "2025-W10"
                               << "2025-W10";
    QTest::newRow("no such day") << "2025-02-30"
                                 << "2025-02-30";
    QTest::newRow("empty") << ""
                           << "";
}

void AnalyticsKitTest::trendDateLabel()
{
    QFETCH(QString, bucket);
    QTEST(analyticsTrendDateLabel(bucket), "label");
}

// Bar lengths are magnitudes divided by the largest one, so -25 beside 50 gives 0.5.
void AnalyticsKitTest::barFractions_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<double>>("fractions");
    QTest::newRow("sign ignored") << QList<double>{50, -25} << QList<double>{1, 0.5};
    QTest::newRow("all zero") << QList<double>{0, 0} << QList<double>{0, 0};
    // The divisor is never below 1. Dividing by the largest value here would turn 0.5 into a full
    // bar.
    QTest::newRow("below one scales against one") << QList<double>{0.5, 0.25} << QList<double>{0.5, 0.25};
    // An infinite value gets no bar and is left out when the largest is sought; otherwise the 4
    // would shrink to nothing.
    QTest::newRow("not finite") << QList<double>{qInf(), 4} << QList<double>{0, 1};
}

void AnalyticsKitTest::barFractions()
{
    QFETCH(QList<double>, values);
    QList<AnalyticsBarEntry> entries;
    // The drawing fractions depend on the number alone, so the texts are fillers and the detail
    // and tap handler stay empty.
    for (double v : values)
        entries.append({QStringLiteral("x"), QStringLiteral("x"), {}, v, {}});
    QTEST(analyticsBarFractions(entries), "fractions");
}

// A cell's index is (day - 1) × 24 + hour, with Monday as day 1. Sunday 23:00 is 6 × 24 + 23 =
// 167, and Tuesday 09:00 is 24 + 9 = 33.
void AnalyticsKitTest::heatmapCells()
{
    // A record without a day is skipped, while one without an hour lands in hour 0. The last two
    // records show the difference: the first fills no cell, the second fills cell 0.
    const AnalyticsHeatmapCells cells = analyticsHeatmapCells(
        kitRecords(R"([{"dayOfWeek":0,"hour":5,"orders":9},{"dayOfWeek":8,"hour":5,"orders":9},
            {"dayOfWeek":3,"hour":24,"orders":9},{"dayOfWeek":7,"hour":23,"orders":0.4},
            {"dayOfWeek":2.9,"hour":9.7,"orders":0.2},{"dayOfWeek":2,"hour":9,"orders":0.3},
            {"hour":1,"orders":5},{"dayOfWeek":1,"orders":"many"}])"),
        "orders");
    // Counts the cells that received a record. A cell holding 0 counts, because an empty optional
    // and a zero are different things here.
    int filled = 0;
    for (const auto &value : cells.values)
        filled += value.has_value();
    QCOMPARE(filled, 3);                                 // out-of-range days and hours skipped
    QCOMPARE(cells.value(167), 0.4);                     // Sunday 23:00 is the last cell
    QCOMPARE(cells.value(33), 0.3);                      // truncated 2.9/9.7 → Tue 09; the later record wins
    QCOMPARE(cells.values[0], std::optional<double>(0)); // Monday 00:00, text value reads 0
    QCOMPARE(cells.maximum, 1.0);                        // largest value below 1 scales against 1
    QCOMPARE(analyticsHeatCellLabel(33, cells.value(33), kitCount), QStringLiteral("Tue 09:00 · 0.3 orders"));
    QCOMPARE(analyticsHeatCellLabel(167, 1234, kitCount), QStringLiteral("Sun 23:00 · 1,234 orders"));
}

// Values of 0 or less get plain grey, and values at or above the maximum get the full accent.
// Between them the colour runs from a pale tint to the accent.
void AnalyticsKitTest::heatColors()
{
    const QColor accent(0xE1, 0x1D, 0x48);
    const QColor grey = QColor::fromRgba(0xFFF3F4F6);
    const QColor tint = AppColors::over(accent, 0.09);
    QCOMPARE(analyticsHeatColor(0, 10, accent), grey);
    QCOMPARE(analyticsHeatColor(-5, 10, accent), grey);
    QCOMPARE(analyticsHeatColor(10, 10, accent), accent);
    QCOMPARE(analyticsHeatColor(20, 10, accent), accent);
    // Half of the maximum gives 0.18 + 0.82 × 0.5 = 0.59. The fixed 0.18 keeps even a small
    // positive value distinguishable from the grey of zero.
    QCOMPARE(analyticsHeatColor(5, 10, accent), AppColors::lerp(tint, accent, 0.18 + 0.41));
    QCOMPARE(analyticsHeatLegendColor(0, accent), grey);
    // The legend has steps 0 to 4 and no fixed start, so step 2 is simply halfway.
    QCOMPARE(analyticsHeatLegendColor(2, accent), AppColors::lerp(tint, accent, 0.5));
    QCOMPARE(analyticsHeatLegendColor(4, accent), accent);
}

// Goes through the load states one block at a time. The counters run on across the blocks, so each
// expected number of builds includes the earlier ones.
void AnalyticsKitTest::resultStates()
{
    int retries = 0;
    int built = 0;
    const auto builder = [&built](const AnalyticsResponse &) {
        ++built;
        return new QLabel(QStringLiteral("content"));
    };
    const AnalyticsResponse earlier = kitResponse(kitTrendRows(3));
    const auto failure = std::make_exception_ptr(AdminApiException(QStringLiteral("Please sign in again."), 401, {}));

    {
        // A first load has neither a response nor an error, so the placeholder stands in for the
        // content. The result widget becomes its parent, and there is no progress bar.
        AnalyticsLoadState first;
        first.loading = true;
        auto *placeholder = new QLabel(QStringLiteral("placeholder"));
        AnalyticsResult result(first, {}, builder, placeholder);
        QCOMPARE(placeholder->parentWidget(), &result);
        QVERIFY(!result.findChild<QProgressBar *>());
        QCOMPARE(built, 0);
    }
    {
        // A reload that failed before and is now running again shows everything at once: progress
        // bar, error notice, a note that the old result is kept, and the content built from that
        // old response.
        AnalyticsLoadState failed;
        failed.error = failure;
        failed.response = earlier;
        failed.loading = true;
        AnalyticsResult result(
            failed, [&retries] { ++retries; }, builder, new QLabel);
        QVERIFY(result.findChild<QProgressBar *>(QStringLiteral("analyticsProgress")));
        auto *notice = result.findChild<AnalyticsErrorNotice *>();
        QVERIFY(notice);
        QCOMPARE(notice->text().title, QStringLiteral("Sign in required"));
        QVERIFY(result.findChild<QLabel *>(QStringLiteral("analyticsKeptResult")));
        QCOMPARE(built, 1);
        result.findChild<QToolButton *>(QStringLiteral("analyticsTryAgain"))->click();
        QCOMPARE(retries, 1);
    }
    {
        // Without an earlier response there is nothing to keep, so the notice stands alone. The
        // empty-state widget must not join it, and the builder is not called again.
        AnalyticsLoadState failed;
        failed.error = failure;
        AnalyticsResult result(failed, {}, builder, new QLabel);
        QVERIFY(result.findChild<AnalyticsErrorNotice *>());
        QVERIFY(!result.findChild<QLabel *>(QStringLiteral("analyticsKeptResult")));
        QVERIFY(!result.findChild<AnalyticsEmpty *>());
        QCOMPARE(built, 1);
    }
    {
        // With no load, error or response, the widget asks the user to choose filters.
        AnalyticsResult result(AnalyticsLoadState{}, {}, builder, new QLabel);
        auto *title = result.findChild<QLabel *>(QStringLiteral("analyticsEmptyTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Choose filters to explore this view."));
    }
}

// Both choices write to the same list, so the check that it is empty covers them together.
void AnalyticsKitTest::choiceShowsAndReports()
{
    QStringList heard;
    const AnalyticsChoice::Options options{{QStringLiteral("DAY"), QStringLiteral("Daily")},
                                           {QStringLiteral("WEEK"), QStringLiteral("Weekly")}};
    // YEAR is not among the options, so the first one is shown. The fallback is not reported,
    // since the user did not choose anything.
    AnalyticsChoice unknown(QStringLiteral("Bucket"), QStringLiteral("YEAR"), options,
                            [&heard](const QString &key) { heard.append(key); });
    QCOMPARE(unknown.shownKey(), QStringLiteral("DAY"));
    AnalyticsChoice choice(QStringLiteral("Bucket"), QStringLiteral("WEEK"), options,
                           [&heard](const QString &key) { heard.append(key); });
    QCOMPARE(choice.shownKey(), QStringLiteral("WEEK"));
    QVERIFY(heard.isEmpty());
    choice.comboBox()->setCurrentIndex(0); // a programmatic change is not the user's
    QVERIFY(heard.isEmpty());
    // Qt emits activated() for a user's pick and not for setCurrentIndex(), so emitting it by hand
    // plays the part of the user choosing the second entry.
    Q_EMIT choice.comboBox()->activated(1);
    QCOMPARE(heard, QStringList{QStringLiteral("WEEK")});
}

// The percentage keeps one decimal, with a half rounded away from zero: -3.05 becomes -3.1. Only a
// rise gets an explicit sign, and a missing or non-finite change reads "No comparison" in the same
// grey as zero.
void AnalyticsKitTest::metricChangeTag_data()
{
    QTest::addColumn<std::optional<double>>("change");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<int>("icon");
    QTest::newRow("rise") << std::optional<double>(12.34) << "+12.3%" << QRgb(0xFF16A34A) << int(LineIcon::trendingUp);
    QTest::newRow("fall") << std::optional<double>(-3.05) << "-3.1%" << QRgb(0xFFDC2626) << int(LineIcon::trendingDown);
    QTest::newRow("zero") << std::optional<double>(0) << "0%" << QRgb(0xFF6B7280) << int(LineIcon::trendingFlat);
    QTest::newRow("none") << std::optional<double>() << "No comparison" << QRgb(0xFF6B7280) << int(LineIcon::trendingFlat);
    QTest::newRow("not finite") << std::optional<double>(qQNaN()) << "No comparison" << QRgb(0xFF6B7280)
                                << int(LineIcon::trendingFlat);
}

void AnalyticsKitTest::metricChangeTag()
{
    QFETCH(std::optional<double>, change);
    AnalyticsMetric metric({QStringLiteral("Net sales"), QStringLiteral("PKR 1,250"), LineIcon::analytics, change});
    auto *tag = metric.findChild<AnalyticsTag *>(QStringLiteral("analyticsMetricChange"));
    QVERIFY(tag);
    QTEST(tag->text(), "text");
    QFETCH(QRgb, color);
    QCOMPARE(tag->color()->rgba(), color);
    QTEST(int(tag->icon()), "icon");

    // A note takes the place of the change tag, even when a change is given.
    AnalyticsMetric noted({QStringLiteral("Orders"), QStringLiteral("12"), LineIcon::analytics, change,
                           QStringLiteral("Completed orders only")});
    QVERIFY(!noted.findChild<AnalyticsTag *>());
    // While loading, both the tag and the value label are absent, so no stale or empty number can
    // be read.
    AnalyticsMetric loading({QStringLiteral("Orders"), {}, LineIcon::analytics, change, {}, false, true});
    QVERIFY(!loading.findChild<AnalyticsTag *>());
    QVERIFY(!loading.findChild<QLabel *>(QStringLiteral("analyticsMetricValue")));
}

// The three records cover a normal row, a value that is not a number, and a row without a bucket.
void AnalyticsKitTest::trendChartDrawsAndLists()
{
    QList<AnalyticsRecord> records = kitRecords(R"([{"bucket":"2025-03-07","netSales":1200},{"bucket":"2025-03-08","netSales":"n/a"},
                      {"netSales":-300}])");
    AnalyticsTrendChart trend(records, QStringLiteral("netSales"), QStringLiteral("Net sales"),
                              [](std::optional<double> v) { return v ? analyticsNumber(*v) : QStringLiteral("—"); });
    trend.resize(700, 400);
    trend.show();
    QVERIFY(QTest::qWaitForWindowExposed(&trend));
    const LineChartData &data = trend.chart()->chartData();
    // The unreadable value is drawn as 0 to keep the points aligned with their records, while the
    // table further down shows it as missing.
    QCOMPARE(data.values, (QList<double>{1200, 0, -300}));
    QCOMPARE(data.yMin, -300.0);
    // The point label joins the short date and the formatted value with a line break, whereas the
    // axis label holds only the date and is empty for the record without a bucket.
    QCOMPARE(data.labels.first(), QStringLiteral("7 Mar\n1,200"));
    QCOMPARE(data.axisLabels.last(), QString());
    QVERIFY(!data.dots); // markers only below three points
    QCOMPARE(trend.chart()->accessibleName(), QStringLiteral("Net sales. Expand chart values below for every period."));
    const LineChartGeometry g = trend.chart()->geometryNow();
    QCOMPARE(g.points.last().y(), g.plot.bottom()); // the lowest value sits on the bottom edge
    QCOMPARE(g.leftLabels.size(), g.gridYs.size());

    // The table is created on demand: there is none until the button is clicked.
    QVERIFY(!trend.valuesTable());
    trend.findChild<QToolButton *>(QStringLiteral("analyticsChartValues"))->click();
    QTableView *table = trend.valuesTable();
    QVERIFY(table && table->isVisible());
    QCOMPARE(table->model()->rowCount(), 3);
    QCOMPARE(table->model()->index(1, 0).data().toString(), QStringLiteral("2025-03-08"));
    QCOMPARE(table->model()->index(1, 1).data().toString(), QStringLiteral("—")); // missing: the formatter gets nothing
    QCOMPARE(table->model()->index(2, 0).data().toString(), QString());

    // With no records the chart is not built at all and the empty-state text appears, so the
    // formatter may be left empty.
    AnalyticsTrendChart empty({}, QStringLiteral("netSales"), QStringLiteral("Net sales"), {});
    QVERIFY(!empty.chart());
    QCOMPARE(empty.findChild<QLabel *>(QStringLiteral("analyticsEmptyTitle"))->text(),
             QStringLiteral("No data for this selection"));
}

void AnalyticsKitTest::barsAndHeatmapTaps()
{
    // Starts at -1, a value neither handler sets, so a click that reaches no bar cannot pass for
    // one that does.
    int tapped = -1;
    AnalyticsBars bars({{QStringLiteral("Gulberg"), QStringLiteral("PKR 50"), QStringLiteral("12 orders"), 50,
                         [&tapped] { tapped = 0; }},
                        {QStringLiteral("DHA"), QStringLiteral("PKR 25"), {}, -25, [&tapped] { tapped = 1; }}});
    bars.resize(500, bars.heightForWidth(500) > 0 ? bars.heightForWidth(500) : 200);
    bars.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bars));
    // The rectangles are asked for at 500, the width the widget was given, so that their centres
    // can serve as click positions.
    const QList<QRectF> rects = bars.entryRects(500);
    QCOMPARE(rects.size(), 2);
    // QRectF::bottom() is exactly top plus height, so the difference is the true gap of 18 between
    // the entries.
    QCOMPARE(rects[1].top() - rects[0].bottom(), 18.0);
    QWidget *canvas = bars.findChild<QWidget *>(QStringLiteral("analyticsBarsCanvas"));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, rects[1].center().toPoint());
    QCOMPARE(tapped, 1);

    const QList<AnalyticsRecord> records = kitRecords(kitHeatRows());
    AnalyticsHeatmap map(records, QStringLiteral("orders"), QStringLiteral("Asia/Karachi"), kitCount);
    map.resize(400, 400);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    QCOMPARE(map.caption(), QStringLiteral("Totals by weekday and hour · Asia/Karachi"));
    QVERIFY(map.scrollArea()->horizontalScrollBar()->maximum() > 0); // narrower than the grid: scrolls sideways
    QWidget *grid = map.findChild<QWidget *>(QStringLiteral("analyticsHeatmapGrid"));
    QTest::mouseClick(grid, Qt::LeftButton, {}, AnalyticsHeatmap::cellRect(33).center());
    QCOMPARE(map.selectedCell(), std::optional<int>(33));
    // The count follows from kitHeatRows(): for day 2 and hour 9, (2 × 31 + 9 × 17) % 40 = 215 %
    // 40 = 15.
    QCOMPARE(map.caption(), QStringLiteral("Tue 09:00 · 15 orders"));
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(5, 5)); // outside the cells: nothing changes
    QCOMPARE(map.selectedCell(), std::optional<int>(33));
    // The keyboard continues from the clicked cell: Down adds a day (33 + 24 = 57), Right adds an
    // hour (58), and Space selects it. Cell 58 is Wednesday 10:00.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(map.selectedCell(), std::optional<int>(58));
    // The grid is a single widget, so its cells exist for assistive tools only through this
    // interface. Child numbers must match cell indices, and the focused and checked states must
    // follow the keyboard.
    QAccessibleInterface *cells = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(cells);
    QCOMPARE(cells->childCount(), 168);
    QCOMPARE(cells->focusChild(), cells->child(58));
    QCOMPARE(cells->child(58)->role(), QAccessible::Button);
    QCOMPARE(cells->child(58)->text(QAccessible::Name), map.cellLabel(58));
    QVERIFY(cells->child(58)->state().checked);
    QCOMPARE(cells->indexOfChild(cells->child(58)), 58);
    // The new record lies in the selected cell, (3 - 1) × 24 + 10 = 58, so the caption changes
    // with it. The formatter from construction stays in use, which is why revenue still reads as
    // "orders".
    map.setValues(kitRecords(R"([{"dayOfWeek":3,"hour":10,"revenue":4500}])"), QStringLiteral("revenue"));
    QCOMPARE(map.selectedCell(), std::optional<int>(58)); // another value key keeps the selection
    QCOMPARE(map.caption(), QStringLiteral("Wed 10:00 · 4,500 orders"));
}

// The two widths lie on either side of the 800 that decides below whether the heat map has to
// scroll.
void AnalyticsKitTest::render_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("desktop") << 1180;
    QTest::newRow("narrow") << 620;
}

void AnalyticsKitTest::render()
{
    QFETCH(int, width);
    QWidget page;
    // Without this the palette colour set below would not be painted, and the screenshot would
    // lack the page background.
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::pageBackground));
    page.setPalette(palette);
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // The four metrics differ on purpose: a rise, a fall, no change given, and one still loading.
    QList<QWidget *> metrics;
    metrics << new AnalyticsMetric({QStringLiteral("Net sales"), QStringLiteral("PKR 1,254,300"), LineIcon::analytics, 12.4, {}, true})
            << new AnalyticsMetric({QStringLiteral("Orders"), QStringLiteral("1,234"), LineIcon::receipt, -3.6})
            << new AnalyticsMetric({QStringLiteral("Average order"), QStringLiteral("PKR 1,016"), LineIcon::basket, {}})
            << new AnalyticsMetric({QStringLiteral("Customers"), {}, LineIcon::user, {}, {}, false, true});
    column->addWidget(new AnalyticsTiles(metrics, 220, true));
    auto *controls = new AnalyticsChoice(QStringLiteral("Bucket"), QStringLiteral("DAY"),
                                         {{QStringLiteral("DAY"), QStringLiteral("Daily")},
                                          {QStringLiteral("WEEK"), QStringLiteral("Weekly")}},
                                         {});
    const AnalyticsResponse trend = kitResponse(kitTrendRows(31));
    AnalyticsLoadState trendState;
    trendState.response = trend;
    // The state already holds a response, so no placeholder is needed, and nothing here can ask
    // for a retry.
    auto *trendResult = new AnalyticsResult(
        trendState, {},
        [](const AnalyticsResponse &r) {
            return new AnalyticsTrendChart(r.rows, QStringLiteral("netSales"), QStringLiteral("Net sales"),
                                           [](std::optional<double> v) { return analyticsNumber(v); });
        },
        nullptr);
    column->addWidget(new AnalyticsPanel(QStringLiteral("Sales trend"), QStringLiteral("Net sales per day"),
                                         LineIcon::analytics, trendResult, controls));
    QList<AnalyticsBarEntry> entries;
    // Values fall from 900 in steps of 170 to 220, so the bars have clearly different lengths.
    // Only the first has a detail line.
    for (int i = 0; i < 5; ++i)
        entries.append({QStringLiteral("Branch %1").arg(i + 1), analyticsNumber(900 - i * 170), i == 0 ? QStringLiteral("Top branch this period") : QString(), 900.0 - i * 170, {}});
    AnalyticsLoadState failed;
    failed.error = std::make_exception_ptr(
        AdminApiException(QStringLiteral("Invalid filter"), 400, {{QStringLiteral("toDate"), QStringLiteral("must not be in the future")}}));
    // The state has an error and no response, so the builder is never called and may be empty.
    auto *failedResult = new AnalyticsResult(
        failed, [] {}, {}, nullptr);
    column->addWidget(new AnalyticsSplit(
        new AnalyticsPanel(QStringLiteral("Branches"), {}, LineIcon::storefront, new AnalyticsBars(entries)),
        new AnalyticsPanel(QStringLiteral("Customers"), {}, LineIcon::user, failedResult)));
    auto *heat = new AnalyticsHeatmap(kitRecords(kitHeatRows()), QStringLiteral("orders"), QStringLiteral("Asia/Karachi"),
                                      kitCount);
    // Cell 40 is 24 + 16, Tuesday 16:00; selecting it puts a selected cell and its caption into
    // the picture.
    heat->selectCell(40);
    column->addWidget(new AnalyticsPanel(QStringLiteral("Busy hours"), {}, LineIcon::clock, heat));
    column->addStretch(1);
    // A first guess at the height, with 1900 for a layout that does not report a height for its
    // width.
    page.resize(width, page.heightForWidth(width) > 0 ? page.heightForWidth(width) : 1900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Once shown, the widgets know their real sizes, so the height is taken again. The larger of
    // the two figures is used so that the bottom of the page is not cut off.
    page.resize(width, std::max(page.sizeHint().height(), page.heightForWidth(width)));
    // Lets the resize reach the nested scroll area before its range is read and the picture is
    // taken.
    QCoreApplication::processEvents();
    QCOMPARE(heat->findChild<QScrollArea *>()->horizontalScrollBar()->maximum() > 0, width < 800);
    // The row name becomes part of the file name, so the desktop and narrow pictures do not
    // overwrite each other. An empty result fails the test.
    QVERIFY(!saveScreenshot(&page, QStringLiteral("analytics/kit-%1").arg(QTest::currentDataTag())).isEmpty());
}

KORVELIN_TEST(AnalyticsKitTest)
#include "analytics_kit_test.moc"
