#pragma once

#include "app_export.h"
#include "screen_models/maps/desktop_interactive_map_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DeliveryMapSkeleton;
class MapWebHost;
class QToolButton;
class DesktopInteractiveMap;

// Remote control of one map, kept by the owner. Does nothing while no map is attached.
class APP_EXPORT DesktopInteractiveMapController
{
public:
    void zoomIn();
    void zoomOut();
    void fit();
    bool isAttached() const { return !m_map.isNull(); }

private:
    friend class DesktopInteractiveMap;
    QPointer<DesktopInteractiveMap> m_map;
};

// The hosted map page in a web view, with its loading skeleton, error panel and zoom and fit
// buttons. The web engine starts only when the map is first shown.
class APP_EXPORT DesktopInteractiveMap : public QWidget
{
    Q_OBJECT
public:
    // Makes the web host of a map that is shown for the first time; null when none can be made.
    using HostFactory = std::function<MapWebHost *(QObject *parent)>;

    explicit DesktopInteractiveMap(QWidget *parent = nullptr);
    ~DesktopInteractiveMap() override;

    void setInputs(DesktopInteractiveMapInputs inputs);
    const DesktopInteractiveMapInputs &inputs() const;
    // Attaches this map to the controller (detaching any other map it served); null detaches.
    void setController(DesktopInteractiveMapController *controller);

    DesktopInteractiveMapModel *model() const { return m_model; }
    MapWebHost *host() const { return m_host; }

    // Tests install a fake; the default loads the web engine host library on first use.
    static void setHostFactory(HostFactory factory);
    static MapWebHost *createDefaultHost(QObject *parent);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class DesktopInteractiveMapController;
    void ensureStarted();
    void refresh();
    void layoutLayers();

    MapWebHost *m_host = nullptr;
    DesktopInteractiveMapModel *m_model = nullptr;
    DesktopInteractiveMapInputs m_pendingInputs;
    DesktopInteractiveMapController *m_controller = nullptr;
    QWidget *m_background = nullptr;
    DeliveryMapSkeleton *m_placeholder = nullptr;
    QWidget *m_errorPanel = nullptr;
    QWidget *m_controls = nullptr;
};

// Keeps the mouse wheel over the map for the map: while enabled, a wheel event the map leaves
// unused stops here instead of scrolling an enclosing view.
class APP_EXPORT DesktopMapScrollBoundary : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopMapScrollBoundary(QWidget *child, QWidget *parent = nullptr);
    void setBoundaryEnabled(bool enabled) { m_enabled = enabled; }
    bool isBoundaryEnabled() const { return m_enabled; }
    QWidget *child() const { return m_child; }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<QWidget> m_child;
    bool m_enabled = true;
};
