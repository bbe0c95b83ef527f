/*
 * Works out which rider, if any, holds a delivery order and caches the answer per order key. A
 * check joins a running load, reuses a recent answer or starts a detached load, which reads the
 * marketplace assignment or the branch history and then looks up a missing rider name. Every load
 * carries a token and a generation, and after each wait it stores its result only if both still
 * match, so newer knowledge is not overwritten. Methods that read or write the maps go through
 * ensureScope() first, because it may empty them.
 */
#include "screen_models/live_orders/live_order_rider_assignments.h"

#include "services/delivery_management_service.h"
#include "services/marketplace_delivery_service.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "api/admin_api_core.h"
#include "api/response_format_error.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QSet>

#include <vector>

namespace {

QString assignmentText(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value ? jsonread::text(value) : QString();
}

// A history time as microseconds, comparable among entries: instants as such, wall-clock
// times as local time.
std::optional<qint64> historyTime(const bj::object &entry)
{
    const std::optional<LocalTime::IsoDateTime> parsed
        = LocalTime::parseIso8601(assignmentText(entry, "createdAt").trimmed());
    if (!parsed)
        return std::nullopt;
    // A time with its own offset is compared as an absolute instant; only one without falls
    // through to the local-time reading below.
    if (const std::optional<LocalTime::Microseconds> instant = parsed->instant())
        return instant->time_since_epoch().count();
    const QDateTime local = parsed->toDisplayDateTime();
    if (!local.isValid())
        return std::nullopt;
    // QDateTime keeps only milliseconds, so the remaining digits are added back: a microsecond
    // field of 123456 contributes 456. This lets two entries within one millisecond still be
    // ordered.
    return local.toMSecsSinceEpoch() * 1000 + parsed->microsecond % 1000;
}

} // namespace

// ---- values --------------------------------------------------------------------------------

bool LiveOrderRiderAssignment::isNoRiderStatus(const QString &upperStatus)
{
    // The match is exact, so callers must pass upper-cased, trimmed text.
    static const QSet<QString> statuses{QStringLiteral("UNASSIGNED"), QStringLiteral("CANCELLED"),
                                        QStringLiteral("DELIVERED"), QStringLiteral("REJECTED"),
                                        QStringLiteral("FAILED")};
    return statuses.contains(upperStatus);
}

LiveOrderRiderAssignment LiveOrderRiderAssignment::fromMap(const bj::object &map)
{
    QString status = assignmentText(map, "status");
    if (status.isEmpty())
        status = assignmentText(map, "assignmentStatus");
    status = status.toUpper();
    const QString riderId = assignmentText(map, "riderId").trimmed();
    // A missing "isActive", or one holding text or a number, counts as inactive. An unfamiliar
    // status, by contrast, does not rule the rider out here, while fromHistory() refuses it.
    const bj::value *active = map.if_contains("isActive");
    const bool isActive = active && active->is_bool() && active->get_bool();
    if (!isActive || riderId.isEmpty() || riderId == u"null" || isNoRiderStatus(status.trimmed()))
        return {};
    return {riderId, assignmentText(map, "riderName").trimmed()};
}

// First reduces the entries to the newest one per assignment, then looks for the single assignment
// that still has a rider. Example: A1 ASSIGNED at 10:00, A1 CANCELLED at 10:05 and A2 DISPATCHED
// at 10:06 leave A2's rider, whatever order the entries arrive in. An empty list gives no rider.
LiveOrderRiderAssignment LiveOrderRiderAssignment::fromHistory(const QList<bj::object> &entries)
{
    struct Kept {
        qint64 time;
        bj::object entry;
    };
    // Lists each assignment id once, in order of first appearance, since QHash has no order of its
    // own.
    QList<QString> order;
    QHash<QString, Kept> latest;
    for (const bj::object &entry : entries) {
        const QString assignmentId = assignmentText(entry, "assignmentId").trimmed();
        const std::optional<qint64> time = historyTime(entry);
        if (assignmentId.isEmpty() || !time)
            throw ResponseFormatError(QStringLiteral("Invalid rider assignment history."));
        // A later entry replaces the kept one only if its time is strictly greater, so of two
        // entries with equal times the first in the list stays.
        auto it = latest.find(assignmentId);
        if (it == latest.end()) {
            order.append(assignmentId);
            latest.insert(assignmentId, {*time, entry});
        } else if (*time > it->time) {
            *it = {*time, entry};
        }
    }

    std::optional<LiveOrderRiderAssignment> current;
    for (const QString &assignmentId : order) {
        const bj::object &entry = latest.value(assignmentId).entry;
        const QString status = assignmentText(entry, "newStatus").trimmed().toUpper();
        if (isNoRiderStatus(status))
            continue;
        const QString riderId = assignmentText(entry, "riderId").trimmed();
        // Three cases are refused rather than guessed: a status that is neither ended nor one of
        // these two (a blank one included), a current assignment without a rider id, and a second
        // current assignment, even for the same rider.
        if ((status != u"ASSIGNED" && status != u"DISPATCHED") || riderId.isEmpty() || current)
            throw AdminApiException(QStringLiteral("Unable to confirm rider assignment."));
        // History supplies only the id here; withRiderName() looks up the name later.
        current = LiveOrderRiderAssignment{riderId, QString()};
    }
    return current.value_or(LiveOrderRiderAssignment{});
}

// The prefixes keep the two id spaces apart: marketplace order "12" and branch order "12" get
// separate cache entries.
QString LiveOrderRiderOrder::key() const
{
    if (marketplaceOrderId)
        return QStringLiteral("marketplace:") + *marketplaceOrderId;
    return QStringLiteral("order:") + idText;
}

LiveOrderRiderOrder LiveOrderRiderOrder::fromRow(const bj::object &row, std::optional<QString> marketplaceOrderId)
{
    const bj::value *id = row.if_contains("id");
    QString idText;
    if (!id || id->is_null())
        idText = QStringLiteral("null");
    else if (id->is_object() || id->is_array())
        idText = QString::fromUtf8(writeJson(*id));
    else
        idText = jsonread::text(id);
    return {idText, std::move(marketplaceOrderId)};
}

// ---- cache ---------------------------------------------------------------------------------

LiveOrderRiderAssignments::LiveOrderRiderAssignments(QObject *parent)
    : QObject(parent)
{
}

LiveOrderRiderAssignments::~LiveOrderRiderAssignments()
{
    // Waiters of loads still running get "overtaken" rather than hanging; they resume after
    // this object is gone, never inside its destructor.
    const QList<std::shared_ptr<Flight>> flights = m_inFlight.values();
    m_inFlight.clear();
    if (!flights.isEmpty()) {
        // The application is the timer's context, not this object, so the callback still runs
        // after destruction. The lambda's copies of the shared pointers keep the flights alive
        // until then.
        QTimer::singleShot(0, QCoreApplication::instance(), [flights] {
            for (const std::shared_ptr<Flight> &flight : flights)
                flight->setValue(std::nullopt);
        });
    }
}

void LiveOrderRiderAssignments::ensureScope()
{
    std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    std::optional<QString> branchId = BranchService::instance().selectedBranchIdForApi();
    // Profiles are compared by pointer, so a new profile object resets the cache even if its
    // contents are equal. Holding the old one in m_scopeProfile keeps its address from being
    // reused.
    if (m_scopeKnown && profile == m_scopeProfile && branchId == m_scopeBranchId)
        return;
    m_scopeKnown = true;
    m_scopeProfile = std::move(profile);
    m_scopeBranchId = std::move(branchId);
    ++m_generation;
    m_states.clear();
    m_checkedAt.clear();
    m_loadTokens.clear();
    // Dropping the flights here does not strand their waiters: each running load holds its own
    // flight and settles it with nothing once it finds itself overtaken.
    m_inFlight.clear();
    m_riderNames.clear();
}

bool LiveOrderRiderAssignments::isCurrent(const QString &key, const Token &token, int generation)
{
    if (m_disposed)
        return false;
    // Picks up a profile or branch change that happened while the load was waiting, even if nobody
    // else has used the cache since. The token lookup gives null for a removed key, which never
    // equals a real token.
    ensureScope();
    return generation == m_generation && m_loadTokens.value(key) == token;
}

void LiveOrderRiderAssignments::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void LiveOrderRiderAssignments::rememberName(const LiveOrderRiderAssignment &assignment)
{
    if (assignment.hasRider() && !assignment.riderName.isEmpty())
        m_riderNames.insert(assignment.riderId, assignment.riderName);
}

LiveOrderRiderState LiveOrderRiderAssignments::stateFor(const LiveOrderRiderOrder &order)
{
    ensureScope();
    // An unseen order reports checking although no load has started, which keeps canProgress()
    // false until something is known.
    return m_states.value(order.key(), LiveOrderRiderState::unseen());
}

void LiveOrderRiderAssignments::remember(const LiveOrderRiderOrder &order, const LiveOrderRiderAssignment &assignment)
{
    if (m_disposed)
        return;
    ensureScope();
    const QString key = order.key();
    // Without its token the running load fails isCurrent() and cannot overwrite this assignment.
    // Removing the flight as well makes the next check() start afresh instead of joining the
    // overtaken load.
    m_loadTokens.remove(key);
    m_inFlight.remove(key);
    rememberName(assignment);
    m_states.insert(key, {assignment, false, false});
    m_checkedAt.insert(key, Clock::instance().now());
    notify();
}

void LiveOrderRiderAssignments::dispose()
{
    m_disposed = true;
}

QCoro::Task<std::optional<LiveOrderRiderAssignment>> LiveOrderRiderAssignments::check(LiveOrderRiderOrder order,
                                                                                      bool force)
{
    if (m_disposed)
        co_return std::nullopt;
    ensureScope();
    const QString key = order.key();
    // Joining comes before the force test, so a forced check also shares a load that is already
    // running. The local pointer keeps the flight alive during the wait, and no member is touched
    // afterwards.
    if (const std::shared_ptr<Flight> running = m_inFlight.value(key))
        co_return co_await async_detail::waitCopy(running);

    const auto checkedAt = m_checkedAt.find(key);
    // An answer 44 s old is reused, one exactly 45 s old is not. Failed loads are stamped too, so
    // within the window an unforced check returns the last known assignment, possibly nothing,
    // without reading again.
    if (!force && checkedAt != m_checkedAt.end() && Clock::instance().now() - *checkedAt < reuseWindow)
        co_return m_states.value(key, LiveOrderRiderState::unseen()).assignment;

    const Token token = std::make_shared<int>(0);
    m_loadTokens.insert(key, token);
    const std::optional<LiveOrderRiderAssignment> previous
        = m_states.value(key, LiveOrderRiderState::unseen()).assignment;
    // The previous assignment stays visible while the new check runs.
    m_states.insert(key, {previous, true, false});
    auto flight = std::make_shared<Flight>();
    // Token, state and flight must be in place before the load starts: a load that finishes
    // without suspending removes them itself, and inserting the flight afterwards would leave a
    // finished one behind.
    m_inFlight.insert(key, flight);
    runDetached(load(order, key, token, m_generation, flight), "rider assignment load");
    notify();
    co_return co_await async_detail::waitCopy(flight);
}

QCoro::Task<void> LiveOrderRiderAssignments::refresh(QList<LiveOrderRiderOrder> orders, bool force)
{
    // Started together, awaited one by one.
    std::vector<QCoro::Task<std::optional<LiveOrderRiderAssignment>>> checks;
    // QCoro tasks start running when called, so this loop launches all loads and the next only
    // collects them. An order listed twice joins its own running load.
    checks.reserve(std::size_t(orders.size()));
    for (const LiveOrderRiderOrder &order : orders)
        checks.push_back(check(order, force));
    for (QCoro::Task<std::optional<LiveOrderRiderAssignment>> &running : checks) {
        try {
            co_await std::move(running);
        } catch (...) {
            // The order's state shows the failure.
        }
    }
}

QCoro::Task<void> LiveOrderRiderAssignments::load(LiveOrderRiderOrder order, QString key, Token token,
                                                  int generation, std::shared_ptr<Flight> flight)
{
    // The object may be destroyed during any wait below, so this guard is tested before each use
    // of a member after one.
    QPointer<LiveOrderRiderAssignments> self(this);
    std::optional<LiveOrderRiderAssignment> result;
    std::exception_ptr error;
    bool current = false;
    try {
        QCoro::Task<LiveOrderRiderAssignment> reading = read(order);
        LiveOrderRiderAssignment assignment = co_await std::move(reading);
        // Tested before the name lookup as well, because withRiderName() reads a member before its
        // first wait.
        current = self && isCurrent(key, token, generation);
        if (current) {
            QCoro::Task<LiveOrderRiderAssignment> naming = withRiderName(assignment);
            assignment = co_await std::move(naming);
            current = self && isCurrent(key, token, generation);
            if (current) {
                rememberName(assignment);
                m_states.insert(key, {assignment, false, false});
                result = assignment;
            }
        }
    } catch (...) {
        current = self && isCurrent(key, token, generation);
        if (current) {
            // Keeps the last known assignment but marks it failed, so canProgress() stays false.
            // The error of an overtaken load is dropped, and its waiters get nothing.
            m_states.insert(key, {m_states.value(key).assignment, false, true});
            error = std::current_exception();
        }
    }
    // The cache is brought up to date before the flight is settled, so resumed waiters see the
    // final state and can start a new check. After notify() only locals are used.
    if (current) {
        m_checkedAt.insert(key, Clock::instance().now());
        m_loadTokens.remove(key);
        m_inFlight.remove(key);
        notify();
    }
    if (error)
        flight->setError(error);
    else
        flight->setValue(result);
}

// Static, so it touches no cache state and can run on after the cache is gone.
QCoro::Task<LiveOrderRiderAssignment> LiveOrderRiderAssignments::read(LiveOrderRiderOrder order)
{
    std::exception_ptr refused;
    if (order.marketplaceOrderId) {
        try {
            QCoro::Task<std::optional<MarketplaceDeliveryAssignment>> loading
                = MarketplaceDeliveryService::instance().assignment(*order.marketplaceOrderId);
            const std::optional<MarketplaceDeliveryAssignment> found = co_await std::move(loading);
            // An empty marketplace answer is final: the branch history is consulted only after a
            // 403.
            if (!found)
                co_return LiveOrderRiderAssignment{};
            // Rebuilt as a map so that the marketplace answer passes the same activity, id and
            // status rules in fromMap().
            bj::object map;
            map["riderId"] = jval(found->riderId);
            map["riderName"] = jval(found->riderName);
            map["status"] = jval(found->status);
            map["isActive"] = found->isActive;
            co_return LiveOrderRiderAssignment::fromMap(map);
        } catch (const AdminApiException &e) {
            if (e.statusCode() != 403)
                throw;
            // Marketplace assignments may be closed to this account while its branch history
            // is not; the branch history decides, and the refusal stands if it shows no rider.
            refused = std::current_exception();
        }
    }
    QCoro::Task<QList<bj::object>> loading = DeliveryManagementService::instance().history(order.idText);
    const QList<bj::object> entries = co_await std::move(loading);
    const LiveOrderRiderAssignment assignment = LiveOrderRiderAssignment::fromHistory(entries);
    if (assignment.hasRider())
        co_return assignment;
    // Returning "no rider" here would let canProgress() become true for an order whose marketplace
    // assignment could not be read.
    if (refused)
        std::rethrow_exception(refused);
    co_return LiveOrderRiderAssignment{};
}

QCoro::Task<LiveOrderRiderAssignment> LiveOrderRiderAssignments::withRiderName(LiveOrderRiderAssignment assignment)
{
    if (!assignment.hasRider() || !assignment.riderName.isEmpty())
        co_return assignment;
    // Names learned from earlier loads or remember() save a request per order for the same rider.
    const QString known = m_riderNames.value(assignment.riderId);
    if (!known.isEmpty()) {
        assignment.riderName = known;
        co_return assignment;
    }
    try {
        QCoro::Task<bj::object> loading = DeliveryManagementService::instance().getRider(assignment.riderId);
        const bj::object rider = co_await std::move(loading);
        QString name = assignmentText(rider, "fullName").trimmed();
        if (name.isEmpty())
            name = assignmentText(rider, "name").trimmed();
        // May still be empty. rememberName() skips empty names, so a later load asks again.
        assignment.riderName = name;
    } catch (...) {
        // Shown without a name.
    }
    co_return assignment;
}
