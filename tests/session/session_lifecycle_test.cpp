/*
 * Checks the life of a session from sign-in through restore to sign-out: what is saved where,
 * which calls go to other services and in what order, and what is left at the end. Each test gets
 * a fresh SessionFixture, drives the session singleton and compares the fan-out log, the stores
 * and the requests that reached the fake back end. Sweeps and retries depend on the fake clock, so
 * a test advances it and then lets the event loop turn before it looks at the result.
 */
#include "session_fixture.h"

#include "support/test_registry.h"

#include "api/admin_api_service.h"

#include <QTest>

using namespace session_test;
using namespace std::chrono_literals;

namespace {

// The part of a sign-out that runs before anything waits. It is logged with "-" because no tenant
// scope is passed.
const QStringList inMemoryClearing{
    QStringLiteral("resetAdvancedAnalyticsSession"),
    QStringLiteral("resetNewOrderMonitor"),
    QStringLiteral("clearBranchRuntimeState(-)"),
    QStringLiteral("clearBrandRuntimeState(-)"),
    QStringLiteral("resetMenuWarmup"),
    QStringLiteral("clearPushSessionBinding"),
};

// Starts with the in-memory clearing again, because the background part repeats it. A full
// sign-out therefore logs 6 + 13 = 19 calls. The tenant is the one being left, which the last step
// still needs after the session is gone from memory.
QStringList signOutBackground(const QString &tenant)
{
    return inMemoryClearing
        + QStringList{QStringLiteral("clearSavedMenuCatalogs"), QStringLiteral("clearSavedBranchSelection"),
                      QStringLiteral("clearSavedBrandSelection"), QStringLiteral("setPushOrderAlertsEnabled(false)"),
                      QStringLiteral("setAlarmEnabled(false)"), QStringLiteral("unsubscribePush"),
                      QStringLiteral("syncPushDeviceToken(%1)").arg(tenant)};
}

} // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around it and around each
// data row; a slot ending in _data supplies the rows for its namesake.
class SessionLifecycleTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;

    // Looks for each key in both stores, so a token that strayed into the preferences is caught as
    // well. The signed-out marker is not one of these keys: tests expect it to be set while this
    // returns true.
    bool sessionKeysGone() const
    {
        for (const QString &key : AdminSession::sessionKeys()) {
            if (f->hasPref(key) || f->secrets.values().contains(key))
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SessionFixture>();
        QVERIFY(f->setUp());
    }
    void cleanup()
    {
        // Must come before the reset: until then the process-wide instances still point into the
        // fixture.
        f->tearDown();
        f.reset();
    }

    void signInSavesTheSessionAndFansOut()
    {
        // Leaves the trace of an earlier sign-out, so that the later check of the marker has
        // something to see removed.
        f->prefs.seed(AdminSession::signedOutMarkerKey, true);
        runTask(f->session().signInWithApi(f->authResponse(QStringLiteral("t-1"), "BRANCH_MANAGER")));

        QVERIFY(f->session().isSignedIn());
        QCOMPARE(f->session().tenantId().value_or(QString()), QStringLiteral("t-1"));
        QCOMPARE(f->session().profile()->role(), AdminRole::branchManager);
        // An exact comparison works because the fake clock has not moved since the sign-in: 3600
        // seconds are 3,600,000 ms from the same instant.
        QCOMPARE(f->session().accessTokenExpiresAt()->toMSecsSinceEpoch(), f->nowMs() + 3600 * 1000);
        QCOMPARE(RestaurantInfo::instance().restaurantName(), QStringLiteral("Cafe 1"));

        // Tokens only in the secure store; the rest in the preferences; the marker gone.
        QCOMPARE(f->secrets.values().value(AdminSession::accessTokenKey), tokenFor(QStringLiteral("t-1"), QStringLiteral("1")));
        QCOMPARE(f->secrets.values().value(AdminSession::refreshTokenKey), QStringLiteral("refresh-1"));
        QVERIFY(!f->hasPref(AdminSession::accessTokenKey));
        QVERIFY(!f->hasPref(AdminSession::refreshTokenKey));
        QVERIFY(!f->hasPref(AdminSession::signedOutMarkerKey));
        const auto snap = f->prefs.snapshot();
        QCOMPARE(snap.value(AdminSession::tenantIdKey), PreferenceValue(QStringLiteral("t-1")));
        // PreferenceValue is a variant, so the comparison covers the stored type too; the same
        // number saved as another type would fail.
        QCOMPARE(snap.value(AdminSession::expiresAtKey), PreferenceValue(qint64(f->nowMs() + 3600 * 1000)));
        QCOMPARE(snap.value(AdminSession::restaurantNameKey), PreferenceValue(QStringLiteral("Cafe 1")));
        // Reads the saved JSON back through AdminProfile, which shows that a later start would
        // rebuild an equal profile without tying the test to key order.
        const auto savedProfile = parseJson(std::get<QString>(snap.value(AdminSession::profileJsonKey)).toUtf8());
        QVERIFY(savedProfile && savedProfile->is_object());
        QCOMPARE(AdminProfile::fromJson(savedProfile->as_object()), *f->session().profile());

        // The order is part of the contract. Leftover state goes first, then branch and brand are
        // reset for the new tenant, and the ringing answer comes before the two alert switches
        // that depend on it. The selected branch is the one named in the user object.
        const QStringList expected{
            QStringLiteral("clearBranchRuntimeState(-)"),
            QStringLiteral("clearBrandRuntimeState(-)"),
            QStringLiteral("resetMenuWarmup"),
            QStringLiteral("resetAdvancedAnalyticsSession"),
            QStringLiteral("resetNewOrderMonitor"),
            QStringLiteral("resetBranchForSessionChange(t-1)"),
            QStringLiteral("resetBrandForSessionChange(t-1)"),
            QStringLiteral("effectiveRingingEnabled(true)"),
            QStringLiteral("refreshTenantCapabilities"),
            QStringLiteral("setPushOrderAlertsEnabled(true)"),
            QStringLiteral("setAlarmEnabled(true)"),
            QStringLiteral("ensureSelectedBranchLoaded"),
            QStringLiteral("clearSelectedBranchIfInvalidForApi"),
            QStringLiteral("setSelectedBranchIdForApi(%1)").arg(kBranch),
            QStringLiteral("setSelectedBranchId(%1)").arg(kBranch),
            QStringLiteral("refreshBranches"),
            QStringLiteral("refreshAlarmNow"),
            QStringLiteral("subscribePushToOrders(t-1,branchManager)"),
            QStringLiteral("syncPushDeviceToken(t-1)"),
        };
        QCOMPARE(f->fanOut.calls, expected);
        // The user object already names a branch, so this sign-in needs nothing from the back end,
        // unlike the owner's below.
        QCOMPARE(f->server.requests().size(), 0);
    }

    void ownerWithoutSelectionTakesTheFirstRealBranch()
    {
        // "ALL" is not a real branch and is passed over, and the spaces around the next id are
        // trimmed. The first real entry wins, although the owner's user object and the third entry
        // both name kBranch.
        f->server.on("GET", "/api/v1/menu/branches",
                     FakeBackend::json(200, "{\"content\":[{\"id\":\"ALL\"},{\"id\":\" " + kOtherBranch.toLatin1() + " \"},{\"id\":\"" + kBranch.toLatin1() + "\"}]}"));
        // The owner's role alone must not switch the alarm on; the checks below expect it off and
        // no immediate refresh.
        f->fanOut.ringing = false;
        runTask(f->session().signInWithApi(f->authResponse(QStringLiteral("t-1"), "TENANT_OWNER")));
        const QStringList &calls = f->fanOut.calls;
        QVERIFY(calls.contains(QStringLiteral("ensureBrandsLoaded")));
        QVERIFY(calls.contains(QStringLiteral("setSelectedBranchIdForApi(%1)").arg(kOtherBranch)));
        QVERIFY(!calls.contains(QStringLiteral("setSelectedBranchId(%1)").arg(kBranch)));
        QVERIFY(!calls.contains(QStringLiteral("refreshAlarmNow"))); // ringing off
        QVERIFY(calls.contains(QStringLiteral("setAlarmEnabled(false)")));
        // The very first request must already carry the token from this sign-in, or the branch
        // list could not be read as the new user.
        const auto req = f->server.requests().constFirst();
        QCOMPARE(req.header("Authorization"),
                 QByteArray("Bearer ") + tokenFor(QStringLiteral("t-1"), QStringLiteral("1")).toLatin1());
    }

    void customerMayNotSignIn()
    {
        try {
            runTask(f->session().signInWithApi(f->authResponse(QStringLiteral("t-1"), "customer")));
            // QFAIL records the failure and leaves the test, so the checks after the catch run
            // only when the exception was thrown.
            QFAIL("a customer must be refused");
        } catch (const AdminApiException &e) {
            QCOMPARE(e.message(), QStringLiteral("Access denied. Only TENANT_OWNER, BRANCH_MANAGER, DISPATCHER, "
                                                 "or RIDER can login."));
            // No status code, because the refusal comes from the role check and not from an HTTP
            // answer.
            QVERIFY(!e.statusCode());
        }
        QVERIFY(!f->session().isSignedIn());
        // A refused sign-in ends like a sign-out: the marker is set and push is unsubscribed, so
        // nothing of the attempt is restored at the next start.
        QVERIFY(f->markerSet());
        QVERIFY(f->fanOut.calls.contains(QStringLiteral("unsubscribePush")));
    }

    void tokenWithoutTenantFallsBackToTheBuildTenant()
    {
        AdminAuthResponse response = f->authResponse(QString(), "RIDER");
        // Replaces the generated token with one that has no payload to read, so neither the token
        // nor tokenTenantId names a tenant.
        response.accessToken = QStringLiteral("opaque-token");
        runTask(f->session().signInWithApi(response));
        // The tenant is present but empty here. The fallback t-default set by the fixture appears
        // where a tenant is put to use: in the profile, the request header and the push
        // subscription.
        QCOMPARE(f->session().tenantId(), std::optional<QString>(QString()));
        QCOMPARE(f->session().profile()->restaurantId(), QStringLiteral("t-default"));
        // An empty tenant is not saved, so the key is absent rather than holding an empty string.
        QVERIFY(!f->hasPref(AdminSession::tenantIdKey));
        const HttpHeaders headers = AdminApiService::instance().authHeaders(*f->session().accessToken());
        QCOMPARE(headers.value(u"X-TenantID").value_or(QString()), QStringLiteral("t-default"));
        QVERIFY(f->fanOut.calls.contains(QStringLiteral("subscribePushToOrders(t-default,rider)")));
    }

    void restore_data()
    {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("manager") << QByteArray("BRANCH_MANAGER") << false << true << false;
        // Same saved tokens as the row above; the marker alone turns the restore down and has the
        // saved session cleared.
        QTest::newRow("signed-out marker") << QByteArray("BRANCH_MANAGER") << true << false << true;
        QTest::newRow("customer profile") << QByteArray("CUSTOMER") << false << false << true;
    }
    void restore()
    {
        QFETCH(QByteArray, role);
        QFETCH(bool, marker);
        QFETCH(bool, restored);
        QFETCH(bool, cleared);
        f->seedSavedSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600, role);
        if (marker)
            f->prefs.seed(AdminSession::signedOutMarkerKey, true);
        const auto profile = runTask(f->session().loadForCurrentUser());
        QCOMPARE(bool(profile), restored);
        QCOMPARE(f->session().isSignedIn(), restored);
        // Retried, because the clearing may still be under way when loadForCurrentUser() returns.
        QTRY_COMPARE(sessionKeysGone(), cleared);
        if (restored) {
            QCOMPARE(profile, f->session().profile());
            // Shorter than the sign-in list: nothing is reset, since the same user carries on. The
            // branch is settled before the capabilities and alerts, and refreshAlarmNow is not
            // called.
            const QStringList expected{
                QStringLiteral("ensureSelectedBranchLoaded"),
                QStringLiteral("clearSelectedBranchIfInvalidForApi"),
                QStringLiteral("setSelectedBranchIdForApi(%1)").arg(kBranch),
                QStringLiteral("setSelectedBranchId(%1)").arg(kBranch),
                QStringLiteral("refreshTenantCapabilities"),
                QStringLiteral("effectiveRingingEnabled(true)"),
                QStringLiteral("setPushOrderAlertsEnabled(true)"),
                QStringLiteral("setAlarmEnabled(true)"),
                QStringLiteral("subscribePushToOrders(t-1,branchManager)"),
                QStringLiteral("syncPushDeviceToken(t-1)"),
                QStringLiteral("refreshBranches"),
            };
            QCOMPARE(f->fanOut.calls, expected);
            QCOMPARE(RestaurantInfo::instance().restaurantName(), QStringLiteral("Cafe"));
        } else {
            // Holds for the customer row too, which did not seed the marker: the failed restore
            // sets it.
            QVERIFY(f->markerSet());
        }
    }

    void restoreWithoutTokenTurnsAlertsOff()
    {
        // A tenant without an access token is not a session, so the load must return no profile.
        f->prefs.seed(AdminSession::tenantIdKey, QStringLiteral("t-1"));
        QVERIFY(!runTask(f->session().loadForCurrentUser()));
        // Only the last two entries are compared; what the failed restore logs before them is left
        // open.
        QCOMPARE(f->fanOut.calls.mid(f->fanOut.calls.size() - 2),
                 QStringList({QStringLiteral("setPushOrderAlertsEnabled(false)"), QStringLiteral("setAlarmEnabled(false)")}));
    }

    void signOutRunsInOrder()
    {
        f->seedSavedSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
        QVERIFY(runTask(f->session().loadForCurrentUser()));
        // Drops the calls made by the restore, so the log below belongs to the sign-out alone.
        f->fanOut.calls.clear();

        // Returns without a task to await. The first checks run before the event loop turns, so
        // they see just what happened inside this call.
        f->session().beginSignOutForNavigation();
        // At once: signed out, no token handed out, the login screen shown.
        QVERIFY(!f->session().isSignedIn());
        QVERIFY(f->session().isSignedOut());
        QCOMPARE(f->navigations, 1);
        QVERIFY(!runTask(f->session().getValidAccessToken()));
        // Compares a prefix only, as runTask() above may have let background calls into the log.
        QCOMPARE(f->fanOut.calls.mid(0, inMemoryClearing.size()), inMemoryClearing);

        // In the background: clean-up, then the remote logout of the refresh token.
        QTRY_COMPARE(f->logoutCalls(), 1);
        QCOMPARE(f->fanOut.calls, inMemoryClearing + signOutBackground(QStringLiteral("t-1")));
        QCOMPARE(f->server.requests().last().body, QByteArray(R"({"refreshToken":"r1"})"));
        QVERIFY(sessionKeysGone());
        QVERIFY(f->markerSet());
        QCOMPARE(RestaurantInfo::instance().restaurantName(), QStringLiteral("Restaurant"));

        // The sweeps keep the saved session cleared.
        f->prefs.seed(AdminSession::tenantIdKey, QStringLiteral("stray"));
        // Far enough for a sweep to fall due, which must remove the stray tenant written after the
        // clean-up.
        f->clock.advance(16s);
        QTRY_VERIFY(!f->hasPref(AdminSession::tenantIdKey));

        // The next start finds the marker and shows the login screen.
        f->session().resetForTesting();
        // The reset stands for a new process: memory is gone while the stores keep what the
        // sign-out left. The fan-out is set again before the load makes use of it.
        f->session().setFanOut(&f->fanOut);
        QVERIFY(!runTask(f->session().loadForCurrentUser()));
    }

    // Deferred sign-out work must leave a session signed in meanwhile alone.
    void newSignInSurvivesTheDeferredCleanUp()
    {
        f->seedSavedSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
        QVERIFY(runTask(f->session().loadForCurrentUser()));
        // Holds the old clean-up at its first waiting step, which leaves room for a second sign-in
        // in the middle of it.
        f->fanOut.catalogGate = std::make_shared<async_detail::Outcome<void>>();

        f->session().beginSignOutForNavigation();
        QTRY_VERIFY(f->fanOut.calls.contains(QStringLiteral("clearSavedMenuCatalogs"))); // held there
        // Another tenant, role and marker, so each value checked below shows which session it
        // belongs to.
        runTask(f->session().signInWithApi(f->authResponse(QStringLiteral("t-2"), "DISPATCHER", QStringLiteral("2"))));
        QVERIFY(f->session().isSignedIn());
        // From here on, an entry in the log could only come from the old sign-out.
        f->fanOut.calls.clear();

        f->fanOut.catalogGate->setValue(); // the old clean-up goes on
        f->clock.advance(20s);             // every sweep is due
        QTRY_COMPARE(f->logoutCalls(), 1); // the old refresh token is still logged out
        QCOMPARE(f->server.requests().last().body, QByteArray(R"({"refreshToken":"r1"})"));
        // One more turn of the event loop lets late work run before the test claims that nothing
        // happened.
        QCoreApplication::processEvents();

        // The six steps that would follow the catalog clean-up must be dropped; running them would
        // clear the new user's branch and turn off the new user's alerts.
        QCOMPARE(f->fanOut.calls, QStringList());
        QVERIFY(f->session().isSignedIn());
        QCOMPARE(f->session().tenantId().value_or(QString()), QStringLiteral("t-2"));
        QVERIFY(!f->markerSet());
        QCOMPARE(f->secrets.values().value(AdminSession::refreshTokenKey), QStringLiteral("refresh-2"));
        QCOMPARE(f->prefs.snapshot().value(AdminSession::tenantIdKey), PreferenceValue(QStringLiteral("t-2")));
        QCOMPARE(RestaurantInfo::instance().restaurantName(), QStringLiteral("Cafe 2"));
    }

    void loginScreenRetries_data()
    {
        QTest::addColumn<int>("readyAfter"); // navigator succeeds from this attempt on; 0: never
        QTest::addColumn<int>("attempts");
        QTest::newRow("ready on the third attempt") << 3 << 3;
        QTest::newRow("never ready: six attempts") << 0 << 6;
    }
    void loginScreenRetries()
    {
        QFETCH(int, readyAfter);
        QFETCH(int, attempts);
        int calls = 0;
        // Counts from 1, so a readyAfter of 0 never matches. With 3 the calls answer false, false,
        // true, and the third ends the retries.
        AdminSession::setSignedOutNavigator([&calls, readyAfter] { return ++calls == readyAfter; });
        f->seedSavedSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
        runTask(f->session().getValidAccessToken());
        bool done = false;
        // The lambda has a name because its coroutine reaches the captures through the lambda
        // object, which must live until the coroutine ends.
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await f->session().signOutAndNavigateToAuthGate();
            done = true;
        };
        auto task = waiter();
        // The first attempt is made at once, before the clock moves; only the later ones wait for
        // it.
        QCOMPARE(calls, 1);
        // Ten steps are one second of fake time. The limit turns a sign-out that never finishes
        // into a failed check instead of an endless loop.
        for (int i = 0; i < 10 && !done; ++i) {
            f->clock.advance(100ms);
            QCoreApplication::processEvents();
        }
        QVERIFY(done);
        QCOMPARE(calls, attempts);
        // A further second shows that no retry stays scheduled after success or after the sixth
        // failure.
        f->clock.advance(1s);
        QCOMPARE(calls, attempts);
    }

    void passwordResetClearsWithoutLogoutOrNavigation()
    {
        f->seedSavedSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
        // The saved session is not loaded first, so the clearing has to work from the stores and
        // not only from memory.
        runTask(f->session().clearLocalSessionAfterPasswordReset());
        QVERIFY(sessionKeysGone());
        QVERIFY(f->markerSet());
        QVERIFY(!f->session().isSignedIn());
        QCOMPARE(f->navigations, 0);
        // The same step that makes a sweep due after a normal sign-out, so a logout merely delayed
        // would show up in the count.
        f->clock.advance(16s);
        QCoreApplication::processEvents();
        QCOMPARE(f->logoutCalls(), 0);
    }
};
KORVELIN_TEST(SessionLifecycleTest)

#include "session_lifecycle_test.moc"
