#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The services that keep per-account state register their parts of the session's sign-in,
// restore and sign-out here, each from its own file as the library loads. The session runs
// them in its fixed order and under its limits (AdminSession, through SessionFanOut) without
// knowing who answers. A part nobody registered does nothing; a question it asks answers
// "nothing" (false, no id).
struct APP_EXPORT SessionSteps {
    static SessionSteps &instance();

    // Advanced analytics.
    std::function<void()> resetAdvancedAnalyticsSession;
    // New-order monitor, ringing preference, push binding, desktop alarm.
    std::function<void()> resetNewOrderMonitor;
    std::function<QCoro::Task<bool>(bool roleMayRing)> effectiveRingingEnabled;
    std::function<QCoro::Task<void>(bool enabled)> setPushOrderAlertsEnabled;
    std::function<QCoro::Task<void>(bool enabled)> setAlarmEnabled;
    std::function<void()> refreshAlarmNow;
    std::function<QCoro::Task<void>(QString tenantId, QString roleName)> subscribePushToOrders;
    std::function<QCoro::Task<void>()> unsubscribePush;
    std::function<QCoro::Task<void>(QString tenantId)> syncPushDeviceToken;
    std::function<void()> clearPushSessionBinding;
    // Branch and brand selection.
    std::function<void(std::optional<QString> tenantScope)> clearBranchRuntimeState;
    std::function<void(std::optional<QString> tenantScope)> clearBrandRuntimeState;
    std::function<QCoro::Task<void>(QString tenantId)> resetBranchForSessionChange;
    std::function<QCoro::Task<void>(QString tenantId)> resetBrandForSessionChange;
    std::function<QCoro::Task<void>()> clearSavedBranchSelection;
    std::function<QCoro::Task<void>()> clearSavedBrandSelection;
    std::function<QCoro::Task<void>()> ensureSelectedBranchLoaded;
    std::function<void()> clearSelectedBranchIfInvalidForApi;
    std::function<std::optional<QString>()> selectedBranchIdForApi;
    std::function<QCoro::Task<void>(std::optional<QString> branchId)> setSelectedBranchId;
    std::function<QCoro::Task<void>(std::optional<QString> branchId)> setSelectedBranchIdForApi;
    std::function<QCoro::Task<void>()> ensureBrandsLoaded;
    std::function<std::optional<QString>()> selectedBrandIdForApi;
    std::function<QCoro::Task<void>()> refreshBranches;
    // Menu catalog and its warm-up.
    std::function<void()> resetMenuWarmup;
    std::function<QCoro::Task<void>()> clearSavedMenuCatalogs;
    // Tenant capabilities of the signed-in tenant.
    std::function<QCoro::Task<void>()> refreshTenantCapabilities;

private:
    SessionSteps() = default;
};
