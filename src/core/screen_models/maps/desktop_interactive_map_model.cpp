/*
 * Keeps a web page with an interactive map in step with its owner's inputs. A load asks for a
 * session, opens the session's page in the host and waits until the page reports ready or a probe
 * finds its script object; then the state is pushed as JavaScript. Each load takes a new number
 * that also names its page, and waiting steps compare it afterwards, so answers for a replaced
 * page are dropped. Taps come back as callback URLs seen in navigation, history and load events.
 * The renewal timer starts a new load when the session expires.
 */
#include "screen_models/maps/desktop_interactive_map_model.h"

#include "platform/clock.h"
#include "screen_models/maps/desktop_map_callback.h"
#include "screen_models/maps/map_web_host.h"
#include "services/admin_session.h"
#include "utils/async/detached.h"
#include "utils/helper/jwt_helper.h"

#include <QHostAddress>
#include <QTimer>

#include <algorithm>

namespace {

// Keeps zoom within 1 to 22: 0 becomes 1, and 22 plus one step stays 22, which changeZoom() then
// sees as no change.
int interactiveMapZoom(int zoom)
{
    return std::clamp(zoom, 1, 22);
}

// A script whose failure changes nothing: the page keeps what it had.
QCoro::Task<void> interactiveMapIgnoringFailure(QCoro::Task<QVariant> script)
{
    try {
        co_await std::move(script);
    } catch (const std::exception &) {
    }
}

} // namespace

DesktopInteractiveMapModel::DesktopInteractiveMapModel(MapWebHost *host, QObject *parent)
    : QObject(parent), m_requester(&DesktopInteractiveMapModel::requestSession)
{
    m_renewalTimer = Clock::instance().createTimer(this);
    // Fires once per session; scheduleRenewal() arms it again after each load.
    m_renewalTimer->setSingleShot(true);
    connect(m_renewalTimer, &AppTimer::timeout, this, [this] {
        if (m_open)
            loadSession();
    });
    setHost(host);
}

void DesktopInteractiveMapModel::setHost(MapWebHost *host)
{
    // The old host still holds a policy and connections that lead here, so both are removed before
    // the pointer changes.
    if (m_host) {
        m_host->setNavigationPolicy({});
        disconnect(m_host, nullptr, this, nullptr);
    }
    m_host = host;
    if (!m_host)
        return;
    m_host->setNavigationPolicy([this](int page, const QUrl &url) { return handleNavigation(page, url); });
    connect(m_host, &MapWebHost::loadFinished, this, [this](int page, const QUrl &url) {
        if (!m_page || page != *m_page || !isCurrentLoad(page))
            return;
        // A finished load of a callback URL is a message from the page, so it must not start the
        // probes.
        if (parseDesktopMapCallback(url)) {
            handleMapCallback(url);
            return;
        }
        probeForReady();
    });
    connect(m_host, &MapWebHost::historyChanged, this, [this](int page, const QUrl &url) {
        // The page can also report by changing its URL without a load. Nothing has to be blocked
        // here, so the result is ignored.
        if (m_page && page == *m_page && isCurrentLoad(page) && url.isValid())
            handleMapCallback(url);
    });
    connect(m_host, &MapWebHost::loadFailed, this, [this](int page, const QUrl &url, bool mainFrame) {
        if (!m_page || page != *m_page || !isCurrentLoad(page))
            return;
        // handleNavigation() answers false for callback URLs, and a host may report that as a
        // failed load. It says nothing about the map page.
        if (url.scheme().toLower() == QLatin1String("korvelin-admin"))
            return;
        if (mainFrame)
            showMapLoadError();
    });
    connect(m_host, &MapWebHost::pointerDown, this, [this](int page) {
        if (m_page && page == *m_page && isCurrentLoad(page) && m_inputs.onBackgroundTap)
            m_inputs.onBackgroundTap();
    });
}

DesktopInteractiveMapModel::~DesktopInteractiveMapModel()
{
    // Qt cuts the signal connections with the object, but the policy captures a plain this and has
    // to be cleared by hand.
    if (m_host)
        m_host->setNavigationPolicy({});
}

QCoro::Task<AdminInteractiveMapSession> DesktopInteractiveMapModel::requestSession(GeoPoint center, int zoom)
{
    auto tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    const QString accessToken = token.value_or(QString()).trimmed();
    QString tenant = AdminSession::instance().tenantId().value_or(QString()).trimmed();
    if (tenant.isEmpty())
        tenant = JwtHelper::tenantIdFromJwt(accessToken).trimmed();
    // The text reaches the user: runLoad() catches the exception and failLoad() stores it in
    // m_error.
    if (accessToken.isEmpty() || tenant.isEmpty())
        throw InteractiveMapStateError("Your session expired. Please sign in again.");
    auto creating = MapsApiHandler::instance().createInteractiveSession(accessToken, tenant, center.latitude(),
                                                                        center.longitude(), zoom);
    co_return co_await std::move(creating);
}

bool DesktopInteractiveMapModel::isSafeMapUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // The demo back end and the tests serve their page on this machine without TLS.
    const QString host = url.host().toLower();
    // A host name other than localhost gives a null QHostAddress, which is not loopback, so plain
    // http to it is refused.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// Before start() the inputs are only stored. Later calls compare old and new and push only when
// something drawn has changed; a replaced callback takes effect without a push.
void DesktopInteractiveMapModel::setInputs(DesktopInteractiveMapInputs inputs)
{
    if (!m_started) {
        m_inputs = std::move(inputs);
        m_zoom = interactiveMapZoom(m_inputs.zoom);
        return;
    }
    const DesktopInteractiveMapInputs old = std::exchange(m_inputs, std::move(inputs));
    const bool zoomInputChanged = old.zoom != m_inputs.zoom;
    // Only a changed input overrides the current zoom. With input 12 and changeZoom() having
    // reached 14, new markers with input 12 leave the map at 14.
    if (zoomInputChanged)
        m_zoom = interactiveMapZoom(m_inputs.zoom);
    const bool centerChanged = !(old.center == m_inputs.center);
    const bool boundsChanged = old.boundsPath != m_inputs.boundsPath;
    const bool changedState = centerChanged || zoomInputChanged || old.fit != m_inputs.fit
        || old.keepCamera != m_inputs.keepCamera || boundsChanged || old.routeColor != m_inputs.routeColor
        || old.polylines != m_inputs.polylines || old.breaks != m_inputs.breaks
        || old.path != m_inputs.path || old.markers != m_inputs.markers;
    if (!changedState)
        return;
    // With keepCamera, new markers alone leave the view where the user moved it; a new centre,
    // zoom or bounds path still moves it.
    bool updateCamera = true;
    if (m_inputs.keepCamera && !centerChanged && !zoomInputChanged)
        updateCamera = boundsChanged;
    runDetached(syncMapState(std::nullopt, updateCamera), "map push");
}

void DesktopInteractiveMapModel::start()
{
    if (m_started)
        return;
    m_started = true;
    m_open = true;
    m_zoom = interactiveMapZoom(m_inputs.zoom);
    loadSession();
}

// m_started stays set, so start() does nothing after this.
void DesktopInteractiveMapModel::close()
{
    m_open = false;
    m_renewalTimer->stop();
    cancelReadyProbe();
}

void DesktopInteractiveMapModel::loadSession()
{
    // The flag counts for one load only, so a later ordinary renewal may again receive one expired
    // session.
    const bool renewingExpired = std::exchange(m_renewingExpired, false);
    // Raising the number first makes a running request, probe or queued notification of the
    // previous load stale.
    const int load = ++m_loadGeneration;
    m_renewalTimer->stop();
    cancelReadyProbe();
    m_page.reset();
    m_session.reset();
    // m_page is already empty here, so events the host sends while closing the page are ignored.
    if (m_host)
        m_host->closePage();
    m_ready = false;
    notifyReady(false);
    if (m_open) {
        m_loading = true;
        m_error.reset();
    }
    Q_EMIT changed();
    runDetached(runLoad(load, renewingExpired), "map session");
}

QCoro::Task<void> DesktopInteractiveMapModel::runLoad(int load, bool renewingExpired)
{
    QPointer<DesktopInteractiveMapModel> self(this);
    try {
        const GeoPoint center = m_inputs.center;
        const int zoom = m_zoom;
        auto requesting = m_requester(center, zoom);
        const AdminInteractiveMapSession session = co_await std::move(requesting);
        // The object may be gone or another load begun during the request, so self is tested
        // before any member is used.
        if (!self || !isCurrentLoad(load))
            co_return;
        if (!isSafeMapUrl(session.mapUrl))
            throw InteractiveMapStateError("The map service returned an unsafe URL.");
        // One expired session is let through and renewed at once by scheduleRenewal(). If load 1
        // arrives expired, load 2 runs with renewingExpired set, and a second expired session ends
        // in an error.
        const bool expired = session.expiresAt <= Clock::instance().nowDateTime();
        if (expired && renewingExpired)
            throw InteractiveMapStateError("The map session expired again on arrival.");
        if (!m_host)
            throw InteractiveMapStateError("No web view can show the map.");
        // handleNavigation() refuses everything while either of these is empty, so both are set
        // before openPage() can cause a navigation.
        m_session = session;
        m_page = load;
        m_host->openPage(load, session.mapUrl, bool(m_inputs.onBackgroundTap));
        Q_EMIT changed();
        scheduleRenewal(session, load);
    } catch (const std::exception &error) {
        if (self)
            failLoad(load, QString::fromUtf8(error.what()));
    }
}

void DesktopInteractiveMapModel::failLoad(int load, const QString &text)
{
    // A late failure of a replaced load must not overwrite the state of the newer one.
    if (!isCurrentLoad(load))
        return;
    m_loading = false;
    m_error = text;
    Q_EMIT changed();
}

void DesktopInteractiveMapModel::scheduleRenewal(const AdminInteractiveMapSession &session, int load)
{
    const qint64 delayMs = Clock::instance().nowDateTime().msecsTo(session.expiresAt);
    if (delayMs <= 0) {
        // Renew at once; a second session that is already over stops the map instead of looping.
        QTimer::singleShot(0, this, [this, load] {
            if (!isCurrentLoad(load))
                return;
            // Set directly before loadSession(), which takes it over and clears it, so no other
            // load can pick it up.
            m_renewingExpired = true;
            loadSession();
        });
        return;
    }
    m_renewalTimer->start(std::chrono::milliseconds(delayMs));
}

// True only for URLs with the scheme and host of the session's page; the path may differ. A
// callback URL is acted on here and still answered with false, so it does not replace the map
// page.
bool DesktopInteractiveMapModel::handleNavigation(int page, const QUrl &url)
{
    if (!m_page || page != *m_page || !isCurrentLoad(page))
        return false;
    if (!url.isValid() || url.isEmpty())
        return false;
    if (handleMapCallback(url))
        return false;
    if (!m_session)
        return false;
    const QUrl &home = m_session->mapUrl;
    return url.scheme().toLower() == home.scheme().toLower() && !url.host().isEmpty()
        && url.host().toLower() == home.host().toLower();
}

// Returns true for any well-formed callback, even when no marker matches, so callers do not take
// it for an ordinary page. Types match regardless of case: a marker of type " branch " answers to
// "Branch".
bool DesktopInteractiveMapModel::handleMapCallback(const QUrl &url)
{
    const std::optional<DesktopMapCallback> callback = parseDesktopMapCallback(url);
    if (!callback)
        return false;
    if (callback->kind == DesktopMapCallbackKind::ready) {
        markReady();
        return true;
    }
    const QString type = callback->markerType.toUpper();
    for (const DesktopMapMarker &marker : m_inputs.markers) {
        if (marker.id == callback->markerId && marker.type.trimmed().toUpper() == type) {
            if (marker.onTap) {
                // The handler may call setInputs(), which replaces the markers and would destroy
                // the function while it runs; hence the copy.
                const std::function<void()> tap = marker.onTap;
                tap();
            }
            break;
        }
    }
    return true;
}

void DesktopInteractiveMapModel::cancelReadyProbe()
{
    // Nothing interrupts a sleeping probe; it finds the number changed when it wakes and ends.
    ++m_probeGeneration;
}

void DesktopInteractiveMapModel::probeForReady()
{
    // Ends an earlier series first, so one page never has two series that could both report.
    cancelReadyProbe();
    if (!m_page || !isCurrentLoad(m_loadGeneration))
        return;
    runDetached(runProbes(m_loadGeneration, m_probeGeneration, *m_page), "map readiness");
}

QCoro::Task<void> DesktopInteractiveMapModel::runProbes(int load, int probe, int page)
{
    QPointer<DesktopInteractiveMapModel> self(this);
    auto stillCurrent = [&] {
        return self && isCurrentLoad(load) && probe == m_probeGeneration && m_page && *m_page == page && m_host;
    };
    // Waits before each probe and counts from 0, so at most lastProbe + 1 probes run: a limit of 9
    // would give ten.
    for (int n = 0;; ++n) {
        auto waiting = Clock::instance().sleep(probeInterval);
        co_await std::move(waiting);
        if (!stillCurrent())
            co_return;
        bool ready = false;
        try {
            auto probing = m_host->evaluate(page, QStringLiteral("Boolean(window.korvelinMap && window.korvelinMap.setMarkers)"));
            const QVariant answer = co_await std::move(probing);
            // Accepts a real true or the text "true"; a number such as 1 does not count.
            ready = (answer.typeId() == QMetaType::Bool && answer.toBool()) || answer.toString() == u"true";
        } catch (const std::exception &) {
            // A script error only means not ready yet, and the next probe tries again.
            ready = false;
        }
        if (!stillCurrent())
            co_return;
        if (ready) {
            markReady();
            co_return;
        }
        if (n >= lastProbe) {
            showMapLoadError();
            co_return;
        }
    }
}

// Reached from the ready callback and from the probes, possibly more than once for a page. A ready
// report that comes after showMapLoadError() still clears the error and brings the map back.
void DesktopInteractiveMapModel::markReady()
{
    if (!m_open)
        return;
    const bool wasReady = m_ready;
    cancelReadyProbe();
    if (!m_ready || m_loading || m_error) {
        m_ready = true;
        m_loading = false;
        m_error.reset();
        Q_EMIT changed();
    }
    // Only the change to ready pushes the full state, which also covers inputs that arrived while
    // pushes were being dropped.
    if (!wasReady)
        runDetached(pushThenNotify(m_loadGeneration), "map first push");
}

QCoro::Task<void> DesktopInteractiveMapModel::pushThenNotify(int load)
{
    QPointer<DesktopInteractiveMapModel> self(this);
    auto pushing = syncMapState(std::nullopt, true);
    co_await std::move(pushing);
    // The owner hears of readiness after the first push has ended, and not at all if an error or a
    // new load came in between.
    if (self && isCurrentLoad(load) && m_ready)
        notifyReady(true);
}

// Tells the owner from the event loop, not in the middle of a state change. The value is checked
// again then: if true is queued and an error follows before it runs, only false is delivered.
void DesktopInteractiveMapModel::notifyReady(bool value)
{
    if (!m_inputs.onReadyChanged)
        return;
    const int load = m_loadGeneration;
    QTimer::singleShot(0, this, [this, load, value] {
        if (isCurrentLoad(load) && m_ready == value && m_inputs.onReadyChanged) {
            const std::function<void(bool)> tell = m_inputs.onReadyChanged;
            tell(value);
        }
    });
}

void DesktopInteractiveMapModel::showMapLoadError()
{
    if (!m_open)
        return;
    cancelReadyProbe();
    m_ready = false;
    m_loading = false;
    m_error = QStringLiteral("The interactive map could not be loaded.");
    Q_EMIT changed();
    notifyReady(false);
}

// An empty fitPath uses the fit of the inputs; changeZoom() passes false so that fitting does not
// undo the new zoom. Does nothing until the page is ready.
QCoro::Task<void> DesktopInteractiveMapModel::syncMapState(std::optional<bool> fitPath, bool updateCamera)
{
    if (!m_ready || !m_page || !m_host)
        co_return;
    DesktopMapState state;
    state.center = m_inputs.center;
    state.zoom = m_zoom;
    state.markers = m_inputs.markers;
    state.path = m_inputs.path;
    state.routeColor = m_inputs.routeColor;
    state.pathBreaks = m_inputs.breaks;
    state.polylines = m_inputs.polylines;
    state.updateCamera = updateCamera;
    if (updateCamera) {
        state.fit = fitPath.value_or(m_inputs.fit);
        state.boundsPath = m_inputs.boundsPath;
    }
    QString script;
    try {
        script = buildDesktopMapStateJavascript(state, &m_scriptCache);
    } catch (const std::exception &) {
        co_return;
    }
    try {
        auto running = m_host->evaluate(*m_page, script);
        // No member is used after this wait, so the object may be destroyed during it.
        co_await std::move(running);
    } catch (const std::exception &) {
        // The page keeps what it had.
    }
}

void DesktopInteractiveMapModel::changeZoom(int step)
{
    const int next = interactiveMapZoom(m_zoom + step);
    if (next == m_zoom)
        return;
    // Kept even when the page is not ready and the push is dropped; the first push then sends it.
    m_zoom = next;
    runDetached(syncMapState(false, true), "map zoom");
}

void DesktopInteractiveMapModel::fit()
{
    if (!m_ready || !m_page || !m_host)
        return;
    // A bounds path has to travel with the state. Without one, the page fits what it already
    // holds.
    if (!m_inputs.boundsPath.isEmpty()) {
        runDetached(syncMapState(true, true), "map fit");
        return;
    }
    auto fitting = m_host->evaluate(*m_page, QStringLiteral("if (window.korvelinMap) { window.korvelinMap.fitBounds(); }"));
    runDetached(interactiveMapIgnoringFailure(std::move(fitting)), "map fit");
}
