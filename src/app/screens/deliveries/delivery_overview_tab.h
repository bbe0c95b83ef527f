#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "screen_models/deliveries/delivery_overview_rules.h"
#include "services/delivery_overview_snapshot.h"
#include "widgets/desktop_interactive_map.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DeliveryOverviewMetrics;
class RiderMapDetailsCard;
class QLabel;

using DeliveryRiderRouteAction = std::function<QCoro::Task<void>(bj::object row)>;

struct APP_EXPORT LiveRiderMapInputs {
    bool loading = false;
    // Most active deliveries first.
    QList<bj::object> rows;
    std::optional<delivery::overview::BranchPin> branch;
    DeliveryRiderRouteAction route;
    bool compact = false;
};

class DesktopLiveMap;

// The overview's map card: header, the live map (or its skeleton while loading), the picked
// rider's card floating over the map, and the legend. The pick is a rider key, so it survives
// reloads; the card hides while that rider has no position and comes back with it.
class APP_EXPORT LiveRiderMapPanel : public QWidget
{
    Q_OBJECT
public:
    static inline const QString openMapFailure = QStringLiteral(
        "Unable to open Google Maps. Please check that a browser is available and try again.");

    explicit LiveRiderMapPanel(QWidget *parent = nullptr);
    ~LiveRiderMapPanel() override;

    void setInputs(LiveRiderMapInputs inputs);
    const LiveRiderMapInputs &inputs() const { return m_inputs; }

    std::optional<QString> selectedKey() const { return m_selectedKey; }
    std::optional<bj::object> selectedRider() const;
    void select(const bj::object &row);
    void closeRiderDetails();

    DesktopLiveMap *liveMap() const { return m_liveMap; }
    RiderMapDetailsCard *card() const { return m_card; }
    DesktopInteractiveMapController *controller() { return &m_controller; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildArea();
    void rebuildCard();
    void placeCard();
    void watchPresses(QWidget *root);
    QCoro::Task<void> openLocation(GeoPoint position);

    LiveRiderMapInputs m_inputs;
    std::optional<QString> m_selectedKey;
    DesktopInteractiveMapController m_controller;
    QWidget *m_area = nullptr;
    QWidget *m_skeleton = nullptr;
    DesktopLiveMap *m_liveMap = nullptr;
    QPointer<RiderMapDetailsCard> m_card;
    std::optional<bool> m_builtLoading;
    bool m_builtCompact = false;
};

// The live map itself: branch and rider markers on the hosted map, the pin strip (or the
// "no location" label), and the panel's own zoom and fit controls.
class APP_EXPORT DesktopLiveMap : public QWidget
{
    Q_OBJECT
public:
    static inline const QString noLocationText = QStringLiteral("No live rider location yet.");

    DesktopLiveMap(DesktopInteractiveMapController *controller, QWidget *parent = nullptr);

    struct Inputs {
        QList<bj::object> locatedRows;
        std::optional<delivery::overview::BranchPin> branch;
        bool compact = false;
        std::function<void(const bj::object &)> select;
        std::function<void()> onBackgroundTap;
    };
    void setInputs(Inputs inputs);

    DesktopInteractiveMap *map() const { return m_map; }
    QList<QWidget *> pins() const { return m_pins; }
    QWidget *emptyLabel() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLayers();

    DesktopInteractiveMapController *m_controller;
    Inputs m_inputs;
    DesktopInteractiveMap *m_map = nullptr;
    QWidget *m_strip = nullptr;
    QWidget *m_stripRow = nullptr;
    QList<QWidget *> m_pins;
    QWidget *m_empty = nullptr;
    QWidget *m_controls = nullptr;
};

struct APP_EXPORT DeliveryOverviewInputs {
    // None: the loading form (placeholder figures, the map panel loading).
    std::optional<DeliveryOverviewSnapshot> snapshot;
    QList<bj::object> liveRows;
    std::optional<Branch> branch;
    DeliveryRiderRouteAction route;
    bool compact = false;
    int bottomPadding = 0;
};

// The deliveries screen's Overview tab: the figures card over the live rider map, whose
// height takes the rest of the visible page.
class APP_EXPORT DeliveryOverviewTab : public QWidget
{
    Q_OBJECT
public:
    explicit DeliveryOverviewTab(QWidget *parent = nullptr);

    void setInputs(DeliveryOverviewInputs inputs);
    const QList<bj::object> &rows() const { return m_rows; }
    DeliveryOverviewMetrics *metrics() const { return m_metrics; }
    LiveRiderMapPanel *panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitPanelHeight();

    DeliveryOverviewInputs m_inputs;
    QList<bj::object> m_rows;
    DeliveryOverviewMetrics *m_metrics = nullptr;
    LiveRiderMapPanel *m_panel = nullptr;
};
