#include "frame_fixture.h"
#include "support/appearance_changes.h"
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "support/fake_backend.h"

#include "api/api_handler.h"
#include "app/tolvane_admin_app.h"
#include "platform/app_lifecycle.h"
#include "platform/connectivity_watch.h"
#include "platform/secure_store.h"
#include "services/admin_session.h"
#include "services/update_service.h"
#include "screens/dashboard/dashboard_pill.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// `part` as the screen shows it (the window's last drawn frame), or as the window paints it
// now, in the part's box.
QImage partPixels(QWidget *part, bool shown)
{
    QWidget *window = part->window();
    const QRect box(part->mapTo(window, QPoint()), part->size());
    const QPixmap frame = shown ? window->screen()->grabWindow(window->winId()) : window->grab();
    return frame.toImage().copy(box).convertToFormat(QImage::Format_RGB32);
}

// Opens when the test says so.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

// A keyring that holds every read until the gate opens, as one waiting for the user does.
class GatedSecureStore : public SecureStore
{
public:
    Gate gate;
    int waiting = 0;

    QCoro::Task<std::optional<QString>> read(const QString &) override
    {
        if (!gate.isOpen()) {
            ++waiting;
            co_await qCoro(&gate, &Gate::opened);
            --waiting;
        }
        co_return std::nullopt;
    }
    QCoro::Task<void> write(const QString &, const QString &) override { co_return; }
    QCoro::Task<void> remove(const QString &) override { co_return; }
};

// Where the update check is when its window goes.
enum UpdateCheckPhase {
    readingTheSession, // before its request: the saved session is still being read
    awaitingTheAnswer,
    offerOnScreen,
};

} // namespace

// The root application's own duties: the after-first-frame start-up, the resume rule and
// dropping the keyboard focus on route changes.
class RootApplicationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstFrameLoadsTheSavedAppearance()
    {
        FrameFixture f;
        MemoryPreferencesStore store;
        store.seed(AdminAppearanceService::textScaleKey, 1.1);
        store.seed(AdminAppearanceService::fontKey, QStringLiteral("modernSans"));
        AdminAppearanceService saved(&store);
        AdminAppearanceService::setInstance(&saved);
        {
            TolvaneAdminApp app;
            app.resize(1100, 700);
            QVERIFY(!saved.isLoaded()); // the first frames use the defaults
            app.show();
            QTRY_VERIFY(saved.isLoaded());
            QCOMPARE(saved.settings().textScale(), 1.1);
            QCOMPARE(QApplication::font().pixelSize(), 15); // 14 × 1.1
            QCOMPARE(QApplication::font().family(), QStringLiteral("KorvelinInter"));
        }
        AdminAppearanceService::setInstance(&f.appearance);
        runTaskVoid(f.appearance.update({{}, {}, {}, 1.0}));
    }

    void resumeMeansBackFromHiddenOrSuspended()
    {
        FrameFixture f;
        AppLifecycle::instance().resetForTesting();
        TolvaneAdminApp app;
        QSignalSpy resumed(&app, &TolvaneAdminApp::resumed);
        app.handleApplicationState(Qt::ApplicationActive); // start: not a resume
        app.handleApplicationState(Qt::ApplicationInactive);
        app.handleApplicationState(Qt::ApplicationActive); // focus loss only
        QCOMPARE(resumed.count(), 0);
        app.handleApplicationState(Qt::ApplicationHidden);
        app.handleApplicationState(Qt::ApplicationActive);
        app.handleApplicationState(Qt::ApplicationSuspended);
        app.handleApplicationState(Qt::ApplicationActive);
        QCOMPARE(resumed.count(), 2);
        AppLifecycle::instance().setMinimised(true);
        QCOMPARE(AppLifecycle::instance().state(), AppLifecycle::State::paused);
        AppLifecycle::instance().setMinimised(false);
        QCOMPARE(resumed.count(), 3);
        AppLifecycle::instance().resetForTesting();
    }

    // The update check is work of the window: when the window goes, the check ends there and
    // then, wherever it waits, and its request to the back end is dropped with it.
    void theUpdateCheckEndsWithTheWindow_data()
    {
        QTest::addColumn<int>("phase");
        QTest::newRow("before its request") << int(readingTheSession);
        QTest::newRow("waiting for the version answer") << int(awaitingTheAnswer);
        QTest::newRow("offer on screen") << int(offerOnScreen);
    }
    void theUpdateCheckEndsWithTheWindow()
    {
        QFETCH(int, phase);
        FrameFixture f;
        FakeBackend api;
        QVERIFY(api.start());
        FakeConnectivity network({NetworkKind::wifi}); // no probes: the check's is the only request
        GatedSecureStore keyring;
        const QByteArray versionPath = "/api/v1/app-versions/admin";
        if (phase == awaitingTheAnswer) {
            FakeBackend::Reply stall;
            stall.stall = true;
            api.on("GET", versionPath, stall);
        } else {
            api.on("GET", versionPath, FakeBackend::json(200, R"({"minimumVersion":"9.0.0"})"));
        }
        UpdateService &updates = UpdateService::instance();
        const auto restore = qScopeGuard([&updates, &keyring, &f] {
            // The held reads end before the keyring goes, or their coroutines would wait forever.
            keyring.gate.open();
            QTRY_COMPARE(keyring.waiting, 0);
            SecureStore::setInstance(&f.secrets);
            updates.resetForTesting();
            AppLifecycle::instance().resetForTesting();
            AdminSession::instance().resetForTesting();
            ConnectivitySource::setInstance(nullptr);
            ApiHandler::setBaseUrlForTesting(std::nullopt);
        });
        ApiHandler::setBaseUrlForTesting(api.baseUrl());
        ConnectivitySource::setInstance(&network);
        if (phase == readingTheSession)
            SecureStore::setInstance(&keyring);
        AdminSession::instance().resetForTesting();
        AppLifecycle::instance().resetForTesting();
        updates.resetForTesting();
        updates.setTestEnvironment({.version = QStringLiteral("1.0.0"), .buildNumber = QStringLiteral("1"), .manifestUrl = QString()});

        auto app = std::make_unique<TolvaneAdminApp>();
        app->resize(1100, 700);
        app->show();
        // Back from hidden: the window starts a check.
        app->handleApplicationState(Qt::ApplicationHidden);
        app->handleApplicationState(Qt::ApplicationActive);
        if (phase == readingTheSession)
            QTRY_VERIFY(keyring.waiting > 0);
        else
            QTRY_COMPARE(api.count("GET", versionPath), 1);
        if (phase == offerOnScreen)
            QTRY_VERIFY(updates.isDialogOpen());
        QVERIFY(updates.isCheckInProgress());

        app.reset();
        QVERIFY(!updates.isCheckInProgress());
        QVERIFY(!updates.isDialogOpen());
        if (phase == readingTheSession) {
            // The session is read in the end: the check that waited for it is not taken up again.
            keyring.gate.open();
            QTRY_COMPARE(keyring.waiting, 0);
            runTask(AdminSession::instance().tenantHintForLogin());
            QVERIFY(!updates.isCheckInProgress());
        }
        QTRY_COMPARE(api.openConnectionCount(), 0);
    }

    void everyRouteChangeDropsTheFocus()
    {
        FrameFixture f;
        TolvaneAdminApp app;
        app.setAccessContextProvider([] { return AdminAccess::Context{AdminRole::tenantOwner, false}; });
        app.resize(1100, 700);
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        auto *page = new QWidget;
        auto *edit = new QLineEdit(page);
        app.navigator()->push(page);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        app.navigator()->pushNamed(QStringLiteral("/settings"));
        QCOMPARE(QApplication::focusWidget(), nullptr);
    }

    // A new font or text size alone changes no style sheet. A part that reads the fonts only
    // when it paints (and measures) must still show the new one at once, as a fresh paint of it
    // does, and a layout must give it the room it now asks for.
    void paintedTextFollowsTheFont_data()
    {
        QTest::addColumn<bool>("family"); // else the text size
        QTest::newRow("font family") << true;
        QTest::newRow("text size") << false;
    }
    void paintedTextFollowsTheFont()
    {
        QFETCH(bool, family);
        FrameFixture f;
        // On a network, so no offline dialog comes over the part while it is compared.
        FakeConnectivity network({NetworkKind::wifi});
        ConnectivitySource::setInstance(&network);
        TolvaneAdminApp app;
        const auto restore = qScopeGuard([&f] {
            runTaskVoid(f.appearance.reset());
            ConnectivitySource::setInstance(nullptr);
        });
        app.resize(1100, 700);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        auto *page = new QWidget;
        auto *pill = new DashboardPill(QStringLiteral("This week"), QStringLiteral("WEEK"), page);
        pill->setGeometry(40, 40, 240, 60);
        auto *row = new QWidget(page);
        row->setGeometry(40, 200, 600, 100);
        auto *laidOut = new DashboardPill(QStringLiteral("Last month"), QStringLiteral("MONTH"));
        (new QHBoxLayout(row))->addWidget(laidOut, 0, Qt::AlignLeft | Qt::AlignTop);
        app.navigator()->push(page);
        QTRY_VERIFY(pill->isVisible());
        QTRY_COMPARE(laidOut->size(), laidOut->sizeHint());
        const QSize roomBefore = laidOut->size();
        QTRY_COMPARE(partPixels(pill, true), partPixels(pill, false));
        const QImage before = partPixels(pill, true);

        const AdminAppearanceSettings::Changes changes = fontOrSizeChanges(family);
        runTaskVoid(f.appearance.update(changes));
        const QImage fresh = partPixels(pill, false);
        QVERIFY(fresh != before);
        QTRY_VERIFY(partPixels(pill, true) == fresh);
        QVERIFY(laidOut->sizeHint() != roomBefore);
        QTRY_COMPARE(laidOut->size(), laidOut->sizeHint());
    }
};

KORVELIN_TEST(RootApplicationTest)
#include "root_application_test.moc"
