#pragma once

#include "app_export.h"
#include "screen_models/maps/desktop_interactive_map_model.h"
#include "screen_models/rider_tracking/rider_order_routes.h"

#include <QObject>

#include <chrono>

// What the rider route map shows after `visibleCount` points of the route are revealed: event
// pins, recorded points, start and latest markers, the coloured order lines (or the plain path
// without a plan), with the camera fitted to the whole route and every event. Rebuilt on every
// reveal step; the map pushes only what changed and keeps its camera.
struct APP_EXPORT RiderRouteMapRequest {
    QList<GeoPoint> points;
    QSet<int> segmentStarts;
    int visibleCount = 0;
    QList<bj::object> orderedRoute;
    const RiderOrderRoutePlan *plan = nullptr;
    // riderRouteCaptureTimes of orderedRoute, when the caller keeps them; read here otherwise.
    QList<std::optional<qint64>> captureTimes;
    QRgb accentColor = 0xFFFF5722;
};

APP_EXPORT DesktopInteractiveMapInputs riderRouteMapInputs(const RiderRouteMapRequest &request);

class AppTimer;

// The route's playback: once the map is ready the points are revealed one by one, 300 ms
// apart. New points (compared element by element) restart it from the first; the screen
// switching to loading, or the map stopping being ready, resets it to nothing.
class APP_EXPORT RiderRouteReveal : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds step{300};

    explicit RiderRouteReveal(QObject *parent = nullptr);

    void setInputs(const QList<GeoPoint> &points, bool loading);
    // The map's readiness report (DesktopInteractiveMapInputs::onReadyChanged).
    void handleReadyChanged(bool ready);
    void close();

    int visibleCount() const { return m_visibleCount; }
    bool isMapReady() const { return m_mapReady; }
    bool isComplete() const { return m_visibleCount == m_points.size(); }

Q_SIGNALS:
    void changed();

private:
    void restart();

    QList<GeoPoint> m_points;
    bool m_loading = false;
    bool m_mapReady = false;
    bool m_open = true;
    int m_visibleCount = 0;
    AppTimer *m_timer = nullptr;
};
