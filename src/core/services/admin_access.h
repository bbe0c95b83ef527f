#pragma once

#include "app_export.h"
#include "models/admin_role.h"
#include "models/drawer_dest.h"

#include <QList>
#include <QString>
#include <QStringView>

// The role rules the whole console applies: the first screen after sign-in, which routes
// may be opened, which drawer destinations are shown and who may choose a branch.
// Stateless: the argument-less forms read the signed-in profile and the tenant's
// capabilities at the moment they are called.
class APP_EXPORT AdminAccess
{
public:
    struct Context {
        // customer when nobody is signed in: no staff role.
        AdminRole role = AdminRole::customer;
        // Capabilities of the signed-in tenant loaded and marketplace on.
        bool marketplaceEnabled = false;
    };

    static Context currentContext();

    static QString initialRoute();
    static bool canSelectBranch();
    static bool canAccessDest(DrawerDest dest);
    static bool canAccessRoute(QStringView routeName);
    static QList<DrawerDest> allowedDrawerDests();

    static QString initialRoute(const Context &context);
    static bool canSelectBranch(const Context &context);
    static bool canAccessDest(DrawerDest dest, const Context &context);
    static bool canAccessRoute(QStringView routeName, const Context &context);
    static QList<DrawerDest> allowedDrawerDests(const Context &context);
};
