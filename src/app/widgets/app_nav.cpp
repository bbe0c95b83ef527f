/*
 * Starts page changes so that a quick second tap cannot start another one. Drawer choices and
 * pushed pages go through one process-wide guard, which a timer reopens, not the end of the
 * action. Logout bypasses that guard and replaces the whole page stack. Navigation from the drawer
 * and logout prefer different navigators: the drawer the nearest one, logout the root.
 */
#include "widgets/app_nav.h"

#include "platform/clock.h"
#include "services/admin_access.h"
#include "services/admin_session.h"
#include "widgets/app_feedback.h"
#include "navigation/app_navigator.h"
#include "navigation/page_factories.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QPointer>

namespace {

bool g_busy = false;
QPointer<AppTimer> g_release;

void stopReleaseTimer()
{
    if (g_release) {
        g_release->stop();
        g_release->deleteLater();
    }
    g_release = nullptr;
}

} // namespace

bool AppNav::isBusy()
{
    return g_busy;
}

// Returns false without running the action while the guard is closed; true means it ran to its
// end.
bool AppNav::guarded(const std::function<void()> &action)
{
    if (g_busy)
        return false;
    KeyboardDismissNavigatorObserver::dismissKeyboard();
    g_busy = true;
    stopReleaseTimer();
    AppTimer *timer = Clock::instance().createTimer(nullptr);
    timer->setSingleShot(true);
    QObject::connect(timer, &AppTimer::timeout, timer, [timer] {
        // Only the timer currently on record may reopen the guard; one that was replaced just
        // deletes itself.
        if (g_release == timer) {
            g_busy = false;
            g_release = nullptr;
        }
        timer->deleteLater();
    });
    g_release = timer;
    timer->start(guardWindow);
    try {
        action();
    } catch (...) {
        // A failed action reopens the guard at once, so the user can retry without waiting for the
        // timer.
        g_busy = false;
        stopReleaseTimer();
        throw;
    }
    return true;
}

void AppNav::closeDrawerIfOpen(QWidget *context)
{
    if (AdaptiveAdminScaffold *frame = context ? AdaptiveAdminScaffold::of(context) : nullptr) {
        if (frame->isDrawerOpen())
            frame->closeDrawer();
    }
}

QString AppNav::noAccessMessage(DrawerDest dest)
{
    return QStringLiteral("You don't have access to ") + drawerDestIdentifier(dest) + QLatin1Char('.');
}

void AppNav::onDrawerSelect(QWidget *context, DrawerDest chosen, DrawerDest current)
{
    if (g_busy)
        return;
    if (chosen == current) {
        closeDrawerIfOpen(context);
        return;
    }
    // Checked before the guard is taken, so a refused choice does not block the next tap.
    if (!AdminAccess::canAccessDest(chosen)) {
        closeDrawerIfOpen(context);
        AppFeedback::showSnackBar(context, noAccessMessage(chosen));
        return;
    }
    QPointer<QWidget> page(context);
    guarded([page, chosen] {
        closeDrawerIfOpen(page);
        AppNavigator *navigator = page ? AppNavigator::of(page) : nullptr;
        if (!navigator)
            navigator = rootNavigatorKey().currentState();
        if (navigator)
            navigator->pushNamedAndRemoveUntilFirst(drawerDestRoute(chosen));
    });
}

QCoro::Task<std::optional<QVariant>> AppNav::pushWithTransition(QWidget *context, QWidget *page)
{
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    if (!navigator)
        navigator = rootNavigatorKey().currentState();
    QPointer<AppRoute> route;
    if (navigator)
        guarded([&] { route = navigator->push(page); });
    // Reached when no navigator exists or the guard was closed. The page was not taken over then,
    // so it is deleted here, and the empty result differs from that of a page that was popped.
    if (!route) {
        delete page;
        co_return std::nullopt;
    }
    const QVariant result = co_await route->popped();
    co_return result;
}

QCoro::Task<void> AppNav::handleLogout(QWidget *context)
{
    KeyboardDismissNavigatorObserver::dismissKeyboard();
    // Looked up before sign-out begins, and held weakly in case the navigator goes away meanwhile.
    QPointer<AppNavigator> nearest = context ? AppNavigator::of(context) : nullptr;
    closeDrawerIfOpen(context);
    AdminSession::instance().beginSignOutForNavigation();
    QPointer<AppNavigator> target = rootNavigatorKey().currentState();
    if (!target)
        target = nearest;
    // With no navigator to put the sign-in page on, the session does both the sign-out and the
    // navigation.
    if (!target) {
        co_await AdminSession::instance().signOutAndNavigateToAuthGate();
        co_return;
    }
    target->pushAndRemoveAll(PageFactories::signInPage());
}

void AppNav::resetForTesting()
{
    g_busy = false;
    stopReleaseTimer();
}
