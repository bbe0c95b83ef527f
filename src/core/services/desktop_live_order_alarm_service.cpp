/*
 * Turns the orders waiting for the signed-in role into a looping ringtone and desktop
 * notifications. A timer tick, the end of sign-in or refreshNow() leads to one check, which
 * collects the orders branch by branch, announces those not announced yet, then starts or stops
 * the sound. The check is a chain of coroutines, so the account and the on/off switch can change
 * while it waits; it tests both again before it announces and before it rings. Announced and
 * suppressed ids carry over between checks. Notification set-up is shared by callers that arrive
 * while it runs and is not repeated once it has succeeded.
 */
#include "services/desktop_live_order_alarm_service.h"

#include "platform/alarm_player.h"
#include "platform/clock.h"
#include "platform/desktop_notifier.h"
#include "services/admin_access.h"
#include "services/admin_session.h"
#include "services/order_alert_scope_service.h"
#include "services/order_alert_settings_service.h"
#include "services/page_requests.h"
#include "utils/async/detached.h"
#include "utils/async/outcome.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

// The threshold is warning, so the debug lines logged below stay hidden until the logging rules
// switch this category on.
Q_LOGGING_CATEGORY(lcDesktopAlarm, "korvelin.alerts.alarm", QtWarningMsg)

const QString DesktopLiveOrderAlarmService::ringtoneAsset = QStringLiteral("ringtone/ring1.wav");
const QString DesktopLiveOrderAlarmService::playerId = QStringLiteral("desktop_live_order_alarm");
const QString DesktopLiveOrderAlarmService::liveOrdersRoute = QStringLiteral("/live-orders");

namespace {

// Rethrowing is how the message inside an exception_ptr is reached. `error` must hold an
// exception, because rethrowing a null pointer is undefined; the callers here pass
// current_exception() from inside a catch block.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Whole rupees grouped the way every order amount is shown.
QString moneyText(qint64 total)
{
    // The locale is fixed, so the grouping does not follow the machine's settings: 1234567 gives
    // "PKR 1,234,567".
    return QStringLiteral("PKR ") + QLocale(QLocale::English, QLocale::UnitedStates).toString(total);
}

} // namespace

DesktopLiveOrderAlarmService &DesktopLiveOrderAlarmService::instance()
{
    static DesktopLiveOrderAlarmService *service = new DesktopLiveOrderAlarmService();
    return *service;
}

QCoro::Task<void> DesktopLiveOrderAlarmService::setEnabled(bool enabled)
{
    // Set before the first co_await, so a check still waiting for its orders sees a switch-off
    // when it resumes and goes no further.
    m_enabled = enabled;
    if (enabled) {
        startPolling();
        try {
            co_await ensureNotificationsReady();
        } catch (...) {
            // Retried by the first notification that needs it.
        }
        co_await refreshNow();
        co_return;
    }
    delete m_pollTimer;
    m_pollTimer = nullptr;
    co_await setRinging(false);
    // The next time the alarm is on, every waiting order is announced again.
    m_notifiedOrderIds.clear();
    // Suppressions go too: an order handled before the switch-off counts again after the next
    // switch-on if its status still matches.
    m_suppressedUntil.clear();
}

QCoro::Task<void> DesktopLiveOrderAlarmService::refreshNow()
{
    if (m_enabled)
        co_await checkAndSyncAlertState();
}

QCoro::Task<void> DesktopLiveOrderAlarmService::suppressOrderAlert(QString orderId)
{
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        co_return;
    // 43200 s is 12 hours, so an order handled at 09:00 stays quiet until 21:00. A second call
    // replaces the end time and starts the period afresh. Nothing is checked here, so a ringtone
    // already looping goes on until a later check finds no order waiting.
    m_suppressedUntil.insert(id, Clock::instance().now() + handledOrderQuietFor);
    // Forgetting the announcement lets the order be announced again if it still waits when the
    // quiet period ends or is cleared.
    m_notifiedOrderIds.remove(id);
}

// Takes effect at the next check; a caller that wants the order back at once has to follow with
// refreshNow().
QCoro::Task<void> DesktopLiveOrderAlarmService::clearSuppressedOrderAlert(QString orderId)
{
    const QString id = orderId.trimmed();
    if (!id.isEmpty())
        m_suppressedUntil.remove(id);
    co_return;
}

quint32 DesktopLiveOrderAlarmService::stableNotificationId(const QString &key)
{
    // 64 bits hold each product without overflow, as the factors stay below 2^32 and 2^25.
    quint64 hash = 2166136261u;
    for (const QChar unit : key) {
        hash ^= unit.unicode();
        // The mask keeps the low 31 bits each round. For the key "a" the single round gives
        // 0xE40C292C in its low 32 bits, and the mask leaves 0x640C292C, which is 1678518572.
        hash = (hash * 16777619u) & 0x7FFFFFFFu;
    }
    return quint32(hash);
}

DesktopAlarmTarget DesktopLiveOrderAlarmService::alertTargetForRole(bool isRider)
{
    if (isRider)
        return {AdminOrderBucket::ready, {QStringLiteral("READY")}};
    return {AdminOrderBucket::newOrders, {QStringLiteral("PLACED")}};
}

void DesktopLiveOrderAlarmService::resetForTesting()
{
    delete m_pollTimer;
    m_pollTimer = nullptr;
    m_player.reset();
    m_enabled = false;
    m_checking = false;
    m_ringing = false;
    m_notificationsReady = false;
    m_notificationSetup.reset();
    // With m_tapSource cleared the next set-up connects again, so a connection left behind here
    // would make one click act twice.
    if (m_tapSource)
        disconnect(m_tapSource, nullptr, this, nullptr);
    m_tapSource = nullptr;
    m_notifiedOrderIds.clear();
    m_suppressedUntil.clear();
}

void DesktopLiveOrderAlarmService::startPolling()
{
    // A repeated setEnabled(true) stops here and adds neither a second timer nor a second set of
    // connections.
    if (m_pollTimer)
        return;
    m_pollTimer = Clock::instance().createTimer(this);
    connect(m_pollTimer, &AppTimer::timeout, this,
            [this] { runDetached(checkAndSyncAlertState(), "desktop order alarm check"); });
    // The timer is the context object, so deleting it in setEnabled(false) ends this connection
    // together with the polling.
    connect(&AdminSession::instance(), &AdminSession::established, m_pollTimer,
            [this] { runDetached(checkAndSyncAlertState(), "desktop order alarm check"); });
    m_pollTimer->start(pollInterval);
}

QCoro::Task<void> DesktopLiveOrderAlarmService::checkAndSyncAlertState()
{
    // Nothing rings before the session is set up (the sign-in's end checks again).
    if (!m_enabled || m_checking || !AdminSession::instance().isEstablished())
        co_return;
    // Held across the awaits, so a tick that arrives during a slow fetch returns at once. The
    // guard clears it on every way out, the early co_return included.
    m_checking = true;
    const auto done = qScopeGuard([this] { m_checking = false; });
    AdminSession &session = AdminSession::instance();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    const std::optional<QString> tenantId = session.tenantId();
    // Profiles are compared by pointer, so a newly loaded profile object counts as another account
    // even when its content is equal. Orders fetched for the earlier account are then dropped
    // without a notification.
    const auto sameAccount = [&] { return session.profile() == profile && session.tenantId() == tenantId; };

    bool failed = false;
    try {
        const QList<DesktopPendingOrder> orders = co_await pendingAlertOrders();
        if (!m_enabled || !sameAccount())
            co_return;
        co_await showNotificationsForNewOrders(orders);
        if (m_enabled && sameAccount())
            co_await setRinging(!orders.isEmpty());
    } catch (...) {
        qCDebug(lcDesktopAlarm).noquote() << "Desktop live order alarm check failed:"
                                          << describe(std::current_exception());
        failed = true;
    }
    // co_await is not allowed inside a catch handler, hence the flag. After a failed check it is
    // unknown what waits, so the sound stops instead of looping on an old answer, and the next
    // tick tries again.
    if (failed && m_enabled)
        co_await setRinging(false);
}

QCoro::Task<QList<DesktopPendingOrder>> DesktopLiveOrderAlarmService::pendingAlertOrders()
{
    OrderAlertScopeService &scope = OrderAlertScopeService::instance();
    const QList<Branch> branches = co_await scope.enabledBranches();
    // An empty list is a normal answer: it makes the caller stop the ringtone.
    if (branches.isEmpty())
        co_return QList<DesktopPendingOrder>();
    const DesktopAlarmTarget target = alertTargetForCurrentRole();

    QList<DesktopPendingOrder> orders;
    QList<std::optional<QString>> branchIds;
    for (const Branch &branch : branches) {
        branchIds.append(branch.id());
        const QString label = scope.label(branch);
        // One branch at a time: the alarm is background work and need not hurry.
        try {
            const QList<bj::object> rows = co_await OrderService::instance().fetchOrders(
                branch.id(), target.bucket, pageSize, AdminOrderTimeFilter::all, false);
            orders += pendingOrdersFromRows(rows, branch.id(), label, target.statuses);
        } catch (...) {
            // A failed branch is skipped and the others still count: with one failure among three,
            // the orders of the other two ring as usual.
            qCDebug(lcDesktopAlarm).noquote() << "Desktop live order alarm branch check failed for" << branch.id()
                                              << describe(std::current_exception());
        }
    }

    // A branch muted while the check ran drops out.
    const QStringList enabledList = co_await OrderAlertSettingsService::instance().filterEnabledBranchIds(std::move(branchIds));
    const QSet<QString> enabled(enabledList.cbegin(), enabledList.cend());
    orders.removeIf([&](const DesktopPendingOrder &order) { return !enabled.contains(order.branchId.trimmed()); });
    // Newest first matters later: the front of the list gets the single notifications and is what
    // trimNotifiedOrderIds() keeps. Orders with equal times stay in branch order.
    std::stable_sort(orders.begin(), orders.end(), [](const DesktopPendingOrder &a, const DesktopPendingOrder &b) {
        return a.createdAt > b.createdAt;
    });
    co_return orders;
}

DesktopAlarmTarget DesktopLiveOrderAlarmService::alertTargetForCurrentRole() const
{
    return alertTargetForRole(currentRoleIsRider());
}

bool DesktopLiveOrderAlarmService::currentRoleIsRider() const
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // With no profile loaded the role counts as not a rider, which selects the placed orders.
    return profile && profile->role() == AdminRole::rider;
}

QList<DesktopPendingOrder> DesktopLiveOrderAlarmService::pendingOrdersFromRows(const QList<bj::object> &rows,
                                                                               const QString &branchId,
                                                                               const QString &branchLabel,
                                                                               const QSet<QString> &statuses)
{
    QList<DesktopPendingOrder> orders;
    for (const bj::object &row : rows) {
        const bj::value map(row);
        // Trimming and upper-casing let " ready " match "READY"; the target statuses must
        // therefore be written in capitals.
        const QString status = jsonread::text(jsonread::field(&map, "status")).trimmed().toUpper();
        if (!statuses.contains(status))
            continue;
        const QString id = jsonread::text(jsonread::firstPresent(&map, {"id", "orderId", "order_id"})).trimmed();
        // Without an id an order could be neither remembered as announced nor suppressed, so it is
        // left out.
        if (id.isEmpty() || isSuppressedOrderAlert(id))
            continue;
        DesktopPendingOrder order;
        order.id = id;
        order.orderNumber = jsonread::text(jsonread::firstPresent(&map, {"orderNumber", "order_number"})).trimmed();
        order.branchId = branchId;
        order.branchLabel = branchLabel;
        order.total = OrderService::orderTotal(row);
        order.createdAt = parseCreatedAt(jsonread::field(&map, "createdAt"));
        orders.append(order);
    }
    return orders;
}

QDateTime DesktopLiveOrderAlarmService::parseCreatedAt(const bj::value *value) const
{
    const QString text = jsonread::text(value).trimmed();
    if (!text.isEmpty()) {
        // The zone the text gives is kept; only the instant matters for the order.
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed;
    }
    // A missing or unreadable time counts as now, which sorts the order among the newest.
    return Clock::instance().nowDateTime();
}

bool DesktopLiveOrderAlarmService::isSuppressedOrderAlert(const QString &orderId)
{
    if (m_suppressedUntil.isEmpty())
        return false;
    const TimePoint now = Clock::instance().now();
    // Entries are purged here, during the lookup, which is why this test is not const. One that
    // ends exactly now already counts as over.
    m_suppressedUntil.removeIf([&](const QHash<QString, TimePoint>::iterator it) { return it.value() <= now; });
    const auto it = m_suppressedUntil.constFind(orderId);
    return it != m_suppressedUntil.constEnd() && it.value() > now;
}

QCoro::Task<void> DesktopLiveOrderAlarmService::showNotificationsForNewOrders(QList<DesktopPendingOrder> orders)
{
    if (orders.isEmpty())
        co_return;
    // Collected before the trim, because the trim itself adds waiting ids to the notified set and
    // could otherwise hide an order not yet announced.
    QList<DesktopPendingOrder> fresh;
    for (const DesktopPendingOrder &order : orders) {
        if (!m_notifiedOrderIds.contains(order.id))
            fresh.append(order);
    }
    trimNotifiedOrderIds(orders);
    if (fresh.isEmpty())
        co_return;

    bool anyShown = false;
    // Seven fresh orders give four single notifications and one summary that says "3 more new
    // orders"; four or fewer give no summary.
    const int singles = std::min<int>(maxOrderNotifications, int(fresh.size()));
    for (int i = 0; i < singles; ++i) {
        if (co_await showOrderNotification(fresh.at(i)))
            anyShown = true;
    }
    if (fresh.size() > maxOrderNotifications) {
        if (co_await showSummaryNotification(int(fresh.size()) - maxOrderNotifications))
            anyShown = true;
    }
    // When nothing could be shown, the next check tries these orders again.
    if (anyShown) {
        // One success marks the whole batch, including the orders that were only counted in the
        // summary.
        for (const DesktopPendingOrder &order : fresh)
            m_notifiedOrderIds.insert(order.id);
    }
}

void DesktopLiveOrderAlarmService::trimNotifiedOrderIds(const QList<DesktopPendingOrder> &orders)
{
    if (m_notifiedOrderIds.size() <= notifiedIdsLimit)
        return;
    QSet<QString> waiting;
    for (const DesktopPendingOrder &order : orders)
        waiting.insert(order.id);
    // At 600 ids nothing happens. With 601 ids of which 10 still wait, those 10 stay and the rest
    // go; the loop below then adds up to 300 ids from the front of the list.
    m_notifiedOrderIds.intersect(waiting);
    for (int i = 0; i < std::min<int>(notifiedIdsKept, int(orders.size())); ++i)
        m_notifiedOrderIds.insert(orders.at(i).id);
}

QCoro::Task<bool> DesktopLiveOrderAlarmService::showOrderNotification(DesktopPendingOrder order)
{
    const bool rider = currentRoleIsRider();
    QString title = rider ? QStringLiteral("Ready order") : QStringLiteral("New order");
    if (!order.orderNumber.isEmpty())
        title += QStringLiteral(" #") + order.orderNumber;
    QStringList parts;
    if (!order.branchLabel.isEmpty())
        parts.append(order.branchLabel);
    if (order.total > 0)
        parts.append(moneyText(order.total));
    parts.append(rider ? QStringLiteral("Open Live Orders to dispatch it.")
                       : QStringLiteral("Open Live Orders to review it."));
    // A full body reads "Main - PKR 1,500 - Open Live Orders to review it."; an empty label or a
    // total of zero or less drops out together with its separator.
    const QString body = parts.join(QStringLiteral(" - "));
    const QString key = QStringLiteral("korvelin-order-") + order.id;
    co_return co_await showDesktopNotification(body, key, title);
}

QCoro::Task<bool> DesktopLiveOrderAlarmService::showSummaryNotification(int count)
{
    const bool rider = currentRoleIsRider();
    const qint64 epochMs = Clock::instance().nowDateTime().toMSecsSinceEpoch();
    // The time gives a later summary a key of its own, whereas an order's key depends on its id
    // alone.
    const QString key = QStringLiteral("korvelin-order-summary-") + QString::number(epochMs);
    const QString title = QString::number(count)
        + (rider ? QStringLiteral(" more ready orders") : QStringLiteral(" more new orders"));
    const QString body = rider ? QStringLiteral("Open Live Orders to dispatch ready orders.")
                               : QStringLiteral("Open Live Orders to review pending orders.");
    co_return co_await showDesktopNotification(body, key, title);
}

// Failures come back as false and do not throw, so one refused notification does not break off the
// caller's loop.
QCoro::Task<bool> DesktopLiveOrderAlarmService::showDesktopNotification(QString body, QString key, QString title)
{
    try {
        co_await ensureNotificationsReady();
        DesktopNotifier &notifier = DesktopNotifier::instance();
        // Empty means the notifier cannot tell, and the notification is still tried; just an
        // explicit false refuses it, through the catch below.
        const std::optional<bool> allowed = co_await notifier.notificationsEnabled();
        if (allowed && !*allowed)
            throw DesktopNotificationError("macOS notification permission is disabled.");
        // Title stands before body here but after it in the parameter list. Both are QString, so a
        // swap would compile unnoticed.
        DesktopNotification notification{stableNotificationId(key), title, body, liveOrdersRoute};
        co_await notifier.show(std::move(notification));
        co_return true;
    } catch (...) {
        qCDebug(lcDesktopAlarm).noquote() << "Desktop notification not shown:" << describe(std::current_exception());
        co_return false;
    }
}

QCoro::Task<void> DesktopLiveOrderAlarmService::ensureNotificationsReady()
{
    if (m_notificationsReady)
        co_return;
    std::shared_ptr<async_detail::Outcome<void>> setup = m_notificationSetup;
    if (!setup) {
        setup = std::make_shared<async_detail::Outcome<void>>();
        // Stored before the run starts, because a QCoro task begins executing when called and may
        // finish at once, and runNotificationSetup() compares itself with this member.
        m_notificationSetup = setup;
        runNotificationSetup(setup);
    }
    co_await async_detail::waitCopy(setup);
}

QCoro::Task<void> DesktopLiveOrderAlarmService::runNotificationSetup(std::shared_ptr<async_detail::Outcome<void>> setup)
{
    std::exception_ptr error;
    try {
        co_await setupNotifications();
    } catch (...) {
        error = std::current_exception();
    }
    // Only the stored set-up may mark success; a failed one is tried again by the next caller.
    const bool current = m_notificationSetup == setup;
    // False when resetForTesting() ran in the meantime: the waiters still get their result, but
    // the service's state is left alone.
    if (current) {
        // Cleared before the waiters wake, so one that asks again after a failure starts a new
        // set-up instead of meeting the failed one.
        m_notificationSetup.reset();
        if (!error)
            m_notificationsReady = true;
    }
    if (error)
        setup->setError(error);
    else
        setup->setValue();
}

QCoro::Task<void> DesktopLiveOrderAlarmService::setupNotifications()
{
    DesktopNotifier &notifier = DesktopNotifier::instance();
    QPointer<DesktopNotifier> source(&notifier);
    co_await notifier.initialize();
    // The notifier may be destroyed during initialize(), hence the QPointer. Comparing with
    // m_tapSource keeps a repeated set-up from connecting the same notifier twice.
    if (source && m_tapSource != source) {
        if (m_tapSource)
            disconnect(m_tapSource, nullptr, this, nullptr);
        m_tapSource = source;
        // Any click opens the live orders page, whichever notification it was.
        connect(source, &DesktopNotifier::activated, this, [this](const QString &) { openLiveOrders(); });
    }
    if (!source)
        co_return;
    const std::optional<bool> granted = co_await source->requestPermission();
    // A refusal is no error: the set-up still counts as done, and showDesktopNotification() asks
    // for the permission state each time.
    if (granted && !*granted)
        qCDebug(lcDesktopAlarm) << "Desktop notifications are not allowed.";
}

void DesktopLiveOrderAlarmService::openLiveOrders()
{
    // Access is tested at the click, since the role may have changed after the notification
    // appeared.
    if (!AdminAccess::canAccessRoute(liveOrdersRoute))
        return;
    // After the current event, as a frame callback would.
    QTimer::singleShot(0, this, [] { PageRequests::instance().open(liveOrdersRoute); });
}

QCoro::Task<void> DesktopLiveOrderAlarmService::setRinging(bool ringing)
{
    if (ringing)
        co_await startRinging();
    else
        co_await stopRinging();
}

QCoro::Task<void> DesktopLiveOrderAlarmService::startRinging()
{
    if (m_ringing)
        co_return;
    // Set before the awaits, so a second call in the meantime does not start the sound again.
    m_ringing = true;
    if (!m_player)
        m_player = AlarmPlayer::create(playerId);
    // The local copy keeps the player alive through the awaits even if m_player is reset
    // meanwhile.
    const std::shared_ptr<AlarmPlayer> player = m_player;
    bool failed = false;
    try {
        co_await player->setLooping(true);
        co_await player->setVolume(1.0);
        co_await player->play(ringtoneAsset);
    } catch (...) {
        qCDebug(lcDesktopAlarm).noquote() << "Alarm sound not played:" << describe(std::current_exception());
        failed = true;
    }
    if (failed) {
        m_ringing = false;
        // Releases the player that failed; it is still in m_player, so stopRinging() does not
        // return early although the flag is already down.
        co_await stopRinging();
    }
}

QCoro::Task<void> DesktopLiveOrderAlarmService::stopRinging()
{
    // Both are tested because a player whose stop failed stays in m_player while m_ringing is
    // already false.
    if (!m_ringing && !m_player)
        co_return;
    m_ringing = false;
    const std::shared_ptr<AlarmPlayer> player = m_player;
    if (!player)
        co_return;
    try {
        co_await player->stop();
        co_await player->release();
        // Dropped only if it is still the current one, so a player created during the awaits is
        // kept.
        if (m_player == player)
            m_player.reset();
    } catch (...) {
        // The player stays and is reused by the next start.
        qCDebug(lcDesktopAlarm).noquote() << "Alarm player did not stop:" << describe(std::current_exception());
    }
}
