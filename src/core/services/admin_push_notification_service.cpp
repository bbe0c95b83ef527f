/*
 * Keeps the tenant and role of the signed-in account in memory and connects the push calls to the
 * session's steps. As the library loads, a static initialiser fills SessionSteps with lambdas that
 * forward to the one instance. Subscribing stores the binding; unsubscribing and clearing the
 * session drop it. The order-alert flag goes to the preferences store, while the messaging
 * coroutines finish at once.
 */
#include "services/admin_push_notification_service.h"
#include "platform/preference_keys.h"

#include "platform/preferences_store.h"
#include "utils/async/detached.h"
#include "services/session_steps.h"

const QString AdminPushNotificationService::orderAlertsEnabledKey = PreferenceKeys::orderAlertsEnabled.key();

namespace {

QCoro::Task<void> ignoringPushFailure(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

AdminPushNotificationService &AdminPushNotificationService::instance()
{
    static AdminPushNotificationService service;
    return service;
}

void AdminPushNotificationService::dropBinding()
{
    // Counts drops, not subscriptions: dropping an already empty binding raises the number too,
    // while subscribeToOrders replaces the binding and leaves it unchanged.
    ++m_bindingGeneration;
    m_tenantId.reset();
    m_roleName.reset();
}

QCoro::Task<void> AdminPushNotificationService::subscribeToOrders(QString tenantId, std::optional<QString> roleName)
{
    m_tenantId = std::move(tenantId);
    m_roleName = std::move(roleName);
    co_return;
}

QCoro::Task<void> AdminPushNotificationService::unsubscribe()
{
    dropBinding();
    co_return;
}

void AdminPushNotificationService::clearSessionBinding()
{
    dropBinding();
    // This method is no coroutine, so the reminders are cleared detached. The binding is already
    // gone by then, and a throw ends in ignoringPushFailure.
    runDetached(ignoringPushFailure(clearBranchOpeningReminders()), "clearing branch opening reminders");
}

QCoro::Task<void> AdminPushNotificationService::setOrderAlertsEnabled(bool enabled)
{
    // Nothing on this build reads the flag back, so a failed write changes no behaviour.
    try {
        co_await PreferencesStore::instance().setBool(orderAlertsEnabledKey, enabled);
    } catch (...) {
    }
}

QCoro::Task<void> AdminPushNotificationService::syncDeviceTokenWithBackend(std::optional<QString> tenantId)
{
    // No push service: there is no device token to send.
    Q_UNUSED(tenantId);
    co_return;
}

QCoro::Task<void> AdminPushNotificationService::syncBranchOpeningReminders(QList<Branch> branches)
{
    Q_UNUSED(branches);
    co_return;
}

QCoro::Task<void> AdminPushNotificationService::clearBranchOpeningReminders()
{
    co_return;
}

QCoro::Task<void> AdminPushNotificationService::showIosPolledNewOrderAlert(std::optional<QString> branchName,
                                                                           int newOrderCount)
{
    Q_UNUSED(branchName);
    Q_UNUSED(newOrderCount);
    co_return;
}

namespace {

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_pushSessionSteps = [] {
    // The lambdas look up the instance when they are called, so registering them does not
    // construct the service.
    SessionSteps &steps = SessionSteps::instance();
    steps.setPushOrderAlertsEnabled = [](bool enabled) {
        return AdminPushNotificationService::instance().setOrderAlertsEnabled(enabled);
    };
    // The step passes a plain QString, so the stored role is present even when its text is empty.
    steps.subscribePushToOrders = [](QString tenantId, QString roleName) {
        return AdminPushNotificationService::instance().subscribeToOrders(std::move(tenantId), std::move(roleName));
    };
    steps.unsubscribePush = [] { return AdminPushNotificationService::instance().unsubscribe(); };
    steps.syncPushDeviceToken = [](QString tenantId) {
        return AdminPushNotificationService::instance().syncDeviceTokenWithBackend(std::move(tenantId));
    };
    steps.clearPushSessionBinding = [] { AdminPushNotificationService::instance().clearSessionBinding(); };
    return true;
}();

} // namespace
