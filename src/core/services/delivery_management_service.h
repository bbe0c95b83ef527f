#pragma once

#include "app_export.h"
#include "api/admin_api_service.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Riders, delivery assignment and its history. Every call takes a fresh token from the
// session first (none: AdminApiException "Please sign in again." and nothing is sent); each
// exchange has a 30 s limit. Ids go into paths as one encoded segment.
class APP_EXPORT DeliveryManagementService
{
public:
    static DeliveryManagementService &instance();

    // GET /api/v1/admin/riders: "branchId" when not blank, "active" when a filter is given.
    QCoro::Task<AdminDataPage> listRidersPage(std::optional<bool> active, QString branchId = {}, int page = 0,
                                              int size = 20);
    // The rider map ("id", "riderId", "fullName", "name", "phone", "phoneNumber", ...).
    QCoro::Task<bj::object> getRider(QString riderId);
    // The order's assignment history entries ("assignmentId", "createdAt", "newStatus", "riderId").
    QCoro::Task<QList<bj::object>> history(QString orderId);
    // POST /api/v1/admin/deliveries/assign with {"riderId", "orderIds"}; a list answer comes
    // back as {"assignments": list}.
    QCoro::Task<bj::object> assignDeliveries(QStringList orderIds, QString riderId);
    // The riders who may take the order: "branchId" trimmed, "orderId" when not blank.
    QCoro::Task<QList<bj::object>> eligibleRiders(QString branchId, QString orderId);

private:
    DeliveryManagementService() = default;
};
