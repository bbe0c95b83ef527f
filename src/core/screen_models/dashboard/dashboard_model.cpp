/*
 * Loads the dashboard's summary and its cards' rows, and decides which answer may reach the
 * screen. The page model and the cards take the same road: show what a process-wide cache holds
 * for the branch and order view, ask for an access token, fetch, then store and show the answer if
 * no newer request has overtaken it. DashboardCardState owns that road for the cards, and its
 * subclasses supply the key, the cache, the request and the conversion of rows. The model settles
 * the branch and reloads on a timer, so its start() must run before the timer or the branch
 * signals have any effect.
 */
#include "screen_models/dashboard/dashboard_model.h"

#include "api/admin_api_core.h"
#include "api/dashboard_api_handler.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/business_clock.h"
#include "utils/async/detached.h"

#include <QTimer>

namespace {

// Process-wide, never cleared: the last summary per "branch|order view" and when it came.
QHash<QString, bj::object> &dashboardSummaryCache()
{
    static QHash<QString, bj::object> cache;
    return cache;
}

QHash<QString, QDateTime> &dashboardSummaryCacheAt()
{
    static QHash<QString, QDateTime> at;
    return at;
}

// An absent selection and a blank one both come out as an empty string, which the callers read as
// "no branch known".
QString dashboardSelectedBranch()
{
    return BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
}

QDateTime dashboardLocalNow()
{
    return Clock::instance().nowDateTime().toLocalTime();
}

} // namespace

// ---- Dashboard ----------------------------------------------------------------------------

DashboardModel::DashboardModel(QObject *parent)
    : QObject(parent)
{
}

DashboardModel::~DashboardModel() = default;

// Summaries and their times are cleared together, since isSummaryCacheFresh looks at the times
// alone and would otherwise vouch for a summary that is gone.
void DashboardModel::clearCacheForTesting()
{
    dashboardSummaryCache().clear();
    dashboardSummaryCacheAt().clear();
}

bool DashboardModel::isSummaryCacheFresh(const QString &key) const
{
    const auto at = dashboardSummaryCacheAt().constFind(key);
    if (at == dashboardSummaryCacheAt().constEnd())
        return false;
    // An age of exactly 120 s still counts as fresh, 121 s does not. A key with no recorded time
    // was already answered with false.
    return at->secsTo(dashboardLocalNow()) <= cacheFreshFor.count();
}

void DashboardModel::start()
{
    BranchService &branches = BranchService::instance();
    m_branches = branches.branches();
    m_branchId = dashboardSelectedBranch();
    if (!m_branchId.isEmpty()) {
        const auto cached = dashboardSummaryCache().constFind(DashboardSummary::cacheKey(m_branchId, m_orderView));
        if (cached != dashboardSummaryCache().constEnd()) {
            m_summary = *cached;
            m_loading = false;
        }
        // Scheduled even after a cache hit, because a cached summary only fills the wait.
        // followBranches below finds m_branchId equal to the selection and so does not take this
        // for a move.
        loadAfterFrame();
    }
    connect(&branches, &BranchService::branchesPublished, this, [this](const QList<Branch> &list) {
        m_branches = list;
        followBranches(m_branches);
    });
    // The signal brings no list, so the last published one, kept in m_branches, is searched again.
    connect(&branches, &BranchService::selectionChanges, this, [this] { followBranches(m_branches); });
    m_refreshTimer = Clock::instance().createTimer(this);
    connect(m_refreshTimer, &AppTimer::timeout, this, [this] {
        // Stamped on every tick, because setCovered works out the rest of the cycle from this
        // moment.
        m_reloadCycleStartMs = Clock::instance().monotonicMs();
        // A shortened first cycle after the page came back on top; the period again after it.
        if (m_refreshTimer->interval() != refreshInterval)
            m_refreshTimer->start(refreshInterval);
        // No placeholders on a periodic reload: the figures on screen stay until the answer
        // replaces them.
        QCoro::Task<void> tick = loadSummary(false);
        runDetached(std::move(tick), "dashboard summary");
    });
    // Set even when the page is already covered. The timer then stays off, and setCovered(false)
    // counts the first period from here.
    m_reloadCycleStartMs = Clock::instance().monotonicMs();
    if (!m_covered)
        m_refreshTimer->start(refreshInterval);
    // Emits the first changed(), which also announces any cached summary put in place above. It
    // picks a branch too if none was selected but the list is already known.
    followBranches(m_branches);
    branches.branchesStream();
}

void DashboardModel::dispose()
{
    // The flag does what stopping the timer cannot: isCurrent turns false for requests still out,
    // and deferred loads and branch signals return early.
    m_disposed = true;
    if (m_refreshTimer)
        m_refreshTimer->stop();
}

void DashboardModel::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    // Recorded before the timer is checked, so a call made ahead of start() is still honoured
    // there.
    m_covered = covered;
    if (m_disposed || !m_refreshTimer)
        return;
    if (covered) {
        m_refreshTimer->stop();
        return;
    }
    const qint64 period = std::chrono::milliseconds(refreshInterval).count();
    // With a 20 s period, a page uncovered 12 s after the last tick gets a timer of 8 s; uncovered
    // after 35 s, it loads at once and begins a new period. The start mark is left alone in the
    // first case, so covering the page again still counts from the same tick.
    const qint64 elapsed = Clock::instance().monotonicMs() - m_reloadCycleStartMs;
    if (elapsed < period) {
        // Not due yet: the cycle goes on where it stopped.
        m_refreshTimer->start(std::chrono::milliseconds(period - elapsed));
        return;
    }
    m_reloadCycleStartMs = Clock::instance().monotonicMs();
    m_refreshTimer->start(refreshInterval);
    QCoro::Task<void> load = loadSummary(false);
    runDetached(std::move(load), "dashboard summary");
}

void DashboardModel::loadAfterFrame()
{
    // A zero timeout runs once control is back in the event loop, after the caller has finished
    // setting its state. Passing this as context cancels the call if the model is destroyed first.
    // Whether the summary is empty is read then, not now.
    QTimer::singleShot(0, this, [this] {
        if (m_disposed)
            return;
        QCoro::Task<void> load = loadSummary(m_summary.empty());
        runDetached(std::move(load), "dashboard summary");
    });
}

// Uses a cached summary whatever its age. On a miss, clearWhenMissing drops figures that belong to
// another scope; without it nothing changes. Emits no signal, so callers must emit changed()
// themselves.
void DashboardModel::showCachedOrLoading(const QString &key, bool clearWhenMissing)
{
    const auto cached = dashboardSummaryCache().constFind(key);
    if (cached != dashboardSummaryCache().constEnd()) {
        m_summary = *cached;
        m_loading = false;
    } else if (clearWhenMissing) {
        m_summary = {};
        m_loading = true;
    }
}

void DashboardModel::followBranches(const QList<Branch> &branches)
{
    if (m_disposed)
        return;
    bool scopeMoved = false;
    const QString selected = dashboardSelectedBranch();
    // An empty selection leaves the current branch in place instead of clearing the page.
    if (!selected.isEmpty() && selected != m_branchId.trimmed()) {
        m_branchId = selected;
        showCachedOrLoading(DashboardSummary::cacheKey(m_branchId, m_orderView), true);
        scopeMoved = true;
        loadAfterFrame();
    }
    if (!m_branchId.isEmpty()) {
        // Reset first, so a branch that has left the list does not linger as the selected one.
        m_selectedBranch.reset();
        for (const Branch &branch : branches) {
            if (branch.id() == m_branchId) {
                m_selectedBranch = branch;
                break;
            }
        }
    }
    // Also reached when m_branchId is set but not in the list, as the search above then leaves
    // m_selectedBranch empty. An empty list changes nothing, and a later publication gets here
    // again.
    if (!m_selectedBranch && !branches.isEmpty()) {
        // Nothing chosen yet: the first branch becomes the console's selection.
        const Branch first = branches.first();
        m_selectedBranch = first;
        m_branchId = first.id().trimmed();
        BranchService::instance().setSelectedBranchId(first.id());
        BranchService::instance().setSelectedBranchIdForApi(m_branchId);
        if (m_summary.empty())
            showCachedOrLoading(DashboardSummary::cacheKey(m_branchId, m_orderView), false);
        scopeMoved = true;
        loadAfterFrame();
    }
    if (scopeMoved)
        Q_EMIT scopeChanged();
    Q_EMIT changed();
}

void DashboardModel::selectOrderView(const QString &code)
{
    if (code == m_orderView || m_disposed)
        return;
    m_orderView = code;
    // Must follow the change of m_orderView, which is part of the key. On a miss the old view's
    // figures go and m_loading is set here, so the load below has no need to announce it again.
    showCachedOrLoading(DashboardSummary::cacheKey(m_branchId, m_orderView), true);
    Q_EMIT scopeChanged();
    Q_EMIT changed();
    QCoro::Task<void> load = loadSummary(m_summary.empty());
    runDetached(std::move(load), "dashboard summary");
}

// The sequence number rules out requests overtaken by a newer one. The branch and order view are
// compared as well because a change of branch defers its own load, so for a while the old request
// still has the latest number.
bool DashboardModel::isCurrent(quint64 seq, const QString &branchId, const QString &orderView) const
{
    return !m_disposed && seq == m_summaryRequestSeq && branchId == m_branchId.trimmed()
        && branchId == dashboardSelectedBranch() && orderView == m_orderView;
}

QCoro::Task<void> DashboardModel::loadSummary(bool showLoading)
{
    // The scope is copied before the first co_await, since the members can change while the
    // coroutine is suspended. Without a branch it returns before taking a number, so a request
    // already out is not overtaken.
    const QString branchId = m_branchId.trimmed();
    if (branchId.isEmpty())
        co_return;
    const quint64 seq = ++m_summaryRequestSeq;
    const QString orderView = m_orderView;
    const QString key = DashboardSummary::cacheKey(branchId, orderView);
    if (showLoading && m_summary.empty() && !m_loading) {
        m_loading = true;
        Q_EMIT changed();
    }
    // The model may be deleted during an await, so self is tested before isCurrent, which reads
    // members, after each resumption.
    QPointer<DashboardModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self || !isCurrent(seq, branchId, orderView))
            co_return;
        // Thrown so that a missing or blank token takes the same way out as a failed request,
        // through the catch below.
        if (!token || token->trimmed().isEmpty())
            throw AdminApiException(QStringLiteral("You are signed out."));
        QCoro::Task<bj::object> fetch = DashboardApiHandler::instance().fetchDashboardSummary(*token, branchId, orderView);
        const bj::object answer = co_await std::move(fetch);
        if (!self || !isCurrent(seq, branchId, orderView))
            co_return;
        // Only a current answer gets this far, so an overtaken one is neither shown nor cached.
        dashboardSummaryCache().insert(key, answer);
        dashboardSummaryCacheAt().insert(key, dashboardLocalNow());
        m_summary = answer;
        m_loading = false;
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure of an overtaken request is dropped too: no signal, and m_loading is left to the
    // newer request.
    if (!self || !isCurrent(seq, branchId, orderView))
        co_return;
    Q_EMIT loadFailed(failure);
    // Falls back on the last good summary for this key. If there is none, m_summary stays as it
    // was.
    const auto cached = dashboardSummaryCache().constFind(key);
    if (cached != dashboardSummaryCache().constEnd())
        m_summary = *cached;
    m_loading = false;
    Q_EMIT changed();
}

// ---- Cards --------------------------------------------------------------------------------

DashboardCardState::DashboardCardState(QObject *parent)
    : QObject(parent)
{
}

QString DashboardCardState::effectiveBranch() const
{
    // A branch that was given but is blank yields an empty string and does not fall back on the
    // selection; only an absent one does.
    if (m_branchId)
        return m_branchId->trimmed();
    return dashboardSelectedBranch();
}

void DashboardCardState::start(std::optional<QString> branchId, const QString &orderView)
{
    m_branchId = std::move(branchId);
    m_orderView = orderView;
    const QString branch = effectiveBranch();
    const bool cached = !branch.isEmpty() && hasCached(cacheKeyFor(branch, m_range));
    QCoro::Task<void> task = load(!cached);
    runDetached(std::move(task), "dashboard card");
}

void DashboardCardState::setInputs(std::optional<QString> branchId, const QString &orderView)
{
    // Compares the inputs as given: going from no branch to the id of the selected branch counts
    // as a change, although effectiveBranch() stays the same.
    if (branchId == m_branchId && orderView == m_orderView)
        return;
    m_branchId = std::move(branchId);
    m_orderView = orderView;
    // The hook runs before the value is replaced, so a subclass can drop what refers to the old
    // one, such as a slice index.
    inputsChanging();
    const QString branch = effectiveBranch();
    const QString key = cacheKeyFor(branch, m_range);
    const bool cached = !branch.isEmpty() && hasCached(key);
    if (cached) {
        showCached(key);
        m_loading = false;
    } else {
        // Cleared before changed() goes out, so figures of the old branch or view are not shown
        // under the new inputs.
        clearValue();
        m_loading = true;
    }
    Q_EMIT changed();
    QCoro::Task<void> task = load(!cached);
    runDetached(std::move(task), "dashboard card");
}

void DashboardCardState::selectRange(RevenueRange range)
{
    if (range == m_range)
        return;
    // Unlike setInputs, a miss does not clear the value here: the old range's result stays in
    // place with isLoading() true until an answer replaces it or a failure clears it.
    m_range = range;
    rangeChanging();
    const QString branch = effectiveBranch();
    const bool cached = !branch.isEmpty() && hasCached(cacheKeyFor(branch, m_range));
    QCoro::Task<void> task = load(!cached);
    runDetached(std::move(task), "dashboard card");
}

QCoro::Task<void> DashboardCardState::load(bool showPlaceholder)
{
    // Raised before anything else, even when no branch is known, so that every request already out
    // fails its generation check on resuming.
    const quint64 generation = ++m_generation;
    const RevenueRange range = m_range;
    const QString orderView = m_orderView;
    const QString branch = effectiveBranch();
    if (branch.isEmpty()) {
        // Nothing is asked until a branch is known.
        m_loading = true;
        Q_EMIT changed();
        co_return;
    }
    const QString key = cacheKeyFor(branch, range);
    if (hasCached(key)) {
        showCached(key);
        m_hasLoaded = true;
        m_loading = false;
    } else {
        m_loading = showPlaceholder;
    }
    // Emitted before the first await, so a cached value or the placeholder shows while the request
    // is out.
    Q_EMIT changed();

    QPointer<DashboardCardState> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self || generation != m_generation)
            co_return;
        if (!token || token->trimmed().isEmpty())
            throw AdminApiException(QStringLiteral("You are signed out."));
        // The period comes from the range copied at the start, as the key does, so the answer is
        // stored under the range it was asked for.
        QCoro::Task<QList<bj::object>> request = fetch(*token, branch, orderView, DashboardRevenue::info(range).period);
        const QList<bj::object> rows = co_await std::move(request);
        if (!self || generation != m_generation)
            co_return;
        storeAndShow(key, rows);
        m_loading = false;
        m_hasLoaded = true;
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    Q_EMIT loadFailed(failure);
    // m_loading is still true only when there was no cached value and a placeholder was asked for.
    // After a cache hit it is false, and the cached value survives the failure.
    if (m_loading)
        clearValue();
    m_loading = false;
    // Set after a failure as well, so hasLoaded() tells that a load has ended, not that there is
    // data.
    m_hasLoaded = true;
    Q_EMIT changed();
}

// ---- Revenue card -------------------------------------------------------------------------

namespace {

QHash<QString, RevenueResult> &revenueCardCache()
{
    static QHash<QString, RevenueResult> cache;
    return cache;
}

QHash<QString, SalesByCategoryResult> &salesCardCache()
{
    static QHash<QString, SalesByCategoryResult> cache;
    return cache;
}

QHash<QString, QList<TopSellerRow>> &sellersCardCache()
{
    static QHash<QString, QList<TopSellerRow>> cache;
    return cache;
}

} // namespace

void RevenueCardState::clearCacheForTesting()
{
    revenueCardCache().clear();
}

QString RevenueCardState::cacheKeyFor(const QString &branch, RevenueRange range) const
{
    // The business's date is part of the key: a new day starts without cached charts.
    return DashboardRevenue::cacheKey(branch, orderView(), range, BusinessClock::now(branch).date());
}

bool RevenueCardState::hasCached(const QString &key) const
{
    return revenueCardCache().contains(key);
}

// Call only after hasCached(key): for a missing key value() returns an empty result, which would
// pass as a loaded one.
void RevenueCardState::showCached(const QString &key)
{
    m_result = revenueCardCache().value(key);
}

QCoro::Task<QList<bj::object>> RevenueCardState::fetch(QString token, QString branch, QString orderView,
                                                       QString period)
{
    return DashboardApiHandler::instance().fetchRevenueHeatmap(std::move(token), std::move(branch),
                                                               std::move(orderView), std::move(period));
}

void RevenueCardState::storeAndShow(const QString &key, const QList<bj::object> &rows)
{
    // range() is still the range the rows were asked for, since selectRange begins a new load and
    // load() drops answers of older generations before calling this.
    const RevenueResult result = DashboardRevenue::buildResult(range(), rows, BusinessClock::now(effectiveBranch()));
    revenueCardCache().insert(key, result);
    m_result = result;
}

// ---- Sales by category --------------------------------------------------------------------

void SalesByCategoryState::clearCacheForTesting()
{
    salesCardCache().clear();
}

void SalesByCategoryState::setSelectedSlice(int index)
{
    const int count = m_result ? int(m_result->rows.size()) : 0;
    // With 4 rows, 3 is kept while 4 becomes -1. Before a result exists the count is 0, so every
    // index becomes -1.
    const int next = index >= 0 && index < count ? index : -1;
    if (next == m_selectedSlice)
        return;
    m_selectedSlice = next;
    Q_EMIT changed();
}

QString SalesByCategoryState::cacheKeyFor(const QString &branch, RevenueRange range) const
{
    // No date in this key, unlike the revenue card's, so a cached answer can outlast midnight and
    // is shown until the fetch that follows replaces it.
    return DashboardInsights::cacheKey(branch, orderView(), range);
}

bool SalesByCategoryState::hasCached(const QString &key) const
{
    return salesCardCache().contains(key);
}

void SalesByCategoryState::showCached(const QString &key)
{
    m_result = salesCardCache().value(key);
}

QCoro::Task<QList<bj::object>> SalesByCategoryState::fetch(QString token, QString branch, QString orderView,
                                                           QString period)
{
    return DashboardApiHandler::instance().fetchSalesByCategory(std::move(token), std::move(branch),
                                                                std::move(orderView), std::move(period));
}

void SalesByCategoryState::storeAndShow(const QString &key, const QList<bj::object> &rows)
{
    const SalesByCategoryResult result = DashboardInsights::buildSalesByCategory(rows);
    salesCardCache().insert(key, result);
    m_result = result;
    // A reload may bring fewer rows: slice 4 is dropped when only 3 come back. An index that still
    // fits is kept.
    if (m_selectedSlice >= result.rows.size())
        m_selectedSlice = -1;
}

// ---- Top sellers --------------------------------------------------------------------------

void TopSellersState::clearCacheForTesting()
{
    sellersCardCache().clear();
}

QString TopSellersState::cacheKeyFor(const QString &branch, RevenueRange range) const
{
    return DashboardInsights::cacheKey(branch, orderView(), range);
}

bool TopSellersState::hasCached(const QString &key) const
{
    return sellersCardCache().contains(key);
}

void TopSellersState::showCached(const QString &key)
{
    m_rows = sellersCardCache().value(key);
}

QCoro::Task<QList<bj::object>> TopSellersState::fetch(QString token, QString branch, QString orderView,
                                                      QString period)
{
    return DashboardApiHandler::instance().fetchTopSellers(std::move(token), std::move(branch), std::move(orderView),
                                                           std::move(period));
}

void TopSellersState::storeAndShow(const QString &key, const QList<bj::object> &rows)
{
    // Cached after the cut to ten rows, so a cache hit shows the same list as the answer did.
    const QList<TopSellerRow> sellers = DashboardInsights::buildTopSellers(rows);
    sellersCardCache().insert(key, sellers);
    m_rows = sellers;
}
