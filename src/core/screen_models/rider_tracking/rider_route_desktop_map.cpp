/*
 * Turns a partly revealed route into the inputs of an interactive map, and runs the timer that
 * advances the reveal. The two meet only in a number: the count kept by the playback serves as the
 * request's visibleCount. New points and readiness reports both go through one restart, which
 * begins only when the map is ready, loading is over and there is a point to show.
 */
#include "screen_models/rider_tracking/rider_route_desktop_map.h"

#include "platform/clock.h"

#include <algorithm>

DesktopInteractiveMapInputs riderRouteMapInputs(const RiderRouteMapRequest &request)
{
    const RiderOrderRoutePlan &plan = request.plan ? *request.plan : RiderOrderRoutePlan::empty();
    const QList<GeoPoint> &points = request.points;
    const int total = int(points.size());
    // A count of 12 for 10 points becomes 10, which keeps the indexing and the test for the latest
    // marker valid.
    const int count = std::clamp(request.visibleCount, 0, total);
    const bool hasPlan = !plan.isEmpty();

    // Takes every point and event, revealed or not, so the bounds stay the same from one reveal
    // step to the next.
    QList<GeoPoint> bounds = points;
    for (const RiderOrderMapEvent &event : plan.events())
        bounds.append(event.point());

    DesktopInteractiveMapInputs inputs;
    for (const RiderOrderMapEvent &event : plan.visibleEvents(request.orderedRoute, count)) {
        DesktopMapMarker marker;
        marker.id = QStringLiteral("order-event-") + event.entry.id;
        marker.type = event.isDelivery() ? QStringLiteral("CLIENT") : QStringLiteral("RESTAURANT_RETURN");
        marker.position = event.point();
        marker.color = event.color;
        marker.label = event.label;
        marker.size = 44;
        inputs.markers.append(marker);
    }
    // The first and last points have markers of their own. With 5 points all revealed, i runs from
    // 1 to 3 and the labels from 2 to 4.
    for (int i = 1; i < count && i < total - 1; ++i) {
        DesktopMapMarker marker;
        marker.id = QStringLiteral("route-point-") + QString::number(i);
        marker.type = QStringLiteral("ROUTE_POINT");
        marker.position = points.at(i);
        marker.color = 0xFF111827;
        marker.label = QStringLiteral("Recorded location ") + QString::number(i + 1);
        marker.size = 8;
        inputs.markers.append(marker);
    }
    if (count > 0) {
        DesktopMapMarker start;
        start.id = QStringLiteral("route-start");
        start.type = QStringLiteral("ROUTE");
        start.position = points.first();
        start.color = 0xFF16A34A;
        start.label = total == 1 ? QStringLiteral("Start / Latest — only recorded location")
                                 : QStringLiteral("Start — first recorded location");
        start.size = 20;
        inputs.markers.append(start);
    }
    // A route of one point is covered by the start marker, whose label says so.
    if (count == total && total > 1) {
        DesktopMapMarker latest;
        latest.id = QStringLiteral("route-latest");
        latest.type = QStringLiteral("ROUTE");
        latest.position = points.last();
        latest.color = 0xFFDC2626;
        latest.label = QStringLiteral("Latest — last recorded location");
        latest.size = 20;
        inputs.markers.append(latest);
    }

    // Without route points the first event is the center; the fixed position serves only when
    // there are no events either.
    inputs.center = bounds.isEmpty() ? GeoPoint(33.598957, 73.017912) : bounds.first();
    inputs.zoom = points.isEmpty() ? 11 : 14;
    if (hasPlan)
        inputs.polylines = request.captureTimes.size() == request.orderedRoute.size()
            ? plan.lines(points, request.captureTimes, request.segmentStarts, count)
            : plan.lines(points, request.orderedRoute, request.segmentStarts, count);
    else
        inputs.path = points.mid(0, count);
    inputs.breaks = request.segmentStarts;
    inputs.routeColor = request.accentColor;
    inputs.fit = !bounds.isEmpty();
    inputs.boundsPath = bounds;
    inputs.keepCamera = true;
    inputs.showControls = true;
    return inputs;
}

RiderRouteReveal::RiderRouteReveal(QObject *parent)
    : QObject(parent)
{
    m_timer = Clock::instance().createTimer(this);
    connect(m_timer, &AppTimer::timeout, this, [this] {
        if (!m_open) {
            m_timer->stop();
            return;
        }
        // The first point is already shown by restart, so three points need two ticks.
        ++m_visibleCount;
        if (m_visibleCount >= m_points.size())
            m_timer->stop();
        Q_EMIT changed();
    });
}

void RiderRouteReveal::setInputs(const QList<GeoPoint> &points, bool loading)
{
    const bool startsLoading = loading && !m_loading;
    m_loading = loading;
    // Loading also forgets the map's readiness: a new ready report is needed before playback can
    // begin.
    if (startsLoading) {
        m_mapReady = false;
        m_timer->stop();
        m_visibleCount = 0;
        m_points = points;
        Q_EMIT changed();
        return;
    }
    if (points == m_points)
        return;
    m_points = points;
    restart();
}

void RiderRouteReveal::handleReadyChanged(bool ready)
{
    // A repeated report must not rewind a running playback.
    if (!m_open || ready == m_mapReady)
        return;
    m_mapReady = ready;
    restart();
}

void RiderRouteReveal::close()
{
    m_open = false;
    m_timer->stop();
}

void RiderRouteReveal::restart()
{
    m_timer->stop();
    m_visibleCount = 0;
    if (m_mapReady && !m_loading && !m_points.isEmpty()) {
        m_visibleCount = 1;
        if (m_points.size() > 1)
            m_timer->start(step);
    }
    // Emitted even when nothing can be shown, so that listeners see the count fall to 0.
    Q_EMIT changed();
}
