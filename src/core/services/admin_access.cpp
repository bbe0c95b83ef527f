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

bool isManagementRoute(QStringView routeName)
{
    static constexpr QStringView kRoutes[] = {
        u"/dashboard",
        u"/advanced-analytics",
        u"/walk-in-order",
        u"/feedback",
        u"/deliveries",
        u"/menu-stock",
        u"/inventory",
        u"/edit-menu",
        u"/settings",
        u"/dispatch",
    };
    for (QStringView route : kRoutes) {
        if (route == routeName)
            return true;
    }
    return false;
}

} // namespace

AdminAccess::Context AdminAccess::currentContext()
{
    Context context;
    if (const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile())
        context.role = profile->role();
    const std::optional<TenantCapabilities> caps = TenantCapabilitiesService::instance().current();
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
    switch (dest) {
    case DrawerDest::liveOrders:
        return isOrderHandler(context.role);
    case DrawerDest::marketplaceOrders:
        return isOwnerOrManager(context.role) && context.marketplaceEnabled;
    default:
        return isOwnerOrManager(context.role);
    }
}

bool AdminAccess::canAccessRoute(QStringView routeName, const Context &context)
{
    if (routeName.isEmpty())
        return true;
    if (routeName == u"/marketplace-orders")
        return canAccessDest(DrawerDest::marketplaceOrders, context);
    if (routeName == u"/select-branch")
        return canSelectBranch(context);
    if (routeName == u"/live-orders")
        return isOrderHandler(context.role);
    if (isManagementRoute(routeName))
        return isOwnerOrManager(context.role);
    return true;
}

QList<DrawerDest> AdminAccess::allowedDrawerDests(const Context &context)
{
    QList<DrawerDest> allowed;
    for (DrawerDest dest : allDrawerDests()) {
        if (canAccessDest(dest, context))
            allowed.append(dest);
    }
    return allowed;
}
