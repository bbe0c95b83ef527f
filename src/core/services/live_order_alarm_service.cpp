/*
 * Keeps the console's on/off switch for the order alarm and forwards work to the desktop alarm
 * service. Changes to an order's suppression are awaited before the re-check that follows, so that
 * check already sees them. When the library loads, the last block hooks the switch and a re-check
 * into the session steps.
 */
#include "services/live_order_alarm_service.h"

#include "services/desktop_live_order_alarm_service.h"
#include "services/session_steps.h"
#include "utils/async/detached.h"

LiveOrderAlarmService &LiveOrderAlarmService::instance()
{
    static LiveOrderAlarmService service;
    return service;
}

QCoro::Task<void> LiveOrderAlarmService::setEnabled(bool enabled)
{
    // Set before the await, so calls arriving while the desktop service is still switching already
    // see the new state.
    m_enabled = enabled;
    co_await DesktopLiveOrderAlarmService::instance().setEnabled(enabled);
}

QCoro::Task<void> LiveOrderAlarmService::refreshNow()
{
    if (m_enabled)
        co_await DesktopLiveOrderAlarmService::instance().refreshNow();
}

QCoro::Task<void> LiveOrderAlarmService::clearHandledOrderAlert(QString orderId)
{
    // Not gated by this switch: the desktop check has its own.
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        co_return;
    DesktopLiveOrderAlarmService &desktop = DesktopLiveOrderAlarmService::instance();
    co_await desktop.clearSuppressedOrderAlert(id);
    co_await desktop.refreshNow();
}

QCoro::Task<void> LiveOrderAlarmService::stopIfNoKnownAlertOrders(bool /*callerSeesAlertOrders*/,
                                                                  std::optional<QString> handledOrderId)
{
    // While the switch is off the handled order is not suppressed either.
    if (!m_enabled)
        co_return;
    DesktopLiveOrderAlarmService &desktop = DesktopLiveOrderAlarmService::instance();
    // A missing id and a blank one are treated alike: nothing is suppressed, but the check still
    // runs.
    const QString handled = handledOrderId ? handledOrderId->trimmed() : QString();
    if (!handled.isEmpty())
        co_await desktop.suppressOrderAlert(handled);
    co_await desktop.refreshNow();
}

namespace {

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_alarmSessionSteps = [] {
    // The lambdas reach for the alarm service only when a session step runs, so registering them
    // does not create it.
    SessionSteps &steps = SessionSteps::instance();
    steps.setAlarmEnabled = [](bool enabled) { return LiveOrderAlarmService::instance().setEnabled(enabled); };
    steps.refreshAlarmNow = [] {
        // Detached, so the session step returns without waiting for the check.
        runDetached(LiveOrderAlarmService::instance().refreshNow(), "order alarm check after sign-in");
    };
    return true;
}();

} // namespace
