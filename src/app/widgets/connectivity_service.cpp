/*
 * Decides whether the application is online and keeps at most one offline dialog in step with
 * that. Callers of ensureConnected, change reports and back-end answers all end in either
 * showOfflineDialog or dismissOfflineDialog. A reported network counts as online; without one the
 * back end is probed before the dialog appears. The state is shared by the whole process, and
 * since checks suspend, each compares the generation it started with before touching that state.
 */
#include "widgets/connectivity_service.h"
#include "theme/app_theme.h"

#include "api/api_handler.h"
#include "api/service_endpoints.h"
#include "utils/async/detached.h"
#include "api/connectivity_probe.h"
#include "navigation/app_dialog.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/feedback_dialog_content.h"

#include <QPointer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Tracked apart from g_dialog, because it must already be true while the dialog is being opened.
bool g_dialogOpen = false;
// Set once an offline spell has been shown, so that further signals do not reopen a dialog the
// user closed. Signs of being online clear it; a forced call ignores it.
bool g_offlineReported = false;
QPointer<AppDialog> g_dialog;
// Raised by endChecks: a check that resumes under another generation leaves everything alone.
quint64 g_checkGeneration = 0;

// "No internet connection": blocks the application until the user closes it with its
// button or the connection comes back. Escape and clicks beside it are refused.
class OfflineDialog : public AppDialog
{
public:
    OfflineDialog()
    {
        setObjectName(u"offline-dialog"_s);
        setDismissible(false);
        setWidthOptions({.phoneMaxWidth = 520, .tabletMaxWidth = 500, .desktopMaxWidth = 560});
        const FeedbackDialogParts parts = buildFeedbackDialogContent(this, FeedbackDialogContent{
                                                                               .badgeIcon = LineIcon::wifiOff,
                                                                               .badgeIconColor = AppColors::of(AppColors::danger),
                                                                               .title = u"No internet connection"_s,
                                                                               .message = u"Please connect to internet to continue."_s,
                                                                               .buttonText = u"Connect to Internet"_s,
                                                                               .buttonObjectName = u"offline-dialog-connect"_s,
                                                                           });
        parts.button->setOnPressed([this] { connectPressed(); });
    }

private:
    void connectPressed()
    {
        // This dialog's own route, never whatever happens to be on top.
        accept();
        // The flag falls only if this dialog is still the current one or none is; a newer dialog
        // keeps its own.
        if (g_dialog == this || !g_dialog)
            g_dialogOpen = false;
        runDetached(InternetPanelService::open(), "network settings");
    }
};

} // namespace

QCoro::Task<bool> InternetPanelService::open()
{
    co_return false;
}

QUrl ConnectivityService::probeUrl()
{
    QString base = ApiHandler::defaultApiBaseUrl().trimmed();
    if (base.endsWith(u'/'))
        base.chop(1);
    // Strict mode makes a malformed address an invalid URL instead of a quietly repaired one.
    return QUrl(base + QString::fromLatin1(ServiceEndpoints::adminAppVersion().encoded()), QUrl::StrictMode);
}

QCoro::Task<bool> ConnectivityService::backendIsReachable()
{
    // The console never talks to an address like that, so it is not reachable either.
    if (!ApiHandler::baseUrlProblem(ApiHandler::defaultApiBaseUrl()).isEmpty())
        co_return false;
    try {
        auto probing = ConnectivityProbe::answerStatus(probeUrl(), probeLimit, ApiHandler::tlsConfigurationForTesting());
        const std::optional<int> answer = co_await std::move(probing);
        const int status = answer.value_or(0);
        // The question is whether the server answers, not whether it agrees: 401 or 404 counts as
        // reachable, 503 does not, and no answer becomes 0 and fails.
        co_return status >= 200 && status <= 499;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> ConnectivityService::ensureConnected()
{
    // The dialog is up (its own push reaches the page observer too): a probe would only keep
    // this caller waiting, and its late failure would force the dialog open again after the
    // user closed it.
    if (g_dialogOpen)
        co_return false;
    const quint64 generation = g_checkGeneration;
    NetworkKinds kinds;
    try {
        kinds = co_await ConnectivitySource::instance().checkConnectivity();
    } catch (...) {
        // A failed query counts as no network, which leads to the probe instead of straight to the
        // dialog.
        kinds.clear();
    }
    if (generation != g_checkGeneration)
        co_return false;
    bool online = hasNetwork(kinds);
    if (!online)
        online = co_await backendIsReachable();
    // Checked again because the probe is a second suspension: a check begun under generation 3
    // that resumes under 4 reports false and leaves the dialog and flags alone.
    if (generation != g_checkGeneration)
        co_return false;
    if (online) {
        g_offlineReported = false;
        dismissOfflineDialog();
        co_return true;
    }
    // Forced, so a check shows the dialog even if this spell was already reported. The caller
    // waits until it closes and still gets false, even when the connection came back meanwhile.
    co_await showOfflineDialog(true);
    co_return false;
}

QCoro::Task<void> ConnectivityService::showOfflineDialog(bool force)
{
    if (g_dialogOpen)
        co_return;
    if (g_offlineReported && !force)
        co_return;
    AppNavigator *navigator = rootNavigatorKey().currentState();
    // With no page to open over, nothing is marked as reported, so a later signal can still show
    // the dialog.
    if (!navigator || navigator->routes().isEmpty())
        co_return;

    // Raised before open(), whose push can reach the page observer: the check it starts then
    // returns at once instead of probing.
    g_dialogOpen = true;
    g_offlineReported = true;
    auto *dialog = new OfflineDialog;
    g_dialog = dialog;
    if (!dialog->open(navigator)) {
        delete dialog;
        g_dialogOpen = false;
        co_return;
    }
    // Becomes null if the dialog is deleted during the wait, so the comparison afterwards never
    // uses a dangling pointer.
    QPointer<AppDialog> self(dialog);
    co_await dialog->awaitFinished();
    // A later dialog of a new offline spell keeps its own flag.
    if (!g_dialog || g_dialog == self) {
        g_dialogOpen = false;
        g_dialog = nullptr;
    }
}

void ConnectivityService::handleConnectivityResults(const NetworkKinds &kinds)
{
    if (hasNetwork(kinds)) {
        g_offlineReported = false;
        dismissOfflineDialog();
        return;
    }
    // A report without a network is only a hint; the probe has the last word.
    runDetached(handlePossibleOfflineSignal(), "connectivity signal");
}

QCoro::Task<void> ConnectivityService::handlePossibleOfflineSignal()
{
    const quint64 generation = g_checkGeneration;
    const bool reachable = co_await backendIsReachable();
    if (generation != g_checkGeneration)
        co_return;
    if (reachable) {
        g_offlineReported = false;
        dismissOfflineDialog();
        co_return;
    }
    if (!g_offlineReported)
        co_await showOfflineDialog(false);
}

void ConnectivityService::handleBackendAnswer()
{
    // While nothing is reported or open, an answer has nothing to undo.
    if (!g_offlineReported && !g_dialogOpen)
        return;
    g_offlineReported = false;
    dismissOfflineDialog();
}

quint64 ConnectivityService::checkGeneration()
{
    return g_checkGeneration;
}

void ConnectivityService::endChecks()
{
    // Raised before the probes are abandoned, so a check that resumes because of that already sees
    // the new generation.
    ++g_checkGeneration;
    ConnectivityProbe::abandonAll();
}

void ConnectivityService::dismissOfflineDialog()
{
    if (!g_dialogOpen)
        return;
    QPointer<AppDialog> dialog = g_dialog;
    // Cleared before done(), so whatever the closing sets off finds no dialog open and may start a
    // new one.
    g_dialog = nullptr;
    g_dialogOpen = false;
    if (dialog && dialog->isOpen())
        dialog->done(AppDialog::Rejected);
}

bool ConnectivityService::isOfflineDialogOpen()
{
    return g_dialogOpen;
}

bool ConnectivityService::isOfflineReported()
{
    return g_offlineReported;
}

AppDialog *ConnectivityService::offlineDialog()
{
    return g_dialog.data();
}

// The generation is left as it is: setting it back could match the number an older check still
// holds.
void ConnectivityService::resetForTesting()
{
    if (g_dialog && g_dialog->isOpen())
        g_dialog->done(AppDialog::Rejected);
    g_dialog = nullptr;
    g_dialogOpen = false;
    g_offlineReported = false;
}

// ---- ConnectivityNavObserver -----------------------------------------------------------

void ConnectivityNavObserver::didPush(AppRoute *, AppRoute *)
{
    opened();
}

void ConnectivityNavObserver::didReplace(AppRoute *, AppRoute *)
{
    opened();
}

void ConnectivityNavObserver::hold()
{
    m_held = true;
}

void ConnectivityNavObserver::release()
{
    m_held = false;
    // However many pages opened during the hold, one check covers them, and the exchange clears
    // the mark for the next hold.
    if (std::exchange(m_openedWhileHeld, false))
        runDetached(check(), "connectivity check");
}

void ConnectivityNavObserver::opened()
{
    if (m_held)
        m_openedWhileHeld = true;
    else
        runDetached(check(), "connectivity check");
}

QCoro::Task<void> ConnectivityNavObserver::check()
{
    // The result is not needed, since ensureConnected handles the dialog itself; an exception ends
    // here and leaves the opened page alone.
    try {
        co_await ConnectivityService::ensureConnected();
    } catch (...) {
    }
}
