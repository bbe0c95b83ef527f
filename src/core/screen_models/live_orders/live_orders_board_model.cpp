/*
 * Keeps the rows, stage counts and order details of one branch's board. Changes of stage, filter
 * or branch go through ensureOrdersStream, which swaps the order stream when the key of branch,
 * stage and time window differs. Its answers land in m_lastData, and rebuildStage turns them into
 * m_stageRows. The user's own actions are laid over the server's rows by applyOptimisticFilter
 * until a later listing confirms them or they expire. Counts, older pages and card details load in
 * coroutines that test a QPointer after waiting, before they touch members.
 */
#include "screen_models/live_orders/live_orders_board_model.h"

#include "platform/clock.h"
#include "platform/diagnostic_log.h"
#include "screen_models/live_orders/live_order_maps.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/live_order_alarm_service.h"
#include "services/new_order_monitor_service.h"
#include "services/order_receipt_service.h"
#include "api/admin_api_core.h"
#include "utils/async/detached.h"
#include "api/network_error_classifier.h"
#include "utils/order_json_readers.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

QString boardTrimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

QString windowMemberName(AdminOrderTimeFilter window)
{
    switch (window) {
    case AdminOrderTimeFilter::all: return QStringLiteral("all");
    case AdminOrderTimeFilter::day: return QStringLiteral("day");
    case AdminOrderTimeFilter::week: return QStringLiteral("week");
    }
    return {};
}

// Without a profile the answer is false, so bucketsForCurrentRole then gives the full list of
// stages.
bool isRider()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile && profile->role() == AdminRole::rider;
}

} // namespace

LiveOrdersBoardModel::LiveOrdersBoardModel(QObject *parent)
    : QObject(parent)
{
}

LiveOrdersBoardModel::~LiveOrdersBoardModel()
{
    // dispose() sets the pointer to null, so this applies only to a board destroyed without it.
    if (m_ordersStream)
        m_ordersStream->cancel();
}

// Takes effect once; later calls and calls after dispose() return at the guard. Branch and stage
// are set before ensureOrdersStream because the stream key is built from them.
void LiveOrdersBoardModel::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_branchId = BranchService::instance().selectedBranchIdForApi();
    m_selectedBucket = defaultBucketForCurrentRole();
    ensureOrdersStream();
    // A role that may not open the shown stage (a rider now signed in) moves the board to its
    // own first stage, as the next build of the page would.
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, [this] {
        // ensureOrdersStream may itself replace the stage through ensureSelectedBucketAllowed, so
        // the old value is kept to tell whether stageChanged is due.
        const AdminOrderBucket before = m_selectedBucket;
        ensureOrdersStream();
        if (m_selectedBucket != before)
            Q_EMIT stageChanged();
    });
    runDetached(refreshBucketCounts(), "live orders: stage counts");
    m_countsTimer = Clock::instance().createTimer(this);
    connect(m_countsTimer, &AppTimer::timeout, this,
            [this] { runDetached(refreshBucketCounts(), "live orders: stage counts"); });
    m_countsTimer->start(countsInterval);
}

// Ends all activity while the object may live on; a second call does nothing. m_disposed is set
// first because the handlers and deferred callbacks test it.
void LiveOrdersBoardModel::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_countsTimer) {
        m_countsTimer->stop();
        m_countsTimer->deleteLater();
        m_countsTimer = nullptr;
    }
    // The timer is only stopped, not deleted: armOptimisticExpiry returns early once m_disposed is
    // set, so it is not started again.
    if (m_optimisticTimer)
        m_optimisticTimer->stop();
    if (m_ordersStream) {
        // Disconnected before it is cancelled, so nothing the stream emits while ending reaches
        // this board. deleteLater allows the call to come from one of the stream's own signals.
        m_ordersStream->disconnect(this);
        m_ordersStream->cancel();
        m_ordersStream->deleteLater();
        m_ordersStream = nullptr;
    }
}

// ---- stages and role --------------------------------------------------------------------

QList<AdminOrderBucket> LiveOrdersBoardModel::bucketsForCurrentRole()
{
    if (isRider())
        return {AdminOrderBucket::ready, AdminOrderBucket::dispatched};
    return allAdminOrderBuckets();
}

AdminOrderBucket LiveOrdersBoardModel::defaultBucketForCurrentRole()
{
    // Needs a non-empty list. The first entry is the default, so the order of the list matters: a
    // rider starts at ready.
    return bucketsForCurrentRole().first();
}

bool LiveOrdersBoardModel::canUseBucket(AdminOrderBucket bucket)
{
    return bucketsForCurrentRole().contains(bucket);
}

// Called before the stream key is built, so that a stream is not opened for a stage the role may
// not use.
void LiveOrdersBoardModel::ensureSelectedBucketAllowed()
{
    if (canUseBucket(m_selectedBucket))
        return;
    m_selectedBucket = defaultBucketForCurrentRole();
    // A built key contains separators and is therefore never empty, so clearing this one makes
    // ensureOrdersStream open a new stream.
    m_streamKey.clear();
}

// Only cancelled has its own filter; other stages get the delivered one. The value has a meaning
// for terminal stages only, which windowFor checks before it asks.
DeliveredFilter LiveOrdersBoardModel::filterFor(AdminOrderBucket bucket) const
{
    return bucket == AdminOrderBucket::cancelled ? m_cancelledFilter : m_deliveredFilter;
}

// Open stages are listed without a time limit; the filter narrows delivered and cancelled alone.
AdminOrderTimeFilter LiveOrdersBoardModel::windowFor(AdminOrderBucket bucket) const
{
    return isTerminalBucket(bucket) ? timeFilterFor(filterFor(bucket)) : AdminOrderTimeFilter::all;
}

void LiveOrdersBoardModel::selectBucket(AdminOrderBucket bucket)
{
    if (m_disposed)
        return;
    // The role is not checked here: ensureOrdersStream puts the role's first stage in place of one
    // it may not use, before stageChanged is emitted.
    m_selectedBucket = bucket;
    // Entering a terminal stage puts its filter back to today, even when it is already the
    // selected stage.
    if (bucket == AdminOrderBucket::delivered)
        m_deliveredFilter = DeliveredFilter::today;
    else if (bucket == AdminOrderBucket::cancelled)
        m_cancelledFilter = DeliveredFilter::today;
    ensureOrdersStream();
    Q_EMIT stageChanged();
    runDetached(refreshBucketCounts(), "live orders: stage counts");
}

void LiveOrdersBoardModel::selectFilter(DeliveredFilter filter)
{
    // Choosing the filter already in force changes nothing, so it costs neither a new stream nor a
    // count request.
    if (m_disposed || !isTerminalBucket(m_selectedBucket) || filterFor(m_selectedBucket) == filter)
        return;
    if (m_selectedBucket == AdminOrderBucket::cancelled)
        m_cancelledFilter = filter;
    else
        m_deliveredFilter = filter;
    ensureOrdersStream();
    Q_EMIT stageChanged();
    runDetached(refreshBucketCounts(), "live orders: stage counts");
}

// Moves the board to another branch. Cached rows may stay because their keys start with the branch
// id, so rows of two branches do not mix. The counts carry no branch: without clearCaches the old
// numbers remain until the refresh started below replaces them.
void LiveOrdersBoardModel::adoptBranch(const QString &branchId, bool clearCaches)
{
    if (m_disposed)
        return;
    m_branchId = branchId.trimmed();
    if (clearCaches) {
        m_bucketCounts.clear();
        m_rowsByStreamKey.clear();
        m_loadedStreamKeys.clear();
        // Lets isWaiting() report a first load again; while the flag is set, a stage without rows
        // is not treated as waiting.
        m_hasLoadedStage = false;
    }
    ensureOrdersStream();
    Q_EMIT countsChanged();
    Q_EMIT branchChanged();
    runDetached(refreshBucketCounts(), "live orders: stage counts");
}

// ---- stream ------------------------------------------------------------------------------

QString LiveOrdersBoardModel::buildStreamKey() const
{
    return streamKeyForBucket(m_selectedBucket);
}

// Identifies one listing by trimmed branch, stage and window: an open stage of branch "b1" gives
// "b1|", the stage's member name, then "|all". bucketFromStreamKey and applyOptimisticFilter split
// it again at the separator, so a branch id must not contain '|'.
QString LiveOrdersBoardModel::streamKeyForBucket(AdminOrderBucket bucket) const
{
    return boardTrimmed(m_branchId) + QLatin1Char('|') + memberName(bucket) + QLatin1Char('|')
        + windowMemberName(windowFor(bucket));
}

std::optional<AdminOrderBucket> LiveOrdersBoardModel::bucketFromStreamKey(QStringView key)
{
    // Reads the second part only. A key with fewer than two parts or an unknown stage name gives
    // nullopt, and applyOptimisticFilter then treats the rows as belonging to no stage.
    const QList<QStringView> parts = key.split(u'|');
    if (parts.size() < 2)
        return std::nullopt;
    const QStringView name = parts.at(1).trimmed();
    for (AdminOrderBucket bucket : allAdminOrderBuckets()) {
        if (memberName(bucket) == name)
            return bucket;
    }
    return std::nullopt;
}

// Opens the stream that matches the current selection, or keeps the running one when its key is
// unchanged. Callers can therefore call it after every change without losing loaded pages.
void LiveOrdersBoardModel::ensureOrdersStream()
{
    if (m_disposed)
        return;
    ensureSelectedBucketAllowed();
    const QString key = buildStreamKey();
    if (key == m_streamKey && m_ordersStream)
        return;
    m_streamKey = key;
    // Empty for open stages, so the paging code can compare this key with m_streamKey to know
    // whether the older pages belong to the stage shown.
    m_terminalStreamKey = isTerminalBucket(m_selectedBucket) ? key : QString();
    m_terminalExtraRows.clear();
    // The stream delivers the first page, so loading more starts at page 1. The paging state is
    // reset before replaceStream, whose rebuild already reads it.
    m_terminalNextPage = 1;
    m_terminalHasMore = true;
    m_loadingMoreTerminal = false;
    m_loadMoreError.reset();
    const int size = isTerminalBucket(m_selectedBucket) ? terminalPageSize : openStagePageSize;
    replaceStream(OrderService::instance().watchOrders(m_branchId, m_selectedBucket, windowFor(m_selectedBucket),
                                                       size, this));
    Q_EMIT pagingChanged();
}

// Clearing the key defeats the comparison in ensureOrdersStream, so the same listing is asked for
// again and loaded older pages are dropped.
void LiveOrdersBoardModel::reopenOrdersStream()
{
    m_streamKey.clear();
    ensureOrdersStream();
}

// Retires the old stream and makes the given one current. m_streamKey must already be the new key,
// since the cache lookup and the rebuild use it.
void LiveOrdersBoardModel::replaceStream(OrderListStream *stream)
{
    if (m_ordersStream) {
        m_ordersStream->disconnect(this);
        m_ordersStream->cancel();
        m_ordersStream->deleteLater();
    }
    m_ordersStream = stream;
    // A new stage starts from the rows last stored for its key, so returning to a stage shows
    // them at once.
    m_lastData.reset();
    // Cached rows have no ticket of their own. Passing them as a server listing could confirm or
    // drop an optimistic change that the server has not answered yet.
    m_lastDataFromServer = false;
    if (m_rowsByStreamKey.contains(m_streamKey))
        m_lastData = m_rowsByStreamKey.value(m_streamKey);
    m_streamAnswered = false;
    m_stageError = nullptr;
    connect(stream, &OrderListStream::ordersReceived, this, &LiveOrdersBoardModel::onOrdersReceived);
    connect(stream, &OrderListStream::failed, this, &LiveOrdersBoardModel::onOrdersFailed);
    // Shows cached rows before the stream answers. listen() comes last, when the handlers are
    // connected and the state is reset, so even an immediate answer finds the board ready.
    rebuildStage(true);
    stream->listen();
}

void LiveOrdersBoardModel::onOrdersReceived(const QList<bj::object> &rows)
{
    if (m_disposed)
        return;
    m_streamAnswered = true;
    m_stageError = nullptr;
    m_lastData = rows;
    m_lastDataFromServer = true;
    // The ticket tells applyOptimisticFilter whether this listing was asked before or after a
    // change made by the user.
    m_lastDataTicket = m_ordersStream ? m_ordersStream->answerTicket() : 0;
    rebuildStage(true);
}

void LiveOrdersBoardModel::onOrdersFailed(std::exception_ptr error)
{
    if (m_disposed)
        return;
    m_streamAnswered = true;
    m_stageError = error;
    qCWarning(lcBoard).noquote() << "Orders could not be loaded:" << exceptionText(error, QStringLiteral("unknown failure"));
    // As after a stream error event: the last data is no longer the snapshot's.
    m_lastData.reset();
    // A failure also ends the waiting state. Rows cached for this key remain, and rebuildStage
    // falls back to them because m_lastData is now empty.
    m_loadedStreamKeys.insert(m_streamKey);
    m_hasLoadedStage = true;
    rebuildStage(false);
}

// True only until the first outcome: once any stage has answered, failed or received an optimistic
// row, m_hasLoadedStage keeps this false, also for stages not opened before. adoptBranch with
// clearCaches resets that.
bool LiveOrdersBoardModel::isWaiting() const
{
    return !m_streamAnswered && !m_lastData && !m_stageError && !m_loadedStreamKeys.contains(m_streamKey)
        && !m_hasLoadedStage;
}

bool LiveOrdersBoardModel::isTransientError(std::exception_ptr error)
{
    if (!error)
        return false;
    if (isRecoverableNetworkError(error))
        return true;
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        // An API error without a status counts as 0 and so as lasting: 503 is transient, 404 is
        // not.
        return e.statusCode().value_or(0) >= 500;
    } catch (...) {
    }
    return false;
}

// Recomputes m_stageRows from the stream's last data or, without any, from the rows cached for the
// key. Optimistic changes are applied first, then older pages are appended for a terminal stage.
// Signals, counts and follow-up loads work from that result. Pass prefetch as false when the
// rebuild does not come from new data.
void LiveOrdersBoardModel::rebuildStage(bool prefetch)
{
    if (m_disposed)
        return;
    const QString key = m_streamKey;
    std::optional<QList<bj::object>> fresh;
    if (m_lastData) {
        // m_lastData itself stays as the server sent it, so every rebuild filters from the
        // original rows; a change that has expired leaves no trace in them.
        fresh = applyOptimisticFilter(*m_lastData, key,
                                      m_lastDataFromServer ? std::optional<quint64>(m_lastDataTicket) : std::nullopt);
        m_rowsByStreamKey.insert(key, *fresh);
        m_loadedStreamKeys.insert(key);
        m_hasLoadedStage = true;
    }
    QList<bj::object> rows;
    // The cached rows are filtered without a ticket: they can be hidden or adjusted by a change
    // but cannot confirm one.
    if (fresh)
        rows = *fresh;
    else if (m_rowsByStreamKey.contains(key))
        rows = applyOptimisticFilter(m_rowsByStreamKey.value(key), key);
    if (isTerminalBucket(m_selectedBucket) && m_terminalStreamKey == key) {
        // Until an older page has been loaded, the first page's length decides whether there is
        // more. After that loadMoreTerminalOrders decides, and a refreshed first page must not
        // overrule it.
        if (m_terminalNextPage == 1 && fresh)
            m_terminalHasMore = fresh->size() >= terminalPageSize;
        // The stream's rows come first, so an order that is also on an older page shows its newer
        // version.
        rows = mergeRowsById(rows, m_terminalExtraRows);
    }
    m_stageRows = rows;
    const bool waiting = isWaiting();
    // Only rows from current data set the count; cached rows shown after a failure do not.
    if (!waiting && fresh)
        rememberSelectedBucketCount(rows.size());
    scheduleAutoLoadIfNeeded(rows, key, waiting);
    // Only new data starts details loads: a failed load is retried on a later snapshot, not
    // by the rebuild that its own failure causes.
    if (prefetch && !waiting && !m_stageError)
        scheduleOrderCardDetailsPrefetch(rows);
    Q_EMIT stageRowsChanged();
}

// ---- counts ------------------------------------------------------------------------------

std::optional<int> LiveOrdersBoardModel::countFor(AdminOrderBucket bucket) const
{
    const auto it = m_bucketCounts.constFind(bucket);
    if (it == m_bucketCounts.constEnd())
        return std::nullopt;
    return *it;
}

// Both the board's branch and the one selected in BranchService must match. Between a new
// selection and adoptBranch they differ, and counts arriving then belong to neither state for
// certain.
bool LiveOrdersBoardModel::isCurrentBranch(const QString &branchId) const
{
    return branchId == boardTrimmed(m_branchId)
        && branchId == boardTrimmed(BranchService::instance().selectedBranchIdForApi());
}

// Starts a count run unless one is under way for the same branch, in which case a single repeat is
// noted: three calls during a run lead to one more run. A call for another branch starts at once,
// and its higher generation makes the earlier run outdated.
QCoro::Task<void> LiveOrdersBoardModel::refreshBucketCounts()
{
    if (m_disposed)
        co_return;
    const QString branch = boardTrimmed(m_branchId);
    if (branch.isEmpty())
        co_return;
    if (m_countsRefreshing && m_countsBranchId == branch) {
        m_countsRefreshQueued = true;
        co_return;
    }
    const quint64 generation = ++m_countsGeneration;
    m_countsRefreshing = true;
    m_countsBranchId = branch;
    m_countsRefreshQueued = false;
    auto run = runBucketCounts(branch, generation);
    co_await std::move(run);
}

// The count is the number of rows in one page asked with countPageSize, so a stage holding more
// orders than fit in it shows the page's length. The arguments are taken by value because the
// coroutine goes on after the caller's loop has moved past them.
QCoro::Task<LiveOrdersBoardModel::StageCount> LiveOrdersBoardModel::fetchStageCount(QString branchId,
                                                                                    AdminOrderBucket bucket,
                                                                                    AdminOrderTimeFilter window)
{
    auto fetch = OrderService::instance().fetchOrders(branchId, bucket, countPageSize, window, true, 0);
    QList<bj::object> rows = co_await std::move(fetch);
    // The full rows are at hand here, so the monitor of new orders gets them without a request of
    // its own.
    if (bucket == AdminOrderBucket::newOrders)
        NewOrderMonitorService::instance().setOrders(rows, branchId);
    co_return StageCount{bucket, std::move(rows)};
}

QCoro::Task<void> LiveOrdersBoardModel::runBucketCounts(QString branchId, quint64 generation)
{
    QPointer<LiveOrdersBoardModel> self(this);
    // Every stage at once; each is awaited so none outlives the board unobserved.
    std::vector<QCoro::Task<StageCount>> fetches;
    for (AdminOrderBucket bucket : bucketsForCurrentRole())
        fetches.push_back(fetchStageCount(branchId, bucket, windowFor(bucket)));
    QMap<AdminOrderBucket, int> counts;
    bool failed = false;
    // A failure does not leave the loop, since the remaining fetches must still be awaited. No
    // member is touched until the self check below.
    for (QCoro::Task<StageCount> &fetch : fetches) {
        try {
            const StageCount result = co_await std::move(fetch);
            counts.insert(result.bucket, int(result.rows.size()));
        } catch (...) {
            failed = true;
        }
    }
    if (!self || self->m_disposed)
        co_return;
    const bool current = generation == m_countsGeneration;
    // One failed stage discards the whole result, so the counts on screen come from a complete run
    // rather than a mix of old and missing numbers.
    if (!failed && current && isCurrentBranch(branchId) && counts != m_bucketCounts) {
        m_bucketCounts = counts;
        Q_EMIT countsChanged();
    }
    // A newer run owns m_countsRefreshing and the queued flag by now; clearing them here would let
    // a further run start beside it.
    if (!current)
        co_return;
    m_countsRefreshing = false;
    if (m_countsRefreshQueued) {
        m_countsRefreshQueued = false;
        runDetached(refreshBucketCounts(), "live orders: stage counts");
    }
}

// Brings the count of an open stage in line with the rows just shown, without waiting for the next
// refresh. Terminal stages are skipped because their rows grow with each loaded page.
void LiveOrdersBoardModel::rememberSelectedBucketCount(int rowCount)
{
    const AdminOrderBucket bucket = m_selectedBucket;
    // The default of -1 sets a missing count apart from a known 0, so an empty stage still gets
    // its count stored.
    if (isTerminalBucket(bucket) || m_bucketCounts.value(bucket, -1) == rowCount)
        return;
    // Deferred so that countsChanged is not emitted in the middle of rebuildStage. Bucket and
    // number are captured, and the test is repeated because a refresh may have stored the same
    // count meanwhile.
    QTimer::singleShot(0, this, [this, bucket, rowCount] {
        if (m_disposed || m_bucketCounts.value(bucket, -1) == rowCount)
            return;
        m_bucketCounts.insert(bucket, rowCount);
        Q_EMIT countsChanged();
    });
}

// ---- optimistic changes ------------------------------------------------------------------

QList<bj::object> LiveOrdersBoardModel::mergeRowsById(const QList<bj::object> &first,
                                                      const QList<bj::object> &second)
{
    // On a shared id the row of the first list wins: A, B merged with B, C gives A, B, C with the
    // first B. Rows without an id cannot be compared and are all kept.
    if (second.isEmpty())
        return first;
    QList<bj::object> merged;
    merged.reserve(first.size() + second.size());
    QSet<QString> taken;
    for (const QList<bj::object> *list : {&first, &second}) {
        for (const bj::object &row : *list) {
            const QString id = LiveOrderMaps::orderId(row);
            if (!id.isEmpty()) {
                if (taken.contains(id))
                    continue;
                taken.insert(id);
            }
            merged.append(row);
        }
    }
    return merged;
}

// A status that belongs to no stage counts as the selected one, so a move between two unknown
// statuses leaves the counts alone.
AdminOrderBucket LiveOrdersBoardModel::bucketFromStatus(const QString &status) const
{
    return bucketForStatus(status).value_or(m_selectedBucket);
}

// Shows the result of an action before a new listing arrives. It records a transition, takes the
// order out of the cached rows, puts the seed row into the target stage, shifts the counts and
// rebuilds. Later listings are reconciled with the transition in applyOptimisticFilter.
void LiveOrdersBoardModel::applyOptimisticOrderTransition(const QString &action, const QString &currentStatus,
                                                          const QString &orderId, const bj::object &row,
                                                          const std::optional<bj::object> &response)
{
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        return;
    const QString from = currentStatus.trimmed().toUpper();
    // A status in the response wins over the one the action implies: START_COOKING from "ACCEPTED"
    // without a response gives "PREPARING".
    const QString to = LiveOrderStatusMachine::resolvedStatusAfterAction(
        action, from, response ? LiveOrderMaps::status(*response) : QString());
    const AdminOrderBucket fromBucket = bucketFromStatus(from);
    const AdminOrderBucket toBucket = bucketFromStatus(to);
    const std::optional<bj::object> seed = LiveOrderMaps::buildOptimisticSeedRow(id, response, row, to);
    // An order of another branch (accepted from the prompt, say) never shows on this board.
    const QString boardBranch = boardTrimmed(m_branchId);
    const QString listedBranch = LiveOrderMaps::text(row, "branchId").trimmed();
    const QString orderBranch = listedBranch.isEmpty() ? boardBranch : listedBranch;
    const bool onThisBoard = orderBranch == boardBranch;
    OptimisticOrderTransition transition;
    transition.status = to;
    transition.bucket = toBucket;
    transition.expiresAt = Clock::instance().now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(optimisticHold);
    transition.seed = seed;
    transition.leftStatus = from;
    transition.branchId = orderBranch;
    // Listings with a higher ticket were asked after this change; those up to the mark may still
    // show the order as it was.
    transition.listingMark = OrderListStream::lastTicket();
    // Replaces an earlier transition of the same order, so only the latest action counts.
    m_optimisticTransitions.insert(id, transition);
    if (m_disposed)
        return;
    armOptimisticExpiry();

    auto withoutOrder = [&id](QList<bj::object> &rows) {
        rows.removeIf([&id](const bj::object &row) { return LiveOrderMaps::orderId(row) == id; });
    };
    // The order is taken out of every cached stage, not just the one it left; otherwise returning
    // to a stage could bring it back.
    for (auto it = m_rowsByStreamKey.begin(); it != m_rowsByStreamKey.end(); ++it)
        withoutOrder(it.value());
    withoutOrder(m_terminalExtraRows);

    if (seed && onThisBoard) {
        const QString key = streamKeyForBucket(toBucket);
        // The seed goes first, so the order appears at the top of its new stage and wins over an
        // older row with the same id.
        m_rowsByStreamKey.insert(key, mergeRowsById({*seed}, m_rowsByStreamKey.value(key)));
        m_loadedStreamKeys.insert(key);
        m_hasLoadedStage = true;
        // Kept among the older pages as well, so the merge in rebuildStage still shows the order
        // if the first page does not list it.
        if (key == m_terminalStreamKey && isTerminalBucket(toBucket))
            m_terminalExtraRows = mergeRowsById({*seed}, m_terminalExtraRows);
    }
    // Moves one order between the counts: 3 and 1 become 2 and 2. A source count that is 0 or
    // missing is not lowered, so no count turns negative; a missing target starts at 1.
    if (fromBucket != toBucket && onThisBoard) {
        if (m_bucketCounts.value(fromBucket, 0) > 0)
            m_bucketCounts[fromBucket] -= 1;
        m_bucketCounts.insert(toBucket, m_bucketCounts.value(toBucket, 0) + 1);
        Q_EMIT countsChanged();
    }
    // m_lastData may still hold the order in its old stage; the rebuild drops it there by means of
    // the transition recorded above.
    rebuildStage(false);

    // The board, the monitor and the alarm share which orders still wait in "PLACED".
    const QString placed = QStringLiteral("PLACED");
    // Only a step out of or into "PLACED" concerns the monitor and the alarm; a move such as
    // "ACCEPTED" to "PREPARING" leaves both untouched.
    if (from == placed && to != placed) {
        NewOrderMonitorService::instance().removePendingOrder(orderBranch);
        runDetached(LiveOrderAlarmService::instance().stopIfNoKnownAlertOrders(false, id), "live orders: alarm");
    } else if (from != placed && to == placed) {
        runDetached(LiveOrderAlarmService::instance().clearHandledOrderAlert(id), "live orders: alarm");
    }
}

QList<bj::object> LiveOrdersBoardModel::applyOptimisticFilter(const QList<bj::object> &rows, const QString &streamKey,
                                                              std::optional<quint64> listingTicket)
{
    // Recorded before the pruning, which drops an expired transition only if a listing newer than
    // its mark is known.
    if (listingTicket)
        m_newestListingTicket = std::max(m_newestListingTicket, *listingTicket);
    pruneExpiredOptimisticTransitions();
    if (m_optimisticTransitions.isEmpty())
        return rows;
    const std::optional<AdminOrderBucket> stage = bucketFromStreamKey(streamKey);
    const QString keyBranch = streamKey.section(QLatin1Char('|'), 0, 0);
    QList<bj::object> shown;
    shown.reserve(rows.size());
    QSet<QString> listed;
    for (const bj::object &row : rows) {
        const QString id = LiveOrderMaps::orderId(row);
        const auto it = id.isEmpty() ? m_optimisticTransitions.end() : m_optimisticTransitions.find(id);
        if (it == m_optimisticTransitions.end()) {
            shown.append(row);
            continue;
        }
        // Asked after the change and past the status it left: the server's word, wherever it
        // lists the order. (The server may not have taken a change sent a moment ago yet.)
        const QString listedStatus = LiveOrderMaps::status(row);
        // With a mark of 5, a listing with ticket 5 predates the change and one with ticket 6 was
        // asked after it. Cached rows have no ticket and so never count as later.
        const bool askedAfter = listingTicket && *listingTicket > it->listingMark;
        // Example for "PLACED" to "ACCEPTED": a later listing with "PLACED" leaves the change in
        // force, while "ACCEPTED" or "CANCELLED" ends it. If the change did not alter the status,
        // any later listing that has the order ends it, as there is no old status to wait past.
        if (askedAfter && (listedStatus != it->leftStatus || it->leftStatus == it->status)) {
            m_optimisticTransitions.erase(it);
            shown.append(row);
            continue;
        }
        if (!stage || it->bucket != *stage)
            continue; // the order has left this stage
        listed.insert(id);
        if (jsonread::text(row.if_contains("status")) == it->status) {
            shown.append(row);
        } else {
            // The row still has its old status, so a copy gets the new one; the caller's rows stay
            // as they were.
            bj::object updated = row;
            updated["status"] = jval(it->status);
            shown.append(std::move(updated));
        }
    }
    // A listing asked for before the server took the change does not have the order yet: the
    // order the user just moved stays in its new stage (on its own branch's board) until a
    // listing asked later has it, instead of vanishing until the next refresh.
    if (stage) {
        QList<bj::object> entered;
        for (auto it = m_optimisticTransitions.cbegin(); it != m_optimisticTransitions.cend(); ++it) {
            // Adds the seed only where the listing lacks the order, so it does not appear twice,
            // and only on the branch named in the key. A transition without a seed has nothing to
            // show.
            if (it->bucket == *stage && it->seed && !listed.contains(it.key())
                && (it->branchId.isEmpty() || it->branchId == keyBranch))
                entered.append(*it->seed);
        }
        if (!entered.isEmpty())
            shown = entered + shown;
    }
    return shown;
}

// Both conditions must hold. With a mark of 5 an expired transition stays while the newest ticket
// is 5 and goes once it is 6.
void LiveOrdersBoardModel::pruneExpiredOptimisticTransitions()
{
    const auto now = Clock::instance().now();
    // Without a listing asked after the change the board holds only rows from before it:
    // dropping the change then would undo the action on screen, not show the server's word.
    const quint64 newest = m_newestListingTicket;
    m_optimisticTransitions.removeIf([now, newest](const auto &entry) {
        return entry.value().expiresAt <= now && entry.value().listingMark < newest;
    });
}

// Sets one timer to the earliest expiry still ahead. Transitions that are past their time but wait
// for a newer listing are left out, since including them would fire the timer again and again; the
// next filter run prunes them.
void LiveOrdersBoardModel::armOptimisticExpiry()
{
    if (m_disposed)
        return;
    const auto now = Clock::instance().now();
    std::optional<std::chrono::system_clock::time_point> next;
    for (const OptimisticOrderTransition &transition : std::as_const(m_optimisticTransitions)) {
        if (transition.expiresAt > now && (!next || transition.expiresAt < *next))
            next = transition.expiresAt;
    }
    if (!next) {
        if (m_optimisticTimer)
            m_optimisticTimer->stop();
        return;
    }
    if (!m_optimisticTimer) {
        m_optimisticTimer = Clock::instance().createTimer(this);
        m_optimisticTimer->setSingleShot(true);
        connect(m_optimisticTimer, &AppTimer::timeout, this, [this] {
            if (m_disposed)
                return;
            const qsizetype before = m_optimisticTransitions.size();
            pruneExpiredOptimisticTransitions();
            // The rows are rebuilt only if a transition was dropped; the timer is then set for the
            // next one in either case.
            if (m_optimisticTransitions.size() != before)
                rebuildStage(false);
            armOptimisticExpiry();
        });
    }
    // Rounded up, because a timer that fires early would find the transition not yet expired: 1.4
    // ms becomes 2 ms.
    m_optimisticTimer->start(std::chrono::ceil<std::chrono::milliseconds>(*next - now));
}

// ---- terminal paging ---------------------------------------------------------------------

bool LiveOrdersBoardModel::canRetryLoadMore() const
{
    // An error alone is not enough: the retry is offered only while no page is loading and more
    // pages are expected.
    return isTerminalBucket(m_selectedBucket) && m_loadMoreError && !m_loadingMoreTerminal && m_terminalHasMore;
}

// Loads the next older page of a terminal stage and appends it to m_terminalExtraRows. At most one
// load runs at a time, guarded by m_loadingMoreTerminal.
QCoro::Task<void> LiveOrdersBoardModel::loadMoreTerminalOrders()
{
    const QString branch = boardTrimmed(m_branchId);
    if (m_disposed || !isTerminalBucket(m_selectedBucket) || m_terminalStreamKey != m_streamKey
        || m_loadingMoreTerminal || !m_terminalHasMore || branch.isEmpty()) {
        co_return;
    }
    QPointer<LiveOrdersBoardModel> self(this);
    // Key, page and stage are fixed before the wait, since the user may select another stage while
    // the request runs.
    const QString key = m_streamKey;
    const int page = m_terminalNextPage;
    const AdminOrderBucket bucket = m_selectedBucket;
    m_loadingMoreTerminal = true;
    m_loadMoreError.reset();
    Q_EMIT pagingChanged();
    std::optional<QList<bj::object>> rows;
    QString failure;
    try {
        auto fetch = OrderService::instance().fetchOrders(branch, bucket, terminalPageSize, windowFor(bucket), true,
                                                          page);
        rows = co_await std::move(fetch);
    } catch (...) {
        failure = LiveOrderStatusMachine::errorText(std::current_exception());
    }
    // The rows belong to a stage no longer shown. m_loadingMoreTerminal is left alone, because
    // ensureOrdersStream reset it for the new stage, where another load may already be running.
    if (!self || self->m_disposed || key != m_streamKey || key != m_terminalStreamKey)
        co_return;
    m_loadingMoreTerminal = false;
    if (rows) {
        m_terminalExtraRows = mergeRowsById(m_terminalExtraRows, *rows);
        m_terminalNextPage = page + 1;
        // A page shorter than terminalPageSize is taken as the last one. If the last page happens
        // to be full, one more request returns an empty page and ends the paging.
        m_terminalHasMore = rows->size() >= terminalPageSize;
    } else {
        // The page number is not advanced, so a retry asks for the same page and leaves no gap.
        m_loadMoreError = failure;
    }
    // Shows the new rows and, through scheduleAutoLoadIfNeeded, may start the next page, until the
    // list has enough, the pages run out or a load fails.
    rebuildStage(false);
    Q_EMIT pagingChanged();
}

void LiveOrdersBoardModel::scheduleAutoLoadIfNeeded(const QList<bj::object> &rows, const QString &streamKey,
                                                    bool waiting)
{
    // After a failed page the next attempt comes from "Retry loading more" or a new scroll only:
    // the rebuild that the failure itself causes would otherwise ask again at once, forever.
    if (waiting || rows.isEmpty() || !isTerminalBucket(m_selectedBucket) || streamKey != m_terminalStreamKey
        || m_loadingMoreTerminal || !m_terminalHasMore || m_loadMoreError) {
        return;
    }
    // Runs after rebuildStage has emitted stageRowsChanged, so m_listNeedsMore can judge the list
    // with its new rows. The key is compared again because the stage may have changed in between.
    QTimer::singleShot(0, this, [this, streamKey] {
        if (m_disposed || streamKey != m_streamKey || streamKey != m_terminalStreamKey || m_loadMoreError)
            return;
        // Without a callback installed, no page is loaded automatically.
        if (m_listNeedsMore && m_listNeedsMore())
            runDetached(loadMoreTerminalOrders(), "live orders: more orders");
    });
}

// ---- order details -----------------------------------------------------------------------

void LiveOrdersBoardModel::storeOrderDetails(const QString &orderId, const bj::object &details)
{
    // Ids are trimmed before they serve as keys here; forgetOrderDetails trims too, so both reach
    // the same entry.
    const QString id = orderId.trimmed();
    if (m_disposed || id.isEmpty())
        return;
    m_orderDetailsById.insert(id, details);
    Q_EMIT orderDetailsChanged(id);
}

void LiveOrdersBoardModel::forgetOrderDetails(const QString &orderId)
{
    // Signals only if an entry was removed. The next rebuild with prefetch may then load the
    // details afresh, as the id is no longer cached.
    if (m_orderDetailsById.remove(orderId.trimmed()) > 0 && !m_disposed)
        Q_EMIT orderDetailsChanged(orderId.trimmed());
}

// Picks orders near the top of the list whose details are missing. It looks at no more than
// prefetchRowWindow rows and takes no more than prefetchPerPass ids; the remaining ones get their
// turn on a later snapshot.
void LiveOrdersBoardModel::scheduleOrderCardDetailsPrefetch(const QList<bj::object> &rows)
{
    QStringList ids;
    const int window = std::min<int>(rows.size(), prefetchRowWindow);
    for (int i = 0; i < window && ids.size() < prefetchPerPass; ++i) {
        const bj::object &row = rows.at(i);
        if (LiveOrderMaps::hasDetailedOrderItems(row))
            continue;
        const QString id = LiveOrderMaps::orderId(row);
        // Leaves out orders whose details are cached, being loaded or already picked in this pass.
        if (id.isEmpty() || m_orderDetailsById.contains(id) || m_detailsPrefetchIds.contains(id) || ids.contains(id))
            continue;
        ids.append(id);
    }
    if (ids.isEmpty())
        return;
    // Marked before the deferred start, so that a second rebuild in the meantime does not request
    // the same details again.
    for (const QString &id : ids)
        m_detailsPrefetchIds.insert(id);
    QTimer::singleShot(0, this, [this, ids] {
        if (m_disposed)
            return;
        for (const QString &id : ids)
            runDetached(loadOrderDetailsForCard(id), "live orders: order details");
    });
}

// Loads details for one card and swallows a failure, since the card can still be shown from its
// row.
QCoro::Task<void> LiveOrdersBoardModel::loadOrderDetailsForCard(QString orderId)
{
    QPointer<LiveOrdersBoardModel> self(this);
    std::optional<bj::object> details;
    try {
        auto fetch = OrderService::instance().fetchOrderDetails(orderId);
        details = co_await std::move(fetch);
    } catch (...) {
        details.reset();
    }
    if (!self)
        co_return;
    if (details && !m_disposed)
        m_orderDetailsById.insert(orderId, *details);
    // Removed after success and failure alike; an id left in the set would keep a failed order
    // from being tried on a later snapshot.
    m_detailsPrefetchIds.remove(orderId);
    // Emitted after a failure too, so a listener learns that the attempt has ended.
    if (!m_disposed)
        Q_EMIT orderDetailsChanged(orderId);
}

// Unlike loadOrderDetailsForCard, this passes a failed request on to the caller as an exception.
// The details are returned even if the board is gone by then; only the caching is skipped.
QCoro::Task<std::optional<bj::object>> LiveOrdersBoardModel::fetchAndCacheOrderDetails(QString orderId)
{
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        co_return std::nullopt;
    QPointer<LiveOrdersBoardModel> self(this);
    auto fetch = OrderService::instance().fetchOrderDetails(id);
    std::optional<bj::object> details = co_await std::move(fetch);
    if (details && self) {
        self->m_orderDetailsById.insert(id, *details);
        if (!self->m_disposed)
            Q_EMIT self->orderDetailsChanged(id);
    }
    co_return details;
}

// ---- order maps --------------------------------------------------------------------------

bj::object LiveOrdersBoardModel::orderCardSource(const bj::object &row) const
{
    // Cached details are merged over the listing row on each call, so the row stays unchanged;
    // without details the row is used as it is.
    const auto it = m_orderDetailsById.constFind(LiveOrderMaps::orderId(row));
    if (it == m_orderDetailsById.constEnd())
        return row;
    return LiveOrderMaps::mergeCardSource(row, *it);
}

// Finds the fullest data for a receipt: the action's response if there is one, otherwise the row
// merged with cached details. Details are requested only if that lacks items, and if the request
// fails or finds nothing the earlier choice is printed.
QCoro::Task<bj::object> LiveOrdersBoardModel::printableOrderSource(QString orderId, bj::object row,
                                                                   std::optional<bj::object> response)
{
    auto fillId = [&orderId](bj::object &map) {
        const bj::value *id = map.if_contains("id");
        if (!id || id->is_null())
            map["id"] = jval(orderId);
    };
    bj::object chosen = response ? *response : orderCardSource(row);
    // Needed again after the details replace the whole object, since they may come without an id.
    fillId(chosen);
    if (!OrderReceiptService::hasDetailedItems(chosen)) {
        try {
            auto fetch = fetchAndCacheOrderDetails(orderId);
            if (std::optional<bj::object> details = co_await std::move(fetch)) {
                chosen = *details;
                fillId(chosen);
            }
        } catch (...) {
            // Printing from what the board already has beats printing nothing.
        }
    }
    // The chosen source may lack the marketplace id that the listing row has, so the row is asked
    // second.
    std::optional<QString> marketplaceId = marketplaceOrderId(chosen);
    if (!marketplaceId)
        marketplaceId = marketplaceOrderId(row);
    if (marketplaceId)
        chosen["marketplaceOrderId"] = jval(*marketplaceId);
    co_return bj::object(chosen);
}

void LiveOrdersBoardModel::notify(const LiveOrderMessage &message)
{
    // The parameter hides the signal of the same name, so the signal has to be reached through
    // this.
    if (!m_disposed)
        Q_EMIT this->message(message);
}
