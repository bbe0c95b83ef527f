#include "models/drawer_dest.h"

namespace {

struct DestInfo {
    DrawerDest dest;
    const char16_t *route;
    const char16_t *label; // nullptr: not listed in the drawer
    const char16_t *identifier;
};

// One row per destination, in drawer order.
constexpr DestInfo kDests[] = {
    {DrawerDest::dashboard, u"/dashboard", u"Dashboard", u"dashboard"},
    {DrawerDest::advancedAnalytics, u"/advanced-analytics", u"Advanced Analytics", u"advancedAnalytics"},
    {DrawerDest::liveOrders, u"/live-orders", u"Live Orders", u"liveOrders"},
    {DrawerDest::marketplaceOrders, u"/marketplace-orders", u"Order History", u"marketplaceOrders"},
    {DrawerDest::walkInOrder, u"/walk-in-order", u"Walk-in Order", u"walkInOrder"},
    {DrawerDest::feedback, u"/feedback", u"Feedback", u"feedback"},
    {DrawerDest::deliveries, u"/deliveries", u"Deliveries", u"deliveries"},
    {DrawerDest::menuStock, u"/menu-stock", nullptr, u"menuStock"},
    {DrawerDest::inventory, u"/inventory", u"Inventory", u"inventory"},
    {DrawerDest::editMenu, u"/edit-menu", u"Edit Menu", u"editMenu"},
    {DrawerDest::dispatch, u"/dispatch", nullptr, u"dispatch"},
    {DrawerDest::settings, u"/settings", u"Settings", u"settings"},
};

const DestInfo &info(DrawerDest dest)
{
    for (const DestInfo &row : kDests) {
        if (row.dest == dest)
            return row;
    }
    Q_UNREACHABLE();
    return kDests[0];
}

} // namespace

const QList<DrawerDest> &allDrawerDests()
{
    static const QList<DrawerDest> all = [] {
        QList<DrawerDest> list;
        for (const DestInfo &row : kDests)
            list.append(row.dest);
        return list;
    }();
    return all;
}

QString drawerDestRoute(DrawerDest dest)
{
    return QString::fromUtf16(info(dest).route);
}

std::optional<QString> drawerDestLabel(DrawerDest dest)
{
    const DestInfo &row = info(dest);
    if (!row.label)
        return std::nullopt;
    return QString::fromUtf16(row.label);
}

QString drawerDestIdentifier(DrawerDest dest)
{
    return QString::fromUtf16(info(dest).identifier);
}
