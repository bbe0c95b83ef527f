#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

// One desktop notification. `id` is the caller's own stable id: showing a notification with
// an id that was shown before replaces that earlier one instead of adding a second.
struct APP_EXPORT DesktopNotification {
    quint32 id = 0;
    QString title;
    QString body;
    // Handed back through DesktopNotifier::activated when the user clicks the notification.
    QString payload;
};

// A notification the desktop could not take (no notification service, an error answer).
class APP_EXPORT DesktopNotificationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Desktop notifications. The real one talks to the freedesktop notification service on the
// session bus; tests install FakeDesktopNotifier through setInstance.
class APP_EXPORT DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopNotifier() override;

    static DesktopNotifier &instance();
    // Installs a replacement (not owned); nullptr restores the real notifier.
    static void setInstance(DesktopNotifier *notifier);

    // Connects to the notification service so that clicks come back as `activated`. Throws
    // DesktopNotificationError when there is no service to connect to; may be called again.
    virtual QCoro::Task<void> initialize() = 0;
    // Whether the user allows this application's notifications; nothing when the desktop
    // has no such setting (freedesktop has none).
    virtual QCoro::Task<std::optional<bool>> notificationsEnabled() = 0;
    // Asks the user to allow notifications; nothing when the desktop never asks.
    virtual QCoro::Task<std::optional<bool>> requestPermission() = 0;
    // Shows (or replaces) a notification without a sound of its own. Throws
    // DesktopNotificationError when it could not be shown.
    virtual QCoro::Task<void> show(DesktopNotification notification) = 0;

Q_SIGNALS:
    // The user clicked one of this application's notifications.
    void activated(const QString &payload);
};

// org.freedesktop.Notifications over QtDBus. The server picks its own ids, so the last server
// id of every stable id is kept and sent as replaces_id; a notification the server reports
// closed is forgotten, so the next one with that stable id is a new notification.
class APP_EXPORT FreedesktopNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QObject *parent = nullptr);

    QCoro::Task<void> initialize() override;
    QCoro::Task<std::optional<bool>> notificationsEnabled() override;
    QCoro::Task<std::optional<bool>> requestPermission() override;
    QCoro::Task<void> show(DesktopNotification notification) override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    void forgetServerId(uint serverId);

    bool m_connected = false;
    bool m_bodyMarkup = false;
    // stable id → server id of the notification now shown for it.
    QHash<quint32, uint> m_serverIds;
    // server id → payload, for the click.
    QHash<uint, QString> m_payloads;
};

// Records what would be shown; answers and failures are scripted per test.
class APP_EXPORT FakeDesktopNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    explicit FakeDesktopNotifier(QObject *parent = nullptr);

    QCoro::Task<void> initialize() override;
    QCoro::Task<std::optional<bool>> notificationsEnabled() override;
    QCoro::Task<std::optional<bool>> requestPermission() override;
    QCoro::Task<void> show(DesktopNotification notification) override;

    // Every notification shown, in order (replacements included).
    const QList<DesktopNotification> &shown() const { return m_shown; }
    void clearShown() { m_shown.clear(); }
    int initializeCount() const { return m_initializeCount; }
    int permissionRequestCount() const { return m_permissionRequests; }

    // No notification service: initialize and show fail.
    void setServiceAvailable(bool available) { m_available = available; }
    // The next `count` initialize calls fail.
    void failNextInitializations(int count) { m_failInitializations = count; }
    // The answer of notificationsEnabled (nothing by default, as on freedesktop).
    void setNotificationsEnabled(std::optional<bool> enabled) { m_enabled = enabled; }
    // As if the user clicked a notification carrying `payload`.
    void click(const QString &payload) { Q_EMIT activated(payload); }

private:
    QList<DesktopNotification> m_shown;
    bool m_available = true;
    int m_failInitializations = 0;
    int m_initializeCount = 0;
    int m_permissionRequests = 0;
    std::optional<bool> m_enabled;
};
