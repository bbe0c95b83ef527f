#include "session_fixture.h"

#include "support/test_registry.h"

#include "widgets/app_toast.h"
#include "navigation/app_navigator.h"
#include "utils/async/detached.h"

#include <QCoroSignal>
#include <QTest>

#include <memory>

using namespace session_test;
using namespace std::chrono_literals;

namespace {

const QString kWaitingNotice = QStringLiteral("Waiting for the system keyring. If your desktop asks you to create or unlock a keyring, "
                                              "answer it: its window may be behind this one.");
const QString kNotRememberedNotice = QStringLiteral("This session will not be remembered: the system keyring did not keep it. "
                                                    "You will need to sign in again next time.");

// Opens when the test says so; until then every keyring call waits.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// A keyring as a desktop without an unlocked login keyring behaves: each call waits for the
// user (stall), or the user says no (refuse).
class UserBoundSecureStore : public SecureStore
{
public:
    enum class Mode { stall,
                      refuse };
    explicit UserBoundSecureStore(Mode mode)
        : m_mode(mode) { }

    int writes = 0;
    int waiting = 0;
    Gate gate;

    QCoro::Task<std::optional<QString>> read(const QString &) override { co_return std::nullopt; }
    QCoro::Task<void> write(const QString &, const QString &) override
    {
        ++writes;
        co_await answer();
    }
    QCoro::Task<void> remove(const QString &) override { co_await answer(); }

private:
    QCoro::Task<void> answer()
    {
        if (m_mode == Mode::refuse)
            throw std::runtime_error("The user refused the keyring.");
        ++waiting;
        co_await qCoro(&gate, &Gate::opened);
        --waiting;
    }

    Mode m_mode;
};

QString toastText()
{
    AppToastView *toast = AppToast::current();
    return toast && !toast->isDismissed() ? toast->message() : QString();
}

} // namespace

// The keyring never holds the sign-in, a token refresh or the UI: the session goes on in
// memory at once, the keyring write follows in the background under a time limit, the user
// hears why the system waits, and a keyring that does not answer or refuses leaves the
// session unremembered for this run.
class SessionKeyringTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;
    std::unique_ptr<QWidget> window;

    // Signs in and reports whether the sign-in finished. Time stands still on the fake clock, so
    // a sign-in held by a keyring that never answers never finishes: however long the machine
    // takes, waiting longer cannot make such a sign-in pass.
    bool signIn(const QString &marker)
    {
        const auto done = std::make_shared<bool>(false);
        runDetached(signInThenMark(f->authResponse(QStringLiteral("t-1"), "BRANCH_MANAGER", marker), done), "sign-in");
        return QTest::qWaitFor([&done] { return *done; }, 30000);
    }
    // Everything it uses is its own: a sign-in that never finishes outlives the test's wait.
    static QCoro::Task<void> signInThenMark(AdminAuthResponse response, std::shared_ptr<bool> done)
    {
        auto signingIn = AdminSession::instance().signInWithApi(std::move(response));
        co_await std::move(signingIn);
        *done = true;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SessionFixture>();
        QVERIFY(f->setUp());
        window = std::make_unique<QWidget>();
        window->resize(1100, 700);
        auto *navigator = new AppNavigator(window.get());
        navigator->setGeometry(window->rect());
        navigator->push(new QWidget);
        rootNavigatorKey().attach(navigator);
        window->show();
    }
    void cleanup()
    {
        AppToast::removeCurrent();
        rootNavigatorKey().attach(nullptr);
        window.reset();
        f->tearDown();
        f.reset();
    }

    void aKeyringWaitingForTheUserHoldsNothingAndTimesOutToMemory()
    {
        UserBoundSecureStore keyring(UserBoundSecureStore::Mode::stall);
        SecureStore::setInstance(&keyring);
        QVERIFY2(signIn(QStringLiteral("1")), "the sign-in waited for the keyring");
        QVERIFY(f->session().isSignedIn());
        QCOMPARE(keyring.writes, 1);
        // Requests go on with the session held in memory.
        QCOMPARE(runTask(f->session().getValidAccessToken()), std::optional<QString>(tokenFor(QStringLiteral("t-1"), QStringLiteral("1"))));
        QCOMPARE(toastText(), QString());

        // The system asks the user: the console says so.
        f->clock.advance(2s);
        QTRY_COMPARE(toastText(), kWaitingNotice);

        // A token refresh meanwhile is not held either.
        f->server.on("POST", "/api/v1/auth/staff/refresh",
                     FakeBackend::json(200, R"({"accessToken":"a2","refreshToken":"r2","expiresIn":3600})"));
        bool refreshed = false;
        auto refresh = [this, &refreshed]() -> QCoro::Task<void> {
            co_await f->session().refreshAccessTokenForUnauthorized(tokenFor(QStringLiteral("t-1"), QStringLiteral("1")));
            refreshed = true;
        };
        runDetached(refresh(), "refresh");
        QTRY_VERIFY(refreshed);
        QCOMPARE(f->session().accessToken(), std::optional<QString>(QStringLiteral("a2")));

        // No answer in time: memory only for this run, and the user is told.
        f->clock.advance(60s);
        QTRY_COMPARE(toastText(), kNotRememberedNotice);
        const int writes = keyring.writes;
        QVERIFY(signIn(QStringLiteral("2")));
        QTest::qWait(50);
        QCOMPARE(keyring.writes, writes);
        QVERIFY(f->session().isSignedIn());
        // The call the keyring held ends before the keyring goes, or its coroutine would wait forever.
        keyring.gate.open();
        QTRY_COMPARE(keyring.waiting, 0);
        SecureStore::setInstance(&f->secrets);
    }

    void aRefusedKeyringLeavesTheSessionInMemory()
    {
        UserBoundSecureStore keyring(UserBoundSecureStore::Mode::refuse);
        SecureStore::setInstance(&keyring);
        QVERIFY(signIn(QStringLiteral("1")));
        QVERIFY(f->session().isSignedIn());
        QTRY_COMPARE(toastText(), kNotRememberedNotice);
        const int writes = keyring.writes;
        QVERIFY(signIn(QStringLiteral("2")));
        QTest::qWait(50);
        QCOMPARE(keyring.writes, writes);
        SecureStore::setInstance(&f->secrets);
    }

    void aWorkingKeyringKeepsTheSessionQuietly()
    {
        QVERIFY(signIn(QStringLiteral("1")));
        QTRY_COMPARE(f->secrets.values().value(AdminSession::accessTokenKey), tokenFor(QStringLiteral("t-1"), QStringLiteral("1")));
        QCOMPARE(f->secrets.values().value(AdminSession::refreshTokenKey), QStringLiteral("refresh-1"));
        f->clock.advance(70s);
        QTest::qWait(50);
        QCOMPARE(toastText(), QString());
    }
};
KORVELIN_TEST(SessionKeyringTest)

#include "session_keyring_test.moc"
