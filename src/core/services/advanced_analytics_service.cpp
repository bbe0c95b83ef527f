/*
 * Asks the back end for advanced analytics on behalf of the signed-in account and turns the JSON
 * answers into analytics records. Every request coroutine starts in token(), which checks the role
 * and obtains a bearer token, and then calls AdminApiService. The figures take one more step:
 * their tenant is compared with the session's before they are returned. Separately, a revision
 * counter on the shared instance moves on whenever the session calls the reset hook that is
 * registered as the library loads.
 */
#include "services/advanced_analytics_service.h"

#include "api/admin_api_service.h"
#include "services/admin_session.h"
#include "services/session_steps.h"
#include "utils/helper/uuid_helper.h"

#include <QSet>

namespace {

// The session's own tenant id wins; when it is absent or empty the profile's restaurantId stands
// in, and with no profile either the result is an empty string.
QString analyticsSessionTenant()
{
    const AdminSession &session = AdminSession::instance();
    if (session.tenantId() && !session.tenantId()->isEmpty())
        return *session.tenantId();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    return profile ? profile->restaurantId() : QString();
}

} // namespace

AdvancedAnalyticsService::AdvancedAnalyticsService(QObject *parent)
    : QObject(parent)
{
}

AdvancedAnalyticsService &AdvancedAnalyticsService::instance()
{
    static AdvancedAnalyticsService service;
    return service;
}

// Static because the counter belongs to instance(), not to the services the controllers own:
// listeners must connect to instance() to receive the signal. The counter moves before the signal,
// so a slot that calls sessionRevision() already reads the new number.
void AdvancedAnalyticsService::resetSession()
{
    AdvancedAnalyticsService &service = instance();
    ++service.m_sessionRevision;
    Q_EMIT service.sessionRevisionChanged(service.m_sessionRevision);
}

int AdvancedAnalyticsService::sessionRevision()
{
    return instance().m_sessionRevision;
}

// The separators stay when a part is unknown, so with nobody signed in and no tenant the text is
// "||". A change of tenant, user or role each gives a different text.
QString AdvancedAnalyticsService::currentIdentity()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    const QString user = profile ? profile->uid() : QString();
    const QString role = profile ? adminRoleName(profile->role()) : QString();
    return analyticsSessionTenant() + QLatin1Char('|') + user + QLatin1Char('|') + role;
}

// The role is checked before the session is asked for a token, so an account that is neither
// tenant owner nor branch manager gets 403 without causing a token refresh.
QCoro::Task<QString> AdvancedAnalyticsService::token()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    if (!profile || (profile->role() != AdminRole::tenantOwner && profile->role() != AdminRole::branchManager))
        throw AdminApiException(QStringLiteral("Your account does not have access to advanced analytics."), 403);
    QCoro::Task<std::optional<QString>> task = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> accessToken = co_await std::move(task);
    if (!accessToken || accessToken->isEmpty())
        throw AdminApiException(QStringLiteral("Please sign in again."), 401);
    co_return *accessToken;
}

QCoro::Task<AnalyticsResponse> AdvancedAnalyticsService::fetch(AnalyticsEndpoint endpoint,
                                                               OrderedMap<QString, QString> query)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    // The profile is read again after the wait, since the session can change while a token is
    // being refreshed.
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    if (profile && profile->role() == AdminRole::branchManager
        && query.value(QStringLiteral("branchId")).isEmpty())
        throw AdminApiException(QStringLiteral("Select an assigned branch to view analytics."), 400);
    FormQuery form;
    query.forEach([&form](const QString &name, const QString &value) { form.add(name, value); });
    QCoro::Task<bj::object> exchange
        = AdminApiService::instance().fetchAdvancedAnalytics(accessToken, analyticsEndpointPath(endpoint), form);
    const bj::object answer = co_await std::move(exchange);
    AnalyticsResponse response = AnalyticsResponse::parse(endpoint, bj::value(answer));
    // The tenant is read after the answer has arrived, not before the request. If another tenant
    // signed in meanwhile, the late answer no longer matches and is refused instead of being shown
    // to the new account.
    const QString tenant = analyticsSessionTenant();
    if (!tenant.isEmpty() && tenant != response.meta.tenantId)
        throw AnalyticsFormatError(QStringLiteral("Analytics tenant scope does not match this session."));
    co_return response;
}

// Example: the branches belong to brands A, B and B, and the brand list holds A and C. An owner
// gets A, C and then B; a manager gets A and then B, because C has no branch of theirs.
QCoro::Task<AnalyticsScopeOptions> AdvancedAnalyticsService::scopes()
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> branchTask = AdminApiService::instance().fetchAccessibleBranches(accessToken);
    const QList<bj::object> branches = co_await std::move(branchTask);
    QCoro::Task<QList<bj::object>> brandTask = AdminApiService::instance().fetchRestaurantBrands(accessToken);
    const QList<bj::object> brands = co_await std::move(brandTask);

    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    const bool owner = profile && profile->role() == AdminRole::tenantOwner;
    AnalyticsScopeOptions options;
    QSet<QString> branchBrands;
    for (const bj::object &branch : branches) {
        options.branches.append(AnalyticsRecord(branch));
        if (const std::optional<QString> brandId = options.branches.last().id("brandId"))
            branchBrands.insert(*brandId);
    }
    // Ids already in the result, so that the second pass adds just the missing brands.
    QSet<QString> listed;
    for (const bj::object &brand : brands) {
        const AnalyticsRecord record(brand);
        const QString id = record.text("id");
        if (!owner && !branchBrands.contains(id))
            continue;
        options.brands.append(record);
        listed.insert(id.trimmed());
    }
    // A manager's branch can belong to a brand the brand list leaves out (inactive, say).
    for (const AnalyticsRecord &branch : options.branches) {
        const std::optional<QString> brandId = branch.id("brandId");
        if (!brandId || listed.contains(*brandId))
            continue;
        // Recorded at once, so a second branch of the same brand does not add it again.
        listed.insert(*brandId);
        bj::object added;
        added["id"] = jstr(*brandId);
        added["name"] = jstr(branch.text("brandName", QStringLiteral("Assigned brand")));
        options.brands.append(AnalyticsRecord(added));
    }
    co_return options;
}

// The role check in token() applies here as well, so other roles are refused before a request is
// made.
QCoro::Task<QList<AnalyticsRecord>> AdvancedAnalyticsService::categories(std::optional<QString> brandId)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> task
        = AdminApiService::instance().fetchCategories(accessToken, UuidHelper::uuidOrNull(brandId));
    const QList<bj::object> maps = co_await std::move(task);
    QList<AnalyticsRecord> records;
    for (const bj::object &map : maps)
        records.append(AnalyticsRecord(map));
    co_return records;
}

QCoro::Task<QList<AnalyticsRecord>> AdvancedAnalyticsService::subcategories(QString categoryId)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> task = AdminApiService::instance().fetchSubcategories(accessToken, categoryId, true);
    const QList<bj::object> maps = co_await std::move(task);
    QList<AnalyticsRecord> records;
    for (const bj::object &map : maps)
        records.append(AnalyticsRecord(map));
    co_return records;
}

namespace {

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_analyticsSessionSteps = [] {
    // Loading fills in the hook and nothing more; the service instance is first touched when the
    // session runs the lambda. The returned true merely gives the constant a value, since the
    // registration is the purpose.
    SessionSteps &steps = SessionSteps::instance();
    steps.resetAdvancedAnalyticsSession = [] { AdvancedAnalyticsService::resetSession(); };
    return true;
}();

} // namespace
