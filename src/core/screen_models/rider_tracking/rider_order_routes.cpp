/*
 * Turns a rider's timeline events into order trips, and these into coloured route lines and map
 * events. build() walks the events from oldest to newest, opening a trip at a dispatch, noting its
 * delivery and ending it at the return, the next dispatch or a shift change, then gives each order
 * a colour. lines() lays the finished trips over the recorded trail by capture time, and
 * visibleEvents() picks the events reached so far in a replay. Both only read the plan, so they
 * can be called repeatedly with a different number of revealed points.
 */
#include "screen_models/rider_tracking/rider_order_routes.h"

#include "screen_models/rider_tracking/rider_route_geometry.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// riderOrderColors() takes its index modulo 10, so that number and its limit of ten attempts must
// change with the size of this table.
constexpr QRgb kRiderOrderPalette[10] = {0xFF7C3AED, 0xFF2563EB, 0xFF0F766E, 0xFFEA580C, 0xFFDB2777,
                                         0xFF4F46E5, 0xFF4D7C0F, 0xFF0891B2, 0xFF9333EA, 0xFFB45309};

int riderOrderChannel(double value)
{
    return std::clamp(int(std::lround(value * 255.0)), 0, 255);
}

// Expects a hue from 0 up to but not including 360, and saturation and lightness from 0 to 1. Hue
// 120 with 0.72 and 0.40 gives chroma 0.576 and offset 0.112, so green is 0.688 and the others
// 0.112: the channels 29, 175, 29.
QRgb riderOrderHsl(double hue, double saturation, double lightness)
{
    const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
    const double second = chroma * (1 - std::abs(std::fmod(hue / 60.0, 2.0) - 1));
    const double offset = lightness - chroma / 2;
    double r = 0;
    double g = 0;
    double b = 0;
    switch (int(hue / 60.0)) {
    case 0: r = chroma, g = second; break;
    case 1: r = second, g = chroma; break;
    case 2: g = chroma, b = second; break;
    case 3: g = second, b = chroma; break;
    case 4: r = second, b = chroma; break;
    default: r = chroma, b = second; break;
    }
    return qRgba(riderOrderChannel(r + offset), riderOrderChannel(g + offset), riderOrderChannel(b + offset), 255);
}

} // namespace

// The order id comes first, so the dispatch and delivery of one order share a key, and thus a
// colour, even if their assignment ids differ.
QString riderOrderKey(const RiderTimelineEntry &entry)
{
    if (entry.orderId)
        return *entry.orderId;
    if (entry.assignmentId)
        return *entry.assignmentId;
    return entry.id;
}

// Each key starts at the palette entry its hash points to and moves on while that colour is taken.
// "A" has hash 65 and takes entry 5; "K" has hash 75, finds 5 taken and gets entry 6. Earlier keys
// win, so the same keys must come in the same order to keep their colours.
QList<QPair<QString, QRgb>> riderOrderColors(const QStringList &sortedKeys)
{
    QList<QPair<QString, QRgb>> colors;
    QSet<QRgb> taken;
    for (const QString &key : sortedKeys) {
        // 64-bit arithmetic reduced at every step keeps the hash a non-negative 31-bit value.
        qint64 hash = 0;
        for (const QChar unit : key)
            hash = (hash * 31 + unit.unicode()) % (qint64(1) << 31);
        QRgb candidate = kRiderOrderPalette[hash % 10];
        int attempt = 0;
        while (taken.contains(candidate)) {
            ++attempt;
            // The first pick and nine further attempts cover the whole palette. From then on
            // colours are computed, each attempt turning the hue by 137.508 degrees, until a free
            // one is found.
            if (attempt < 10)
                candidate = kRiderOrderPalette[(hash + attempt) % 10];
            else
                candidate = riderOrderHsl(std::fmod(attempt * 137.508 + double(hash), 360.0), 0.72, 0.40);
        }
        taken.insert(candidate);
        colors.append({key, candidate});
    }
    return colors;
}

QRgb RiderOrderTrip::color() const
{
    // Stops a debug build; where asserts are off, a trip without a colour takes that of travel
    // without an order.
    Q_ASSERT_X(m_color.has_value(), "RiderOrderTrip::color", "read before the plan gave it a colour");
    return m_color.value_or(RiderOrderRoutePlan::unassignedColor);
}

// Both ends are included, and a trip without an end time contains everything from its dispatch on.
bool RiderOrderTrip::contains(const QDateTime &time) const
{
    if (time < dispatchEvent.occurredAt)
        return false;
    return !endTime || !(time > *endTime);
}

// When both sides have an assignment id, that alone decides, so the same order under another
// assignment does not match. Otherwise the order ids must be equal. A dispatch with neither id
// matches nothing.
bool RiderOrderTrip::matches(const RiderTimelineEntry &entry) const
{
    if (dispatchEvent.assignmentId && entry.assignmentId)
        return *dispatchEvent.assignmentId == *entry.assignmentId;
    if (dispatchEvent.orderId)
        return entry.orderId && *entry.orderId == *dispatchEvent.orderId;
    return false;
}

bool RiderOrderTrip::sameScope(const RiderTimelineEntry &entry) const
{
    // Two missing branches count as equal, but a missing one and a known one do not. Shifts are
    // compared only when both are known.
    if (dispatchEvent.branchId != entry.branchId)
        return false;
    return !(dispatchEvent.shiftId && entry.shiftId) || *dispatchEvent.shiftId == *entry.shiftId;
}

GeoPoint RiderOrderMapEvent::point() const
{
    return entry.location ? GeoPoint(entry.location->latitude, entry.location->longitude) : GeoPoint();
}

const RiderOrderRoutePlan &RiderOrderRoutePlan::empty()
{
    static const RiderOrderRoutePlan plan;
    return plan;
}

// Entries must come oldest first, because each event acts only on the trips opened before it.
// Example: A is dispatched at 10:00 and B at 10:05, delivered at 10:20 and 10:30, and a return at
// 10:45 ends both trips. Had A been delivered before B's dispatch, that dispatch would have ended
// A's trip.
RiderOrderRoutePlan RiderOrderRoutePlan::build(const QList<RiderTimelineEntry> &entries, const QDateTime &windowStart,
                                               const QDateTime &windowEnd)
{
    QList<RiderOrderTrip> trips;
    QList<RiderTimelineEntry> delivered;
    QList<RiderTimelineEntry> returns;
    QSet<QString> seen;
    for (const RiderTimelineEntry &entry : entries) {
        // An event that appears twice under one id counts once; a repeated dispatch could
        // otherwise open a second trip after the first was delivered.
        if (seen.contains(entry.id))
            continue;
        seen.insert(entry.id);
        if (!(entry.occurredAt < windowEnd))
            continue;
        const QString &type = entry.type;
        if (type == u"ORDER_DISPATCHED") {
            // A new dispatch means the rider is no longer on the way back from earlier deliveries,
            // so delivered trips end here. Undelivered ones go on beside the new trip.
            for (RiderOrderTrip &trip : trips) {
                if (trip.deliveryEvent && !trip.endTime)
                    trip.endTime = entry.occurredAt;
            }
            const bool running = std::any_of(trips.cbegin(), trips.cend(), [&entry](const RiderOrderTrip &trip) {
                return !trip.deliveryEvent && !trip.endTime && trip.matches(entry);
            });
            // A further dispatch event for an order still under way opens no second trip.
            if (!running)
                trips.append(RiderOrderTrip(entry));
        } else if (type == u"ORDER_DELIVERED") {
            // Kept even if no trip matches, so the delivery still gets its marker on the map.
            delivered.append(entry);
            // Searches from the newest trip, so a repeated order's delivery goes to its latest
            // dispatch. The trip stays open afterwards, as the way back belongs to it.
            for (auto trip = trips.rbegin(); trip != trips.rend(); ++trip) {
                if (!trip->deliveryEvent && !trip->endTime && trip->matches(entry)) {
                    trip->deliveryEvent = entry;
                    break;
                }
            }
        } else if (type == u"RETURNED_TO_RESTAURANT") {
            bool ended = false;
            for (RiderOrderTrip &trip : trips) {
                // Only delivered trips of the same branch and shift end here; an order still being
                // carried is not closed by a return. A return that ends no trip gets no marker.
                if (trip.deliveryEvent && !trip.endTime && trip.sameScope(entry)) {
                    trip.endTime = entry.occurredAt;
                    ended = true;
                }
            }
            if (ended)
                returns.append(entry);
        } else if (type == u"SHIFT_STARTED" || type == u"SHIFT_ENDED") {
            // A shift's start or end closes every open trip, delivered or not, so none runs on
            // into another shift.
            for (RiderOrderTrip &trip : trips) {
                if (!trip.endTime)
                    trip.endTime = entry.occurredAt;
            }
        }
    }

    RiderOrderRoutePlan plan;
    // Drops trips that ended before the window; one that ended exactly at its start, or has no
    // end, stays.
    for (const RiderOrderTrip &trip : trips) {
        if (!trip.endTime || !(*trip.endTime < windowStart))
            plan.m_trips.append(trip);
    }
    // Only orders that appear in the window take part in the colouring, so those of the day before
    // use up no palette entries.
    QStringList keys;
    for (const RiderOrderTrip &trip : std::as_const(plan.m_trips))
        keys.append(riderOrderKey(trip.dispatchEvent));
    for (const RiderTimelineEntry &entry : std::as_const(delivered)) {
        if (!(entry.occurredAt < windowStart))
            keys.append(riderOrderKey(entry));
    }
    keys.removeDuplicates();
    // Sorted by character codes, not by the locale, so the colours depend only on which orders are
    // shown, not on the order of their events.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    QHash<QString, QRgb> colorOf;
    for (const auto &[key, color] : riderOrderColors(keys))
        colorOf.insert(key, color);
    for (RiderOrderTrip &trip : plan.m_trips)
        trip.setColor(colorOf.value(riderOrderKey(trip.dispatchEvent)));

    // Deliveries are added before returns, so the events are not in time order as a whole.
    for (const RiderTimelineEntry &entry : std::as_const(delivered)) {
        if (!entry.location || entry.occurredAt < windowStart)
            continue;
        const QString number = entry.orderNumber.value_or(
            entry.orderId.value_or(entry.assignmentId.value_or(entry.id)));
        plan.m_events.append(RiderOrderMapEvent{entry, colorOf.value(riderOrderKey(entry)),
                                                QStringLiteral("Client · Order #") + number + QStringLiteral(" delivered")});
    }
    for (const RiderTimelineEntry &entry : std::as_const(returns)) {
        if (!entry.location || entry.occurredAt < windowStart)
            continue;
        plan.m_events.append(RiderOrderMapEvent{entry, returnColor,
                                                entry.branchName.value_or(QStringLiteral("Restaurant"))
                                                    + QStringLiteral(" · confirmed return")});
    }
    return plan;
}

QList<MapPolylineData> RiderOrderRoutePlan::lines(const QList<GeoPoint> &points, const QList<bj::object> &rows,
                                                  const QSet<int> &segmentStarts, int revealed) const
{
    const int n = std::clamp(revealed, 0, int(points.size()));
    // rows must run parallel to points; only the revealed part has its times read.
    return lines(points, riderRouteCaptureTimes(rows.mid(0, n)), segmentStarts, revealed);
}

// Works on the segments between neighbouring points. Each trip whose window covers a segment gets
// a line there, several at once when orders were carried together, and a line grows until its trip
// stops covering the trail, its width changes or the trail breaks.
QList<MapPolylineData> RiderOrderRoutePlan::lines(const QList<GeoPoint> &points,
                                                  const QList<std::optional<qint64>> &captureTimes,
                                                  const QSet<int> &segmentStarts, int revealed) const
{
    const int n = std::clamp(revealed, 0, int(points.size()));
    // Trips as numbers: their window in milliseconds and a key per dispatch id (trips that
    // share a dispatch id share a line). Key -1 is the travel without an order.
    constexpr int unassigned = -1;
    struct TripWindow {
        qint64 from;
        qint64 to;
        int key;
        QRgb color;
    };
    QList<TripWindow> windows;
    QHash<QString, int> keyOfDispatch;
    for (const RiderOrderTrip &trip : m_trips) {
        const auto found = keyOfDispatch.constFind(trip.dispatchEvent.id);
        const int shared = found != keyOfDispatch.cend() ? *found : int(keyOfDispatch.size());
        if (found == keyOfDispatch.cend())
            keyOfDispatch.insert(trip.dispatchEvent.id, shared);
        // A trip without an end runs to the largest possible time, so the comparisons below need
        // no special case.
        windows.append({trip.dispatchEvent.occurredAt.toMSecsSinceEpoch(),
                        trip.endTime ? trip.endTime->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max(), shared,
                        trip.color()});
    }
    struct OpenLine {
        int key;
        QList<GeoPoint> points;
    };
    QList<OpenLine> open; // in opening order
    QHash<int, QRgb> colors;
    QHash<int, int> widths;
    QList<MapPolylineData> output;
    const auto flush = [&](int index) {
        // Removes the line and moves later ones down by one, so loops that flush must not advance
        // their index.
        OpenLine line = open.takeAt(index);
        MapPolylineData data;
        data.id = QStringLiteral("order-route-") + QString::number(output.size());
        data.points = std::move(line.points);
        data.color = colors.value(line.key);
        data.width = widths.value(line.key);
        output.append(std::move(data));
    };
    const auto indexOf = [&open](int key) {
        for (int i = 0; i < open.size(); ++i) {
            if (open.at(i).key == key)
                return i;
        }
        return -1;
    };
    const auto timeAt = [&captureTimes](int i) {
        return i < captureTimes.size() ? captureTimes.at(i) : std::nullopt;
    };
    QList<int> keys;
    QList<QRgb> keyColors;
    std::optional<qint64> t1 = n > 0 ? timeAt(0) : std::nullopt;
    for (int i = 1; i < n; ++i) {
        const std::optional<qint64> t0 = t1;
        t1 = timeAt(i);
        // No line is drawn across a break or beside a point without a time. Every open line is
        // closed, and the next usable segment starts new ones.
        if (segmentStarts.contains(i) || !t0 || !t1) {
            while (!open.isEmpty())
                flush(0);
            continue;
        }
        keys.clear();
        keyColors.clear();
        for (const TripWindow &window : windows) {
            // Both ends of the segment must lie in the window. A segment that straddles the
            // dispatch therefore does not belong to that trip and, if no other trip covers it,
            // counts as travel without an order.
            if (*t0 >= window.from && *t0 <= window.to && *t1 >= window.from && *t1 <= window.to) {
                keys.append(window.key);
                keyColors.append(window.color);
            }
        }
        if (keys.isEmpty()) {
            keys.append(unassigned);
            keyColors.append(unassignedColor);
        }
        for (int o = 0; o < open.size();) {
            if (!keys.contains(open.at(o).key))
                flush(o);
            else
                ++o;
        }
        const int k = int(keys.size());
        for (int j = 0; j < k; ++j) {
            const int key = keys.at(j);
            // Earlier trips are drawn wider, so lines on the same path show as bands: three trips
            // get 13, 9 and 5, one gets 5. From five trips on the widest is capped at 20.
            const int width = std::clamp(5 + 4 * (k - 1 - j), 5, 20);
            int at = indexOf(key);
            // A line has a single width, so a change closes it. The new piece begins at the
            // previous point, where the old one ended, and leaves no gap. When B joins A, A goes
            // on at width 9 and B starts at 5.
            if (at >= 0 && widths.value(key) != width) {
                flush(at);
                at = -1;
            }
            colors.insert(key, keyColors.at(j));
            widths.insert(key, width);
            if (at < 0) {
                open.append(OpenLine{key, {points.at(i - 1)}});
                at = int(open.size()) - 1;
            }
            open[at].points.append(points.at(i));
        }
    }
    while (!open.isEmpty())
        flush(0);
    // Widest first, so that narrower lines drawn later stay visible on top. Lines of equal width
    // keep the order in which they were closed.
    std::stable_sort(output.begin(), output.end(),
                     [](const MapPolylineData &a, const MapPolylineData &b) { return a.width > b.width; });
    return output;
}

QList<RiderOrderMapEvent> RiderOrderRoutePlan::visibleEvents(const QList<bj::object> &rows, int revealed) const
{
    // With the whole trail revealed all events are shown, including those later than its last
    // point.
    if (revealed >= rows.size())
        return m_events;
    if (revealed <= 0)
        return {};
    // The last revealed row sets the time reached, and events up to and including it are shown. If
    // that row has no time, none are.
    const std::optional<QDateTime> reached = riderRouteCapturedAt(rows.at(revealed - 1));
    if (!reached)
        return {};
    QList<RiderOrderMapEvent> out;
    for (const RiderOrderMapEvent &event : m_events) {
        if (!(event.entry.occurredAt > *reached))
            out.append(event);
    }
    return out;
}
