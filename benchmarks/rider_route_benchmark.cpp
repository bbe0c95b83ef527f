// A rider's busy day: 2,000 recorded points and 40 order trips. Times the plan's build and
// one reveal step (coloured lines, visible events, the map's inputs and the push script),
// which must fit well inside the 300 ms between two revealed points. Times are the thread's CPU
// time, median of 31 runs.

#include "bench_support.h"
#include "screen_models/maps/desktop_map_state_script.h"
#include "screen_models/rider_tracking/rider_order_routes.h"
#include "screen_models/rider_tracking/rider_route_desktop_map.h"
#include "screen_models/rider_tracking/rider_route_geometry.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>

namespace {

// The thread's own CPU time, which a loaded shared machine inflates far less than wall time.
double routeBenchThreadMs()
{
    // Only the difference between two readings means anything. Seconds and nanoseconds are joined
    // as milliseconds: 2 s and 500,000 ns give 2000.5. Time the thread spends waiting is not
    // counted.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Calls the work 31 times, an odd count, so the median is a run that really took place. Work that
// keeps state between calls, as the reveal step does, moves on 31 times.
double routeBenchMedianMs(const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < 31; ++i) {
        const double start = routeBenchThreadMs();
        work();
        times.append(routeBenchThreadMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// An empty order leaves orderId unset, which is how the returns to the restaurant are made. The
// location is the same for each entry, and its capture time equals the event's time.
RiderTimelineEntry routeBenchEntry(const QString &id, const QString &type, const QDateTime &at, const QString &order)
{
    RiderTimelineEntry entry;
    entry.id = id;
    entry.type = type;
    entry.occurredAt = at;
    entry.branchId = QStringLiteral("br-1");
    if (!order.isEmpty())
        entry.orderId = order;
    RiderTimelineLocation location;
    location.latitude = 24.85;
    location.longitude = 67.0;
    location.capturedAt = at;
    entry.location = location;
    return entry;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDateTime start(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC);
    QList<GeoPoint> points;
    QList<bj::object> rows;
    for (int i = 0; i < 2000; ++i) {
        // The latitude climbs for 200 points and then falls back to 24.8, while the longitude
        // keeps growing, so the route is a saw-tooth and not a straight line.
        points.append(GeoPoint(24.8 + (i % 200) * 0.0005, 67.0 + i * 0.00003));
        bj::object row;
        // Points come 20 seconds apart from 08:00, so the last one is at 39,980 seconds, or
        // 19:06:20, well inside the day given to the plan.
        row["capturedAt"] = jstr(start.addSecs(i * 20).toString(Qt::ISODate));
        rows.append(row);
    }
    QList<RiderTimelineEntry> entries;
    for (int t = 0; t < 40; ++t) {
        // A trip starts every 1,000 seconds, or 50 points, and is delivered 600 seconds, or 30
        // points, later. The last return, at 39,900 seconds, still falls before the last point.
        const QDateTime dispatched = start.addSecs(t * 1000);
        const QString order = QStringLiteral("order-%1").arg(t);
        entries.append(routeBenchEntry(QStringLiteral("d%1").arg(t), QStringLiteral("ORDER_DISPATCHED"), dispatched, order));
        entries.append(routeBenchEntry(QStringLiteral("x%1").arg(t), QStringLiteral("ORDER_DELIVERED"),
                                       dispatched.addSecs(600), order));
        // Only odd trips record a return, which makes 20 returns and 100 entries in all.
        if (t % 2 == 1)
            entries.append(routeBenchEntry(QStringLiteral("r%1").arg(t), QStringLiteral("RETURNED_TO_RESTAURANT"),
                                           dispatched.addSecs(900), QString()));
    }
    const QDateTime dayStart(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
    // Declared outside the timed work because the result of the last build is used from here on.
    // The requests below hold a pointer to it, so it has to outlive them.
    RiderOrderRoutePlan plan;
    const double build = routeBenchMedianMs(
        [&] { plan = RiderOrderRoutePlan::build(entries, dayStart, dayStart.addDays(1)); });
    // Segment starts and capture times are worked out once from the rows and shared by the steps,
    // so reading them is not part of a step's time.
    const QSet<int> starts = riderRouteSegmentStarts(rows);
    const QList<std::optional<qint64>> times = riderRouteCaptureTimes(rows);
    std::printf("plan of 40 trips over 2,000 points: %d trips, %d events; build %.2f ms median (target 5)\n",
                int(plan.trips().size()), int(plan.events().size()), build);
    benchLine("plan_40_trips_2000_points", build, "ms", 5);
    // A reveal step as the map runs it: new inputs, then a push that leaves the camera alone
    // (no bounds), written with the map's cache of the previous push's texts.
    for (int revealed : {1000, 2000}) {
        // A new cache for each size, so the second pass does not profit from texts of the first.
        DesktopMapScriptCache cache;
        // Starting 40 short leaves room for the 8 untimed and 31 timed steps: near 1,000 they
        // reveal 960 to 998 points, and near 2,000 they stay within the list.
        int next = revealed - 40;
        // One step reveals one point more than the last. The lists copied into the request are
        // implicitly shared by Qt, so handing them over copies no elements.
        const auto step = [&] {
            RiderRouteMapRequest request;
            request.points = points;
            request.segmentStarts = starts;
            request.visibleCount = next++;
            request.orderedRoute = rows;
            request.plan = &plan;
            request.captureTimes = times;
            const DesktopInteractiveMapInputs inputs = riderRouteMapInputs(request);
            DesktopMapState state;
            state.center = inputs.center;
            state.markers = inputs.markers;
            state.polylines = inputs.polylines;
            const QString script = buildDesktopMapStateJavascript(state, &cache);
            Q_UNUSED(script);
        };
        // These untimed steps fill the cache, so the timed ones measure a push that follows an
        // earlier one.
        for (int i = 0; i < 8; ++i)
            step(); // the steps before
        const double median = routeBenchMedianMs(step);
        // The same route is now prepared once, outside the timer, to measure the script by itself.
        // No cache is passed, so no texts from an earlier push can be reused.
        DesktopMapState whole;
        RiderRouteMapRequest request;
        request.points = points;
        request.segmentStarts = starts;
        request.visibleCount = revealed;
        request.orderedRoute = rows;
        request.plan = &plan;
        const DesktopInteractiveMapInputs inputs = riderRouteMapInputs(request);
        whole.markers = inputs.markers;
        whole.polylines = inputs.polylines;
        const double uncached = routeBenchMedianMs([&] { (void)buildDesktopMapStateJavascript(whole); });
        std::printf("one reveal step near %d points (lines, events, map inputs, script): %.2f ms median (target 5);"
                    " the script without the cache alone: %.2f ms; %d markers, %d lines, %lld characters\n",
                    revealed, median, uncached, int(whole.markers.size()), int(whole.polylines.size()),
                    qint64(buildDesktopMapStateJavascript(whole).size()));
        benchLine(revealed == 1000 ? "reveal_step_near_1000_points" : "reveal_step_near_2000_points", median, "ms", 5);
    }
    // Holds the whole route for the breakdown below, with capture times supplied as in a reveal
    // step.
    RiderRouteMapRequest full;
    full.points = points;
    full.segmentStarts = starts;
    full.visibleCount = 2000;
    full.orderedRoute = rows;
    full.plan = &plan;
    full.captureTimes = times;
    // The measurements are arguments of one call, and C++ leaves their order open; none needs
    // another's result. lines() is given the count 2000, while visibleEvents() is given 1999, the
    // index of the last row.
    std::printf("  at 2,000: lines %.2f ms (reading the rows' times as well: %.2f ms), events: %.2f ms, map inputs (both included): %.2f ms\n",
                routeBenchMedianMs([&] { (void)plan.lines(points, times, starts, 2000); }),
                routeBenchMedianMs([&] { (void)plan.lines(points, rows, starts, 2000); }),
                routeBenchMedianMs([&] { (void)plan.visibleEvents(rows, 1999); }),
                routeBenchMedianMs([&] { (void)riderRouteMapInputs(full); }));
    return 0;
}
