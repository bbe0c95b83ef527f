#include "services/delivery_management_service.h"

#include "services/admin_session.h"

namespace {

QCoro::Task<QString> requireAccessToken()
{
    QCoro::Task<std::optional<QString>> fetching = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(fetching);
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Please sign in again."));
    co_return QString(*token);
}

} // namespace

DeliveryManagementService &DeliveryManagementService::instance()
{
    static DeliveryManagementService service;
    return service;
}

QCoro::Task<AdminDataPage> DeliveryManagementService::listRidersPage(std::optional<bool> active, QString branchId,
                                                                     int page, int size)
{
    QCoro::Task<QString> tokenTask = requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<AdminDataPage> loading = AdminApiService::instance().listRidersPage(token, active, branchId, page, size);
    co_return co_await std::move(loading);
}

QCoro::Task<bj::object> DeliveryManagementService::getRider(QString riderId)
{
    QCoro::Task<QString> tokenTask = requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> loading = AdminApiService::instance().getRider(token, riderId);
    co_return co_await std::move(loading);
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::history(QString orderId)
{
    QCoro::Task<QString> tokenTask = requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> loading = AdminApiService::instance().deliveryAssignmentHistory(token, orderId);
    co_return co_await std::move(loading);
}

QCoro::Task<bj::object> DeliveryManagementService::assignDeliveries(QStringList orderIds, QString riderId)
{
    QCoro::Task<QString> tokenTask = requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending = AdminApiService::instance().assignDeliveries(token, orderIds, riderId);
    co_return co_await std::move(sending);
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::eligibleRiders(QString branchId, QString orderId)
{
    QCoro::Task<QString> tokenTask = requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> loading = AdminApiService::instance().eligibleDeliveryRiders(token, branchId, orderId);
    co_return co_await std::move(loading);
}
