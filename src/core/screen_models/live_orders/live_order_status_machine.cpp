/*
 * Turns an order's status into the next action and its button text, and the outcome of an action
 * into a new status or a user message. Statuses and actions are compared after normalisedStatus
 * has trimmed and upper-cased them, so " placed " matches "PLACED". The functions hold no state:
 * each result depends on the arguments alone. nextActionForStatus and resolvedStatusAfterAction
 * form one chain, in which the status an action leads to is the one that offers the following
 * action.
 */
#include "screen_models/live_orders/live_order_status_machine.h"

#include "api/admin_api_core.h"

namespace {

QString normalisedStatus(const QString &text)
{
    return text.trimmed().toUpper();
}

} // namespace

std::optional<QString> LiveOrderStatusMachine::nextActionForStatus(const QString &status)
{
    const QString s = normalisedStatus(status);
    if (s == u"PLACED")
        return QStringLiteral("ACCEPT");
    if (s == u"ACCEPTED")
        return QStringLiteral("START_COOKING");
    if (s == u"PREPARING")
        return QStringLiteral("MARK_READY");
    if (s == u"READY")
        return QStringLiteral("DISPATCH");
    if (s == u"DISPATCHED")
        return QStringLiteral("MARK_DELIVERED");
    return std::nullopt;
}

// Tests the same five statuses as nextActionForStatus; a stage added to one needs its entry in the
// other, or a button reads "Update" while it sends a real action.
QString LiveOrderStatusMachine::actionLabelForStatus(const QString &status)
{
    const QString s = normalisedStatus(status);
    if (s == u"PLACED")
        return QStringLiteral("Accept");
    if (s == u"ACCEPTED")
        return QStringLiteral("Start Cooking");
    if (s == u"PREPARING")
        return QStringLiteral("Mark Ready");
    if (s == u"READY")
        return QStringLiteral("Dispatch");
    if (s == u"DISPATCHED")
        return QStringLiteral("Mark Delivered");
    return QStringLiteral("Update");
}

QString LiveOrderStatusMachine::statusLabel(const QString &status)
{
    const QString s = status.trimmed();
    if (s.isEmpty())
        return QStringLiteral("UNKNOWN");
    // Works on the trimmed text and keeps its letter case: "on_hold" becomes "on hold".
    return QString(s).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString LiveOrderStatusMachine::resolvedStatusAfterAction(const QString &action, const QString &currentStatus,
                                                          const QString &answerStatus)
{
    // The server's answer outranks the table below: ACCEPT answered with "cancelled" gives
    // "CANCELLED", not "ACCEPTED".
    const QString answered = normalisedStatus(answerStatus);
    if (!answered.isEmpty())
        return answered;
    const QString a = normalisedStatus(action);
    if (a == u"ACCEPT")
        return QStringLiteral("ACCEPTED");
    if (a == u"START_COOKING")
        return QStringLiteral("PREPARING");
    if (a == u"MARK_READY")
        return QStringLiteral("READY");
    if (a == u"DISPATCH")
        return QStringLiteral("DISPATCHED");
    if (a == u"MARK_DELIVERED")
        return QStringLiteral("DELIVERED");
    if (a == u"CANCEL")
        return QStringLiteral("CANCELLED");
    return normalisedStatus(currentStatus);
}

QString LiveOrderStatusMachine::errorText(std::exception_ptr error)
{
    return exceptionText(error, QStringLiteral("Request failed."));
}

LiveOrderMessage LiveOrderStatusMachine::sendFailureMessage(std::exception_ptr error, const QString &expectedStatus,
                                                            const QString &serverStatus)
{
    // Without a server status nothing is known about the order, so the error itself is reported
    // and marked sensitive.
    const QString server = normalisedStatus(serverStatus);
    if (server.isEmpty())
        return {errorText(error), AppToastType::error, true};
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, hence the test. Errors other
        // than a 409 fall through to the comparison of statuses.
        if (error)
            std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        if (e.statusCode() == 409)
            return {e.toString(), AppToastType::info, false};
    } catch (...) {
    }
    // The order already has the status the action aimed for, so the user is not asked to try
    // again.
    if (server == normalisedStatus(expectedStatus))
        return {QStringLiteral("Order is now ") + statusLabel(server) + QLatin1Char('.'), AppToastType::info, false};
    return {QStringLiteral("Order changed to ") + statusLabel(server) + QStringLiteral(". Please try again."),
            AppToastType::info, false};
}

LiveOrderMessage LiveOrderStatusMachine::autoprintMessage(int printerCount, const QList<LiveOrderPrintResult> &results)
{
    int ok = 0;
    for (const LiveOrderPrintResult &result : results) {
        if (result.success)
            ++ok;
    }
    if (ok == printerCount) {
        return {QStringLiteral("Receipt autoprinted on ") + QString::number(ok) + QStringLiteral(" printer")
                    + (ok == 1 ? QString() : QStringLiteral("s")) + QLatin1Char('.'),
                AppToastType::info, false};
    }
    if (ok == 0 && !results.isEmpty())
        return {QStringLiteral("Autoprint failed: ") + results.first().message, AppToastType::error, true};
    // Some printers succeeded, or no result came back at all: 2 successes for 3 printers read "2
    // of 3 printers".
    return {QStringLiteral("Receipt autoprinted on ") + QString::number(ok) + QStringLiteral(" of ")
                + QString::number(printerCount) + QStringLiteral(" printers."),
            AppToastType::warning, false};
}
