#pragma once

// The dashboard, advanced analytics and reviews (definitions in admin_api_service_dashboard.cpp).
// 30 s limit each; only 200 is accepted. The dashboard reads and analytics go without the
// JSON content type; chart reads yield the objects of the answer's "data" list (none when
// that is no list).

#include "api/admin_api_core.h"

class APP_EXPORT AdminDashboardEndpoints : public virtual AdminApiCore
{
public:
    QCoro::Task<bj::object> fetchDashboardSummary(QString accessToken, QString branchId, QString orderView);
    QCoro::Task<QList<bj::object>> fetchRevenueHeatmap(QString accessToken, QString branchId, QString orderView,
                                                       QString period);
    QCoro::Task<QList<bj::object>> fetchTopSellers(QString accessToken, QString branchId, QString orderView,
                                                   QString period);
    QCoro::Task<QList<bj::object>> fetchSalesByCategory(QString accessToken, QString branchId, QString orderView,
                                                        QString period);
    // endpoint: "summary", "revenue-trend", "breakdown", "heatmap", "items", "categories",
    // "catalog-trend", "customers" or "operations", else InvalidArgumentError("endpoint", …)
    // without a request. Sent without "X-TenantID", with "Accept: application/json".
    QCoro::Task<bj::object> fetchAdvancedAnalytics(QString accessToken, QString endpoint, FormQuery query);
    // Always page 0 of 50; yields the objects of the answer's "content" list.
    QCoro::Task<QList<bj::object>> fetchAdminReviews(QString accessToken, QString branchId);
    // Ids trimmed, blanks and repeats dropped (first position kept); 1 to 100 left, else
    // "Select between 1 and 100 reviews to update." without a request.
    QCoro::Task<bj::object> updateReviewPublications(QString accessToken, bool isPublic, QStringList reviewIds);

protected:
    AdminDashboardEndpoints() = default;
};
