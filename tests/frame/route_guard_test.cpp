/*
 * Checks how a route name, its argument, the user's role and the marketplace switch become a page.
 * The table test calls resolveRoute directly and compares the page, the refusal flag and the
 * branch id, so it needs no window. Later tests build the pages: one puts each drawer destination
 * on the fixture's navigator without asking about roles, the other pushes names through the
 * application's own navigator, where the access provider decides.
 */
#include "frame_fixture.h"
#include "support/test_registry.h"

#include "app/tolvane_admin_app.h"
#include "screens/branch_select_screen.h"
#include "screens/edit_menu_screen.h"
#include "screens/live_orders_screen.h"
#include "widgets/admin_drawer.h"
#include "support/test_metatypes.h"

#include <QTest>

// The named-route table and the access guard in front of it.
class RouteGuardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two outcomes look alike and must stay apart: a fallback replaces a name the table does not
    // know, a refusal replaces a page the role may not see. "/nowhere" gives the owner /dashboard
    // with refused false, but gives a dispatcher /live-orders with refused true.
    void resolveRoute_data()
    {
        QTest::addColumn<AdminRole>("role");
        QTest::addColumn<bool>("marketplace");
        QTest::addColumn<QString>("name");
        // The column holds a QVariant, so rows wrap their values explicitly; a bare 42 would be
        // stored as int and fail Qt Test's type check.
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("branchId"); // "-" = none

        const auto owner = AdminRole::tenantOwner;
        const auto manager = AdminRole::branchManager;
        const auto dispatcher = AdminRole::dispatcher;
        const auto rider = AdminRole::rider;
        // The signed-out rows use the customer role, and their refusals land on /dashboard,
        // whereas dispatcher and rider land on /live-orders.
        const auto nobody = AdminRole::customer;
        const QVariant none;
        const QString dash = QStringLiteral("/dashboard");
        const QString live = QStringLiteral("/live-orders");

        QTest::newRow("owner dashboard") << owner << false << dash << none << dash << false << "-";
        QTest::newRow("manager menu-stock") << manager << false << "/menu-stock" << none << "/menu-stock" << false << "-";
        QTest::newRow("manager edit-menu") << manager << false << "/edit-menu" << none << "/edit-menu" << false << "-";
        QTest::newRow("owner dispatch") << owner << false << "/dispatch" << none << "/dispatch" << false << "-";
        QTest::newRow("dispatcher dashboard refused") << dispatcher << true << dash << none << live << true << "-";
        QTest::newRow("dispatcher live orders") << dispatcher << false << live << none << live << false << "-";
        QTest::newRow("rider settings refused") << rider << false << "/settings" << none << live << true << "-";
        QTest::newRow("signed out live orders refused") << nobody << false << live << none << dash << true << "-";
        // Same page as the owner's empty name in the next row; only the refused flag tells the two
        // results apart.
        QTest::newRow("signed out empty name refused") << nobody << false << "" << none << dash << true << "-";
        QTest::newRow("owner empty name") << owner << false << "" << none << dash << false << "-";
        QTest::newRow("owner unknown name") << owner << false << "/nowhere" << none << dash << false << "-";
        QTest::newRow("names are case-sensitive") << owner << false << "/Settings" << none << dash << false << "-";
        QTest::newRow("dispatcher unknown name refused") << dispatcher << false << "/nowhere" << none << live << true << "-";
        // The marketplace switch is checked apart from the role: the same manager and name pass in
        // the next row, where it is on.
        QTest::newRow("marketplace off refused") << manager << false << "/marketplace-orders" << none << dash << true << "-";
        QTest::newRow("marketplace on") << manager << true << "/marketplace-orders" << none << "/marketplace-orders" << false << "-";
        QTest::newRow("select-branch with text") << owner << false << "/select-branch" << QVariant(QStringLiteral("b-7"))
                                                 << "/select-branch" << false << "b-7";
        // Only text counts as a branch id. The number 42 is not turned into "42"; the page still
        // opens, with no branch chosen.
        QTest::newRow("select-branch with number") << manager << false << "/select-branch" << QVariant(42)
                                                   << "/select-branch" << false << "-";
        QTest::newRow("select-branch without argument") << owner << false << "/select-branch" << none
                                                        << "/select-branch" << false << "-";
        // A refusal also drops the branch id, so "b-7" does not travel on to /live-orders.
        QTest::newRow("dispatcher select-branch refused") << dispatcher << false << "/select-branch"
                                                          << QVariant(QStringLiteral("b-7")) << live << true << "-";
    }
    void resolveRoute()
    {
        QFETCH(AdminRole, role);
        QFETCH(bool, marketplace);
        QFETCH(QString, name);
        QFETCH(QVariant, argument);
        QFETCH(QString, page);
        QFETCH(bool, refused);
        QFETCH(QString, branchId);
        const auto target = TolvaneAdminApp::resolveRoute({name, argument}, {role, marketplace});
        QCOMPARE(target.page, page);
        QCOMPARE(target.refused, refused);
        // An absent id is compared as "-", so no row may use "-" as a real branch id.
        QCOMPARE(target.selectedBranchId.value_or(QStringLiteral("-")), branchId);
    }

    // Looking up by name alone answers /dashboard for /select-branch, although resolveRoute serves
    // that page to an owner. Swapping one function for the other would lose the branch picker.
    void routeForNameServesOnlyTheFallback()
    {
        QCOMPARE(TolvaneAdminApp::routeForName(QStringLiteral("/select-branch")), QStringLiteral("/dashboard"));
        QCOMPARE(TolvaneAdminApp::routeForName(QStringLiteral("/live-orders")), QStringLiteral("/live-orders"));
        QCOMPARE(TolvaneAdminApp::routeForName(QString()), QStringLiteral("/dashboard"));
    }

    // Every page the drawer leads to shows the drawer again, unfinished ones included: a page
    // without it (the home page once) leaves the user nowhere to go.
    void everyDrawerPageKeepsTheDrawer_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("current");
        // The list is written by hand, so a new drawer destination is tested only once it is added
        // here.
        const QList<DrawerDest> dests = {DrawerDest::dashboard, DrawerDest::advancedAnalytics,
                                         DrawerDest::liveOrders, DrawerDest::marketplaceOrders,
                                         DrawerDest::walkInOrder, DrawerDest::feedback,
                                         DrawerDest::deliveries, DrawerDest::inventory,
                                         DrawerDest::editMenu, DrawerDest::dispatch,
                                         DrawerDest::settings};
        for (DrawerDest dest : dests)
            QTest::newRow(qPrintable(drawerDestRoute(dest))) << drawerDestRoute(dest) << int(dest);
        // This page has no destination of its own in the list, so its drawer must mark editMenu as
        // current.
        QTest::newRow("/menu-stock") << QStringLiteral("/menu-stock") << int(DrawerDest::editMenu);
    }

    void everyDrawerPageKeepsTheDrawer()
    {
        QFETCH(QString, route);
        QFETCH(int, current);
        FrameFixture f;
        // The target is filled in by hand as page, no branch id, not refused, which skips
        // resolveRoute and its role check.
        QWidget *page = TolvaneAdminApp::buildPage({route, std::nullopt, false});
        f.navigator->push(page);
        QTRY_VERIFY(page->isVisible());
        auto *drawer = page->findChild<AppDrawer *>();
        // Stops the test here when the page has no drawer, before the pointer is used below.
        QVERIFY(drawer);
        QVERIFY(drawer->asPanel());
        QCOMPARE(int(drawer->current()), current);
    }

    void namedRoutesThroughTheRootNavigator()
    {
        FrameFixture f;
        TolvaneAdminApp app;
        app.resize(1100, 700);
        AdminAccess::Context who{AdminRole::dispatcher, false};
        // The lambda captures by reference, so assigning to who later changes the role for the
        // next push without setting a new provider.
        app.setAccessContextProvider([&who] { return who; });
        AppNavigator *nav = app.navigator();
        // The fixture has a navigator too; the root key must lead to the application's.
        QCOMPARE(rootNavigatorKey().currentState(), nav);
        QCOMPARE(nav->routes().size(), 1); // the authentication gate

        // A refused route keeps its name and argument but shows the role's initial page.
        AppRoute *route = nav->pushNamed(QStringLiteral("/dashboard"), 5);
        // The cast gives null for any other class, so this checks which screen was really built.
        QVERIFY(qobject_cast<LiveOrdersScreen *>(route->widget()));
        QCOMPARE(route->settings().name, QStringLiteral("/dashboard"));
        QCOMPARE(route->settings().argument, QVariant(5));

        who = {AdminRole::tenantOwner, false};
        // Both names build the same screen class, though resolveRoute keeps them as separate
        // pages.
        QVERIFY(qobject_cast<EditMenuScreen *>(nav->pushNamed(QStringLiteral("/menu-stock"))->widget()));
        QVERIFY(qobject_cast<EditMenuScreen *>(nav->pushNamed(QStringLiteral("/edit-menu"))->widget()));
        auto *picker = qobject_cast<BranchSelectScreen *>(
            nav->pushNamed(QStringLiteral("/select-branch"), QStringLiteral("b-1"))->widget());
        QVERIFY(picker);
        // The text argument of pushNamed must arrive in the picker as its initial branch.
        QCOMPARE(picker->initialBranchId(), std::optional<QString>(QStringLiteral("b-1")));
    }
};

KORVELIN_TEST(RouteGuardTest)
#include "route_guard_test.moc"
