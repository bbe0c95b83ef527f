#pragma once

#include "app_export.h"
#include "models/geo_point.h"
#include "models/rider_timeline_page.h"
#include "screen_models/maps/desktop_map_state_script.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRgb>
#include <QSet>

#include <optional>

// The order an activity entry belongs to: its order id, else its assignment id, else its own id.
APP_EXPORT QString riderOrderKey(const RiderTimelineEntry &entry);

// A colour per key, in the keys' order: the palette for the first ten distinct colours (a key's
// hash picks its slot, a taken slot moves on), golden-angle hues after that.
APP_EXPORT QList<QPair<QString, QRgb>> riderOrderColors(const QStringList &sortedKeys);

// One dispatched order as the activity shows it.
class APP_EXPORT RiderOrderTrip
{
public:
    explicit RiderOrderTrip(RiderTimelineEntry dispatch)
        : dispatchEvent(std::move(dispatch))
    {
    }

    RiderTimelineEntry dispatchEvent;
    std::optional<RiderTimelineEntry> deliveryEvent;
    std::optional<QDateTime> endTime;

    // Set once after the plan is built; reading it before is a programming error.
    QRgb color() const;
    void setColor(QRgb color) { m_color = color; }

    // The time lies between dispatch and end (both inclusive; no end: open).
    bool contains(const QDateTime &time) const;
    // Same assignment when both carry one, else same order as the dispatch's order id.
    bool matches(const RiderTimelineEntry &entry) const;
    // Same branch (both absent counts as equal), and same shift when both carry one.
    bool sameScope(const RiderTimelineEntry &entry) const;

private:
    std::optional<QRgb> m_color;
};

// A delivery or confirmed-return marker of the plan.
struct APP_EXPORT RiderOrderMapEvent {
    RiderTimelineEntry entry;
    QRgb color = 0;
    QString label;

    GeoPoint point() const;
    bool isDelivery() const { return entry.type == QLatin1String("ORDER_DELIVERED"); }
};

// A rider's day as drawable pieces: the order trips and their markers.
class APP_EXPORT RiderOrderRoutePlan
{
public:
    static constexpr QRgb unassignedColor = 0xFF9CA3AF;
    static constexpr QRgb returnColor = 0xFF15803D;

    // The plan before anything is built: no trips, no events.
    static const RiderOrderRoutePlan &empty();
    // `entries` in ascending occurrence; the window is the day shown, not the extra day loaded.
    static RiderOrderRoutePlan build(const QList<RiderTimelineEntry> &entries, const QDateTime &windowStart,
                                     const QDateTime &windowEnd);

    const QList<RiderOrderTrip> &trips() const { return m_trips; }
    const QList<RiderOrderMapEvent> &events() const { return m_events; }
    bool isEmpty() const { return m_trips.isEmpty() && m_events.isEmpty(); }

    // The revealed part of the trail coloured by the orders carried, widest first.
    QList<MapPolylineData> lines(const QList<GeoPoint> &points, const QList<bj::object> &rows,
                                 const QSet<int> &segmentStarts, int revealed) const;
    // The same from the rows' capture times (riderRouteCaptureTimes), read once per trail.
    QList<MapPolylineData> lines(const QList<GeoPoint> &points, const QList<std::optional<qint64>> &captureTimes,
                                 const QSet<int> &segmentStarts, int revealed) const;
    // The markers whose moment the reveal has reached.
    QList<RiderOrderMapEvent> visibleEvents(const QList<bj::object> &rows, int revealed) const;

private:
    QList<RiderOrderTrip> m_trips;
    QList<RiderOrderMapEvent> m_events;
};
