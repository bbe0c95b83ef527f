/*
 * Keeps the drawer's destinations in one constant table and answers every lookup by scanning it.
 * Route, label and identifier are all read through drawerDestRow(), while drawerDestForRoute()
 * searches the other way, from route to destination. Row order matters, because allDrawerDests()
 * returns the destinations in that order.
 */
#include "models/drawer_dest.h"

namespace {

// One row per destination, in drawer order.
constexpr DrawerDestRow kDests[] = {
    {DrawerDest::dashboard, u"/dashboard", u"Dashboard", u"dashboard", DestAudience::managers},
    {DrawerDest::advancedAnalytics, u"/advanced-analytics", u"Advanced Analytics", u"advancedAnalytics", DestAudience::managers},
    {DrawerDest::liveOrders, u"/live-orders", u"Live Orders", u"liveOrders", DestAudience::orderHandlers},
    {DrawerDest::marketplaceOrders, u"/marketplace-orders", u"Order History", u"marketplaceOrders",
     DestAudience::managersWithMarketplace},
    {DrawerDest::walkInOrder, u"/walk-in-order", u"Walk-in Order", u"walkInOrder", DestAudience::managers},
    {DrawerDest::feedback, u"/feedback", u"Feedback", u"feedback", DestAudience::managers},
    {DrawerDest::deliveries, u"/deliveries", u"Deliveries", u"deliveries", DestAudience::managers},
    {DrawerDest::menuStock, u"/menu-stock", {}, u"menuStock", DestAudience::managers},
    {DrawerDest::inventory, u"/inventory", u"Inventory", u"inventory", DestAudience::managers},
    {DrawerDest::editMenu, u"/edit-menu", u"Edit Menu", u"editMenu", DestAudience::managers},
    {DrawerDest::dispatch, u"/dispatch", {}, u"dispatch", DestAudience::managers},
    {DrawerDest::settings, u"/settings", u"Settings", u"settings", DestAudience::managers},
};

} // namespace

const DrawerDestRow &drawerDestRow(DrawerDest dest)
{
    for (const DrawerDestRow &row : kDests) {
        if (row.dest == dest)
            return row;
    }
    // Each enumerator has a row, so the loop returns for every valid value. A new enumerator needs
    // its row too, because the compiler may assume this point is never reached.
    Q_UNREACHABLE();
    return kDests[0];
}

std::optional<DrawerDest> drawerDestForRoute(QStringView route)
{
    for (const DrawerDestRow &row : kDests) {
        // The match is exact and case-sensitive: "/settings" is found, "/Settings" and
        // "/settings/" are not.
        if (row.route == route)
            return row.dest;
    }
    return std::nullopt;
}

const QList<DrawerDest> &allDrawerDests()
{
    // Built from the table on the first call and kept, so the returned reference stays valid.
    static const QList<DrawerDest> all = [] {
        QList<DrawerDest> list;
        for (const DrawerDestRow &row : kDests)
            list.append(row.dest);
        return list;
    }();
    return all;
}

QString drawerDestRoute(DrawerDest dest)
{
    return drawerDestRow(dest).route.toString();
}

std::optional<QString> drawerDestLabel(DrawerDest dest)
{
    const DrawerDestRow &row = drawerDestRow(dest);
    // The rows of menuStock and dispatch leave the label empty, which becomes nullopt here.
    if (row.label.isEmpty())
        return std::nullopt;
    return row.label.toString();
}

QString drawerDestIdentifier(DrawerDest dest)
{
    return drawerDestRow(dest).identifier.toString();
}
