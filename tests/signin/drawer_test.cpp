/*
 * Checks the admin drawer on its own and inside a page: which destinations a role gets, what the
 * live orders badge says, what is really painted, and what a tap does to the route stack. The
 * allowed rows come from AdminAccess and the badge count from NewOrderMonitorService. Painting
 * tests compare the frame on screen with a fresh rendering, which catches a widget that changed
 * its state without repainting. Session, monitor, appearance and animation settings are shared by
 * the whole program, so tests sign in before building a drawer, and those that switch animations
 * or the appearance service put them back through scope guards.
 */
#include "signin_fixture.h"
#include "support/appearance_changes.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screens/admin_login_screen.h"
#include "services/admin_access.h"
#include "services/admin_appearance_service.h"
#include "services/new_order_monitor_service.h"
#include "widgets/app_nav.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/admin_drawer.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/form_factor.h"
#include "support/test_metatypes.h"

#include <QAbstractAnimation>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;

namespace {

const QString kBranch = QStringLiteral("1b4e28ba-2fa1-4d2b-883f-0016d3cca427");

QStringList identifiers(const QList<DrawerDest> &dests)
{
    QStringList out;
    for (DrawerDest dest : dests)
        out.append(drawerDestIdentifier(dest));
    return out;
}

// A top-level page: the page frame with the drawer of `current`.
AdaptiveAdminScaffold *topLevelPage(DrawerDest current)
{
    // The object name is the route name, which is what routeNames reads back. The builder captures
    // the destination by value because the page keeps it and may call it again after this function
    // has returned, for instance when a resize changes the drawer's form.
    auto *page = new AdaptiveAdminScaffold;
    page->setObjectName(drawerDestRoute(current));
    page->setBody(new QLabel(drawerDestIdentifier(current)));
    page->setNavigationBuilder([current](QWidget *context, bool asPanel) {
        return AppDrawer::forPage(context, current, asPanel);
    });
    return page;
}

// `part` as the screen shows it: the window's last drawn frame, in the part's box.
QImage shownPixels(QWidget *part)
{
    QWidget *window = part->window();
    const QRect box(part->mapTo(window, QPoint()), part->size());
    // Reads the screen and not the widget, so a part that missed its repaint still shows its old
    // look here. Both helpers convert to RGB32 so that two equal pictures do not differ merely in
    // pixel format.
    return window->screen()->grabWindow(window->winId()).toImage().copy(box).convertToFormat(QImage::Format_RGB32);
}

// `part` as the window paints it now.
QImage freshPixels(QWidget *part)
{
    QWidget *window = part->window();
    const QRect box(part->mapTo(window, QPoint()), part->size());
    // grab() renders the window anew into a pixmap and leaves the screen as it was, so comparing
    // the two does not itself repair a stale frame.
    return window->grab().toImage().copy(box).convertToFormat(QImage::Format_RGB32);
}

// A route without a widget gives an empty name, not a gap, so positions in the list match
// positions in the route stack.
QStringList routeNames(AppNavigator *navigator)
{
    QStringList names;
    for (AppRoute *route : navigator->routes())
        names.append(route->widget() ? route->widget()->objectName() : QString());
    return names;
}

} // namespace

class DrawerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SigninFixture> m_env;

    // Turns each named route into a plain label carrying that name, so navigation can be checked
    // through routeNames without building the real screens.
    void useNamedRoutes()
    {
        m_env->navigator()->setRouteFactory([](const RouteSettings &settings) -> QWidget * {
            auto *page = new QLabel(settings.name);
            page->setObjectName(settings.name);
            return page;
        });
    }

private Q_SLOTS:
    // At this size pages show the drawer as a fixed panel in its roomy form; tests of other forms
    // resize the window or force a form factor.
    void init() { m_env = std::make_unique<SigninFixture>(QSize(1280, 900)); }
    void cleanup() { m_env.reset(); }

    void listsTheRolesDestinations_data()
    {
        QTest::addColumn<AdminRole>("role");
        QTest::addColumn<bool>("marketplace");
        QTest::addColumn<QStringList>("expected");
        const QStringList owner = {"dashboard", "advancedAnalytics", "liveOrders", "marketplaceOrders", "walkInOrder",
                                   "feedback", "deliveries", "dispatch", "inventory", "editMenu", "settings"};
        QStringList withoutMarketplace = owner;
        withoutMarketplace.removeAll(QStringLiteral("marketplaceOrders"));
        QTest::newRow("owner with marketplace") << AdminRole::tenantOwner << true << owner;
        QTest::newRow("manager without marketplace") << AdminRole::branchManager << false << withoutMarketplace;
        // The marketplace flag is on here and off for the rider, yet both get live orders alone:
        // the flag adds nothing for these roles.
        QTest::newRow("dispatcher") << AdminRole::dispatcher << true << QStringList{"liveOrders"};
        QTest::newRow("rider") << AdminRole::rider << false << QStringList{"liveOrders"};
    }

    void listsTheRolesDestinations()
    {
        QFETCH(AdminRole, role);
        QFETCH(bool, marketplace);
        QFETCH(QStringList, expected);
        m_env->signInAs(role);
        AppDrawer drawer({.current = DrawerDest::liveOrders,
                          .allowed = AdminAccess::allowedDrawerDests({role, marketplace}),
                          .asPanel = true});
        // Compares the order as well as the content. The loop below then checks that each listed
        // destination really has a row, findable by its object name.
        QCOMPARE(identifiers(drawer.listedDests()), expected);
        for (const QString &id : expected)
            QVERIFY2(drawer.findChild<AppDrawerItem *>(u"drawer-item-"_qs + id), qPrintable(id));
        QVERIFY(!drawer.findChild<AppDrawerItem *>(u"drawer-item-menuStock"_qs));
        QVERIFY(drawer.findChild<QWidget *>(u"drawer-logout"_qs));
        QVERIFY(drawer.item(DrawerDest::liveOrders)->isCurrent());
    }

    void liveOrdersBadge_data()
    {
        QTest::addColumn<AdminRole>("role");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<QString>("badge");
        // Qt Test stores a plain string literal as a QString, so these cells match the QString
        // column.
        QTest::newRow("none waiting") << AdminRole::tenantOwner << 0 << "";
        QTest::newRow("seven") << AdminRole::tenantOwner << 7 << "7";
        // 99 is the last count shown as a number; from 100 on the badge reads "99+" and keeps its
        // width however large the count grows.
        QTest::newRow("99") << AdminRole::branchManager << 99 << "99";
        QTest::newRow("100") << AdminRole::dispatcher << 100 << "99+";
        QTest::newRow("150") << AdminRole::tenantOwner << 150 << "99+";
        QTest::newRow("rider never") << AdminRole::rider << 150 << "";
    }

    void liveOrdersBadge()
    {
        QFETCH(AdminRole, role);
        QFETCH(int, waiting);
        QFETCH(QString, badge);
        m_env->signInAs(role);
        AppDrawer drawer({.current = DrawerDest::dashboard,
                          .allowed = AdminAccess::allowedDrawerDests({role, false}),
                          .asPanel = true});
        QVERIFY(NewOrderMonitorService::instance().isStarted());
        // The count is set after the drawer exists, so the badge has to follow the monitor's
        // change and not just read the count while being built. The rider row sets 150 as well, so
        // its empty badge comes from the role and not from a lack of orders.
        NewOrderMonitorService::instance().setCount(waiting, kBranch);
        QCOMPARE(drawer.item(DrawerDest::liveOrders)->badgeText(), badge);
    }

    // With animations on, a new count must reach the screen by itself, also when the badge
    // keeps its width and so has nothing to animate.
    void shownBadgeFollowsTheCount_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("7 to 6, same width") << 7 << 6;
        QTest::newRow("5 to 9, same width") << 5 << 9;
        QTest::newRow("9 to 99+, wider") << 9 << 150;
        QTest::newRow("3 to none") << 3 << 0;
    }

    void shownBadgeFollowsTheCount()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        AppMotion::setAnimationsEnabled(true);
        // A failed check returns from the test at once, so only a scope guard is sure to switch
        // animations off again for the tests that follow.
        const auto restore = qScopeGuard([] { AppMotion::setAnimationsEnabled(false); });
        m_env->signInAs(AdminRole::tenantOwner);
        AdaptiveAdminScaffold *page = topLevelPage(DrawerDest::dashboard);
        m_env->navigator()->push(page);
        QVERIFY(QTest::qWaitForWindowExposed(m_env->window()));
        settle();
        // The drawer is rebuilt when the window settles its size: always the row shown now.
        const auto row = [page]() -> AppDrawerItem * {
            for (auto *drawer : page->findChildren<AppDrawer *>()) {
                if (drawer->isVisible())
                    return drawer->item(DrawerDest::liveOrders);
            }
            return nullptr;
        };
        QVERIFY(row());
        // The first count arrives while the row is on screen, as the monitor's counts do.
        NewOrderMonitorService::instance().setCount(from, kBranch);
        // Settled means that no animation below the row is running and the screen already equals a
        // fresh rendering. Stopped animations alone would not do: a row that never asked for a
        // repaint has none running either, but its old pixels differ from the fresh ones.
        const auto settled = [&] {
            for (auto *motion : row()->findChildren<QAbstractAnimation *>()) {
                if (motion->state() != QAbstractAnimation::Stopped)
                    return false;
            }
            return shownPixels(row()) == freshPixels(row());
        };
        QTRY_VERIFY(settled());
        const QImage before = shownPixels(row());

        NewOrderMonitorService::instance().setCount(to, kBranch);
        // The text changes at once, while the picture may still be animating and is waited for
        // below.
        QCOMPARE(row()->badgeText(), AppDrawer::badgeTextFor(to));
        QTRY_VERIFY(settled());
        // Matching pictures could also mean that nothing changed at all, so the screen must differ
        // from the frame taken before the count moved.
        QVERIFY(shownPixels(row()) != before);
    }

    // A row keeps its picture between paints: after a change it must show what a row built in
    // that state shows, never the picture of before.
    void rowShowsItsLatestState_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("badge appears") << 0;
        QTest::newRow("badge count changes") << 1;
        QTest::newRow("renamed") << 2;
        QTest::newRow("wider") << 3;
    }

    void rowShowsItsLatestState()
    {
        QFETCH(int, change);
        const AppDrawerItem::Metrics metrics{52, 36, 19, 15, 10};
        // Puts a row in the state before or after one change. Case 0 takes the badge from 0 to 7
        // and case 1 from 3 to 12; cases 2 and 3 keep it at 3 and change only the text, or only
        // the width from 260 to 300. Each case thus varies a single input of the picture.
        const auto shaped = [&](AppDrawerItem &item, bool changed) {
            item.resize(changed && change == 3 ? 300 : 260, metrics.height);
            item.setBadgeCount(change == 0 ? (changed ? 7 : 0) : (changed && change == 1 ? 12 : 3));
            if (changed && change == 2)
                item.setText(u"Stock Levels"_qs);
        };
        AppDrawerItem item(DrawerDest::liveOrders, u"Live Orders"_qs, false, metrics);
        shaped(item, false);
        // This first paint matters beyond the comparison: it leaves the row holding a picture of
        // the old state, which the change then has to discard.
        const QImage before = item.grab().toImage();
        shaped(item, true);
        // Built straight into the changed state and never painted in the old one, so it cannot
        // carry an outdated picture.
        AppDrawerItem fresh(DrawerDest::liveOrders, u"Live Orders"_qs, false, metrics);
        shaped(fresh, true);
        const QImage after = item.grab().toImage();
        QVERIFY(after != before);
        QCOMPARE(after, fresh.grab().toImage());
    }

    // A new font or text size alone changes no style sheet, so nothing repaints the drawer's
    // painted parts for it: the screen must show them in the new look at once all the same.
    void paintedPartsFollowTheAppearance_data()
    {
        QTest::addColumn<bool>("family"); // else the text size
        QTest::newRow("font family") << true;
        QTest::newRow("text size") << false;
    }

    void paintedPartsFollowTheAppearance()
    {
        QFETCH(bool, family);
        MemoryPreferencesStore store;
        AdminAppearanceService appearance(&store);
        AdminAppearanceService::setInstance(&appearance);
        // Declared after the service, so it runs before the service is destroyed: the global
        // pointer is cleared first, and the theme is then rebuilt without it.
        const auto restore = qScopeGuard([] {
            AdminAppearanceService::setInstance(nullptr);
            applyAppTheme(buildAppTheme());
        });
        // Applies the theme with the new service's starting settings, so the pictures taken before
        // the change differ from the later ones by that change alone.
        applyAppTheme(buildAppTheme());
        m_env->signInAs(AdminRole::tenantOwner);
        m_env->navigator()->push(topLevelPage(DrawerDest::dashboard));
        QVERIFY(QTest::qWaitForWindowExposed(m_env->window()));
        settle();
        const QStringList parts = {u"drawer-header"_qs, u"drawer-item-inventory"_qs, u"drawer-logout"_qs};
        QList<QImage> before;
        for (const QString &name : parts) {
            QWidget *part = m_env->window()->findChild<QWidget *>(name);
            QVERIFY2(part, qPrintable(name));
            before.append(shownPixels(part));
        }

        const AdminAppearanceSettings::Changes changes = fontOrSizeChanges(family);
        runTaskVoid(appearance.update(changes));
        applyAppTheme(buildAppTheme());
        settle();
        for (int i = 0; i < parts.size(); ++i) {
            // Looked up again by name, as the drawer may have been rebuilt and the earlier widgets
            // with it.
            QWidget *part = m_env->window()->findChild<QWidget *>(parts.at(i));
            const QImage fresh = freshPixels(part);
            // First makes sure the setting alters this part at all; without that, an unchanged
            // screen would pass the next check. The wait after it allows the window time to bring
            // the new look to the screen.
            QVERIFY2(fresh != before.at(i), qPrintable(parts.at(i)));
            QTRY_VERIFY2(shownPixels(part) == fresh, qPrintable(parts.at(i)));
        }
    }

    // Every label is read whole at every text size and font the appearance settings offer, in
    // every form of the drawer: two lines where one is too short, never an ellipsis. The current
    // row (drawn heavier) and the badge (which takes room) are the tightest.
    void labelsShowWhole_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("font"); // AdminFontChoice
        QTest::addColumn<double>("scale");
        const QList<std::pair<const char *, QSize>> forms = {{"tablet panel", QSize(1280, 900)},
                                                             {"compact panel", QSize(1280, 800)},
                                                             {"desktop panel", QSize(1920, 1080)},
                                                             {"phone drawer", QSize(390, 844)}};
        for (const auto &[form, window] : forms) {
            for (AdminFontChoice font : allAdminFontChoices()) {
                // Only the two ends of the text size range are run: the largest is the hardest to
                // fit, and the smallest covers the other extreme.
                for (double scale : {AdminAppearanceSettings::minTextScale, AdminAppearanceSettings::maxTextScale}) {
                    // Rounds because a scale such as 1.15 times 100 comes out just below 115 in
                    // floating point, and plain conversion would name the row 114%.
                    QTest::addRow("%s, %s, %d%%", form, qPrintable(adminFontChoiceName(font)), int(std::lround(scale * 100)))
                        << window << int(font) << scale;
                }
            }
        }
    }

    void labelsShowWhole()
    {
        QFETCH(QSize, window);
        QFETCH(int, font);
        QFETCH(double, scale);
        MemoryPreferencesStore store;
        AdminAppearanceService appearance(&store);
        AdminAppearanceService::setInstance(&appearance);
        const auto restore = qScopeGuard([] {
            AdminAppearanceService::setInstance(nullptr);
            applyAppTheme(buildAppTheme());
        });
        runTaskVoid(appearance.update({.fontChoice = AdminFontChoice(font), .textScale = scale}));
        applyAppTheme(buildAppTheme());
        m_env->window()->resize(window);
        m_env->signInAs(AdminRole::tenantOwner);
        // 150 shows as "99+", the longest text the badge takes. It sits on the live orders row
        // while advanced analytics is the current one, so both tight cases are covered in one
        // drawer.
        NewOrderMonitorService::instance().setCount(150, kBranch);
        AdaptiveAdminScaffold *page = topLevelPage(DrawerDest::advancedAnalytics);
        m_env->navigator()->push(page);
        settle();
        // Panel forms already have their drawer on the page. Without one, the slide-in drawer must
        // be opened first, or its rows would have no laid-out width to break their labels in.
        if (!page->findChild<AppDrawer *>() || !page->findChild<AppDrawer *>()->asPanel()) {
            page->openDrawer();
            settle();
        }
        AppDrawer *drawer = nullptr;
        // A page can hold more than one drawer after a change of form; only the visible one has
        // the layout under test.
        for (auto *candidate : page->findChildren<AppDrawer *>()) {
            if (candidate->isVisible())
                drawer = candidate;
        }
        QVERIFY(drawer);
        QVERIFY(drawer->listedDests().contains(DrawerDest::advancedAnalytics));
        for (DrawerDest dest : drawer->listedDests()) {
            AppDrawerItem *row = drawer->item(dest);
            QVERIFY(row && row->width() > 0);
            const QStringList lines = row->shownLabel();
            const QString name = row->text() + QStringLiteral(": ") + lines.join(u'|');
            QVERIFY2(lines.size() <= 2, qPrintable(name));
            // U+2026 is the ellipsis character, the sign of a shortened label.
            QVERIFY2(!lines.join(QString()).contains(QChar(0x2026)), qPrintable(name));
            // A line break takes the place of a space, so spaces are dropped on both sides: "Live"
            // and "Orders" join to "LiveOrders", as does "Live Orders". A lost letter, or a label
            // with no lines, still fails.
            QVERIFY2(lines.join(QString()).remove(u' ') == row->text().remove(u' '), qPrintable(name));
        }
    }

    void tapsWithin500MsAreIgnored()
    {
        // Taking the fake clock before the first tap lets the 500 ms pass only through advance(),
        // however slow the machine is.
        FakeClock &clock = m_env->clock();
        m_env->signInAs(AdminRole::tenantOwner);
        useNamedRoutes();
        AppNavigator *nav = m_env->navigator();
        auto *home = new QLabel(QStringLiteral("home"));
        home->setObjectName(QStringLiteral("home"));
        nav->push(home);
        nav->push(topLevelPage(DrawerDest::dashboard));
        settle();
        auto *drawer = nav->currentRoute()->widget()->findChild<AppDrawer *>();
        QVERIFY(drawer);
        QVERIFY(drawer->asPanel());

        drawer->item(DrawerDest::inventory)->click();
        // The new page takes the dashboard's place and does not stack on it: home stays below and
        // the depth remains two.
        QCOMPARE(routeNames(nav), (QStringList{"home", "/inventory"}));
        QVERIFY(AppNav::isBusy());

        clock.advance(499ms);
        AppNav::onDrawerSelect(home, DrawerDest::settings, DrawerDest::inventory);
        QCOMPARE(routeNames(nav), (QStringList{"home", "/inventory"}));
        // A detail push is excluded by the same guard.
        QVERIFY(!runTask(AppNav::pushWithTransition(home, new QWidget)).has_value());

        // 499 ms + 1 ms reaches the limit exactly, and the choice ignored a moment ago now
        // replaces inventory with settings.
        clock.advance(1ms);
        QVERIFY(!AppNav::isBusy());
        AppNav::onDrawerSelect(home, DrawerDest::settings, DrawerDest::inventory);
        QCOMPARE(routeNames(nav), (QStringList{"home", "/settings"}));
    }

    void currentAndRefusedDestinationsDoNotNavigate()
    {
        m_env->signInAs(AdminRole::dispatcher);
        useNamedRoutes();
        AppNavigator *nav = m_env->navigator();
        nav->push(new QWidget);
        AdaptiveAdminScaffold *page = topLevelPage(DrawerDest::liveOrders);
        nav->push(page);
        settle();

        AppNav::onDrawerSelect(page, DrawerDest::liveOrders, DrawerDest::liveOrders);
        QCOMPARE(nav->routes().size(), 2);
        // Choosing the page already shown must not start the guard either, or the next tap would
        // be swallowed for half a second.
        QVERIFY(!AppNav::isBusy());

        // A dispatcher is refused settings: the stack stays at two pages and a toast gives the
        // reason, so the tap does not seem lost.
        AppNav::onDrawerSelect(page, DrawerDest::settings, DrawerDest::liveOrders);
        QCOMPARE(nav->routes().size(), 2);
        QVERIFY(SigninFixture::toast());
        QCOMPARE(SigninFixture::toast()->message(), QStringLiteral("You don't have access to settings."));
    }

    void currentDestinationClosesTheSlideInDrawer()
    {
        // The window keeps its 1280 by 900 size, so the phone form comes from the forced rule
        // alone; refreshLayout makes the page apply it before the drawer is opened.
        FormFactorRules::setForced(FormFactor::phone);
        m_env->signInAs(AdminRole::tenantOwner);
        AppNavigator *nav = m_env->navigator();
        AdaptiveAdminScaffold *page = topLevelPage(DrawerDest::dashboard);
        nav->push(page);
        page->refreshLayout();
        page->openDrawer();
        settle();
        QVERIFY(page->isDrawerOpen());
        auto *drawer = page->findChild<AppDrawer *>();
        QVERIFY(drawer && !drawer->asPanel());
        drawer->item(DrawerDest::dashboard)->click();
        settle();
        QVERIFY(!page->isDrawerOpen());
        // The drawer closed without a second dashboard being pushed.
        QCOMPARE(nav->routes().size(), 1);
    }

    void compactBelow820PixelsOfHeight()
    {
        m_env->signInAs(AdminRole::tenantOwner);
        AppNavigator *nav = m_env->navigator();
        nav->push(topLevelPage(DrawerDest::dashboard));
        settle();
        auto *drawer = nav->currentRoute()->widget()->findChild<AppDrawer *>();
        QVERIFY(drawer && drawer->asPanel());
        QVERIFY(!drawer->isCompact());
        QVERIFY(!saveScreenshot(m_env->window(), QStringLiteral("signin/drawer-panel-1280x900")).isEmpty());
        // Moves from 900 to 800 pixels of height at the same width, one value on each side of the
        // limit, so height alone makes the drawer compact.
        m_env->window()->resize(1280, 800);
        settle();
        // The resize may have replaced the drawer, so the earlier pointer must not be used again.
        drawer = nav->currentRoute()->widget()->findChild<AppDrawer *>();
        QVERIFY(drawer->isCompact());
        QVERIFY(drawer->item(DrawerDest::settings)->height() < 46);
        QVERIFY(!saveScreenshot(m_env->window(), QStringLiteral("signin/drawer-panel-1280x800")).isEmpty());
    }

    void logoutShowsTheLoginScreenAlone()
    {
        m_env->signInAs(AdminRole::tenantOwner);
        AppNavigator *nav = m_env->navigator();
        nav->push(new QWidget);
        nav->push(topLevelPage(DrawerDest::dashboard));
        settle();
        auto *logout = nav->currentRoute()->widget()->findChild<QAbstractButton *>(QStringLiteral("drawer-logout"));
        QVERIFY(logout);
        logout->click();
        // The session ends within the click itself, while the change of pages may take further
        // turns of the event loop and is therefore waited for.
        QVERIFY(!AdminSession::instance().isSignedIn());
        QTRY_COMPARE(nav->routes().size(), 1);
        QVERIFY(qobject_cast<AdminLoginScreen *>(nav->currentRoute()->widget()));
        // This fixture installs no signed-out page, so the session keeps trying to show one
        // on the real clock for half a second; let those tries end rather than leave them
        // suspended when the test program exits.
        QTest::qWait(700);
        // Repeated after the wait, so a late try by the session cannot have replaced the login
        // screen unnoticed.
        QVERIFY(qobject_cast<AdminLoginScreen *>(nav->currentRoute()->widget()));
    }

    void renderPhoneDrawer()
    {
        // Resized before the page is built, so the page starts out in the phone layout and its
        // drawer has to be opened by hand.
        m_env->window()->resize(390, 844);
        m_env->signInAs(AdminRole::tenantOwner);
        NewOrderMonitorService::instance().setCount(150, kBranch);
        AdaptiveAdminScaffold *page = topLevelPage(DrawerDest::liveOrders);
        m_env->navigator()->push(page);
        settle();
        page->openDrawer();
        settle();
        QVERIFY(page->isDrawerOpen());
        // An empty result means no picture was saved; the image itself is not compared with
        // anything here.
        QVERIFY(!saveScreenshot(m_env->window(), QStringLiteral("signin/drawer-phone")).isEmpty());
    }
};
KORVELIN_TEST(DrawerTest)

#include "drawer_test.moc"
