/*
 * Holds the state behind the delivery screen and refreshes it from the delivery services. A full
 * load starts its reads together and applies them in one step, while narrower reloads renew the
 * queue, riders, rider stats or cash alone. Generation counters and the loaded branch decide
 * whether a late answer may still be applied. User actions run through a port that shows pickers,
 * prompts and toasts, and then reload what they changed. start() begins the work, and dispose()
 * makes later answers fall away.
 */
#include "screen_models/deliveries/delivery_management_model.h"

#include "api/admin_api_core.h"
#include "screen_models/deliveries/cash_collections.h"
#include "screen_models/deliveries/delivery_assignment.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "screen_models/deliveries/rider_fleet.h"
#include "screen_models/deliveries/rider_form_model.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/business_clock.h"
#include "services/restaurant_brand_service.h"
#include "services/delivery_management_service.h"
#include "services/marketplace_delivery_service.h"
#include "services/tenant_capabilities_service.h"
#include "utils/async/detached.h"
#include "utils/order_json_readers.h"

#include <QPointer>

#include <memory>

// Used by both the full load and the queue reload, so a failed queue reads the same whichever path
// fetched it.
const QString DeliveryManagementModel::queueFailureText = QStringLiteral("Could not load the complete queue. Please retry.");
const QString DeliveryManagementModel::noBranchForRidersText
    = QStringLiteral("Select a branch before assigning riders.");
const QString DeliveryManagementModel::cashRecordMissingText
    = QStringLiteral("This cash record is missing its branch or rider. Refresh cash collections.");
const QString DeliveryManagementModel::overviewFailureText
    = QStringLiteral("Could not load branch-wide delivery totals. Please refresh.");

namespace {

// The text form of a failure: "[status] message" for an API error.
QString deliveryModelErrorText(std::exception_ptr error)
{
    return exceptionText(error, QStringLiteral("Something went wrong."));
}

// Failures of one full load in the order they happened.
struct DeliveryLoadFailures {
    // Empty means that no read noted a failure; otherwise loadAll toasts the first text only.
    QStringList texts;
    // Rider stats have no flag of their own: their failure adds a text but does not mark the
    // riders list as failed.
    bool ridersFailed = false;
    bool cashFailed = false;
};

// Stands in for a page that could not be read. PagedList::take copies the rows, page number and
// totals from it but not the size.
AdminDataPage deliveryEmptyPage()
{
    AdminDataPage page;
    page.size = 20;
    return page;
}

// Turns a failed read into an empty list plus a noted text, so loadAll can await it without a try
// block and still apply the other answers.
QCoro::Task<QList<bj::object>> deliverySafeLiveMap(QString branchId, std::shared_ptr<DeliveryLoadFailures> failures)
{
    try {
        QCoro::Task<QList<bj::object>> reading = DeliveryManagementService::instance().liveMap(branchId);
        QList<bj::object> rows = co_await std::move(reading);
        co_return rows;
    } catch (...) {
        failures->texts.append(deliveryModelErrorText(std::current_exception()));
    }
    co_return QList<bj::object>();
}

// A failure comes back as nullopt and adds no text: loadAll turns it into m_queueError, so the
// queue shows its own message instead of a toast.
QCoro::Task<std::optional<DeliveryQueueSnapshot>> deliverySafeQueue(QString branchId,
                                                                    DeliveryQueueSnapshot::CurrencyTest isCurrent,
                                                                    QString riderId, QString view)
{
    try {
        QCoro::Task<DeliveryQueueSnapshot> reading
            = DeliveryManagementService::instance().queueSnapshot(branchId, std::move(isCurrent), riderId, view);
        DeliveryQueueSnapshot snapshot = co_await std::move(reading);
        co_return snapshot;
    } catch (...) {
    }
    co_return std::nullopt;
}

// Tells deliverySafePage which failure flag to set, as the three reads share one answer type.
enum class DeliveryPageRead { riders,
                              riderStats,
                              cash };

// One paged read of a full load; a failure is noted and gives an empty page.
QCoro::Task<AdminDataPage> deliverySafePage(QCoro::Task<AdminDataPage> reading, DeliveryPageRead what,
                                            std::shared_ptr<DeliveryLoadFailures> failures)
{
    // QCoro tasks start when they are created, so the read passed in is already running. This only
    // waits for it and catches what it throws.
    try {
        AdminDataPage page = co_await std::move(reading);
        co_return page;
    } catch (...) {
        failures->texts.append(deliveryModelErrorText(std::current_exception()));
        if (what == DeliveryPageRead::riders)
            failures->ridersFailed = true;
        else if (what == DeliveryPageRead::cash)
            failures->cashFailed = true;
    }
    co_return deliveryEmptyPage();
}

QCoro::Task<std::optional<DeliveryOverviewSnapshot>>
deliverySafeOverview(QString branchId, std::shared_ptr<DeliveryLoadFailures> failures)
{
    try {
        QCoro::Task<DeliveryOverviewSnapshot> reading = DeliveryManagementService::instance().overview(branchId);
        DeliveryOverviewSnapshot overview = co_await std::move(reading);
        co_return overview;
    } catch (...) {
        // Notes a fixed text in place of the exception's own, unlike the other reads of the full
        // load.
        failures->texts.append(DeliveryManagementModel::overviewFailureText);
    }
    co_return std::nullopt;
}

// Drops the answer so that requests with a JSON result fit runAction, which takes a task without
// one. An exception still passes through to the caller.
QCoro::Task<void> deliveryIgnoreAnswer(QCoro::Task<bj::object> request)
{
    co_await std::move(request);
}

QCoro::Task<void> deliveryIgnoreVoid(QCoro::Task<void> request)
{
    co_await std::move(request);
}

// Activation first; the branch write only when the screen has a branch loaded. That write
// replaces the rider's branch set within the caller's reach, so it carries the branches the
// rider already serves (as the activation's answer lists them, else as the row does) with the
// loaded one added at the end: bringing a rider back on one branch never unlinks the others.
// A user who reaches only some branches (`reach`; none for the whole tenant) names only those:
// the back end refuses a branch outside them, and keeps the rider's links there untouched.
// A failed branch write leaves the rider active: the activation was already sent.
QCoro::Task<void> deliveryReactivate(QString riderId, QString branchId, QStringList rowBranchIds,
                                     std::optional<QStringList> reach)
{
    bj::object body;
    body["isActive"] = true;
    QCoro::Task<bj::object> activating = DeliveryManagementService::instance().updateRider(riderId, body);
    // A failed activation throws here, so the branch write below is not sent for a rider who is
    // still inactive.
    const bj::object activated = co_await std::move(activating);
    if (branchId.isEmpty())
        co_return;
    // The activation's answer is newer than the row the user clicked, so the row's branches count
    // only when the answer lists none.
    QStringList branchIds = RiderFormModel::branchIdsFrom(activated);
    if (branchIds.isEmpty())
        branchIds = rowBranchIds;
    // Filtering comes before the loaded branch is appended, so that branch is sent even if the
    // reach does not list it. With A and B from the answer, a reach of B and C, and C loaded, A is
    // removed and B, C is sent.
    if (reach)
        branchIds.removeIf([&reach](const QString &id) { return !reach->contains(id); });
    branchIds.append(branchId);
    // removeDuplicates keeps the first occurrence, so a branch the rider already has stays in its
    // place: A, B with A loaded becomes A, B, A and then A, B.
    branchIds.removeDuplicates();
    QCoro::Task<bj::object> assigning = DeliveryManagementService::instance().assignRiderBranches(branchIds, riderId);
    co_await std::move(assigning);
}

// Parameters are taken by value because the coroutine frame must own them while the request runs.
// A failure is not caught here and reaches whoever awaits the sheet's submit call.
QCoro::Task<void> deliverySettle(QString branchId, QString riderId, CashSettlementRequest request)
{
    QCoro::Task<bj::object> sending = DeliveryManagementService::instance().settleCashCollection(
        request.amountMinor, branchId, request.note, request.orderIds, riderId);
    co_await std::move(sending);
}

QString deliveryRowOrderId(const bj::object &row)
{
    return delivery::rows::text(row, {"orderId", "id"});
}

QString deliveryRowOrderNumber(const bj::object &row)
{
    return delivery::rows::text(row, {"orderNumber", "number", "orderNo"});
}

} // namespace

DeliveryManagementModel::DeliveryManagementModel(QObject *parent)
    : QObject(parent)
{
}

DeliveryManagementModel::~DeliveryManagementModel() = default;

void DeliveryManagementModel::announce()
{
    // Work that ends after dispose() can still call this; the test keeps it from signalling views
    // that have let go of the model.
    if (!m_disposed)
        Q_EMIT changed();
}

// Does not cancel running requests. Their answers are dropped because isCurrentLoad is false from
// here on, and the disconnect stops published branch lists from starting new loads.
void DeliveryManagementModel::dispose()
{
    m_disposed = true;
    disconnect(&BranchService::instance(), nullptr, this, nullptr);
}

// An answer counts only if no newer full load has begun and the selected branch is still the
// loaded one. The branch test closes the gap between the user choosing another branch and the load
// that follows: answers for the old branch are refused at once.
bool DeliveryManagementModel::isCurrentLoad(quint64 loadGeneration) const
{
    return !m_disposed && loadGeneration == m_loadGeneration
        && m_loadedBranchId == BranchService::instance().selectedBranchIdForApi();
}

// Builds the test that a read runs before it touches the model. It remembers the load generation
// and the given counter as they are now, so callers must raise the counter first; a test taken
// before the raise would be stale immediately. The argument must be a member of this model,
// because it is read again later by reference.
DeliveryQueueSnapshot::CurrencyTest DeliveryManagementModel::currencyTest(const quint64 &generation)
{
    QPointer<DeliveryManagementModel> self(this);
    const quint64 loadGeneration = m_loadGeneration;
    const quint64 own = generation;
    // `generation` is a member: read only while `self` holds.
    return [self, loadGeneration, own, &generation] {
        // The order matters: `self` is tested first, so neither the model nor its counter is read
        // once the model is destroyed.
        return self && self->isCurrentLoad(loadGeneration) && generation == own;
    };
}

std::optional<bool> DeliveryManagementModel::riderActiveFilter() const
{
    if (m_riderStatusFilter == u"ACTIVE")
        return true;
    if (m_riderStatusFilter == u"INACTIVE")
        return false;
    // Any other filter value leaves the flag unset, which is distinct from false: false asks for
    // inactive riders only.
    return std::nullopt;
}

// Gives nullopt both when no branch is loaded and when the loaded id is not in the current branch
// list, so callers can't tell the two apart.
std::optional<Branch> DeliveryManagementModel::loadedBranch() const
{
    const QString id = m_loadedBranchId.value_or(QString()).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    for (const Branch &branch : m_branches) {
        if (branch.id() == id)
            return branch;
    }
    return std::nullopt;
}

bool DeliveryManagementModel::queueUsesPeriod(const QString &view)
{
    return view == u"COMPLETED" || view == u"CANCELLED";
}

// The chosen period stays stored while another view is open, but only COMPLETED and CANCELLED use
// it. With "TODAY" stored, a different view still gets "ALL".
QString DeliveryManagementModel::effectiveQueueRange() const
{
    return queueUsesPeriod(m_queueView) ? m_queuePeriod : QStringLiteral("ALL");
}

void DeliveryManagementModel::PagedList::take(const AdminDataPage &answer)
{
    rows = answer.items;
    // The page number comes from the answer, so it replaces the requested one if the two differ.
    page = int(answer.number);
    totalPages = int(answer.totalPages);
    total = answer.totalElements;
}

// Leaves the loading and failed flags as they are; the code that runs the read sets those.
void DeliveryManagementModel::PagedList::clearPages()
{
    rows.clear();
    page = totalPages = 0;
    total = 0;
}

// Cuts the visible page out of the snapshot already held, without a request. The zone of the
// loaded branch is passed along so that the period is taken in that branch's time. With no
// snapshot the list is emptied and its page goes back to 0.
void DeliveryManagementModel::applyQueuePeriod()
{
    if (!m_queueSnapshot)
        m_queue.clearPages();
    else
        m_queue.take(m_queueSnapshot->page(m_queue.page, effectiveQueueRange(),
                                           BusinessClock::zoneOf(m_loadedBranchId.value_or(QString()))));
}

// Clears what belongs to one branch: rows, pages, totals and the chosen riders. The queue view,
// period, rider status, cash status and cash range are kept, so the user's filters carry over to
// the next branch.
void DeliveryManagementModel::resetBranchState()
{
    m_queueRiderId.reset();
    m_cashRiderId.reset();
    m_queue.clearPages();
    m_riders.clearPages();
    m_cash.clearPages();
    m_overview.reset();
    m_queueSnapshot.reset();
    m_queueError.reset();
    m_liveRows.clear();
    m_riderStatsRows.clear();
}

QCoro::Task<void> DeliveryManagementModel::start()
{
    if (m_started || m_disposed)
        co_return;
    // Set before the first await, so a second call made while the branch is being restored returns
    // at once instead of connecting and loading twice.
    m_started = true;
    QPointer<DeliveryManagementModel> self(this);
    m_branches = BranchService::instance().branches();
    QCoro::Task<void> restoring = BranchService::instance().ensureSelectedBranchLoaded();
    co_await std::move(restoring);
    // The model may be destroyed or disposed during the await, and `self` must be tested before a
    // member is read.
    if (!self || m_disposed)
        co_return;
    // Connected before branchesStream() is called, so a list published during that call reaches
    // the handler.
    connect(&BranchService::instance(), &BranchService::branchesPublished, this,
            &DeliveryManagementModel::onBranchesPublished);
    BranchService::instance().branchesStream();
    // Runs after the restored selection is in place, because loadAll reads the selected branch at
    // its start.
    QCoro::Task<void> loading = loadAll();
    co_await std::move(loading);
}

void DeliveryManagementModel::onBranchesPublished(const QList<Branch> &branches)
{
    if (m_disposed)
        return;
    m_branches = branches;
    m_branchesArrived = true;
    // The list comes again every 30 s; only another selected branch means a new load.
    if (BranchService::instance().selectedBranchIdForApi() != m_loadedBranchId)
        runDetached(loadAll(), "deliveries: full load");
    else
        announce();
}

// Reads everything for the selected branch and applies it in one go. Failed reads are replaced by
// empty results, so one failure does not hold back the rest.
QCoro::Task<void> DeliveryManagementModel::loadAll()
{
    if (m_disposed)
        co_return;
    QPointer<DeliveryManagementModel> self(this);
    const std::optional<QString> branch = BranchService::instance().selectedBranchIdForApi();
    // Raising the load generation makes older full loads and the separate reloads stale. The list
    // counters are raised too, and their values kept, so that a reload begun during this load can
    // be recognised when the answers arrive.
    const quint64 loadGeneration = ++m_loadGeneration;
    const quint64 queueGeneration = ++m_queueGeneration;
    const quint64 ridersGeneration = ++m_ridersGeneration;
    const quint64 statsGeneration = ++m_riderStatsGeneration;
    const quint64 cashGeneration = ++m_cashGeneration;
    // Must come before the reads are created, since they use the page numbers and rider filters.
    // Switching branch on page 3 of the riders therefore asks for page 0 of the new branch.
    if (branch != m_loadedBranchId)
        resetBranchState();
    m_loadedBranchId = branch;
    m_loading = true;
    announce();

    const QString b = branch.value_or(QString());
    const auto failures = std::make_shared<DeliveryLoadFailures>();
    DeliveryManagementService &service = DeliveryManagementService::instance();
    // Each task starts as it is created, so the reads overlap and the awaits further down only
    // collect the results. Awaiting each one here instead would run them one after another.
    QCoro::Task<QList<bj::object>> live = deliverySafeLiveMap(b, failures);
    QCoro::Task<std::optional<DeliveryQueueSnapshot>> queue
        = deliverySafeQueue(b, currencyTest(m_queueGeneration), m_queueRiderId.value_or(QString()),
                            m_queueView);
    // Inactive riders are asked for with an empty branch id even when a branch is loaded.
    // reloadRiders makes the same choice, and the two must agree or a reload would list different
    // riders than a full load.
    const QString ridersBranch = m_riderStatusFilter == u"INACTIVE" ? QString() : b;
    QCoro::Task<AdminDataPage> ridersRead = service.listRidersPage(riderActiveFilter(), ridersBranch, m_riders.page);
    QCoro::Task<AdminDataPage> riders = deliverySafePage(std::move(ridersRead), DeliveryPageRead::riders, failures);
    QCoro::Task<AdminDataPage> statsRead = service.riderStatsListPage(b, m_riders.page);
    QCoro::Task<AdminDataPage> stats = deliverySafePage(std::move(statsRead), DeliveryPageRead::riderStats, failures);
    QCoro::Task<AdminDataPage> cashRead
        = service.cashCollectionsPage(b, m_cashRange, m_cashStatus, m_cashRiderId.value_or(QString()), m_cash.page);
    QCoro::Task<AdminDataPage> cash = deliverySafePage(std::move(cashRead), DeliveryPageRead::cash, failures);
    QCoro::Task<std::optional<DeliveryOverviewSnapshot>> overview = deliverySafeOverview(b, failures);

    const QList<bj::object> liveRows = co_await std::move(live);
    std::optional<DeliveryQueueSnapshot> queueSnapshot = co_await std::move(queue);
    const AdminDataPage ridersPage = co_await std::move(riders);
    const AdminDataPage statsPage = co_await std::move(stats);
    const AdminDataPage cashPage = co_await std::move(cash);
    std::optional<DeliveryOverviewSnapshot> overviewSnapshot = co_await std::move(overview);
    // Nothing is applied from a stale load, and m_loading is left alone too, because a newer load
    // may have set it.
    if (!self || !isCurrentLoad(loadGeneration))
        co_return;

    // Live rows and the overview have no counter of their own: only a full load fills them, so the
    // load test above is enough. A failed overview read clears the earlier totals.
    m_liveRows = liveRows;
    m_overview = std::move(overviewSnapshot);
    // Skips the queue if it was reloaded in the meantime. If this load took generation 5 and a
    // filter change raised it to 6, the older snapshot is dropped and the rest of the load still
    // applies.
    if (m_queueGeneration == queueGeneration) {
        m_queueError = queueSnapshot ? std::nullopt : std::optional<QString>(queueFailureText);
        m_queueSnapshot = std::move(queueSnapshot);
        // A queue reload overtaken by this load returns without clearing the flag, so it has to be
        // cleared here.
        m_queue.loading = false;
        applyQueuePeriod();
    }
    if (m_ridersGeneration == ridersGeneration) {
        m_riders.loading = false;
        m_riders.failed = failures->ridersFailed;
        // After a failed read this is the empty page, so the old rows go away. reloadPaged
        // differs: it keeps them when a read fails.
        m_riders.take(ridersPage);
    }
    if (m_riderStatsGeneration == statsGeneration)
        m_riderStatsRows = statsPage.items;
    if (m_cashGeneration == cashGeneration) {
        m_cash.loading = false;
        m_cash.failed = failures->cashFailed;
        m_cash.take(cashPage);
    }
    m_loading = false;
    announce();
    // One toast at most, even when several reads failed; the lists that have failure flags already
    // show their own state.
    if (!failures->texts.isEmpty())
        Q_EMIT toast(failures->texts.constFirst());
}

QCoro::Task<void> DeliveryManagementModel::reloadQueue()
{
    if (m_disposed)
        co_return;
    ++m_queueGeneration;
    const DeliveryQueueSnapshot::CurrencyTest current = currencyTest(m_queueGeneration);
    m_queue.loading = true;
    m_queueError.reset();
    // The old snapshot goes before the announcement, so the new view or rider is not shown with
    // the previous rows. clearPages is not used because it would also reset the page, which
    // applyQueuePeriod needs once the new snapshot arrives.
    m_queueSnapshot.reset();
    m_queue.rows.clear();
    m_queue.totalPages = 0;
    m_queue.total = 0;
    announce();
    bool failed = false;
    try {
        QCoro::Task<DeliveryQueueSnapshot> reading = DeliveryManagementService::instance().queueSnapshot(
            m_loadedBranchId.value_or(QString()), current, m_queueRiderId.value_or(QString()), m_queueView);
        DeliveryQueueSnapshot snapshot = co_await std::move(reading);
        // Tested straight after the await, before any member is written, since the model may be
        // gone or a newer reload may own the queue.
        if (current()) {
            m_queueSnapshot = std::move(snapshot);
            applyQueuePeriod();
        }
    } catch (...) {
        failed = true;
    }
    // An overtaken read leaves the loading flag set, because it now belongs to the newer read.
    if (!current())
        co_return;
    if (failed)
        m_queueError = queueFailureText;
    m_queue.loading = false;
    announce();
}

// Shows a saved rider at once, before the list is read again. False means only that the load has
// changed and the caller should stop; a saved rider without an id, or one not on this page, still
// gives true so that the reload goes ahead.
bool DeliveryManagementModel::applySavedRider(const bj::object &saved, quint64 loadGeneration)
{
    if (!isCurrentLoad(loadGeneration))
        return false;
    const QString id = delivery::rows::text(saved, {"riderId", "id"});
    if (id.isEmpty())
        return true;
    bool replaced = false;
    for (bj::object &row : m_riders.rows) {
        if (delivery::rows::text(row, {"riderId", "id"}) == id) {
            row = saved;
            replaced = true;
        }
    }
    if (replaced)
        announce();
    return true;
}

// Shared by the riders and cash lists. The list and the counter must be members of this model,
// because they are held by reference across the await.
QCoro::Task<void> DeliveryManagementModel::reloadPaged(PagedList &list, quint64 &generation,
                                                       std::function<QCoro::Task<AdminDataPage>()> read)
{
    if (m_disposed)
        co_return;
    // Raised before the test is built, so an earlier read of the same list turns stale and this
    // one is current.
    ++generation;
    // `list` is a member: touched only while the test holds.
    const DeliveryQueueSnapshot::CurrencyTest current = currencyTest(generation);
    list.loading = true;
    list.failed = false;
    announce();
    std::optional<QString> failure;
    try {
        // Called before the first suspension, so it sees the filters and page that were set when
        // the reload was requested.
        QCoro::Task<AdminDataPage> reading = read();
        const AdminDataPage page = co_await std::move(reading);
        if (current())
            list.take(page);
    } catch (...) {
        failure = deliveryModelErrorText(std::current_exception());
    }
    // A stale read also drops its error, so no toast appears for a filter or page the user has
    // already left.
    if (!current())
        co_return;
    if (failure)
        list.failed = true;
    list.loading = false;
    announce();
    if (failure)
        Q_EMIT toast(*failure);
}

QCoro::Task<void> DeliveryManagementModel::reloadRiders()
{
    // Capturing the plain `this` works because reloadPaged calls the function before it first
    // suspends, while the model is still alive. Moving that call behind an await would break this.
    const auto read = [this] {
        const QString branch = m_riderStatusFilter == u"INACTIVE" ? QString() : m_loadedBranchId.value_or(QString());
        return DeliveryManagementService::instance().listRidersPage(riderActiveFilter(), branch, m_riders.page);
    };
    return reloadPaged(m_riders, m_ridersGeneration, read);
}

QCoro::Task<void> DeliveryManagementModel::reloadRiderStats()
{
    if (m_disposed)
        co_return;
    // A counter separate from the riders list lets both reads run side by side for one page change
    // without making each other stale.
    ++m_riderStatsGeneration;
    const DeliveryQueueSnapshot::CurrencyTest current = currencyTest(m_riderStatsGeneration);
    std::optional<QString> failure;
    try {
        QCoro::Task<AdminDataPage> reading = DeliveryManagementService::instance().riderStatsListPage(
            m_loadedBranchId.value_or(QString()), m_riders.page);
        const AdminDataPage page = co_await std::move(reading);
        if (current()) {
            m_riderStatsRows = page.items;
            announce();
        }
    } catch (...) {
        // The earlier stats stay in place on failure; unlike the lists, they have no loading or
        // failed flag to set.
        failure = deliveryModelErrorText(std::current_exception());
    }
    if (failure && current())
        Q_EMIT toast(*failure);
}

QCoro::Task<void> DeliveryManagementModel::reloadCash()
{
    const auto read = [this] {
        return DeliveryManagementService::instance().cashCollectionsPage(
            m_loadedBranchId.value_or(QString()), m_cashRange, m_cashStatus, m_cashRiderId.value_or(QString()),
            m_cash.page);
    };
    return reloadPaged(m_cash, m_cashGeneration, read);
}

void DeliveryManagementModel::selectTab(Tab tab)
{
    if (m_disposed || tab == m_tab)
        return;
    m_tab = tab;
    announce();
    // Only the overview tab triggers a read; the other tabs show the rows already held.
    if (tab == Tab::overview)
        runDetached(loadAll(), "deliveries: full load");
}

void DeliveryManagementModel::turnPage(PagedList &list, int page, List which)
{
    if (m_disposed)
        return;
    // Stored before the reload starts, because the reload takes its page number from the list. The
    // value is not checked here.
    list.page = page;
    switch (which) {
    case List::queue:
        runDetached(reloadQueue(), "deliveries: queue reload");
        break;
    case List::riders:
        // Rider stats are paged by the riders' page number, so both reads must follow a page
        // change together.
        runDetached(reloadRiders(), "deliveries: riders reload");
        runDetached(reloadRiderStats(), "deliveries: rider stats reload");
        break;
    case List::cash:
        runDetached(reloadCash(), "deliveries: cash reload");
        break;
    }
}

void DeliveryManagementModel::selectQueueView(const QString &view)
{
    refilter(m_queueView, view, m_queue, List::queue);
}

void DeliveryManagementModel::selectQueueRider(const std::optional<QString> &riderId)
{
    refilter(m_queueRiderId, riderId, m_queue, List::queue);
}

// Ignored in views without a period. The held snapshot is cut again without a request, starting at
// page 0 because the old page number may lie beyond the end of a shorter period.
void DeliveryManagementModel::selectQueuePeriod(const QString &period)
{
    if (m_disposed || !queueUsesPeriod(m_queueView))
        return;
    m_queuePeriod = period;
    m_queue.page = 0;
    applyQueuePeriod();
    announce();
}

// Pages within the held snapshot, without a request. While the queue is reloading there is no
// snapshot, so the page falls back to 0.
void DeliveryManagementModel::selectQueuePage(int page)
{
    if (m_disposed)
        return;
    m_queue.page = page;
    applyQueuePeriod();
    announce();
}

void DeliveryManagementModel::selectRiderStatusFilter(const QString &filter)
{
    refilter(m_riderStatusFilter, filter, m_riders, List::riders);
}

void DeliveryManagementModel::selectRidersPage(int page)
{
    turnPage(m_riders, page, List::riders);
}

void DeliveryManagementModel::selectCashStatus(const QString &status)
{
    refilter(m_cashStatus, status, m_cash, List::cash);
}

void DeliveryManagementModel::selectCashRange(const QString &range)
{
    refilter(m_cashRange, range, m_cash, List::cash);
}

void DeliveryManagementModel::selectCashRider(const std::optional<QString> &riderId)
{
    refilter(m_cashRiderId, riderId, m_cash, List::cash);
}

void DeliveryManagementModel::selectCashPage(int page)
{
    turnPage(m_cash, page, List::cash);
}

// ---- Assignment actions ----------------------------------------------------------------------

void DeliveryManagementModel::setAssignmentPort(std::shared_ptr<DeliveryAssignmentPort> port)
{
    // Actions already running hold their own pointer to the earlier port and finish on that one.
    m_port = std::move(port);
}

// Awaits an action that is already running and reports its outcome as a toast. Exceptions stop
// here, so callers carry on after a failure as after a success; with no port the outcome is
// silent.
QCoro::Task<void> DeliveryManagementModel::runAction(QCoro::Task<void> action, QString successText)
{
    QPointer<DeliveryManagementModel> self(this);
    const std::shared_ptr<DeliveryAssignmentPort> port = m_port;
    std::optional<QString> failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = deliveryModelErrorText(std::current_exception());
    }
    if (!self || m_disposed || !port)
        co_return;
    if (failure)
        port->showToast(*failure, AppToastType::error);
    else
        port->showToast(successText, AppToastType::success);
}

QCoro::Task<void> DeliveryManagementModel::runActionThenReload(QCoro::Task<void> action, QString successText,
                                                               QCoro::Task<void> (DeliveryManagementModel::*reload)())
{
    QPointer<DeliveryManagementModel> self(this);
    QCoro::Task<void> running = runAction(std::move(action), successText);
    co_await std::move(running);
    if (!self || m_disposed)
        co_return;
    // The reload is passed as a method pointer and called only now, because a QCoro task starts
    // when it is created: a ready-made task would read the list before the write has finished. It
    // also runs after a failed action.
    QCoro::Task<void> reloading = (this->*reload)();
    co_await std::move(reloading);
}

// True tells the caller to stop: the order was opened as a marketplace order, the lookup failed,
// or there is no longer a screen to work with. False means an ordinary order that the caller
// should handle itself.
QCoro::Task<bool> DeliveryManagementModel::openMarketplaceDelivery(bj::object row)
{
    QPointer<DeliveryManagementModel> self(this);
    const std::shared_ptr<DeliveryAssignmentPort> port = m_port;
    std::optional<QString> marketplaceId = marketplaceOrderId(row);
    const std::optional<TenantCapabilities> capabilities = TenantCapabilitiesService::instance().current();
    // The row's own marketplace id wins. The lookup is made only when the tenant's capabilities
    // are known and include the marketplace; with unknown capabilities the order counts as
    // ordinary.
    if (!marketplaceId && capabilities && capabilities->marketplaceEnabled) {
        std::optional<QString> failure;
        try {
            QCoro::Task<std::optional<QString>> lookup
                = MarketplaceDeliveryService::instance().parentOrderIdForBranch(deliveryRowOrderId(row));
            marketplaceId = co_await std::move(lookup);
        } catch (...) {
            failure = deliveryModelErrorText(std::current_exception());
        }
        if (failure) {
            if (self && !m_disposed && port)
                port->showSensitiveSnackBar(*failure);
            // A failed lookup leaves the kind of order unknown, so the ordinary action is stopped
            // rather than tried.
            co_return true;
        }
    }
    if (!self || m_disposed || !port)
        co_return true;
    if (!marketplaceId)
        co_return false;
    QCoro::Task<void> opening = port->openMarketplaceOrder(*marketplaceId);
    co_await std::move(opening);
    // The order may have changed while it was open, so everything is read again after it closes.
    if (self && !m_disposed) {
        QCoro::Task<void> reloading = loadAll();
        co_await std::move(reloading);
    }
    co_return true;
}

// Uses the row's own branch and falls back to the loaded one. nullopt covers a missing branch, a
// missing port and a closed picker alike, and the caller stops in each case.
QCoro::Task<std::optional<QString>> DeliveryManagementModel::pickEligibleRider(bj::object row)
{
    const std::shared_ptr<DeliveryAssignmentPort> port = m_port;
    if (!port || m_disposed)
        co_return std::nullopt;
    QString branchId = delivery::rows::text(row, {"branchId"});
    if (branchId.isEmpty())
        branchId = m_loadedBranchId.value_or(QString()).trimmed();
    if (branchId.isEmpty()) {
        port->showToast(noBranchForRidersText, AppToastType::error);
        co_return std::nullopt;
    }
    const QString number = deliveryRowOrderNumber(row);
    // Number 1234 becomes "#1234"; without a number the label stays empty instead of a lone "#".
    const QString label = number.isEmpty() ? QString() : u'#' + number;
    const QString orderId = deliveryRowOrderId(row);
    // Captures copies because the picker calls it later. The lambda only returns the service's
    // task and is not itself a coroutine; if it were, its captures could be gone when it resumed.
    DeliveryAssignmentPort::RowsLoader loader = [branchId, orderId]() -> QCoro::Task<QList<bj::object>> {
        return DeliveryManagementService::instance().eligibleRiders(branchId, orderId);
    };
    QCoro::Task<std::optional<QString>> picking = port->pickRider(std::move(loader), label);
    std::optional<QString> riderId = co_await std::move(picking);
    co_return riderId;
}

// The common path for assigning, reassigning and unassigning: marketplace check, rider, reason,
// request, queue reload. Each step may wait on the user, so the model is tested again after each
// await.
QCoro::Task<void> DeliveryManagementModel::runOrderAction(bj::object row, bool picksRider, QString reasonTitle,
                                                          OrderRequest send, QString successText)
{
    QPointer<DeliveryManagementModel> self(this);
    const std::shared_ptr<DeliveryAssignmentPort> port = m_port;
    QCoro::Task<bool> checking = openMarketplaceDelivery(row);
    const bool takenOver = co_await std::move(checking);
    if (takenOver || !self || m_disposed || !port)
        co_return;
    std::optional<QString> riderId;
    if (picksRider) {
        QCoro::Task<std::optional<QString>> picking = pickEligibleRider(row);
        riderId = co_await std::move(picking);
        // No rider means the choice was given up, so nothing is sent.
        if (!riderId || !self || m_disposed)
            co_return;
    }
    std::optional<QString> reason;
    // An empty title skips the prompt, as assignOrder does. When it is shown, only a missing
    // answer cancels; an empty text counts as a reason and is sent.
    if (!reasonTitle.isEmpty()) {
        QCoro::Task<std::optional<QString>> prompting = port->promptReason(reasonTitle);
        reason = co_await std::move(prompting);
        if (!reason || !self || m_disposed)
            co_return;
    }
    // An empty id would put an empty segment into the path.
    const QString orderId = deliveryRowOrderId(row);
    if (orderId.isEmpty())
        co_return;
    // The request starts with this call, so it must come after the last question to the user.
    QCoro::Task<bj::object> sending = send(orderId, riderId.value_or(QString()), reason.value_or(QString()));
    QCoro::Task<void> running = runActionThenReload(deliveryIgnoreAnswer(std::move(sending)), successText,
                                                    &DeliveryManagementModel::reloadQueue);
    co_await std::move(running);
}

QCoro::Task<void> DeliveryManagementModel::assignOrder(bj::object row)
{
    // The service takes a list of orders, here with one entry. The reason parameter is unused but
    // keeps the signature that runOrderAction calls.
    const auto send = [](QString orderId, QString riderId, QString) { return DeliveryManagementService::instance().assignDeliveries({orderId}, riderId); };
    return runOrderAction(std::move(row), true, QString(), send, QStringLiteral("Order assigned."));
}

QCoro::Task<void> DeliveryManagementModel::reassignOrder(bj::object row)
{
    // The service wants the reason before the rider, the reverse of this lambda's own order. Both
    // are strings, so the compiler would not notice a swap.
    const auto send = [](QString orderId, QString riderId, QString reason) { return DeliveryManagementService::instance().reassignOrder(orderId, reason, riderId); };
    return runOrderAction(std::move(row), true, QStringLiteral("Reassign order"), send, QStringLiteral("Order reassigned."));
}

QCoro::Task<void> DeliveryManagementModel::unassignOrder(bj::object row)
{
    const auto send = [](QString orderId, QString, QString reason) { return DeliveryManagementService::instance().unassignOrder(orderId, reason); };
    return runOrderAction(std::move(row), false, QStringLiteral("Unassign order"), send, QStringLiteral("Order unassigned."));
}

QCoro::Task<void> DeliveryManagementModel::showHistory(bj::object row)
{
    const std::shared_ptr<DeliveryAssignmentPort> port = m_port;
    const QString orderId = deliveryRowOrderId(row);
    if (orderId.isEmpty() || !port || m_disposed)
        co_return;
    DeliveryAssignmentPort::HistorySheet sheet;
    const QString number = deliveryRowOrderNumber(row);
    // Falls back to the order id, so the sheet has a label even when the row carries no number.
    sheet.orderLabel = number.isEmpty() ? orderId : number;
    sheet.rowRiderId = delivery::rows::text(row, {"riderId"});
    sheet.rowRiderName = delivery::rows::text(row, {"riderName"});
    // A copy of the riders page held now; later reloads do not change an open sheet.
    sheet.riderRows = m_riders.rows;
    sheet.loader = [orderId]() -> QCoro::Task<QList<bj::object>> {
        return DeliveryManagementService::instance().history(orderId);
    };
    QCoro::Task<void> showing = port->showHistory(std::move(sheet));
    co_await std::move(showing);
}

// ---- Rider actions -----------------------------------------------------------------------------

QList<bj::object> DeliveryManagementModel::fleetRows() const
{
    // Merged anew on each call from the live map, stats and directory rows, so it follows
    // whichever of the three was reloaded last.
    return delivery::fleet::mergeDirectoryRows(m_liveRows, m_riderStatsRows, m_riders.rows);
}

QCoro::Task<void> DeliveryManagementModel::openRiderDay(bj::object row, bool onRoute)
{
    const std::shared_ptr<DeliveryAssignmentPort> port = m_port;
    const QString riderId = delivery::fleet::riderId(row);
    if (riderId.isEmpty() || !port || m_disposed)
        co_return;
    DeliveryAssignmentPort::RiderDay day{riderId, m_loadedBranchId, QStringLiteral("TODAY"), onRoute};
    QCoro::Task<void> opening = port->openRiderDay(std::move(day));
    co_await std::move(opening);
}

QCoro::Task<void> DeliveryManagementModel::showRiderDetails(bj::object row)
{
    return openRiderDay(std::move(row), false);
}

QCoro::Task<void> DeliveryManagementModel::showRoute(bj::object row)
{
    return openRiderDay(std::move(row), true);
}

QCoro::Task<void> DeliveryManagementModel::showRiderForm(std::optional<bj::object> rider)
{
    QPointer<DeliveryManagementModel> self(this);
    const std::shared_ptr<DeliveryAssignmentPort> port = m_port;
    if (!port || m_disposed)
        co_return;
    const std::optional<QString> branchId = BranchService::instance().selectedBranchIdForApi();
    // Taken before the form opens. If another load starts or the branch changes meanwhile,
    // applySavedRider refuses the saved row and the riders reload is skipped.
    const quint64 generation = m_loadGeneration;
    QCoro::Task<std::optional<bj::object>> opening = port->openRiderForm(std::move(rider), branchId);
    const std::optional<bj::object> saved = co_await std::move(opening);
    if (!self || m_disposed || !saved)
        co_return;
    if (!applySavedRider(*saved, generation))
        co_return;
    // The row is replaced first for a quick display; the reload then settles whether the rider
    // still belongs on this page and under this filter.
    QCoro::Task<void> reloading = reloadRiders();
    co_await std::move(reloading);
}

QCoro::Task<void> DeliveryManagementModel::deactivateRider(bj::object row)
{
    QPointer<DeliveryManagementModel> self(this);
    const std::shared_ptr<DeliveryAssignmentPort> port = m_port;
    const QString riderId = delivery::fleet::riderId(row);
    if (riderId.isEmpty() || !port || m_disposed)
        co_return;
    QCoro::Task<bool> asking = port->confirmDeactivation(delivery::fleet::confirmationText(row));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || m_disposed)
        co_return;
    // Created only after the confirmation, because creating the task already sends the request.
    QCoro::Task<void> sending = DeliveryManagementService::instance().deactivateRider(riderId);
    QCoro::Task<void> running = runActionThenReload(deliveryIgnoreVoid(std::move(sending)),
                                                    QStringLiteral("Rider deactivated."), &DeliveryManagementModel::reloadRiders);
    co_await std::move(running);
}

QCoro::Task<void> DeliveryManagementModel::reactivateRider(bj::object row)
{
    // Unlike deactivation, this asks nothing and does not need a port; without one the rider is
    // still reactivated, only without a toast.
    const QString riderId = delivery::fleet::riderId(row);
    if (riderId.isEmpty() || m_disposed)
        co_return;
    const QString branchId = m_loadedBranchId.value_or(QString()).trimmed();
    const QStringList rowBranchIds = RiderFormModel::branchIdsFrom(row);
    std::optional<QStringList> reach;
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // Only a tenant owner gets an unset reach, which means no limit. A missing profile is treated
    // as limited, so the branch write then names only branches in the service's list, plus the
    // loaded one.
    if (!profile || profile->role() != AdminRole::tenantOwner) {
        reach.emplace();
        for (const Branch &branch : BranchService::instance().branches())
            reach->append(branch.id().trimmed());
    }
    QCoro::Task<void> running = runActionThenReload(deliveryReactivate(riderId, branchId, rowBranchIds, reach),
                                                    QStringLiteral("Rider reactivated."), &DeliveryManagementModel::reloadRiders);
    co_await std::move(running);
}

// ---- Cash settlement ---------------------------------------------------------------------------

QCoro::Task<void> DeliveryManagementModel::settleCashCollection(bj::object row)
{
    QPointer<DeliveryManagementModel> self(this);
    const std::shared_ptr<DeliveryAssignmentPort> port = m_port;
    if (!port || m_disposed)
        co_return;
    const QString riderId = delivery::rows::text(row, {"riderId", "id"});
    const QString branchId = delivery::rows::text(row, {"branchId"});
    // Copied now, so the sheet keeps listing orders for the range the user saw even if the filter
    // changes while it is open.
    const QString period = m_cashRange;
    // Both ids must come from the row. There is no fallback to the loaded branch, as
    // pickEligibleRider has, because the settlement would then be booked on a branch the record
    // does not name.
    if (riderId.isEmpty() || branchId.isEmpty()) {
        port->showToast(cashRecordMissingText, AppToastType::error);
        co_return;
    }
    DeliveryAssignmentPort::CashSettlementSheet sheet;
    sheet.riderName = delivery::cash::riderName(row);
    sheet.branchLabel = delivery::cash::branchLabel(row, RestaurantBrandService::instance().brands());
    sheet.loader = [branchId, period, riderId]() -> QCoro::Task<QList<CashSettlementOrder>> {
        return delivery::cash::loadPendingOrders(branchId, period, riderId);
    };
    // Sends the amount, note and orders chosen in the sheet with the row's branch and rider, so
    // the sheet does not need to know either id.
    sheet.submit = [branchId, riderId](CashSettlementRequest request) -> QCoro::Task<void> {
        return deliverySettle(branchId, riderId, std::move(request));
    };
    QCoro::Task<bool> settling = port->settleCash(std::move(sheet));
    const bool recorded = co_await std::move(settling);
    if (!self || m_disposed)
        co_return;
    if (recorded)
        port->showToast(QStringLiteral("Cash settlement recorded."), AppToastType::info);
    // Runs even when no settlement was recorded. A full load is used because it renews the cash
    // list and the overview totals together.
    QCoro::Task<void> reloading = loadAll();
    co_await std::move(reloading);
}
