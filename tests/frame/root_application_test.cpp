#include "frame_fixture.h"
#include "support/appearance_changes.h"
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "app/tolvane_admin_app.h"
#include "platform/app_lifecycle.h"
#include "screens/dashboard/dashboard_pill.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

#include <QApplication>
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
        TolvaneAdminApp app;
        const auto restore = qScopeGuard([&f] { runTaskVoid(f.appearance.reset()); });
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
