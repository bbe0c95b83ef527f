/*
 * Checks the rules behind the deliveries overview by calling them directly, with no widget on
 * screen. Fake page readers carry built rider rows through the snapshot loader, and the snapshot
 * then goes to the sorting, filtering and counting rules. Layout and text rules run from data
 * tables instead. The map checks bypass the snapshot and pass rows straight on, so those rows must
 * already be in the wanted order. A position out of range is treated like a missing one, yet its
 * rider still counts in the total.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "screen_models/deliveries/delivery_overview_rules.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "services/delivery_overview_snapshot.h"

#include <QTest>

namespace {

using namespace delivery::overview;

// Takes the list by value because a coroutine keeps its parameters in its own frame, so the rows
// stay alive even if the caller's list is gone before the task ends. No rows means zero pages, not
// one empty page.
QCoro::Task<AdminDataPage> overviewRulesPage(QList<bj::object> items)
{
    AdminDataPage page;
    // Counted before the move below, after which the list can't be relied on to hold its rows.
    page.totalElements = items.size();
    page.totalPages = items.isEmpty() ? 0 : 1;
    page.items = std::move(items);
    co_return page;
}

// A snapshot of these active riders with their active assignments ("activeAssignmentCount"
// of a rider row is the number of its orders in the assigned queue) and no cash.
DeliveryOverviewSnapshot overviewRulesSnapshot(const QList<bj::object> &riders)
{
    // Makes the queue match the riders: r2 with "active" 2 gets orders o-r2-0 and o-r2-1, a rider
    // with 0 gets none. Rows passed in need that integer key, which overviewRulesRider writes.
    QList<bj::object> assigned;
    for (const bj::object &rider : riders) {
        for (qint64 n = 0; n < rider.at("active").as_int64(); ++n) {
            bj::object order;
            order["orderId"] = jstr(QStringLiteral("o-%1-%2").arg(delivery::rows::riderKey(rider)).arg(n));
            order["riderId"] = rider.at("riderId");
            order["status"] = "ASSIGNED";
            assigned.append(order);
        }
    }
    // The readers ignore the page number, and their lambdas own copies of the lists, so the load
    // holds no reference to these locals.
    DeliveryOverviewSnapshot::PageReader none = [](int) { return overviewRulesPage({}); };
    DeliveryOverviewSnapshot::PageReader queue = [assigned](int) { return overviewRulesPage(assigned); };
    DeliveryOverviewSnapshot::PageReader active = [riders](int) { return overviewRulesPage(riders); };
    return runTask(DeliveryOverviewSnapshot::load(queue, none, active));
}

// Without a position both coordinate keys are left out. A given pair is stored unchecked, so tests
// can pass unusable values such as latitude 91.
bj::object overviewRulesRider(int i, int active, std::optional<std::pair<double, double>> at,
                              const char *status = "AVAILABLE")
{
    bj::object row;
    row["riderId"] = jstr(QStringLiteral("r%1").arg(i));
    row["fullName"] = jstr(QStringLiteral("Rider %1").arg(i));
    row["availabilityStatus"] = status;
    row["active"] = active;
    row["activeAssignmentCount"] = active;
    if (at) {
        row["lat"] = at->first;
        row["lng"] = at->second;
    }
    return row;
}

QStringList overviewRulesKeys(const QList<bj::object> &rows)
{
    QStringList keys;
    for (const bj::object &row : rows)
        keys.append(delivery::rows::riderKey(row));
    return keys;
}

} // namespace

// The deliveries overview's rules: rows and figures, the card's columns and icons, the map
// panel's height, the branch position, the centre, markers and pin strip.
class DeliveryOverviewRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The limits follow from a smallest tile and gaps of 8: five tiles of 146 with four gaps need
    // 5 * 146 + 32 = 762. Text scale enlarges the tile but not the gap, so at 1.5 the limit is 5 *
    // 219 + 32 = 1127.
    void metricColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("icons");
        // clang-format off
        QTest::newRow("five at 762") << 762.0 << 1.0 << 5 << false;  // tiles 146 wide
        // Falling to three columns widens the tiles to (761.9 - 16) / 3, about 248, so the icon
        // shows although the card is narrower.
        QTest::newRow("three below 762") << 761.9 << 1.0 << 3 << true;
        QTest::newRow("five, icons from 852") << 852.0 << 1.0 << 5 << true;  // tiles 164
        QTest::newRow("three at 424") << 424.0 << 1.0 << 3 << false;
        QTest::newRow("two below 424") << 423.0 << 1.0 << 2 << true;
        QTest::newRow("two at 260") << 260.0 << 1.0 << 2 << false;
        QTest::newRow("one below 260") << 259.0 << 1.0 << 1 << true;
        QTest::newRow("scale 1.5: three at 1126") << 1126.0 << 1.5 << 3 << true;
        QTest::newRow("scale 1.5: five at 1127") << 1127.0 << 1.5 << 5 << false;
        // Two columns start at 260, which means tiles of 126; at scale 2 they need 2 * 252 + 8 =
        // 512, one more than this width.
        QTest::newRow("scale 2: one at 511") << 511.0 << 2.0 << 1 << true;
        // clang-format on
    }
    void metricColumns()
    {
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(int, columns);
        QFETCH(bool, icons);
        // Qualified because the slot has the same name and would hide the function here.
        QCOMPARE(delivery::overview::metricColumns(width, scale), columns);
        QCOMPARE(metricTileShowsIcon(metricTileWidth(width, columns), scale), icons);
    }

    // The panel takes what the viewport leaves, but not less than a minimum: 1000 - 150 - 50 gives
    // 800, while 600 leaves 400 and is raised to 460.
    void panelHeight_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("viewport");
        QTest::addColumn<double>("height");
        QTest::newRow("rest of a tall viewport") << false << 1.0 << 1000.0 << 800.0;
        QTest::newRow("wide minimum") << false << 1.0 << 600.0 << 460.0;
        QTest::newRow("compact minimum") << true << 1.0 << 300.0 << 330.0;
        // Doubling the text scale lifts the minimum from 460 to 580, not to 920; the 500 left by
        // the viewport is below it.
        QTest::newRow("minimum grows with text") << false << 2.0 << 700.0 << 580.0;
    }
    void panelHeight()
    {
        QFETCH(bool, compact);
        QFETCH(double, scale);
        QFETCH(double, viewport);
        QFETCH(double, height);
        // 150 scrolled before the panel, 50 of bottom padding.
        QCOMPARE(mapPanelHeight(compact, scale, viewport, 150, 50), height);
    }

    void positionsAndTexts_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("distance whole") << "distance" << R"({"totalDistanceKm":12.0})" << "12";
        QTest::newRow("distance rounds") << "distance" << R"({"distanceKm":3.46})" << "3.5";
        // A missing distance reads "0.0" while a stored zero reads "0", so the two cases stay
        // apart.
        QTest::newRow("distance none") << "distance" << R"({})" << "0.0";
        QTest::newRow("distance zero") << "distance" << R"({"routeKm":0})" << "0";
        QTest::newRow("distance text") << "distance" << R"({"totalDistanceKm":"7.26"})" << "7.3";
        QTest::newRow("completed first key") << "completed" << R"({"deliveredOrdersCount":4,"completedOrders":9})" << "4";
        QTest::newRow("completed later key") << "completed" << R"({"completedOrders":"9"})" << "9";
        QTest::newRow("completed none") << "completed" << R"({})" << "0";
        QTest::newRow("branch set") << "branch" << "31.52,74.35" << "31.520000,74.350000";
        QTest::newRow("branch unset") << "branch" << "0,0" << "none";
        // Zero is matched with a tolerance, and both coordinates must be near it to count as
        // unset; the equator row below, with a real longitude, stays a position.
        QTest::newRow("branch near zero") << "branch" << "0.0000005,-0.0000005" << "none";
        QTest::newRow("branch on the equator") << "branch" << "0,74.35" << "0.000000,74.350000";
        QTest::newRow("branch latitude out") << "branch" << "91,74" << "none";
        QTest::newRow("branch longitude out") << "branch" << "31,181" << "none";
        // clang-format on
    }
    void positionsAndTexts()
    {
        QFETCH(QString, rule);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QString actual;
        if (rule == u"distance") {
            actual = distanceKm(object(input.toUtf8()));
        } else if (rule == u"completed") {
            actual = QString::number(completedDeliveries(object(input.toUtf8())));
        } else {
            const QStringList parts = input.split(u',');
            const std::optional<GeoPoint> at
                = branchLatLng(BranchPin{QStringLiteral("b1"), QStringLiteral("Gulberg"), parts[0].toDouble(), parts[1].toDouble()});
            actual = at ? QString::number(at->latitude(), 'f', 6) + u',' + QString::number(at->longitude(), 'f', 6)
                        : QStringLiteral("none");
        }
        QCOMPARE(actual, expected);
    }

    // Rows most active first (ties in their order); figures; unusable positions neither
    // counted as live nor drawn.
    void rowsAndFigures()
    {
        // Riders 3 and 5 have one coordinate out of range and rider 4 has none. The active counts
        // 0, 2, 0, 2, 1 contain ties, which show that equal rows keep their order.
        const DeliveryOverviewSnapshot snapshot = overviewRulesSnapshot({
            overviewRulesRider(1, 0, std::pair(31.50, 74.30)),
            overviewRulesRider(2, 2, std::pair(31.51, 74.31), "ON_DELIVERY"),
            overviewRulesRider(3, 0, std::pair(91.0, 74.30), "ON_BREAK"),
            overviewRulesRider(4, 2, std::nullopt, "ON_DELIVERY"),
            overviewRulesRider(5, 1, std::pair(31.52, 181.0)),
        });
        // Passed beside the snapshot, not in it, so it is added after the snapshot's rows. Its
        // lower-case status must still count as on delivery.
        bj::object liveOnly = overviewRulesRider(6, 0, std::pair(31.53, 74.33), "on_delivery");
        const QList<bj::object> list = riderRows(snapshot, {liveOnly});
        QCOMPARE(overviewRulesKeys(list), (QStringList{"r2", "r4", "r5", "r1", "r3", "r6"}));
        QCOMPARE(overviewRulesKeys(located(list)), (QStringList{"r2", "r1", "r6"}));
        // Six riders, three with a usable position (r1, r2, r6), two available (r1, r5), three on
        // delivery (r2, r4, r6). The amount is in hundredths, so 1250 reads 12.5.
        const Figures expected{6, 3, 2, 3, QStringLiteral("PKR 12.5")};
        QCOMPARE(figures(list, 1250), expected);
        QCOMPARE(figures({}, 0), (Figures{0, 0, 0, 0, QStringLiteral("PKR 0")}));
    }

    // Markers: the branch first, then at most 16 riders numbered from 1 in row order; fitting
    // only with more than one marker; the centre and zoom; a strip of at most 8.
    void mapContents()
    {
        const BranchPin branch{QStringLiteral("b1"), QStringLiteral("Gulberg"), 31.52, 74.35};
        QList<bj::object> twenty;
        for (int i = 0; i < 20; ++i)
            twenty.append(overviewRulesRider(i, 20 - i, std::pair(31.5 + i * 0.001, 74.3), i % 2 ? "ON_DELIVERY" : "AVAILABLE"));
        QString selected;
        const QList<DesktopMapMarker> markers
            = mapMarkers(twenty, branch, false, [&selected](const bj::object &row) { selected = delivery::rows::riderKey(row); });
        // One branch plus the cap of 16 riders; r16 to r19 get no marker.
        QCOMPARE(markers.size(), 17);
        QCOMPARE(markers.first().type, QStringLiteral("BRANCH"));
        QCOMPARE(markers.first().label, QStringLiteral("Gulberg"));
        QCOMPARE(markers.first().size, 36.0);
        QCOMPARE(markers.first().color, QRgb(0xFFFFC107));
        QCOMPARE(markers.at(1).label, QStringLiteral("1"));
        QCOMPARE(markers.at(1).id, QStringLiteral("r0"));
        QCOMPARE(markers.last().label, QStringLiteral("16"));
        QCOMPARE(markers.at(2).color, QRgb(delivery::rows::statusColor(QStringLiteral("ON_DELIVERY"))));
        // The branch holds index 0, so index 3 is the third rider, r2. The handler writes to a
        // local by reference and may run only within this slot.
        markers.at(3).onTap();
        QCOMPARE(selected, QStringLiteral("r2"));
        QVERIFY(mapFits(markers));
        QCOMPARE(overviewRulesKeys(pinStrip(twenty)).size(), 8);
        // The centre is the first rider, not the branch at 31.52 nor the riders' mean latitude of
        // 31.5095.
        QCOMPARE(mapCentre(twenty, branchLatLng(branch)), GeoPoint(31.5, 74.3));
        QCOMPARE(mapZoom(true), 14);

        // One rider, no branch position: one marker, no fitting, centred on the rider.
        const QList<bj::object> one{overviewRulesRider(1, 0, std::pair(24.86, 67.0))};
        // A pin at 0, 0 counts as unset, so the single marker is the rider although a BranchPin is
        // passed.
        const QList<DesktopMapMarker> single = mapMarkers(one, BranchPin{QStringLiteral("b0"), QString(), 0, 0}, true);
        QCOMPARE(single.size(), 1);
        QCOMPARE(single.first().size, 29.0);
        QVERIFY(!mapFits(single));
        QCOMPARE(mapCentre(one, std::nullopt), GeoPoint(24.86, 67.0));

        // Nobody located: the branch alone at zoom 13, or the fallback point without it.
        QCOMPARE(mapMarkers({}, branch, true).size(), 1);
        QCOMPARE(mapCentre({}, branchLatLng(branch)), GeoPoint(31.52, 74.35));
        QCOMPARE(mapCentre({}, std::nullopt), GeoPoint(33.598957, 73.017912));
        QCOMPARE(mapZoom(false), 13);
        QVERIFY(mapMarkers({}, std::nullopt, false).isEmpty());
    }
};

KORVELIN_TEST(DeliveryOverviewRulesTest)
#include "delivery_overview_rules_test.moc"
