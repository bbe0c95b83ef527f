/*
 * Keeps one live order list for the chosen branch and bucket and moves orders on through a server
 * action. Branch signals and setBucket lead to subscribe, which replaces the stream when the
 * branch or bucket differs from the one it was opened for. Answers pass through
 * withoutMovedOrders, which hides orders just moved by setAction until a listing requested after
 * the action reports a new status or the hold runs out. Listing tickets give the order of
 * requests, so a late answer cannot bring a moved order back. Call start once to begin; dispose
 * ends it for good.
 */
#include "screen_models/dispatch/dispatch_model.h"

#include "platform/clock.h"
#include "services/branch_service.h"
#include "services/live_order_alarm_service.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

const QString DispatchModel::failureText = QStringLiteral("No orders available right now.");

namespace {

// Makes a missing id and a blank one the same, so the branch comparisons treat both as no branch.
QString dispatchTrimmed(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

// The text form of a JSON value: strings as they are, numbers and booleans as written.
QString dispatchTextForm(const bj::value *value)
{
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return QString::fromUtf8(value->get_string().data(), qsizetype(value->get_string().size()));
    return QString::fromStdString(bj::serialize(*value));
}

} // namespace

// The refresh is a stored function that does not capture the model, so setAction can copy it and
// still run it after the model is gone.
DispatchModel::DispatchModel(QObject *parent)
    : QObject(parent), m_alarmRefresh([] {
          runDetached(LiveOrderAlarmService::instance().refreshNow(), "dispatch: alarm refresh");
      })
{
}

DispatchModel::~DispatchModel()
{
    dispose();
}

void DispatchModel::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_branchId = BranchService::instance().selectedBranchIdForApi();
    m_branches = BranchService::instance().branches();
    // Connected before branchesStream is called, so a list published in response is not missed.
    // The resolveBranch call below handles what the service already knew.
    connect(&BranchService::instance(), &BranchService::branchesPublished, this, &DispatchModel::onBranchesPublished);
    connect(&BranchService::instance(), &BranchService::selectionChanges, this, [this] { resolveBranch(); });
    BranchService::instance().branchesStream();
    resolveBranch();
}

void DispatchModel::dispose()
{
    if (m_disposed)
        return;
    // Set first, since handlers and queued calls test this flag before acting. The destructor
    // calls dispose too, and a second run returns above.
    m_disposed = true;
    disconnect(&BranchService::instance(), nullptr, this, nullptr);
    if (m_stream) {
        m_stream->cancel();
        // Deleted later rather than at once, as this may be running inside a signal of the stream
        // itself.
        m_stream->deleteLater();
    }
}

void DispatchModel::onBranchesPublished(const QList<Branch> &branches)
{
    if (m_disposed)
        return;
    m_branches = branches;
    resolveBranch();
}

void DispatchModel::resolveBranch()
{
    if (m_disposed)
        return;
    const QString selected = dispatchTrimmed(BranchService::instance().selectedBranchIdForApi());
    // A blank selection in the service does not clear the branch already in use.
    if (!selected.isEmpty() && selected != dispatchTrimmed(m_branchId))
        m_branchId = selected;
    if (dispatchTrimmed(m_branchId).isEmpty() && !m_branches.isEmpty()) {
        const QString first = m_branches.constFirst().id();
        m_branchId = first;
        // One queued call is enough, however often this runs before the timer fires. The zero
        // delay lets the current handler return first, so the service's selection is not changed
        // in the middle of its own signal.
        if (!m_selectionQueued) {
            m_selectionQueued = true;
            QPointer<DispatchModel> self(this);
            QTimer::singleShot(0, this, [self, first] {
                if (!self || self->m_disposed)
                    return;
                self->m_selectionQueued = false;
                BranchService::instance().setSelectedBranchId(first);
                BranchService::instance().setSelectedBranchIdForApi(first);
            });
        }
    }
    subscribe();
}

void DispatchModel::setBucket(AdminOrderBucket bucket)
{
    if (m_disposed || bucket == m_bucket)
        return;
    m_bucket = bucket;
    subscribe();
}

void DispatchModel::subscribe()
{
    // Branch signals arrive repeatedly; the running stream and its orders are kept unless the
    // branch or bucket really changed.
    if (m_stream && m_streamBranch == m_branchId && m_streamBucket == m_bucket)
        return;
    if (m_stream) {
        m_stream->cancel();
        m_stream->deleteLater();
    }
    m_streamBranch = m_branchId;
    m_streamBucket = m_bucket;
    m_listState = ListState::waiting;
    // Cleared at once, so orders of the previous branch or bucket are not shown while the new list
    // is awaited.
    m_orders.clear();
    OrderListStream *stream
        = OrderService::instance().watchOrders(m_branchId, m_bucket, AdminOrderTimeFilter::all, 20, this);
    m_stream = stream;
    connect(stream, &OrderListStream::ordersReceived, this, [this, stream](const QList<bj::object> &orders) {
        // A replaced stream lives on until its deferred deletion; comparing it with the current
        // one drops its late answers.
        if (m_disposed || stream != m_stream)
            return;
        m_orders = withoutMovedOrders(orders, m_streamBucket, stream->answerTicket());
        m_listState = ListState::orders;
        Q_EMIT changed();
    });
    connect(stream, &OrderListStream::failed, this, [this, stream](std::exception_ptr error) {
        if (m_disposed || stream != m_stream)
            return;
        // The orders received before the failure stay in m_orders; only the state changes.
        m_listState = ListState::failed;
        Q_EMIT changed();
        Q_EMIT fetchFailed(error);
    });
    Q_EMIT changed();
    // Comes last, when the handlers are connected and the waiting state has been announced, so
    // even an immediate answer is received and follows that state.
    stream->listen();
}

// Anything but dispatched reads as ready. action and actionLabel split the same way, so a further
// bucket has to be added to all three.
QString DispatchModel::bucketLabel(AdminOrderBucket bucket)
{
    return bucket == AdminOrderBucket::dispatched ? QStringLiteral("Dispatched") : QStringLiteral("Ready");
}

QString DispatchModel::action() const
{
    return m_bucket == AdminOrderBucket::dispatched ? QStringLiteral("MARK_DELIVERED") : QStringLiteral("DISPATCH");
}

QString DispatchModel::actionLabel() const
{
    return m_bucket == AdminOrderBucket::dispatched ? QStringLiteral("Mark Delivered") : QStringLiteral("Dispatch");
}

QString DispatchModel::emptyText() const
{
    return QStringLiteral("No ") + bucketLabel().toLower() + QStringLiteral(" orders right now.");
}

// The arguments are taken by value because the coroutine outlives the call that started it. If the
// update throws, neither the hold nor the alarm refresh happens and the exception reaches the
// awaiting caller.
QCoro::Task<void> DispatchModel::setAction(QString orderId, QString action)
{
    QPointer<DispatchModel> self(this);
    const std::function<void()> refresh = m_alarmRefresh;
    // The list the order is moved out of and the status it had there, as the user saw them.
    const AdminOrderBucket bucket = m_bucket;
    // Falls back to the bucket's own API value when the order is not in the current list.
    QString leftStatus = apiValue(bucket);
    for (const bj::object &order : std::as_const(m_orders)) {
        if (DispatchModel::orderId(order) == orderId) {
            leftStatus = status(order);
            break;
        }
    }
    QCoro::Task<std::optional<bj::object>> updating = OrderService::instance().updateOrderAction(action, orderId);
    co_await std::move(updating);
    if (self && !self->m_disposed)
        self->holdMovedOrder(orderId, bucket, leftStatus);
    // Runs even if the model was destroyed meanwhile, since the order has changed on the server
    // all the same.
    if (refresh)
        refresh();
}

void DispatchModel::holdMovedOrder(const QString &orderId, AdminOrderBucket bucket, const QString &leftStatus)
{
    if (orderId.isEmpty())
        return;
    MovedOrder moved;
    moved.bucket = bucket;
    moved.leftStatus = leftStatus.trimmed().toUpper();
    moved.expiresAt = Clock::instance().now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(movedOrderHold);
    // Taken after the server's answer: a listing already on its way may predate the change.
    moved.listingMark = OrderListStream::lastTicket();
    // A second action on the same order replaces the earlier hold, so only the latest bucket and
    // status count.
    m_movedOrders.insert(orderId, moved);
    // The user may have switched buckets during the request; the hold is kept, but the list now
    // shown is not the one the order left.
    if (bucket != m_streamBucket)
        return;
    const qsizetype before = m_orders.size();
    m_orders.removeIf([&orderId](const bj::object &order) { return DispatchModel::orderId(order) == orderId; });
    if (m_orders.size() != before)
        Q_EMIT changed();
}

QList<bj::object> DispatchModel::withoutMovedOrders(const QList<bj::object> &orders, AdminOrderBucket bucket,
                                                    quint64 ticket)
{
    // Answers can arrive out of order, so the highest ticket seen is kept rather than the last.
    m_newestListingTicket = std::max(m_newestListingTicket, ticket);
    const auto now = Clock::instance().now();
    const quint64 newest = m_newestListingTicket;
    // Time alone does not end a hold: a listing newer than the action must also have answered.
    // With mark 7, an expired hold stays while the newest ticket is 7 and goes once 8 arrives.
    m_movedOrders.removeIf([now, newest](const auto &entry) {
        return entry.value().expiresAt <= now && entry.value().listingMark < newest;
    });
    if (m_movedOrders.isEmpty())
        return orders;
    QList<bj::object> shown;
    shown.reserve(orders.size());
    for (const bj::object &order : orders) {
        const QString id = orderId(order);
        // An order without an id cannot be matched to a hold and is shown.
        const auto moved = id.isEmpty() ? m_movedOrders.end() : m_movedOrders.find(id);
        if (moved == m_movedOrders.end()) {
            shown.append(order);
            continue;
        }
        // Asked after the action and past the status the order left: the server's word.
        if (ticket > moved->listingMark && status(order).trimmed().toUpper() != moved->leftStatus) {
            m_movedOrders.erase(moved);
            shown.append(order);
            continue;
        }
        // The order is hidden only in the bucket it left, so it can already appear in the one it
        // moved to.
        if (moved->bucket != bucket)
            shown.append(order);
    }
    return shown;
}

QString DispatchModel::orderId(const bj::object &order)
{
    return dispatchTextForm(order.if_contains("id"));
}

QString DispatchModel::orderNumber(const bj::object &order)
{
    return dispatchTextForm(order.if_contains("orderNumber"));
}

qint64 DispatchModel::total(const bj::object &order)
{
    const bj::value *value = order.if_contains("total");
    if (!value || value->is_null())
        return 0;
    if (value->is_int64())
        return value->get_int64();
    // Unsigned values above the signed 64-bit maximum count as 0 instead of wrapping to a negative
    // amount.
    if (value->is_uint64())
        return value->get_uint64() <= quint64(std::numeric_limits<qint64>::max()) ? qint64(value->get_uint64()) : 0;
    if (value->is_double()) {
        // Decimals are cut toward zero: 12.9 gives 12 and -12.9 gives -12.
        const double truncated = std::trunc(value->get_double());
        // Beyond 64 bits (or not finite) a conversion would be undefined: no amount.
        if (!std::isfinite(truncated) || std::fabs(truncated) >= 9.2e18)
            return 0;
        return qint64(truncated);
    }
    // Only whole-number text counts: "1250" gives 1250, while "12.5", " 12" and "true" give 0.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+\\z"));
    const QString text = dispatchTextForm(value);
    if (!whole.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 amount = text.toLongLong(&ok);
    // Digits that exceed 64 bits pass the pattern but fail the conversion, and also give 0.
    return ok ? amount : 0;
}

QString DispatchModel::money(qint64 amount)
{
    // The sign is cut from the grouped number and put before the currency, so -500 reads "-PKR
    // 500".
    if (amount < 0)
        return QStringLiteral("-PKR ") + NumberHelper::grouped(amount).mid(1);
    return QStringLiteral("PKR ") + NumberHelper::grouped(amount);
}

QString DispatchModel::status(const bj::object &order)
{
    return dispatchTextForm(order.if_contains("status"));
}

QDateTime DispatchModel::parseDate(const bj::value *value, const QDateTime &now)
{
    const std::optional<QDateTime> parsed = LocalTime::parse(value);
    // A missing or unreadable date becomes the given time, so timeLine then shows the current
    // moment rather than a blank.
    return parsed ? *parsed : now;
}

QString DispatchModel::timeLine(const bj::object &order, const QDateTime &now)
{
    return LocalTime::format(parseDate(order.if_contains("createdAt"), now), u"dd MMM, hh:mm a");
}
