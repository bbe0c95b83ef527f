#pragma once

#include "app_export.h"
#include "api/maps_api_handler.h"
#include "screen_models/maps/desktop_map_state_script.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <stdexcept>

class AppTimer;
class MapWebHost;

// What the owner of a map gives it; the map compares each new set with the last one.
struct APP_EXPORT DesktopInteractiveMapInputs {
    GeoPoint center;
    int zoom = 14;
    QList<DesktopMapMarker> markers;
    QList<GeoPoint> path;
    QSet<int> breaks;
    QRgb routeColor = 0xFFFF5722;
    QList<MapPolylineData> polylines;
    bool fit = false;
    QList<GeoPoint> boundsPath;
    bool keepCamera = false;
    bool showControls = false;
    // Every pointer press inside the page.
    std::function<void()> onBackgroundTap;
    // The page became ready (after its first push) or stopped being ready.
    std::function<void(bool)> onReadyChanged;
};

// A load of the map that cannot go on (no credentials, a page that never became usable).
class APP_EXPORT InteractiveMapStateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The interactive map's state: session, page load, readiness probe, pushes of the map state
// and renewal of the session, driving a MapWebHost. Timers run on Clock.
class APP_EXPORT DesktopInteractiveMapModel : public QObject
{
    Q_OBJECT
public:
    using SessionRequester = std::function<QCoro::Task<AdminInteractiveMapSession>(GeoPoint center, int zoom)>;

    static constexpr std::chrono::milliseconds probeInterval{180};
    static constexpr int lastProbe = 25;

    // `host` is not owned and must outlive the model's use of it (the map widget owns both).
    explicit DesktopInteractiveMapModel(MapWebHost *host, QObject *parent = nullptr);
    ~DesktopInteractiveMapModel() override;
    // Before start: the host the map drives (the widget makes it at the first show).
    void setHost(MapWebHost *host);

    // The session request of the console: the signed-in token and tenant (else the token's
    // tenant claim), InteractiveMapStateError "Your session expired. Please sign in again."
    // when either is missing.
    static QCoro::Task<AdminInteractiveMapSession> requestSession(GeoPoint center, int zoom);
    void setSessionRequester(SessionRequester requester) { m_requester = std::move(requester); }

    // https with a host; plain http only on a loopback host.
    static bool isSafeMapUrl(const QUrl &url);

    const DesktopInteractiveMapInputs &inputs() const { return m_inputs; }
    // Before start: taken as they are. After: compared, and a change is pushed to the page.
    void setInputs(DesktopInteractiveMapInputs inputs);

    // The map was first shown: begin the first load. Close: stop everything for good.
    void start();
    void close();
    bool isOpen() const { return m_open; }

    void retry() { loadSession(); }
    void zoomIn() { changeZoom(1); }
    void zoomOut() { changeZoom(-1); }
    void fit();

    bool isLoading() const { return m_loading; }
    bool isReady() const { return m_ready; }
    bool hasError() const { return m_error.has_value(); }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasPage() const { return m_page.has_value(); }
    int zoom() const { return m_zoom; }
    int loadGeneration() const { return m_loadGeneration; }
    std::optional<AdminInteractiveMapSession> session() const { return m_session; }

Q_SIGNALS:
    // Loading, readiness, error or page changed.
    void changed();

private:
    void loadSession();
    QCoro::Task<void> runLoad(int load, bool renewingExpired);
    void failLoad(int load, const QString &text);
    bool isCurrentLoad(int load) const { return m_open && load == m_loadGeneration; }
    bool handleNavigation(int page, const QUrl &url);
    bool handleMapCallback(const QUrl &url);
    void probeForReady();
    QCoro::Task<void> runProbes(int load, int probe, int page);
    void cancelReadyProbe();
    void markReady();
    QCoro::Task<void> pushThenNotify(int load);
    void notifyReady(bool value);
    void showMapLoadError();
    QCoro::Task<void> syncMapState(std::optional<bool> fitPath, bool updateCamera);
    void scheduleRenewal(const AdminInteractiveMapSession &session, int load);
    void changeZoom(int step);

    QPointer<MapWebHost> m_host;
    SessionRequester m_requester;
    DesktopInteractiveMapInputs m_inputs;
    bool m_open = false;
    bool m_started = false;
    int m_zoom = 14;
    std::optional<AdminInteractiveMapSession> m_session;
    std::optional<int> m_page;
    bool m_loading = true;
    bool m_ready = false;
    std::optional<QString> m_error;
    int m_loadGeneration = 0;
    int m_probeGeneration = 0;
    AppTimer *m_renewalTimer = nullptr;
    // The current load follows a session that had expired on arrival.
    bool m_renewingExpired = false;
    DesktopMapScriptCache m_scriptCache;
};
