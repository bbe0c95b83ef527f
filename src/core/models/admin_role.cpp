/*
 * Converts staff roles between loose text, the enum and two fixed spellings. Text from
 * adminRoleApiText reads back to the same role through adminRoleFromString.
 */
#include "models/admin_role.h"

AdminRole adminRoleFromString(QStringView text)
{
    QString key;
    key.reserve(text.size());
    for (QChar c : text.trimmed()) {
        const QChar lower = c.toLower();
        const char16_t u = lower.unicode();
        // Keeps ASCII letters and digits and drops the rest, so "BRANCH_MANAGER" becomes
        // "branchmanager". Digits stay so that "rider2" is not taken for "rider".
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            key.append(lower);
    }
    if (key == u"tenantowner")
        return AdminRole::tenantOwner;
    if (key == u"branchmanager")
        return AdminRole::branchManager;
    if (key == u"dispatcher")
        return AdminRole::dispatcher;
    if (key == u"rider")
        return AdminRole::rider;
    // Unknown text falls to the role without staff rights, so a new server role can't gain access
    // by accident.
    return AdminRole::customer;
}

QString adminRoleApiText(AdminRole role)
{
    // There is no default label, so a compiler can warn when a new role is left out; until it is
    // handled it would be written as "CUSTOMER".
    switch (role) {
    case AdminRole::tenantOwner:
        return QStringLiteral("TENANT_OWNER");
    case AdminRole::branchManager:
        return QStringLiteral("BRANCH_MANAGER");
    case AdminRole::dispatcher:
        return QStringLiteral("DISPATCHER");
    case AdminRole::rider:
        return QStringLiteral("RIDER");
    case AdminRole::customer:
        break;
    }
    return QStringLiteral("CUSTOMER");
}

QString adminRoleName(AdminRole role)
{
    switch (role) {
    case AdminRole::tenantOwner:
        return QStringLiteral("tenantOwner");
    case AdminRole::branchManager:
        return QStringLiteral("branchManager");
    case AdminRole::dispatcher:
        return QStringLiteral("dispatcher");
    case AdminRole::rider:
        return QStringLiteral("rider");
    case AdminRole::customer:
        break;
    }
    return QStringLiteral("customer");
}

bool isStaffRole(AdminRole role)
{
    return role != AdminRole::customer;
}
