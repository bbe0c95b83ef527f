/*
 * Hands the order calls on to the shared AdminApiService. The members are plain functions, not
 * coroutines: each returns the service's own task, so results and exceptions reach the awaiting
 * caller without a step in between.
 */
#include "api/order_api_handler.h"
#include "api/admin_api_service.h"

OrderApiHandler &OrderApiHandler::instance()
{
    static OrderApiHandler handler;
    return handler;
}

QCoro::Task<QList<bj::object>> OrderApiHandler::fetchAdminOrders(QString accessToken,
                                                                 AdminApiService::AdminOrdersQuery query)
{
    // The by-value parameters are moved into the call because nothing here needs them once the
    // task has been returned.
    return AdminApiService::instance().fetchAdminOrders(std::move(accessToken), std::move(query));
}

QCoro::Task<bj::object> OrderApiHandler::fetchAdminOrderDetails(QString accessToken, QString orderId)
{
    return AdminApiService::instance().fetchAdminOrderDetails(std::move(accessToken), std::move(orderId));
}

QCoro::Task<bj::object> OrderApiHandler::updateAdminOrderStatus(QString accessToken, QString orderId,
                                                                QString action,
                                                                std::optional<QString> cancelReason)
{
    // An unset cancelReason is passed on unset; whether the action needs a reason is not checked
    // here.
    return AdminApiService::instance().updateAdminOrderStatus(std::move(accessToken), std::move(orderId),
                                                              std::move(action), std::move(cancelReason));
}
