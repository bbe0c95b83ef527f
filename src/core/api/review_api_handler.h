#pragma once

#include "app_export.h"
#include "api/admin_api_core.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

// The review calls as the feedback screen reaches them. Stateless: each member forwards to
// AdminApiService::instance() and passes its result and failures on.
class APP_EXPORT ReviewApiHandler
{
public:
    static ReviewApiHandler &instance();

    QCoro::Task<QList<bj::object>> fetchAdminReviews(QString accessToken, QString branchId);
    // Forwards to AdminApiService::updateReviewPublications.
    QCoro::Task<bj::object> updatePublications(QString accessToken, bool isPublic, QStringList reviewIds);

private:
    ReviewApiHandler() = default;
};
