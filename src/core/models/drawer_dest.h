#pragma once

#include "app_export.h"

#include <QList>
#include <QString>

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

// All twelve destinations in drawer order.
APP_EXPORT const QList<DrawerDest> &allDrawerDests();

// The named route of the destination ("/live-orders", ...).
APP_EXPORT QString drawerDestRoute(DrawerDest dest);

// The drawer's label; nullopt for destinations the drawer does not list.
APP_EXPORT std::optional<QString> drawerDestLabel(DrawerDest dest);

// The identifier ("liveOrders", ...), shown in the no-access message.
APP_EXPORT QString drawerDestIdentifier(DrawerDest dest);
