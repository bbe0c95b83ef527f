/*
 * Checks which role may reach which part of the admin console. One class tests the conversion
 * between role texts and roles, the other the route guard, the drawer's contents, the first route
 * and the facts about drawer destinations. Each function ending in _data fills a table, and Qt
 * Test runs the function of the same name once per row, which reads its cells by column name. The
 * expected lists depend on a fixed order of roles and of drawer destinations, so a change to
 * either order has to be made in the tables as well.
 */
#include "support/test_registry.h"

#include "models/admin_role.h"
#include "models/drawer_dest.h"
#include "services/admin_access.h"
#include "support/test_metatypes.h"

#include <QTest>

// Qt Test accepts only declared metatypes as column types. Declaring the enum also covers the
// QList<DrawerDest> column of the drawer table.
Q_DECLARE_METATYPE(DrawerDest)

namespace {

using Context = AdminAccess::Context;

// The marketplace is off unless a test asks for it; the first-route tests rely on that default.
Context ctx(AdminRole role, bool marketplace = false)
{
    return Context{role, marketplace};
}

} // namespace

class AdminRoleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsRoleText_data();
    void readsRoleText();
    void writesApiTextAndName_data();
    void writesApiTextAndName();
};

// Letter case, outer spaces and the separator between words do not matter: "Branch-MANAGER",
// "branch manager" and "branchManager" all give branchManager. The whole text has to match, so
// "riders" and "owner" fall back to customer, as do unknown and empty texts. That fallback is the
// one role in these tables that does not count as staff, so an unreadable role gains no staff
// rights.
void AdminRoleTest::readsRoleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<AdminRole>("role");
    QTest::newRow("api owner") << "TENANT_OWNER" << AdminRole::tenantOwner;
    QTest::newRow("owner words padded") << "  tenant owner " << AdminRole::tenantOwner;
    QTest::newRow("manager blank") << "branch manager" << AdminRole::branchManager;
    QTest::newRow("manager hyphen mixed case") << "Branch-MANAGER" << AdminRole::branchManager;
    QTest::newRow("manager camel") << "branchManager" << AdminRole::branchManager;
    QTest::newRow("dispatcher") << "DISPATCHER" << AdminRole::dispatcher;
    QTest::newRow("rider") << "Rider" << AdminRole::rider;
    QTest::newRow("customer") << "CUSTOMER" << AdminRole::customer;
    QTest::newRow("unknown") << "SUPERADMIN" << AdminRole::customer;
    QTest::newRow("empty") << "" << AdminRole::customer;
    QTest::newRow("part of a word") << "riders" << AdminRole::customer;
    QTest::newRow("prefix") << "owner" << AdminRole::customer;
}

void AdminRoleTest::readsRoleText()
{
    QFETCH(QString, text);
    QFETCH(AdminRole, role);
    QCOMPARE(adminRoleFromString(text), role);
}

// Two spellings are pinned for each role, the upper-case one for the API and the camel-case name.
// Customer is the only row where staff is false.
void AdminRoleTest::writesApiTextAndName_data()
{
    QTest::addColumn<AdminRole>("role");
    QTest::addColumn<QString>("apiText");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("staff");
    QTest::newRow("owner") << AdminRole::tenantOwner << "TENANT_OWNER"
                           << "tenantOwner" << true;
    QTest::newRow("manager") << AdminRole::branchManager << "BRANCH_MANAGER"
                             << "branchManager" << true;
    QTest::newRow("dispatcher") << AdminRole::dispatcher << "DISPATCHER"
                                << "dispatcher" << true;
    QTest::newRow("rider") << AdminRole::rider << "RIDER"
                           << "rider" << true;
    QTest::newRow("customer") << AdminRole::customer << "CUSTOMER"
                              << "customer" << false;
}

void AdminRoleTest::writesApiTextAndName()
{
    QFETCH(AdminRole, role);
    QFETCH(QString, apiText);
    QFETCH(QString, name);
    QFETCH(bool, staff);
    QCOMPARE(adminRoleApiText(role), apiText);
    QCOMPARE(adminRoleName(role), name);
    QCOMPARE(isStaffRole(role), staff);
    // The saved text must read back as the same role.
    QCOMPARE(adminRoleFromString(apiText), role);
}

KORVELIN_TEST(AdminRoleTest)

class AdminAccessRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void guardsRoutes_data();
    void guardsRoutes();
    void filtersDrawer_data();
    void filtersDrawer();
    void picksInitialRoute_data();
    void picksInitialRoute();
    void describesDrawerDestinations();
};

void AdminAccessRulesTest::guardsRoutes_data()
{
    // Columns: owner, manager, dispatcher, rider, no staff role (customer / signed out).
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("marketplace");
    QTest::addColumn<QList<bool>>("allowed");
    // Every list follows the role order given above, which is also the order of the roles array in
    // guardsRoutes. Changing one without the other would hold a role to its neighbour's
    // expectation.
    const QList<bool> managers{true, true, false, false, false};
    const QList<bool> everyone{true, true, true, true, true};
    // An empty name is open to every role, just like a route outside the table. Only listed routes
    // are restricted.
    QTest::newRow("empty name") << "" << false << everyone;
    QTest::newRow("live orders") << "/live-orders" << false << QList<bool>{true, true, true, true, false};
    QTest::newRow("select branch") << "/select-branch" << false << managers;
    // With the marketplace off even the owner is refused; the next row turns it on and admits
    // owner and manager.
    QTest::newRow("marketplace off") << "/marketplace-orders" << false << QList<bool>{false, false, false, false, false};
    QTest::newRow("marketplace on") << "/marketplace-orders" << true << managers;
    // These ten routes share one expectation, and each gets its own row named after the route, so
    // a failure points at it directly.
    for (const char *route : {"/dashboard", "/advanced-analytics", "/walk-in-order", "/feedback",
                              "/deliveries", "/menu-stock", "/inventory", "/edit-menu",
                              "/settings", "/dispatch"}) {
        QTest::newRow(route) << QString::fromLatin1(route) << false << managers;
    }
    QTest::newRow("outside the table") << "/order-details" << false << everyone;
    // Routes are matched exactly. The trailing slash makes "/dashboard/" an unlisted route, so it
    // gets the open answer and not that of "/dashboard".
    QTest::newRow("near miss is outside") << "/dashboard/" << false << everyone;
}

void AdminAccessRulesTest::guardsRoutes()
{
    QFETCH(QString, route);
    QFETCH(bool, marketplace);
    QFETCH(QList<bool>, allowed);
    const AdminRole roles[] = {AdminRole::tenantOwner, AdminRole::branchManager,
                               AdminRole::dispatcher, AdminRole::rider, AdminRole::customer};
    // The comparison is done by hand so that the failure text can name the route and the role; a
    // plain QCOMPARE would show only true and false. The bound of 5 must equal the length of roles
    // and of each allowed list.
    for (int i = 0; i < 5; ++i) {
        const bool got = AdminAccess::canAccessRoute(route, ctx(roles[i], marketplace));
        if (got != allowed[i])
            QFAIL(qPrintable(QStringLiteral("%1 for %2: got %3").arg(route, adminRoleName(roles[i])).arg(got)));
    }
}

void AdminAccessRulesTest::filtersDrawer_data()
{
    QTest::addColumn<AdminRole>("role");
    QTest::addColumn<bool>("marketplace");
    QTest::addColumn<QList<DrawerDest>>("expected");
    using D = DrawerDest;
    // Eleven of the twelve destinations, without marketplaceOrders. Lists are compared element by
    // element, so a new destination has to be inserted at its place in the drawer order and not
    // simply appended.
    const QList<D> withoutMarketplace{D::dashboard, D::advancedAnalytics, D::liveOrders,
                                      D::walkInOrder, D::feedback, D::deliveries, D::menuStock,
                                      D::inventory, D::editMenu, D::dispatch, D::settings};
    QTest::newRow("owner, marketplace not loaded") << AdminRole::tenantOwner << false << withoutMarketplace;
    QTest::newRow("owner, marketplace on") << AdminRole::tenantOwner << true << allDrawerDests();
    QTest::newRow("manager, marketplace on") << AdminRole::branchManager << true << allDrawerDests();
    // The marketplace is on here and the list still holds live orders alone, so the flag adds
    // nothing for a dispatcher.
    QTest::newRow("dispatcher") << AdminRole::dispatcher << true << QList<D>{D::liveOrders};
    QTest::newRow("rider") << AdminRole::rider << false << QList<D>{D::liveOrders};
    QTest::newRow("no staff role") << AdminRole::customer << true << QList<D>{};
}

void AdminAccessRulesTest::filtersDrawer()
{
    QFETCH(AdminRole, role);
    QFETCH(bool, marketplace);
    QFETCH(QList<DrawerDest>, expected);
    const Context context = ctx(role, marketplace);
    QCOMPARE(AdminAccess::allowedDrawerDests(context), expected);
    // The drawer and the route guard must agree on every destination.
    for (DrawerDest dest : allDrawerDests()) {
        // The loop runs over the full drawer and not over expected, so destinations this role may
        // not open are compared as well.
        QCOMPARE(AdminAccess::canAccessRoute(drawerDestRoute(dest), context),
                 AdminAccess::canAccessDest(dest, context));
    }
}

void AdminAccessRulesTest::picksInitialRoute_data()
{
    QTest::addColumn<AdminRole>("role");
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("canSelectBranch");
    QTest::newRow("owner") << AdminRole::tenantOwner << "/dashboard" << true;
    QTest::newRow("manager") << AdminRole::branchManager << "/dashboard" << true;
    QTest::newRow("dispatcher") << AdminRole::dispatcher << "/live-orders" << false;
    QTest::newRow("rider") << AdminRole::rider << "/live-orders" << false;
    // A customer is still given "/dashboard" as first route, although the guard refuses that route
    // to customers. Picking the first route grants no access by itself.
    QTest::newRow("no staff role") << AdminRole::customer << "/dashboard" << false;
}

void AdminAccessRulesTest::picksInitialRoute()
{
    QFETCH(AdminRole, role);
    QFETCH(QString, route);
    QFETCH(bool, canSelectBranch);
    QCOMPARE(AdminAccess::initialRoute(ctx(role)), route);
    QCOMPARE(AdminAccess::canSelectBranch(ctx(role)), canSelectBranch);
}

void AdminAccessRulesTest::describesDrawerDestinations()
{
    using D = DrawerDest;
    // Adding a destination changes this count and also calls for an update of the lists in
    // filtersDrawer_data.
    QCOMPARE(allDrawerDests().size(), 12);
    QCOMPARE(allDrawerDests().first(), D::dashboard);
    QCOMPARE(allDrawerDests().last(), D::settings);
    QCOMPARE(drawerDestRoute(D::walkInOrder), QStringLiteral("/walk-in-order"));
    QCOMPARE(drawerDestLabel(D::marketplaceOrders), std::optional<QString>(QStringLiteral("Order History")));
    QCOMPARE(drawerDestLabel(D::advancedAnalytics), std::optional<QString>(QStringLiteral("Advanced Analytics")));
    // Some destinations have no label at all. That is an empty optional, which differs from an
    // empty text.
    QCOMPARE(drawerDestLabel(D::menuStock), std::nullopt);
    QCOMPARE(drawerDestLabel(D::dispatch), std::nullopt);
    QCOMPARE(drawerDestIdentifier(D::liveOrders), QStringLiteral("liveOrders"));
}

KORVELIN_TEST(AdminAccessRulesTest)

#include "access_rules_test.moc"
