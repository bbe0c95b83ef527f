/*
 * Gives a session test a closed world: a fake back end, its own stores, a clock moved by hand and
 * a fan-out that logs calls instead of doing work. setUp() installs these members as the
 * process-wide instances and points the session singleton at them; tearDown() takes them out again
 * while they still exist. In between, a test seeds a saved session or builds a sign-in answer,
 * drives the session, then checks the call log, the stores and the request counts. The globals
 * hold plain pointers into the fixture, so one fixture is installed at a time and must stay alive
 * until tearDown().
 */
#pragma once

#include "support/coro_test.h"
#include "support/fake_backend.h"

#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/admin_session.h"
#include "services/restaurant_info.h"
#include "api/api_handler.h"
#include "utils/async/outcome.h"
#include "utils/json/json.h"

#include <QStringList>

namespace session_test {

// The seeded profile and the sign-in answer both name this branch, so tests expect it in the
// recorded selection calls.
inline const QString kBranch = QStringLiteral("3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23");
// No fixture profile names this one; seeing it selected proves that the choice came from somewhere
// else, such as the branch list.
inline const QString kOtherBranch = QStringLiteral("a1b2c3d4-e5f6-4a7b-9c8d-0e1f2a3b4c5d");

inline QByteArray base64Url(const QByteArray &bytes)
{
    // Token segments use the URL alphabet without padding: the 14 bytes of {"alg":"none"} give 19
    // characters, where plain Base64 would add one "=".
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An access token whose payload names a tenant (and a marker, so tokens differ).
inline QString tokenFor(const QString &tenant, const QString &marker)
{
    // Both values go in unescaped, so they must not contain quotes or backslashes.
    const QByteArray payload = "{\"tenantId\":\"" + tenant.toUtf8() + "\",\"jti\":\"" + marker.toUtf8() + "\"}";
    // The last part is fixed text, not a computed signature. Equal arguments give equal tokens,
    // which lets a test rebuild the token it expects instead of keeping it.
    return QString::fromLatin1(base64Url("{\"alg\":\"none\"}") + '.' + base64Url(payload) + ".sig");
}

inline bj::object objectOf(const QByteArray &json)
{
    const auto v = parseJson(json);
    // Broken JSON here is a mistake in the test itself, so qFatal ends the whole run rather than
    // failing one check.
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", json.constData());
    return v->as_object();
}

// Records every call a session change makes into other services, in order.
class RecordingFanOut : public SessionFanOut
{
public:
    // Tests compare this list whole, so the text and position of each note matter. Clearing it
    // midway narrows the log to the next phase.
    QStringList calls;
    // Combined with the role in effectiveRingingEnabled(): false silences even a role that may
    // ring.
    bool ringing = true;
    std::optional<QString> selectedApiBranch;
    // While set, clearing the saved menu catalogs waits for it (a slow clean-up step).
    std::shared_ptr<async_detail::Outcome<void>> catalogGate;

    // Keeps "no value" apart from an empty string: the first is logged as (-), the second as ().
    static QString arg(const std::optional<QString> &v) { return v ? *v : QStringLiteral("-"); }
    void note(const QString &call) { calls.append(call); }

    void resetAdvancedAnalyticsSession() override { note(QStringLiteral("resetAdvancedAnalyticsSession")); }
    void resetNewOrderMonitor() override { note(QStringLiteral("resetNewOrderMonitor")); }
    QCoro::Task<bool> effectiveRingingEnabled(bool roleMayRing) override
    {
        // Logs the role's permission, not the answer, so the note can say true while the result is
        // false.
        note(QStringLiteral("effectiveRingingEnabled(%1)").arg(roleMayRing ? "true" : "false"));
        co_return roleMayRing &&ringing;
    }
    // QCoro tasks start at once, so the note is written when the session makes the call, not when
    // it awaits the result.
    QCoro::Task<void> setPushOrderAlertsEnabled(bool enabled) override
    {
        note(QStringLiteral("setPushOrderAlertsEnabled(%1)").arg(enabled ? "true" : "false"));
        co_return;
    }
    QCoro::Task<void> setAlarmEnabled(bool enabled) override
    {
        note(QStringLiteral("setAlarmEnabled(%1)").arg(enabled ? "true" : "false"));
        co_return;
    }
    void refreshAlarmNow() override { note(QStringLiteral("refreshAlarmNow")); }
    QCoro::Task<void> subscribePushToOrders(QString tenantId, QString roleName) override
    {
        note(QStringLiteral("subscribePushToOrders(%1,%2)").arg(tenantId, roleName));
        co_return;
    }
    QCoro::Task<void> unsubscribePush() override
    {
        note(QStringLiteral("unsubscribePush"));
        co_return;
    }
    QCoro::Task<void> syncPushDeviceToken(QString tenantId) override
    {
        note(QStringLiteral("syncPushDeviceToken(%1)").arg(tenantId));
        co_return;
    }
    void clearPushSessionBinding() override { note(QStringLiteral("clearPushSessionBinding")); }
    void clearBranchRuntimeState(std::optional<QString> scope) override
    {
        note(QStringLiteral("clearBranchRuntimeState(%1)").arg(arg(scope)));
    }
    void clearBrandRuntimeState(std::optional<QString> scope) override
    {
        note(QStringLiteral("clearBrandRuntimeState(%1)").arg(arg(scope)));
    }
    QCoro::Task<void> resetBranchForSessionChange(QString tenantId) override
    {
        note(QStringLiteral("resetBranchForSessionChange(%1)").arg(tenantId));
        co_return;
    }
    QCoro::Task<void> resetBrandForSessionChange(QString tenantId) override
    {
        note(QStringLiteral("resetBrandForSessionChange(%1)").arg(tenantId));
        co_return;
    }
    QCoro::Task<void> clearSavedBranchSelection() override
    {
        note(QStringLiteral("clearSavedBranchSelection"));
        co_return;
    }
    QCoro::Task<void> clearSavedBrandSelection() override
    {
        note(QStringLiteral("clearSavedBrandSelection"));
        co_return;
    }
    QCoro::Task<void> ensureSelectedBranchLoaded() override
    {
        note(QStringLiteral("ensureSelectedBranchLoaded"));
        co_return;
    }
    void clearSelectedBranchIfInvalidForApi() override { note(QStringLiteral("clearSelectedBranchIfInvalidForApi")); }
    // Not noted, so the number of times the session asks has no effect on the expected lists.
    std::optional<QString> selectedBranchIdForApi() override { return selectedApiBranch; }
    // Only logged; the ForApi variant below is the one that changes what selectedBranchIdForApi()
    // answers.
    QCoro::Task<void> setSelectedBranchId(std::optional<QString> id) override
    {
        note(QStringLiteral("setSelectedBranchId(%1)").arg(arg(id)));
        co_return;
    }
    QCoro::Task<void> setSelectedBranchIdForApi(std::optional<QString> id) override
    {
        note(QStringLiteral("setSelectedBranchIdForApi(%1)").arg(arg(id)));
        selectedApiBranch = id;
        co_return;
    }
    QCoro::Task<void> ensureBrandsLoaded() override
    {
        note(QStringLiteral("ensureBrandsLoaded"));
        co_return;
    }
    std::optional<QString> selectedBrandIdForApi() override { return std::nullopt; }
    QCoro::Task<void> refreshBranches() override
    {
        note(QStringLiteral("refreshBranches"));
        co_return;
    }
    void resetMenuWarmup() override { note(QStringLiteral("resetMenuWarmup")); }
    QCoro::Task<void> clearSavedMenuCatalogs() override
    {
        // Noted before the wait, so a test can see that the clean-up has arrived here and is being
        // held.
        note(QStringLiteral("clearSavedMenuCatalogs"));
        // The local copy shares ownership, so the gate outlives the wait even if the test replaces
        // catalogGate. Without a gate the step ends at once.
        if (auto gate = catalogGate)
            co_await async_detail::waitCopy(gate);
    }
    QCoro::Task<void> refreshTenantCapabilities() override
    {
        note(QStringLiteral("refreshTenantCapabilities"));
        co_return;
    }
};

// Stores, clock, back end and fan-out of one session test; the session singleton is reset
// around each test.
class SessionFixture
{
public:
    FakeBackend server;
    MemoryPreferencesStore prefs;
    MemorySecureStore secrets;
    FakeClock clock;
    RecordingFanOut fanOut;
    // Counts each call of the navigator, including those answered with false.
    int navigations = 0;
    bool navigatorReady = true;

    AdminSession &session() { return AdminSession::instance(); }

    bool setUp()
    {
        // Goes first because the base URL comes from the running server; a failed start returns
        // before any global is replaced.
        if (!server.start())
            return false;
        ApiHandler::setBaseUrlForTesting(server.baseUrl());
        ApiHandler::setDefaultTenantIdForTesting(QStringLiteral("t-default"));
        PreferencesStore::setInstance(&prefs);
        SecureStore::setInstance(&secrets);
        Clock::setInstance(&clock);
        // Follows the stores and the clock, so a reset that touches them finds those of this test.
        session().resetForTesting();
        session().setFanOut(&fanOut);
        AdminSession::setSignedOutNavigator([this] {
            ++navigations;
            return navigatorReady;
        });
        RestaurantInfo::instance().reset();
        // Answers the remote logout that a sign-out sends in the background; other routes are
        // added by the tests that need them.
        server.on("POST", "/api/v1/auth/staff/logout", FakeBackend::json(204, {}));
        return true;
    }

    void tearDown()
    {
        // Resets the session while its stores and clock are still installed; the globals are
        // released only afterwards. The navigator must go too, since it captures this fixture.
        session().resetForTesting();
        AdminSession::setSignedOutNavigator(nullptr);
        RestaurantInfo::instance().reset();
        PreferencesStore::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
        Clock::setInstance(nullptr);
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    }

    qint64 nowMs() const { return clock.nowDateTime().toMSecsSinceEpoch(); }

    // A saved session as the previous run left it.
    void seedSavedSession(const QString &access, const QString &refresh, std::optional<qint64> expiresInSeconds,
                          const QByteArray &role = "BRANCH_MANAGER", const QString &tenant = QStringLiteral("t-1"))
    {
        // Tokens go to the secure store and the rest to the preferences, the same split that a
        // sign-in leaves behind.
        secrets.seed(AdminSession::accessTokenKey, access);
        if (!refresh.isEmpty())
            secrets.seed(AdminSession::refreshTokenKey, refresh);
        prefs.seed(AdminSession::tenantIdKey, tenant);
        // Seconds become an absolute time in milliseconds: 3600 is saved as now + 3,600,000.
        // Without a value the key stays absent, and a negative one gives an expired session.
        if (expiresInSeconds)
            prefs.seed(AdminSession::expiresAtKey, qint64(nowMs() + *expiresInSeconds * 1000));
        const QByteArray profile = "{\"uid\":\"u1\",\"email\":\"m@example.com\",\"isAdmin\":true,\"role\":\"" + role + "\",\"restaurantId\":\"" + tenant.toUtf8() + "\",\"restaurantName\":\"Cafe\",\"branchId\":\"" + kBranch.toLatin1() + "\",\"branchIds\":[\"" + kBranch.toLatin1() + "\"]}";
        prefs.seed(AdminSession::profileJsonKey, QString::fromUtf8(profile));
    }

    // The marker runs through the whole answer, so sessions can be told apart: "2" gives
    // refresh-2, u-2 and Cafe 2.
    AdminAuthResponse authResponse(const QString &tenant, const QByteArray &role, const QString &marker = QStringLiteral("1"))
    {
        AdminAuthResponse r;
        r.accessToken = tokenFor(tenant, marker);
        r.refreshToken = QStringLiteral("refresh-") + marker;
        r.expiresIn = 3600;
        r.user = objectOf("{\"id\":\"u-" + marker.toUtf8() + "\",\"email\":\"s@example.com\",\"role\":\"" + role + "\",\"branchId\":\"" + kBranch.toLatin1() + "\",\"tenantName\":\"Cafe " + marker.toUtf8() + "\"}");
        r.tokenTenantId = tenant;
        return r;
    }

    bool hasPref(const QString &key) const { return prefs.snapshot().contains(key); }
    bool markerSet() const
    {
        const auto snap = prefs.snapshot();
        const auto it = snap.constFind(AdminSession::signedOutMarkerKey);
        // The type is checked before std::get, which would throw on another one; a stored string
        // "true" therefore counts as not set.
        return it != snap.constEnd() && std::holds_alternative<bool>(*it) && std::get<bool>(*it);
    }
    int logoutCalls() const { return server.count("POST", "/api/v1/auth/staff/logout"); }
    int refreshCalls() const { return server.count("POST", "/api/v1/auth/staff/refresh"); }
};

} // namespace session_test
