/*
 * Forwards the dashboard's summary, heatmap, top-seller and category-sales requests to
 * AdminApiService, returning its tasks without awaiting them. The view and period strings are
 * neither checked nor given defaults here.
 */
#include "api/dashboard_api_handler.h"
#include "api/admin_api_service.h"

DashboardApiHandler &DashboardApiHandler::instance()
{
    static DashboardApiHandler handler;
    return handler;
}

QCoro::Task<bj::object> DashboardApiHandler::fetchDashboardSummary(QString accessToken, QString branchId,
                                                                   QString orderView)
{
    // The summary takes no period and yields one object; the three calls below take a period and
    // yield lists.
    return AdminApiService::instance().fetchDashboardSummary(std::move(accessToken), std::move(branchId),
                                                             std::move(orderView));
}

QCoro::Task<QList<bj::object>> DashboardApiHandler::fetchRevenueHeatmap(QString accessToken, QString branchId,
                                                                        QString orderView, QString period)
{
    // All four arguments are QStrings, so swapping orderView and period would still compile; their
    // order has to be checked by eye.
    return AdminApiService::instance().fetchRevenueHeatmap(std::move(accessToken), std::move(branchId),
                                                           std::move(orderView), std::move(period));
}

QCoro::Task<QList<bj::object>> DashboardApiHandler::fetchTopSellers(QString accessToken, QString branchId,
                                                                    QString orderView, QString period)
{
    return AdminApiService::instance().fetchTopSellers(std::move(accessToken), std::move(branchId),
                                                       std::move(orderView), std::move(period));
}

QCoro::Task<QList<bj::object>> DashboardApiHandler::fetchSalesByCategory(QString accessToken, QString branchId,
                                                                         QString orderView, QString period)
{
    // Same argument order as the heatmap and top-seller calls: token, branch, view, period.
    return AdminApiService::instance().fetchSalesByCategory(std::move(accessToken), std::move(branchId),
                                                            std::move(orderView), std::move(period));
}
