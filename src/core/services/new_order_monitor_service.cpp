/*
 * Keeps a count of waiting orders per branch and picks the branch the notice speaks of. A poll
 * lists the alert-enabled branches, fetches their orders, compares the ids with those of the poll
 * before and hands the counts to replaceCounts, which works out the total and the notice branch
 * and emits changed(). Counts fed in from outside take the same way through setBranchCount. State
 * belongs to one profile and tenant: ensureSession starts afresh when either differs, and a poll
 * that waited drops its results unless isCurrent still holds.
 */
#include "services/new_order_monitor_service.h"

#include "platform/clock.h"
#include "services/admin_push_notification_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/live_order_alarm_service.h"
#include "services/order_alert_scope_service.h"
#include "services/order_alert_settings_service.h"
#include "services/order_service.h"
#include "api/admin_api_core.h"
#include "utils/async/detached.h"
#include "utils/helper/uuid_helper.h"
#include "services/session_steps.h"

#include <QLoggingCategory>
#include <QScopeGuard>

#include <vector>

// Only warnings and worse show by default, so the debug lines about ended polls need a logging
// rule that enables this category.
Q_LOGGING_CATEGORY(lcNewOrderMonitor, "korvelin.alerts.monitor", QtWarningMsg)

namespace {

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// "id", else "orderId", as text, trimmed.
QString monitoredOrderId(const bj::object &order)
{
    const bj::value value(order);
    return jsonread::text(jsonread::firstPresent(&value, {"id", "orderId"})).trimmed();
}

} // namespace

NewOrderMonitorService &NewOrderMonitorService::instance()
{
    // Allocated once and not deleted, so no destructor runs while other statics are torn down at
    // exit.
    static NewOrderMonitorService *service = new NewOrderMonitorService();
    return *service;
}

void NewOrderMonitorService::ensureStarted()
{
    // The timer doubles as the "started" mark: a second call must not connect the signals again.
    // After dispose() nothing starts.
    if (m_pollTimer || m_disposed)
        return;
    m_pollTimer = Clock::instance().createTimer(this);
    connect(m_pollTimer, &AppTimer::timeout, this, [this] { runDetached(refresh(), "new-order poll"); });
    // Polls see no session until a sign-in or restore has finished; look as soon as it has.
    connect(&AdminSession::instance(), &AdminSession::established, this,
            [this] { runDetached(refresh(), "new-order poll"); });
    m_pollTimer->start(pollInterval);
    runDetached(refresh(), "new-order poll");
}

QCoro::Task<void> NewOrderMonitorService::refresh()
{
    // No second poll can slip in while one waits, because poll() sets the flag before its first
    // wait.
    if (m_refreshing)
        co_return;
    // Failures end here and the next tick tries again. The known ids and new counts are written
    // only after poll()'s last wait, so a failed wait leaves the earlier ones in place.
    try {
        co_await poll();
    } catch (const std::exception &e) {
        qCDebug(lcNewOrderMonitor) << "New-order poll ended early:" << e.what();
    } catch (...) {
        qCDebug(lcNewOrderMonitor) << "New-order poll ended early.";
    }
}

QCoro::Task<void> NewOrderMonitorService::poll()
{
    // Must come before the generation is read: a session change raises m_generation, and a value
    // read earlier would make this poll look outdated.
    ensureSession();
    AdminSession &session = AdminSession::instance();
    const quint64 generation = m_generation;
    // Holding the pointer keeps the profile object alive, so a later profile cannot get the same
    // address and pass for this one in isCurrent.
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    const std::optional<QString> tenantId = session.tenantId();
    m_refreshing = true;
    // Cleared however the poll ends, also by a failure that leaves this coroutine.
    const auto done = qScopeGuard([this] { m_refreshing = false; });

    if (!session.isEstablished()) {
        // Without a baseline the first poll after the next sign-in announces nothing.
        m_hasBaseline = false;
        replaceCounts({}, {}, std::nullopt);
        co_return;
    }

    BranchService &branches = BranchService::instance();
    co_await branches.ensureSelectedBranchLoaded();
    const QList<BranchTarget> targets = co_await targetBranchesForMonitoring();
    // The account may have changed during the waits; these targets would then belong to the
    // previous one.
    if (!isCurrent(generation, profile, tenantId))
        co_return;

    // No branch to watch is still an answer, so the baseline is set. If a branch is enabled later,
    // its waiting orders all count as new.
    if (targets.isEmpty()) {
        replaceCounts({}, {}, branches.selectedBranchIdForApi());
        m_hasBaseline = true;
        m_knownPendingIds.clear();
        co_return;
    }

    // Every branch at once; then wait for each.
    std::vector<QCoro::Task<TargetResult>> fetches;
    fetches.reserve(targets.size());
    for (const BranchTarget &target : targets)
        fetches.push_back(fetchTarget(target));
    // Filled in the order of the targets, whichever fetch ends first. fetchTarget turns its
    // failures into results, so one failing branch does not end the poll for the others.
    QList<TargetResult> results;
    for (QCoro::Task<TargetResult> &fetch : fetches)
        results.append(co_await fetch);

    // The targets were enabled when listed, but the fetches took time. Asking again drops a branch
    // that the settings no longer name from both the known ids and the counts.
    QList<std::optional<QString>> resultIds;
    for (const TargetResult &result : results)
        resultIds.append(result.branchId);
    const QStringList enabledIds = co_await OrderAlertSettingsService::instance().filterEnabledBranchIds(std::move(resultIds));
    if (!isCurrent(generation, profile, tenantId) || !session.isEstablished())
        co_return;

    // The hash points into results, so that list must not change while the hash is in use.
    QHash<QString, const TargetResult *> resultById;
    for (const TargetResult &result : results)
        resultById.insert(result.branchId.trimmed(), &result);

    int newOrderCount = 0;
    std::optional<QString> firstNewBranch;
    QHash<QString, QSet<QString>> known;
    for (const QString &id : enabledIds) {
        const TargetResult *result = resultById.value(id);
        if (!result)
            continue;
        // Compares ids, not counts: with A and B known and B and C fetched, C is fresh although
        // the count stays 2. A branch with no known ids has all its fetched ids fresh.
        const QSet<QString> fresh = result->fetchedIds - m_knownPendingIds.value(id);
        newOrderCount += int(fresh.size());
        if (!fresh.isEmpty() && !firstNewBranch)
            firstNewBranch = id;
        known.insert(id, result->fetchedIds);
    }
    // Replaced, not merged: an order that left "PLACED" is forgotten and would count as new if it
    // came back.
    m_knownPendingIds = known;
    // Needed besides the check in replaceCounts, which sees only risen counts and would miss one
    // order leaving while another arrives.
    if (newOrderCount > 0)
        clearNoticeDismissal();

    const QSet<QString> enabled(enabledIds.cbegin(), enabledIds.cend());
    OrderedMap<QString, int> counts;
    for (const TargetResult &result : results) {
        if (enabled.contains(result.branchId.trimmed()))
            counts.insert(result.branchId, result.count);
    }
    QHash<QString, QString> labels;
    for (const BranchTarget &target : targets)
        labels.insert(target.branchId, target.label);
    // forceNotify makes changed() go out for new orders even when the numbers are equal. This call
    // also picks the notice branch, whose name the alert below uses.
    replaceCounts(labels, counts, branches.selectedBranchIdForApi(),
                  ReplaceOptions{newOrderCount > 0, firstNewBranch});

    // The first poll of an account only learns which orders wait; later new ones are news.
    if (m_hasBaseline && newOrderCount > 0 && m_pendingOrderCount > 0)
        runDetached(AdminPushNotificationService::instance().showIosPolledNewOrderAlert(noticeBranchName(),
                                                                                        newOrderCount),
                    "polled new-order alert");
    // Set only after the alert check; set earlier, it would let the first poll announce orders
    // that were waiting before sign-in.
    m_hasBaseline = true;
    if (m_pendingOrderCount == 0)
        runDetached(LiveOrderAlarmService::instance().stopIfNoKnownAlertOrders(false), "alarm re-check");
}

// A failure of the scope service passes through to refresh() and ends the poll, so a failed branch
// list is not mistaken for an empty one.
QCoro::Task<QList<NewOrderMonitorService::BranchTarget>> NewOrderMonitorService::targetBranchesForMonitoring()
{
    OrderAlertScopeService &scope = OrderAlertScopeService::instance();
    const QList<Branch> branches = co_await scope.enabledBranches();
    QList<BranchTarget> targets;
    for (const Branch &branch : branches)
        targets.append(BranchTarget{branch.id(), scope.label(branch)});
    co_return targets;
}

// Lists one branch and turns a failure into a result. The target is taken by value, so the
// coroutine has its own copy across its waits.
QCoro::Task<NewOrderMonitorService::TargetResult> NewOrderMonitorService::fetchTarget(BranchTarget target)
{
    TargetResult result{target.branchId, 0, {}};
    bool keepPrevious = false;
    try {
        const QList<bj::object> rows = co_await OrderService::instance().fetchOrders(
            target.branchId, AdminOrderBucket::newOrders, pageSize, AdminOrderTimeFilter::all, false);
        for (const bj::object &row : rows) {
            if (!isPendingOrder(row))
                continue;
            // A pending row without an id still adds to the count, but it can never be recognised
            // as new.
            ++result.count;
            const QString id = monitoredOrderId(row);
            if (!id.isEmpty())
                result.fetchedIds.insert(id);
        }
    } catch (const AdminApiException &e) {
        // An exception without a status matches none of the three codes, so it keeps the old
        // numbers just as a 500 does.
        const std::optional<int> status = e.statusCode();
        // Refused or gone: the branch counts nothing. Anything else keeps what was known.
        keepPrevious = !(status == 401 || status == 403 || status == 404);
        result.count = 0;
        result.fetchedIds.clear();
    } catch (...) {
        keepPrevious = true;
    }
    // Handing back the known ids as fetched makes the difference in poll() empty: a failed fetch
    // announces nothing, and the ids stay known for the next poll.
    if (keepPrevious) {
        result.count = m_branchCounts.value(target.branchId, 0);
        result.fetchedIds = m_knownPendingIds.value(target.branchId);
    }
    co_return result;
}

// The generation catches resets; comparing the session itself also catches a change that
// ensureSession has not noticed yet.
bool NewOrderMonitorService::isCurrent(quint64 generation, const std::shared_ptr<const AdminProfile> &profile,
                                       const std::optional<QString> &tenantId) const
{
    const AdminSession &session = AdminSession::instance();
    return m_generation == generation && session.profile() == profile && session.tenantId() == tenantId;
}

void NewOrderMonitorService::setOrders(const QList<bj::object> &orders, const QString &branchId)
{
    // The list must hold the branch's waiting orders in full, since the number replaces the
    // branch's count and is not added to it.
    int count = 0;
    for (const bj::object &order : orders) {
        if (isPendingOrder(order))
            ++count;
    }
    setCount(count, branchId);
}

void NewOrderMonitorService::setCount(int count, const QString &branchId)
{
    // Rebinds first, so the count is not mixed with those of a previous account. The known ids
    // stay untouched: an order the board saw first is still new to the next poll.
    ensureSession();
    const QString id = branchId.trimmed();
    if (!id.isEmpty())
        setBranchCount(id, count);
}

// With counts of 3 and 2, removing from the first gives 2 and 2 and returns 4. A blank id or a
// branch without a count leaves the total as it is.
int NewOrderMonitorService::removePendingOrder(const std::optional<QString> &branchId)
{
    const QString id = trimmedOrEmpty(branchId);
    if (id.isEmpty() || m_pendingOrderCount <= 0)
        return m_pendingOrderCount;
    // The pointer leads into the map that setBranchCount replaces; its value is read before the
    // call and must not be used afterwards.
    if (const int *count = m_branchCounts.find(id))
        setBranchCount(id, *count - 1);
    return m_pendingOrderCount;
}

bool NewOrderMonitorService::isPendingOrder(const bj::object &order)
{
    // Case and surrounding spaces do not matter: " placed " counts as well.
    const bj::value value(order);
    return jsonread::text(jsonread::field(&value, "status")).trimmed().toUpper() == u"PLACED";
}

bool NewOrderMonitorService::shouldShowNotice() const
{
    // Goes by the clock, not the timer: dismissed at 10:00:00, the notice may show again from
    // 10:03:00 on, even if the timer fires late.
    return m_pendingOrderCount >= 1
        && (!m_noticeHiddenUntil || Clock::instance().now() >= *m_noticeHiddenUntil);
}

std::optional<QString> NewOrderMonitorService::noticeBranchName() const
{
    const QString id = trimmedOrEmpty(m_noticeBranchId);
    if (id.isEmpty())
        return std::nullopt;
    // A branch can have a count without a label, since setCount brings none; the result is then
    // empty.
    const auto it = m_branchLabels.constFind(id);
    if (it == m_branchLabels.constEnd())
        return std::nullopt;
    return it.value().trimmed();
}

// False while either branch is unknown, so a missing selection does not count as a different one.
bool NewOrderMonitorService::noticeIsForDifferentBranch() const
{
    const QString notice = trimmedOrEmpty(m_noticeBranchId);
    const QString selected = trimmedOrEmpty(m_selectedBranchId);
    return !notice.isEmpty() && !selected.isEmpty() && notice != selected;
}

int NewOrderMonitorService::noticeBranchOrderCount() const
{
    // The keys all passed the UUID check in replaceCounts, so a missing notice branch finds
    // nothing and gives 0.
    return m_branchCounts.value(trimmedOrEmpty(m_noticeBranchId), 0);
}

void NewOrderMonitorService::dismissNotice()
{
    if (m_pendingOrderCount <= 0)
        return;
    // Dismissing again starts the full time anew; the old timer would otherwise end the new
    // dismissal early.
    delete m_noticeTimer;
    m_noticeHiddenUntil = Clock::instance().now() + noticeHiddenFor;
    m_noticeTimer = Clock::instance().createTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &AppTimer::timeout, this, [this] {
        m_noticeHiddenUntil.reset();
        // The timer is still emitting, hence deleteLater. The pointer is cleared before listeners
        // run, because one that dismisses again would delete the timer in the middle of its own
        // signal.
        if (m_noticeTimer) {
            m_noticeTimer->deleteLater();
            m_noticeTimer = nullptr;
        }
        if (m_pendingOrderCount > 0)
            notifyListeners();
    });
    m_noticeTimer->start(noticeHiddenFor);
    notifyListeners();
}

QCoro::Task<bool> NewOrderMonitorService::shiftToNoticeBranch(QString branchId)
{
    const QString id = branchId.trimmed();
    if (id.isEmpty() || m_shifting)
        co_return false;
    AdminSession &session = AdminSession::instance();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    const std::optional<QString> tenantId = session.tenantId();
    // Set before the first wait, so a second tap is turned away while this one runs; the guard
    // clears it on each way out.
    m_shifting = true;
    const auto done = qScopeGuard([this] { m_shifting = false; });
    try {
        // Forces a new load, so the choice does not rest on a cached branch list.
        const QList<Branch> branches = co_await OrderAlertScopeService::instance().enabledBranches(true);
        if (session.profile() != profile || session.tenantId() != tenantId)
            co_return false;
        for (const Branch &branch : branches) {
            if (branch.id() != id)
                continue;
            BranchService::instance().selectBranch(branch);
            // Applied at once instead of at the next poll. With A selected and the notice on B,
            // shifting to B moves the notice to A if A has orders waiting; if no other branch has
            // any, it stays on B.
            m_selectedBranchId = id;
            selectNoticeBranch();
            notifyListeners();
            co_return true;
        }
        co_return false;
    } catch (...) {
        co_return false;
    }
}

// The new profile and tenant are stored before replaceCounts emits changed(): a listener that
// calls setCount would otherwise find the session changed and reset again. Labels are cleared here
// because replaceCounts only adds to them.
void NewOrderMonitorService::resetForSessionChange()
{
    ++m_generation;
    AdminSession &session = AdminSession::instance();
    m_sessionProfile = session.profile();
    m_sessionTenantId = session.tenantId();
    m_hasBaseline = false;
    m_knownPendingIds.clear();
    m_branchLabels.clear();
    clearNoticeDismissal();
    replaceCounts({}, {}, std::nullopt);
}

void NewOrderMonitorService::dispose()
{
    // A poll that is waiting now fails its next isCurrent check and writes nothing.
    ++m_generation;
    delete m_pollTimer;
    m_pollTimer = nullptr;
    delete m_noticeTimer;
    m_noticeTimer = nullptr;
    m_disposed = true;
}

void NewOrderMonitorService::resetForTesting()
{
    // Raised rather than set back to 0, so a poll left over from an earlier test cannot match
    // again.
    ++m_generation;
    delete m_pollTimer;
    m_pollTimer = nullptr;
    delete m_noticeTimer;
    m_noticeTimer = nullptr;
    m_refreshing = false;
    m_hasBaseline = false;
    m_pendingOrderCount = 0;
    m_selectedBranchId.reset();
    m_noticeBranchId.reset();
    m_noticeHiddenUntil.reset();
    m_branchCounts.clear();
    m_branchLabels.clear();
    m_knownPendingIds.clear();
    m_sessionProfile.reset();
    m_sessionTenantId.reset();
    m_shifting = false;
    m_disposed = false;
}

void NewOrderMonitorService::ensureSession()
{
    AdminSession &session = AdminSession::instance();
    // Profiles are compared by pointer, so a new profile object counts as a change even with equal
    // content.
    if (session.profile() != m_sessionProfile || session.tenantId() != m_sessionTenantId)
        resetForSessionChange();
}

void NewOrderMonitorService::replaceCounts(const QHash<QString, QString> &labels,
                                           const OrderedMap<QString, int> &counts,
                                           const std::optional<QString> &selectedBranchId)
{
    replaceCounts(labels, counts, selectedBranchId, ReplaceOptions{});
}

// All new counts pass through here. The counts are replaced as a whole, so a branch missing from
// them is dropped, while labels are merged into the known ones. Old values are copied before the
// fields are written, then compared to decide whether listeners hear of it.
void NewOrderMonitorService::replaceCounts(const QHash<QString, QString> &labels,
                                           const OrderedMap<QString, int> &counts,
                                           const std::optional<QString> &selectedBranchId,
                                           ReplaceOptions options)
{
    const QString selected = trimmedOrEmpty(selectedBranchId);

    OrderedMap<QString, int> newCounts;
    int total = 0;
    for (const QString &key : counts.keys()) {
        if (!UuidHelper::isUuid(QStringView(key)))
            continue;
        const int count = std::max(0, counts.value(key));
        newCounts.insert(key.trimmed(), count);
    }
    // Summed from the finished map: keys that become equal by trimming share one entry and must
    // not count twice.
    for (const QString &key : newCounts.keys())
        total += newCounts.value(key);
    // Merged in a copy, because setBranchCount passes m_branchLabels itself as labels.
    QHash<QString, QString> newLabels = m_branchLabels;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        if (UuidHelper::isUuid(QStringView(it.key())))
            newLabels.insert(it.key().trimmed(), it.value());
    }

    const int previousTotal = m_pendingOrderCount;
    const std::optional<QString> previousSelected = m_selectedBranchId;
    const std::optional<QString> previousNotice = m_noticeBranchId;
    const OrderedMap<QString, int> previousCounts = m_branchCounts;
    const QHash<QString, QString> previousLabels = m_branchLabels;
    // Read before the dismissal can be cleared below. While a dismissal stands, each call
    // notifies, even with equal counts.
    const bool wasHidden = m_noticeHiddenUntil.has_value();

    m_selectedBranchId = UuidHelper::isUuid(QStringView(selected)) ? std::optional<QString>(selected) : std::nullopt;
    m_branchCounts = newCounts;
    m_branchLabels = newLabels;
    m_pendingOrderCount = total;

    // Looks at single branches, since the total can hide a rise: 3 and 0 becoming 2 and 1 is still
    // 3, yet the second branch has risen.
    std::optional<QString> risen;
    for (const QString &key : newCounts.keys()) {
        if (newCounts.value(key) > previousCounts.value(key, 0)) {
            risen = key;
            break;
        }
    }
    // More orders than before bring a dismissed notice back.
    if (risen)
        clearNoticeDismissal();
    selectNoticeBranch(options.preferredNoticeBranchId ? options.preferredNoticeBranchId : risen);
    // With nothing waiting the dismissal ends too, so the next order shows its notice at once.
    if (m_pendingOrderCount == 0)
        clearNoticeDismissal();

    // Equal sizes, and each old key found with its old value, mean equal maps; the order of the
    // keys is ignored.
    bool countsSame = previousCounts.size() == m_branchCounts.size();
    for (const QString &key : previousCounts.keys()) {
        if (!countsSame)
            break;
        const int *now = m_branchCounts.find(key);
        countsSame = now && *now == previousCounts.value(key);
    }
    const bool unchanged = previousTotal == m_pendingOrderCount && previousSelected == m_selectedBranchId
        && previousNotice == m_noticeBranchId && countsSame && previousLabels == m_branchLabels
        && !wasHidden && !options.forceNotify;
    if (!unchanged)
        notifyListeners();
}

void NewOrderMonitorService::setBranchCount(const QString &branchId, int count)
{
    const QString id = branchId.trimmed();
    if (id.isEmpty())
        return;
    // Starts from a copy of all counts, because replaceCounts would drop the branches left out.
    OrderedMap<QString, int> counts = m_branchCounts;
    counts.insert(id, std::max(0, count));
    replaceCounts(m_branchLabels, counts, BranchService::instance().selectedBranchIdForApi());
}

// Relies on the counts, total and selected branch being up to date. A preferred branch with orders
// wins, even if it is the selected one; then the present notice branch, then the first other
// branch with orders.
void NewOrderMonitorService::selectNoticeBranch(const std::optional<QString> &preferredBranchId)
{
    if (preferredBranchId && m_branchCounts.value(*preferredBranchId, 0) > 0) {
        m_noticeBranchId = preferredBranchId;
        return;
    }
    if (m_pendingOrderCount < 1) {
        m_noticeBranchId.reset();
        return;
    }
    const QString selected = trimmedOrEmpty(m_selectedBranchId);
    // Keeps the notice from jumping between branches while its own still has orders, unless that
    // branch is now the selected one.
    if (m_noticeBranchId && *m_noticeBranchId != selected && m_branchCounts.value(*m_noticeBranchId, 0) > 0)
        return;
    for (const QString &key : m_branchCounts.keys()) {
        if (m_branchCounts.value(key) > 0 && (selected.isEmpty() || key != selected)) {
            m_noticeBranchId = key;
            return;
        }
    }
    // Reached only when the selected branch alone has orders waiting.
    m_noticeBranchId = m_selectedBranchId;
}

void NewOrderMonitorService::clearNoticeDismissal()
{
    if (m_noticeTimer) {
        // Stopped first, as deleteLater leaves the timer alive until the event loop runs and it
        // could still fire.
        m_noticeTimer->stop();
        m_noticeTimer->deleteLater();
        m_noticeTimer = nullptr;
    }
    m_noticeHiddenUntil.reset();
}

void NewOrderMonitorService::notifyListeners()
{
    if (!m_disposed)
        Q_EMIT changed();
}

namespace {

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_monitorSessionSteps = [] {
    SessionSteps &steps = SessionSteps::instance();
    // Only the hook is stored while statics are set up; the monitor is created when it is first
    // used.
    steps.resetNewOrderMonitor = [] { NewOrderMonitorService::instance().resetForSessionChange(); };
    return true;
}();

} // namespace
