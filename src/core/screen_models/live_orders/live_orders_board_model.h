#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_order_status_machine.h"
#include "services/order_service.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class AppTimer;

// What the live orders board knows about the orders of its branch, without any widget: the
// open stage and the stages the signed-in role may open, the polled stream of the open stage
// and the rows last seen per stream key, the stage counts, optimistic stage changes after an
// action, paging of the delivered and cancelled stages, and the cache of full order details.
//
// The screen draws from it and reports the user's choices to it:
//   - selectBucket() / selectFilter() for the stage tabs and the Today/Week/All pills;
//   - adoptBranch() when the global branch selection names another branch;
//   - loadMoreTerminalOrders() for "Retry loading more" or a scroll near the end, and
//     setListNeedsMoreProbe() so the model can ask whether the list still fills the view;
//   - stageRows(), isWaiting(), stageError(), counts and the paging getters to draw.
// It tells the screen what changed through the signals below; `message` carries every text
// the user is to see in passing (the screen hands it to AppFeedback). After dispose() nothing
// changes any more and nothing is emitted.
//
// Stream key: "<branch>|<stage member name>|<window member name>", e.g. "b1|delivered|week";
// open stages always use the window "all".
class APP_EXPORT LiveOrdersBoardModel : public QObject
{
    Q_OBJECT
public:
    // An action's expected stage and status hold this long against listings asked after the
    // action; once it has passed, such a listing is shown as the server has it. A listing asked
    // before the action never ends or undoes the change, however late it answers.
    static constexpr std::chrono::seconds optimisticHold{12};
    static constexpr std::chrono::seconds countsInterval{30};
    static constexpr int openStagePageSize = 200;
    static constexpr int terminalPageSize = 10;
    static constexpr int countPageSize = 200;
    // Cards fetch full details for at most this many new rows per pass, among the first rows.
    static constexpr int prefetchRowWindow = 24;
    static constexpr int prefetchPerPass = 8;

    struct OptimisticOrderTransition {
        QString status;
        AdminOrderBucket bucket = AdminOrderBucket::newOrders;
        std::chrono::system_clock::time_point expiresAt;
        // Shown in the new stage while the server's listing does not have the order yet.
        std::optional<bj::object> seed;
        // The status the order had before: a listing showing it has not seen the change.
        QString leftStatus;
        // The order's branch: only that branch's board shows it in its new stage.
        QString branchId;
        // Listings with a higher ticket were asked after the action (OrderListStream).
        quint64 listingMark = 0;
    };

    explicit LiveOrdersBoardModel(QObject *parent = nullptr);
    ~LiveOrdersBoardModel() override;

    // Takes the selected branch and the role's first stage, opens its stream, loads the counts
    // and starts the 30 s count timer.
    void start();
    // Stops timers and the stream; later answers are dropped.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // ---- stages and role ----
    // Riders see "ready" and "dispatched"; everyone else (and nobody signed in) all six.
    static QList<AdminOrderBucket> bucketsForCurrentRole();
    static AdminOrderBucket defaultBucketForCurrentRole();
    static bool canUseBucket(AdminOrderBucket bucket);
    // A stage the role may not open is replaced by the role's default.
    void ensureSelectedBucketAllowed();
    AdminOrderBucket selectedBucket() const { return m_selectedBucket; }
    DeliveredFilter deliveredFilter() const { return m_deliveredFilter; }
    DeliveredFilter cancelledFilter() const { return m_cancelledFilter; }
    // The filter of a terminal stage (the delivered one for any other stage).
    DeliveredFilter filterFor(AdminOrderBucket bucket) const;
    // A stage tab was chosen: a terminal stage's filter goes back to "today" (also when it
    // was already open); the stream and counts follow.
    void selectBucket(AdminOrderBucket bucket);
    // A filter pill of the open terminal stage was chosen; the same filter does nothing.
    void selectFilter(DeliveredFilter filter);

    // ---- branch ----
    std::optional<QString> branchId() const { return m_branchId; }
    // The board now shows another branch: its counts and cached rows are dropped (order
    // details and pending changes stay, they are keyed by order id), then the stream and the
    // counts follow. With `clearCaches` false only the id changes (the board took a branch
    // while it had none).
    void adoptBranch(const QString &branchId, bool clearCaches = true);

    // ---- stream keys and rows ----
    QString buildStreamKey() const;
    QString streamKeyForBucket(AdminOrderBucket bucket) const;
    static std::optional<AdminOrderBucket> bucketFromStreamKey(QStringView key);
    // Opens the stream of the open stage when its key changed.
    void ensureOrdersStream();
    // Opens a fresh stream of the open stage even when its key is unchanged: it loads at once.
    void reopenOrdersStream();
    QString streamKey() const { return m_streamKey; }
    OrderListStream *ordersStream() const { return m_ordersStream; }

    // The rows of the open stage as they are to be shown now (pending changes applied, further
    // terminal pages merged behind the first).
    const QList<bj::object> &stageRows() const { return m_stageRows; }
    // The rows last stored for a stream key (empty when none).
    QList<bj::object> rowsForStreamKey(const QString &key) const { return m_rowsByStreamKey.value(key); }
    bool hasRowsForStreamKey(const QString &key) const { return m_rowsByStreamKey.contains(key); }
    // Every stored stage listing by stream key.
    const QHash<QString, QList<bj::object>> &rowsByStreamKey() const { return m_rowsByStreamKey; }
    bool isStreamKeyLoaded(const QString &key) const { return m_loadedStreamKeys.contains(key); }
    bool hasLoadedStage() const { return m_hasLoadedStage; }
    // The first load since the board opened or changed branch has not answered yet.
    bool isWaiting() const;
    // The last failure of the open stage's stream, cleared by its next rows.
    std::exception_ptr stageError() const { return m_stageError; }
    // A failure worth showing the last rows under: a network failure or a server error (5xx).
    static bool isTransientError(std::exception_ptr error);

    // ---- counts ----
    const QMap<AdminOrderBucket, int> &bucketCounts() const { return m_bucketCounts; }
    std::optional<int> countFor(AdminOrderBucket bucket) const;
    bool isCountsRefreshing() const { return m_countsRefreshing; }
    // Reloads the counts of every stage of the role (200 rows each, at once); single flight
    // per branch with at most one rerun queued. Failures keep the previous counts.
    QCoro::Task<void> refreshBucketCounts();
    // Aligns the open (non-terminal) stage's count with the rows it shows, after the frame.
    void rememberSelectedBucketCount(int rowCount);

    // ---- optimistic changes ----
    static QList<bj::object> mergeRowsById(const QList<bj::object> &first, const QList<bj::object> &second);
    // The stage of a status, else the open stage.
    AdminOrderBucket bucketFromStatus(const QString &status) const;
    // Records and shows an expected stage change (seed row in the new stage of the order's own
    // branch, counts moved, monitor and alarm told when the order leaves or returns to "PLACED").
    void applyOptimisticOrderTransition(const QString &action, const QString &currentStatus, const QString &orderId,
                                        const bj::object &row, const std::optional<bj::object> &response = std::nullopt);
    // The rows with pending changes applied: rows of orders that left the stage dropped, an
    // order that entered it shown (its seed row while the listing lacks it) with its expected
    // status. `listingTicket`: the ticket of the server listing the rows come from; a listing
    // asked after a change that lists the order (with another status than the one it left) is
    // the server's word and ends the change, and so does the end of the change's hold once
    // such a listing has come. Rows without a ticket (the board's own stored rows) or from a
    // listing asked before the change end nothing, so an order never flips back.
    QList<bj::object> applyOptimisticFilter(const QList<bj::object> &rows, const QString &streamKey,
                                            std::optional<quint64> listingTicket = std::nullopt);
    // Drops the changes whose hold has passed once the board has had a listing asked after them.
    void pruneExpiredOptimisticTransitions();
    const QHash<QString, OptimisticOrderTransition> &optimisticTransitions() const { return m_optimisticTransitions; }

    // ---- terminal paging ----
    QString terminalStreamKey() const { return m_terminalStreamKey; }
    const QList<bj::object> &terminalExtraRows() const { return m_terminalExtraRows; }
    int terminalNextPage() const { return m_terminalNextPage; }
    bool terminalHasMore() const { return m_terminalHasMore; }
    bool isLoadingMoreTerminal() const { return m_loadingMoreTerminal; }
    std::optional<QString> loadMoreError() const { return m_loadMoreError; }
    // "Retry loading more" is offered.
    bool canRetryLoadMore() const;
    QCoro::Task<void> loadMoreTerminalOrders();
    // Asked after a frame whether the list needs more rows (it does not fill the view, or is
    // scrolled within reach of its end). Without a probe nothing loads by itself.
    void setListNeedsMoreProbe(std::function<bool()> probe) { m_listNeedsMore = std::move(probe); }
    void scheduleAutoLoadIfNeeded(const QList<bj::object> &rows, const QString &streamKey, bool waiting);

    // ---- order details ----
    const QHash<QString, bj::object> &orderDetailsById() const { return m_orderDetailsById; }
    void storeOrderDetails(const QString &orderId, const bj::object &details);
    void forgetOrderDetails(const QString &orderId);
    const QSet<QString> &detailsPrefetchIds() const { return m_detailsPrefetchIds; }
    void scheduleOrderCardDetailsPrefetch(const QList<bj::object> &rows);
    QCoro::Task<void> loadOrderDetailsForCard(QString orderId);
    // Loads, caches and returns the details; nothing for a blank id or an empty answer.
    // Failures reach the caller.
    QCoro::Task<std::optional<bj::object>> fetchAndCacheOrderDetails(QString orderId);

    // ---- order maps ----
    // The row laid over the cached details of its order, or the row itself.
    bj::object orderCardSource(const bj::object &row) const;
    // The most complete map of the order for receipts, with "id" and "marketplaceOrderId".
    QCoro::Task<bj::object> printableOrderSource(QString orderId, bj::object row,
                                                 std::optional<bj::object> response = std::nullopt);

    // Shows a passing message unless the board is gone.
    void notify(const LiveOrderMessage &message);

Q_SIGNALS:
    // The open stage, its filter or its stream changed.
    void stageChanged();
    // The rows to show (stageRows(), the waiting flag or stageError()) changed.
    void stageRowsChanged();
    void countsChanged();
    // Terminal paging state changed (loading, error, more pages).
    void pagingChanged();
    // Cached details or the prefetch set changed for an order.
    void orderDetailsChanged(const QString &orderId);
    // The board adopted another branch.
    void branchChanged();
    void message(const LiveOrderMessage &message);

private:
    struct StageCount {
        AdminOrderBucket bucket;
        QList<bj::object> rows;
    };

    void replaceStream(OrderListStream *stream);
    void onOrdersReceived(const QList<bj::object> &rows);
    void onOrdersFailed(std::exception_ptr error);
    // Recomputes the shown rows from the stream's last data (or the stored rows) as a build
    // of the stage content does, then runs the follow-ups of a pass.
    void rebuildStage(bool prefetch);
    AdminOrderTimeFilter windowFor(AdminOrderBucket bucket) const;
    QCoro::Task<void> runBucketCounts(QString branchId, quint64 generation);
    QCoro::Task<StageCount> fetchStageCount(QString branchId, AdminOrderBucket bucket, AdminOrderTimeFilter window);
    bool isCurrentBranch(const QString &branchId) const;
    // Wakes the board when the next pending change's hold ends, so the server's rows show then.
    void armOptimisticExpiry();

    bool m_started = false;
    bool m_disposed = false;

    std::optional<QString> m_branchId;
    AdminOrderBucket m_selectedBucket = AdminOrderBucket::newOrders;
    DeliveredFilter m_deliveredFilter = DeliveredFilter::today;
    DeliveredFilter m_cancelledFilter = DeliveredFilter::today;
    QMap<AdminOrderBucket, int> m_bucketCounts;

    QPointer<OrderListStream> m_ordersStream;
    QString m_streamKey;
    // The open stream's last data, like a stream builder's snapshot: gone after an error.
    std::optional<QList<bj::object>> m_lastData;
    // m_lastData came from the server, not from the rows stored for the stage.
    bool m_lastDataFromServer = false;
    quint64 m_lastDataTicket = 0;
    bool m_streamAnswered = false;
    std::exception_ptr m_stageError;
    QList<bj::object> m_stageRows;
    QHash<QString, QList<bj::object>> m_rowsByStreamKey;
    QSet<QString> m_loadedStreamKeys;
    bool m_hasLoadedStage = false;

    QHash<QString, OptimisticOrderTransition> m_optimisticTransitions;
    // The newest ticket of a server listing the board has had (OrderListStream).
    quint64 m_newestListingTicket = 0;
    AppTimer *m_optimisticTimer = nullptr;
    QHash<QString, bj::object> m_orderDetailsById;
    QSet<QString> m_detailsPrefetchIds;

    QString m_terminalStreamKey;
    QList<bj::object> m_terminalExtraRows;
    int m_terminalNextPage = 1;
    bool m_terminalHasMore = true;
    bool m_loadingMoreTerminal = false;
    std::optional<QString> m_loadMoreError;
    std::function<bool()> m_listNeedsMore;

    quint64 m_countsGeneration = 0;
    bool m_countsRefreshing = false;
    QString m_countsBranchId;
    bool m_countsRefreshQueued = false;

    AppTimer *m_countsTimer = nullptr;
};
