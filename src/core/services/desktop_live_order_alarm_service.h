#pragma once

#include "app_export.h"
#include "services/order_service.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>

class AlarmPlayer;
class AppTimer;
class DesktopNotifier;

namespace async_detail {
template<class T>
class Outcome;
}

// One order the alarm is about.
struct APP_EXPORT DesktopPendingOrder {
    QString id;          // trimmed, never empty
    QString orderNumber; // trimmed, may be empty
    QString branchId;
    QString branchLabel; // may be empty
    qint64 total = 0;
    QDateTime createdAt;
};

// What a role is alerted about: riders about ready orders, everyone else about placed ones.
struct APP_EXPORT DesktopAlarmTarget {
    AdminOrderBucket bucket = AdminOrderBucket::newOrders;
    QSet<QString> statuses;
};

// The desktop order alarm. While on, it checks every 60 s which orders wait for the signed-in
// role in the alert-enabled branches; the ringtone loops while at least one waits, and each
// waiting order not yet announced gets one desktop notification (at most four a check, plus a
// summary for the rest). Clicking a notification opens the live orders page.
class APP_EXPORT DesktopLiveOrderAlarmService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pollInterval{60};
    // A handled order stays out of the alarm this long.
    static constexpr std::chrono::seconds handledOrderQuietFor{43200};
    static constexpr int pageSize = 200;
    static constexpr int maxOrderNotifications = 4;
    // The notified set is cut back when it grows beyond this...
    static constexpr int notifiedIdsLimit = 600;
    // ...to the waiting orders, plus at least this many of the newest.
    static constexpr int notifiedIdsKept = 300;

    static const QString ringtoneAsset;   // "ringtone/ring1.wav"
    static const QString playerId;        // "desktop_live_order_alarm"
    static const QString liveOrdersRoute; // "/live-orders"

    static DesktopLiveOrderAlarmService &instance();

    QCoro::Task<void> setEnabled(bool enabled);
    // One check, while on; a check asked for while one runs is dropped.
    QCoro::Task<void> refreshNow();
    QCoro::Task<void> suppressOrderAlert(QString orderId);
    QCoro::Task<void> clearSuppressedOrderAlert(QString orderId);

    // 31-bit FNV-1a over the key's UTF-16 code units: the same key always gives the same id,
    // so an order's notification replaces its own predecessor.
    static quint32 stableNotificationId(const QString &key);
    static DesktopAlarmTarget alertTargetForRole(bool isRider);

    bool isEnabled() const { return m_enabled; }
    bool isRinging() const { return m_ringing; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    const QSet<QString> &notifiedOrderIds() const { return m_notifiedOrderIds; }

    // Off, silent and forgetful, as at start (tests).
    void resetForTesting();

private:
    using TimePoint = std::chrono::system_clock::time_point;

    DesktopLiveOrderAlarmService() = default;

    void startPolling();
    QCoro::Task<void> checkAndSyncAlertState();
    QCoro::Task<QList<DesktopPendingOrder>> pendingAlertOrders();
    DesktopAlarmTarget alertTargetForCurrentRole() const;
    bool currentRoleIsRider() const;
    QList<DesktopPendingOrder> pendingOrdersFromRows(const QList<bj::object> &rows, const QString &branchId,
                                                     const QString &branchLabel, const QSet<QString> &statuses);
    QDateTime parseCreatedAt(const bj::value *value) const;
    bool isSuppressedOrderAlert(const QString &orderId);
    QCoro::Task<void> showNotificationsForNewOrders(QList<DesktopPendingOrder> orders);
    void trimNotifiedOrderIds(const QList<DesktopPendingOrder> &orders);
    QCoro::Task<bool> showOrderNotification(DesktopPendingOrder order);
    QCoro::Task<bool> showSummaryNotification(int count);
    QCoro::Task<bool> showDesktopNotification(QString body, QString key, QString title);
    QCoro::Task<void> ensureNotificationsReady();
    QCoro::Task<void> setupNotifications();
    QCoro::Task<void> runNotificationSetup(std::shared_ptr<async_detail::Outcome<void>> setup);
    void openLiveOrders();
    QCoro::Task<void> setRinging(bool ringing);
    QCoro::Task<void> startRinging();
    QCoro::Task<void> stopRinging();

    AppTimer *m_pollTimer = nullptr;
    std::shared_ptr<AlarmPlayer> m_player;
    bool m_enabled = false;
    bool m_checking = false;
    bool m_ringing = false;
    bool m_notificationsReady = false;
    std::shared_ptr<async_detail::Outcome<void>> m_notificationSetup;
    QPointer<DesktopNotifier> m_tapSource;
    QSet<QString> m_notifiedOrderIds;
    QHash<QString, TimePoint> m_suppressedUntil;
};
