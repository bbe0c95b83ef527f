/*
 * Drives the staff sign-in screen through its own fields and buttons against a fake back end, then
 * checks its layouts at three window sizes. In the first class each test starts with the sign-in
 * page on top of a second page, prepares the back end's answer, types and clicks, and waits for a
 * toast, a route change or an idle model, because replies arrive later through the event loop. The
 * number of routes tells the outcomes apart: two after a failure, one after a sign-in. The second
 * class builds a fixture inside each test, since there the window size is part of the case.
 */
#include "signin_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screens/admin_auth_gate.h"
#include "screens/admin_login_screen.h"
#include "screens/password_reset_screen.h"
#include "api/admin_api_core.h"
#include "utils/json/json.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "theme/form_factor.h"

#include <QLineEdit>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QByteArray kLoginPath = "/api/v1/auth/staff/login";
}

class LoginScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SigninFixture> m_env;
    // This pointer does not own the screen. A QPointer turns null when its object is destroyed, so
    // it cannot dangle, and init() sets it again before each test.
    QPointer<AdminLoginScreen> m_screen;

    // findChild returns null unless both the type and the object name match, and callers use the
    // result directly, so the names here must follow those the screen sets.
    QLineEdit *field(const char *name) const { return m_screen->findChild<QLineEdit *>(QLatin1String(name)); }
    AppLoadingButton *button(const char *name) const
    {
        return m_screen->findChild<AppLoadingButton *>(QLatin1String(name));
    }
    void fill(const QString &userId, const QString &password)
    {
        QTest::keyClicks(field("admin-login-user-id-field"), userId);
        QTest::keyClicks(field("admin-login-password-field"), password);
    }
    // Call this before the click that submits. A delay keeps the request open long enough for a
    // test to look at the busy state.
    void answerLogin(int status, const QByteArray &body, int delayMs = 0)
    {
        FakeBackend::Reply reply = FakeBackend::json(status, body);
        reply.delayMs = delayMs;
        m_env->backend().on("POST", kLoginPath, reply);
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<SigninFixture>(QSize(1440, 900));
        // The extra page below makes the route count meaningful: two routes while the sign-in
        // screen stays, one after a sign-in has replaced them both.
        auto *below = new QWidget;
        below->setObjectName(QStringLiteral("page-below"));
        m_env->navigator()->push(below);
        m_screen = new AdminLoginScreen;
        m_env->navigator()->push(m_screen);
        settle();
    }
    // Qt Test runs this after every test function and every data row, so no row sees the requests
    // or pages of the one before.
    void cleanup() { m_env.reset(); }

    void blankInputIsRefusedWithoutARequest_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        // Input made of spaces counts as blank in both fields. For the password this is only a
        // check: successReplacesTheWholeHistory() shows that its outer spaces are otherwise sent
        // unchanged.
        QTest::newRow("no user id") << ""
                                    << "secret";
        QTest::newRow("user id of spaces") << "   "
                                           << "secret";
        QTest::newRow("no password") << "owner"
                                     << "";
        QTest::newRow("password of spaces") << "owner"
                                            << "    ";
    }

    void blankInputIsRefusedWithoutARequest()
    {
        QFETCH(QString, userId);
        QFETCH(QString, password);
        fill(userId, password);
        button("admin-login-sign-in-button")->click();
        QTRY_VERIFY(SigninFixture::toast());
        QCOMPARE(SigninFixture::toast()->message(), QStringLiteral("Enter User ID and password."));
        QCOMPARE(SigninFixture::toast()->type(), AppToastType::info);
        // The toast alone does not prove that nothing was sent, so events get a chance to run
        // before the requests are counted.
        settle();
        QCOMPARE(m_env->backend().requests().size(), 0);
    }

    void successReplacesTheWholeHistory()
    {
        answerLogin(200, SigninFixture::loginAnswer(QStringLiteral("TENANT_OWNER")));
        // The two fields are treated differently: the user ID loses its outer spaces before
        // sending, while the password must arrive exactly as typed.
        fill(QStringLiteral("  owner@example.com "), QStringLiteral(" pass word "));
        button("admin-login-sign-in-button")->click();

        // The size is tested first, so first() is reached only when there is one route. Both
        // conditions are polled together until the reply has been handled.
        QTRY_VERIFY(m_env->navigator()->routes().size() == 1
                    && qobject_cast<AdminAuthGate *>(m_env->navigator()->routes().first()->widget()));
        QCOMPARE(m_env->backend().count("POST", kLoginPath), 1);
        // The log can hold requests other than the sign-in, so the body is picked by path. The
        // count above has shown that just one entry matches.
        QByteArray sentBody;
        for (const auto &request : m_env->backend().requests()) {
            if (request.path == kLoginPath)
                sentBody = request.body;
        }
        const std::optional<bj::value> body = parseJson(sentBody);
        // QVERIFY leaves the test when it fails, so the lookups below have an object to read.
        QVERIFY(body && body->is_object());
        QCOMPARE(qstr(body->as_object().at("identifier").as_string()), QStringLiteral("owner@example.com"));
        QCOMPARE(qstr(body->as_object().at("secret").as_string()), QStringLiteral(" pass word "));
        QVERIFY(AdminSession::instance().isSignedIn());
        auto *gate = qobject_cast<AdminAuthGate *>(m_env->navigator()->routes().first()->widget());
        // Polled, because the gate may become the sole route before it has switched to its home
        // view.
        QTRY_COMPARE(gate->view(), AdminAuthGate::View::home);
    }

    void failuresAreShownAndTheScreenStays_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong credentials") << 401 << QByteArray(R"({"message":"Invalid User ID or password."})")
                                           << "Invalid User ID or password.";
        // This body carries its text under "error" instead of "message", and the value after
        // "password=" must be masked before it is shown.
        QTest::newRow("server error, secrets cleaned")
            << 500 << QByteArray(R"({"error":"Database down password=abc"})") << "Database down password=***";
        // The server accepts this sign-in with a 200. The refusal comes from the client, because
        // CUSTOMER is not among the four roles it admits.
        QTest::newRow("role refused by the session")
            << 200 << SigninFixture::loginAnswer(QStringLiteral("CUSTOMER"))
            << "Access denied. Only TENANT_OWNER, BRANCH_MANAGER, DISPATCHER, or RIDER can login.";
    }

    void failuresAreShownAndTheScreenStays()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        answerLogin(status, body);
        fill(QStringLiteral("owner"), QStringLiteral("secret"));
        button("admin-login-sign-in-button")->click();
        QTRY_VERIFY(SigninFixture::toast());
        QCOMPARE(SigninFixture::toast()->message(), expected);
        QCOMPARE(SigninFixture::toast()->type(), AppToastType::error);
        // The toast can appear before the model is idle again, so this is waited for before the
        // state of the screen is checked.
        QTRY_VERIFY(!m_screen->model()->isBusy());
        QCOMPARE(m_env->navigator()->routes().size(), 2);
        QCOMPARE(field("admin-login-user-id-field")->text(), QStringLiteral("owner"));
        QCOMPARE(field("admin-login-password-field")->text(), QStringLiteral("secret"));
        QTRY_VERIFY(button("admin-login-sign-in-button")->isEnabled());
        QCOMPARE(button("admin-login-sign-in-button")->text(), QStringLiteral("Sign In"));
        // This matters most for the CUSTOMER row, where a successful reply must still leave nobody
        // signed in.
        QVERIFY(!AdminSession::instance().isSignedIn());
    }

    void unreachableServerIsReported()
    {
        // No reply is registered, as the connection itself has to fail. The exact text is left
        // open; it just may not be empty or the bare "Login failed."
        ApiHandler::setBaseUrlForTesting(FakeBackend::closedPortUrl());
        fill(QStringLiteral("owner"), QStringLiteral("secret"));
        button("admin-login-sign-in-button")->click();
        QTRY_VERIFY(SigninFixture::toast());
        QCOMPARE(SigninFixture::toast()->type(), AppToastType::error);
        QVERIFY(!SigninFixture::toast()->message().isEmpty());
        QVERIFY(SigninFixture::toast()->message() != QStringLiteral("Login failed."));
        QTRY_VERIFY(!m_screen->model()->isBusy());
        QCOMPARE(m_env->navigator()->routes().size(), 2);
    }

    void secondSubmitWhileBusyDoesNothing()
    {
        // The 400 ms delay holds the first request open while the checks and both key presses
        // below run.
        answerLogin(500, R"({"message":"No"})", 400);
        fill(QStringLiteral("owner"), QStringLiteral("secret"));
        button("admin-login-sign-in-button")->click();
        // Checked without waiting, so the model has to become busy within the click itself.
        QVERIFY(m_screen->model()->isBusy());
        QVERIFY(m_screen->findChild<AppSkeleton *>(QStringLiteral("admin-login-busy-indicator"))->isVisible());
        QVERIFY(!button("admin-login-sign-in-button")->isEnabled());
        QVERIFY(!button("admin-forgot-password-button")->isEnabled());
        // Return submits from the field, a way that disabling the button does not close, so the
        // submit has to refuse while busy.
        QTest::keyClick(field("admin-login-password-field"), Qt::Key_Return);
        QTest::keyClick(field("admin-login-password-field"), Qt::Key_Return);
        QTRY_VERIFY(!m_screen->model()->isBusy());
        settle();
        QCOMPARE(m_env->backend().count("POST", kLoginPath), 1);
        QVERIFY(button("admin-forgot-password-button")->isEnabled());
    }

    void forgotPasswordStartsWithTheTrimmedUserId()
    {
        QTest::keyClicks(field("admin-login-user-id-field"), QStringLiteral("  ali.khan  "));
        button("admin-forgot-password-button")->click();
        QTRY_VERIFY(qobject_cast<AdminForgotPasswordScreen *>(m_env->navigator()->currentRoute()->widget()));
        auto *recovery = qobject_cast<AdminForgotPasswordScreen *>(m_env->navigator()->currentRoute()->widget());
        QCOMPARE(recovery->findChild<QLineEdit *>(QStringLiteral("password-reset-username-field"))->text(),
                 QStringLiteral("ali.khan"));
    }
};
KORVELIN_TEST(LoginScreenTest)

// Both layouts rendered for a look; the brand panel and form sit beside each other when wide.
class LoginScreenLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void render_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("layout");
        QTest::newRow("desktop") << QSize(1440, 900) << "wide";
        QTest::newRow("tablet portrait") << QSize(800, 1100) << "stacked";
        QTest::newRow("phone") << QSize(390, 844) << "phone";
    }

    void render()
    {
        QFETCH(QSize, size);
        QFETCH(QString, layout);
        // The fixture lives for one data row, because the window size is given when it is built.
        SigninFixture env(size);
        auto *screen = new AdminLoginScreen;
        env.navigator()->push(screen);
        settle();
        QCOMPARE(screen->layoutName(), layout);
        const bool phone = layout == QLatin1String("phone");
        // The wide and stacked layouts share the desktop form and brand panel, while the phone has
        // the header and its icon instead. Each part must also be absent from the other kind.
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("admin-login-header")) != nullptr, phone);
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("admin-login-header-icon")) != nullptr, phone);
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("admin-login-desktop-form")) != nullptr, !phone);
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("admin-login-desktop-brand-panel")) != nullptr, !phone);
        if (layout == QLatin1String("wide")) {
            auto *panel = screen->findChild<QWidget *>(QStringLiteral("admin-login-desktop-brand-panel"));
            auto *form = screen->findChild<QWidget *>(QStringLiteral("admin-login-desktop-form"));
            QCOMPARE(form->width(), 440);
            // QRect::right() is left + width - 1, so panels that touch still pass: a panel at 0
            // with width 1000 ends at 999, and a form may start at 1000.
            QVERIFY(panel->geometry().right() < form->geometry().left());
        }
        QVERIFY(!saveScreenshot(env.window(), QStringLiteral("signin/login-") + QTest::currentDataTag()).isEmpty());
    }

    // Typed text and focus survive a change of form factor.
    void layoutChangeKeepsTheFields()
    {
        SigninFixture env(QSize(1440, 900));
        auto *screen = new AdminLoginScreen;
        env.navigator()->push(screen);
        settle();
        auto *user = screen->findChild<QLineEdit *>(QStringLiteral("admin-login-user-id-field"));
        QTest::keyClicks(user, QStringLiteral("owner"));
        env.window()->resize(390, 844);
        settle();
        QCOMPARE(screen->layoutName(), QStringLiteral("phone"));
        // Comparing pointers proves that the same field was kept; a new one filled with the same
        // text would fail. QCOMPARE leaves the test on a mismatch, so the old pointer is not read
        // afterwards.
        QCOMPARE(screen->findChild<QLineEdit *>(QStringLiteral("admin-login-user-id-field")), user);
        QCOMPARE(user->text(), QStringLiteral("owner"));
        QCOMPARE(screen->model()->userId(), QStringLiteral("owner"));
    }
};
KORVELIN_TEST(LoginScreenLayoutTest)

#include "login_screen_test.moc"
