/*
 * Tells which kinds of network are up and signals changes, from QNetworkInformation or from a fake
 * set by hand. Change signals from the system start only once the backend has been loaded by a
 * first question, and each passes through report(), which drops a repeat. A check returns its
 * answer directly, without a signal and without altering the last reported value. Separately,
 * BackendContact turns HTTP answers into a signal of their own.
 */
#include "platform/connectivity_watch.h"

#include <QNetworkInformation>
#include <QPointer>

#include <memory>
#include <stdexcept>

namespace {

// The QPointer becomes null when the installed source is destroyed, so instance() then falls back
// to the default one.
QPointer<ConnectivitySource> &installedSource()
{
    static QPointer<ConnectivitySource> source;
    return source;
}

bool g_hasInstalledSource = false;

} // namespace

bool hasNetwork(const NetworkKinds &kinds)
{
    // An empty list counts as no network, just like one holding only none; none together with vpn
    // counts as a network.
    for (NetworkKind kind : kinds) {
        if (kind != NetworkKind::none)
            return true;
    }
    return false;
}

ConnectivitySource::~ConnectivitySource() = default;

ConnectivitySource &ConnectivitySource::instance()
{
    if (g_hasInstalledSource && installedSource())
        return *installedSource();
    // Never deleted, so no destructor runs at exit, when the Qt objects it is connected to may
    // already be gone.
    static ConnectivityWatch *watch = new ConnectivityWatch;
    return *watch;
}

void ConnectivitySource::setInstance(ConnectivitySource *source)
{
    installedSource() = source;
    g_hasInstalledSource = source != nullptr;
}

void ConnectivitySource::report(const NetworkKinds &kinds)
{
    // The first report always passes, since nothing is stored yet. Lists compare in order: wifi,
    // vpn differs from vpn, wifi.
    if (m_lastReported && *m_lastReported == kinds)
        return;
    m_lastReported = kinds;
    Q_EMIT connectivityChanged(kinds);
}

// ---- ConnectivityWatch -------------------------------------------------------------------

ConnectivityWatch::ConnectivityWatch(QObject *parent)
    : ConnectivitySource(parent)
{
}

bool ConnectivityWatch::hasBackend()
{
    loadBackend();
    return m_hasBackend;
}

// Loading a backend opens a plugin and may ask the system bus: done on the first question,
// which comes after the window's first frame, not while the console is starting.
void ConnectivityWatch::loadBackend()
{
    if (m_backendTried)
        return;
    // Set before the attempt, so a failed load is not repeated on each question.
    m_backendTried = true;
    m_hasBackend = QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend();
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!m_hasBackend || !info)
        return;
    // Both signals are needed: a move from cable to Wi-Fi can change the medium while the
    // reachability stays the same. If one change fires both, report() drops the equal second list.
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { report(current()); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { report(current()); });
}

NetworkKinds ConnectivityWatch::current() const
{
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!m_hasBackend || !info)
        return {NetworkKind::none};
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Unknown:
        return {NetworkKind::none};
    // Local and Site count as a network even though the Internet may be out of reach; the medium
    // then decides the kind.
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {NetworkKind::ethernet};
    case QNetworkInformation::TransportMedium::Cellular:
        return {NetworkKind::mobile};
    case QNetworkInformation::TransportMedium::WiFi:
        return {NetworkKind::wifi};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {NetworkKind::bluetooth};
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return {NetworkKind::other};
}

QCoro::Task<NetworkKinds> ConnectivityWatch::checkConnectivity()
{
    loadBackend();
    co_return current();
}

// ---- BackendContact --------------------------------------------------------------------

BackendContact &BackendContact::instance()
{
    static BackendContact *contact = new BackendContact;
    return *contact;
}

void BackendContact::noteAnswer(int status)
{
    // A 401 or 404 still proves that the server answered; a 503, or a status of 0, does not count.
    if (status >= 200 && status <= 499)
        Q_EMIT answered();
}

// ---- FakeConnectivity --------------------------------------------------------------------

FakeConnectivity::FakeConnectivity(NetworkKinds kinds, QObject *parent)
    : ConnectivitySource(parent), m_kinds(std::move(kinds))
{
}

QCoro::Task<NetworkKinds> FakeConnectivity::checkConnectivity()
{
    // Counted before the failure test, so checks that throw are included.
    ++m_checkCount;
    if (m_failChecks)
        throw std::runtime_error("connectivity check failed");
    co_return std::as_const(m_kinds);
}

void FakeConnectivity::setKinds(const NetworkKinds &kinds)
{
    m_kinds = kinds;
    report(kinds);
}
