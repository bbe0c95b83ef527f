/*
 * Keeps the state of a broadcast message being composed, sends it and then follows its delivery.
 * send() passes the text to the broadcast service; on success watchResult() arms a timer whose
 * timeout runs fetchResult(), which hands each reply back to watchResult() until the broadcast no
 * longer runs. After a failure the stored pending message decides whether the form is locked for a
 * retry. The account is captured at construction and compared before sending and before each
 * fetch, and m_disposed stops later state changes.
 */
#include "screen_models/customer_notifications/broadcast_composer_model.h"

#include "api/service_endpoints.h"
#include "platform/clock.h"
#include "screen_models/customer_notifications/notification_delivery.h"
#include "screen_models/onboarding_failure_text.h"
#include "services/admin_session.h"
#include "services/marketing/broadcast_notification_service.h"
#include "services/marketing/customer_engagement_service.h"
#include "utils/api_path.h"
#include "utils/async/detached.h"

#include <QPointer>

namespace {

QString composerText(const std::optional<bj::object> &source, std::string_view key)
{
    if (!source)
        return QString();
    const auto it = source->find(key);
    return it == source->end() || it->value().is_null() ? QString() : jsonread::text(&it->value());
}

} // namespace

BroadcastComposerModel::BroadcastComposerModel(std::optional<bj::object> pending, std::optional<bj::object> notification,
                                               QObject *parent)
    : QObject(parent), m_account(NotificationAccount::now()), m_resend(notification.has_value()), m_retry(pending.has_value())
{
    // A pending message wins over the notification to resend. Without either, the text stays empty
    // and the mode keeps its default, BOTH.
    const std::optional<bj::object> &source = pending ? pending : notification;
    m_title = composerText(source, "title");
    m_message = composerText(source, "text");
    const QString mode = composerText(source, "deliveryMode");
    if (!mode.isEmpty())
        m_mode = mode;
}

BroadcastComposerModel::~BroadcastComposerModel()
{
    dispose();
}

void BroadcastComposerModel::dispose()
{
    m_disposed = true;
    if (m_watch)
        m_watch->stop();
}

QString BroadcastComposerModel::heading() const
{
    if (m_result)
        return QStringLiteral("Notification published");
    return m_resend ? QStringLiteral("Resend notification") : QStringLiteral("New notification");
}

bool BroadcastComposerModel::isWatching() const
{
    return m_watch && m_watch->isActive();
}

void BroadcastComposerModel::setTitle(const QString &text)
{
    if (!isEditable() || text == m_title)
        return;
    m_title = text;
    Q_EMIT changed();
}

void BroadcastComposerModel::setMessage(const QString &text)
{
    if (!isEditable() || text == m_message)
        return;
    m_message = text;
    Q_EMIT changed();
}

void BroadcastComposerModel::setMode(const QString &mode)
{
    if (!isEditable() || mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

QCoro::Task<void> BroadcastComposerModel::send()
{
    // Retry mode is not refused here: the setters are locked then, so the same title, message and
    // mode go out again.
    if (m_sending || m_disposed || NotificationAccount::now() != m_account)
        co_return;
    m_sending = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<BroadcastComposerModel> self(this);
    // C++ does not allow co_await inside a catch handler, so the exception is kept and dealt with
    // after the block.
    std::exception_ptr failure;
    bj::object record;
    try {
        QCoro::Task<bj::object> sending = BroadcastNotificationService::instance().sendMessage(m_title, m_message, m_mode);
        record = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        if (!m_disposed) {
            m_result = record;
            m_retry = false;
            watchResult(record);
        }
    } else {
        // Whatever is still stored decides: an unconfirmed send locks the form, a refusal not.
        QCoro::Task<std::optional<bj::object>> read = BroadcastNotificationService::instance().pending();
        // m_sending is still true during this read, so the form cannot be edited before it is
        // known whether a message is pending.
        const std::optional<bj::object> stored = co_await std::move(read);
        if (!self)
            co_return;
        // Checked again because the dialog may have closed during the read.
        if (!m_disposed) {
            m_error = onboardingFailureText(failure);
            m_retry = stored.has_value();
        }
    }
    if (!m_disposed) {
        m_sending = false;
        Q_EMIT changed();
    }
}

void BroadcastComposerModel::watchResult(const bj::object &record)
{
    // Stopped before the state is examined, so a record that has settled also ends an earlier
    // watch.
    if (m_watch)
        m_watch->stop();
    if (m_disposed || !isBroadcastRunning(record))
        return;
    if (!m_watch) {
        m_watch = Clock::instance().createTimer(this);
        // Single shot, so the 3 s count from the moment a reply is handled and fetches never
        // overlap. If a fetch takes 2 s, requests are about 5 s apart.
        m_watch->setSingleShot(true);
    }
    // The timer is reused, so the previous handler has to go. Otherwise the third wait would start
    // three fetches, two of them with outdated records.
    disconnect(m_watch, &AppTimer::timeout, this, nullptr);
    // The record is captured by value, since the caller's object may be gone at the timeout. If
    // the account has changed by then, nothing is fetched or armed again, and the watch ends.
    connect(m_watch, &AppTimer::timeout, this, [this, record] {
        if (!m_disposed && NotificationAccount::now() == m_account)
            runDetached(fetchResult(record), "notification composer: watch");
    });
    m_watch->start(watchInterval);
}

// Takes its argument by value because the coroutine outlives the timer handler that starts it; a
// reference could dangle after the first suspension.
QCoro::Task<void> BroadcastComposerModel::fetchResult(bj::object previous)
{
    QPointer<BroadcastComposerModel> self(this);
    std::optional<bj::object> reply;
    try {
        const QString id = jsonread::text(previous.if_contains("notificationId"));
        QCoro::Task<bj::object> fetch = CustomerEngagementService::instance().object(
            QStringLiteral("GET"), ServiceEndpoints::notificationBroadcastRecord(id));
        reply = co_await std::move(fetch);
    } catch (...) {
        reply.reset();
    }
    if (!self || m_disposed)
        co_return;
    if (!reply) {
        // Tried again after the same wait while the last known state still runs.
        watchResult(previous);
        co_return;
    }
    m_result = *reply;
    Q_EMIT changed();
    watchResult(*reply);
}
