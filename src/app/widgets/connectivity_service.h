#pragma once

#include "app_export.h"
#include "platform/connectivity_watch.h"
#include "navigation/app_navigator.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>

class AppDialog;

// The hook behind the offline dialog's button. The desktop has no system network panel to
// open from here, so it opens nothing and answers false.
class APP_EXPORT InternetPanelService
{
public:
    static QCoro::Task<bool> open();
};

// The console works only online. This watches the network and the back end and, when both
// are out of reach, puts the blocking "No internet connection" dialog over the application;
// it takes the dialog away by itself as soon as either is seen again.
//
// Two flags: "open" (the dialog is up) and "reported" (the dialog was shown during this
// offline spell; only seeing the network or the back end again clears it). While reported,
// the source's change reports stay silent; a forced request (ensureConnected) still shows it.
class APP_EXPORT ConnectivityService
{
public:
    static constexpr std::chrono::seconds probeLimit{5};

    // True when online. Otherwise shows the dialog, waits until it closes and answers false
    // (at once when the dialog is already up or there is no page to show it on).
    static QCoro::Task<bool> ensureConnected();
    // Completes when the dialog closes, at once when nothing is shown.
    static QCoro::Task<void> showOfflineDialog(bool force = false);
    // A report of the source: returns at once, probing the back end when no network is present.
    static void handleConnectivityResults(const NetworkKinds &kinds);
    // Probe, then show the dialog (unless reported) or take it away.
    static QCoro::Task<void> handlePossibleOfflineSignal();
    // The back end answered one of the console's requests (a status below 500): it is seen
    // again, so the offline spell ends and the dialog goes, as after a successful probe.
    static void handleBackendAnswer();
    // Closes the offline dialog if it is open; the open flag is cleared in every case.
    static void dismissOfflineDialog();
    // GET of the version endpoint without credentials, 5 s limit: an answer from 200 to 499
    // means reachable; 5xx, a time-out or any failure to connect means unreachable. It runs on
    // a thread and connection of its own (ConnectivityProbe), so it measures the back end and
    // not the console's own queue.
    static QCoro::Task<bool> backendIsReachable();
    static QUrl probeUrl();
    // The window the checks serve is going: every check still waiting ends now, without a
    // verdict and without touching the window (no dialog, no dismissal).
    static void endChecks();
    // Changes with every endChecks: a check that finds it changed after a wait stops there.
    static quint64 checkGeneration();

    static bool isOfflineDialogOpen();
    static bool isOfflineReported();
    static AppDialog *offlineDialog();
    static void resetForTesting();
};

// Runs the online check whenever a page or dialog is pushed onto, or replaced on, the root
// navigator. Its result and failures are ignored. While held, the pages opened meanwhile are
// checked once on release: the first page is pushed before the window has drawn anything, and
// the probe (a TLS set-up on the way) would hold back that first frame.
class APP_EXPORT ConnectivityNavObserver : public AppNavigatorObserver
{
public:
    void didPush(AppRoute *route, AppRoute *previous) override;
    void didReplace(AppRoute *newRoute, AppRoute *oldRoute) override;

    void hold();
    void release();

private:
    void opened();
    static QCoro::Task<void> check();

    bool m_held = false;
    bool m_openedWhileHeld = false;
};
