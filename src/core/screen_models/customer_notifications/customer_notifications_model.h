#pragma once

#include "app_export.h"
#include "screen_models/customer_notifications/notification_delivery.h"
#include "screen_models/page_polling.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AppTimer;

// The sent notifications in display order, at most one per "notificationId": a record seen
// again leaves its old place and takes the later one. Rows change one at a time (a polled
// record repaints only its row); "Load more" appends a page in one insertion.
class APP_EXPORT BroadcastHistoryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The record of a row; an empty object outside the list.
    const bj::object &recordAt(int row) const;
    // The row's identity (keyOf of the record it was listed under).
    QString keyAt(int row) const { return m_records.keys().value(row); }
    QList<bj::object> records() const { return m_records.values(); }

    // Replaces the list (a first page).
    void reset(const QList<bj::object> &records);
    // Appends a page, each entry moving an earlier copy of itself to its own place.
    void append(const QList<bj::object> &records);
    // Replaces the listed record under `key` (keyOf) with `record`; false when none is listed.
    bool replace(const QString &key, const bj::object &record);

    static QString keyOf(const bj::object &record);

private:
    OrderedMap<QString, bj::object> m_records;
};

// What the notifications page asks of the widgets around it.
class APP_EXPORT CustomerNotificationsUi
{
public:
    virtual ~CustomerNotificationsUi() = default;
    // Opens the composer on the pending intent or the notification to resend; completes when
    // it closes.
    virtual QCoro::Task<void> openComposer(std::optional<bj::object> pending, std::optional<bj::object> notification) = 0;
    // The lasting notice that an earlier send is unconfirmed, with its "Review pending" action.
    virtual void showPendingNotice(std::function<void()> review) = 0;
};

// The customer notifications page's state: the history loaded 20 at a time, the foreground
// poll of pushes still running, the reload on resume, and the way into the composer. It works
// only for the account (tenant and profile) that opened it, and only for owners and managers.
class APP_EXPORT CustomerNotificationsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pollInterval{15};
    static constexpr int pageSize = 20;
    static const QString pendingNoticeText;

    explicit CustomerNotificationsModel(CustomerNotificationsUi *ui, QObject *parent = nullptr);
    ~CustomerNotificationsModel() override;

    // Captures the account, loads the first page and starts the poll timer.
    void start();
    // The page closed: timer and lifecycle observation end, nothing changes state any more.
    void dispose();

    QCoro::Task<void> load(bool more = false);
    QCoro::Task<void> poll();
    QCoro::Task<void> compose(std::optional<bj::object> notification = std::nullopt);
    // One tick of the poll timer.
    void tick();

    bool isCurrent() const;
    bool isAllowed() const;
    bool isLoading() const { return m_loading; }
    bool isPolling() const { return m_polling; }
    bool hasNext() const { return m_hasNext; }
    int page() const { return m_page; }
    const std::optional<QString> &error() const { return m_error; }
    BroadcastHistoryModel *history() const { return m_history; }

Q_SIGNALS:
    void changed();

private:
    CustomerNotificationsUi *m_ui;
    BroadcastHistoryModel *m_history;
    NotificationAccount m_account;
    bool m_started = false;
    bool m_disposed = false;
    bool m_loading = false;
    bool m_polling = false;
    bool m_hasNext = false;
    int m_page = 0;
    std::optional<QString> m_error;
    PagePolling m_pagePolling;
};
