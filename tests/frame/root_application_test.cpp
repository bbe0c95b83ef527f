#include "frame_fixture.h"
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "app/tolvane_admin_app.h"
#include "platform/app_lifecycle.h"
#include "theme/app_typography.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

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
};

KORVELIN_TEST(RootApplicationTest)
#include "root_application_test.moc"
