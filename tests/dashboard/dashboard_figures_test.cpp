/*
 * Feeds small JSON answers to the dashboard's calculation functions and compares the figures,
 * labels and chart measures they return with values worked out by hand. The helpers parse the
 * literal, the function under test turns it into tiles, points or rows, and the result is
 * flattened to lists or text so that a mismatch is easy to read. Nothing here needs a back end or
 * a running screen, and the current time is passed in as an argument. The process's time zone is
 * the one piece of shared state: one test switches it and must put it back before it compares
 * anything.
 */
#include "support/test_registry.h"

#include "screen_models/dashboard/dashboard_figures.h"
#include "utils/helper/number_helper.h"
#include "utils/json/json.h"

#include <QTest>

#include <ctime>

namespace {

// Stops the whole run on unreadable JSON, because that is a mistake in the test data and not a
// result to compare. The object is returned by value, since the parsed document is a local that
// ends with this function.
bj::object figuresObject(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    if (!v || !v->is_object())
        qFatal("bad JSON %s", json.constData());
    return v->get_object();
}

// Checks the outer array alone, so the elements written in a test must themselves be objects. Rows
// keep the order of the JSON, which matters where a row's position stands in for a missing hour or
// date.
QList<bj::object> figuresRows(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    if (!v || !v->is_array())
        qFatal("bad JSON %s", json.constData());
    QList<bj::object> rows;
    for (const bj::value &row : v->get_array())
        rows.append(row.get_object());
    return rows;
}

// Writes a whole series as one line, such as "11AM=500 12PM=0", so one comparison covers the
// number of points, their order, labels and values.
QString pointsText(const RevenueResult &result)
{
    QStringList parts;
    for (const RevenuePoint &p : result.points)
        parts.append(QStringLiteral("%1=%2").arg(p.label).arg(p.value));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the _data suffix first to supply
// rows to its namesake. The names of such a pair must therefore stay in step.
class DashboardFiguresTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tiles_data();
    void tiles();
    void compactNumbers_data();
    void compactNumbers();
    void revenueResults_data();
    void revenueResults();
    void londonWeekAcrossClockChange();
    void chartRules();
    void categoryRows();
    void sellerRows_data();
    void sellerRows();
};

// The lists follow the order of the tiles: revenue, orders, satisfaction, cancelled. An empty
// answer must still give four tiles, with "--" for satisfaction because there is no average to
// show, and zero for the others.
void DashboardFiguresTest::tiles_data()
{
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QList<QRgb>>("colors");
    const QRgb grey = DashboardSummary::grey, green = DashboardSummary::green, red = DashboardSummary::red;
    // clang-format off
    QTest::newRow("empty answer") << QByteArray("{}")
        << QStringList{"PKR 0.00", "0", "--", "0"} << QStringList{"+0%", "+0%", "+0%", "+0%"}
        << QList<QRgb>{grey, grey, grey, grey};
    // Revenue arrives in hundredths, so 123456 reads 1,234.56. The cancelled change of -0.4 rounds
    // to "-0%" yet is green: sign and colour follow the number before rounding, and for
    // cancellations a fall is the good direction. No change is sent for satisfaction, which stays
    // at a grey "+0%".
    QTest::newRow("figures") << QByteArray(R"({"revenueTodayMinor":123456,"ordersToday":1234,"cancelledToday":3,
            "satisfactionAvg":4.26,"revenueDeltaPct":12.4,"ordersDeltaPct":-3.6,"cancelledDeltaPct":-0.4})")
        << QStringList{"PKR 1,234.56", "1.2K", "4.3", "3"} << QStringList{"+12%", "-4%", "+0%", "-0%"}
        << QList<QRgb>{green, red, grey, green};
    // Numbers may come as text. An amount in hundredths has to be whole, so "1234.5" counts as
    // zero, while the percentage "2.5" is read and rounds to +3%. "n/a" counts as no change, and a
    // rise in cancellations is red.
    QTest::newRow("texts") << QByteArray(R"({"revenueTodayMinor":"1234.5","ordersToday":"17","satisfactionAvg":"4",
            "revenueDeltaPct":"2.5","ordersDeltaPct":"n/a","cancelledDeltaPct":7})")
        << QStringList{"PKR 0.00", "17", "4.0", "0"} << QStringList{"+3%", "+0%", "+0%", "+7%"}
        << QList<QRgb>{green, grey, grey, red};
    // The revenue is beyond the 32-bit range and must survive intact. An order count of 12.9 is
    // cut to 12, not rounded, and a negative average is treated as absent.
    QTest::newRow("large and negative") << QByteArray(R"({"revenueTodayMinor":123456789012,"ordersToday":12.9,
            "satisfactionAvg":-1,"cancelledToday":999999})")
        << QStringList{"PKR 1,234,567,890.12", "12", "--", "1M"} << QStringList{"+0%", "+0%", "+0%", "+0%"}
        << QList<QRgb>{grey, grey, grey, grey};
    // clang-format on
}

void DashboardFiguresTest::tiles()
{
    QFETCH(QByteArray, summary);
    QFETCH(QStringList, values);
    QFETCH(QStringList, changes);
    QFETCH(QList<QRgb>, colors);
    const QList<DashboardSummary::Tile> tiles = DashboardSummary::tiles(figuresObject(summary));
    // A failed comparison leaves the function here, which protects the indexing of the first tile
    // further down.
    QCOMPARE(tiles.size(), 4);
    QStringList gotValues, gotChanges;
    QList<QRgb> gotColors;
    for (const DashboardSummary::Tile &tile : tiles) {
        gotValues.append(tile.value);
        gotChanges.append(tile.change);
        gotColors.append(tile.changeColor);
    }
    QCOMPARE(gotValues, values);
    QCOMPARE(gotChanges, changes);
    QCOMPARE(gotColors, colors);
    QCOMPARE(tiles[0].title, QStringLiteral("Total Revenue"));
}

// One decimal is kept below ten units and dropped when it is zero, so 1234 gives 1.2K, 1000 gives
// 1K and 12345 gives 12K. Rounding can carry into the next unit: 999999 must read 1M and not
// 1000K.
void DashboardFiguresTest::compactNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << 999.0 << "999";
    QTest::newRow("thousand") << 1000.0 << "1K";
    QTest::newRow("one decimal") << 1234.0 << "1.2K";
    QTest::newRow("half up") << 1250.0 << "1.3K";
    QTest::newRow("tens") << 12345.0 << "12K";
    QTest::newRow("hundreds") << 123456.0 << "123K";
    QTest::newRow("rounds to next unit") << 999999.0 << "1M";
    QTest::newRow("millions") << 1500000.0 << "1.5M";
    QTest::newRow("negative") << -1234.0 << "-1.2K";
    QTest::newRow("zero") << 0.0 << "0";
}

void DashboardFiguresTest::compactNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberHelper::compact(value), text);
}

void DashboardFiguresTest::revenueResults_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("points");
    QTest::addColumn<qint64>("total");
    // A local time, twenty minutes into the hour: the hour in progress gets its own point, so the
    // day's chart ends at 2PM.
    const QDateTime twoPm(QDate(2026, 3, 5), QTime(14, 20));
    // clang-format off
    QTest::newRow("today from the first hour with revenue") << int(RevenueRange::today) << twoPm
        << QByteArray(R"([{"hour":11,"revenueMinor":50000},{"hour":13,"revenue":700},{"hour":"16","revenue":90}])")
        << "11AM=500 12PM=0 1PM=700 2PM=0" << qint64(1200);
    // With no hour to start from, the series shrinks to the current hour and is never empty.
    QTest::newRow("today without revenue") << int(RevenueRange::today) << twoPm << QByteArray("[]")
        << "2PM=0" << qint64(0);
    // A row without a usable hour takes its index as the hour, so "x" in fourth place lands on
    // 3AM. Hour 30 is pulled back to 23. The total is 5 + 6 + 1 + 7 = 19.
    QTest::newRow("rows without hour at their position, hour 30 at 23")
        << int(RevenueRange::today) << QDateTime(QDate(2026, 3, 5), QTime(23, 5))
        << QByteArray(R"([{"revenue":5},{"revenue":"6"},{"hour":30,"revenue":7},{"hour":"x","revenue":1}])")
        << "12AM=5 1AM=6 2AM=0 3AM=1 4AM=0 5AM=0 6AM=0 7AM=0 8AM=0 9AM=0 10AM=0 11AM=0 12PM=0 1PM=0 2PM=0 "
           "3PM=0 4PM=0 5PM=0 6PM=0 7PM=0 8PM=0 9PM=0 10PM=0 11PM=7" << qint64(19);
    // 950 hundredths become 9.5 and round to 10, while plain "revenue" is taken as it is. Sunday 1
    // March lies before the week's Monday and is dropped; a null date falls back to the label.
    // 20:00 UTC on the 4th counts for Thursday, giving 950 + 3, which holds where the local clock
    // is at least four hours ahead of UTC.
    QTest::newRow("week: minor keys divide, rows out of range ignored") << int(RevenueRange::week) << twoPm
        << QByteArray(R"([{"date":"2026-03-02","revenueMinor":950},{"day":"2026-03-05","revenue":950},
                          {"date":"2026-03-01","revenue":99},{"date":null,"label":"2026-03-03","total":"12"},
                          {"date":"2026-03-04T20:00:00Z","revenue":3}])")
        << "Mon, 2 Mar=10 Tue, 3 Mar=12 Wed, 4 Mar=0 Thu, 5 Mar=953" << qint64(975);
    // Rows are laid out from Monday by position. Today is Thursday, so the fifth to seventh rows
    // would fall in the future and stay out of the total: 1 + 2 + 3 + 4 = 10.
    QTest::newRow("week of undated rows fills from Monday") << int(RevenueRange::week) << twoPm
        << QByteArray(R"([{"revenue":1},{"revenue":2},{"revenue":3},{"revenue":4},{"revenue":5},{"revenue":6},{"revenue":7}])")
        << "Mon, 2 Mar=1 Tue, 3 Mar=2 Wed, 4 Mar=3 Thu, 5 Mar=4" << qint64(10);
    // Filling by position applies when no row has a usable date. Here one does, so the undated row
    // and the one dated "bad" are both left out, and the total is 2.
    QTest::newRow("undated rows ignored when a date counted") << int(RevenueRange::week) << twoPm
        << QByteArray(R"([{"revenue":1},{"date":"2026-03-03","revenue":2},{"date":"bad","revenue":4}])")
        << "Mon, 2 Mar=0 Tue, 3 Mar=2 Wed, 4 Mar=0 Thu, 5 Mar=0" << qint64(2);
    QTest::newRow("monday has one point") << int(RevenueRange::week) << QDateTime(QDate(2026, 3, 2), QTime(9, 0))
        << QByteArray("[]") << "Mon, 2 Mar=0" << qint64(0);
    // The series starts on the 1st even without revenue there, and 250 hundredths round half up to
    // 3.
    QTest::newRow("month from the first") << int(RevenueRange::month) << QDateTime(QDate(2026, 2, 3), QTime(9, 0))
        << QByteArray(R"([{"date":"2026-02-02","totalRevenueMinor":250}])") << "1 Feb=0 2 Feb=3 3 Feb=0" << qint64(3);
    // clang-format on
}

void DashboardFiguresTest::revenueResults()
{
    QFETCH(int, range);
    QFETCH(QDateTime, now);
    QFETCH(QByteArray, rows);
    QFETCH(QString, points);
    QFETCH(qint64, total);
    // The range travels through the data table as an int and is cast back to the enum here.
    const RevenueResult result = DashboardRevenue::buildResult(RevenueRange(range), figuresRows(rows), now);
    QCOMPARE(pointsText(result), points);
    QCOMPARE(result.total, total);
    // The x of a point is its index, not its hour or day, so a series that starts at 11AM still
    // begins at 0.
    for (qsizetype i = 0; i < result.points.size(); ++i)
        QCOMPARE(result.points[i].x, double(i));
    QCOMPARE(result.label, DashboardRevenue::info(RevenueRange(range)).totalLabel);
}

void DashboardFiguresTest::londonWeekAcrossClockChange()
{
    // The clocks go forward on Sunday 29 March 2026 in London: the week keeps seven days and
    // each instant lands on its own local day.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/London");
    // The C library keeps its own copy of the zone, so changing the variable has to be followed by
    // this call.
    tzset();
    // Built after the switch, so that noon means noon in London.
    const QDateTime sunday(QDate(2026, 3, 29), QTime(12, 0));
    // 23:30 UTC on the 28th is still Saturday in London, and 00:30 UTC on the 29th is already
    // Sunday, half an hour before the clocks change. The bare date belongs to Monday as written.
    const RevenueResult result = DashboardRevenue::buildResult(
        RevenueRange::week,
        figuresRows(R"([{"date":"2026-03-28T23:30:00Z","revenue":1},{"date":"2026-03-29T00:30:00Z","revenue":2},
                        {"date":"2026-03-23","revenue":4}])"),
        sunday);
    // The zone goes back before the first comparison, because a failing one returns at once and
    // would leave later tests running on London time.
    qputenv("TZ", oldTz);
    tzset();
    QCOMPARE(result.points.size(), 7);
    QCOMPARE(pointsText(result), QStringLiteral("Mon, 23 Mar=4 Tue, 24 Mar=0 Wed, 25 Mar=0 Thu, 26 Mar=0 "
                                                "Fri, 27 Mar=0 Sat, 28 Mar=1 Sun, 29 Mar=2"));
}

void DashboardFiguresTest::chartRules()
{
    // The axis top follows the highest point and leaves headroom: 1240 is 1.55 times 800. The step
    // of 248 divides it into five.
    QCOMPARE(DashboardRevenue::yMax({{0, 800, {}}, {1, 10, {}}}), 1240.0);
    QCOMPARE(DashboardRevenue::yStep(1240), 248.0);
    // All-zero revenue still gets an axis of height 1, so the scale never has zero height.
    QCOMPARE(DashboardRevenue::yMax({{0, 0, {}}}), 1.0);
    QCOMPARE(DashboardRevenue::yStep(1), 1.0);
    // A top of 1000 is divided into four steps, where 1240 had five.
    QCOMPARE(DashboardRevenue::yStep(1000), 250.0);

    QList<int> monthLabels;
    // In a month every third day is labelled, and the last day as well, even when it directly
    // follows a labelled one, as 19 follows 18 here.
    for (int i = 0; i < 20; ++i) {
        if (DashboardRevenue::shouldShowLabel(RevenueRange::month, i, 20))
            monthLabels.append(i);
    }
    QCOMPARE(monthLabels, (QList<int>{0, 3, 6, 9, 12, 15, 18, 19}));
    // Eight hours is the limit at which the odd position 3 still gets its label; with nine hours
    // the labels are thinned out. A week of seven days has room for position 5 too.
    QVERIFY(DashboardRevenue::shouldShowLabel(RevenueRange::today, 3, 8));
    QVERIFY(!DashboardRevenue::shouldShowLabel(RevenueRange::today, 3, 9));
    QVERIFY(DashboardRevenue::shouldShowLabel(RevenueRange::week, 5, 7));

    // The same limit of eight hours decides between the thicker and the thinner line for today.
    QCOMPARE(DashboardRevenue::lineWidth(RevenueRange::today, 8), 4.0);
    QCOMPARE(DashboardRevenue::lineWidth(RevenueRange::today, 9), 3.5);
    QCOMPARE(DashboardRevenue::lineWidth(RevenueRange::month, 9), 3.0);
    // A single point has no line to be seen by, so it gets a dot; two points in a week do not.
    QVERIFY(DashboardRevenue::showDots(RevenueRange::week, 1));
    QVERIFY(!DashboardRevenue::showDots(RevenueRange::week, 2));
    QVERIFY(DashboardRevenue::showDots(RevenueRange::today, 8));
    // The month takes 48 per point and may grow past the 700 given. The short week is held within
    // bounds: 200 is raised to 320, and 2000 is cut to 1200.
    QCOMPARE(DashboardRevenue::chartWidth(RevenueRange::month, 31, 700), 31 * 48.0);
    QCOMPARE(DashboardRevenue::chartWidth(RevenueRange::week, 3, 200), 320.0);
    QCOMPARE(DashboardRevenue::chartWidth(RevenueRange::week, 3, 2000), 1200.0);
    // The flag asks for the short form, which keeps the part before the comma.
    QCOMPARE(DashboardRevenue::axisLabel(RevenueRange::week, QStringLiteral("Mon, 3 Mar"), true), QStringLiteral("Mon"));
    QCOMPARE(DashboardRevenue::axisLabel(RevenueRange::week, QStringLiteral("Mon, 3 Mar"), false),
             QStringLiteral("Mon, 3 Mar"));
    // The date is part of the key, so a cached chart is not found again on the next day. Month and
    // day are written without leading zeros.
    QCOMPARE(DashboardRevenue::cacheKey(QStringLiteral("b"), QStringLiteral("ALL"), RevenueRange::week, QDate(2026, 3, 5)),
             QStringLiteral("calendar-daily-v2|b|ALL|week|2026-3-5"));
}

void DashboardFiguresTest::categoryRows()
{
    // Rows whose revenue is zero, negative or unreadable are dropped, even when they carry units.
    // A blank or missing name becomes "Unknown", and two such rows are not merged. Units of 3.9
    // are cut to 3, and "x" gives 0.
    const SalesByCategoryResult result = DashboardInsights::buildSalesByCategory(figuresRows(R"([
        {"categoryName":"Drinks","revenueMinor":10050,"units":"7"},
        {"categoryName":"  ","revenueMinor":200000,"units":3.9},
        {"categoryName":"Zero","revenueMinor":0,"units":5},
        {"categoryName":"Refunds","revenueMinor":-500},
        {"categoryName":"Rice","revenueMinor":"abc"},
        {"revenueMinor":10049,"units":"x"}])"));
    QCOMPARE(result.total, 2000 + 101 + 100);
    // Sorted by revenue, highest first. 100.50 rounds up to 101, while 100.49 rounds down to 100.
    QCOMPARE(result.rows,
             (QList<CategoryRow>{{QStringLiteral("Unknown"), 2000, 3}, {QStringLiteral("Drinks"), 101, 7}, {QStringLiteral("Unknown"), 100, 0}}));
    // 101 of 2201 is 4.59 percent, shown as 5. A total of zero gives 0 instead of a division by
    // zero.
    QCOMPARE(DashboardInsights::sharePercent(101, 2201), 5);
    QCOMPARE(DashboardInsights::sharePercent(1, 0), 0);
    QCOMPARE(DashboardInsights::buildSalesByCategory({}).rows.size(), 0);
}

// The delta is raw JSON pasted into the row, so quotes inside it decide whether the value is sent
// as a number or as text.
void DashboardFiguresTest::sellerRows_data()
{
    QTest::addColumn<QByteArray>("delta");
    QTest::addColumn<QString>("text");
    QTest::newRow("number rounds half away") << QByteArray("12.5") << "+13%";
    QTest::newRow("negative number") << QByteArray("-2.5") << "-3%";
    QTest::newRow("integer text") << QByteArray("\"-3\"") << "-3%";
    // Text must be a whole number here, so "4.5" counts as no change, unlike the percentages on
    // the tiles.
    QTest::newRow("decimal text") << QByteArray("\"4.5\"") << "+0%";
    // A null byte array tells the test to leave the key out of the row altogether.
    QTest::newRow("missing") << QByteArray() << "+0%";
}

void DashboardFiguresTest::sellerRows()
{
    QFETCH(QByteArray, delta);
    QFETCH(QString, text);
    const QByteArray row = delta.isNull() ? QByteArray(R"({"itemName":"Naan\nGarlic","units":4,"revenueMinor":150})")
                                          : R"({"itemName":"Naan","units":4,"revenueMinor":150,"unitsDeltaPct":)" + delta + '}';
    const QList<TopSellerRow> rows = DashboardInsights::buildTopSellers(figuresRows('[' + row + ']'));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(DashboardInsights::unitsChangeText(rows[0].unitsChange), text);
    // 150 hundredths are 1.5 and round up to 2.
    QCOMPARE(rows[0].revenue, 2);

    // Only the first ten, in the answer's order.
    QByteArrayList many;
    // Units rise from 0 to 11, so sorting by units would put i11 first. Expecting i0 to i9 shows
    // that the given order is kept and the tail is cut.
    for (int i = 0; i < 12; ++i)
        many.append(R"({"itemName":"i)" + QByteArray::number(i) + R"(","units":)" + QByteArray::number(i) + '}');
    const QList<TopSellerRow> ten = DashboardInsights::buildTopSellers(figuresRows('[' + many.join(',') + ']'));
    QCOMPARE(ten.size(), 10);
    QCOMPARE(ten.first().name, QStringLiteral("i0"));
    QCOMPARE(ten.last().name, QStringLiteral("i9"));
}

KORVELIN_TEST(DashboardFiguresTest)
#include "dashboard_figures_test.moc"
