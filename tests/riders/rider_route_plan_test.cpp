/*
 * Tests how a rider's recorded trail and activity log become a route on a map. Location rows are
 * cut into segments, log entries are built into trips and event markers within a time window, and
 * the two are combined into coloured lines and map inputs. Further tests play the trail back point
 * by point on a fake clock and load the log page by page through a scripted fetch. Helpers build
 * entries and rows around one fixed UTC day, so times in the tables can be read as plain hours and
 * minutes. In the trails built here, points and rows run in parallel: index i of one belongs to
 * index i of the other.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "platform/fake_clock.h"
#include "screen_models/rider_tracking/rider_order_routes.h"
#include "screen_models/rider_tracking/rider_route_activity_loader.h"
#include "screen_models/rider_tracking/rider_route_desktop_map.h"
#include "screen_models/rider_tracking/rider_route_geometry.h"

#include <QTest>

// Lets lists of entries travel through a Qt Test data column. The macro has to stand at global
// scope, hence its place before the unnamed namespace.
Q_DECLARE_METATYPE(RiderTimelineEntry)

namespace {

const QDate kRouteDay(2024, 3, 5);

// dayOffset moves whole days: -1 is the day before, and routeAt(0, 0, 1) is the midnight that
// closes the window used by the plans.
QDateTime routeAt(int hour, int minute, int dayOffset = 0)
{
    return QDateTime(kRouteDay.addDays(dayOffset), QTime(hour, minute), Qt::UTC);
}

QList<bj::object> routeRows(const QByteArray &json)
{
    QList<bj::object> rows;
    // Held in a named variable because the loop walks an array that this value owns.
    const bj::value parsed = ::json(json);
    for (const bj::value &row : parsed.as_array())
        rows.append(row.as_object());
    return rows;
}

// Filled by position in the tables below, so the order of the fields matters; a new one belongs at
// the end, with a default.
struct RouteEntryFields {
    QString id;
    QString type;
    QDateTime at;
    QString order;
    QString assignment;
    // False leaves the location out, as for an entry recorded without a position.
    bool located = true;
    // Shared by default, so a return closes trips unless a row names another branch.
    QString branch = QStringLiteral("br-1");
};

RiderTimelineEntry routeEntry(const RouteEntryFields &fields)
{
    RiderTimelineEntry entry;
    entry.id = fields.id;
    entry.type = fields.type;
    entry.occurredAt = fields.at;
    // An empty order leaves both optional fields unset instead of holding an empty text. The
    // number is the id in capitals: order "a" shows up as "#A" in labels.
    if (!fields.order.isEmpty()) {
        entry.orderId = fields.order;
        entry.orderNumber = fields.order.toUpper();
    }
    if (!fields.assignment.isEmpty())
        entry.assignmentId = fields.assignment;
    entry.branchId = fields.branch;
    entry.branchName = QStringLiteral("Clifton");
    if (fields.located) {
        RiderTimelineLocation location;
        location.latitude = 24.8;
        location.longitude = 67.03;
        location.capturedAt = fields.at;
        entry.location = location;
    }
    return entry;
}

// The worked day: trail points every minute from 10:00 to 11:10; A and B carried together.
struct WorkedDay {
    // The index equals the minutes after 10:00, so point 20 was recorded at 10:20.
    QList<GeoPoint> points;
    QList<bj::object> rows;
    RiderOrderRoutePlan plan;
};

WorkedDay workedDay()
{
    WorkedDay day;
    // Inclusive, giving 71 points. The latitude differs at each step, which routeLineText needs in
    // order to map a point back to its index.
    for (int m = 0; m <= 70; ++m) {
        day.points.append(GeoPoint(24.8 + m * 0.001, 67.0));
        bj::object row;
        row["capturedAt"] = jstr(routeAt(10, 0).addSecs(m * 60).toString(Qt::ISODate));
        day.rows.append(row);
    }
    // The return names neither order nor assignment; it shares the branch of both dispatches and
    // therefore ends both trips.
    const QList<RiderTimelineEntry> entries{
        routeEntry({"d-a", "ORDER_DISPATCHED", routeAt(10, 0), "a", "as-a"}),
        routeEntry({"d-b", "ORDER_DISPATCHED", routeAt(10, 5), "b", "as-b"}),
        routeEntry({"x-a", "ORDER_DELIVERED", routeAt(10, 20), "a", "as-a"}),
        routeEntry({"x-b", "ORDER_DELIVERED", routeAt(10, 40), "b", "as-b"}),
        routeEntry({"ret", "RETURNED_TO_RESTAURANT", routeAt(10, 55), {}, {}}),
    };
    // The window runs from midnight to midnight of the route day.
    day.plan = RiderOrderRoutePlan::build(entries, routeAt(0, 0), routeAt(0, 0, 1));
    return day;
}

QString routeLineText(const MapPolylineData &line, const QList<GeoPoint> &points)
{
    // Looks for the first equal point, so it gives a true index only on trails without repeated
    // points. A line from point 5 to point 55 with width 9 reads "order-route-1 w9 5-55".
    const int first = int(points.indexOf(line.points.first()));
    const int last = int(points.indexOf(line.points.last()));
    return QStringLiteral("%1 w%2 %3-%4").arg(line.id).arg(line.width).arg(first).arg(last);
}

QCoro::Task<RiderTimelinePage> routePage(QByteArray json, int status)
{
    // Being inside a coroutine, the throw does not leave this call; it is kept in the task and
    // comes out where the task is awaited, as a failed request would.
    if (status != 200)
        throw AdminApiException(QStringLiteral("Gone"), status);
    co_return RiderTimelinePage::fromJson(::object(json));
}

QByteArray routePageJson(const QStringList &ids, const QString &next)
{
    QStringList items;
    // The entries differ in nothing but their id, which is all the loader test compares.
    for (const QString &id : ids)
        items.append(QStringLiteral(R"({"id":"%1","type":"ORDER_DISPATCHED","riderId":"r","source":"APP","correlationId":"c","causalOrder":1,"occurredAt":"2024-03-05T10:00:00Z","recordedAt":"2024-03-05T10:00:00Z"})").arg(id));
    // An empty cursor makes the last page: hasMore is false and the nextCursor key is left out.
    // With "c1" the page ends in hasMore true and nextCursor "c1".
    return QStringLiteral(R"({"items":[%1],"hasMore":%2%3})")
        .arg(items.join(u','), next.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"),
             next.isEmpty() ? QString() : QStringLiteral(R"(,"nextCursor":"%1")").arg(next))
        .toUtf8();
}

} // namespace

class RiderRoutePlanTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void segmentStarts_data()
    {
        QTest::addColumn<QByteArray>("rows");
        // Holds the indices that open a new segment; index 0 is never listed, although the first
        // segment begins there. In the first row, 10:00:00 to 10:05:00 is 300 s and stays
        // together, while 10:05:00 to 10:10:01 is 301 s, so index 2 is listed.
        QTest::addColumn<QList<int>>("starts");
        // clang-format off
        QTest::newRow("300 s stays, 301 s splits") << QByteArray(R"([{"capturedAt":"2024-03-05T10:00:00Z"},{"capturedAt":"2024-03-05T10:05:00Z"},{"capturedAt":"2024-03-05T10:10:01Z"}])") << QList<int>{2};
        // One second backwards is enough to split, however small the step.
        QTest::newRow("time going back") << QByteArray(R"([{"capturedAt":"2024-03-05T10:00:00Z"},{"capturedAt":"2024-03-05T09:59:59Z"}])") << QList<int>{1};
        // The middle row has createdAt alone, which does not count as a time here. Neither the
        // step into it nor the step out of it can be measured, so both split, although the stamps
        // lie 10 s apart.
        QTest::newRow("missing time splits twice") << QByteArray(R"([{"capturedAt":"2024-03-05T10:00:00Z"},{"createdAt":"2024-03-05T10:00:10Z"},{"capturedAt":"2024-03-05T10:00:20Z"}])") << QList<int>{1, 2};
        // A text that cannot be read as a time acts like a missing one and splits at the row after
        // it.
        QTest::newRow("unreadable time") << QByteArray(R"([{"capturedAt":"bad"},{"capturedAt":"2024-03-05T10:00:20Z"}])") << QList<int>{1};
        // All steps are 10 s, so the times split nothing. The marker counts as the JSON value
        // true, not as the text "true".
        QTest::newRow("boolean marker splits, text does not") << QByteArray(R"([{"capturedAt":"2024-03-05T10:00:00Z"},{"capturedAt":"2024-03-05T10:00:10Z","segmentStart":"true"},{"capturedAt":"2024-03-05T10:00:20Z","segmentStart":true}])") << QList<int>{2};
        // 15:00 at +05:00 is 10:00 UTC, one minute before the second row. Comparing the clock
        // readings instead would look like a step back of almost five hours.
        QTest::newRow("offsets compared as instants") << QByteArray(R"([{"capturedAt":"2024-03-05T15:00:00+05:00"},{"capturedAt":"2024-03-05T10:01:00Z"}])") << QList<int>{};
        // clang-format on
    }
    void segmentStarts()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QList<int>, starts);
        const QSet<int> found = riderRouteSegmentStarts(routeRows(rows));
        // Compared as sets, since the order in which the starts are found does not matter.
        QCOMPARE(found, QSet<int>(starts.begin(), starts.end()));
    }

    void splitAndCaptureTime()
    {
        QCOMPARE(splitRiderRoute({}, {}).size(), 0);
        const GeoPoint a(1, 1), b(2, 2), c(3, 3), d(4, 4), e(5, 5);
        // A lone point stays as a piece of its own, although no line can be drawn from it.
        QCOMPARE(splitRiderRoute({a}, {}), (QList<QList<GeoPoint>>{{a}}));
        // Each start index begins a new piece: a and b before 2, c alone from 2 to 3, then d and
        // e.
        QCOMPARE(splitRiderRoute({a, b, c, d, e}, {2, 3}), (QList<QList<GeoPoint>>{{a, b}, {c}, {d, e}}));
        // The first present key decides, even when it does not read.
        const QList<bj::object> rows = routeRows(
            R"([{"capturedAt":"bad","createdAt":"2024-03-05T10:00:00Z"},{"capturedAt":null,"timestamp":"2024-03-05T10:00:00Z"},{"recordedAt":5}])");
        // The createdAt in this row is readable but is not used, because capturedAt is present. A
        // null, as in the next row, counts as absent and lets timestamp answer.
        QVERIFY(!riderRouteCapturedAt(rows.at(0)));
        QCOMPARE(riderRouteCapturedAt(rows.at(1)).value_or(QDateTime()), routeAt(10, 0));
        // A number is not accepted as a time.
        QVERIFY(!riderRouteCapturedAt(rows.at(2)));
    }

    void colors()
    {
        const auto first = riderOrderColors({QStringLiteral("abc")});
        QCOMPARE(first.first().second, QRgb(0xFFDB2777));
        // "abc" and "abm" both land on slot 4: the second moves on to slot 5.
        const auto pair = riderOrderColors({QStringLiteral("abc"), QStringLiteral("abm")});
        // Results keep the order of the input, so index 1 is "abm". The order matters: the earlier
        // order holds the contested slot and the later one moves.
        QCOMPARE(pair.at(1).second, QRgb(0xFF4F46E5));
        // One more order than the palette has colours, so one of them has to get a colour from
        // outside it.
        QStringList eleven;
        for (int i = 0; i < 11; ++i)
            eleven.append(QStringLiteral("order-%1").arg(i));
        const auto many = riderOrderColors(eleven);
        QSet<QRgb> distinct;
        int palette = 0;
        const QSet<QRgb> paletteColors{0xFF7C3AED, 0xFF2563EB, 0xFF0F766E, 0xFFEA580C, 0xFFDB2777,
                                       0xFF4F46E5, 0xFF4D7C0F, 0xFF0891B2, 0xFF9333EA, 0xFFB45309};
        for (const auto &[key, color] : many) {
            distinct.insert(color);
            palette += paletteColors.contains(color) ? 1 : 0;
            // The extra colour must be opaque too, like the palette.
            QCOMPARE(qAlpha(color), 255);
        }
        // Eleven different colours with ten from the palette: the palette is used up before
        // another colour is made, and none is shared.
        QCOMPARE(distinct.size(), 11);
        QCOMPARE(palette, 10);
    }

    // The worked example: two orders carried together, delivered in turn, one return.
    void workedExample()
    {
        const WorkedDay day = workedDay();
        QCOMPARE(day.plan.trips().size(), 2);
        // A trip lasts until the rider is back, not until the delivery: order A was delivered at
        // 10:20 and its trip still ends at 10:55.
        QCOMPARE(day.plan.trips().at(0).endTime.value_or(QDateTime()), routeAt(10, 55));
        QCOMPARE(day.plan.trips().at(1).endTime.value_or(QDateTime()), routeAt(10, 55));
        QStringList lines;
        // Passing the full size reveals the whole trail, with no forced breaks.
        for (const MapPolylineData &line : day.plan.lines(day.points, day.rows, {}, int(day.points.size())))
            lines.append(routeLineText(line, day.points));
        // Checked apart from the rest because its place counts. Over 5-55 both orders are carried,
        // so there are two lines, and the wide one must come first for the narrow one to lie on
        // top of it when drawn in list order.
        QCOMPARE(lines.first(), QStringLiteral("order-route-1 w9 5-55"));
        lines.removeFirst();
        // The order of the remaining lines is not part of the test, so they are sorted before
        // comparing.
        std::sort(lines.begin(), lines.end());
        // 0-5 is order A alone, the second 5-55 is the narrow line of the shared stretch, and
        // 55-70 comes after the return, when no trip is running but the trail is still drawn.
        QCOMPARE(lines, (QStringList{QStringLiteral("order-route-0 w5 0-5"), QStringLiteral("order-route-2 w5 5-55"), QStringLiteral("order-route-3 w5 55-70")}));
        QStringList labels;
        for (const RiderOrderMapEvent &event : day.plan.events())
            labels.append(event.label);
        // The two dispatches add no markers; the deliveries and the confirmed return do.
        QCOMPARE(labels, (QStringList{QStringLiteral("Client · Order #A delivered"), QStringLiteral("Client · Order #B delivered"), QStringLiteral("Clifton · confirmed return")}));
        // A delivery takes the colour of its trip, while the return, which ended two trips here,
        // has a colour of its own.
        QCOMPARE(day.plan.events().at(0).color, day.plan.trips().at(0).color());
        QCOMPARE(day.plan.events().at(2).color, QRgb(0xFF15803D));

        // Visible events follow the reveal; lines need two points.
        QCOMPARE(day.plan.visibleEvents(day.rows, 0).size(), 0);
        // A count of 21 reveals indices 0 to 20, so the newest visible row is the one from 10:20;
        // the delivery at that same minute already counts.
        QCOMPARE(day.plan.visibleEvents(day.rows, 21).size(), 1); // 10:20 reached
        QCOMPARE(day.plan.visibleEvents(day.rows, 41).size(), 2);
        // A count beyond the 71 rows is accepted and acts like the full trail.
        QCOMPARE(day.plan.visibleEvents(day.rows, 500).size(), 3);
        QCOMPARE(day.plan.lines(day.points, day.rows, {}, 1).size(), 0);
        QCOMPARE(day.plan.lines(day.points, day.rows, {}, 0).size(), 0);
        // A break stops lines at the gap.
        QCOMPARE(day.plan.lines(day.points, day.rows, {3}, 6).size(), 2);
    }

    void tripRules_data()
    {
        QTest::addColumn<QList<RiderTimelineEntry>>("entries");
        // One text per trip: the id of its dispatch entry, then its end time or "open". In the
        // first row the second dispatch names another order but the same assignment, so it joins
        // the running trip and "1 open" is all that remains.
        QTest::addColumn<QStringList>("trips");
        QTest::addColumn<int>("events");
        const auto e = [](RouteEntryFields fields) { return routeEntry(fields); };
        // clang-format off
        QTest::newRow("dispatch of a running order (assignment)") << QList<RiderTimelineEntry>{
            e({"1", "ORDER_DISPATCHED", routeAt(10, 0), "o", "as"}), e({"2", "ORDER_DISPATCHED", routeAt(10, 1), "o2", "as"})}
            << QStringList{"1 open"} << 0;
        // The second entry has no assignment to compare, so the order id decides that this is the
        // same trip.
        QTest::newRow("dispatch of a running order (order id, one side without assignment)") << QList<RiderTimelineEntry>{
            e({"1", "ORDER_DISPATCHED", routeAt(10, 0), "o", "as"}), e({"2", "ORDER_DISPATCHED", routeAt(10, 1), "o", {}})}
            << QStringList{"1 open"} << 0;
        // The first trip is closed by the new dispatch at 10:20, not by its delivery at 10:10. The
        // delivery gives the single marker.
        QTest::newRow("redispatch after delivery is a new trip") << QList<RiderTimelineEntry>{
            e({"1", "ORDER_DISPATCHED", routeAt(10, 0), "o", {}}), e({"2", "ORDER_DELIVERED", routeAt(10, 10), "o", {}}),
            e({"3", "ORDER_DISPATCHED", routeAt(10, 20), "o", {}})}
            << QStringList{"1 10:20", "3 open"} << 1;
        // The trip for "old" ended at 22:00 the day before and never touches the window. "late"
        // left at 23:00 and has no end, so it reaches into the day and stays. Yesterday's delivery
        // gives no marker.
        QTest::newRow("ended before the window is dropped, running from yesterday kept") << QList<RiderTimelineEntry>{
            e({"1", "ORDER_DISPATCHED", routeAt(21, 0, -1), "old", {}}), e({"2", "ORDER_DELIVERED", routeAt(21, 30, -1), "old", {}}),
            e({"3", "RETURNED_TO_RESTAURANT", routeAt(22, 0, -1), {}, {}}), e({"4", "ORDER_DISPATCHED", routeAt(23, 0, -1), "late", {}})}
            << QStringList{"4 open"} << 0;
        // The two cases differ on purpose: a delivery is worth showing without its trip, but a
        // return gets a marker when it ended at least one trip.
        QTest::newRow("delivery without trip still marks, return ending nothing does not") << QList<RiderTimelineEntry>{
            e({"1", "ORDER_DELIVERED", routeAt(10, 0), "x", {}}), e({"2", "RETURNED_TO_RESTAURANT", routeAt(10, 10), {}, {}})}
            << QStringList{} << 1;
        // The trip belongs to br-1, so the return at br-2 neither ends it nor adds a marker. The
        // end of the shift closes it at 10:30 without needing a matching order or branch.
        QTest::newRow("return in another branch keeps the trip; shift end closes it") << QList<RiderTimelineEntry>{
            e({"1", "ORDER_DISPATCHED", routeAt(10, 0), "o", {}}), e({"2", "ORDER_DELIVERED", routeAt(10, 10), "o", {}}),
            e({"3", "RETURNED_TO_RESTAURANT", routeAt(10, 20), {}, {}, true, "br-2"}), e({"4", "SHIFT_ENDED", routeAt(10, 30), {}, {}})}
            << QStringList{"1 10:30"} << 1;
        // The second entry with id "1" would close the trip at 10:20 but is skipped as a repeat.
        // The last one falls exactly on the end of the window, which is no longer part of it, so
        // the trip stays open.
        QTest::newRow("no location: no marker; repeated id and window end ignored") << QList<RiderTimelineEntry>{
            e({"1", "ORDER_DISPATCHED", routeAt(10, 0), "o", {}}), e({"2", "ORDER_DELIVERED", routeAt(10, 10), "o", {}, false}),
            e({"1", "SHIFT_ENDED", routeAt(10, 20), {}, {}}), e({"5", "SHIFT_ENDED", routeAt(0, 0, 1), {}, {}})}
            << QStringList{"1 open"} << 0;
        // clang-format on
    }
    void tripRules()
    {
        QFETCH(QList<RiderTimelineEntry>, entries);
        QFETCH(QStringList, trips);
        QFETCH(int, events);
        const RiderOrderRoutePlan plan = RiderOrderRoutePlan::build(entries, routeAt(0, 0), routeAt(0, 0, 1));
        QStringList found;
        for (const RiderOrderTrip &trip : plan.trips())
            found.append(trip.dispatchEvent.id + u' '
                         + (trip.endTime ? trip.endTime->toUTC().toString(QStringLiteral("HH:mm")) : QStringLiteral("open")));
        // Compares the order as well: trips are listed by dispatch time.
        QCOMPARE(found, trips);
        QCOMPARE(plan.events().size(), events);
    }

    void widthsByTripCount()
    {
        // Six orders dispatched a minute apart, all running over the last stretch.
        QList<GeoPoint> points;
        QList<bj::object> rows;
        QList<RiderTimelineEntry> entries;
        // Eleven points, from 10:00 to 10:10, moving along the longitude so that they differ.
        for (int m = 0; m <= 10; ++m) {
            points.append(GeoPoint(24.8, 67.0 + m * 0.001));
            bj::object row;
            row["capturedAt"] = jstr(routeAt(10, m).toString(Qt::ISODate));
            rows.append(row);
        }
        // Dispatch i is at 10:0i and nothing ends a trip, so from 10:05 onwards all six run side
        // by side.
        for (int i = 0; i < 6; ++i)
            entries.append(routeEntry({QStringLiteral("d%1").arg(i), "ORDER_DISPATCHED", routeAt(10, i), QStringLiteral("o%1").arg(i), {}}));
        const RiderOrderRoutePlan plan = RiderOrderRoutePlan::build(entries, routeAt(0, 0), routeAt(0, 0, 1));
        QList<int> lastStretch;
        for (const MapPolylineData &line : plan.lines(points, rows, {}, int(points.size()))) {
            // Lines that end at the newest point belong to the last stretch, which leaves out the
            // earlier ones with fewer trips.
            if (line.points.last() == points.last())
                lastStretch.append(int(line.width));
        }
        // Counted from the end, the widths go 5, 9, 13, 17 and then stop at 20, where steps of 4
        // would have given 21 and 25. Widest first keeps the narrower lines visible on top.
        QCOMPARE(lastStretch, (QList<int>{20, 20, 17, 13, 9, 5}));
    }

    void mapInputs()
    {
        const auto ids = [](const DesktopInteractiveMapInputs &inputs) {
            QStringList out;
            for (const DesktopMapMarker &marker : inputs.markers)
                out.append(marker.id);
            return out;
        };
        // One request is reused and changed throughout, so each step builds on the fields set
        // before it.
        RiderRouteMapRequest request;
        request.points = {GeoPoint(24.8, 67.0)};
        request.visibleCount = 1;
        DesktopInteractiveMapInputs one = riderRouteMapInputs(request);
        // A single point is both start and latest. It gets one marker with a combined label
        // instead of two on the same spot.
        QCOMPARE(ids(one), QStringList{"route-start"});
        QCOMPARE(one.markers.first().label, QStringLiteral("Start / Latest — only recorded location"));
        QCOMPARE(one.zoom, 14);

        request.points = {GeoPoint(24.8, 67.0), GeoPoint(24.81, 67.0), GeoPoint(24.82, 67.0)};
        request.visibleCount = 2;
        DesktopInteractiveMapInputs two = riderRouteMapInputs(request);
        // The latest marker is missing because the third point is not revealed yet; point 1 is
        // shown as an ordinary one for now.
        QCOMPARE(ids(two), (QStringList{"route-point-1", "route-start"}));
        // Ids count from 0 and labels from 1, so route-point-1 is "Recorded location 2".
        QCOMPARE(two.markers.first().label, QStringLiteral("Recorded location 2"));
        QCOMPARE(two.path.size(), 2);
        QVERIFY(two.keepCamera && two.fit);
        request.visibleCount = 3;
        QCOMPARE(ids(riderRouteMapInputs(request)), (QStringList{"route-point-1", "route-start", "route-latest"}));
        // A reveal step leaves centre, zoom and bounds alone, so the camera stays.
        QCOMPARE(riderRouteMapInputs(request).boundsPath, two.boundsPath);
        QCOMPARE(riderRouteMapInputs(request).center, two.center);

        // No points: the events alone, all of them, centred on the first.
        const WorkedDay day = workedDay();
        request.points.clear();
        request.visibleCount = 0;
        // The request holds a plain pointer, so the worked day must outlive the calls that use it.
        request.plan = &day.plan;
        DesktopInteractiveMapInputs events = riderRouteMapInputs(request);
        // A visible count of 0 would hide all events if there were a trail to follow; without
        // points there is no playback and they are all shown.
        QCOMPARE(ids(events), (QStringList{"order-event-x-a", "order-event-x-b", "order-event-ret"}));
        QCOMPARE(events.markers.last().type, QStringLiteral("RESTAURANT_RETURN"));
        QCOMPARE(events.center, day.plan.events().first().point());
        QCOMPARE(events.zoom, 11);

        request.plan = nullptr;
        DesktopInteractiveMapInputs nothing = riderRouteMapInputs(request);
        QVERIFY(nothing.markers.isEmpty());
        // With neither points nor events the map opens at a fixed place, and fit is off because
        // there is nothing to fit to.
        QCOMPARE(nothing.center, GeoPoint(33.598957, 73.017912));
        QVERIFY(!nothing.fit);
    }

    // Playback on the fake clock: one point per 300 ms once the map is ready.
    void reveal()
    {
        FakeClock clock;
        // Installed before the reveal is created, so that its timers run on the fake clock.
        Clock::setInstance(&clock);
        {
            // Lives in an inner block so that it is destroyed while the fake clock is still
            // installed; the real clock comes back after that.
            RiderRouteReveal reveal;
            const QList<GeoPoint> three{GeoPoint(1, 1), GeoPoint(2, 2), GeoPoint(3, 3)};
            // The second argument tells whether the trail is still loading.
            reveal.setInputs(three, false);
            QCOMPARE(reveal.visibleCount(), 0); // the map is not ready yet
            reveal.handleReadyChanged(true);
            // The first point appears at once when the map is ready; the 300 ms wait applies from
            // the second one on.
            QCOMPARE(reveal.visibleCount(), 1);
            // Stops one millisecond short, so the next step shows that the limit is exactly 300
            // ms.
            clock.advance(std::chrono::milliseconds(299));
            QCOMPARE(reveal.visibleCount(), 1);
            clock.advance(std::chrono::milliseconds(1));
            QCOMPARE(reveal.visibleCount(), 2);
            clock.advance(std::chrono::milliseconds(300));
            QCOMPARE(reveal.visibleCount(), 3);
            QVERIFY(reveal.isComplete());
            // Once the last point is shown, no timer may be left running.
            QCOMPARE(clock.pendingTimerCount(), 0);

            // The same points change nothing; new ones restart from the first.
            reveal.setInputs(three, false);
            QCOMPARE(reveal.visibleCount(), 3);
            // The new list is just the beginning of the old one, but it is not equal to it, so
            // playback starts over.
            reveal.setInputs({GeoPoint(1, 1), GeoPoint(2, 2)}, false);
            QCOMPARE(reveal.visibleCount(), 1);

            // Loading resets everything until the new map reports ready.
            reveal.setInputs({}, true);
            QCOMPARE(reveal.visibleCount(), 0);
            // Loading also forgets that the map was ready, so points that arrive next have to wait
            // for a new ready signal.
            QVERIFY(!reveal.isMapReady());
            reveal.setInputs({GeoPoint(5, 5)}, false);
            QCOMPARE(reveal.visibleCount(), 0);
            reveal.handleReadyChanged(true);
            QCOMPARE(reveal.visibleCount(), 1);
            QCOMPARE(clock.pendingTimerCount(), 0); // one point: no timer
            // Losing the map hides the trail again, even when playback had finished.
            reveal.handleReadyChanged(false);
            QCOMPARE(reveal.visibleCount(), 0);
        }
        Clock::setInstance(nullptr);
    }

    void loader()
    {
        QMap<QString, QPair<QByteArray, int>> pages; // cursor → answer
        QStringList asked;
        bool wanted = true;
        int gones = 0;
        // Stands in for the back end. A request without a cursor is filed under "-", so the first
        // page has a key in the map and a mark in the asked list.
        const auto fetch = [&](std::optional<QString> cursor) {
            const QString key = cursor.value_or(QStringLiteral("-"));
            asked.append(key);
            // A copy, so turning its status into 200 below leaves the stored page as it was.
            QPair<QByteArray, int> answer = pages.value(key);
            // Answers 410 as long as gones lasts and serves the page after that. With 1, the first
            // request finds 1 and fails, the next finds 0 and succeeds. Pages stored with 200 do
            // not use up the count.
            if (answer.second == 410 && gones-- <= 0)
                answer.second = 200;
            return routePage(answer.first, answer.second);
        };
        // Gives the joined ids on success and the exception text on failure, so both outcomes can
        // be compared as one string. The asked list is cleared first and covers a single run.
        const auto run = [&] {
            asked.clear();
            try {
                const QList<RiderTimelineEntry> entries = runTask(loadRiderRouteActivity(fetch, [&] { return wanted; }));
                QStringList ids;
                for (const RiderTimelineEntry &entry : entries)
                    ids.append(entry.id);
                return ids.join(u',');
            } catch (const std::exception &e) {
                return QString::fromUtf8(e.what());
            }
        };
        pages.insert(QStringLiteral("-"), {routePageJson({"a", "b"}, "c1"), 200});
        // Repeats "b" from the first page; the expected list has it once, at its first place.
        pages.insert(QStringLiteral("c1"), {routePageJson({"b", "c"}, "c2"), 200});
        pages.insert(QStringLiteral("c2"), {routePageJson({"d"}, {}), 200});
        QCOMPARE(run(), QStringLiteral("a,b,c,d"));

        // A 410 on the third page restarts once from the first page.
        pages[QStringLiteral("c2")].second = 410;
        gones = 1;
        QCOMPARE(run(), QStringLiteral("a,b,c,d"));
        // The restart throws away the first pass: all three pages are requested again and no entry
        // appears twice.
        QCOMPARE(asked, (QStringList{"-", "c1", "c2", "-", "c1", "c2"}));
        // The second pass meets a 410 as well. One restart is all that is allowed, so the error
        // now reaches the caller.
        gones = 2;
        QCOMPARE(run(), QStringLiteral("[410] Gone"));

        // The third page points back to a cursor already used. Following it would go round for
        // ever, so the loader gives up with an error.
        pages[QStringLiteral("c2")] = {routePageJson({"d"}, "c1"), 200};
        QCOMPARE(run(), QStringLiteral("Order route cursor did not advance."));

        // An endless back end stops at the page limit.
        int served = 0;
        const auto endless = [&](std::optional<QString>) {
            ++served;
            // Each answer has a new id and a new cursor, k1, k2 and so on, so the check for
            // repeated cursors cannot stop this run; the page limit has to.
            return routePage(routePageJson({QStringLiteral("e%1").arg(served)}, QStringLiteral("k%1").arg(served)), 200);
        };
        // Stays "ok" if the loader returns normally, which makes the comparison below fail.
        QString endlessOutcome = QStringLiteral("ok");
        try {
            runTask(loadRiderRouteActivity(endless, [] { return true; }));
        } catch (const std::exception &e) {
            endlessOutcome = QString::fromUtf8(e.what());
        }
        QCOMPARE(endlessOutcome, QStringLiteral("Order route cursor did not advance."));
        // Exactly as many requests as the limit, with none made beyond it.
        QCOMPARE(served, riderRouteActivityPageLimit);

        wanted = false;
        // Restores a good last page, so that the empty result below comes from wanted being false
        // and not from the repeated cursor.
        pages[QStringLiteral("c2")] = {routePageJson({"d"}, {}), 200};
        QCOMPARE(run(), QString());
        // The wish is checked before the first request, so an unwanted load returns an empty list
        // without asking for a page and without an error.
        QCOMPARE(asked.size(), 0);
    }
};

KORVELIN_TEST(RiderRoutePlanTest)

#include "rider_route_plan_test.moc"
