/*
 * Turns tenant names into window titles and checks which titles are sent over the method channel
 * and which the service remembers. The title rule is a plain function tested from a data table.
 * The sending tests install a FakeRunner as the engine's messenger, feed names to the service and
 * compare two records: the titles the handler received and the last accepted title. The messenger
 * is shared through Engine, so the fake must outlive the updates sent to it.
 */
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "services/desktop_window_title_service.h"

#include <QTest>

// The window title rule and the "setTitle" calls against a scripted runner handler.
class WindowTitleTest : public QObject
{
    Q_OBJECT

    enum class Answer { success,
                        error,
                        notImplemented };

    // A title is logged before the answer is chosen, so the list counts attempts, including
    // refused ones, and the answer can be switched between two calls. The handler captures this,
    // so the object must stay where it was built.
    struct FakeRunner {
        BinaryMessenger messenger;
        QStringList titles;
        Answer answer = Answer::success;

        FakeRunner()
        {
            Engine::setMessenger(&messenger);
            MethodChannel(DesktopWindowTitleService::channelName, &messenger)
                .setMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
                    if (call.method != QLatin1String("setTitle")) {
                        result->notImplemented();
                        return;
                    }
                    const EncodableValue *title = call.arguments.find(EncodableValue(QStringLiteral("title")));
                    titles.append(title && title->isString() ? title->toString() : QStringLiteral("<missing>"));
                    if (answer == Answer::success)
                        result->success();
                    else if (answer == Answer::error)
                        result->error(QStringLiteral("invalid_arguments"),
                                      QStringLiteral("A non-empty title is required."));
                    else
                        result->notImplemented();
                });
        }
        // This body runs before the messenger member is destroyed, so Engine is not left with a
        // pointer to a dead object.
        ~FakeRunner() { Engine::setMessenger(nullptr); }
    };

private Q_SLOTS:
    void titleForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("empty") << ""
                               << "Korvelin Admin";
        QTest::newRow("spaces only") << "   "
                                     << "Korvelin Admin";
        QTest::newRow("restaurant any case") << " ReStAuRaNt "
                                             << "Korvelin Admin";
        QTest::newRow("trimmed and suffixed") << "  Spice Hub  "
                                              << "Spice Hub Admin";
        QTest::newRow("already ends with admin") << "Spice Hub admin"
                                                 << "Spice Hub admin";
        QTest::newRow("ADMIN suffix any case") << "Spice Hub ADMIN"
                                               << "Spice Hub ADMIN";
        // An existing suffix counts when a name and a space come before it, so a bare "Admin" and
        // the glued "Spiceadmin" below still get one added.
        QTest::newRow("admin alone is a name") << "Admin"
                                               << "Admin Admin";
        QTest::newRow("admin glued to the name") << "Spiceadmin"
                                                 << "Spiceadmin Admin";
        // A window manager cannot take a title of any length: the name is cut, the suffix stays.
        QTest::newRow("huge name cut to 200 in all")
            << QString(5'000'000, u'x') << QString(193, u'x') + QChar(0x2026) + QStringLiteral(" Admin");
        // 192 letters and three emoji of two UTF-16 units each make 198, or 204 with the suffix.
        // Suffix and ellipsis take 7 of the 200 and leave 193, but unit 193 is half an emoji, so
        // the cut falls back to 192.
        QTest::newRow("cut never splits a character")
            << QString(192, u'x') + QStringLiteral("😀😀😀") << QString(192, u'x') + QChar(0x2026) + QStringLiteral(" Admin");
    }
    void titleForName()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(desktopAdminTitleForTenant(name), title);
    }

    void sendsEachAcceptedTitleOnce()
    {
        FakeRunner runner;
        DesktopWindowTitleService service;
        runTaskVoid(service.updateTenantName(QStringLiteral("Spice Hub")));
        runTaskVoid(service.updateTenantName(QStringLiteral(" Spice Hub ")));
        QCOMPARE(runner.titles, QStringList{QStringLiteral("Spice Hub Admin")});
        QCOMPARE(service.lastAcceptedTitle(), std::optional<QString>(QStringLiteral("Spice Hub Admin")));

        runTaskVoid(service.updateTenantName(QStringLiteral("restaurant")));
        QCOMPARE(runner.titles.last(), QStringLiteral("Korvelin Admin"));
        QCOMPARE(runner.titles.size(), 2);
    }

    // Both updates are created before either is run to its end, so the duplicate must be caught
    // even when the caller has not waited for the first answer.
    void concurrentUpdatesWithOneTitleSendOnce()
    {
        FakeRunner runner;
        DesktopWindowTitleService service;
        auto first = service.updateTenantName(QStringLiteral("Mint Cafe"));
        auto second = service.updateTenantName(QStringLiteral("Mint Cafe"));
        runTaskVoid(std::move(first));
        runTaskVoid(std::move(second));
        QCOMPARE(runner.titles.size(), 1);
    }

    void failedAnswersAreSilentAndRetried_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("error answer") << int(Answer::error);
        QTest::newRow("handler does not know the method") << int(Answer::notImplemented);
    }
    // A refused title must not be remembered, or the second update with the same name would be
    // dropped as a duplicate. Two logged titles prove that the retry reached the handler.
    void failedAnswersAreSilentAndRetried()
    {
        QFETCH(int, answer);
        FakeRunner runner;
        runner.answer = Answer(answer);
        DesktopWindowTitleService service;
        runTaskVoid(service.updateTenantName(QStringLiteral("Spice Hub")));
        QCOMPARE(service.lastAcceptedTitle(), std::nullopt);
        runner.answer = Answer::success;
        runTaskVoid(service.updateTenantName(QStringLiteral("Spice Hub")));
        QCOMPARE(runner.titles.size(), 2);
        QCOMPARE(service.lastAcceptedTitle(), std::optional<QString>(QStringLiteral("Spice Hub Admin")));
    }

    void withoutARunnerNothingIsRemembered()
    {
        // Cleared here so that the test does not depend on what ran before it.
        Engine::setMessenger(nullptr);
        DesktopWindowTitleService service;
        runTaskVoid(service.updateTenantName(QStringLiteral("Spice Hub")));
        QCOMPARE(service.lastAcceptedTitle(), std::nullopt);
    }
};

KORVELIN_TEST(WindowTitleTest)
#include "window_title_test.moc"
