#pragma once

#include "app_export.h"

#include <QString>
#include <QStringView>

// Staff role of the signed-in user. `customer` also stands for every role text the
// console does not recognise; only the first four may sign in.
enum class AdminRole {
    tenantOwner,
    branchManager,
    dispatcher,
    rider,
    customer,
};

// Lenient reading: case, blanks, hyphens and underscores are ignored, so
// "TENANT_OWNER", "tenant owner" and "Tenant-Owner" all give tenantOwner.
APP_EXPORT AdminRole adminRoleFromString(QStringView text);

// The text the API and the saved session use ("TENANT_OWNER", ...).
APP_EXPORT QString adminRoleApiText(AdminRole role);

// The member name ("tenantOwner", ...), which the push binding receives.
APP_EXPORT QString adminRoleName(AdminRole role);

// True for the four roles that may sign in to the console.
APP_EXPORT bool isStaffRole(AdminRole role);
