/*
 * Checks the staff password reset on two levels. Tables first feed the input rules and the mapping
 * from API errors to user messages, without any screen. The flow tests then walk the real screen
 * from user name to code to new password: each registers the back end's answers, opens the screen,
 * clicks, and waits for the model's step to change before using the next step's controls. A fake
 * clock moves the countdown, so expiry and the resend delay are tested without real waiting. The
 * sign-in screen lies below the recovery screen, as a successful reset has to lead back to it.
 */
#include "signin_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screens/admin_login_screen.h"
#include "screens/password_reset_screen.h"
#include "utils/json/json.h"
#include "widgets/app_loading_buttons.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QByteArray kRequestPath = "/api/v1/auth/staff/password-reset/request";
const QByteArray kConfirmPath = "/api/v1/auth/staff/password-reset/confirm";
// The masked phone is what lets the flow move on to step two; a 202 without it stays on step one.
// The 900 seconds appear as 15:00 in the countdown.
const QByteArray kCodeSent = R"({"message":"Code sent","maskedPhone":"+92 *** ***45","expiresInSeconds":900})";
} // namespace

// The input rules, with lengths counted as the rules count them.
class PasswordResetValidationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("error"); // empty: accepted

        const QString tooLongName = u"Username must not exceed 255 characters."_qs;
        QTest::newRow("username blank") << "username"
                                        << "   "
                                        << "Enter your staff username.";
        // The limit is inclusive: 255 passes and 256 is refused.
        QTest::newRow("username 255") << "username" << QString(255, u'a') << "";
        // Length is taken after trimming. The raw input here has 2 + 255 + 1 = 258 units and still
        // passes.
        QTest::newRow("username 255 after trimming") << "username" << u"  "_qs + QString(255, u'a') + u" "_qs << "";
        QTest::newRow("username 256") << "username" << QString(256, u'a') << tooLongName;
        // 128 emoji are 256 UTF-16 units.
        QTest::newRow("username counted in UTF-16 units") << "username" << QStringLiteral("😀").repeated(128) << tooLongName;

        const QString sixDigits = u"Enter the six-digit verification code."_qs;
        // The leading zero has to count, so the code is handled as text and not as a number.
        QTest::newRow("otp six digits") << "otp"
                                        << "012345"
                                        << "";
        QTest::newRow("otp five") << "otp"
                                  << "01234" << sixDigits;
        QTest::newRow("otp seven") << "otp"
                                   << "0123456" << sixDigits;
        // Unlike the user name, the code is not trimmed: six digits after a space are refused.
        QTest::newRow("otp with a space") << "otp"
                                          << " 123456" << sixDigits;
        // Guards against a pattern that ends in "$", which in Perl-style regular expressions also
        // matches just before a final newline.
        QTest::newRow("otp trailing newline") << "otp"
                                              << "123456\n"
                                              << sixDigits;
        // These are Arabic-Indic digits. Unicode classes them as digits, but the rule takes 0 to 9
        // only.
        QTest::newRow("otp other digits") << "otp" << u"١٢٣٤٥٦"_qs << sixDigits;

        // Two separate limits apply: 8 to 72 code points, and at most 72 bytes in UTF-8. The
        // second can fail while the first holds, as soon as a character needs more than one byte.
        const QString length = u"Password must contain 8 to 72 characters."_qs;
        const QString bytes = u"Password must not exceed 72 UTF-8 bytes."_qs;
        QTest::newRow("password 7") << "password"
                                    << "abcdefg" << length;
        QTest::newRow("password 8") << "password"
                                    << "abcdefgh"
                                    << "";
        QTest::newRow("password 72") << "password" << QString(72, u'x') << "";
        // 73 plain letters break both limits, being 73 code points and 73 bytes. The expected text
        // shows that the length message takes precedence.
        QTest::newRow("password 73") << "password" << QString(73, u'x') << length;
        // Outer spaces belong to the password: 1 + 6 + 1 = 8 characters, just enough.
        QTest::newRow("spaces count") << "password"
                                      << " abcdef "
                                      << "";
        QTest::newRow("8 code points in 16 UTF-16 units") << "password" << QStringLiteral("🔒").repeated(8) << "";
        // Counting UTF-16 units would give 14 and wrongly accept this. Counting code points gives
        // 7, one short.
        QTest::newRow("7 code points in 14 UTF-16 units") << "password" << QStringLiteral("🔒").repeated(7) << length;
        // 71 one-byte letters plus a two-byte "é" make 72 code points but 73 bytes, so the byte
        // limit alone refuses it.
        QTest::newRow("72 code points, 73 bytes") << "password" << QString(71, u'x') + u"é"_qs << bytes;
        QTest::newRow("72 accented letters") << "password" << QString(72, u'é') << bytes;
        // 36 letters of two bytes each land exactly on the 72-byte limit, which is still accepted.
        QTest::newRow("36 accented letters, 72 bytes") << "password" << QString(36, u'é') << "";
    }

    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, input);
        QFETCH(QString, error);
        std::optional<QString> got;
        if (rule == QLatin1String("username"))
            got = StaffPasswordResetValidation::usernameError(input);
        else if (rule == QLatin1String("otp"))
            got = StaffPasswordResetValidation::otpError(input);
        else
            got = StaffPasswordResetValidation::passwordError(input);
        // A rule returns no value when it accepts the input. That becomes an empty string here, to
        // match the empty error column.
        QCOMPARE(got.value_or(QString()), error);
    }

    void apiErrorMessages_data()
    {
        QTest::addColumn<int>("status"); // 0: none
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // For 502 and 409 the server's text is dropped in favour of a fixed sentence the user can
        // act on.
        QTest::newRow("502") << 502 << "Bad gateway from upstream"
                             << "Password reset is temporarily unavailable. Try again later.";
        // Here the text decides and not the status: "Unknown user" below has the same 400 and is
        // shown as it came.
        QTest::newRow("malformed json") << 400 << "Malformed JSON request"
                                        << "Check your username, verification code, and password, then try again.";
        QTest::newRow("409") << 409 << "Conflict"
                             << "This staff account needs a valid WhatsApp phone number. Contact your administrator "
                                "to update the staff profile.";
        QTest::newRow("message kept") << 400 << "Unknown user"
                                      << "Unknown user";
        // A message of spaces counts as missing, so the status supplies the text. When a 429 does
        // carry a message, that message is shown, as the flow tests check.
        QTest::newRow("429 without message") << 429 << "  "
                                             << "The daily verification-code limit has been reached. Try again tomorrow.";
        QTest::newRow("nothing known") << 0 << ""
                                       << "The password-reset request could not be completed.";
    }

    void apiErrorMessages()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // The table cannot hold an empty optional in its int column, so 0 stands for an error
        // without an HTTP status.
        const AdminApiException error(message, status ? std::optional<int>(status) : std::nullopt);
        QCOMPARE(PasswordResetModel::apiErrorMessage(error), expected);
    }
};
KORVELIN_TEST(PasswordResetValidationTest)

// The three steps driven through the screen's controls against the fake back end.
class PasswordResetFlowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SigninFixture> m_env;
    // Set by open() and not by init(), so the helpers below may be used only after a test has
    // opened the screen.
    QPointer<AdminForgotPasswordScreen> m_screen;

    template<class T = QWidget>
    T *find(const char *name) const
    {
        return m_screen->findChild<T *>(QLatin1String(name));
    }
    AppLoadingButton *button(const char *name) const { return find<AppLoadingButton>(name); }
    PasswordResetModel *model() const { return m_screen->model(); }
    void open(const QString &userName)
    {
        m_screen = new AdminForgotPasswordScreen(userName);
        m_env->navigator()->push(m_screen);
        settle();
    }
    // Replaces what the field holds, whereas a bare keyClicks() adds to it. The old text is
    // removed by key presses because QLineEdit::clear() does not emit textEdited, which real
    // typing does.
    void typeInto(const char *name, const QString &text)
    {
        auto *field = find<QLineEdit>(name);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<SigninFixture>(QSize(1440, 900));
        // This is the page a finished reset returns to. The recovery screen that open() pushes
        // becomes the second route.
        m_env->navigator()->push(new AdminLoginScreen);
    }
    void cleanup() { m_env.reset(); }

    void codeRequestStartsTheCountdown()
    {
        FakeClock &clock = m_env->clock();
        m_env->backend().on("POST", kRequestPath, FakeBackend::json(202, kCodeSent));
        open(QStringLiteral("  Ali  "));
        QCOMPARE(find<QLineEdit>("password-reset-username-field")->text(), QStringLiteral("Ali"));
        QCOMPARE(find<QLabel>("password-reset-step-label")->text(), QStringLiteral("Step 1 of 3"));

        button("password-reset-send-code")->click();
        QTRY_COMPARE(model()->step(), PasswordResetStep::otp);
        const std::optional<bj::value> body = parseJson(m_env->backend().requests().first().body);
        QCOMPARE(qstr(body->as_object().at("username").as_string()), QStringLiteral("Ali"));
        QCOMPARE(find<QLabel>("password-reset-step-label")->text(), QStringLiteral("Step 2 of 3"));
        QCOMPARE(find<QWidget>("password-reset-otp-step")->isVisible(), true);
        QCOMPARE(find<QLabel>("password-reset-destination")->text(), QStringLiteral("+92 *** ***45"));
        QCOMPARE(SigninFixture::toast()->message(), QStringLiteral("OTP sent to +92 *** ***45"));
        QCOMPARE(SigninFixture::toast()->type(), AppToastType::success);

        auto *countdown = find<QLabel>("password-reset-countdown");
        auto *resend = button("password-reset-resend");
        QCOMPARE(countdown->text(), QStringLiteral("Code expires in 15:00"));
        // Whole seconds, rounded down.
        clock.advance(1ms);
        // After 1 ms there are 899.999 s left, shown as 899 s or 14:59. The resend wait of 30 s
        // likewise drops to 29. The model is asked directly, as the labels change only on a tick.
        QCOMPARE(model()->formattedCountdown(), QStringLiteral("14:59"));
        QCOMPARE(model()->resendLabel(), QStringLiteral("Resend in 29s"));
        clock.advance(999ms); // the first tick redraws
        QCOMPARE(countdown->text(), QStringLiteral("Code expires in 14:59"));
        QCOMPARE(resend->text(), QStringLiteral("Resend in 29s"));
        QVERIFY(!resend->isEnabled());
        // 29 s have now passed in all, which leaves 1 s of the resend wait. The next second
        // completes the 30 and frees the button.
        clock.advance(28s);
        QCOMPARE(resend->text(), QStringLiteral("Resend in 1s"));
        QVERIFY(!resend->isEnabled());
        clock.advance(1s);
        QCOMPARE(resend->text(), QStringLiteral("Resend code"));
        QVERIFY(resend->isEnabled());

        // The code format gates "Continue".
        auto *proceed = button("password-reset-verify-code");
        // The letter and the hyphen are dropped while typing, which leaves five digits, one too
        // few to continue.
        QTest::keyClicks(find<QLineEdit>("password-reset-otp-field"), QStringLiteral("12a34-5"));
        QCOMPARE(find<QLineEdit>("password-reset-otp-field")->text(), QStringLiteral("12345"));
        QVERIFY(!proceed->isEnabled());
        // The 6 completes the code and the 7 is discarded, since the field takes no more than six
        // digits.
        QTest::keyClicks(find<QLineEdit>("password-reset-otp-field"), QStringLiteral("67"));
        QCOMPARE(find<QLineEdit>("password-reset-otp-field")->text(), QStringLiteral("123456"));
        QVERIFY(proceed->isEnabled());

        // Expiry: red row, "Continue" off.
        clock.advance(870s);
        // 30 s had passed before the last step, and 30 + 870 = 900 s is the code's whole lifetime.
        QCOMPARE(countdown->text(), QStringLiteral("Code expired. Request a new one."));
        // Nothing has touched the six digits in the field, so it is the expiry that turns the
        // button off.
        QVERIFY(!proceed->isEnabled());
        // Reaching zero does not stop the countdown; it still reports itself as running.
        QVERIFY(model()->isCountdownRunning());
    }

    void dailyLimitBlocksTheUserNameInAnyCase()
    {
        m_env->backend().on("POST", kRequestPath, FakeBackend::json(429, R"({"message":"Daily limit reached"})"));
        open(QStringLiteral("Ali"));
        auto *send = button("password-reset-send-code");
        send->click();
        QTRY_COMPARE(send->text(), QStringLiteral("Try again tomorrow"));
        QVERIFY(!send->isEnabled());
        QCOMPARE(SigninFixture::toast()->message(), QStringLiteral("Daily limit reached"));
        QCOMPARE(SigninFixture::toast()->type(), AppToastType::error);

        // The block belongs to the name, not to the screen: another name frees the button at once,
        // and the first name in different case blocks it again.
        typeInto("password-reset-username-field", QStringLiteral("Sara"));
        QCOMPARE(send->text(), QStringLiteral("Send verification code"));
        QVERIFY(send->isEnabled());
        typeInto("password-reset-username-field", QStringLiteral("aLI"));
        QCOMPARE(send->text(), QStringLiteral("Try again tomorrow"));
        QVERIFY(!send->isEnabled());
        // The second refusal is decided from what the model remembers, without asking the server
        // again.
        QCOMPARE(m_env->backend().count("POST", kRequestPath), 1);
    }

    void answersWithoutPhoneOrWithErrorsStayOnStepOne_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        // The status is a success, but without a masked phone the flow must not advance. The
        // server's neutral message is shown instead.
        QTest::newRow("no masked phone") << 202 << QByteArray(R"({"message":"If the account exists, a code was sent.","expiresInSeconds":900})")
                                         << "If the account exists, a code was sent.";
        QTest::newRow("409") << 409 << QByteArray(R"({"message":"No phone"})")
                             << "This staff account needs a valid WhatsApp phone number. Contact your administrator "
                                "to update the staff profile.";
        QTest::newRow("502") << 502 << QByteArray(R"({"message":"upstream"})")
                             << "Password reset is temporarily unavailable. Try again later.";
    }

    void answersWithoutPhoneOrWithErrorsStayOnStepOne()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        m_env->backend().on("POST", kRequestPath, FakeBackend::json(status, body));
        open(QStringLiteral("ali"));
        button("password-reset-send-code")->click();
        QTRY_VERIFY(SigninFixture::toast());
        QCOMPARE(SigninFixture::toast()->message(), toast);
        QCOMPARE(model()->step(), PasswordResetStep::username);
        // Waited for, because the button may still be disabled by the running request when the
        // toast appears.
        QTRY_VERIFY(button("password-reset-send-code")->isEnabled());
    }

    void invalidInputNeverReachesTheBackEnd()
    {
        open(QStringLiteral("   "));
        QVERIFY(!button("password-reset-send-code")->isEnabled());
        // Return is tried as well, because a disabled button does not by itself stop a submit from
        // the field.
        QTest::keyClick(find<QLineEdit>("password-reset-username-field"), Qt::Key_Return);
        settle();
        QCOMPARE(m_env->backend().requests().size(), 0);
    }

    void rejectedCodeReturnsToStepTwoAndSuccessReturnsToSignIn()
    {
        // A stored token has to exist beforehand; otherwise the last check of this test would pass
        // without the reset removing anything.
        m_env->secrets().seed(AdminSession::accessTokenKey, QStringLiteral("old-token"));
        m_env->backend().on("POST", kRequestPath, FakeBackend::json(202, kCodeSent));
        // The answers are used in order: the first save is rejected because of the code, the
        // second succeeds.
        m_env->backend().onSequence("POST", kConfirmPath,
                                    {FakeBackend::json(400, R"({"message":"Code rejected","errors":{"otp":"bad"}})"),
                                     FakeBackend::json(200, R"({"message":"Password updated"})")});
        open(QStringLiteral("ali"));
        button("password-reset-send-code")->click();
        QTRY_COMPARE(model()->step(), PasswordResetStep::otp);
        QTest::keyClicks(find<QLineEdit>("password-reset-otp-field"), QStringLiteral("111111"));
        button("password-reset-verify-code")->click();
        // Compared without waiting, as "Continue" moves on locally. The code reaches the server
        // only together with the new password, which is why a wrong one shows up after saving.
        QCOMPARE(model()->step(), PasswordResetStep::password);

        auto *save = button("password-reset-save");
        QTest::keyClicks(find<QLineEdit>("password-reset-new-password-field"), QStringLiteral(" New pass 1"));
        QTest::keyClicks(find<QLineEdit>("password-reset-confirm-password-field"), QStringLiteral(" new pass 1"));
        QVERIFY(!save->isEnabled()); // differs in letter case
        typeInto("password-reset-confirm-password-field", QStringLiteral(" New pass 1"));
        QVERIFY(save->isEnabled());
        save->click();
        // The "otp" entry under "errors" leads back to the code step. The screen shows its own
        // wording there, not the server's "Code rejected".
        QTRY_COMPARE(model()->step(), PasswordResetStep::otp);
        QCOMPARE(find<QLabel>("password-reset-otp-error")->text(),
                 QStringLiteral("The code is invalid or expired. Try again or request a new code."));
        // A rejected code also wipes the password from the model and the field, so the user has to
        // enter it again.
        QVERIFY(model()->newPassword().isEmpty());
        QCOMPARE(find<QLineEdit>("password-reset-new-password-field")->text(), QString());
        const std::optional<bj::value> first = parseJson(m_env->backend().requests().last().body);
        // The leading space has to survive, because the password is sent untrimmed.
        QCOMPARE(qstr(first->as_object().at("newPassword").as_string()), QStringLiteral(" New pass 1"));
        QCOMPARE(qstr(first->as_object().at("otp").as_string()), QStringLiteral("111111"));

        // The rejected code may still be in the field, so it is replaced and not added to.
        typeInto("password-reset-otp-field", QStringLiteral("222222"));
        button("password-reset-verify-code")->click();
        QTest::keyClicks(find<QLineEdit>("password-reset-new-password-field"), QStringLiteral("Another 2"));
        QTest::keyClicks(find<QLineEdit>("password-reset-confirm-password-field"), QStringLiteral("Another 2"));
        button("password-reset-save")->click();
        // Before the save there were two routes, sign-in and recovery. Success removes the
        // recovery screen and leaves the sign-in screen from init().
        QTRY_COMPARE(m_env->navigator()->routes().size(), 1);
        QVERIFY(qobject_cast<AdminLoginScreen *>(m_env->navigator()->routes().first()->widget()));
        QCOMPARE(SigninFixture::toast()->message(), QStringLiteral("Password updated"));
        QCOMPARE(SigninFixture::toast()->duration(), 4000ms);
        QVERIFY(!m_env->secrets().values().contains(AdminSession::accessTokenKey));
    }

    void confirmationLimitDisablesTheLaterSteps()
    {
        m_env->backend().on("POST", kRequestPath, FakeBackend::json(202, kCodeSent));
        m_env->backend().on("POST", kConfirmPath, FakeBackend::json(429, R"({"message":"Too many attempts"})"));
        open(QStringLiteral("ali"));
        button("password-reset-send-code")->click();
        QTRY_COMPARE(model()->step(), PasswordResetStep::otp);
        QTest::keyClicks(find<QLineEdit>("password-reset-otp-field"), QStringLiteral("123456"));
        button("password-reset-verify-code")->click();
        QTest::keyClicks(find<QLineEdit>("password-reset-new-password-field"), QStringLiteral("Password9"));
        QTest::keyClicks(find<QLineEdit>("password-reset-confirm-password-field"), QStringLiteral("Password9"));
        button("password-reset-save")->click();
        QTRY_COMPARE(button("password-reset-save")->text(), QStringLiteral("Try again tomorrow"));
        // Saving is also disabled while a request runs. Waiting for idle first makes the next
        // check prove that the limit itself keeps the button off.
        QTRY_VERIFY(!model()->isBusy());
        QVERIFY(!button("password-reset-save")->isEnabled());
        QCOMPARE(SigninFixture::toast()->message(), QStringLiteral("Too many attempts"));

        // Going back is still allowed, but the limit holds on the code step too and blocks both
        // continuing and resending.
        button("password-reset-back-to-code")->click();
        QCOMPARE(model()->step(), PasswordResetStep::otp);
        QVERIFY(!button("password-reset-verify-code")->isEnabled());
        QCOMPARE(button("password-reset-resend")->text(), QStringLiteral("Limit reached"));

        // Back at step 1 the limit is forgotten but the name stays blocked.
        button("password-reset-different-username")->click();
        QCOMPARE(model()->step(), PasswordResetStep::username);
        QVERIFY(!model()->isLimitReached());
        // A limit hit while confirming therefore blocks new code requests for "ali" as well, just
        // as a 429 on the request itself does.
        QCOMPARE(button("password-reset-send-code")->text(), QStringLiteral("Try again tomorrow"));
    }

    void render_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << QSize(1440, 900);
        QTest::newRow("phone") << QSize(390, 844);
    }

    void render()
    {
        QFETCH(QSize, size);
        // init() always builds a desktop window, so it is resized before open() creates the
        // recovery screen.
        m_env->window()->resize(size);
        m_env->backend().on("POST", kRequestPath, FakeBackend::json(202, kCodeSent));
        open(QStringLiteral("ali"));
        QVERIFY(!saveScreenshot(m_env->window(), QStringLiteral("signin/recovery-step1-") + QTest::currentDataTag())
                     .isEmpty());
        button("password-reset-send-code")->click();
        QTRY_COMPARE(model()->step(), PasswordResetStep::otp);
        // The toast about the sent code would otherwise appear in the picture. It is removed
        // first, and settle() then lets the window redraw.
        AppToast::removeCurrent();
        settle();
        QVERIFY(!saveScreenshot(m_env->window(), QStringLiteral("signin/recovery-step2-") + QTest::currentDataTag())
                     .isEmpty());
    }
};
KORVELIN_TEST(PasswordResetFlowTest)

#include "password_reset_test.moc"
