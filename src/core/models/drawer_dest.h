#pragma once

#include "app_export.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The console's top-level destinations, in drawer order.
enum class DrawerDest {
    dashboard,
    advancedAnalytics,
    liveOrders,
    marketplaceOrders,
    walkInOrder,
    feedback,
    deliveries,
    menuStock,
    inventory,
    editMenu,
    dispatch,
    settings,
};

// Who may open a destination, by route or from the drawer.
enum class DestAudience {
    // Tenant owners and branch managers.
    managers,
    // Managers, dispatchers and riders: everyone who handles orders.
    orderHandlers,
    // Managers, and only while the tenant's marketplace is enabled.
    managersWithMarketplace,
};

// Everything about a destination that draws nothing, in one row, so the access rules, the
// drawer and the shell's route table never spell a route or a label of their own.
struct DrawerDestRow {
    DrawerDest dest;
    QStringView route;
    // The drawer's label; empty for destinations the drawer does not list.
    QStringView label;
    // The identifier ("liveOrders", ...), shown in the no-access message.
    QStringView identifier;
    DestAudience audience;
};

APP_EXPORT const DrawerDestRow &drawerDestRow(DrawerDest dest);

// The destination whose route is exactly this name; nullopt for any other name.
APP_EXPORT std::optional<DrawerDest> drawerDestForRoute(QStringView route);

// All twelve destinations in drawer order.
APP_EXPORT const QList<DrawerDest> &allDrawerDests();

// The named route of the destination ("/live-orders", ...).
APP_EXPORT QString drawerDestRoute(DrawerDest dest);

// The drawer's label; nullopt for destinations the drawer does not list.
APP_EXPORT std::optional<QString> drawerDestLabel(DrawerDest dest);

// The identifier ("liveOrders", ...), shown in the no-access message.
APP_EXPORT QString drawerDestIdentifier(DrawerDest dest);
