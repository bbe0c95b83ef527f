#pragma once

#include "app_export.h"
#include "api/admin_api_core.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The dashboard calls as the home dashboard and its cards reach them. Stateless: each member
// forwards to AdminApiService::instance() and passes its result and failures on.
class APP_EXPORT DashboardApiHandler
{
public:
    static DashboardApiHandler &instance();

    QCoro::Task<bj::object> fetchDashboardSummary(QString accessToken, QString branchId, QString orderView);
    QCoro::Task<QList<bj::object>> fetchRevenueHeatmap(QString accessToken, QString branchId, QString orderView,
                                                       QString period);
    QCoro::Task<QList<bj::object>> fetchTopSellers(QString accessToken, QString branchId, QString orderView,
                                                   QString period);
    QCoro::Task<QList<bj::object>> fetchSalesByCategory(QString accessToken, QString branchId, QString orderView,
                                                        QString period);

private:
    DashboardApiHandler() = default;
};
