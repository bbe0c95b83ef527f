/*
 * Hands the two branch list calls to AdminApiService and returns its tasks without awaiting them.
 */
#include "api/branch_api_handler.h"

#include "api/admin_api_service.h"

BranchApiHandler &BranchApiHandler::instance()
{
    static BranchApiHandler handler;
    return handler;
}

QCoro::Task<QList<bj::object>> BranchApiHandler::fetchBranches(QString accessToken,
                                                               std::optional<QString> brandId)
{
    // An empty brandId is passed on as it is; no default brand is filled in on the way.
    return AdminApiService::instance().fetchBranches(std::move(accessToken), std::move(brandId));
}

QCoro::Task<QList<bj::object>> BranchApiHandler::fetchAccessibleBranches(QString accessToken,
                                                                         std::optional<QString> brandId)
{
    return AdminApiService::instance().fetchAccessibleBranches(std::move(accessToken),
                                                               std::move(brandId));
}
