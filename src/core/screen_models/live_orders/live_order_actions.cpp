/*
 * Carries a user's action on a live order from the tap to the server and back onto the board. A
 * status action may first pass a rider check and a marketplace hook, then moves the card
 * optimistically, sends the request, and either stores the answer or puts the card where the
 * server says it stands. Accepting an order also starts receipt printing and a WhatsApp receipt as
 * detached tasks. These are coroutines that can outlive the object, the board or the signed-in
 * scope, so state is checked again after a co_await before it is used. The board, the UI and the
 * hooks are reached through pointers, and a missing UI simply ends the steps that need it.
 */
#include "screen_models/live_orders/live_order_actions.h"

#include "screen_models/live_orders/live_order_maps.h"
#include "screen_models/live_orders/live_order_status_machine.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/live_order_alarm_service.h"
#include "services/order_receipt_service.h"
#include "services/order_service.h"
#include "services/printer_settings_service.h"
#include "services/whatsapp_receipt_service.h"
#include "utils/async/detached.h"
#include "utils/order_json_readers.h"

namespace {

// A confirmed action given up because the account or the branch changed while it was being
// confirmed: the user is told rather than left believing it went out.
const QString kNotSentAfterScopeChange = QStringLiteral("Not sent: the account or branch changed meanwhile. Please try again.");

} // namespace

LiveOrderActionHooks::~LiveOrderActionHooks() = default;

// By default no order is tracked, so performStatusAction goes past the rider check. A hook that
// returns true here must also override checkRiderAssignment, whose default empty result stops the
// action.
bool LiveOrderActionHooks::tracksRiderAssignment(const bj::object & /*cardSource*/) const
{
    return false;
}

QCoro::Task<std::optional<LiveOrderRiderAssignment>> LiveOrderActionHooks::checkRiderAssignment(bj::object)
{
    co_return std::nullopt;
}

// False means "not handled here", and the accept then continues through the normal request. True
// ends performStatusAction at once, with no card move, request or receipt from it.
QCoro::Task<bool> LiveOrderActionHooks::tryAcceptMarketplaceOrder(bj::object)
{
    co_return false;
}

LiveOrdersUi::~LiveOrdersUi() = default;

// The hooks start on the member default, so they can be called without a null check.
LiveOrderActions::LiveOrderActions(LiveOrdersBoardModel *board, LiveOrdersUi *ui, QObject *parent)
    : QObject(parent), m_board(board), m_ui(ui), m_hooks(&m_defaultHooks)
{
}

LiveOrderActions::~LiveOrderActions() = default;

// Null brings back the defaults. The pointer is kept without taking ownership, so custom hooks
// must outlive their use here.
void LiveOrderActions::setHooks(LiveOrderActionHooks *hooks)
{
    m_hooks = hooks ? hooks : &m_defaultHooks;
}

// A snapshot of account and branch. riderCheckedRow compares one taken at its start with a fresh
// one after its waits, to notice a switch in between.
LiveOrderActions::Scope LiveOrderActions::currentScope()
{
    return {AdminSession::instance().profile(), BranchService::instance().selectedBranchIdForApi()};
}

bool LiveOrderActions::boardExists() const
{
    return m_board && !m_board->isDisposed();
}

// The alarm is refreshed even when the board is gone, since it belongs to a service of its own;
// the stage counts need a live board.
void LiveOrderActions::refreshAlarmAndCounts()
{
    runDetached(LiveOrderAlarmService::instance().refreshNow(), "live orders: alarm");
    if (boardExists())
        runDetached(m_board->refreshBucketCounts(), "live orders: stage counts");
}

QCoro::Task<void> LiveOrderActions::handleStatusAction(QString action, QString currentStatus, QString orderId,
                                                       bj::object row)
{
    // One status action per order at a time: a second tap while the first is in flight is dropped,
    // while other orders stay usable.
    if (!boardExists() || m_actionOrderIds.contains(orderId))
        co_return;
    QPointer<LiveOrderActions> self(this);
    m_actionOrderIds.insert(orderId);
    Q_EMIT actionOrdersChanged();
    std::exception_ptr error;
    // The error is held rather than left to escape, so the order id is released after failure as
    // well as success. Without that the order would refuse further status actions. It is rethrown
    // at the end for the caller.
    try {
        auto perform = performStatusAction(action, currentStatus, orderId, std::move(row));
        co_await std::move(perform);
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        self->m_actionOrderIds.remove(orderId);
        if (self->boardExists())
            Q_EMIT self->actionOrdersChanged();
    }
    if (error)
        std::rethrow_exception(error);
}

// Returns the row to act on, refreshed from the server, or nothing when the action must not be
// sent. Reasons to stop are a declined confirmation, a changed scope, a vanished board, a failed
// load or a status that has moved on. Errors are reported here and also end as nothing, so the
// caller needs no handling of its own.
QCoro::Task<std::optional<bj::object>> LiveOrderActions::riderCheckedRow(QString action, QString orderId,
                                                                         bj::object row)
{
    QPointer<LiveOrderActions> self(this);
    const Scope scope = currentScope();
    auto stillHere = [&self, &scope] { return self && self->boardExists() && currentScope() == scope; };
    bool userConfirmed = false;
    // A confirmed action is never dropped in silence: while the board is still there it says so.
    auto abandonConfirmed = [&self, &userConfirmed]() -> std::optional<bj::object> {
        if (userConfirmed && self && self->boardExists())
            self->m_board->notify({kNotSentAfterScopeChange, AppToastType::error, false});
        return std::nullopt;
    };
    const bj::object cardSource = m_board->orderCardSource(row);
    try {
        auto check = m_hooks->checkRiderAssignment(cardSource);
        const std::optional<LiveOrderRiderAssignment> assignment = co_await std::move(check);
        // Nothing has been confirmed by the user yet, so giving up here stays silent.
        if (!stillHere() || !assignment)
            co_return std::nullopt;
        // Without a rider there is nothing to confirm, and the check moves straight on to the
        // server's status.
        if (assignment->hasRider()) {
            if (!self->m_ui)
                co_return std::nullopt;
            auto confirm = self->m_ui->confirmDeliveryProgress(action.trimmed().toUpper() == u"DISPATCH",
                                                               assignment->riderName);
            const bool confirmed = co_await std::move(confirm);
            if (!confirmed)
                co_return std::nullopt;
            // From here on a scope change is announced, because the user believes the action is
            // under way.
            userConfirmed = true;
            if (!stillHere())
                co_return abandonConfirmed();
        }
        // The dialog may have been open for a while, so the order is loaded again before anything
        // is sent on the strength of the card.
        auto load = OrderService::instance().fetchOrderDetails(orderId);
        const std::optional<bj::object> details = co_await std::move(load);
        if (!stillHere())
            co_return abandonConfirmed();
        if (!details) {
            self->m_board->notify({QStringLiteral("Could not verify the order. Please try again."),
                                   AppToastType::error, false});
            co_return std::nullopt;
        }
        self->m_board->storeOrderDetails(orderId, *details);
        const QString server = LiveOrderMaps::status(*details);
        const QString shown = LiveOrderMaps::status(cardSource);
        // The action goes ahead only if the server still has the status the card showed. Server
        // fields then replace those of the row key by key, and keys found only in the row stay: a
        // row {a:1, b:2} with details {b:3, c:4} gives {a:1, b:3, c:4}.
        if (server == shown) {
            bj::object overlaid = row;
            for (const auto &entry : *details)
                overlaid[entry.key()] = entry.value();
            co_return overlaid;
        }
        // A reply without a status cannot place the card, so it stays put; the notice and the
        // refresh still follow, and the action is not sent.
        if (!server.isEmpty())
            self->m_board->applyOptimisticOrderTransition(LiveOrderStatusMachine::syncStatusAction, shown, orderId,
                                                          row, details);
        self->m_board->notify({QStringLiteral("Order changed. Review its current status."), AppToastType::info, false});
        self->refreshAlarmAndCounts();
        co_return std::nullopt;
    } catch (...) {
        if (stillHere())
            self->m_board->notify({LiveOrderStatusMachine::errorText(std::current_exception()), AppToastType::error,
                                   true});
    }
    co_return std::nullopt;
}

// Runs the checks first, then the optimistic move, then the request. Up to the move, stopping
// leaves the card as it was; after it, a failed request must be settled by moving the card again,
// which the second half does.
QCoro::Task<void> LiveOrderActions::performStatusAction(QString action, QString currentStatus, QString orderId,
                                                        bj::object row)
{
    QPointer<LiveOrderActions> self(this);
    if (!boardExists())
        co_return;
    // Trimmed and upper-cased for comparison only, so " dispatch " matches DISPATCH. The action as
    // received is what goes to the board and the server.
    const QString verb = action.trimmed().toUpper();
    if ((verb == u"DISPATCH" || verb == u"MARK_DELIVERED")
        && m_hooks->tracksRiderAssignment(m_board->orderCardSource(row))) {
        auto check = riderCheckedRow(verb, orderId, row);
        std::optional<bj::object> checked = co_await std::move(check);
        if (!self || !checked)
            co_return;
        // Later steps work on the server-checked row, not the one the tap came with.
        row = std::move(*checked);
    }
    if (verb == LiveOrderStatusMachine::acceptAction) {
        auto marketplace = m_hooks->tryAcceptMarketplaceOrder(m_board->orderCardSource(row));
        const bool handled = co_await std::move(marketplace);
        if (!self || handled)
            co_return;
    }
    // The waits above may have outlasted the board. No status request has been sent from here yet,
    // so there is nothing to undo.
    if (!self || !self->boardExists())
        co_return;

    const bj::object rowCopy = row;
    const QString from = currentStatus.trimmed().toUpper();
    // The status the action should lead to, worked out before sending. If the request fails, the
    // correcting moves below use it as their starting status, since the optimistic move has
    // already taken the card away from its old one.
    const QString expected = LiveOrderStatusMachine::resolvedStatusAfterAction(action, from);
    self->m_board->applyOptimisticOrderTransition(action, from, orderId, rowCopy);

    std::exception_ptr sendError;
    try {
        auto send = self->setAction(action, orderId);
        const std::optional<bj::object> answer = co_await std::move(send);
        if (!self)
            co_return;
        if (answer && self->boardExists())
            self->m_board->storeOrderDetails(orderId, *answer);
        if (verb == LiveOrderStatusMachine::acceptAction) {
            // Both receipts run detached, so a slow printer or message neither delays the notice
            // below nor keeps the order locked in m_actionOrderIds. They get copies of the row and
            // answer because they can outlive this coroutine.
            runDetached(self->maybeAutoprintAcceptedOrder(orderId, rowCopy, answer), "live orders: autoprint");
            runDetached(self->maybeSendWhatsAppReceiptForAcceptedOrder(orderId, rowCopy, answer),
                        "live orders: WhatsApp receipt");
        }
        if (self->boardExists()) {
            self->m_board->notify(
                {LiveOrderStatusMachine::actionLabelForStatus(currentStatus), AppToastType::info, false});
            self->refreshAlarmAndCounts();
        }
        co_return;
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the error is carried out and the
        // recovery runs below.
        sendError = std::current_exception();
    }

    // The server refused or did not answer: ask it where the order stands now.
    std::optional<bj::object> details;
    // A failed lookup is treated like an empty one and leads to the rollback; the user hears about
    // the original send error instead.
    try {
        auto load = OrderService::instance().fetchOrderDetails(orderId);
        details = co_await std::move(load);
    } catch (...) {
        details.reset();
    }
    if (!self || !self->boardExists())
        co_return;
    if (details)
        self->m_board->storeOrderDetails(orderId, *details);
    // Empty both when the lookup failed and when the details carry no status.
    const QString server = details ? LiveOrderMaps::status(*details) : QString();
    if (!server.isEmpty()) {
        // The server's word wins, even if it matches neither the old nor the expected status. A
        // request that was applied but whose answer got lost therefore keeps its new status.
        self->m_board->applyOptimisticOrderTransition(LiveOrderStatusMachine::syncStatusAction, expected, orderId,
                                                      rowCopy, details);
    } else {
        // With no server status to go by, the card returns to where it was: an object holding just
        // the earlier status stands in for the details.
        bj::object previous;
        previous["status"] = jval(from);
        self->m_board->applyOptimisticOrderTransition(LiveOrderStatusMachine::syncStatusAction, expected, orderId,
                                                      rowCopy, previous);
    }
    if (!self->boardExists())
        co_return;
    self->m_board->notify(LiveOrderStatusMachine::sendFailureMessage(sendError, expected, server));
    self->refreshAlarmAndCounts();
}

// The shared way to the order service for status actions and cancellations. Errors pass through to
// the caller, which decides how to put the board right.
QCoro::Task<std::optional<bj::object>> LiveOrderActions::setAction(QString action, QString orderId,
                                                                   std::optional<QString> cancelReason)
{
    auto send = OrderService::instance().updateOrderAction(action, orderId, cancelReason);
    std::optional<bj::object> answer = co_await std::move(send);
    co_return std::optional<bj::object>(answer);
}

// Unlike the other status actions, a cancellation moves the card only after the server has
// answered. A failure thus needs no rollback, just an error notice. Without a reason from the
// prompt nothing is sent.
QCoro::Task<void> LiveOrderActions::handleCancel(QString currentStatus, QString orderId, bj::object row)
{
    QPointer<LiveOrderActions> self(this);
    auto ask = promptCancelReason();
    const std::optional<QString> reason = co_await std::move(ask);
    if (!self || !reason)
        co_return;
    try {
        auto send = self->setAction(LiveOrderStatusMachine::cancelAction, orderId, reason);
        const std::optional<bj::object> answer = co_await std::move(send);
        if (!self || !self->m_board)
            co_return;
        self->m_board->applyOptimisticOrderTransition(LiveOrderStatusMachine::cancelAction, currentStatus, orderId,
                                                      row, answer);
        if (!self->boardExists())
            co_return;
        self->m_board->notify({QStringLiteral("Order cancelled."), AppToastType::info, false});
        self->refreshAlarmAndCounts();
    } catch (...) {
        if (self && self->boardExists())
            self->m_board->notify(
                {LiveOrderStatusMachine::errorText(std::current_exception()), AppToastType::error, true});
    }
}

// Having no UI counts the same as a dismissed prompt: no reason, so no cancellation.
QCoro::Task<std::optional<QString>> LiveOrderActions::promptCancelReason()
{
    if (!m_ui)
        co_return std::nullopt;
    auto ask = m_ui->promptCancelReason();
    const std::optional<QString> reason = co_await std::move(ask);
    co_return std::optional<QString>(reason);
}

// Runs detached after an accept, so no one awaits its outcome. Errors become a notice here, and a
// printing failure leaves the accepted status untouched.
QCoro::Task<void> LiveOrderActions::maybeAutoprintAcceptedOrder(QString orderId, bj::object row,
                                                                std::optional<bj::object> response)
{
    QPointer<LiveOrderActions> self(this);
    try {
        auto list = PrinterSettingsService::instance().autoPrintPrinters();
        const QList<AdminPrinter> printers = co_await std::move(list);
        // No printers set to autoprint is a normal setup and ends without a notice.
        if (printers.isEmpty() || !self || !self->m_board)
            co_return;
        auto source = self->m_board->printableOrderSource(orderId, row, response);
        const bj::object printable = co_await std::move(source);
        auto build = OrderReceiptService::buildOrderDocument(printable, orderId);
        ReceiptPdfDocument document = co_await std::move(build);
        // The marketplace's order id names the job when there is one, such as "Receipt_A12.pdf";
        // otherwise the internal order id does.
        const QString jobName = QStringLiteral("Receipt_") + marketplaceOrderId(printable).value_or(orderId) + QStringLiteral(".pdf");
        auto print = PrinterSettingsService::instance().printDocumentToPrinters(std::move(document), jobName, printers);
        const QList<PrinterPrintResult> results = co_await std::move(print);
        // The documents have already gone to the printers by now; a missing board only loses the
        // report.
        if (!self || !self->boardExists())
            co_return;
        QList<LiveOrderPrintResult> outcomes;
        for (const PrinterPrintResult &result : results)
            outcomes.append({result.ok, result.message});
        self->m_board->notify(LiveOrderStatusMachine::autoprintMessage(int(printers.size()), outcomes));
    } catch (...) {
        if (self && self->boardExists())
            self->m_board->notify({QStringLiteral("Autoprint failed: ")
                                       + LiveOrderStatusMachine::errorText(std::current_exception()),
                                   AppToastType::error, true});
    }
}

QCoro::Task<void> LiveOrderActions::maybeSendWhatsAppReceiptForAcceptedOrder(QString orderId, bj::object row,
                                                                             std::optional<bj::object> response)
{
    QPointer<LiveOrderActions> self(this);
    try {
        auto enabled = WhatsAppReceiptService::instance().isAutoSendEnabled();
        // The co_await is evaluated first, so self and the board are tested after the wait, when
        // they may have gone.
        if (!(co_await std::move(enabled)) || !self || !self->m_board)
            co_return;
        auto source = self->m_board->printableOrderSource(orderId, row, response);
        const bj::object printable = co_await std::move(source);
        auto open = WhatsAppReceiptService::instance().openFormattedReceiptForCustomer(
            OrderReceiptService::fromOrder(printable, orderId));
        const WhatsAppReceiptResult result = co_await std::move(open);
        if (!self || !self->boardExists())
            co_return;
        // An unsuccessful result is shown as a warning, not an error, because the order itself was
        // accepted.
        self->m_board->notify(
            {result.message, result.ok ? AppToastType::success : AppToastType::warning, false});
    } catch (...) {
        if (self && self->boardExists())
            self->m_board->notify({QStringLiteral("WhatsApp receipt failed: ")
                                       + LiveOrderStatusMachine::errorText(std::current_exception()),
                                   AppToastType::warning, true});
    }
}

void LiveOrderActions::openOrderDetails(const QString &orderId, const bj::object &row)
{
    if (m_ui)
        m_ui->openOrderDetails(orderId, marketplaceOrderId(row));
}

QCoro::Task<void> LiveOrderActions::openReceiptForOrder(QString orderId, bj::object row)
{
    // The object may be destroyed while the printable order is being built, so the print view is
    // opened through this guarded pointer, and only if the board and the UI are still there.
    QPointer<LiveOrderActions> self(this);
    if (!m_board)
        co_return;
    auto source = m_board->printableOrderSource(orderId, row);
    const bj::object printable = co_await std::move(source);
    if (self && self->boardExists() && self->m_ui)
        self->m_ui->openReceiptPrint(orderId, printable);
}
