#pragma once

#include "app_export.h"
#include "api/admin_api_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The branch-order calls as the live orders board reaches them. Stateless: each member
// forwards to AdminApiService::instance() and passes its result and failures on.
class APP_EXPORT OrderApiHandler
{
public:
    static OrderApiHandler &instance();

    QCoro::Task<QList<bj::object>> fetchAdminOrders(QString accessToken, AdminApiService::AdminOrdersQuery query);
    QCoro::Task<bj::object> fetchAdminOrderDetails(QString accessToken, QString orderId);
    QCoro::Task<bj::object> updateAdminOrderStatus(QString accessToken, QString orderId, QString action,
                                                   std::optional<QString> cancelReason = std::nullopt);

private:
    OrderApiHandler() = default;
};
