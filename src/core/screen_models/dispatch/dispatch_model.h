#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "services/order_service.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// The dispatch page's state without drawing: the branch it works, the bucket (ready or
// dispatched), the one order stream of that pair and the status action. The stream is
// replaced only when the pair changes; nothing received yet means placeholders, a received
// empty list the empty text, a failed fetch the failure text until a later fetch succeeds.
//
// An order moved on by a successful action leaves its bucket's list at once and is held out
// of it, as the live orders board holds a moved order: a listing asked before the action
// (however late it answers) never brings it back, nor does one asked after it that still
// shows the status the order left while the hold lasts; a listing asked after it that shows
// another status is the server's word and ends the hold, and so does the end of the hold
// once such a later listing has come.
class APP_EXPORT DispatchModel : public QObject
{
    Q_OBJECT
public:
    enum class ListState { waiting,
                           orders,
                           failed };

    // How long a moved order is held against later listings that still show its old status.
    static constexpr std::chrono::seconds movedOrderHold{12};

    explicit DispatchModel(QObject *parent = nullptr);
    ~DispatchModel() override;

    // Takes the selected branch, follows the branch list and the selection, subscribes.
    void start();
    // Ends the subscription; nothing is emitted afterwards.
    void dispose();

    // The page's branch resolution: the selected API branch when it differs, else the first
    // listed branch when none, which then becomes the application's selection (queued, never
    // during a paint or layout). Then the stream follows the (branch, bucket) pair.
    void resolveBranch();
    void setBucket(AdminOrderBucket bucket);

    AdminOrderBucket bucket() const { return m_bucket; }
    const std::optional<QString> &branchId() const { return m_branchId; }
    ListState listState() const { return m_listState; }
    const QList<bj::object> &orders() const { return m_orders; }
    OrderListStream *stream() const { return m_stream.data(); }
    // "Ready" / "Dispatched".
    QString bucketLabel() const { return bucketLabel(m_bucket); }
    static QString bucketLabel(AdminOrderBucket bucket);
    // "DISPATCH" on ready, "MARK_DELIVERED" on dispatched.
    QString action() const;
    // "Dispatch" / "Mark Delivered".
    QString actionLabel() const;
    // "No ready orders right now." / "No dispatched orders right now."
    QString emptyText() const;
    static const QString failureText; // "No orders available right now."

    // Sends the status action; after success the order leaves the list it was in (held as
    // above) and the alarm's immediate check starts without being waited for. A failure
    // reaches the caller and changes nothing.
    QCoro::Task<void> setAction(QString orderId, QString action);
    // What starts the alarm's check (LiveOrderAlarmService::refreshNow unless replaced).
    void setAlarmRefresh(std::function<void()> refresh) { m_alarmRefresh = std::move(refresh); }

    // ---- what an order card reads ----
    static QString orderId(const bj::object &order);
    static QString orderNumber(const bj::object &order);
    // Integers as sent, other numbers truncated, text read as a whole number, else 0.
    static qint64 total(const bj::object &order);
    // "PKR 1,250".
    static QString money(qint64 amount);
    static QString status(const bj::object &order);
    // "createdAt" in local time, or `now` when missing or unreadable.
    static QDateTime parseDate(const bj::value *value, const QDateTime &now);
    // "dd MMM, hh:mm a" of the creation time.
    static QString timeLine(const bj::object &order, const QDateTime &now);

Q_SIGNALS:
    void changed();
    // A fetch failed (for the service-unavailable dialog).
    void fetchFailed(std::exception_ptr error);

private:
    struct MovedOrder {
        AdminOrderBucket bucket = AdminOrderBucket::ready;
        // Trimmed and upper-cased.
        QString leftStatus;
        std::chrono::system_clock::time_point expiresAt;
        // Listings with a higher ticket were asked after the action (OrderListStream).
        quint64 listingMark = 0;
    };

    void subscribe();
    void onBranchesPublished(const QList<Branch> &branches);
    void holdMovedOrder(const QString &orderId, AdminOrderBucket bucket, const QString &leftStatus);
    // A listing of `bucket` with the held orders taken out; ends the holds it settles.
    QList<bj::object> withoutMovedOrders(const QList<bj::object> &orders, AdminOrderBucket bucket, quint64 ticket);

    AdminOrderBucket m_bucket = AdminOrderBucket::ready;
    std::optional<QString> m_branchId;
    QList<Branch> m_branches;
    QPointer<OrderListStream> m_stream;
    std::optional<QString> m_streamBranch;
    AdminOrderBucket m_streamBucket = AdminOrderBucket::ready;
    ListState m_listState = ListState::waiting;
    QList<bj::object> m_orders;
    bool m_started = false;
    bool m_disposed = false;
    bool m_selectionQueued = false;
    std::function<void()> m_alarmRefresh;
    QHash<QString, MovedOrder> m_movedOrders;
    // The newest ticket of a listing this page has had.
    quint64 m_newestListingTicket = 0;
};
