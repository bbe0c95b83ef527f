#pragma once

// The signed-in staff session: who is signed in, the tokens, the tenant and the access token's
// expiry. It is the only source of bearer tokens, refreshes them before they expire and after
// a 401, keeps them across restarts (tokens in the secure store only), and tells every service
// that holds per-account state about sign-in, restore and sign-out.

#include "app_export.h"
#include "models/admin_profile.h"
#include "api/admin_api_core.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

template<class T>
class SharedResult;

// The calls a session change makes into services of other features. The default forwards to
// their process-wide instances; tests install a recording one to check what runs, and when.
class APP_EXPORT SessionFanOut
{
public:
    virtual ~SessionFanOut();

    // Advanced analytics.
    virtual void resetAdvancedAnalyticsSession();
    // New-order monitor, ringing preference, push binding, desktop alarm.
    virtual void resetNewOrderMonitor();
    virtual QCoro::Task<bool> effectiveRingingEnabled(bool roleMayRing);
    virtual QCoro::Task<void> setPushOrderAlertsEnabled(bool enabled);
    virtual QCoro::Task<void> setAlarmEnabled(bool enabled);
    virtual void refreshAlarmNow();
    virtual QCoro::Task<void> subscribePushToOrders(QString tenantId, QString roleName);
    virtual QCoro::Task<void> unsubscribePush();
    virtual QCoro::Task<void> syncPushDeviceToken(QString tenantId);
    virtual void clearPushSessionBinding();
    // Branch and brand selection.
    virtual void clearBranchRuntimeState(std::optional<QString> tenantScope);
    virtual void clearBrandRuntimeState(std::optional<QString> tenantScope);
    virtual QCoro::Task<void> resetBranchForSessionChange(QString tenantId);
    virtual QCoro::Task<void> resetBrandForSessionChange(QString tenantId);
    virtual QCoro::Task<void> clearSavedBranchSelection();
    virtual QCoro::Task<void> clearSavedBrandSelection();
    virtual QCoro::Task<void> ensureSelectedBranchLoaded();
    virtual void clearSelectedBranchIfInvalidForApi();
    virtual std::optional<QString> selectedBranchIdForApi();
    virtual QCoro::Task<void> setSelectedBranchId(std::optional<QString> branchId);
    virtual QCoro::Task<void> setSelectedBranchIdForApi(std::optional<QString> branchId);
    virtual QCoro::Task<void> ensureBrandsLoaded();
    virtual std::optional<QString> selectedBrandIdForApi();
    virtual QCoro::Task<void> refreshBranches();
    // Menu catalog and its warm-up.
    virtual void resetMenuWarmup();
    virtual QCoro::Task<void> clearSavedMenuCatalogs();
    // Tenant capabilities of the signed-in tenant.
    virtual QCoro::Task<void> refreshTenantCapabilities();
};

// Who is signed in, each part absent when unknown: the services that bind a call to the account
// compare it again after every wait.
struct AdminAccount {
    std::optional<QString> tenantId;
    std::optional<QString> uid;
    bool operator==(const AdminAccount &) const = default;
};

class APP_EXPORT AdminSession : public QObject
{
    Q_OBJECT
public:
    // A token expiring within this margin is refreshed before use.
    static constexpr std::chrono::seconds refreshMargin{20};

    // Preferences keys of the saved session (tokens go to the secure store under their names).
    static const QString accessTokenKey;
    static const QString refreshTokenKey;
    static const QString tenantIdKey;
    static const QString expiresAtKey;
    static const QString profileJsonKey;
    static const QString restaurantNameKey;
    static const QString signedOutMarkerKey;
    // The eleven keys removed when the saved session is cleared.
    static const QStringList &sessionKeys();

    static AdminSession &instance();
    ~AdminSession() override;

    // Current state. The profile is compared by identity: each sign-in makes a new object.
    std::shared_ptr<const AdminProfile> profile() const { return m_profile; }
    std::optional<QString> accessToken() const { return m_accessToken; }
    std::optional<QString> refreshToken() const { return m_refreshToken; }
    std::optional<QString> tenantId() const { return m_tenantId; }
    // The tenant and the profile's uid.
    AdminAccount account() const { return {m_tenantId, m_profile ? std::optional<QString>(m_profile->uid()) : std::nullopt}; }
    std::optional<QDateTime> accessTokenExpiresAt() const { return m_expiresAt; }
    bool isSignedIn() const;
    // tenant ":" uid ":" "AdminRole." + role member name, "null" for a missing part: the account
    // a stored pending job belongs to, so another sign-in never sees it.
    QString accountText() const;
    bool isSignedOut() const { return m_signedOut; }
    // Signed in, and no sign-in or restore is still setting the session up: only now may the
    // session's own work (new-order monitor, alarm, notices, prompts) run.
    bool isEstablished() const;

    // A usable bearer token, refreshed first when it expires within 20 s; nothing when signed
    // out or when the refresh token was refused (which signs out). Never fails for a missing session.
    QCoro::Task<std::optional<QString>> getValidAccessToken();
    // getValidAccessToken for calls that cannot go on without one: none, or a blank one, throws
    // AdminApiException("Please sign in again.", 401).
    QCoro::Task<QString> requireAccessToken();
    // The transport's 401 hook: a new token, or nothing.
    QCoro::Task<std::optional<QString>> refreshAccessTokenForUnauthorized(QString staleToken);
    // Completes a login. Throws AdminApiException for a role that may not sign in.
    QCoro::Task<void> signInWithApi(AdminAuthResponse response);
    // Restores the saved session at start; the profile, or nullptr.
    QCoro::Task<std::shared_ptr<const AdminProfile>> loadForCurrentUser();
    QCoro::Task<std::optional<QString>> tenantHintForLogin();

    // Signs out and shows the login screen at once; the clean-up runs on in the background.
    void beginSignOutForNavigation();
    // The same, then waits until the login screen is shown or its attempts are used up.
    QCoro::Task<void> signOutAndNavigateToAuthGate();
    // Clears the local session without a remote logout or navigation.
    QCoro::Task<void> clearLocalSessionAfterPasswordReset();

    // The shell binds how the login screen replaces the navigation stack; the function answers
    // false when the navigator is not ready yet (the session then retries).
    static void setSignedOutNavigator(std::function<bool()> navigator);

    // The fan-out in use (never null) and its replacement (not owned; nullptr restores the default).
    SessionFanOut &fanOut();
    void setFanOut(SessionFanOut *fanOut);

    // Forgets everything in memory and starts as if newly created (tests).
    void resetForTesting();

Q_SIGNALS:
    // The profile, tokens or tenant changed.
    void sessionChanged();
    // A sign-in or a restore has finished setting the session up (isEstablished() holds).
    void established();

private:
    enum class TokenRefreshResult { success,
                                    invalidSession,
                                    transientFailure };
    struct LogoutSnapshot {
        QString accessToken;
        std::optional<QString> tenantId;
        std::optional<QString> refreshToken;
        quint64 epoch = 0;
    };

    AdminSession();

    QCoro::Task<void> hydrateIfNeeded();
    QCoro::Task<void> hydrate();
    QCoro::Task<TokenRefreshResult> refreshAccessTokenOnce(QString refreshToken);
    // One refresh and the token it leaves: the new one; none once the refresh token is refused
    // (that session is signed out); `onTransientFailure` when the refresh could not be made.
    QCoro::Task<std::optional<QString>> tokenAfterRefresh(QString refreshToken,
                                                          std::optional<QString> onTransientFailure);
    QCoro::Task<TokenRefreshResult> refreshAccessToken(QString refreshToken, quint64 epoch);
    QCoro::Task<void> applyRefreshedAuth(AdminAuthResponse response);
    QCoro::Task<void> logoutAfterRefreshTokenRejected();
    QCoro::Task<void> persist();
    QCoro::Task<void> signInFanOut(std::shared_ptr<const AdminProfile> profile, quint64 epoch);
    QCoro::Task<void> applyPrimaryBranch(std::shared_ptr<const AdminProfile> profile);
    QCoro::Task<void> applyOrderAlerts(std::shared_ptr<const AdminProfile> profile);
    QCoro::Task<void> bindPush(std::shared_ptr<const AdminProfile> profile);
    std::optional<QDateTime> accessTokenExpiry(const AdminAuthResponse &response) const;
    static std::optional<QString> primaryProfileBranchId(const AdminProfile *profile);

    // Sign-out.
    LogoutSnapshot takeSnapshot() const;
    QCoro::Task<void> signOut(bool waitForNavigation);
    QCoro::Task<void> showLoginScreen();
    QCoro::Task<void> completeSignOutInBackground(LogoutSnapshot snapshot, quint64 epoch);
    void clearInMemorySessionState();
    // Forgets the profile, tokens, tenant and expiry, and any refresh under way with them.
    void dropCredentials();
    QCoro::Task<void> clearLocalSessionState(quint64 epoch);
    QCoro::Task<void> clearPersistedSessionState(quint64 epoch);
    QCoro::Task<void> completeRemoteLogout(LogoutSnapshot snapshot);
    void scheduleCleanupSweeps(quint64 epoch);
    bool isCurrent(quint64 epoch) const { return m_epoch == epoch; }

    std::shared_ptr<const AdminProfile> m_profile;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QString> m_tenantId;
    std::optional<QDateTime> m_expiresAt;

    std::unique_ptr<SharedResult<TokenRefreshResult>> m_refreshInFlight;
    std::unique_ptr<SharedResult<void>> m_logoutInFlight;
    std::unique_ptr<SharedResult<void>> m_hydrateInFlight;
    bool m_hydrated = false;
    bool m_signedOut = false;
    // Sign-ins and restores still setting the session up.
    int m_establishing = 0;
    // Moves on at every sign-in: deferred sign-out work of an earlier epoch leaves the new
    // session alone.
    quint64 m_epoch = 0;

    std::unique_ptr<SessionFanOut> m_defaultFanOut;
    SessionFanOut *m_fanOut = nullptr;
};
