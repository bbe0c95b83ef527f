/*
 * Answers the order cards' rider questions from the assignment cache and the rider flows, and
 * gives those flows their way back to the board model. Work that takes time is started as a
 * detached task, so the card's call returns without a result; changed(), forwarded from both
 * parts, tells the cards to look again. The board can go away while a task is still running, so
 * the callbacks that reach the board or the actions check their pointer first.
 */
#include "screens/live_orders/live_order_rider_neighbours.h"

#include "widgets/customer_insights_strip.h"
#include "platform/clock.h"
#include "screen_models/live_orders/live_order_maps.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "widgets/app_feedback.h"
#include "utils/async/detached.h"
#include "utils/order_json_readers.h"

// m_riders receives this object as its board and the address of m_assignments, so the cache must
// stay declared before it: built first, destroyed last.
LiveOrderRiderNeighbours::LiveOrderRiderNeighbours(LiveOrdersBoardModel *board, LiveOrderActions *actions,
                                                   QWidget *context, QObject *parent)
    : LiveOrderBoardNeighbours(parent), m_board(board), m_actions(actions), m_context(context), m_riders(this, &m_assignments)
{
    connect(&m_assignments, &LiveOrderRiderAssignments::changed, this, &LiveOrderBoardNeighbours::changed);
    connect(&m_riders, &LiveOrderRiderActions::changed, this, &LiveOrderBoardNeighbours::changed);
    m_ridersTimer = Clock::instance().createTimer(this);
    // Checked on each timeout, because the board can be disposed while this object and its timer
    // live on; that tick is skipped and the timer keeps running.
    connect(m_ridersTimer, &AppTimer::timeout, this, [this] {
        if (boardExists())
            runDetached(m_riders.ridersTick(trackedOrders()), "live orders: riders tick");
    });
    m_ridersTimer->start(LiveOrderRiderActions::ridersInterval);
}

// Disposing in the body comes before any member is destroyed, so m_riders, which was given the
// cache's address, is still whole at that point.
LiveOrderRiderNeighbours::~LiveOrderRiderNeighbours()
{
    m_assignments.dispose();
}

// The one conversion from a source row: the tick, the refresh, the card state and the check all
// use it, so they name an order to the cache in the same way.
LiveOrderRiderOrder LiveOrderRiderNeighbours::orderOf(const bj::object &source) const
{
    return LiveOrderRiderOrder::fromRow(source, marketplaceOrderId(source));
}

// Walks the board's current rows on each call, so no list has to be kept in step. The filter looks
// at the card source, not at the raw row.
QList<LiveOrderRiderOrder> LiveOrderRiderNeighbours::trackedOrders() const
{
    QList<LiveOrderRiderOrder> orders;
    if (!m_board)
        return orders;
    for (const bj::object &row : m_board->stageRows()) {
        const bj::object source = m_board->orderCardSource(row);
        if (tracksRiderAssignment(source))
            orders.append(orderOf(source));
    }
    return orders;
}

bool LiveOrderRiderNeighbours::tracksRiderAssignment(const bj::object &source) const
{
    return m_riders.tracksRiderAssignment(LiveOrderMaps::status(source), LiveOrderMaps::upper(source, "orderType"));
}

bool LiveOrderRiderNeighbours::needsRiderCheck(const bj::object &source) const
{
    return m_riders.needsRiderCheck(LiveOrderMaps::upper(source, "orderType"));
}

LiveOrderCardRiderState LiveOrderRiderNeighbours::riderStateFor(const bj::object &source) const
{
    // stateFor() is not callable on a const cache, and this method is const for the cards, hence
    // the cast.
    const LiveOrderRiderState state = const_cast<LiveOrderRiderAssignments &>(m_assignments).stateFor(orderOf(source));
    LiveOrderCardRiderState card;
    card.assignment = state.assignment;
    card.checking = state.checking;
    card.failed = state.failed;
    return card;
}

std::optional<bool> LiveOrderRiderNeighbours::activeRiders() const
{
    return m_riders.hasActiveRiders();
}

bool LiveOrderRiderNeighbours::isCheckingActiveRiders() const
{
    return m_riders.isLoadingActiveRiders();
}

QString LiveOrderRiderNeighbours::assigningOrderId() const
{
    return m_riders.assigningOrderId().value_or(QString());
}

QString LiveOrderRiderNeighbours::contactingOrderId() const
{
    return m_riders.contactingOrderId().value_or(QString());
}

void LiveOrderRiderNeighbours::refreshActiveRiders()
{
    runDetached(m_riders.refreshActiveRiders(), "live orders: active riders");
}

// Takes the sources as given, without the tracksRiderAssignment() filter that trackedOrders()
// applies; choosing them is up to the caller.
void LiveOrderRiderNeighbours::refreshRiderAssignments(const QList<bj::object> &sources, bool force)
{
    QList<LiveOrderRiderOrder> orders;
    for (const bj::object &source : sources)
        orders.append(orderOf(source));
    runDetached(m_assignments.refresh(orders, force), "live orders: rider assignments");
}

void LiveOrderRiderNeighbours::assignReadyOrder(const QString &orderId, const bj::object &source)
{
    runDetached(m_riders.assignReadyOrder(orderId, source), "live orders: assign rider");
}

void LiveOrderRiderNeighbours::contactAssignedRider(const bj::object &source, const QString &riderId, bool whatsApp)
{
    runDetached(m_riders.contactAssignedRider(source, riderId, whatsApp), "live orders: contact rider");
}

QWidget *LiveOrderRiderNeighbours::customerStrip(const QString &orderId, const bj::object &source,
                                                 const std::optional<QString> &marketplaceOrderId, bool compact)
{
    CustomerInsightsStrip::Fields fields;
    fields.orderId = orderId;
    // A missing key and a JSON null are treated alike: the seed keeps its default.
    if (const auto it = source.find("customerInsights"); it != source.end() && !it->value().is_null())
        fields.seed = it->value();
    fields.marketplaceOrderId = marketplaceOrderId;
    fields.compact = compact;
    return new CustomerInsightsStrip(fields);
}

// The QPointer turns null once the model is destroyed; isDisposed() covers the time before that,
// when the object exists but is already closed.
bool LiveOrderRiderNeighbours::boardExists() const
{
    return m_board && !m_board->isDisposed();
}

std::optional<QString> LiveOrderRiderNeighbours::marketplaceOrderIdOf(const bj::object &order) const
{
    return marketplaceOrderId(order);
}

void LiveOrderRiderNeighbours::showMessage(const QString &text, AppToastType type, bool sensitive)
{
    if (!boardExists())
        return;
    m_board->notify(LiveOrderMessage{text, type, sensitive});
}

// The arguments are taken by value because a coroutine can outlive its caller's variables; the
// copies stay in its frame until the awaited action ends.
QCoro::Task<void> LiveOrderRiderNeighbours::handleStatusAction(QString action, QString currentStatus, QString orderId,
                                                               bj::object row)
{
    if (!m_actions)
        co_return;
    auto task = m_actions->handleStatusAction(action, currentStatus, orderId, row);
    co_await std::move(task);
}

// Needs just the model object, so unlike showMessage() it also goes through on a board that is
// already disposed.
void LiveOrderRiderNeighbours::forgetOrderDetails(const QString &orderId)
{
    if (m_board)
        m_board->forgetOrderDetails(orderId);
}

void LiveOrderRiderNeighbours::refreshBucketCounts()
{
    if (boardExists())
        runDetached(m_board->refreshBucketCounts(), "live orders: stage counts");
}

QCoro::Task<std::optional<LiveOrderRiderAssignment>> LiveOrderRiderNeighbours::checkRiderAssignment(bj::object cardSource)
{
    auto check = m_assignments.check(orderOf(cardSource), true);
    std::optional<LiveOrderRiderAssignment> assignment = co_await std::move(check);
    co_return std::optional<LiveOrderRiderAssignment>(assignment);
}
