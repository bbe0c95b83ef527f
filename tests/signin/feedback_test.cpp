#include "signin_fixture.h"
#include "support/test_registry.h"

#include "widgets/app_feedback.h"
#include "widgets/app_toast.h"
#include "widgets/app_bottom_sheet.h"
#include "api/admin_api_core.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "navigation/app_dialog.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "platform/preferences_store.h"
#include "services/admin_appearance_service.h"
#include "support/coro_test.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <QTest>

using namespace std::chrono_literals;

namespace {

AppDialog *openDialogNamed(AppNavigator *navigator, const QString &name)
{
    for (AppRoute *route : navigator->routes()) {
        if (route->dialog() && route->dialog()->objectName() == name && route->isActive())
            return route->dialog();
    }
    return nullptr;
}

int dialogCount(AppNavigator *navigator, const QString &name)
{
    int count = 0;
    for (AppRoute *route : navigator->routes()) {
        if (route->dialog() && route->dialog()->objectName() == name)
            ++count;
    }
    return count;
}

} // namespace

// The cleaning rules, one row per rule and per edge the rules single out.
class ErrorTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void productionErrorMessage_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");

        QTest::newRow("blank") << "  \n\t "
                               << "Request failed.";
        QTest::newRow("only a status tag") << "[500] "
                                           << "Request failed.";
        QTest::newRow("type prefix") << "Exception: Out of stock"
                                     << "Out of stock";
        QTest::newRow("type prefix after a prefix") << "Save failed: Exception: Out of stock"
                                                    << "Save failed: Out of stock";
        QTest::newRow("type prefix, any case") << "timeoutexception: Took too long"
                                               << "Took too long";
        QTest::newRow("status tag") << "[404] Not found"
                                    << "Not found";
        QTest::newRow("status tag after a prefix") << "Save failed: [409] Conflict"
                                                   << "Save failed: Conflict";
        QTest::newRow("tag inside text kept") << "Item [123] missing"
                                              << "Item [123] missing";
        QTest::newRow("stack #0") << "Boom happened\n#0      main (file:1)\n#1 other"
                                  << "Boom happened";
        QTest::newRow("stack at") << "Oops\n    at Foo.bar (x.js:2)"
                                  << "Oops";
        QTest::newRow("stack suspension") << "Oops\n<asynchronous suspension>\nmore"
                                          << "Oops";
        QTest::newRow("json nested error message")
            << R"(Save failed: {"error":{"message":"Name taken"}})"
            << "Save failed: Name taken";
        QTest::newRow("json after tag, userMessage first")
            << R"([400] {"message":"m","userMessage":" Use another name "})"
            << "Use another name";
        QTest::newRow("json without a message kept") << R"(Failed: {"code":7})"
                                                     << R"(Failed: {"code":7})";
        QTest::newRow("undecodable json kept, less tags and prefixes")
            << R"(Exception: Save failed: [400] {"error": oops})"
            << R"(Save failed: {"error": oops})";
        QTest::newRow("platform dump") << "PlatformException(channel-error, Unable to open, null, null)"
                                       << "Unable to open";
        QTest::newRow("platform dump after a prefix")
            << "Print failed: PlatformException(x, No printer, null)"
            << "Print failed: No printer";
        QTest::newRow("bearer") << "Rejected Bearer abc.def-123 here"
                                << "Rejected Bearer *** here";
        QTest::newRow("authorization header") << "Authorization: Bearer abc"
                                              << "Authorization=*** ***";
        QTest::newRow("named secrets, every separator")
            << R"(login failed password="hunter 2" access_token=abc123, Refresh-Token: 'zzz' otp = 123456)"
            << "login failed password=*** access_token=***, Refresh-Token=*** otp=***";
        QTest::newRow("secret value ends at } and ]") << "{secret:abc} [credential=xyz]"
                                                      << "{secret=***} [credential=***]";
        QTest::newRow("key word inside a word is not a key") << "newpassword: x"
                                                             << "newpassword: x";
        QTest::newRow("bare signed token")
            << "token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.abcdefghij rest"
            << "token *** rest";
        QTest::newRow("address query dropped, fragment kept")
            << "GET https://api.example.com/a/b?key=1&x=2#top failed"
            << "GET https://api.example.com/a/b#top failed";
        QTest::newRow("address tail") << "Connection refused, uri=https://api.example.com/x?y=1"
                                      << "Connection refused";
        QTest::newRow("os error detail") << "SocketException: Connection failed (OS Error: No route to host, errno = 113)"
                                         << "Connection failed";
        QTest::newRow("white space runs") << "a \t\u00a0 b\n\nc"
                                          << "a b c";

        const QString five = QString(500, QLatin1Char('x'));
        QTest::newRow("exactly 500 kept") << five << five;
        QTest::newRow("501 cut with ellipsis") << five + u'y' << five + QChar(0x2026);
        QTest::newRow("cut drops trailing space")
            << QString(499, QLatin1Char('x')) + u" y" << QString(499, QLatin1Char('x')) + QChar(0x2026);
    }

    void productionErrorMessage()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(AppFeedback::productionErrorMessage(raw), expected);
    }

    void serviceUnavailable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("tag") << "[502] Upstream" << true;
        QTest::newRow("json status") << R"({"status":502,"error":"x"})" << true;
        QTest::newRow("json status with a space") << R"({"status": 502})" << false;
        QTest::newRow("bad gateway, any case") << "Got Bad Gateway" << true;
        QTest::newRow("other status") << "[503] Down" << false;
    }

    void serviceUnavailable()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(AppFeedback::isServiceUnavailableError(text), expected);
    }

    void serviceUnavailableFromApiErrors()
    {
        QVERIFY(AppFeedback::isServiceUnavailableError(AdminApiException(QStringLiteral("Anything"), 502)));
        QVERIFY(!AppFeedback::isServiceUnavailableError(AdminApiException(QStringLiteral("Anything"), 500)));
        QVERIFY(!AppFeedback::isServiceUnavailableError(std::exception_ptr()));
        QVERIFY(AppFeedback::isServiceUnavailableError(
            std::make_exception_ptr(AdminApiException(QStringLiteral("Gateway"), 502))));
    }
};
KORVELIN_TEST(ErrorTextTest)

// What the user sees: one toast at a time, the snack-bar fallback, the 502 dialog's quiet period.
class FeedbackDisplayTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SigninFixture> m_env;

private Q_SLOTS:
    void init() { m_env = std::make_unique<SigninFixture>(); }
    void cleanup() { m_env.reset(); }

    void oneToastAtATime()
    {
        QWidget *context = m_env->navigator();
        AppFeedback::showToast(context, QStringLiteral("First"));
        QPointer<AppToastView> first = AppToast::current();
        QVERIFY(first);
        AppFeedback::showToast(context, QStringLiteral("Second"), std::nullopt, AppToastType::warning);
        settle();
        QVERIFY(!first);
        QCOMPARE(m_env->window()->findChildren<AppToastView *>().size(), 1);
        QCOMPARE(AppToast::current()->message(), QStringLiteral("Second"));
        QCOMPARE(AppToast::current()->type(), AppToastType::warning);
        // Above the pages, inside the main window.
        QCOMPARE(AppToast::current()->parentWidget(), m_env->window());
        QVERIFY(AppToast::current()->isVisible());
    }

    void sensitiveInfoIsCleanedAndShownAsError()
    {
        AppFeedback::showSnackBar(m_env->navigator(), QStringLiteral("Exception: [401] Denied for Bearer abc.def"),
                                  {.sensitive = true});
        AppToastView *toast = AppToast::current();
        QVERIFY(toast);
        QCOMPARE(toast->type(), AppToastType::error);
        QCOMPARE(toast->message(), QStringLiteral("Denied for Bearer ***"));

        // Not sensitive: shown as written, only trimmed; blank shows nothing.
        AppFeedback::showToast(m_env->navigator(), QStringLiteral("  Saved [x]  "));
        QCOMPARE(AppToast::current()->message(), QStringLiteral("Saved [x]"));
        AppToast::removeCurrent();
        AppFeedback::showToast(m_env->navigator(), QStringLiteral("   "));
        QVERIFY(!AppToast::current());
    }

    void toastLeavesAfterItsDuration()
    {
        FakeClock &clock = m_env->clock();
        AppFeedback::showToast(m_env->navigator(), QStringLiteral("Hello"));
        QPointer<AppToastView> toast = AppToast::current();
        QVERIFY(toast && toast->isTimerRunning());
        clock.advance(2599ms);
        QVERIFY(AppToast::current());
        clock.advance(1ms);
        QVERIFY(!AppToast::current());
        settle();
        QVERIFY(!toast);
    }

    // A failure stays long enough to be read; a caller's own duration still holds.
    void errorsStayLongerToBeRead_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("stays");
        QTest::newRow("info") << int(AppToastType::info) << 0 << 2600;
        QTest::newRow("error") << int(AppToastType::error) << 0 << 4000;
        QTest::newRow("error, asked for") << int(AppToastType::error) << 3600 << 3600;
    }
    void errorsStayLongerToBeRead()
    {
        QFETCH(int, type);
        QFETCH(int, asked);
        QFETCH(int, stays);
        FakeClock &clock = m_env->clock();
        AppFeedback::Options options;
        options.type = AppToastType(type);
        if (asked > 0)
            options.duration = std::chrono::milliseconds(asked);
        AppFeedback::showSnackBar(m_env->navigator(), QStringLiteral("The printer could not be started."), options);
        QVERIFY(AppToast::current());
        clock.advance(std::chrono::milliseconds(stays - 1));
        QVERIFY(AppToast::current());
        clock.advance(1ms);
        QVERIFY(!AppToast::current());
    }

    // An open dialog or sheet has its buttons along its bottom: a toast keeps off the panel,
    // beside it where there is room, else above it; whether it came before the panel or after.
    void toastsKeepOffAnOpenPanel_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("toastFirst");
        QTest::newRow("dialog") << false << false;
        QTest::newRow("dialog opened after the toast") << false << true;
        QTest::newRow("sheet") << true << false;
    }
    void toastsKeepOffAnOpenPanel()
    {
        QFETCH(bool, sheet);
        QFETCH(bool, toastFirst);
        if (toastFirst)
            AppFeedback::showToast(m_env->navigator(), QStringLiteral("Keyring unavailable: the session is not remembered."));
        AppDialog *panel = nullptr;
        if (sheet) {
            auto *bottomSheet = new AppBottomSheet(0.5);
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->addStretch();
            column->addWidget(new QPushButton(QStringLiteral("Accept")));
            bottomSheet->setContent(content);
            panel = bottomSheet;
        } else {
            panel = new AppDialog;
            auto *column = new QVBoxLayout(panel);
            auto *body = new QWidget(panel);
            body->setMinimumHeight(2000);
            column->addWidget(body);
            column->addWidget(new QPushButton(QStringLiteral("Reject"), panel));
            column->addWidget(new QPushButton(QStringLiteral("Accept"), panel));
        }
        QVERIFY(panel->open(m_env->navigator()));
        if (!toastFirst)
            AppFeedback::showToast(m_env->navigator(), QStringLiteral("Keyring unavailable: the session is not remembered."));
        settle();
        AppToastView *toast = AppToast::current();
        QVERIFY(toast);
        const QRect panelRect(panel->mapTo(m_env->window(), QPoint(0, 0)), panel->size());
        const QRect toastRect(toast->mapTo(m_env->window(), QPoint(0, 0)), toast->size());
        QVERIFY2(!toastRect.adjusted(10, 10, -10, -10).intersects(panelRect),
                 qPrintable(QStringLiteral("toast %1,%2 %3x%4 over the panel %5,%6 %7x%8")
                                .arg(toastRect.x())
                                .arg(toastRect.y())
                                .arg(toastRect.width())
                                .arg(toastRect.height())
                                .arg(panelRect.x())
                                .arg(panelRect.y())
                                .arg(panelRect.width())
                                .arg(panelRect.height())));
        QVERIFY(m_env->window()->rect().contains(toastRect.adjusted(10, 10, -10, -10)));
        panel->reject();
    }

    // Red tells of a failure and nothing else, whatever colours the device chose: the default
    // accent and several presets are red or orange, so no other kind may borrow them.
    void onlyErrorsAreRed_data()
    {
        QTest::addColumn<quint32>("primary");
        QTest::addColumn<quint32>("accent");
        for (const AdminAppearancePalette &preset : adminAppearancePalettes())
            QTest::newRow(qPrintable(preset.name)) << preset.primaryColorValue << preset.accentColorValue;
    }
    void onlyErrorsAreRed()
    {
        QFETCH(quint32, primary);
        QFETCH(quint32, accent);
        MemoryPreferencesStore store;
        AdminAppearanceService appearance(&store);
        AdminAppearanceService::setInstance(&appearance);
        const auto restore = qScopeGuard([] { AdminAppearanceService::setInstance(nullptr); });
        runTaskVoid(appearance.update({{}, qint64(primary), qint64(accent), {}}));
        const auto reddish = [](const QColor &c) {
            const int hue = c.hsvHue();
            return (hue <= 25 || hue >= 335) && c.hsvSaturation() >= 128;
        };
        for (AppToastType type : {AppToastType::info, AppToastType::success, AppToastType::warning, AppToastType::error}) {
            const AppToastView::Tone tone = AppToastView::toneFor(type);
            QVERIFY2(reddish(tone.icon) == (type == AppToastType::error),
                     qPrintable(QStringLiteral("kind %1 drawn in %2").arg(int(type)).arg(tone.icon.name())));
        }
        const QColor success = AppToastView::toneFor(AppToastType::success).icon;
        QVERIFY(success.hsvHue() >= 90 && success.hsvHue() <= 170);
    }

    void withoutWindowSuccessIsDroppedAndWarningUsesSnackBar()
    {
        rootNavigatorKey().attach(nullptr);
        AdaptiveAdminScaffold frame;
        auto *body = new QLabel(QStringLiteral("body"));
        frame.setBody(body);
        frame.resize(600, 400);
        frame.show();

        AppFeedback::showSuccess(body, QStringLiteral("Saved"));
        QVERIFY(!AppToast::current());
        QVERIFY(!AppSnackBar::currentIn(&frame));

        AppFeedback::showSnackBar(body, QStringLiteral("Careful"), {.type = AppToastType::warning});
        AppSnackBar *bar = AppSnackBar::currentIn(&frame);
        QVERIFY(bar);
        QCOMPARE(bar->message(), QStringLiteral("Careful"));
        QCOMPARE(bar->background(), QColor::fromRgba(0xFFFFC107));

        // A new bar replaces the shown one.
        AppFeedback::showSnackBar(body, QStringLiteral("Broken"), {.type = AppToastType::error});
        settle();
        QCOMPARE(frame.findChildren<AppSnackBar *>().size(), 1);
        QCOMPARE(AppSnackBar::currentIn(&frame)->background(), QColor::fromRgba(0xFFDC2626));
        rootNavigatorKey().attach(m_env->navigator());
    }

    void serviceUnavailableDialogIsThrottled()
    {
        FakeClock &clock = m_env->clock();
        AppNavigator *nav = m_env->navigator();
        nav->push(new QWidget);
        const QString name = QStringLiteral("service-unavailable-dialog");

        AppFeedback::showSnackBar(nav, QStringLiteral("[502] Bad gateway"), {.sensitive = true});
        AppDialog *dialog = openDialogNamed(nav, name);
        QVERIFY(dialog);
        QVERIFY(!AppToast::current()); // no toast for such a message
        QVERIFY(AppFeedback::isServiceUnavailableDialogOpen());

        // While open: nothing at all.
        clock.advance(5s);
        AppFeedback::showSnackBar(nav, QStringLiteral("Bad Gateway"));
        QCOMPARE(dialogCount(nav, name), 1);
        QVERIFY(!AppToast::current());

        // "OK" closes exactly this dialog.
        auto *ok = dialog->findChild<AppElevatedButton *>(QStringLiteral("service-unavailable-ok"));
        QVERIFY(ok);
        ok->click();
        settle();
        QVERIFY(!openDialogNamed(nav, name));
        QVERIFY(!AppFeedback::isServiceUnavailableDialogOpen());
        QCOMPARE(nav->routes().size(), 1);

        // Quiet for 20 s from the opening, not from the closing.
        clock.advance(14999ms);
        runDetached(AppFeedback::maybeShowServiceUnavailableDialog(nav, QStringLiteral("[502] x")), "test");
        QVERIFY(!openDialogNamed(nav, name));
        clock.advance(1ms);
        AppFeedback::showSnackBar(nav, QStringLiteral("[502] again"));
        QVERIFY(openDialogNamed(nav, name));
    }

    void serviceUnavailableDialogIgnoresOtherErrors()
    {
        AppNavigator *nav = m_env->navigator();
        nav->push(new QWidget);
        runTaskVoid(AppFeedback::maybeShowServiceUnavailableDialog(
            nav, std::make_exception_ptr(AdminApiException(QStringLiteral("Down"), 503))));
        QVERIFY(!AppFeedback::isServiceUnavailableDialogOpen());
        QCOMPARE(nav->routes().size(), 1);
    }
};
KORVELIN_TEST(FeedbackDisplayTest)

#include "feedback_test.moc"
