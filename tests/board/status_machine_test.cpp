/*
 * Checks how LiveOrderStatusMachine turns plain values into the next action, its label, a resolved
 * status and the messages for a failed send or an automatic print. No board, back end or clock
 * takes part: statuses are texts, and refused requests are exceptions built by hand and handed
 * over as exception_ptr. Each test slot runs once per row of its _data partner's table. Some rows
 * carry stray blanks or lower case, because statuses and actions must be recognised in spite of
 * them.
 */
#include "support/test_registry.h"

#include "screen_models/live_orders/live_order_status_machine.h"
#include "api/admin_api_core.h"
#include "utils/async/with_timeout.h"
#include "support/test_metatypes.h"

#include <QTest>

// addColumn and QFETCH pass cells through Qt's meta-type system, so exception_ptr is declared to
// it before the tables use it, and outside any namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

// The stage machine as cards drive it, and the texts that report a refused action or the
// automatic receipt printing.
class StatusMachineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void machine_data();
    void machine();
    void expectedStatus_data();
    void expectedStatus();
    void sendFailure_data();
    void sendFailure();
    void autoprint_data();
    void autoprint();
};

void StatusMachineTest::machine_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    // The lookup ignores blanks and case, so this status leads to ACCEPT, but the shown text is
    // only trimmed and stays in lower case.
    QTest::newRow("placed") << QStringLiteral(" placed ") << QStringLiteral("ACCEPT") << QStringLiteral("Accept") << QStringLiteral("placed");
    QTest::newRow("accepted") << QStringLiteral("ACCEPTED") << QStringLiteral("START_COOKING") << QStringLiteral("Start Cooking") << QStringLiteral("ACCEPTED");
    QTest::newRow("preparing") << QStringLiteral("PREPARING") << QStringLiteral("MARK_READY") << QStringLiteral("Mark Ready") << QStringLiteral("PREPARING");
    QTest::newRow("ready") << QStringLiteral("READY") << QStringLiteral("DISPATCH") << QStringLiteral("Dispatch") << QStringLiteral("READY");
    QTest::newRow("dispatched") << QStringLiteral("DISPATCHED") << QStringLiteral("MARK_DELIVERED") << QStringLiteral("Mark Delivered") << QStringLiteral("DISPATCHED");
    // An empty action cell means that there is no next action; the label then falls back to
    // Update.
    QTest::newRow("final") << QStringLiteral("DELIVERED") << QString() << QStringLiteral("Update") << QStringLiteral("DELIVERED");
    QTest::newRow("unknown with underscores") << QStringLiteral("ON_HOLD_NOW") << QString() << QStringLiteral("Update") << QStringLiteral("ON HOLD NOW");
    QTest::newRow("blank") << QStringLiteral("  ") << QString() << QStringLiteral("Update") << QStringLiteral("UNKNOWN");
}

void StatusMachineTest::machine()
{
    QFETCH(QString, status);
    QFETCH(QString, action);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QCOMPARE(LiveOrderStatusMachine::nextActionForStatus(status).value_or(QString()), action);
    QCOMPARE(LiveOrderStatusMachine::actionLabelForStatus(status), label);
    QCOMPARE(LiveOrderStatusMachine::statusLabel(status), shown);
}

void StatusMachineTest::expectedStatus_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("accept") << QStringLiteral("accept ") << QStringLiteral("PLACED") << QString() << QStringLiteral("ACCEPTED");
    QTest::newRow("start cooking") << QStringLiteral("START_COOKING") << QStringLiteral("ACCEPTED") << QString() << QStringLiteral("PREPARING");
    QTest::newRow("mark ready") << QStringLiteral("MARK_READY") << QStringLiteral("PREPARING") << QString() << QStringLiteral("READY");
    QTest::newRow("dispatch") << QStringLiteral("DISPATCH") << QStringLiteral("READY") << QString() << QStringLiteral("DISPATCHED");
    QTest::newRow("mark delivered") << QStringLiteral("MARK_DELIVERED") << QStringLiteral("DISPATCHED") << QString() << QStringLiteral("DELIVERED");
    QTest::newRow("cancel") << QStringLiteral("CANCEL") << QStringLiteral("READY") << QString() << QStringLiteral("CANCELLED");
    // On its own MARK_READY would lead to READY; a status in the answer outranks it and is trimmed
    // and upper-cased.
    QTest::newRow("the answer's status wins") << QStringLiteral("MARK_READY") << QStringLiteral("PREPARING") << QStringLiteral(" dispatched ") << QStringLiteral("DISPATCHED");
    // This action has no target stage, so the current status is returned, normalised to READY.
    QTest::newRow("sync keeps the current status") << QStringLiteral("SYNC_STATUS") << QStringLiteral(" ready ") << QString() << QStringLiteral("READY");
}

void StatusMachineTest::expectedStatus()
{
    QFETCH(QString, action);
    QFETCH(QString, current);
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    QCOMPARE(LiveOrderStatusMachine::resolvedStatusAfterAction(action, current, answer), expected);
}

void StatusMachineTest::sendFailure_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("text");
    QTest::addColumn<AppToastType>("type");
    QTest::addColumn<bool>("sensitive");
    // Copies of an exception_ptr refer to the same exception, so conflict and serverError can each
    // serve two rows.
    const auto conflict = std::make_exception_ptr(AdminApiException(QStringLiteral("Order already dispatched"), 409));
    const auto serverError = std::make_exception_ptr(AdminApiException(QStringLiteral("Boom"), 500));
    const auto timeout = std::make_exception_ptr(TimeoutError(QStringLiteral("PUT /api/v1/admin/orders/o1/status")));
    // The expected status is READY. DISPATCHED differs, yet a 409 shows the server's reason and
    // not the "Order changed to" text that a mismatch gives after the 500 below.
    QTest::newRow("409 with a known status: the server's own words")
        << conflict << QStringLiteral("DISPATCHED") << QStringLiteral("[409] Order already dispatched")
        << AppToastType::info << false;
    QTest::newRow("the server already has the expected status")
        << serverError << QStringLiteral("READY") << QStringLiteral("Order is now READY.") << AppToastType::info << false;
    QTest::newRow("the server has another status")
        << serverError << QStringLiteral("OUT_FOR_DELIVERY")
        << QStringLiteral("Order changed to OUT FOR DELIVERY. Please try again.") << AppToastType::info << false;
    // With no status to compare, the exception's own text is shown, and the message is marked
    // sensitive, unlike the three rows above.
    QTest::newRow("time-out and no status: the error, cleaned")
        << timeout << QString() << QStringLiteral("PUT /api/v1/admin/orders/o1/status timed out")
        << AppToastType::error << true;
    // A single blank counts as no status, so the same 409 that was information above becomes an
    // error.
    QTest::newRow("409 without a status is still an error")
        << conflict << QStringLiteral(" ") << QStringLiteral("[409] Order already dispatched") << AppToastType::error << true;
}

void StatusMachineTest::sendFailure()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, server);
    QFETCH(QString, text);
    QFETCH(AppToastType, type);
    QFETCH(bool, sensitive);
    const LiveOrderMessage message = LiveOrderStatusMachine::sendFailureMessage(error, QStringLiteral("READY"), server);
    QCOMPARE(message.text, text);
    QCOMPARE(message.type, type);
    QCOMPARE(message.sensitive, sensitive);
}

void StatusMachineTest::autoprint_data()
{
    QTest::addColumn<int>("printers");
    QTest::addColumn<QList<bool>>("outcomes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<AppToastType>("type");
    QTest::newRow("one of one") << 1 << QList<bool>{true} << QStringLiteral("Receipt autoprinted on 1 printer.") << AppToastType::info;
    QTest::newRow("two of two") << 2 << QList<bool>{true, true} << QStringLiteral("Receipt autoprinted on 2 printers.") << AppToastType::info;
    // One success out of two makes this a warning with the count, not an error, and the failed
    // printer's reason is left out.
    QTest::newRow("one of two") << 2 << QList<bool>{false, true} << QStringLiteral("Receipt autoprinted on 1 of 2 printers.") << AppToastType::warning;
    QTest::newRow("none printed") << 2 << QList<bool>{false, false} << QStringLiteral("Autoprint failed: paper out 1") << AppToastType::error;
}

void StatusMachineTest::autoprint()
{
    QFETCH(int, printers);
    QFETCH(QList<bool>, outcomes);
    QFETCH(QString, text);
    QFETCH(AppToastType, type);
    QList<LiveOrderPrintResult> results;
    // Each result gets a numbered text, successful ones too, so the comparison shows which one was
    // quoted: with two failures it is the first, paper out 1.
    for (int i = 0; i < outcomes.size(); ++i)
        results.append({outcomes.at(i), QStringLiteral("paper out %1").arg(i + 1)});
    const LiveOrderMessage message = LiveOrderStatusMachine::autoprintMessage(printers, results);
    QCOMPARE(message.text, text);
    QCOMPARE(message.type, type);
}

// The class with Q_OBJECT is defined in a .cpp, so the code moc generates for it has to be
// included below, after the class.
KORVELIN_TEST(StatusMachineTest)
#include "status_machine_test.moc"
