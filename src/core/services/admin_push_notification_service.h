#pragma once

#include "app_export.h"
#include "models/branch.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// Binds the signed-in account to order push messages. This desktop build has no push
// service, so every messaging call completes at once without effect; what remains is the
// binding (tenant and role) and the stored order-alert flag. The calls exist so that the
// session, the branch service and the new-order monitor keep their fixed call points.
// None of the calls fails.
class APP_EXPORT AdminPushNotificationService
{
public:
    static const QString orderAlertsEnabledKey; // "admin_order_alerts_enabled"

    static AdminPushNotificationService &instance();

    QCoro::Task<void> subscribeToOrders(QString tenantId, std::optional<QString> roleName);
    QCoro::Task<void> unsubscribe();
    // Drops the binding at once (the in-memory session is being cleared).
    void clearSessionBinding();
    QCoro::Task<void> setOrderAlertsEnabled(bool enabled);
    QCoro::Task<void> syncDeviceTokenWithBackend(std::optional<QString> tenantId);
    QCoro::Task<void> syncBranchOpeningReminders(QList<Branch> branches);
    QCoro::Task<void> clearBranchOpeningReminders();
    QCoro::Task<void> showIosPolledNewOrderAlert(std::optional<QString> branchName, int newOrderCount);

    // The binding: whose order messages this device would receive.
    const std::optional<QString> &tenantId() const { return m_tenantId; }
    const std::optional<QString> &roleName() const { return m_roleName; }
    quint64 bindingGeneration() const { return m_bindingGeneration; }
    QString boundRestaurantId() const { return m_tenantId.value_or(QString()); }
    QString boundRole() const { return m_roleName.value_or(QString()); }

private:
    AdminPushNotificationService() = default;

    void dropBinding();

    std::optional<QString> m_tenantId;
    std::optional<QString> m_roleName;
    quint64 m_bindingGeneration = 0;
};
