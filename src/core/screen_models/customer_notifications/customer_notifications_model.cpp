/*
 * Keeps the list of sent notifications for a page, refreshes the ones whose push still runs, and
 * leads into the composer. start() must run first: it captures the account that later checks
 * compare against, launches the first load and starts the timer. load() fetches a page into the
 * history model, tick() decides whether a poll is worthwhile, and poll() swaps fresh records into
 * their rows. The coroutines check after a wait that the page still exists and still serves the
 * same account with an allowed role before they touch the history.
 */
#include "screen_models/customer_notifications/customer_notifications_model.h"

#include "api/service_endpoints.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "screen_models/customer_notifications/notification_delivery.h"
#include "screen_models/onboarding_failure_text.h"
#include "services/admin_session.h"
#include "services/marketing/broadcast_notification_service.h"
#include "services/marketing/customer_engagement_service.h"
#include "utils/api_path.h"
#include "utils/async/detached.h"

#include <QPointer>

#include <algorithm>

const QString CustomerNotificationsModel::pendingNoticeText = QStringLiteral("A previous send is still unconfirmed. Review it before resending another notification.");

namespace {

bool notificationsRoleAllowed()
{
    // Without a signed-in profile the role cannot be established, so the answer is false.
    const auto profile = AdminSession::instance().profile();
    return profile && (profile->role() == AdminRole::tenantOwner || profile->role() == AdminRole::branchManager);
}

} // namespace

// ---- History -------------------------------------------------------------------------------

QString BroadcastHistoryModel::keyOf(const bj::object &record)
{
    // The id compared as sent: its JSON text, so 7 and "7" stay apart; absent ids share one key.
    const auto it = record.find("notificationId");
    return it == record.end() ? QString() : QString::fromUtf8(writeJson(it->value()));
}

int BroadcastHistoryModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_records.size());
}

const bj::object &BroadcastHistoryModel::recordAt(int row) const
{
    // Returning by reference needs an object that outlives the call, hence the static. For a
    // listed row the reference points into m_records, so don't hold it across a reset, append or
    // replace.
    static const bj::object empty;
    if (row < 0 || row >= m_records.size())
        return empty;
    const bj::object *record = m_records.find(m_records.keys().at(row));
    return record ? *record : empty;
}

QVariant BroadcastHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const bj::object &record = recordAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const QString title = jsonread::text(record.if_contains("title"));
        return title.isEmpty() ? QStringLiteral("Notification") : title;
    }
    // This role yields the row number, not the record; recordAt() turns it into the JSON object.
    if (role == RecordRole)
        return index.row();
    return {};
}

void BroadcastHistoryModel::reset(const QList<bj::object> &records)
{
    beginResetModel();
    m_records.clear();
    for (const bj::object &record : records) {
        const QString key = keyOf(record);
        // Removing first makes a repeated record take its later place. Ids 7, 8, 7 in the reply
        // end up listed as 8, 7, with the content of the last 7.
        m_records.remove(key);
        m_records.insert(key, record);
    }
    endResetModel();
}

void BroadcastHistoryModel::append(const QList<bj::object> &records)
{
    // The page is deduplicated on its own first, so the row count announced to the views below
    // matches the number of records really inserted.
    OrderedMap<QString, bj::object> page;
    for (const bj::object &record : records) {
        const QString key = keyOf(record);
        page.remove(key);
        page.insert(key, record);
    }
    // Earlier copies leave first, then the page arrives in one insertion.
    for (const QString &key : page.keys()) {
        // The row is looked up afresh for each key because earlier removals shift the rows behind
        // them.
        const int row = int(m_records.keys().indexOf(key));
        if (row < 0)
            continue;
        beginRemoveRows({}, row, row);
        m_records.remove(key);
        endRemoveRows();
    }
    if (page.isEmpty())
        return;
    // Taken after the removals, when the size is final. With A, B, C listed and a page of C, D,
    // row 2 is removed first, then rows 2 to 3 are inserted, giving A, B, C, D.
    const int first = int(m_records.size());
    beginInsertRows({}, first, first + int(page.size()) - 1);
    page.forEach([this](const QString &key, const bj::object &record) { m_records.insert(key, record); });
    endInsertRows();
}

bool BroadcastHistoryModel::replace(const QString &key, const bj::object &record)
{
    const int row = int(m_records.keys().indexOf(key));
    if (row < 0)
        return false;
    // The record stays under the key it was listed by, even if the new one carries a different id.
    // The row computed above is reused for dataChanged, which relies on insert keeping the place
    // of an existing key.
    m_records.insert(key, record);
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
    return true;
}

// ---- Page ----------------------------------------------------------------------------------

CustomerNotificationsModel::CustomerNotificationsModel(CustomerNotificationsUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui), m_history(new BroadcastHistoryModel(this))
{
}

CustomerNotificationsModel::~CustomerNotificationsModel()
{
    dispose();
}

void CustomerNotificationsModel::start()
{
    // A second start() would add another timer and resume connection, and a disposed page stays
    // closed.
    if (m_started || m_disposed)
        return;
    m_started = true;
    // Must be set before the first load(), because isAllowed() compares the current account with
    // it.
    m_account = NotificationAccount::now();
    m_pagePolling.hold(connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, [this] {
        if (!m_disposed)
            runDetached(load(), "notifications: resume");
    }));
    AppTimer *timer = m_pagePolling.createTimer(this);
    connect(timer, &AppTimer::timeout, this, &CustomerNotificationsModel::tick);
    runDetached(load(), "notifications: load");
    timer->start(pollInterval);
}

void CustomerNotificationsModel::dispose()
{
    // Set before the timer stops, so coroutines still waiting for a reply find the page no longer
    // current when they continue.
    m_disposed = true;
    m_pagePolling.stop();
}

bool CustomerNotificationsModel::isCurrent() const
{
    return m_started && !m_disposed && NotificationAccount::now() == m_account;
}

bool CustomerNotificationsModel::isAllowed() const
{
    return isCurrent() && notificationsRoleAllowed();
}

QCoro::Task<void> CustomerNotificationsModel::load(bool more)
{
    // No suspension point lies between this check and setting m_loading, so two loads cannot
    // overlap. A call made during a running load returns without queueing.
    if (m_loading || !isAllowed())
        co_return;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    // Pages count from 0. m_page moves on only after success, so a failed "more" from page 0 asks
    // for page 1 again next time.
    const int requested = more ? m_page + 1 : 0;
    QPointer<CustomerNotificationsModel> self(this);
    std::exception_ptr failure;
    bj::object reply;
    try {
        FormQuery query;
        query.add(u"page", QString::number(requested));
        query.add(u"size", QString::number(pageSize));
        QCoro::Task<bj::object> fetch = CustomerEngagementService::instance().object(
            QStringLiteral("GET"), ServiceEndpoints::notificationBroadcasts(), std::nullopt, query);
        reply = co_await std::move(fetch);
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (!failure && isAllowed()) {
        QList<bj::object> records;
        if (const bj::value *list = reply.if_contains("broadcasts"); list && list->is_array()) {
            for (const bj::value &entry : list->get_array()) {
                // Entries that are not objects are skipped; a missing or non-array "broadcasts"
                // gives an empty page.
                if (entry.is_object())
                    records.append(entry.get_object());
            }
        }
        if (more)
            m_history->append(records);
        else
            m_history->reset(records);
        m_page = requested;
        const bj::value *next = reply.if_contains("hasNext");
        // Anything but a JSON true, including an absent member, means there is no further page.
        m_hasNext = next && next->is_bool() && next->get_bool();
    } else if (failure && isCurrent()) {
        m_error = onboardingFailureText(failure);
    }
    // After a change of account or dispose() no state is written and no signal sent.
    if (isCurrent()) {
        m_loading = false;
        Q_EMIT changed();
    }
}

void CustomerNotificationsModel::tick()
{
    if (m_disposed || !AppLifecycle::instance().isForeground())
        return;
    const QList<bj::object> records = m_history->records();
    // Requests are made only while a listed push is pending or sending, so a finished history
    // costs no traffic.
    if (std::any_of(records.begin(), records.end(), [](const bj::object &r) { return isBroadcastRunning(r); }))
        runDetached(poll(), "notifications: poll");
}

QCoro::Task<void> CustomerNotificationsModel::poll()
{
    if (m_loading || m_polling || !isAllowed())
        co_return;
    m_polling = true;
    QPointer<CustomerNotificationsModel> self(this);
    // A copy, because a load may reset or extend the history while a reply is awaited. If the
    // record has left the list by then, replace() finds no row and changes nothing.
    const QList<bj::object> snapshot = m_history->records();
    for (const bj::object &record : snapshot) {
        if (!isBroadcastRunning(record))
            continue;
        bj::object reply;
        try {
            const QString id = jsonread::text(record.if_contains("notificationId"));
            QCoro::Task<bj::object> fetch = CustomerEngagementService::instance().object(
                QStringLiteral("GET"), ServiceEndpoints::notificationBroadcastRecord(id));
            reply = co_await std::move(fetch);
        } catch (...) {
            // A failed pass ends quietly; the next tick tries again.
            break;
        }
        if (!self)
            co_return;
        // The account or role may have changed during the request; that reply is dropped and the
        // pass ends, still clearing m_polling below.
        if (!isCurrent() || !notificationsRoleAllowed())
            break;
        m_history->replace(BroadcastHistoryModel::keyOf(record), reply);
    }
    if (!self)
        co_return;
    m_polling = false;
}

QCoro::Task<void> CustomerNotificationsModel::compose(std::optional<bj::object> notification)
{
    if (!isAllowed())
        co_return;
    QPointer<CustomerNotificationsModel> self(this);
    QCoro::Task<std::optional<bj::object>> read = BroadcastNotificationService::instance().pending();
    const std::optional<bj::object> pending = co_await std::move(read);
    if (!self || !isAllowed())
        co_return;
    // The notice is needed only when a resend meets an unconfirmed send. With just one of the two,
    // or neither, the composer opens directly, and the first page is reloaded once it closes.
    if (!notification || !pending) {
        QCoro::Task<void> composer = m_ui->openComposer(pending, notification);
        co_await std::move(composer);
        if (!self)
            co_return;
        QCoro::Task<void> reload = load();
        co_await std::move(reload);
        co_return;
    }
    // The callback may fire long after this coroutine has ended, so it holds a QPointer. It calls
    // compose() without a notification, which reads the pending send again and takes the composer
    // branch above.
    m_ui->showPendingNotice([self] {
        if (self)
            runDetached(self->compose(std::nullopt), "notifications: review pending");
    });
}
