/*
 * Turns the analytics question (filter, section, bucket, dimension, catalog choice, paging and
 * sorting) into requests and keeps one load state per endpoint. The choice methods store their
 * value and then go through load(), which builds a query and a key, tries the cache, and otherwise
 * awaits the service. After that await an answer counts only if the generation, the endpoint's
 * request number and the account are still the same. Filter changes, pauses, session changes and
 * disposal raise the generation, so they overtake all running loads at once. A suspended
 * controller loads nothing until resume() is called.
 */
#include "screen_models/advanced_analytics/advanced_analytics_controller.h"

#include "platform/clock.h"
#include "utils/async/detached.h"

#include <algorithm>
#include <vector>

AdvancedAnalyticsController::AdvancedAnalyticsController(bool branchRequired, QObject *parent)
    : QObject(parent), m_branchRequired(branchRequired), m_service(new AdvancedAnalyticsService(this)), m_account(AdvancedAnalyticsService::currentIdentity())
{
    // Any revision change of the session drops the loaded data, even if the identity turns out to
    // be the same.
    m_revisionConnection = connect(&AdvancedAnalyticsService::instance(),
                                   &AdvancedAnalyticsService::sessionRevisionChanged, this,
                                   [this] { sessionChanged(); });
}

AdvancedAnalyticsController::~AdvancedAnalyticsController()
{
    dispose();
}

// The order matters to meta(), which takes the first endpoint here that has an answer.
// loadSection() splits the overview list into two steps of its own, so an endpoint added to that
// section must be added there too.
QList<AnalyticsEndpoint> AdvancedAnalyticsController::endpoints(AnalyticsSection section)
{
    switch (section) {
    case AnalyticsSection::overview:
        return {AnalyticsEndpoint::summary, AnalyticsEndpoint::revenueTrend, AnalyticsEndpoint::breakdown,
                AnalyticsEndpoint::heatmap};
    case AnalyticsSection::sales:
        return {AnalyticsEndpoint::items, AnalyticsEndpoint::categories, AnalyticsEndpoint::catalogTrend};
    case AnalyticsSection::customers:
        return {AnalyticsEndpoint::customers};
    case AnalyticsSection::operations:
        return {AnalyticsEndpoint::operations};
    }
    return {};
}

AnalyticsLoadState AdvancedAnalyticsController::state(AnalyticsEndpoint endpoint) const
{
    return m_states.value(endpoint);
}

// Prefers an answer of the selected section. m_lastMeta bridges the gap after setFilter() has
// cleared the states, so the time zone stays known while the new answers load.
std::optional<AnalyticsMeta> AdvancedAnalyticsController::meta() const
{
    for (AnalyticsEndpoint endpoint : endpoints(m_section)) {
        const auto it = m_states.constFind(endpoint);
        if (it != m_states.constEnd() && it->response)
            return it->response->meta;
    }
    return m_lastMeta;
}

// A value means the filter is invalid, and load() and loadSection() then send nothing. Until a
// first answer has brought a time zone, the filter is checked without a current day.
std::optional<QString> AdvancedAnalyticsController::validation() const
{
    std::optional<QDate> today;
    if (const std::optional<AnalyticsMeta> known = meta())
        today = analyticsToday(known->timezone);
    return m_filter.validate(m_branchRequired, today);
}

bool AdvancedAnalyticsController::loading() const
{
    return std::any_of(m_states.cbegin(), m_states.cend(), [](const AnalyticsLoadState &s) { return s.loading; });
}

// m_account is set once, at construction. After a change of account this stays false while the
// other account is signed in, and resume() alone cannot bring the data back.
bool AdvancedAnalyticsController::hasAccess() const
{
    return AdvancedAnalyticsService::currentIdentity() == m_account;
}

// Only choices that affect an endpoint go into its query. A new sort order therefore changes the
// key of the item list but leaves the cached trend usable.
OrderedMap<QString, QString> AdvancedAnalyticsController::query(AnalyticsEndpoint endpoint) const
{
    OrderedMap<QString, QString> result = m_filter.toQuery();
    if (endpoint == AnalyticsEndpoint::revenueTrend || endpoint == AnalyticsEndpoint::catalogTrend)
        result.insert(QStringLiteral("bucket"), m_bucket);
    if (endpoint == AnalyticsEndpoint::breakdown)
        result.insert(QStringLiteral("dimension"), m_dimension);
    if (endpoint == AnalyticsEndpoint::items) {
        if (m_categoryId)
            result.insert(QStringLiteral("categoryId"), *m_categoryId);
        if (m_subcategoryId)
            result.insert(QStringLiteral("subcategoryId"), *m_subcategoryId);
        result.insert(QStringLiteral("sortBy"), m_sortBy);
        result.insert(QStringLiteral("direction"), m_direction);
        result.insert(QStringLiteral("page"), QString::number(m_page));
        result.insert(QStringLiteral("size"), QString::number(m_size));
    }
    if (endpoint == AnalyticsEndpoint::catalogTrend) {
        if (m_categoryId)
            result.insert(QStringLiteral("categoryId"), *m_categoryId);
        if (m_subcategoryId)
            result.insert(QStringLiteral("subcategoryId"), *m_subcategoryId);
        if (m_itemId)
            result.insert(QStringLiteral("itemId"), *m_itemId);
    }
    return result;
}

// Sorting the names makes the key independent of the order in which query() inserted them. The
// JSON nesting keeps the parts apart whatever characters they contain, as in [account, path,
// ["page","0"], ["size","10"]]. The account in front keeps one user's answers from matching
// another's request.
QString AdvancedAnalyticsController::key(AnalyticsEndpoint endpoint, const OrderedMap<QString, QString> &query) const
{
    QList<QString> names = query.keys();
    std::sort(names.begin(), names.end());
    bj::array parts;
    parts.emplace_back(jstr(m_account));
    parts.emplace_back(jstr(analyticsEndpointPath(endpoint)));
    for (const QString &name : names) {
        bj::array pair;
        pair.emplace_back(jstr(name));
        pair.emplace_back(jstr(query.value(name)));
        parts.emplace_back(std::move(pair));
    }
    return QString::fromUtf8(writeJson(bj::value(std::move(parts))));
}

bool AdvancedAnalyticsController::checkIdentity()
{
    if (hasAccess())
        return true;
    sessionChanged();
    return false;
}

// Also reached from checkIdentity(), when a load notices the new identity itself. The controller
// stays suspended afterwards, so no load starts until resume().
void AdvancedAnalyticsController::sessionChanged()
{
    ++m_generation;
    if (m_debounce)
        m_debounce->stop();
    m_cache.clear();
    m_states.clear();
    m_lastMeta.reset();
    m_suspended = true;
    if (!m_disposed)
        Q_EMIT changed();
}

QCoro::Task<void> AdvancedAnalyticsController::load(AnalyticsEndpoint endpoint, bool force)
{
    if (m_disposed || m_suspended)
        co_return;
    if (!checkIdentity())
        co_return;
    if (validation())
        co_return;
    const OrderedMap<QString, QString> request = query(endpoint);
    const QString requestKey = key(endpoint, request);
    // A copy, because the entry in m_states is replaced below while the old answer is still
    // needed.
    const AnalyticsLoadState current = state(endpoint);
    // The same question is already on its way, so its answer will serve this call too. A forced
    // load goes on and overtakes it.
    if (!force && current.key == requestKey && current.loading)
        co_return;
    // Counted before the cache lookup: a cache hit must also overtake a slower request for the
    // same endpoint, or that late answer would replace the cached one on screen.
    const quint64 number = ++m_requests[endpoint];
    const quint64 generation = m_generation;
    if (!force) {
        const CacheEntry *cached = m_cache.find(requestKey);
        // An entry aged 119,999 ms is still served, one aged 120,000 ms is fetched again.
        // Monotonic time keeps changes of the wall clock out of this.
        if (cached && Clock::instance().monotonicMs() - cached->storedAtMs < kCacheLifeMs) {
            m_states.insert(endpoint, AnalyticsLoadState{cached->response, nullptr, false, requestKey});
            Q_EMIT changed();
            co_return;
        }
    }
    // Reloading the same question keeps its old answer visible meanwhile, and also if the load
    // fails. For a different question the old answer would be wrong, so the view starts empty.
    const std::optional<AnalyticsResponse> kept
        = current.key == requestKey ? current.response : std::optional<AnalyticsResponse>();
    m_states.insert(endpoint, AnalyticsLoadState{kept, nullptr, true, requestKey});
    Q_EMIT changed();

    QPointer<AdvancedAnalyticsController> self(this);
    std::optional<AnalyticsResponse> answer;
    std::exception_ptr failure;
    // The failure is only stored here, so that one staleness check below covers both outcomes and
    // an overtaken failure is dropped like an overtaken answer.
    try {
        QCoro::Task<AnalyticsResponse> task = m_service->fetch(endpoint, request);
        answer = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller may have been deleted during the await, so self has to be tested before any
    // member is read.
    if (!self || m_disposed || m_suspended || m_generation != generation || m_requests.value(endpoint) != number
        || AdvancedAnalyticsService::currentIdentity() != m_account)
        co_return;
    if (answer) {
        m_lastMeta = answer->meta;
        m_cache.insert(requestKey, CacheEntry{Clock::instance().monotonicMs(), *answer});
        // One insertion adds at most one entry, so removing one is enough: the 81st brings the
        // size back to 80.
        if (m_cache.size() > kCacheLimit)
            m_cache.remove(m_cache.keys().first());
        m_states.insert(endpoint, AnalyticsLoadState{answer, nullptr, false, requestKey});
    } else {
        m_states.insert(endpoint, AnalyticsLoadState{kept, failure, false, requestKey});
    }
    Q_EMIT changed();
}

// The list is taken by value, so the coroutine owns it and callers may pass a temporary.
QCoro::Task<void> AdvancedAnalyticsController::loadTogether(QList<AnalyticsEndpoint> endpoints, bool force)
{
    // Tasks start at once; awaiting them in turn lets them run side by side.
    std::vector<QCoro::Task<void>> tasks;
    for (AnalyticsEndpoint endpoint : endpoints)
        tasks.push_back(load(endpoint, force));
    for (QCoro::Task<void> &task : tasks)
        co_await std::move(task);
}

QCoro::Task<void> AdvancedAnalyticsController::loadSection(bool force)
{
    if (m_disposed || m_suspended || !checkIdentity() || validation())
        co_return;
    QPointer<AdvancedAnalyticsController> self(this);
    const quint64 generation = m_generation;
    const AnalyticsSection section = m_section;
    if (section == AnalyticsSection::overview) {
        // The headline figures first; the breakdown and the heat map follow.
        QCoro::Task<void> headline
            = loadTogether({AnalyticsEndpoint::summary, AnalyticsEndpoint::revenueTrend}, force);
        co_await std::move(headline);
        // If the filter or the tab changed while the headline loaded, the second half is no longer
        // wanted and is not requested.
        if (!self || m_disposed || m_generation != generation || m_section != section)
            co_return;
        QCoro::Task<void> rest = loadTogether({AnalyticsEndpoint::breakdown, AnalyticsEndpoint::heatmap}, force);
        co_await std::move(rest);
    } else {
        QCoro::Task<void> all = loadTogether(endpoints(section), force);
        co_await std::move(all);
    }
    if (!self || m_disposed || m_generation != generation)
        co_return;
    const std::optional<AnalyticsMeta> known = meta();
    // With no dates chosen, the period reported with the answer is written into the filter, so the
    // screen can show real dates. It is assigned directly, since setFilter() would clear the
    // answers and load again.
    if (known && !m_filter.fromDate() && !m_filter.toDate()) {
        m_filter = m_filter.copyWith({.fromDate = known->fromDate, .toDate = known->toDate});
        Q_EMIT changed();
    }
}

// Shows the empty state at once but delays the load. Every call restarts the timer, so three
// changes 100 ms apart lead to one load, 250 ms after the last. The page and the catalog choice
// belong to the old filter and are reset; bucket, dimension and sorting stay. The cache is kept
// because its keys contain the filter's query.
void AdvancedAnalyticsController::setFilter(const AnalyticsFilter &filter)
{
    if (m_disposed)
        return;
    m_filter = filter;
    m_page = 0;
    m_itemName.reset();
    m_itemId.reset();
    m_subcategoryId.reset();
    m_categoryId.reset();
    ++m_generation;
    m_states.clear();
    if (m_debounce)
        m_debounce->stop();
    Q_EMIT changed();
    if (!m_debounce) {
        m_debounce = Clock::instance().createTimer(this);
        m_debounce->setSingleShot(true);
        connect(m_debounce, &AppTimer::timeout, this,
                [this] { runDetached(loadSection(), "advanced analytics: filter change"); });
    }
    m_debounce->start(std::chrono::milliseconds(kDebounceMs));
}

QCoro::Task<void> AdvancedAnalyticsController::selectSection(AnalyticsSection section)
{
    m_section = section;
    Q_EMIT changed();
    QCoro::Task<void> task = loadSection();
    co_await std::move(task);
}

// Reloads just the trend of the visible section. The other trend picks up the stored bucket when
// its own section loads.
QCoro::Task<void> AdvancedAnalyticsController::setBucket(QString bucket)
{
    m_bucket = bucket;
    if (m_section == AnalyticsSection::overview) {
        QCoro::Task<void> task = load(AnalyticsEndpoint::revenueTrend);
        co_await std::move(task);
    } else if (m_section == AnalyticsSection::sales) {
        QCoro::Task<void> task = load(AnalyticsEndpoint::catalogTrend);
        co_await std::move(task);
    }
}

QCoro::Task<void> AdvancedAnalyticsController::setDimension(QString dimension)
{
    m_dimension = dimension;
    QCoro::Task<void> task = load(AnalyticsEndpoint::breakdown);
    co_await std::move(task);
}

QCoro::Task<void> AdvancedAnalyticsController::setCatalog(std::optional<QString> categoryId,
                                                          std::optional<QString> subcategoryId)
{
    m_categoryId = categoryId;
    m_subcategoryId = subcategoryId;
    m_itemId.reset();
    m_itemName.reset();
    m_page = 0;
    // These are the two endpoints whose query contains the category, so the rest of the section
    // stays as it is.
    QCoro::Task<void> task = loadTogether({AnalyticsEndpoint::items, AnalyticsEndpoint::catalogTrend}, false);
    co_await std::move(task);
}

// No item clears the choice, and the trend goes back to the whole category selection. The list
// itself does not depend on the item and is not reloaded.
QCoro::Task<void> AdvancedAnalyticsController::selectItem(std::optional<AnalyticsRecord> item)
{
    m_itemId = item ? item->id("itemId") : std::nullopt;
    m_itemName = item ? std::optional<QString>(item->text("itemName")) : std::nullopt;
    QCoro::Task<void> task = load(AnalyticsEndpoint::catalogTrend);
    co_await std::move(task);
}

QCoro::Task<void> AdvancedAnalyticsController::turnPage(int page)
{
    m_page = page;
    QCoro::Task<void> task = load(AnalyticsEndpoint::items);
    co_await std::move(task);
}

QCoro::Task<void> AdvancedAnalyticsController::sortItems(QString sortBy, QString direction)
{
    m_sortBy = sortBy;
    m_direction = direction;
    // A page number means nothing under another order, so the list starts again at the first page.
    m_page = 0;
    QCoro::Task<void> task = load(AnalyticsEndpoint::items);
    co_await std::move(task);
}

void AdvancedAnalyticsController::suspend()
{
    ++m_generation;
    m_suspended = true;
    if (m_debounce)
        m_debounce->stop();
    // Running loads will return without touching their state, so nobody else would clear the
    // loading flags. Answers and keys stay, and the screen keeps its figures during the pause.
    for (auto it = m_states.begin(); it != m_states.end(); ++it)
        *it = AnalyticsLoadState{it->response, nullptr, false, it->key};
}

QCoro::Task<void> AdvancedAnalyticsController::resume()
{
    m_suspended = false;
    // Forced, because cached answers may predate the pause.
    QCoro::Task<void> task = loadSection(true);
    co_await std::move(task);
}

// The screen model may call this before the destructor does, so a second call has no effect.
void AdvancedAnalyticsController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_generation;
    if (m_debounce)
        m_debounce->stop();
    m_cache.clear();
    disconnect(m_revisionConnection);
}
