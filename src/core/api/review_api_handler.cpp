/*
 * Hands the two review calls to the shared admin API service and returns its tasks as they are, so
 * nothing is awaited, cached or checked here; the strings and id list are moved on, not copied.
 */
#include "api/review_api_handler.h"
#include "api/admin_api_service.h"

ReviewApiHandler &ReviewApiHandler::instance()
{
    static ReviewApiHandler handler;
    return handler;
}

QCoro::Task<QList<bj::object>> ReviewApiHandler::fetchAdminReviews(QString accessToken, QString branchId)
{
    return AdminApiService::instance().fetchAdminReviews(std::move(accessToken), std::move(branchId));
}

QCoro::Task<bj::object> ReviewApiHandler::updatePublications(QString accessToken, bool isPublic,
                                                             QStringList reviewIds)
{
    return AdminApiService::instance().updateReviewPublications(std::move(accessToken), isPublic,
                                                                std::move(reviewIds));
}
