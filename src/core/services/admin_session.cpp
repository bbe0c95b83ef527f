/*
 * Owns the signed-in account's credentials: restores them from the keyring and the preferences,
 * renews the access token, and runs sign-in, restore and sign-out. Other services are told through
 * SessionFanOut. Two shared values order the asynchronous work: m_epoch, raised by a sign-in, and
 * m_signedOut, set by a sign-out. Long sequences capture the epoch and check again after waiting,
 * so that steps of an earlier session do not touch a later one. Refresh, hydration and the
 * sign-out after a refused token each run through a SharedResult, which lets simultaneous callers
 * join one run.
 */
#include "services/admin_session.h"
#include "api/admin_api_service.h"

#include "platform/clock.h"
#include "platform/diagnostic_log.h"
#include "platform/preference_keys.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/session_keyring.h"
#include "services/restaurant_info.h"
#include "api/authentication_api_handler.h"
#include "api/branch_api_handler.h"
#include "utils/async/detached.h"
#include "utils/async/shared_result.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/jwt_helper.h"
#include "utils/helper/uuid_helper.h"
#include "utils/json/stored_json.h"

#include <QScopeGuard>

#include <array>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Limits of the fan-out steps: a step that reaches its limit is abandoned and the sequence
// goes on, so that sign-in, restore and sign-out always run to their end.
constexpr std::chrono::milliseconds preferencesStepLimit = 2s;
// Bounds the first storage clear of a sign-out. That clear can wait about 2 s for its removals,
// which run together, and 2 s more for the marker; with this limit the sequence goes on after 3 s
// instead of 4 s.
constexpr std::chrono::milliseconds firstSessionClearLimit = 3s;
constexpr std::chrono::milliseconds fanOutStepLimit = 5s;
constexpr std::chrono::milliseconds branchReloadLimit = 10s;
// Measured from the sign-out, not from one another: sweeps start at 0, 0.4, 1, 3, 8 and 15 s. A
// late write that lands 2 s after the sign-out is removed by the sweep at 3 s.
constexpr std::array<std::chrono::milliseconds, 6> cleanupSweepDelays{0ms, 400ms, 1000ms, 3000ms, 8000ms, 15000ms};
// Added to the first attempt: 1 + 5 tries with 100 ms before each retry, so showLoginScreen gives
// up after about 500 ms of waiting.
constexpr int extraNavigationAttempts = 5;
constexpr std::chrono::milliseconds navigationRetryDelay = 100ms;

const QString accessDeniedMessage = QStringLiteral("Access denied. Only TENANT_OWNER, BRANCH_MANAGER, DISPATCHER, or RIDER can login.");

// A function-local static is built on first use, so the navigator does not depend on the
// initialisation order of other globals. It stays empty until one is set, and an empty one counts
// as a failed attempt.
std::function<bool()> &signedOutNavigator()
{
    static std::function<bool()> navigator;
    return navigator;
}

// Turns a failure or a timeout into false so that the caller's sequence continues. QCoro tasks
// start when they are created, so the step is already running when it arrives here; calling this
// for several steps before awaiting them runs them side by side.
QCoro::Task<bool> bestEffort(QCoro::Task<void> step, std::chrono::milliseconds limit)
{
    try {
        co_await withTimeout(std::move(step), limit);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// The same bound for a step with a result: nullopt stands for a failure or a timeout, and the
// caller picks the fallback, such as value_or(false) for ringing.
template<class T>
QCoro::Task<std::optional<T>> bestEffortValue(QCoro::Task<T> step, std::chrono::milliseconds limit)
{
    try {
        co_return co_await withTimeout(std::move(step), limit);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Synchronous resets of other services: a failing one never stops a sign-out.
template<class F>
void ignoringThrow(F &&call)
{
    try {
        call();
    } catch (...) {
    }
}

// Keeps absent and blank apart: an absent value stays absent, while a text of spaces becomes a
// present but empty string. Readers of the members therefore have to test for emptiness as well.
std::optional<QString> trimmedOrAbsent(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    return value->trimmed();
}

// Folds absent and blank into the empty string, so callers need a single isEmpty() test. Despite
// the name, the result can be empty.
QString nonEmptyTrimmed(const std::optional<QString> &value)
{
    return value ? value->trimmed() : QString();
}

// A keyring read that throws counts as a missing secret, so hydrate finishes without that token
// instead of failing.
QCoro::Task<std::optional<QString>> readSecret(QString key)
{
    try {
        co_return co_await SecureStore::instance().read(key);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

// ---- Keys ------------------------------------------------------------------------------

const QString AdminSession::accessTokenKey = PreferenceKeys::accessToken.key();
const QString AdminSession::refreshTokenKey = PreferenceKeys::refreshToken.key();
const QString AdminSession::tenantIdKey = PreferenceKeys::tenantId.key();
const QString AdminSession::expiresAtKey = PreferenceKeys::expiresAt.key();
const QString AdminSession::profileJsonKey = PreferenceKeys::profileJson.key();
const QString AdminSession::restaurantNameKey = PreferenceKeys::restaurantName.key();
// Not part of sessionKeys(): clearing the session removes those keys and then sets this marker,
// which has to outlive them so that the next start does not restore leftovers.
const QString AdminSession::signedOutMarkerKey = PreferenceKeys::signedOutMarker.key();

// What a sign-out erases. The first two entries are secrets held by the keyring, so the loops over
// this list skip them and SessionKeyring removes them. A new per-session preference needs an entry
// here, or these loops leave it behind.
const QStringList &AdminSession::sessionKeys()
{
    static const QStringList keys{
        accessTokenKey,
        refreshTokenKey,
        tenantIdKey,
        expiresAtKey,
        profileJsonKey,
        restaurantNameKey,
        PreferenceKeys::selectedBranchId.key(),
        PreferenceKeys::selectedApiBranchId.key(),
        PreferenceKeys::selectedBranchTenantId.key(),
        PreferenceKeys::selectedBrandId.key(),
        PreferenceKeys::selectedBrandTenantId.key(),
    };
    return keys;
}

// ---- Life cycle ------------------------------------------------------------------------

AdminSession &AdminSession::instance()
{
    // Allocated once and never deleted, so the destructor does not run at exit and callbacks that
    // captured this stay valid.
    static AdminSession *session = new AdminSession;
    return *session;
}

AdminSession::AdminSession()
    : m_refreshInFlight(std::make_unique<SharedResult<TokenRefreshResult>>()),
      m_logoutInFlight(std::make_unique<SharedResult<void>>()),
      m_hydrateInFlight(std::make_unique<SharedResult<void>>()),
      m_defaultFanOut(std::make_unique<SessionFanOut>())
{
    // Lets the API layer ask for a new token by handing back the one it used; the stale token is
    // what tells a needed refresh from one that has already happened.
    AdminApiService::instance().setUnauthorizedRefresher(
        [this](QString staleToken) { return refreshAccessTokenForUnauthorized(std::move(staleToken)); });
}

AdminSession::~AdminSession() = default;

// Returns the one instance to its initial state. The epoch goes up first, so that coroutines still
// suspended find themselves outdated when they resume. No sessionChanged is emitted.
void AdminSession::resetForTesting()
{
    ++m_epoch; // strands every deferred step of earlier sessions
    dropCredentials();
    m_logoutInFlight = std::make_unique<SharedResult<void>>();
    m_hydrateInFlight = std::make_unique<SharedResult<void>>();
    m_hydrated = false;
    m_signedOut = false;
    m_establishing = 0;
    SessionKeyring::instance().resetForTesting();
    m_fanOut = nullptr;
    AdminApiService::instance().setUnauthorizedRefresher(
        [this](QString staleToken) { return refreshAccessTokenForUnauthorized(std::move(staleToken)); });
}

void AdminSession::setSignedOutNavigator(std::function<bool()> navigator)
{
    signedOutNavigator() = std::move(navigator);
}

// A replacement set through setFanOut is not owned and has to outlive its use; setting nullptr
// brings back the default. Coroutines hold the returned reference across their waits, so a swap
// does not reach a sequence that is already running.
SessionFanOut &AdminSession::fanOut()
{
    return m_fanOut ? *m_fanOut : *m_defaultFanOut;
}

void AdminSession::setFanOut(SessionFanOut *fanOut)
{
    m_fanOut = fanOut;
}

// Builds tenant, uid and role joined by colons, with the word null for each missing part: without
// a tenant and a profile the text is null:null:null.
QString AdminSession::accountText() const
{
    const QString tenant = m_tenantId.value_or(QStringLiteral("null"));
    const QString uid = m_profile ? m_profile->uid() : QStringLiteral("null");
    const QString role = m_profile ? QStringLiteral("AdminRole.") + adminRoleName(m_profile->role()) : QStringLiteral("null");
    return tenant + u':' + uid + u':' + role;
}

bool AdminSession::isSignedIn() const
{
    // Looks at the token alone: an expired token still counts, and so does one whose sign-in is
    // still setting up. isEstablished is the stricter test.
    return m_accessToken && !m_accessToken->trimmed().isEmpty();
}

bool AdminSession::isEstablished() const
{
    // False while signInWithApi or loadForCurrentUser is still preparing branches and alerts,
    // although the token is already in place.
    return isSignedIn() && !m_signedOut && m_establishing == 0;
}

// ---- Saved session ---------------------------------------------------------------------

QCoro::Task<void> AdminSession::hydrateIfNeeded()
{
    // Once hydration has finished, later calls return here without touching the stores. Callers
    // that arrive while it runs share that run through m_hydrateInFlight.
    if (m_hydrated)
        co_return;
    // The start function is a named local and the task starts in its own statement: GCC 12
    // destroys a capturing lambda temporary inside a co_await expression twice.
    std::function<QCoro::Task<void>()> start = [this] { return hydrate(); };
    auto task = m_hydrateInFlight->run(std::move(start));
    co_await std::move(task);
}

// Reads the marker, then the secrets, then the preferences, and assigns the members only after the
// last read. A sign-in or sign-out during one of the waits makes it return without changing
// anything, since the newer state must not be overwritten by stored values.
QCoro::Task<void> AdminSession::hydrate()
{
    const quint64 epoch = m_epoch;
    if (m_signedOut) {
        m_hydrated = true;
        co_return;
    }
    PreferencesStore &prefs = PreferencesStore::instance();
    std::optional<bool> marker;
    try {
        marker = co_await prefs.getBool(signedOutMarkerKey);
    } catch (...) {
        marker.reset();
    }
    // A sign-in (or sign-out) while reading owns the state now.
    if (!isCurrent(epoch) || m_signedOut)
        co_return;
    // A marker that is absent or could not be read falls back to the key's own default. When it is
    // set, stored credentials are leftovers of a sign-out that did not finish clearing, so they
    // are erased instead of restored.
    if (marker.value_or(PreferenceKeys::signedOutMarker.flagFallback())) {
        clearInMemorySessionState();
        runDetached(clearPersistedSessionState(epoch), "clearing the signed-out session");
        m_hydrated = true;
        co_return;
    }

    const std::optional<QString> access = co_await readSecret(accessTokenKey);
    const std::optional<QString> refresh = co_await readSecret(refreshTokenKey);
    // The keyring can take long: whatever replaced the session (or the store) meanwhile wins.
    if (!isCurrent(epoch) || m_signedOut)
        co_return;
    std::optional<QString> tenant;
    std::optional<qint64> expiresMs;
    std::optional<QString> profileJson;
    try {
        // The three reads share one try: if the expiry read throws, the tenant is kept while
        // expiry and profile stay absent.
        tenant = co_await PreferencesStore::instance().getString(tenantIdKey);
        expiresMs = co_await PreferencesStore::instance().getInt(expiresAtKey);
        profileJson = co_await PreferencesStore::instance().getString(profileJsonKey);
    } catch (...) {
    }
    if (!isCurrent(epoch) || m_signedOut)
        co_return;

    std::shared_ptr<const AdminProfile> profile;
    if (profileJson && !profileJson->trimmed().isEmpty()) {
        // A profile that does not parse is dropped on its own; the tokens are still restored and
        // the session continues without a profile.
        try {
            const auto parsed = parseJson(profileJson->toUtf8());
            if (parsed && parsed->is_object())
                profile = std::make_shared<const AdminProfile>(AdminProfile::fromJson(parsed->as_object()));
        } catch (...) {
            profile.reset();
        }
    }
    // From here to the signal nothing waits, so listeners of sessionChanged see the tokens,
    // tenant, expiry and profile of one session together.
    m_accessToken = trimmedOrAbsent(access);
    m_refreshToken = trimmedOrAbsent(refresh);
    m_tenantId = trimmedOrAbsent(tenant);
    // Zero, a negative number or a missing value means the expiry is unknown; getValidAccessToken
    // then hands out the token without renewing it in advance.
    if (expiresMs && *expiresMs > 0)
        m_expiresAt = QDateTime::fromMSecsSinceEpoch(*expiresMs).toLocalTime();
    else
        m_expiresAt.reset();
    m_profile = profile;
    m_hydrated = true;
    Q_EMIT sessionChanged();
}

// Writes the session in memory to the keyring and the preferences, or clears both when the session
// has been signed out. An absent value is removed rather than skipped, so nothing of an earlier
// account stays next to the new values.
QCoro::Task<void> AdminSession::persist()
{
    PreferencesStore &prefs = PreferencesStore::instance();
    // The keyring can wait minutes for the user: its part follows in the background, and the
    // session goes on in memory meanwhile.
    SessionKeyring &keyring = SessionKeyring::instance();
    // applyRefreshedAuth can arrive here after a sign-out that happened while it waited for the
    // branch and brand resets. Saving would bring the session back at the next start, so the
    // stored state is cleared instead.
    if (m_signedOut) {
        keyring.save({{accessTokenKey, std::nullopt}, {refreshTokenKey, std::nullopt}});
        std::vector<QCoro::Task<void>> removals;
        for (const QString &key : sessionKeys()) {
            if (key != accessTokenKey && key != refreshTokenKey)
                removals.push_back(prefs.remove(key));
        }
        for (auto &removal : removals)
            co_await removal;
        co_await prefs.setBool(signedOutMarkerKey, true);
        co_return;
    }
    // Everything is captured before the first write, so later writes match the earlier ones.
    const QString access = nonEmptyTrimmed(m_accessToken);
    const QString refresh = nonEmptyTrimmed(m_refreshToken);
    const QString tenant = nonEmptyTrimmed(m_tenantId);
    const std::optional<QDateTime> expiresAt = m_expiresAt;
    const std::shared_ptr<const AdminProfile> profile = m_profile;

    // An empty token becomes nullopt, which asks the keyring to remove the entry rather than store
    // an empty secret.
    const auto secret = [](const QString &value) { return value.isEmpty() ? std::nullopt : std::optional<QString>(value); };
    keyring.save({{accessTokenKey, secret(access)}, {refreshTokenKey, secret(refresh)}});
    if (!tenant.isEmpty())
        co_await prefs.setString(tenantIdKey, tenant);
    else
        co_await prefs.remove(tenantIdKey);
    if (expiresAt)
        co_await prefs.setInt(expiresAtKey, expiresAt->toMSecsSinceEpoch());
    else
        co_await prefs.remove(expiresAtKey);
    if (profile) {
        // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
        const QString profileJson = storedJsonText(profileJsonKey, profile->toJson());
        co_await prefs.setString(profileJsonKey, profileJson);
    } else {
        co_await prefs.remove(profileJsonKey);
    }
}

// ---- Tokens ----------------------------------------------------------------------------

std::optional<QDateTime> AdminSession::accessTokenExpiry(const AdminAuthResponse &response) const
{
    // A lifetime in the response is counted from the local clock: 3600 received at 12:00 gives
    // 13:00. Zero or less falls back to the expiry inside the token itself.
    if (response.expiresIn > 0)
        return Clock::instance().nowDateTime().addSecs(response.expiresIn).toLocalTime();
    return JwtHelper::expiresAtFromJwt(response.accessToken);
}

// For callers that cannot go on without a token: turns the absent result of getValidAccessToken
// into an exception with status 401.
QCoro::Task<QString> AdminSession::requireAccessToken()
{
    QCoro::Task<std::optional<QString>> fetching = getValidAccessToken();
    const std::optional<QString> token = co_await std::move(fetching);
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Please sign in again."), 401);
    co_return QString(*token);
}

QCoro::Task<std::optional<QString>> AdminSession::getValidAccessToken()
{
    // Checked before and after hydration, because hydrateIfNeeded can wait for the keyring and a
    // sign-out may happen meanwhile.
    if (m_signedOut)
        co_return std::nullopt;
    co_await hydrateIfNeeded();
    if (m_signedOut)
        co_return std::nullopt;
    const QString token = nonEmptyTrimmed(m_accessToken);
    if (token.isEmpty())
        co_return std::nullopt;
    // The token is renewed refreshMargin ahead of its expiry, so that it does not run out on the
    // way to the server. Without a known expiry it is used until a request is refused.
    if (!m_expiresAt || Clock::instance().nowDateTime() < m_expiresAt->addSecs(-refreshMargin.count()))
        co_return token;
    // Without a refresh token no renewal is possible; the old access token is still returned and
    // the server decides about it.
    const QString refresh = nonEmptyTrimmed(m_refreshToken);
    if (refresh.isEmpty())
        co_return token;
    // The current token is passed as the fallback: inside the margin it may still be valid, so a
    // network failure during the renewal does not stop the request.
    co_return co_await tokenAfterRefresh(refresh, token);
}

// Turns the outcome of a shared refresh into a token. The second argument is the answer to a
// transient failure: the old token for a renewal ahead of time, nothing for a token the server has
// already refused.
QCoro::Task<std::optional<QString>> AdminSession::tokenAfterRefresh(QString refreshToken,
                                                                    std::optional<QString> onTransientFailure)
{
    const quint64 epoch = m_epoch;
    switch (co_await refreshAccessTokenOnce(refreshToken)) {
    case TokenRefreshResult::success: {
        // Read from the member and not from the response: a sign-out while the new tokens were
        // being saved has emptied it, and the caller then gets nothing.
        const QString fresh = nonEmptyTrimmed(m_accessToken);
        co_return fresh.isEmpty() ? std::nullopt : std::optional<QString>(fresh);
    }
    case TokenRefreshResult::invalidSession:
        // Only the session whose refresh token was refused is signed out.
        if (isCurrent(epoch) && !m_signedOut)
            co_await logoutAfterRefreshTokenRejected();
        co_return std::nullopt;
    case TokenRefreshResult::transientFailure:
        break;
    }
    co_return onTransientFailure;
}

// Called with the token of a refused request. It returns a token to retry with, or nothing when
// the request has to fail.
QCoro::Task<std::optional<QString>> AdminSession::refreshAccessTokenForUnauthorized(QString staleToken)
{
    if (m_signedOut)
        co_return std::nullopt;
    co_await hydrateIfNeeded();
    if (m_signedOut)
        co_return std::nullopt;
    const QString current = nonEmptyTrimmed(m_accessToken);
    const QString stale = staleToken.trimmed();
    // Two requests sent with token A are both refused. The first renews it to B; the second
    // arrives with A, finds B in place and gets B, without spending the refresh token again.
    if (!current.isEmpty() && !stale.isEmpty() && current != stale)
        co_return current; // another refresh already replaced the token
    const QString refresh = nonEmptyTrimmed(m_refreshToken);
    if (refresh.isEmpty())
        co_return std::nullopt;
    co_return co_await tokenAfterRefresh(refresh, std::nullopt);
}

// Callers that arrive while a refresh is running get its result, and their own refreshToken
// argument goes unused. The epoch is taken before the request starts, so the answer can be matched
// to the session that asked.
QCoro::Task<AdminSession::TokenRefreshResult> AdminSession::refreshAccessTokenOnce(QString refreshToken)
{
    const quint64 epoch = m_epoch;
    std::function<QCoro::Task<TokenRefreshResult>()> start = [this, refreshToken, epoch] {
        return refreshAccessToken(refreshToken, epoch);
    };
    auto task = m_refreshInFlight->run(std::move(start));
    co_return co_await std::move(task);
}

QCoro::Task<AdminSession::TokenRefreshResult> AdminSession::refreshAccessToken(QString refreshToken, quint64 epoch)
{
    AdminAuthResponse response;
    try {
        response = co_await AuthenticationApiHandler::instance().refresh(refreshToken);
    } catch (const AdminApiException &e) {
        // A failure without a status becomes 0 and counts as transient, as does 500. The statuses
        // 400, 401 and 403 mean that the refresh token was refused, which leads to a sign-out.
        const int status = e.statusCode().value_or(0);
        qCWarning(lcSession).noquote() << "Token refresh failed:" << e.toString();
        if (status == 400 || status == 401 || status == 403)
            co_return TokenRefreshResult::invalidSession;
        co_return TokenRefreshResult::transientFailure;
    } catch (...) {
        qCWarning(lcSession).noquote() << "Token refresh failed:" << exceptionText(std::current_exception());
        co_return TokenRefreshResult::transientFailure;
    }
    if (!isCurrent(epoch))
        co_return TokenRefreshResult::transientFailure; // a new session began: nothing of this applies
    if (m_signedOut)
        co_return TokenRefreshResult::invalidSession;
    // A throw while the answer is applied or saved is reported as transient, so it does not sign
    // the user out.
    try {
        co_await applyRefreshedAuth(std::move(response));
    } catch (...) {
        co_return TokenRefreshResult::transientFailure;
    }
    co_return TokenRefreshResult::success;
}

// Installs the tokens of a refresh. The checks that can throw come before the first change, so a
// refused answer leaves the session as it was. Nothing waits between those checks and
// sessionChanged, so no half-replaced session is visible to other coroutines.
QCoro::Task<void> AdminSession::applyRefreshedAuth(AdminAuthResponse response)
{
    if (m_signedOut)
        co_return;
    SessionFanOut &services = fanOut();
    const QString responseTenant = response.tokenTenantId.trimmed();
    // The tenant named in the response wins; a blank one keeps the current tenant. With t1 held
    // and t2 in the response, tenantChanged is true; with a blank response it is false.
    const QString newTenant = !responseTenant.isEmpty() ? responseTenant : nonEmptyTrimmed(m_tenantId);
    const QString oldTenant = (m_tenantId ? *m_tenantId : (m_profile ? m_profile->restaurantId() : QString())).trimmed();
    const bool tenantChanged = !newTenant.isEmpty() && newTenant != oldTenant;

    std::shared_ptr<const AdminProfile> newProfile;
    // A response without user data keeps the profile already held, which is why having neither is
    // an error below.
    if (!response.user.empty()) {
        newProfile = std::make_shared<const AdminProfile>(AdminProfile::fromApiUser(
            newTenant.isEmpty() ? ApiHandler::defaultTenantId() : newTenant, response.user));
        if (!isStaffRole(newProfile->role()))
            throw AdminApiException(accessDeniedMessage);
    }
    if (!newProfile && !m_profile)
        throw AdminApiException(QStringLiteral("Saved admin profile is missing."));

    // Runtime state belonging to the old tenant is dropped before the new tokens are set and
    // announced, so listeners of sessionChanged do not combine it with the new account.
    if (tenantChanged) {
        ignoringThrow([&] { services.resetAdvancedAnalyticsSession(); });
        ignoringThrow([&] { services.clearBranchRuntimeState(std::nullopt); });
        ignoringThrow([&] { services.clearBrandRuntimeState(std::nullopt); });
        ignoringThrow([&] { services.resetMenuWarmup(); });
    }
    m_accessToken = response.accessToken.trimmed();
    m_refreshToken = response.refreshToken.trimmed();
    if (!newTenant.isEmpty())
        m_tenantId = newTenant;
    m_expiresAt = accessTokenExpiry(response);
    // The profile object stands for the signed-in account: flows that await a confirmation or
    // a request compare it by identity. A renewal that brings back the same account keeps the
    // object, or every renewal would silently abandon whatever was in flight.
    if (newProfile && !(m_profile && *m_profile == *newProfile))
        m_profile = newProfile;
    m_hydrated = true;
    Q_EMIT sessionChanged();

    if (tenantChanged) {
        // Both resets are created before the first is awaited, so they run side by side; the new
        // tenant is saved after both have finished.
        auto branchReset = services.resetBranchForSessionChange(newTenant);
        auto brandReset = services.resetBrandForSessionChange(newTenant);
        co_await branchReset;
        co_await brandReset;
    }
    co_await persist();
    if (m_profile && !m_profile->restaurantName().trimmed().isEmpty())
        co_await RestaurantInfo::instance().saveRestaurantName(m_profile->restaurantName());

    // Both start now; neither is waited for and their failures do not matter here.
    runDetached(bestEffort(services.syncPushDeviceToken(nonEmptyTrimmed(m_tenantId)), fanOutStepLimit),
                "push token sync after refresh");
    runDetached(bestEffort(services.refreshBranches(), branchReloadLimit), "branch reload after refresh");
}

// Several requests can learn of the refused refresh token at once. They share a single sign-out,
// and each waits until the attempts to show the login screen are over.
QCoro::Task<void> AdminSession::logoutAfterRefreshTokenRejected()
{
    std::function<QCoro::Task<void>()> start = [this] { return signOutAndNavigateToAuthGate(); };
    auto task = m_logoutInFlight->run(std::move(start));
    co_await std::move(task);
}

// ---- Sign-in and restore ---------------------------------------------------------------

std::optional<QString> AdminSession::primaryProfileBranchId(const AdminProfile *profile)
{
    if (!profile)
        return std::nullopt;
    // The profile's main branch comes first, then its list in order, and the first UUID wins. A
    // main branch of "main" with a list of "x" and a UUID yields that UUID; with no UUID at all
    // the result is absent.
    QStringList candidates;
    if (profile->branchId() && !profile->branchId()->trimmed().isEmpty())
        candidates.append(*profile->branchId());
    candidates.append(profile->branchIds());
    for (const QString &candidate : candidates) {
        if (UuidHelper::isUuid(QStringView(candidate)))
            return candidate.trimmed();
    }
    return std::nullopt;
}

// Sets the branch for API calls before the general selection. A profile without a usable branch
// passes an absent id to both. It can throw; both callers catch that and carry on.
QCoro::Task<void> AdminSession::applyPrimaryBranch(std::shared_ptr<const AdminProfile> profile)
{
    const std::optional<QString> primary = primaryProfileBranchId(profile.get());
    SessionFanOut &services = fanOut();
    co_await services.setSelectedBranchIdForApi(primary);
    co_await services.setSelectedBranchId(primary);
}

// Asks once whether alerts should ring and gives the same answer to push and alarm. A failure or a
// timeout of the question counts as no, so an unknown setting stays silent.
QCoro::Task<void> AdminSession::applyOrderAlerts(std::shared_ptr<const AdminProfile> profile)
{
    SessionFanOut &services = fanOut();
    const bool roleMayRing = profile && isStaffRole(profile->role());
    const bool ringing = (co_await bestEffortValue(services.effectiveRingingEnabled(roleMayRing), fanOutStepLimit)).value_or(false);
    co_await bestEffort(services.setPushOrderAlertsEnabled(ringing), fanOutStepLimit);
    co_await bestEffort(services.setAlarmEnabled(ringing), fanOutStepLimit);
}

QCoro::Task<void> AdminSession::bindPush(std::shared_ptr<const AdminProfile> profile)
{
    SessionFanOut &services = fanOut();
    // A subscription needs a staff role and a restaurant id. Otherwise the device is unsubscribed,
    // so that a binding from an earlier account does not remain.
    if (profile && isStaffRole(profile->role()) && !profile->restaurantId().trimmed().isEmpty())
        co_await bestEffort(services.subscribePushToOrders(profile->restaurantId(), adminRoleName(profile->role())),
                            fanOutStepLimit);
    else
        co_await bestEffort(services.unsubscribePush(), fanOutStepLimit);
    co_await bestEffort(services.syncPushDeviceToken(nonEmptyTrimmed(m_tenantId)), fanOutStepLimit);
}

// Sets up a new session from a login response: credentials first, then alerts, branches and
// restaurant data, and established() when the rest can rely on them. After nearly each wait it
// checks whether it was superseded and then returns quietly, leaving the state to the newer
// session.
QCoro::Task<void> AdminSession::signInWithApi(AdminAuthResponse response)
{
    SessionFanOut &services = fanOut();
    const QString tenant = response.tokenTenantId.trimmed();
    auto profile = std::make_shared<const AdminProfile>(
        AdminProfile::fromApiUser(tenant.isEmpty() ? ApiHandler::defaultTenantId() : tenant, response.user));
    // The role is checked before the epoch rises, so a refused login does not begin a session. The
    // local state is cleared under the current epoch, and then the caller gets the error.
    if (!isStaffRole(profile->role())) {
        co_await clearLocalSessionState(m_epoch);
        throw AdminApiException(accessDeniedMessage);
    }

    m_signedOut = false;
    // A new epoch stops the deferred work of the previous sign-out. Sweeps scheduled under epoch 4
    // may still fire up to 15 s later, but they find 5 and leave the new session's data alone.
    const quint64 epoch = ++m_epoch;
    // A sign-out (or another sign-in) while this runs ends this sequence.
    const auto superseded = [this, epoch] { return !isCurrent(epoch) || m_signedOut; };
    // The session's own work waits until this sign-in has set the session up.
    m_establishing = 1;
    // Runs on each way out, exceptions included. It leaves the flag alone when a newer sign-in has
    // raised the epoch, because that sequence has set the flag for itself.
    const auto setUp = qScopeGuard([this, epoch] {
        if (isCurrent(epoch))
            m_establishing = 0;
    });

    // The marker has to go before the new session is saved: if it stayed set, the next start would
    // take the saved credentials for leftovers and erase them.
    co_await bestEffort(PreferencesStore::instance().remove(signedOutMarkerKey), preferencesStepLimit);
    if (superseded())
        co_return;

    ignoringThrow([&] { services.clearBranchRuntimeState(std::nullopt); });
    ignoringThrow([&] { services.clearBrandRuntimeState(std::nullopt); });
    ignoringThrow([&] { services.resetMenuWarmup(); });

    m_accessToken = response.accessToken.trimmed();
    m_refreshToken = response.refreshToken.trimmed();
    m_tenantId = tenant;
    m_expiresAt = accessTokenExpiry(response);
    m_profile = profile;
    // A refresh begun for the previous session may still be running; with a fresh holder the new
    // session does not join it and receive its result.
    m_refreshInFlight = std::make_unique<SharedResult<TokenRefreshResult>>();
    Q_EMIT sessionChanged();

    services.resetAdvancedAnalyticsSession();
    services.resetNewOrderMonitor();
    {
        auto branchReset = services.resetBranchForSessionChange(tenant);
        auto brandReset = services.resetBrandForSessionChange(tenant);
        co_await branchReset;
        co_await brandReset;
    }
    if (superseded())
        co_return;

    if (!profile->restaurantName().trimmed().isEmpty())
        co_await RestaurantInfo::instance().saveRestaurantName(profile->restaurantName());
    // Asked once here and kept, so the push flag, the alarm and the first alarm refresh below
    // follow the same answer.
    const bool ringing = (co_await bestEffortValue(services.effectiveRingingEnabled(isStaffRole(profile->role())), fanOutStepLimit))
                             .value_or(false);
    if (superseded())
        co_return;

    // From now on hydrateIfNeeded returns at once, so stored values are not read over the
    // credentials just set.
    m_hydrated = true;
    co_await persist();
    if (superseded())
        co_return;

    co_await bestEffort(services.refreshTenantCapabilities(), fanOutStepLimit);
    if (superseded())
        co_return;
    co_await bestEffort(services.setPushOrderAlertsEnabled(ringing), fanOutStepLimit);
    co_await bestEffort(services.setAlarmEnabled(ringing), fanOutStepLimit);
    if (superseded())
        co_return;

    // Choosing a branch is optional for the sign-in: a failure anywhere in this block is swallowed
    // and the sequence continues.
    try {
        co_await services.ensureSelectedBranchLoaded();
        services.clearSelectedBranchIfInvalidForApi();
        // Roles other than the owner are put on the branch of their profile, whatever was selected
        // before. An owner keeps a valid selection and gets a branch from the server only when
        // there is none.
        if (profile->role() != AdminRole::tenantOwner) {
            co_await applyPrimaryBranch(profile);
        } else if (!services.selectedBranchIdForApi()) {
            co_await services.ensureBrandsLoaded();
            const QString token = m_accessToken.value_or(QString());
            auto fetching = BranchApiHandler::instance().fetchBranches(token, services.selectedBrandIdForApi());
            const QList<bj::object> branches = co_await std::move(fetching);
            if (!superseded()) {
                // The first branch whose id is a UUID is taken, in the server's order: ids "",
                // "abc", U1, U2 select U1. If none qualifies, the selection stays empty.
                for (const bj::object &branch : branches) {
                    const bj::value holder(branch);
                    const QString id = jsonread::text(jsonread::field(&holder, "id")).trimmed();
                    if (UuidHelper::isUuid(QStringView(id))) {
                        co_await services.setSelectedBranchIdForApi(id);
                        break;
                    }
                }
            }
        }
    } catch (...) {
    }
    if (superseded())
        co_return;

    co_await bestEffort(services.refreshBranches(), branchReloadLimit);
    if (superseded())
        co_return;
    co_await bestEffort(RestaurantInfo::instance().load(), fanOutStepLimit);
    if (superseded())
        co_return;
    // Reset before the signal, not left to the guard, so that handlers of established() already
    // see isEstablished() return true.
    m_establishing = 0;
    Q_EMIT established();
    if (ringing)
        ignoringThrow([&] { services.refreshAlarmNow(); });
    // Runs after the signal, since it can take up to two steps of 5 s and the console need not
    // wait for push.
    co_await bindPush(profile);
}

// Restores the saved session at start and returns its profile, or null when there is nobody to
// restore. Unlike signInWithApi it keeps the epoch, since it continues a session rather than
// beginning one.
QCoro::Task<std::shared_ptr<const AdminProfile>> AdminSession::loadForCurrentUser()
{
    if (m_signedOut)
        co_return std::shared_ptr<const AdminProfile>();
    co_await hydrateIfNeeded();
    if (m_signedOut)
        co_return std::shared_ptr<const AdminProfile>();
    SessionFanOut &services = fanOut();
    const quint64 epoch = m_epoch;
    const auto superseded = [this, epoch] { return !isCurrent(epoch) || m_signedOut; };
    // The session's own work waits until this restore has set the session up.
    m_establishing = 1;
    const auto setUp = qScopeGuard([this, epoch] {
        if (isCurrent(epoch))
            m_establishing = 0;
    });

    // The saved branch is loaded before the token is asked for; a failure here does not prevent
    // the restore.
    try {
        co_await services.ensureSelectedBranchLoaded();
        services.clearSelectedBranchIfInvalidForApi();
        if (!m_profile || m_profile->role() != AdminRole::tenantOwner)
            co_await applyPrimaryBranch(m_profile);
    } catch (...) {
    }

    // This can renew the token over the network. A transient failure still yields the old token,
    // so a restore goes on while the server cannot be reached.
    const std::optional<QString> token = co_await getValidAccessToken();
    // Only the epoch is checked here. A refused refresh signs out without changing the epoch and
    // returns no token, and the branch below then still switches the alerts off.
    if (!isCurrent(epoch))
        co_return std::shared_ptr<const AdminProfile>();
    if (!token) {
        if (m_profile) {
            m_profile.reset();
            Q_EMIT sessionChanged();
        }
        co_await bestEffort(services.setPushOrderAlertsEnabled(false), fanOutStepLimit);
        co_await bestEffort(services.setAlarmEnabled(false), fanOutStepLimit);
        co_return std::shared_ptr<const AdminProfile>();
    }
    // Taken after the token call, because a renewal may have replaced the profile object.
    const std::shared_ptr<const AdminProfile> profile = m_profile;
    if (!profile) {
        co_await bestEffort(services.setPushOrderAlertsEnabled(false), fanOutStepLimit);
        co_await bestEffort(services.setAlarmEnabled(false), fanOutStepLimit);
        co_return std::shared_ptr<const AdminProfile>();
    }
    if (!isStaffRole(profile->role())) {
        co_await clearLocalSessionState(epoch);
        co_return std::shared_ptr<const AdminProfile>();
    }

    co_await bestEffort(services.refreshTenantCapabilities(), fanOutStepLimit);
    if (superseded())
        co_return std::shared_ptr<const AdminProfile>();
    co_await bestEffort(RestaurantInfo::instance().load(), fanOutStepLimit);
    if (superseded())
        co_return std::shared_ptr<const AdminProfile>();
    co_await applyOrderAlerts(profile);
    if (superseded())
        co_return std::shared_ptr<const AdminProfile>();
    co_await bindPush(profile);
    if (superseded())
        co_return std::shared_ptr<const AdminProfile>();
    co_await bestEffort(services.refreshBranches(), branchReloadLimit);
    if (superseded())
        co_return std::shared_ptr<const AdminProfile>();
    m_establishing = 0;
    Q_EMIT established();
    co_return profile;
}

QCoro::Task<std::optional<QString>> AdminSession::tenantHintForLogin()
{
    // Hydration comes first so that a saved tenant can be offered. The order is saved tenant, then
    // the profile's restaurant, then the configured default, and absent if all are blank.
    co_await hydrateIfNeeded();
    const QString saved = nonEmptyTrimmed(m_tenantId);
    if (!saved.isEmpty())
        co_return saved;
    if (m_profile && !m_profile->restaurantId().trimmed().isEmpty())
        co_return m_profile->restaurantId().trimmed();
    const QString fallback = ApiHandler::defaultTenantId();
    if (!fallback.isEmpty())
        co_return fallback;
    co_return std::nullopt;
}

// ---- Sign-out --------------------------------------------------------------------------

AdminSession::LogoutSnapshot AdminSession::takeSnapshot() const
{
    // Has to be taken before the memory is cleared: the remote logout needs the old refresh token,
    // and by then the members are empty.
    LogoutSnapshot snapshot;
    snapshot.accessToken = nonEmptyTrimmed(m_accessToken);
    snapshot.tenantId = trimmedOrAbsent(m_tenantId);
    snapshot.refreshToken = trimmedOrAbsent(m_refreshToken);
    snapshot.epoch = m_epoch;
    return snapshot;
}

// Returns after the first attempt to show the login screen; further attempts and the clean-up go
// on in the background.
void AdminSession::beginSignOutForNavigation()
{
    runDetached(signOut(false), "sign-out");
}

QCoro::Task<void> AdminSession::signOutAndNavigateToAuthGate()
{
    co_await signOut(true);
}

// The order matters: the flag first, so running coroutines stop using the session; then the
// snapshot, while the tokens still exist; then the memory; then the screen. Storage and server
// follow in the background, so a slow keyring or network does not hold up the login screen.
QCoro::Task<void> AdminSession::signOut(bool waitForNavigation)
{
    m_signedOut = true;
    // A sign-out does not raise the epoch. Its clean-up steps carry this number and remain valid
    // until the next sign-in raises it.
    const quint64 epoch = m_epoch;
    const LogoutSnapshot snapshot = takeSnapshot();
    clearInMemorySessionState();
    scheduleCleanupSweeps(epoch);

    // Eager: the first attempt to show the login screen happens right here.
    QCoro::Task<void> navigation = showLoginScreen();
    runDetached(completeSignOutInBackground(snapshot, epoch), "sign-out clean-up");
    if (waitForNavigation)
        co_await navigation;
    else
        runDetached(std::move(navigation), "showing the login screen");
}

// Repeats until the navigator returns true. A missing navigator, a false result and an exception
// all count as not shown yet, for instance while the window is not ready.
QCoro::Task<void> AdminSession::showLoginScreen()
{
    const quint64 epoch = m_epoch;
    for (int attempt = 0; attempt <= extraNavigationAttempts; ++attempt) {
        if (attempt > 0) {
            co_await Clock::instance().sleep(navigationRetryDelay);
            if (!isCurrent(epoch) || !m_signedOut)
                co_return; // signed in again meanwhile: that session owns the screen
        }
        bool shown = false;
        try {
            // Called through a copy, so the function stays alive even if the call itself sets
            // another navigator.
            const std::function<bool()> navigator = signedOutNavigator();
            shown = navigator && navigator();
        } catch (...) {
            shown = false;
        }
        if (shown)
            co_return;
    }
}

// Clears storage quickly first, then runs the full local clear, then clears storage once more for
// anything written in between. A new sign-in ends these passes.
QCoro::Task<void> AdminSession::completeSignOutInBackground(LogoutSnapshot snapshot, quint64 epoch)
{
    if (isCurrent(epoch))
        co_await bestEffort(clearPersistedSessionState(epoch), firstSessionClearLimit);
    if (isCurrent(epoch))
        co_await clearLocalSessionState(epoch);
    if (isCurrent(epoch))
        co_await clearPersistedSessionState(epoch);
    // Not tied to the epoch: the old refresh token is still to be ended at the server even if
    // somebody has signed in again.
    co_await completeRemoteLogout(std::move(snapshot));
}

// Empties the members without a signal; callers that need listeners to know emit sessionChanged
// themselves. Replacing the holder keeps a later session from joining a refresh of this one.
void AdminSession::dropCredentials()
{
    m_profile.reset();
    m_accessToken.reset();
    m_refreshToken.reset();
    m_tenantId.reset();
    m_expiresAt.reset();
    m_refreshInFlight = std::make_unique<SharedResult<TokenRefreshResult>>();
}

// Synchronous, so no other coroutine runs between the dropped credentials and the reset services.
// The signal comes before the resets: its listeners find no token, while the services may still
// hold old data.
void AdminSession::clearInMemorySessionState()
{
    dropCredentials();
    Q_EMIT sessionChanged();

    SessionFanOut &services = fanOut();
    ignoringThrow([&] { services.resetAdvancedAnalyticsSession(); });
    ignoringThrow([&] { services.resetNewOrderMonitor(); });
    ignoringThrow([&] { services.clearBranchRuntimeState(std::nullopt); });
    ignoringThrow([&] { services.clearBrandRuntimeState(std::nullopt); });
    ignoringThrow([&] { services.resetMenuWarmup(); });
    RestaurantInfo::instance().reset();
    ignoringThrow([&] { services.clearPushSessionBinding(); });
}

// The full local clear: memory, the services' saved data, alerts, push and finally the session
// keys. The epoch is checked again after each wait, because a sign-in may begin during any of them
// and its data must stay.
QCoro::Task<void> AdminSession::clearLocalSessionState(quint64 epoch)
{
    if (!isCurrent(epoch))
        co_return;
    clearInMemorySessionState();
    SessionFanOut &services = fanOut();
    {
        // Started together, so the three take at most about 5 s instead of 15 s. With four more
        // steps of 5 s each, the storage clear below is reached after about 25 s at worst.
        auto catalogs = bestEffort(services.clearSavedMenuCatalogs(), fanOutStepLimit);
        auto branches = bestEffort(services.clearSavedBranchSelection(), fanOutStepLimit);
        auto brands = bestEffort(services.clearSavedBrandSelection(), fanOutStepLimit);
        co_await catalogs;
        co_await branches;
        co_await brands;
    }
    if (!isCurrent(epoch))
        co_return;
    co_await bestEffort(RestaurantInfo::instance().clear(), fanOutStepLimit);
    if (!isCurrent(epoch))
        co_return;
    co_await bestEffort(services.setPushOrderAlertsEnabled(false), fanOutStepLimit);
    if (!isCurrent(epoch))
        co_return;
    co_await bestEffort(services.setAlarmEnabled(false), fanOutStepLimit);
    if (!isCurrent(epoch))
        co_return;
    co_await bestEffort(services.unsubscribePush(), fanOutStepLimit);
    if (!isCurrent(epoch))
        co_return;
    co_await clearPersistedSessionState(epoch);
}

// Erases the stored session and leaves the signed-out marker behind. Repeating it does no harm,
// which the sweeps rely on. Slow or failing steps are passed over, so a later pass can try again.
QCoro::Task<void> AdminSession::clearPersistedSessionState(quint64 epoch)
{
    if (!isCurrent(epoch))
        co_return;
    PreferencesStore &prefs = PreferencesStore::instance();
    // The keyring's removals queue behind any save still waiting there, in the background.
    SessionKeyring::instance().save({{accessTokenKey, std::nullopt}, {refreshTokenKey, std::nullopt}});
    // Every removal starts now; the store keeps their order relative to later writes.
    std::vector<QCoro::Task<bool>> removals;
    for (const QString &key : sessionKeys()) {
        if (key != accessTokenKey && key != refreshTokenKey)
            removals.push_back(bestEffort(prefs.remove(key), preferencesStepLimit));
    }
    for (auto &removal : removals)
        co_await removal;
    // A sign-in during the removals has already deleted the marker. Setting it now would make the
    // next start discard that new session.
    if (!isCurrent(epoch))
        co_return;
    co_await bestEffort(prefs.setBool(signedOutMarkerKey, true), preferencesStepLimit);
}

QCoro::Task<void> AdminSession::completeRemoteLogout(LogoutSnapshot snapshot)
{
    // The push binding belongs to whoever is signed in now: only touch it for the old session.
    if (!snapshot.accessToken.isEmpty() && isCurrent(snapshot.epoch) && m_signedOut) {
        const QString tenant = snapshot.tenantId.value_or(QString());
        co_await bestEffort(fanOut().syncPushDeviceToken(tenant), fanOutStepLimit);
    }
    // Needs no more than the snapshot, so it runs for an old session too. Failure or a timeout is
    // ignored, as the local sign-out has already taken place.
    if (snapshot.refreshToken && !snapshot.refreshToken->trimmed().isEmpty())
        co_await bestEffort(AuthenticationApiHandler::instance().logout(*snapshot.refreshToken), fanOutStepLimit);
}

void AdminSession::scheduleCleanupSweeps(quint64 epoch)
{
    for (const auto delay : cleanupSweepDelays) {
        // Each timer carries the epoch of its sign-out and does nothing once a newer session
        // exists.
        singleShot(delay, this, [this, epoch] {
            if (isCurrent(epoch))
                runDetached(clearPersistedSessionState(epoch), "sign-out sweep");
        });
    }
}

// Ends the local session without showing the login screen or calling the server's logout. The
// clean-up is awaited, so the caller continues after the stored session has been cleared or the
// steps have run out of time.
QCoro::Task<void> AdminSession::clearLocalSessionAfterPasswordReset()
{
    m_signedOut = true;
    const quint64 epoch = m_epoch;
    // With the flag set, a new hydration finishes at once. One that is already running is given up
    // to 2 s to end before the clearing starts.
    co_await bestEffort(hydrateIfNeeded(), preferencesStepLimit);
    co_await clearPersistedSessionState(epoch);
    co_await clearLocalSessionState(epoch);
    co_await clearPersistedSessionState(epoch);
    scheduleCleanupSweeps(epoch);
}
