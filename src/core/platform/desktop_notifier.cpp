/*
 * Shows notifications through the desktop's D-Bus notification service and turns a click on one
 * back into the payload it was shown with. Call initialize() first: show() escapes the body
 * according to the flag it sets, and clicks arrive only over the signals it connects. show()
 * records each notification in two maps, the caller's id to the server's id and the server's id to
 * the payload, which the signal handlers look up and clear. The fake at the end keeps counts and a
 * list instead of using the bus.
 */
#include "platform/desktop_notifier.h"

#include "platform/native_text.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Korvelin Admin");
// The action a click on the notification body invokes.
const QString kDefaultAction = QStringLiteral("default");
// Notifications, capabilities and ids stay small; a stuck server must not hold a check for
// the bus's default 25 s.
constexpr int kCallTimeoutMs = 10000;

// Not owned: an installed notifier has to stay alive until setInstance() replaces it or puts null
// here.
DesktopNotifier *g_notifierOverride = nullptr;

QString replyError(const QDBusMessage &reply)
{
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

DesktopNotifier::~DesktopNotifier() = default;

DesktopNotifier &DesktopNotifier::instance()
{
    if (g_notifierOverride)
        return *g_notifierOverride;
    static FreedesktopNotifier *notifier = new FreedesktopNotifier();
    return *notifier;
}

void DesktopNotifier::setInstance(DesktopNotifier *notifier)
{
    g_notifierOverride = notifier;
}

// ---- FreedesktopNotifier ------------------------------------------------------------------

FreedesktopNotifier::FreedesktopNotifier(QObject *parent)
    : DesktopNotifier(parent)
{
}

QCoro::Task<void> FreedesktopNotifier::initialize()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw DesktopNotificationError("No session bus for desktop notifications.");

    // Asking for the capabilities proves that a notification server answers.
    QPointer<FreedesktopNotifier> self(this);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("GetCapabilities"));
    // The event loop runs during this wait and may destroy the notifier, so members are reached
    // through self afterwards.
    const QDBusMessage reply = co_await bus.asyncCall(call, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw DesktopNotificationError(replyError(reply).toStdString());
    if (!self)
        co_return;
    // A reply without arguments yields an empty list here, which leaves markup off.
    self->m_bodyMarkup = reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    // A repeated initialize() refreshes the markup flag but keeps the connections it already has.
    if (self->m_connected)
        co_return;
    // The slot is matched by its text at run time, so renaming it or changing its parameter types
    // makes this connect fail, not the build.
    const bool actions = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), self,
                                     SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), self,
                SLOT(onNotificationClosed(uint, uint)));
    // Only the click signal is required; without the closing signal, records merely stay longer.
    // m_connected is still false here, so a later initialize() tries again.
    if (!actions)
        throw DesktopNotificationError("Could not listen for notification clicks.");
    self->m_connected = true;
}

QCoro::Task<std::optional<bool>> FreedesktopNotifier::notificationsEnabled()
{
    // An empty optional means neither yes nor no: the notification service has no permission to
    // query.
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> FreedesktopNotifier::requestPermission()
{
    co_return std::nullopt;
}

QCoro::Task<void> FreedesktopNotifier::show(DesktopNotification notification)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw DesktopNotificationError("No session bus for desktop notifications.");

    QPointer<FreedesktopNotifier> self(this);
    // Zero asks the server for a new notification; a known id asks it to replace the one already
    // shown.
    const uint replacesId = m_serverIds.value(notification.id, 0);
    // A server that reads markup would take "&" or "<" in a branch name as markup; plain text
    // is what is meant.
    const QString plainBody = NativeText::capped(notification.body, NativeText::notificationBodyLimit);
    // Escaping comes after capping, so the cut cannot split an entity: "a<b" has three characters
    // when capped and becomes "a&lt;b" only then.
    const QString body = m_bodyMarkup ? plainBody.toHtmlEscaped() : plainBody;
    const QString title = NativeText::capped(notification.title, NativeText::notificationTitleLimit);
    QVariantMap hints;
    // The service expects this hint as a D-Bus byte, hence uchar; 1 is normal on its scale of 0 to
    // 2.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    // The alarm's ringtone is the sound; the notification stays silent.
    hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Order and types have to match the Notify signature: application, replaced id, icon, title,
    // body, actions, hints, timeout. Actions are a flat list of key and label pairs, and -1 leaves
    // the expiry to the server.
    call << kAppName << replacesId << QString() << title << body
         << QStringList{kDefaultAction, QStringLiteral("Open")} << hints << qint32(-1);
    const QDBusMessage reply = co_await bus.asyncCall(call, kCallTimeoutMs);
    // A reply without an id is a failure too, since a click could not be traced back to its
    // payload.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw DesktopNotificationError(replyError(reply).toStdString());
    const uint serverId = reply.arguments().constFirst().toUInt();
    if (!self)
        co_return;
    // The server may answer with a new id all the same. If notification 7 was shown as 12 and
    // comes back as 15, the records of 12 are dropped before 7 is stored with 15.
    if (replacesId != 0 && replacesId != serverId)
        self->forgetServerId(replacesId);
    self->m_serverIds.insert(notification.id, serverId);
    self->m_payloads.insert(serverId, notification.payload);
}

void FreedesktopNotifier::onActionInvoked(uint serverId, const QString &actionKey)
{
    if (actionKey != kDefaultAction)
        return;
    const auto it = m_payloads.constFind(serverId);
    if (it == m_payloads.constEnd())
        return; // another application's notification
    // The record survives the click; it goes when the server reports the notification closed.
    Q_EMIT activated(it.value());
}

void FreedesktopNotifier::onNotificationClosed(uint serverId, uint /*reason*/)
{
    forgetServerId(serverId);
}

void FreedesktopNotifier::forgetServerId(uint serverId)
{
    // Removing the payload doubles as the ownership test: the closing signal also arrives for
    // other applications' notifications, whose ids are not in the map.
    if (!m_payloads.remove(serverId))
        return;
    for (auto it = m_serverIds.begin(); it != m_serverIds.end();) {
        // The map is keyed by the caller's id, so a server id is found only by walking it. erase()
        // returns the next entry, so only the other branch advances.
        if (it.value() == serverId)
            it = m_serverIds.erase(it);
        else
            ++it;
    }
}

// ---- FakeDesktopNotifier ------------------------------------------------------------------

FakeDesktopNotifier::FakeDesktopNotifier(QObject *parent)
    : DesktopNotifier(parent)
{
}

QCoro::Task<void> FakeDesktopNotifier::initialize()
{
    ++m_initializeCount;
    if (!m_available)
        throw DesktopNotificationError("No notification service.");
    // With the counter at 2, two calls throw and the third succeeds. Calls made while unavailable
    // throw earlier and do not use it up.
    if (m_failInitializations > 0) {
        --m_failInitializations;
        throw DesktopNotificationError("Notification set-up failed.");
    }
    co_return;
}

QCoro::Task<std::optional<bool>> FakeDesktopNotifier::notificationsEnabled()
{
    co_return std::optional<bool>(m_enabled);
}

QCoro::Task<std::optional<bool>> FakeDesktopNotifier::requestPermission()
{
    // Only the request is counted; the answer is the same flag that notificationsEnabled()
    // returns, so asking changes nothing.
    ++m_permissionRequests;
    co_return std::optional<bool>(m_enabled);
}

QCoro::Task<void> FakeDesktopNotifier::show(DesktopNotification notification)
{
    if (!m_available)
        throw DesktopNotificationError("No notification service.");
    // Reached only when available, so a failed show() leaves no entry in the list.
    m_shown.append(std::move(notification));
    co_return;
}
