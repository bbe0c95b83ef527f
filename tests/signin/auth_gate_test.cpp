/*
 * Runs the sign-in gate from its waiting view to failed, home or login and checks what the user
 * sees at each stop. Most tests swap the gate's session restore for a coroutine defined here that
 * counts its starts through a pointer to m_starts; the count tells a retry that joined a running
 * restore from one that began anew. The restore function has to be set before openGate, because
 * the gate is already waiting when the push returns. init and cleanup reset the shared
 * UpdateService around each test, since a gate that reaches home also starts an update check.
 */
#include "signin_fixture.h"
#include "support/test_registry.h"

#include "screens/admin_auth_gate.h"
#include "screens/admin_login_screen.h"
#include "services/update_service.h"
#include "widgets/app_loading_buttons.h"
#include "support/test_metatypes.h"

#include <QLabel>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;
using ProfilePtr = AdminAuthGate::ProfilePtr;

namespace {

ProfilePtr profileFor(AdminRole role)
{
    AdminProfile::Fields fields;
    fields.uid = QStringLiteral("u-1");
    fields.role = role;
    fields.restaurantId = QStringLiteral("t-1");
    return std::make_shared<const AdminProfile>(AdminProfile(fields));
}

// Counts the start before its first suspension, then holds the profile back on the application
// clock, so a test that moves the fake clock decides when the restore ends.
QCoro::Task<ProfilePtr> delayedRestore(std::chrono::milliseconds delay, ProfilePtr profile, int *starts)
{
    ++*starts;
    co_await Clock::instance().sleep(delay);
    co_return profile;
}

QCoro::Task<ProfilePtr> failingRestore(int *starts)
{
    ++*starts;
    throw std::runtime_error("keyring locked");
    // Never reached, but a co_ keyword in the body is what makes this a coroutine: the exception
    // is kept in the task and comes out where it is awaited, not at the call.
    co_return ProfilePtr();
}

QString statusText(AdminAuthGate *gate)
{
    // Missing content and a missing label both give an empty string, so a comparison fails with a
    // readable difference instead of a crash.
    auto *label = gate->content() ? gate->content()->findChild<QLabel *>(QStringLiteral("admin-auth-gate-status"))
                                  : nullptr;
    return label ? label->text() : QString();
}

AppElevatedButton *retryButton(AdminAuthGate *gate)
{
    return gate->content()->findChild<AppElevatedButton *>(QStringLiteral("admin-auth-gate-retry"));
}

} // namespace

class AuthGateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SigninFixture> m_env;
    int m_starts = 0;

    AdminAuthGate *openGate()
    {
        auto *gate = new AdminAuthGate(AdminAuthGate::defaultRestoreTimeout);
        m_env->navigator()->push(gate);
        return gate;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<SigninFixture>();
        m_starts = 0;
        // The gate's update check talks to the fake back end only.
        UpdateService::instance().resetForTesting();
        UpdateService::instance().setTestEnvironment(
            {.version = QStringLiteral("1.0.0"), .buildNumber = QStringLiteral("1"), .manifestUrl = QString()});
    }
    void cleanup()
    {
        // A check still under way may be talking to the fixture's back end, so it has to end
        // before the service is reset and the fixture destroyed.
        QTRY_VERIFY(!UpdateService::instance().isCheckInProgress());
        UpdateService::instance().resetForTesting();
        m_env.reset();
    }

    void slowRestoreTimesOutAndRetryJoinsIt()
    {
        FakeClock &clock = m_env->clock();
        int *starts = &m_starts;
        AdminAuthGate::setRestoreFunctionForTesting(
            [starts] { return delayedRestore(50s, profileFor(AdminRole::tenantOwner), starts); });
        AdminAuthGate *gate = openGate();
        QCOMPARE(gate->view(), AdminAuthGate::View::waiting);
        QCOMPARE(statusText(gate), QStringLiteral("Restoring your session…"));

        // The limit falls at exactly 45 s: 44999 ms leaves the gate waiting, and one more
        // millisecond fails it.
        clock.advance(44999ms);
        QCOMPARE(gate->view(), AdminAuthGate::View::waiting);
        clock.advance(1ms);
        QTRY_COMPARE(gate->view(), AdminAuthGate::View::failed);
        QCOMPARE(statusText(gate), QStringLiteral("Unable to finish starting the app. Please try again. Your saved "
                                                  "login has not been removed."));
        // The time limit ends only the gate's wait; the 50 s restore itself goes on.
        QVERIFY(gate->isRestoreInFlight());

        // The retry comes at 47 s, and 3 s more reach the 50 s at which the first restore
        // finishes. A restore begun by the retry would last until 97 s, so home at 50 s with a
        // single start means the retry joined the old one.
        clock.advance(2s);
        retryButton(gate)->click();
        QCOMPARE(gate->view(), AdminAuthGate::View::waiting);
        clock.advance(3s);
        QTRY_COMPARE(gate->view(), AdminAuthGate::View::home);
        QVERIFY(gate->content()->inherits("DashboardScreen"));
        QCOMPARE(m_starts, 1);
    }

    void failedRestoreRetriesWithANewRestore()
    {
        int *starts = &m_starts;
        AdminAuthGate::setRestoreFunctionForTesting([starts] { return failingRestore(starts); });
        AdminAuthGate *gate = openGate();
        QTRY_COMPARE(gate->view(), AdminAuthGate::View::failed);
        QCOMPARE(m_starts, 1);

        // The retry uses the function set last, so the count goes from 1 to 2: with no restore
        // left running there is nothing to join.
        AdminAuthGate::setRestoreFunctionForTesting(
            [starts] { return delayedRestore(0ms, profileFor(AdminRole::dispatcher), starts); });
        retryButton(gate)->click();
        QTRY_COMPARE(gate->view(), AdminAuthGate::View::home);
        QCOMPARE(m_starts, 2);
    }

    void homeFollowsTheRole_data()
    {
        QTest::addColumn<AdminRole>("role");
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("owner") << AdminRole::tenantOwner << QByteArray("DashboardScreen");
        QTest::newRow("manager") << AdminRole::branchManager << QByteArray("DashboardScreen");
        QTest::newRow("dispatcher") << AdminRole::dispatcher << QByteArray("LiveOrdersScreen");
        QTest::newRow("rider") << AdminRole::rider << QByteArray("LiveOrdersScreen");
    }

    void homeFollowsTheRole()
    {
        QFETCH(AdminRole, role);
        QFETCH(QByteArray, page);
        int *starts = &m_starts;
        AdminAuthGate::setRestoreFunctionForTesting([starts, role] { return delayedRestore(0ms, profileFor(role), starts); });
        AdminAuthGate *gate = openGate();
        QTRY_COMPARE(gate->view(), AdminAuthGate::View::home);
        QVERIFY2(gate->content()->inherits(page.constData()), gate->content()->metaObject()->className());
    }

    // Each gate runs one forced update check once it shows a signed-in profile, even after an
    // earlier check succeeded; the login screen runs none.
    void signedInGateChecksForUpdateOnce()
    {
        const QByteArray versionPath = "/api/v1/app-versions/admin";
        FakeBackend &backend = m_env->backend();
        backend.on("GET", versionPath, FakeBackend::json(200, "{\"minimumVersion\":\"1.0.0\"}"));
        runTaskVoid(UpdateService::instance().checkForUpdate(false));
        QCOMPARE(backend.count("GET", versionPath), 1);

        // Opened before this test sets a restore function, so it ends at the login view.
        AdminAuthGate *login = openGate();
        QTRY_COMPARE(login->view(), AdminAuthGate::View::login);
        int *starts = &m_starts;
        AdminAuthGate::setRestoreFunctionForTesting(
            [starts] { return delayedRestore(0ms, profileFor(AdminRole::tenantOwner), starts); });
        AdminAuthGate *gate = openGate();
        QTRY_COMPARE(gate->view(), AdminAuthGate::View::home);
        QTRY_COMPARE(backend.count("GET", versionPath), 2);
        // The two requests are the unforced check above and this gate's own; one from the login
        // gate would have made three. The short wait gives a late extra request time to arrive.
        QTest::qWait(50);
        QCOMPARE(backend.count("GET", versionPath), 2);
    }

    void noSavedSessionShowsTheLoginScreen()
    {
        // The real restore on empty stores.
        AdminAuthGate *gate = openGate();
        QTRY_COMPARE(gate->view(), AdminAuthGate::View::login);
        QVERIFY(qobject_cast<AdminLoginScreen *>(gate->content()));
    }
};
KORVELIN_TEST(AuthGateTest)

#include "auth_gate_test.moc"
