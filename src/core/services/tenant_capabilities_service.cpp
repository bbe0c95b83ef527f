/*
 * Loads the signed-in tenant's capabilities, caches them with the tenant id, and uses fresh ones
 * to decide whether another item may be added. refresh() notes the tenant before its first wait
 * and compares it again afterwards, because the session can change in between. requireCapacity()
 * builds on refresh() and usage() and refuses whenever either leaves the answer unknown. A static
 * initializer hooks refresh() into the session's steps.
 */
#include "services/tenant_capabilities_service.h"

#include "services/admin_session.h"
#include "api/admin_api_service.h"
#include "services/session_steps.h"

namespace {

QString sessionTenant()
{
    return AdminSession::instance().tenantId().value_or(QString());
}

} // namespace

TenantCapabilitiesService &TenantCapabilitiesService::instance()
{
    // Never deleted, so the object is not destroyed during static teardown at exit.
    static TenantCapabilitiesService *service = new TenantCapabilitiesService;
    return *service;
}

std::optional<TenantCapabilities> TenantCapabilitiesService::current() const
{
    // Compared on each call, so the cached value disappears from view as soon as the session's
    // tenant differs.
    if (!m_value || m_tenantId != sessionTenant())
        return std::nullopt;
    return m_value;
}

void TenantCapabilitiesService::setValue(std::optional<TenantCapabilities> value)
{
    // Going from nothing to nothing emits no signal; setting a value emits even if it equals the
    // old one.
    if (!value && !m_value)
        return;
    m_value = std::move(value);
    Q_EMIT currentChanged();
}

QCoro::Task<std::optional<TenantCapabilities>> TenantCapabilitiesService::refresh()
{
    const QString tenant = sessionTenant();
    try {
        const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
        if (!token || token->trimmed().isEmpty() || tenant.isEmpty()) {
            setValue(std::nullopt);
            co_return std::nullopt;
        }
        const bj::object answer = co_await AdminApiService::instance().fetchTenantCapabilities(*token);
        // An answer that arrives after an account switch belongs to nobody.
        if (sessionTenant() != tenant)
            co_return std::nullopt;
        TenantCapabilities caps = TenantCapabilities::fromMap(answer);
        // Thrown into the catch below, so an answer naming another tenant is handled like a failed
        // request.
        if (caps.tenantId != tenant)
            throw AdminApiException(QStringLiteral("Tenant capability mismatch."));
        // Set before setValue(), whose signal may lead listeners straight to current(), which
        // compares this id.
        m_tenantId = tenant;
        setValue(caps);
        co_return caps;
    } catch (...) {
        // Callers treat "unknown" as "not allowed"; the failure itself is not theirs to show.
    }
    // A failure clears the cache only if the tenant is unchanged; otherwise it could wipe a value
    // loaded for the new one.
    if (sessionTenant() == tenant) {
        m_tenantId = tenant;
        setValue(std::nullopt);
    }
    co_return std::nullopt;
}

QCoro::Task<bj::object> TenantCapabilitiesService::usage(std::optional<QString> brandId)
{
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Sign in to manage accounts."));
    co_return co_await AdminApiService::instance().fetchOnboardingUsage(*token, std::move(brandId));
}

QCoro::Task<void> TenantCapabilitiesService::requireCapacity(QString kind, std::optional<QString> brandId)
{
    // Reloaded on each call instead of using current(), so the decision rests on the limits of
    // this moment.
    const std::optional<TenantCapabilities> caps = co_await refresh();
    if (!caps)
        throw AdminApiException(QStringLiteral("Cannot verify tenant limits. Please retry."));
    if (kind == u"brands" && !caps->brandOnboardingEnabled)
        throw AdminApiException(QStringLiteral("Brand onboarding is disabled for this tenant."));
    if (kind == u"brands" && caps->tenantDataConversionRequired) {
        throw AdminApiException(
            QStringLiteral("Convert tenant-level data to a brand before adding brands. "
                           "Ask Superadmin to perform the conversion."),
            409);
    }
    // Checked before usage(), so a missing brand is refused without requesting counts.
    if (kind == u"branches" && caps->brandRequired && (!brandId || brandId->isEmpty()))
        throw AdminApiException(QStringLiteral("Create and select a business before adding a branch."), 409);

    const bj::object counts = co_await usage(brandId);
    const std::string key = kind.toStdString();
    const std::optional<qint64> used = parseQuotaInteger(jsonread::text(counts.if_contains(key)));
    // A count that cannot be read as an integer refuses the addition instead of passing as zero.
    if (!used)
        throw AdminApiException(QStringLiteral("Cannot verify current usage. Please retry."));
    if (caps->quotaReached(kind, {{kind, *used}}))
        throw AdminApiException(QStringLiteral("The ") + kind + QStringLiteral(" limit has been reached."), 409);
}

void TenantCapabilitiesService::resetForTesting()
{
    // Emits no currentChanged, unlike setValue().
    m_value.reset();
    m_tenantId.clear();
}

namespace {

// Adapts refresh() to the slot's Task<void> by dropping its value.
QCoro::Task<void> refreshCapabilitiesForSession()
{
    auto refreshing = TenantCapabilitiesService::instance().refresh();
    co_await std::move(refreshing);
}

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_capabilitiesSessionSteps = [] {
    SessionSteps &steps = SessionSteps::instance();
    steps.refreshTenantCapabilities = &refreshCapabilitiesForSession;
    return true;
}();

} // namespace
