#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The order alarm as the rest of the console sees it: an on/off switch and the re-checks
// that the board, the prompts and the session ask for. The desktop alarm does the work.
class APP_EXPORT LiveOrderAlarmService
{
public:
    static LiveOrderAlarmService &instance();

    // Turns the alarm on (polling, notifications, ringing while orders wait) or off.
    QCoro::Task<void> setEnabled(bool enabled);
    // One check now, while the alarm is on.
    QCoro::Task<void> refreshNow();
    // The order waits again (it went back to "PLACED"): its suppression ends, then a check.
    QCoro::Task<void> clearHandledOrderAlert(QString orderId);
    // An order was handled: it stays out of the alarm for 12 hours, then a check decides
    // whether ringing goes on. `callerSeesAlertOrders` is only the caller's own view and is
    // not relied on.
    QCoro::Task<void> stopIfNoKnownAlertOrders(bool callerSeesAlertOrders,
                                               std::optional<QString> handledOrderId = std::nullopt);

    bool isEnabled() const { return m_enabled; }

    // Off, as at start (tests).
    void resetForTesting() { m_enabled = false; }

private:
    LiveOrderAlarmService() = default;

    bool m_enabled = false;
};
