/*
 * Loads the branches the signed-in admin may access, keeps them with their display labels and
 * hands out those with order alerts enabled. A request goes through load(), which answers from the
 * cache, joins a running load, repeats a recent failure or starts a new load. runLoad passes the
 * outcome of loadOnce to a shared Flight on which the callers wait. The cache belongs to one
 * profile and tenant, and a generation number keeps a superseded load from writing to it.
 */
#include "services/order_alert_scope_service.h"

#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/order_alert_settings_service.h"
#include "services/restaurant_brand_service.h"
#include "api/admin_api_service.h"
#include "utils/async/outcome.h"
#include "utils/helper/uuid_helper.h"
#include "utils/ordered_map.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAlertScope, "korvelin.alerts.scope", QtWarningMsg)

namespace {

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

QString scopeErrorText(std::exception_ptr error)
{
    return exceptionText(error, QStringLiteral("unknown error"));
}

} // namespace

OrderAlertScopeService &OrderAlertScopeService::instance()
{
    static OrderAlertScopeService service;
    return service;
}

QCoro::Task<QList<Branch>> OrderAlertScopeService::enabledBranches(bool forceRefresh)
{
    const QList<Branch> branches = co_await load(forceRefresh);
    QList<std::optional<QString>> ids;
    ids.reserve(branches.size());
    for (const Branch &branch : branches)
        ids.append(branch.id());
    // Asked on each call and not cached here, so a branch list from the cache is still matched
    // against the alert settings.
    const QStringList enabled = co_await OrderAlertSettingsService::instance().filterEnabledBranchIds(std::move(ids));
    QList<Branch> kept;
    for (const Branch &branch : branches) {
        if (enabled.contains(branch.id()))
            kept.append(branch);
    }
    co_return kept;
}

QCoro::Task<QList<Branch>> OrderAlertScopeService::load(bool forceRefresh)
{
    // Everything up to the first wait runs at once, so callers within the same moment see
    // one decision: cached, shared, failed or a new load.
    bindToSessionIfChanged();
    AdminSession &session = AdminSession::instance();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    // No request is made and nothing is cached, so a later sign-in starts with a load.
    if (!session.isSignedIn() || !profile || profile->role() == AdminRole::customer)
        co_return QList<Branch>();

    // A forced call passes over the cache, a running load and the back-off time alike.
    if (!forceRefresh) {
        const TimePoint now = Clock::instance().now();
        // Within freshFor the caller gets the cached list without waiting, even if a refresh is
        // due; that runs in the background, and not while another load does.
        if (m_loadedAt && now - *m_loadedAt < freshFor) {
            if (!m_inFlight && (!m_nextRefreshAt || now >= *m_nextRefreshAt))
                refreshInBackground(profile, session.tenantId());
            co_return QList<Branch>(m_branches); // a copy: QCoro moves from an lvalue it is given
        }
        // Callers that arrive during a load share its one request. The local pointer keeps the
        // flight alive after runLoad has cleared m_inFlight.
        if (m_inFlight) {
            std::shared_ptr<Flight> flight = m_inFlight;
            co_return co_await async_detail::waitCopy(flight);
        }
        // Until the back-off time has passed, callers get the last error again without a new
        // request.
        if (m_lastError && m_nextRefreshAt && now < *m_nextRefreshAt)
            std::rethrow_exception(m_lastError);
    }
    std::shared_ptr<Flight> flight = startLoad(profile, session.tenantId());
    co_return co_await async_detail::waitCopy(flight);
}

QString OrderAlertScopeService::label(const Branch &branch) const
{
    // Labels exist only after a load, so an unknown branch falls back to its plain name.
    const auto it = m_labels.constFind(branch.id());
    return it != m_labels.constEnd() ? it.value() : branch.name();
}

void OrderAlertScopeService::resetForTesting()
{
    m_sessionProfile.reset();
    m_sessionTenantId.reset();
    m_branches.clear();
    m_labels.clear();
    m_loadedAt.reset();
    m_inFlight.reset();
    ++m_generation;
    m_nextRefreshAt.reset();
    m_backoff = firstBackoff;
    m_lastError = nullptr;
}

void OrderAlertScopeService::bindToSessionIfChanged()
{
    AdminSession &session = AdminSession::instance();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    const std::optional<QString> tenantId = session.tenantId();
    // Compares the profile by pointer: a new profile object empties the cache even if its content
    // is equal.
    if (profile == m_sessionProfile && tenantId == m_sessionTenantId)
        return;
    m_sessionProfile = profile;
    m_sessionTenantId = tenantId;
    m_branches.clear();
    m_labels.clear();
    m_loadedAt.reset();
    // Drops only this service's hold on the flight; runLoad and the waiters keep theirs, so they
    // still get an outcome.
    m_inFlight.reset();
    m_nextRefreshAt.reset();
    m_backoff = firstBackoff;
    m_lastError = nullptr;
    // A load still running for the previous account now fails isCurrent and cannot fill the new
    // account's cache.
    ++m_generation;
}

std::shared_ptr<OrderAlertScopeService::Flight>
OrderAlertScopeService::startLoad(std::shared_ptr<const AdminProfile> profile, std::optional<QString> tenantId)
{
    // Each load takes a new number, so only the latest one started may write its answer.
    const quint64 generation = ++m_generation;
    auto flight = std::make_shared<Flight>();
    // Stored before runLoad, which runs at once up to its first wait and may even finish there.
    // The other way round, a finished flight would stay behind as if still running.
    m_inFlight = flight;
    runLoad(flight, std::move(profile), std::move(tenantId), generation);
    return flight;
}

QCoro::Task<void> OrderAlertScopeService::runLoad(std::shared_ptr<Flight> flight,
                                                  std::shared_ptr<const AdminProfile> profile,
                                                  std::optional<QString> tenantId, quint64 generation)
{
    // Either a list or an error is set and then passed to the flight, as nobody waits for this
    // coroutine itself. A newer load may have replaced m_inFlight meanwhile, hence the comparison
    // before clearing it.
    std::optional<QList<Branch>> result;
    std::exception_ptr error;
    try {
        result = co_await loadOnce(std::move(profile), std::move(tenantId), generation);
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the waiters resume, so one of them may start the next load at once.
    if (m_inFlight == flight)
        m_inFlight.reset();
    if (error)
        flight->setError(error);
    else
        flight->setValue(std::move(*result));
}

QCoro::Task<QList<Branch>> OrderAlertScopeService::loadOnce(std::shared_ptr<const AdminProfile> profile,
                                                            std::optional<QString> tenantId,
                                                            quint64 generation)
{
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    // Without a token nothing is cached or recorded as a failure, so the next call tries again.
    if (isBlank(token))
        co_return QList<Branch>();
    if (!isCurrent(profile, tenantId, generation))
        co_return QList<Branch>();

    QList<bj::object> rows;
    // The failure is kept and judged after the isCurrent check; handled in the catch, an outdated
    // load could start a back-off for the new account.
    std::exception_ptr failure;
    bool accessRefused = false;
    try {
        rows = co_await AdminApiService::instance().fetchAccessibleBranches(*token);
    } catch (const AdminApiException &e) {
        const std::optional<int> status = e.statusCode();
        accessRefused = status == 401 || status == 403;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }

    if (!isCurrent(profile, tenantId, generation))
        co_return QList<Branch>();
    if (failure && accessRefused) {
        // The account may see no branch at all: an answer, not a failure.
        m_branches.clear();
        m_labels.clear();
        markLoaded();
        co_return QList<Branch>();
    }
    // The old list and its load time stay, so callers keep getting the cached branches until
    // freshFor has run out.
    if (failure) {
        recordFailure(failure);
        std::rethrow_exception(failure);
    }

    // Used only for rows that bring no brand name of their own.
    QHash<QString, QString> brandNames;
    for (const RestaurantBrand &brand : RestaurantBrandService::instance().brands())
        brandNames.insert(brand.id(), brand.name());

    OrderedMap<QString, Branch> branches;
    QHash<QString, QString> labels;
    for (const bj::object &row : rows) {
        const Branch branch = Branch::fromApi(row);
        const QString id = branch.id().trimmed();
        // Rows without a UUID as id are left out of both the list and the labels.
        if (id.isEmpty() || !UuidHelper::isUuid(QStringView(id)))
            continue;
        branches.insert(branch.id(), branch);

        const bj::value rowValue(row);
        const bj::value *rowBrandName = jsonread::field(&rowValue, "brandName");
        QString brandName = rowBrandName && !rowBrandName->is_null()
            ? jsonread::text(rowBrandName)
            : brandNames.value(branch.brandId().value_or(QString()));
        brandName = brandName.trimmed();
        // Brand "Nova" with branch "Centre" gives "Nova · Centre"; a blank brand, or one equal to
        // the branch name, gives the branch name alone.
        labels.insert(branch.id(), !brandName.isEmpty() && brandName != branch.name() ? brandName + QStringLiteral(" \u00B7 ") + branch.name() : branch.name());
    }
    // The list and labels are replaced together once all rows are read, so a row that throws
    // leaves the old ones whole.
    m_branches = branches.values();
    m_labels = labels;
    markLoaded();
    co_return QList<Branch>(m_branches);
}

// Waits only to catch the failure, which loadOnce has already recorded. It is logged just while
// the same account is signed in.
QCoro::Task<void> OrderAlertScopeService::refreshInBackground(std::shared_ptr<const AdminProfile> profile,
                                                              std::optional<QString> tenantId)
{
    std::shared_ptr<Flight> flight = startLoad(profile, tenantId);
    try {
        co_await async_detail::waitCopy(flight);
    } catch (...) {
        AdminSession &session = AdminSession::instance();
        if (session.profile() == profile && session.tenantId() == tenantId)
            qCInfo(lcAlertScope).noquote() << "Branch access refresh unavailable; retry scheduled:"
                                           << scopeErrorText(std::current_exception());
    }
}

bool OrderAlertScopeService::isCurrent(const std::shared_ptr<const AdminProfile> &profile,
                                       const std::optional<QString> &tenantId, quint64 generation) const
{
    const AdminSession &session = AdminSession::instance();
    // The token check also rejects an answer that arrives after sign-out. The live session is
    // compared besides the stored one, since it may have changed with no call here to rebind.
    return m_generation == generation && !isBlank(session.accessToken()) && session.profile() == profile
        && session.tenantId() == tenantId && m_sessionProfile == profile && m_sessionTenantId == tenantId;
}

void OrderAlertScopeService::markLoaded()
{
    const TimePoint now = Clock::instance().now();
    m_loadedAt = now;
    // Two separate times: m_loadedAt decides how long the list may be served, m_nextRefreshAt when
    // a background refresh is due.
    m_nextRefreshAt = now + refreshEvery;
    m_backoff = firstBackoff;
    m_lastError = nullptr;
}

void OrderAlertScopeService::recordFailure(std::exception_ptr error)
{
    m_lastError = error;
    // Uses the present back-off before doubling it: failures in a row wait one, two, then four
    // times firstBackoff, up to longestBackoff. markLoaded sets it back.
    m_nextRefreshAt = Clock::instance().now() + m_backoff;
    m_backoff = std::clamp(m_backoff * 2, firstBackoff, longestBackoff);
}
