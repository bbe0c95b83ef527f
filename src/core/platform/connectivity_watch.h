#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

// The kinds of network a connectivity source can report. `none` alone means no network.
enum class NetworkKind { none,
                         wifi,
                         ethernet,
                         mobile,
                         bluetooth,
                         vpn,
                         other };

using NetworkKinds = QList<NetworkKind>;

// True when at least one reported kind is other than none.
APP_EXPORT bool hasNetwork(const NetworkKinds &kinds);

// Where the console learns whether a network is up. A source reports the active kinds on
// request and tells listeners when they change; a report equal to the previous one is
// dropped. When a source cannot tell (no backend), it reports none, so the back-end probe
// decides.
class APP_EXPORT ConnectivitySource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivitySource() override;

    // The kinds active now. May throw when the source cannot be asked.
    virtual QCoro::Task<NetworkKinds> checkConnectivity() = 0;

    // The process-wide source: a ConnectivityWatch unless one was installed (not owned;
    // nullptr restores the default).
    static ConnectivitySource &instance();
    static void setInstance(ConnectivitySource *source);

Q_SIGNALS:
    void connectivityChanged(const NetworkKinds &kinds);

protected:
    // Emits `kinds` unless it equals the last report.
    void report(const NetworkKinds &kinds);

private:
    std::optional<NetworkKinds> m_lastReported;
};

// The system's view through QNetworkInformation. Disconnected means none; an unknown
// reachability, or no backend that can be loaded, also reports none.
class APP_EXPORT ConnectivityWatch : public ConnectivitySource
{
    Q_OBJECT
public:
    explicit ConnectivityWatch(QObject *parent = nullptr);

    QCoro::Task<NetworkKinds> checkConnectivity() override;
    bool hasBackend();

private:
    void loadBackend();
    NetworkKinds current() const;

    bool m_backendTried = false;
    bool m_hasBackend = false;
};

// Every answer the back end gives the console's requests is a sign that it is reachable, as
// good as a probe's: the transport reports those answers here (a status from 200 to 499, the
// probe's own rule), and the connectivity guard takes the offline dialog away on them.
class APP_EXPORT BackendContact : public QObject
{
    Q_OBJECT
public:
    static BackendContact &instance();
    void noteAnswer(int status);

Q_SIGNALS:
    void answered();
};

// A source driven by hand (tests).
class APP_EXPORT FakeConnectivity : public ConnectivitySource
{
    Q_OBJECT
public:
    explicit FakeConnectivity(NetworkKinds kinds = {NetworkKind::wifi}, QObject *parent = nullptr);

    QCoro::Task<NetworkKinds> checkConnectivity() override;

    // Changes the current kinds and reports them (an equal report is dropped).
    void setKinds(const NetworkKinds &kinds);
    NetworkKinds kinds() const { return m_kinds; }
    // Makes checkConnectivity throw until cleared.
    void setFailChecks(bool fail) { m_failChecks = fail; }
    int checkCount() const { return m_checkCount; }

private:
    NetworkKinds m_kinds;
    bool m_failChecks = false;
    int m_checkCount = 0;
};
