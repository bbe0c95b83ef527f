/*
 * Reads a rider's pending cash orders, checks them strictly and drives the dialog state that
 * settles a ticked subset. Orders arrive through `load()`, which ticks them all and sets the
 * amount; `submit()` then checks the typed amount against the ticked balance and sends it. A
 * failed load or send blocks the model until a later `load()` succeeds. Both coroutines recheck
 * after their await that the model still exists and is open before touching its state.
 */
#include "screen_models/deliveries/cash_settlement.h"

#include "api/admin_api_core.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "services/delivery_management_service.h"
#include "utils/helper/checked_count.h"
#include "utils/helper/number_helper.h"

#include <QPointer>
#include <QRegularExpression>

#include <limits>

// Added on its own line under the error of a failed send, because an error does not prove that the
// settlement was not recorded.
const QString CashSettlementModel::refreshAdvice = QStringLiteral(
    "Refresh balances and check settled receipts before retrying. The request may already have completed.");

// The UTF-8 copy is kept as a member so that the pointer `what()` returns stays valid as long as
// the exception. It is built from `m_message`, which is declared first and so already holds the
// moved text.
CashSettlementFormatError::CashSettlementFormatError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

CashSettlementOrder::CashSettlementOrder(QString orderId, QString orderNumber, qint64 codAmountMinor)
    : m_orderId(std::move(orderId)), m_orderNumber(std::move(orderNumber)), m_codAmountMinor(codAmountMinor)
{
}

namespace {

// The JSON value's text, empty for null or absent.
QString cashSettlementValueText(const bj::value *value)
{
    return value && !value->is_null() ? jsonread::text(value) : QString();
}

// A whole number of minor units as written: integer literals and integer text only.
std::optional<qint64> cashSettlementWhole(const bj::value *value)
{
    if (!value)
        return std::nullopt;
    // Floating-point values match none of these branches and are refused, so 1250.0 is no amount
    // while 1250 and "1250" are.
    if (value->is_int64())
        return value->get_int64();
    // An unsigned value above the signed 64-bit maximum would turn negative in the cast, so it
    // counts as no amount.
    if (value->is_uint64())
        return value->get_uint64() <= quint64(std::numeric_limits<qint64>::max())
            ? std::optional<qint64>(qint64(value->get_uint64()))
            : std::nullopt;
    if (value->is_string()) {
        // `\z` matches only at the very end of the text, whereas `$` would also accept a position
        // before a final newline.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+\\z"));
        const QString text = cashSettlementValueText(value).trimmed();
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        return NumberHelper::parseInteger(text);
    }
    return std::nullopt;
}

} // namespace

QList<CashSettlementOrder> CashSettlementOrder::fromRow(const bj::object &row)
{
    const bj::value *orders = row.if_contains("orders");
    if (!orders || !orders->is_array())
        throw CashSettlementFormatError(QStringLiteral("Missing pending orders."));
    QList<CashSettlementOrder> result;
    // Ids seen so far. The model ticks orders by id, so a repeated id would tick two orders at
    // once and count both in the balance.
    QSet<QString> seen;
    // The dialog adds up any ticked subset, so the whole balance must fit.
    qint64 total = 0;
    for (const bj::value &entry : orders->get_array()) {
        if (!entry.is_object())
            throw CashSettlementFormatError(QStringLiteral("Invalid pending order."));
        const bj::object &order = entry.get_object();
        const QString orderId = cashSettlementValueText(order.if_contains("orderId")).trimmed();
        const std::optional<qint64> amount = cashSettlementWhole(order.if_contains("codAmountMinor"));
        // `!amount` must come before the dereferences. The last test compares with the room left
        // instead of adding first, so the sum itself cannot overflow. One bad order rejects the
        // whole row rather than leaving a partial balance.
        if (orderId.isEmpty() || seen.contains(orderId) || !amount || *amount <= 0
            || *amount > std::numeric_limits<qint64>::max() - total)
            throw CashSettlementFormatError(QStringLiteral("Invalid pending balance. Refresh cash collections."));
        seen.insert(orderId);
        total += *amount;
        const bj::value *number = order.if_contains("orderNumber");
        // An order without "orderNumber" shows its id instead.
        result.append(CashSettlementOrder(orderId, number ? cashSettlementValueText(number) : orderId, *amount));
    }
    return result;
}

std::optional<qint64> CashSettlementRequest::parseMinor(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)(?:\\.([0-9]{1,2}))?\\z"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<qint64> whole = NumberHelper::parseInteger(match.captured(1));
    // The bound keeps the multiplication by 100 well inside 64 bits; a whole part too long for
    // `parseInteger` to give a value is refused here too.
    if (!whole || *whole >= 90071992547410LL)
        return std::nullopt;
    // Padding on the right makes one decimal mean tens: "12.5" gives "50" and 1250, "12.05" gives
    // 1205, and "12" gives "00" and 1200.
    const QString fraction = match.captured(2).leftJustified(2, u'0');
    return *whole * 100 + fraction.toLongLong();
}

namespace delivery::cash {

// Rethrowing is the way to learn the type behind an `exception_ptr`. Format errors keep their own
// message; other types leave the empty handler and go to `exceptionText` with a general fallback.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CashSettlementFormatError &e) {
        return e.message();
    } catch (...) {
    }
    return exceptionText(error, QStringLiteral("Something went wrong."));
}

QCoro::Task<QList<CashSettlementOrder>> loadPendingOrders(QString branchId, QString period, QString riderId)
{
    QCoro::Task<AdminDataPage> reading = DeliveryManagementService::instance().cashCollectionsPage(
        branchId, period, QStringLiteral("PENDING"), riderId, 0, 20);
    const AdminDataPage page = co_await std::move(reading);
    QList<bj::object> matching;
    // Rows are matched again on both ids, so a row for another rider or branch is never settled by
    // mistake.
    for (const bj::object &row : page.items) {
        if (rows::text(row, {"riderId"}) == riderId && rows::text(row, {"branchId"}) == branchId)
            matching.append(row);
    }
    // A further page could hold a second balance for the same rider, so it is refused just like
    // two matches on this page.
    if (matching.size() > 1 || checked::hasPageAfter(page.number, page.totalPages))
        throw CashSettlementFormatError(QStringLiteral("Unexpected duplicate cash balance. Please refresh."));
    if (matching.isEmpty())
        co_return QList<CashSettlementOrder>();
    co_return CashSettlementOrder::fromRow(matching.first());
}

} // namespace delivery::cash

// ---- Dialog state --------------------------------------------------------------------------

CashSettlementModel::CashSettlementModel(Loader loader, Submit submit, QObject *parent)
    : QObject(parent), m_loader(std::move(loader)), m_submit(std::move(submit))
{
}

// Sums only ticked orders. `fromRow` has already checked that the full total fits in 64 bits, so a
// subset does too.
qint64 CashSettlementModel::balance() const
{
    qint64 sum = 0;
    for (const CashSettlementOrder &order : m_orders) {
        if (m_selected.contains(order.orderId()))
            sum += order.codAmountMinor();
    }
    return sum;
}

// After `close()` this stays silent, so callers need no check of their own before announcing.
void CashSettlementModel::announce()
{
    if (m_open)
        Q_EMIT changed();
}

void CashSettlementModel::fillBalance()
{
    const qint64 minor = balance();
    // The remainder is padded on the left, so 1205 becomes "12.05" and not "12.5", which
    // `parseMinor` would read as 1250.
    m_amountText = QString::number(minor / 100) + u'.' + QString::number(minor % 100).rightJustified(2, u'0');
    Q_EMIT amountReplaced(m_amountText);
}

void CashSettlementModel::close()
{
    m_open = false;
}

QCoro::Task<void> CashSettlementModel::load()
{
    if (!m_open)
        co_return;
    // The model may be destroyed while the read is suspended. This guard lives in the coroutine
    // frame, so it can still be checked afterwards.
    QPointer<CashSettlementModel> self(this);
    m_loading = true;
    m_error.reset();
    announce();
    std::optional<QString> failure;
    QList<CashSettlementOrder> orders;
    try {
        QCoro::Task<QList<CashSettlementOrder>> reading = m_loader();
        orders = co_await std::move(reading);
    } catch (...) {
        failure = delivery::cash::failureText(std::current_exception());
    }
    if (!self || !m_open)
        co_return;
    if (failure) {
        // The earlier orders and ticks stay in place, but the block stops them from being
        // submitted.
        m_error = failure;
        m_blocked = true;
    } else {
        m_orders = orders;
        // Ticks from before the read are dropped, since the new list may lack those orders;
        // everything starts ticked again.
        m_selected.clear();
        for (const CashSettlementOrder &order : std::as_const(m_orders))
            m_selected.insert(order.orderId());
        m_blocked = false;
        // After an attempt the old amount may already be settled, so the field is emptied and
        // `submit()` refuses until an amount is entered.
        if (m_attempted) {
            m_amountText.clear();
            Q_EMIT amountReplaced(m_amountText);
        } else {
            fillBalance();
        }
    }
    m_loading = false;
    announce();
}

void CashSettlementModel::setSelected(const QString &orderId, bool selected)
{
    if (!m_open)
        return;
    if (selected)
        m_selected.insert(orderId);
    else
        m_selected.remove(orderId);
    // Each tick change replaces the typed amount with the new balance, and the old error goes
    // because it described the earlier selection.
    fillBalance();
    m_error.reset();
    announce();
}

void CashSettlementModel::setAmountText(const QString &text)
{
    // No signal is sent, as the text comes from the field itself.
    m_amountText = text;
}

void CashSettlementModel::setNoteText(const QString &text)
{
    m_noteText = text;
}

QCoro::Task<bool> CashSettlementModel::submit()
{
    // `m_loading` starts true, so nothing can be sent before the first load has finished.
    // `m_submitting` stops a second click from sending the same settlement twice.
    if (!m_open || m_loading || m_submitting || m_blocked)
        co_return false;
    QPointer<CashSettlementModel> self(this);
    const std::optional<qint64> amount = CashSettlementRequest::parseMinor(m_amountText);
    const qint64 available = balance();
    if (m_selected.isEmpty())
        m_error = QStringLiteral("Select at least one order.");
    else if (!amount || *amount < 1)
        m_error = QStringLiteral("Enter a positive amount with up to two decimals.");
    else if (*amount > available)
        m_error = QStringLiteral("Amount exceeds the selected remaining balance.");
    if (m_selected.isEmpty() || !amount || *amount < 1 || *amount > available) {
        announce();
        co_return false;
    }
    m_submitting = true;
    // Set before sending, so that an attempt with an unknown outcome counts as well.
    m_attempted = true;
    m_error.reset();
    announce();
    CashSettlementRequest request;
    // Walks the order list because a `QSet` has no fixed order.
    for (const CashSettlementOrder &order : std::as_const(m_orders)) {
        if (m_selected.contains(order.orderId()))
            request.orderIds.append(order.orderId());
    }
    request.amountMinor = *amount;
    request.note = m_noteText.trimmed();
    std::optional<QString> failure;
    try {
        QCoro::Task<void> sending = m_submit(request);
        co_await std::move(sending);
    } catch (...) {
        failure = delivery::cash::failureText(std::current_exception());
    }
    // If the dialog closed during the send, the caller still learns the outcome from the local
    // `failure`, but no member is touched.
    if (!self || !m_open)
        co_return !failure;
    if (failure) {
        m_error = *failure + u'\n' + refreshAdvice;
        // Retrying needs a successful `load()` first, which shows the balances as they now stand.
        m_blocked = true;
    }
    m_submitting = false;
    announce();
    co_return !failure;
}
