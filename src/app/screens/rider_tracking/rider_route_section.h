#pragma once

#include "app_export.h"
#include "screen_models/rider_tracking/rider_order_routes.h"
#include "widgets/desktop_interactive_map.h"

#include <QPointer>
#include <QWidget>

class FlowLayout;
class QLabel;
class RiderPanelFrame;
class RiderRouteReveal;

// What the rider screen hands the route section.
struct APP_EXPORT RiderRouteSectionInputs {
    // The recorded route in time order (empty while the screen loads).
    QList<GeoPoint> points;
    RiderOrderRoutePlan plan;
    // The trail rows behind `points`, in the same order.
    QList<bj::object> orderedRoute;
    QSet<int> segmentStarts;
    bool ordersLoading = false;
    bool ordersFailed = false;
    // Trail rows counted by the header while the screen loads.
    int routeRowCount = 0;
    bool compact = false;
    bool loading = false;
};

// The route section of the rider screen: header with the playback progress, the map (a
// skeleton while loading, a fresh map page after every load) with its veil, the legend of
// the order trips and the order routes' status line. Points are revealed one by one once
// the map is ready.
class APP_EXPORT RiderRouteSection : public QWidget
{
    Q_OBJECT
public:
    static inline const QString emptyText = QStringLiteral("No route points in this period.");
    static inline const QString ordersFailedText
        = QStringLiteral("Order routes could not be loaded. Pull to refresh and retry.");
    static inline const QString ordersLoadingText = QStringLiteral("Loading order routes…");

    explicit RiderRouteSection(QWidget *parent = nullptr);
    ~RiderRouteSection() override;

    void setInputs(RiderRouteSectionInputs inputs);
    const RiderRouteSectionInputs &inputs() const { return m_inputs; }

    RiderRouteReveal *reveal() const { return m_reveal; }
    // Null while loading.
    DesktopInteractiveMap *map() const { return m_map; }
    RiderPanelFrame *frame() const { return m_frame; }

    static int mapHeight(bool compact) { return compact ? 330 : 470; }
    // The legend's chip texts, one per order in first-dispatch order (a later trip of the
    // same order takes its place).
    static QList<QPair<QString, QRgb>> orderChips(const RiderOrderRoutePlan &plan);

private:
    void rebuildMapLayer();
    void pushMap();
    void refreshHeader();
    void refreshVeil();
    void rebuildLegend();
    void refreshStatus();

    RiderRouteSectionInputs m_inputs;
    QList<std::optional<qint64>> m_captureTimes;
    RiderRouteReveal *m_reveal = nullptr;
    RiderPanelFrame *m_frame = nullptr;
    QLabel *m_headerCount = nullptr;
    QLabel *m_progress = nullptr;
    QWidget *m_mapArea = nullptr;
    DesktopMapScrollBoundary *m_boundary = nullptr;
    QWidget *m_mapStack = nullptr;
    QPointer<DesktopInteractiveMap> m_map;
    QPointer<QWidget> m_skeleton;
    QWidget *m_veil = nullptr;
    QWidget *m_legend = nullptr;
    QLabel *m_status = nullptr;
    bool m_built = false;
};
