/*
 * Decides from a role and a marketplace flag which screen opens first, which routes and drawer
 * entries are available and who may choose a branch. The forms without a context take a fresh
 * snapshot through currentContext() and pass it to the form that holds the rule. Drawer entries
 * and their routes end in the same audience check, so the two cannot disagree.
 */
#include "services/admin_access.h"

#include "services/admin_session.h"
#include "services/tenant_capabilities_service.h"

namespace {

bool isOwnerOrManager(AdminRole role)
{
    return role == AdminRole::tenantOwner || role == AdminRole::branchManager;
}

bool isOrderHandler(AdminRole role)
{
    return role == AdminRole::tenantOwner || role == AdminRole::branchManager
        || role == AdminRole::dispatcher || role == AdminRole::rider;
}

} // namespace

AdminAccess::Context AdminAccess::currentContext()
{
    Context context;
    // Without a profile the role stays customer, which both role helpers above reject.
    if (const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile())
        context.role = profile->role();
    const std::optional<TenantCapabilities> caps = TenantCapabilitiesService::instance().current();
    // Capabilities that are not available count as marketplace off, so marketplace destinations
    // stay closed even to an owner until they are.
    context.marketplaceEnabled = caps && caps->marketplaceEnabled;
    return context;
}

QString AdminAccess::initialRoute()
{
    return initialRoute(currentContext());
}

bool AdminAccess::canSelectBranch()
{
    return canSelectBranch(currentContext());
}

bool AdminAccess::canAccessDest(DrawerDest dest)
{
    return canAccessDest(dest, currentContext());
}

bool AdminAccess::canAccessRoute(QStringView routeName)
{
    return canAccessRoute(routeName, currentContext());
}

QList<DrawerDest> AdminAccess::allowedDrawerDests()
{
    return allowedDrawerDests(currentContext());
}

QString AdminAccess::initialRoute(const Context &context)
{
    // Dispatchers and riders handle orders but are not managers, so they start on the orders. Any
    // other role, customer included, gets the dashboard route; this choice does not itself check
    // access.
    if (context.role == AdminRole::dispatcher || context.role == AdminRole::rider)
        return QStringLiteral("/live-orders");
    return QStringLiteral("/dashboard");
}

bool AdminAccess::canSelectBranch(const Context &context)
{
    return isOwnerOrManager(context.role);
}

bool AdminAccess::canAccessDest(DrawerDest dest, const Context &context)
{
    switch (drawerDestRow(dest).audience) {
    case DestAudience::orderHandlers:
        return isOrderHandler(context.role);
    case DestAudience::managersWithMarketplace:
        return isOwnerOrManager(context.role) && context.marketplaceEnabled;
    // Leaves the switch for the return below, the plain owner-or-manager rule.
    case DestAudience::managers:
        break;
    }
    return isOwnerOrManager(context.role);
}

bool AdminAccess::canAccessRoute(QStringView routeName, const Context &context)
{
    // Tested before the destination table, so canSelectBranch alone decides this route.
    if (routeName == u"/select-branch")
        return canSelectBranch(context);
    // A destination's route opens for whoever may open the destination; any other name
    // (the empty one too) is outside the table and open to everyone.
    if (const std::optional<DrawerDest> dest = drawerDestForRoute(routeName))
        return canAccessDest(*dest, context);
    return true;
}

QList<DrawerDest> AdminAccess::allowedDrawerDests(const Context &context)
{
    QList<DrawerDest> allowed;
    // Keeps the order of allDrawerDests(); destinations the context may not open are left out.
    for (DrawerDest dest : allDrawerDests()) {
        if (canAccessDest(dest, context))
            allowed.append(dest);
    }
    return allowed;
}
