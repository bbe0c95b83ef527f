/*
 * Tests the main window and the channel that sets its title. MainAppWindowTest covers size limits,
 * saved geometry, the hosted root view, the plugin order and quitting on close.
 * WindowTitleChannelTest sends method calls through a messenger and compares both the reply and
 * the resulting window title. The two share the helpers below: a root view factory, a call that
 * waits for its reply and a builder for argument maps. Window geometry lives in QSettings, so it
 * outlasts a window and has to be removed around each test.
 */
#include "support/test_registry.h"

#include "engine/engine.h"
#include "engine/plugin_registry.h"
#include "runner/main_app_window.h"
#include "runner/window_title_channel.h"

#include <QLabel>
#include <QSettings>
#include <QTest>

namespace {

// Passed to MainAppWindow as the factory for its content. The object name lets a test find the
// view among the engine's children, and the parent owns the label.
QWidget *testRootView(QWidget *parent)
{
    auto *root = new QLabel(QStringLiteral("root"), parent);
    root->setObjectName(QStringLiteral("testRootView"));
    return root;
}

const QString geometryKey = QStringLiteral("mainWindow/geometry");

// Turns the callback-style call into one that returns the reply, running the event loop for up to
// five seconds. With no reply in that time the result is the error "no_answer", which no data row
// expects, so the test fails instead of hanging.
MethodResponse call(const MethodChannel &channel, const QString &method, const EncodableValue &arguments)
{
    std::optional<MethodResponse> response;
    channel.invokeMethod(method, arguments, [&](const MethodResponse &r) { response = r; });
    if (!QTest::qWaitFor([&] { return response.has_value(); }, 5000))
        return MethodResponse::error(QStringLiteral("no_answer"), {});
    return *response;
}

// Wraps each key as an encodable text value. Maps with a key that is not text have to be built by
// hand, as the "key not text" row does.
EncodableValue textMap(std::initializer_list<std::pair<QString, EncodableValue>> entries)
{
    EncodableMap map;
    for (const auto &[key, value] : entries)
        map.emplace_back(EncodableValue(key), value);
    return EncodableValue(std::move(map));
}

} // namespace

class MainAppWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void restoredContentGrowsToTheMinimum_data();
    void restoredContentGrowsToTheMinimum();
    void contentNeverShrinksBelowTheMinimum();
    void geometrySurvivesARestart();
    void hostsTheRootViewAndRegistersPluginsInOrder();
    void closingTheWindowQuits();
};

// Qt Test runs this before each test function and each data row, so a rectangle saved by one case
// can't set the size in the next.
void MainAppWindowTest::init()
{
    QSettings().remove(geometryKey);
}

// Closing or changing a window may have stored its geometry again, so the key is removed
// afterwards too and nothing is left for later test classes.
void MainAppWindowTest::cleanup()
{
    QSettings().remove(geometryKey);
}

// Width and height are raised to 1100 and 700 independently: 1400x650 becomes 1400x700, while
// 1000x900 becomes 1100x900.
void MainAppWindowTest::restoredContentGrowsToTheMinimum_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QSize>("expected");

    // A default QRect is not valid, so the test stores nothing for this row and expects the
    // minimum size.
    QTest::newRow("nothing saved") << QRect() << QSize(1100, 700);
    QTest::newRow("too small both ways") << QRect(40, 30, 900, 600) << QSize(1100, 700);
    QTest::newRow("too low") << QRect(40, 30, 1400, 650) << QSize(1400, 700);
    QTest::newRow("too narrow") << QRect(40, 30, 1000, 900) << QSize(1100, 900);
    QTest::newRow("large enough") << QRect(40, 30, 1280, 800) << QSize(1280, 800);
}

void MainAppWindowTest::restoredContentGrowsToTheMinimum()
{
    QFETCH(QRect, saved);
    QFETCH(QSize, expected);
    if (saved.isValid())
        QSettings().setValue(geometryKey, saved);

    MainAppWindow window({}, &testRootView);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), expected);
    // Growing must move only the right and bottom edges: the row saved at (40, 30) with 900x600
    // still starts at (40, 30) when it is 1100x700.
    if (saved.isValid())
        QCOMPARE(window.geometry().topLeft(), saved.topLeft());
    QCOMPARE(window.windowTitle(), QStringLiteral("Korvelin Admin"));
}

void MainAppWindowTest::contentNeverShrinksBelowTheMinimum()
{
    MainAppWindow window({}, &testRootView);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The limit applies to each side by itself. 800x500 ends as 1100x700, but 1200x500 keeps its
    // width and only gains height.
    window.resize(800, 500);
    QCOMPARE(window.size(), QSize(1100, 700));
    window.resize(1200, 500);
    QCOMPARE(window.size(), QSize(1200, 700));
}

void MainAppWindowTest::geometrySurvivesARestart()
{
    {
        // This scope closes and destroys the first window before the second is built, so the
        // geometry can reach the second only through the settings.
        MainAppWindow window({}, &testRootView);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(60, 50, 1300, 760);
        QVERIFY(window.close());
    }
    MainAppWindow again({}, &testRootView);
    // The second window is never shown, so the saved rectangle must already be applied when the
    // constructor returns.
    QCOMPARE(again.geometry(), QRect(60, 50, 1300, 760));
}

void MainAppWindowTest::hostsTheRootViewAndRegistersPluginsInOrder()
{
    MainAppWindow window({}, &testRootView);
    EngineViewController *engine = window.engineViewController();
    QCOMPARE(window.centralWidget(), engine);
    QVERIFY(engine->findChild<QWidget *>(QStringLiteral("testRootView")) != nullptr);
    // The static accessor has to give the same messenger as this window's engine, or code using it
    // would talk to other handlers.
    QCOMPARE(Engine::messenger(), engine->messenger());

    // Lists are compared element by element, so order counts as well as content. Adding, removing
    // or moving a plugin registration means changing this list too.
    const QStringList expected{
        "AudioPlayback",
        "ConnectivityStatus",
        "DeviceInformation",
        "FilePicker",
        "CloudAppAttestation",
        "CloudCore",
        "CrashReporting",
        "PushMessaging",
        "WebView",
        "DesktopNotifications",
        "AppVersionInfo",
        "DirectoryLookup",
        "Printing",
        "PreferencesStore",
        "SqliteDatabase",
        "UrlLauncher",
    };
    QCOMPARE(engine->pluginRegistry().registeredPlugins(), expected);

    // Both channels answer on the engine's messenger.
    QVERIFY(engine->messenger()->hasMessageHandler(QStringLiteral("com.korvelin.admin/window")));
    QVERIFY(engine->messenger()->hasMessageHandler(QStringLiteral("com.korvelin.admin/updates")));
}

void MainAppWindowTest::closingTheWindowQuits()
{
    MainAppWindow window({}, &testRootView);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The application only quits from its own event loop, so run it.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    // If closing the window doesn't end the loop, the guard leaves it after five seconds with code
    // 2. A normal quit returns 0, so the comparison below tells the two apart.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    guard.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!window.isVisible());
}

// Title calls over the channel, including refused ones and one that arrives after its window has
// been deleted.
class WindowTitleChannelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setTitle_data();
    void setTitle();
    void windowGoneStillSucceeds();
};

void WindowTitleChannelTest::setTitle_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<EncodableValue>("arguments");
    QTest::addColumn<QString>("outcome"); // "success", "invalid" or "notImplemented"
    QTest::addColumn<QString>("title");

    // The title a new window starts with. Refused and unknown calls must leave it as it was.
    const QString untouched = QStringLiteral("Korvelin Admin");
    const QString set = QStringLiteral("setTitle");
    // Surrounding spaces and the line break stay in the title; white space matters only when there
    // is nothing else, as in the blank row further down.
    QTest::newRow("title kept untrimmed")
        << set << textMap({{QStringLiteral("title"), QStringLiteral("  Biryani House \n")}})
        << QStringLiteral("success") << QStringLiteral("  Biryani House \n");
    QTest::newRow("other entries ignored")
        << set
        << textMap({{QStringLiteral("extra"), qint32(1)}, {QStringLiteral("title"), QStringLiteral("Karachi")}})
        << QStringLiteral("success") << QStringLiteral("Karachi");
    // Five million characters are cut to 199 plus an ellipsis (U+2026), 200 in all, and the call
    // still counts as a success.
    QTest::newRow("huge title cut")
        << set << textMap({{QStringLiteral("title"), QString(5'000'000, u'y')}}) << QStringLiteral("success")
        << QString(199, u'y') + QChar(0x2026);
    QTest::newRow("blank title") << set << textMap({{QStringLiteral("title"), QStringLiteral(" \n\t\r ")}})
                                 << QStringLiteral("invalid") << untouched;
    QTest::newRow("empty title") << set << textMap({{QStringLiteral("title"), QString()}})
                                 << QStringLiteral("invalid") << untouched;
    QTest::newRow("no title") << set << textMap({{QStringLiteral("name"), QStringLiteral("Karachi")}})
                              << QStringLiteral("invalid") << untouched;
    QTest::newRow("title not text") << set << textMap({{QStringLiteral("title"), qint32(5)}})
                                    << QStringLiteral("invalid") << untouched;
    QTest::newRow("no arguments") << set << EncodableValue() << QStringLiteral("invalid") << untouched;
    QTest::newRow("arguments not a map")
        << set << EncodableValue(EncodableList{QStringLiteral("title"), QStringLiteral("Karachi")})
        << QStringLiteral("invalid") << untouched;
    // One key that is not text spoils the whole map, even though a valid title is in it.
    QTest::newRow("key not text")
        << set
        << EncodableValue(EncodableMap{{QStringLiteral("title"), QStringLiteral("Karachi")},
                                       {qint32(1), QStringLiteral("x")}})
        << QStringLiteral("invalid") << untouched;
    QTest::newRow("other method") << QStringLiteral("setSubtitle")
                                  << textMap({{QStringLiteral("title"), QStringLiteral("Karachi")}})
                                  << QStringLiteral("notImplemented") << untouched;
}

void WindowTitleChannelTest::setTitle()
{
    QFETCH(QString, method);
    QFETCH(EncodableValue, arguments);
    QFETCH(QString, outcome);
    QFETCH(QString, title);

    MainAppWindow window({}, &testRootView);
    // A second channel object on the window's messenger. The name is what connects it to the
    // handler the window registered, so it is spelled out here.
    const MethodChannel channel(QStringLiteral("com.korvelin.admin/window"),
                                window.engineViewController()->messenger());
    const MethodResponse response = call(channel, method, arguments);

    if (outcome == u"success") {
        QCOMPARE(response.kind, MethodResponse::Kind::Success);
        QVERIFY(response.value.isNull());
    } else if (outcome == u"invalid") {
        QCOMPARE(response.kind, MethodResponse::Kind::Error);
        QCOMPARE(response.errorCode, QStringLiteral("invalid_arguments"));
        QCOMPARE(response.errorMessage, QStringLiteral("A non-empty title is required."));
        QVERIFY(response.errorDetails.isNull());
    } else {
        QCOMPARE(response.kind, MethodResponse::Kind::NotImplemented);
    }
    // Checked for every outcome, so a call that reports an error but changes the title anyway
    // fails as well.
    QCOMPARE(window.windowTitle(), title);
}

void WindowTitleChannelTest::windowGoneStillSucceeds()
{
    // A bare messenger and a plain widget replace MainAppWindow here: the messenger and its
    // handler have to live on when the window is deleted.
    BinaryMessenger messenger;
    const MethodChannel channel(windowTitleChannelName, &messenger);
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Before"));
    channel.setMethodCallHandler(windowTitleCallHandler(window.get()));
    // The handler stays registered although its window is gone. The call below must neither touch
    // the deleted widget nor report an error.
    window.reset();

    const MethodResponse response = call(channel, QStringLiteral("setTitle"), textMap({{QStringLiteral("title"), QStringLiteral("After")}}));
    QCOMPARE(response.kind, MethodResponse::Kind::Success);
    QVERIFY(response.value.isNull());
}

// The Q_OBJECT classes are defined in this .cpp, so the moc output has to be included after them.
KORVELIN_TEST(MainAppWindowTest)
KORVELIN_TEST(WindowTitleChannelTest)
#include "main_app_window_test.moc"
