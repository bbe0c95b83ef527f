/*
 * Fetches branch orders once or by polling and sends status changes, each through the order API
 * after a token check. An OrderListStream starts polling with its first listener, runs one
 * fetchOrders call at a time and emits either the list or the error; when the last listener
 * leaves, it closes for good. A missing token or branch gives an empty answer, not an error. Once
 * a status change has been sent, the marketplace monitoring service is invalidated whether the
 * call succeeds or fails.
 */
#include "services/order_service.h"
#include "api/admin_api_service.h"

#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/marketplace_order_monitoring_service.h"
#include "services/restaurant_brand_service.h"
#include "api/order_api_handler.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

QString apiValue(AdminOrderBucket bucket)
{
    // There is no default label, so compilers that check enum switches can warn when a new bucket
    // is not handled. A value outside the enum gives a null string.
    switch (bucket) {
    case AdminOrderBucket::newOrders: return QStringLiteral("NEW");
    case AdminOrderBucket::preparing: return QStringLiteral("PREPARING");
    case AdminOrderBucket::ready: return QStringLiteral("READY");
    case AdminOrderBucket::dispatched: return QStringLiteral("DISPATCHED");
    case AdminOrderBucket::delivered: return QStringLiteral("DELIVERED");
    case AdminOrderBucket::cancelled: return QStringLiteral("CANCELLED");
    }
    return {};
}

QString apiValue(AdminOrderTimeFilter filter)
{
    switch (filter) {
    case AdminOrderTimeFilter::all: return QStringLiteral("ALL");
    case AdminOrderTimeFilter::day: return QStringLiteral("DAY");
    case AdminOrderTimeFilter::week: return QStringLiteral("WEEK");
    }
    return {};
}

QString memberName(AdminOrderBucket bucket)
{
    switch (bucket) {
    case AdminOrderBucket::newOrders: return QStringLiteral("newOrders");
    case AdminOrderBucket::preparing: return QStringLiteral("preparing");
    case AdminOrderBucket::ready: return QStringLiteral("ready");
    case AdminOrderBucket::dispatched: return QStringLiteral("dispatched");
    case AdminOrderBucket::delivered: return QStringLiteral("delivered");
    case AdminOrderBucket::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

QList<AdminOrderBucket> allAdminOrderBuckets()
{
    return {AdminOrderBucket::newOrders, AdminOrderBucket::preparing, AdminOrderBucket::ready,
            AdminOrderBucket::dispatched, AdminOrderBucket::delivered, AdminOrderBucket::cancelled};
}

bool isTerminalBucket(AdminOrderBucket bucket)
{
    return bucket == AdminOrderBucket::delivered || bucket == AdminOrderBucket::cancelled;
}

AdminOrderTimeFilter timeFilterFor(DeliveredFilter filter)
{
    switch (filter) {
    case DeliveredFilter::today: return AdminOrderTimeFilter::day;
    case DeliveredFilter::week: return AdminOrderTimeFilter::week;
    case DeliveredFilter::all: return AdminOrderTimeFilter::all;
    }
    return AdminOrderTimeFilter::all;
}

// Several statuses share a bucket, so a bucket cannot be turned back into one status. Case and
// outer blanks are ignored, and an unknown status gives no bucket, which callers must handle.
std::optional<AdminOrderBucket> bucketForStatus(QStringView status)
{
    const QString s = status.trimmed().toString().toUpper();
    if (s == u"PLACED" || s == u"ACCEPTED")
        return AdminOrderBucket::newOrders;
    if (s == u"PREPARING")
        return AdminOrderBucket::preparing;
    if (s == u"READY")
        return AdminOrderBucket::ready;
    if (s == u"DISPATCHED")
        return AdminOrderBucket::dispatched;
    if (s == u"DELIVERED")
        return AdminOrderBucket::delivered;
    if (s == u"REJECTED" || s == u"CANCELLED")
        return AdminOrderBucket::cancelled;
    return std::nullopt;
}

namespace {

bool isBlankText(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// Whole rupees the way the board reads them: integers as they are, other numbers truncated
// toward zero, text parsed as an integer (sign allowed, blanks around), anything else 0.
qint64 wholeAmount(const bj::value *value)
{
    if (!value)
        return 0;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64()) {
        const std::uint64_t u = value->get_uint64();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? 0 : qint64(u);
    }
    if (value->is_double()) {
        const double d = std::trunc(value->get_double());
        // The constant is 2^63 as a double, the first value too large for a qint64, while -2^63
        // itself still fits. That is why one bound uses >= and the other <; converting anything
        // beyond them is undefined.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
            return 0;
        return qint64(d);
    }
    if (value->is_string()) {
        // Text must be digits after an optional sign, so the text "12.5" gives 0 although the
        // number 12.5 gives 12.
        static const QRegularExpression integerText(QStringLiteral("\\A[+-]?[0-9]+\\z"));
        const QString text = qstr(value->get_string()).trimmed();
        if (!integerText.match(text).hasMatch())
            return 0;
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok);
        // Digits that exceed 64 bits pass the pattern but fail the conversion, and count as 0.
        return ok ? parsed : 0;
    }
    return 0;
}

} // namespace

// ---- OrderListStream ----------------------------------------------------------------------

OrderListStream::OrderListStream(Query query, QObject *parent)
    : QObject(parent), m_query(std::move(query))
{
}

OrderListStream::~OrderListStream() = default;

void OrderListStream::listen()
{
    if (m_closed)
        return;
    // Later listeners join the polling already under way; they start neither a second timer nor an
    // extra fetch.
    if (++m_listeners != 1)
        return;
    m_timer = Clock::instance().createTimer(this);
    connect(m_timer, &AppTimer::timeout, this, &OrderListStream::tick);
    m_timer->start(pollInterval);
    // The timer first fires after a full interval, so the first fetch is started by hand.
    tick();
}

void OrderListStream::cancel()
{
    // A surplus cancel is ignored, which keeps the listener count from dropping below zero.
    if (m_closed || m_listeners == 0)
        return;
    if (--m_listeners > 0)
        return;
    if (m_timer) {
        m_timer->stop();
        // Deletion is deferred because cancel may be reached from within this timer's own timeout
        // signal.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    // Closing is final: listen then returns at once, and a fetch still running drops its answer.
    // Polling again takes a new stream.
    m_closed = true;
}

void OrderListStream::tick()
{
    // A tick while the previous fetch still runs is skipped, not queued.
    if (m_closed || m_fetching)
        return;
    runTick();
}

namespace {
// One counter serves all streams, so tickets order fetches by when they started, across streams
// too.
quint64 g_lastListingTicket = 0;
} // namespace

// The ticket of the newest fetch started. An answer whose ticket is not above a value noted from
// here comes from a fetch that began before the note was taken.
quint64 OrderListStream::lastTicket()
{
    return g_lastListingTicket;
}

QCoro::Task<void> OrderListStream::runTick()
{
    // The stream may be deleted while the fetch is suspended. The QPointer then turns null, and no
    // member is touched after the await until it has been checked.
    QPointer<OrderListStream> self(this);
    m_fetching = true;
    const quint64 ticket = ++g_lastListingTicket;
    const Query query = m_query;
    std::optional<QList<bj::object>> orders;
    std::exception_ptr error;
    try {
        orders = co_await OrderService::instance().fetchOrders(query.branchId, query.stage, query.size,
                                                               query.window, true, 0);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared after success and failure alike; if it stayed set, each later tick would return
    // early and polling would stop.
    self->m_fetching = false;
    if (self->m_closed)
        co_return;
    if (orders) {
        // Set before the signal, so a slot that handles the list already finds the ticket
        // belonging to it.
        self->m_answerTicket = ticket;
        Q_EMIT self->ordersReceived(*orders);
    } else if (self->m_listeners > 0)
        Q_EMIT self->failed(error);
}

// ---- OrderService -------------------------------------------------------------------------

OrderService &OrderService::instance()
{
    static OrderService service;
    return service;
}

QCoro::Task<QList<bj::object>> OrderService::fetchOrders(std::optional<QString> branchId, AdminOrderBucket stage,
                                                         int pageSize, AdminOrderTimeFilter window,
                                                         bool filterBySelectedBrand, int page)
{
    const std::optional<QString> token = co_await accessToken();
    if (isBlankText(token))
        co_return QList<bj::object>();
    const std::optional<QString> branch = co_await effectiveBranchId(std::move(branchId));
    if (isBlankText(branch))
        co_return QList<bj::object>();

    std::optional<QString> brandId;
    if (filterBySelectedBrand) {
        RestaurantBrandService &brands = RestaurantBrandService::instance();
        // Awaited before the selected brand is read further down.
        co_await brands.ensureSelectedBrandLoaded();
        BranchService &branches = BranchService::instance();
        for (const Branch &known : branches.branches()) {
            if (known.id() == *branch) {
                brandId = known.brandId();
                break;
            }
        }
        // The branch's own brand comes first. The selected brand stands in only when the branch in
        // question is also the selected one; for another branch the query goes out without a
        // brand.
        if (isBlankText(brandId))
            brandId = *branch == branches.selectedBranchIdForApi() ? brands.selectedBrandIdForApi() : std::nullopt;
    }

    AdminApiService::AdminOrdersQuery query;
    query.branchId = *branch;
    query.brandId = brandId;
    query.bucket = apiValue(stage);
    query.timeFilter = apiValue(window);
    query.page = page;
    query.pageSize = pageSize;
    co_return co_await OrderApiHandler::instance().fetchAdminOrders(*token, std::move(query));
}

OrderListStream *OrderService::watchOrders(std::optional<QString> branchId, AdminOrderBucket stage,
                                           AdminOrderTimeFilter window, int size, QObject *parent)
{
    // Polling starts with the first listen, not here. The parent owns the stream; without a
    // parent, the caller has to delete it.
    return new OrderListStream(OrderListStream::Query{std::move(branchId), stage, window, size}, parent);
}

QCoro::Task<std::optional<bj::object>> OrderService::updateOrderAction(QString action, QString orderId,
                                                                       std::optional<QString> cancelReason)
{
    const std::optional<QString> token = co_await accessToken();
    if (isBlankText(token))
        co_return std::nullopt;
    std::optional<bj::object> updated;
    try {
        updated = co_await OrderApiHandler::instance().updateAdminOrderStatus(*token, orderId, action, cancelReason);
    } catch (...) {
        // A call can fail after the back end has already applied the change, so the invalidation
        // happens here too before the error goes on to the caller.
        MarketplaceOrderMonitoringService::invalidate();
        throw;
    }
    MarketplaceOrderMonitoringService::invalidate();
    co_return updated;
}

QCoro::Task<std::optional<bj::object>> OrderService::fetchOrderDetails(QString orderId)
{
    const std::optional<QString> token = co_await accessToken();
    if (isBlankText(token))
        co_return std::nullopt;
    co_return co_await OrderApiHandler::instance().fetchAdminOrderDetails(*token, orderId);
}

qint64 OrderService::orderTotal(const bj::object &order)
{
    const bj::value *total = order.if_contains("total");
    // The bill's total is used only when the order's own is missing or null; a zero on the order
    // stands. Receipts look the other way round, in the bill first.
    if (!total || total->is_null()) {
        const bj::value *bill = order.if_contains("bill");
        total = bill && bill->is_object() ? bill->get_object().if_contains("total") : nullptr;
    }
    return wholeAmount(total);
}

QCoro::Task<std::optional<QString>> OrderService::accessToken()
{
    co_return co_await AdminSession::instance().getValidAccessToken();
}

QCoro::Task<std::optional<QString>> OrderService::effectiveBranchId(std::optional<QString> branchId)
{
    // A given branch wins and is used trimmed, without loading the selected one.
    if (!isBlankText(branchId))
        co_return branchId->trimmed();
    BranchService &branches = BranchService::instance();
    // The selection has to be loaded before it is read on the next line.
    co_await branches.ensureSelectedBranchLoaded();
    const std::optional<QString> selected = branches.selectedBranchIdForApi();
    if (isBlankText(selected))
        co_return std::nullopt;
    co_return selected;
}
