#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

class AppTimer;

// The stage of an order on the board; `apiValue` is sent as "bucket".
enum class AdminOrderBucket { newOrders,
                              preparing,
                              ready,
                              dispatched,
                              delivered,
                              cancelled };
// The time window of a listing; `apiValue` is sent as "time".
enum class AdminOrderTimeFilter { all,
                                  day,
                                  week };
// The board's window choice for the delivered and the cancelled stage.
enum class DeliveredFilter { today,
                             week,
                             all };

APP_EXPORT QString apiValue(AdminOrderBucket bucket);
APP_EXPORT QString apiValue(AdminOrderTimeFilter filter);
// The member name ("newOrders", ...), used in the board's stream keys.
APP_EXPORT QString memberName(AdminOrderBucket bucket);
APP_EXPORT QList<AdminOrderBucket> allAdminOrderBuckets();
// Delivered and cancelled: listed page by page with a time window.
APP_EXPORT bool isTerminalBucket(AdminOrderBucket bucket);
APP_EXPORT AdminOrderTimeFilter timeFilterFor(DeliveredFilter filter);
// The stage of an order status (trimmed, upper-cased first); nothing for a status without one.
APP_EXPORT std::optional<AdminOrderBucket> bucketForStatus(QStringView status);

// One stage of one branch, polled every 30 s while it has listeners. Made by
// OrderService::watchOrders; owned by whoever asked for it. Once closed it stays closed.
class APP_EXPORT OrderListStream : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pollInterval{30};

    struct Query {
        std::optional<QString> branchId;
        AdminOrderBucket stage = AdminOrderBucket::newOrders;
        AdminOrderTimeFilter window = AdminOrderTimeFilter::all;
        int size = 20;
    };

    explicit OrderListStream(Query query, QObject *parent = nullptr);
    ~OrderListStream() override;

    // A listener subscribes; the first one starts the polling with a tick at once.
    void listen();
    // A listener leaves; when the last one leaves the timer stops and the stream closes.
    void cancel();

    const Query &query() const { return m_query; }
    int listenerCount() const { return m_listeners; }
    bool isClosed() const { return m_closed; }
    bool isFetching() const { return m_fetching; }
    // Every fetch of every stream takes the next ticket as it starts. During ordersReceived:
    // the ticket of the fetch being answered, so a listener can tell a listing asked after a
    // change it made (a higher ticket than lastTicket() gave at that moment) from one that
    // was already on its way.
    quint64 answerTicket() const { return m_answerTicket; }
    static quint64 lastTicket();

Q_SIGNALS:
    // A data event: the stage's orders as listed now.
    void ordersReceived(const QList<bj::object> &orders);
    // An error event; the previous data stays valid and the next tick retries.
    void failed(std::exception_ptr error);

private:
    void tick();
    QCoro::Task<void> runTick();

    Query m_query;
    AppTimer *m_timer = nullptr;
    int m_listeners = 0;
    bool m_fetching = false;
    bool m_closed = false;
    quint64 m_answerTicket = 0;
};

// The client of the branch-order endpoints. Stateless: every call takes a fresh token from
// the session and reads the current brand and branch selection.
class APP_EXPORT OrderService
{
public:
    static OrderService &instance();

    // One stage of one branch. Empty without a session or a branch to list. A branch id that
    // is blank means the selected branch. With `filterBySelectedBrand` the branch's own brand
    // (or the selected brand, for the selected branch) narrows the listing.
    QCoro::Task<QList<bj::object>> fetchOrders(std::optional<QString> branchId, AdminOrderBucket stage,
                                               int pageSize, AdminOrderTimeFilter window,
                                               bool filterBySelectedBrand = true, int page = 0);
    // A new polled stream for the stage (owned by `parent`, or by the caller when null).
    OrderListStream *watchOrders(std::optional<QString> branchId, AdminOrderBucket stage,
                                 AdminOrderTimeFilter window, int size = 20, QObject *parent = nullptr);
    // Sends a status action; nothing without a session. The marketplace views are told to
    // reload whether the call succeeds or fails.
    QCoro::Task<std::optional<bj::object>> updateOrderAction(QString action, QString orderId,
                                                             std::optional<QString> cancelReason = std::nullopt);
    // The full order; nothing without a session.
    QCoro::Task<std::optional<bj::object>> fetchOrderDetails(QString orderId);
    // The order's total in whole rupees: "total", else "bill"."total"; 0 when unreadable.
    static qint64 orderTotal(const bj::object &order);

private:
    OrderService() = default;

    QCoro::Task<std::optional<QString>> accessToken();
    QCoro::Task<std::optional<QString>> effectiveBranchId(std::optional<QString> branchId);
};
