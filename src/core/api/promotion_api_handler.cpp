/*
 * Passes the banner calls to the shared AdminApiService, gathering the loose arguments of create
 * and update into the service's input structs. Each member is a coroutine that starts the
 * service's task, awaits it by name and returns its result, so a failure surfaces when the caller
 * awaits.
 */
#include "api/promotion_api_handler.h"
#include "api/admin_api_service.h"

PromotionApiHandler &PromotionApiHandler::instance()
{
    static PromotionApiHandler handler;
    return handler;
}

QCoro::Task<QList<bj::object>> PromotionApiHandler::fetchManageBranchBanners(QString accessToken, QString branchId)
{
    // The task is a named local, not a temporary inside the co_await, in keeping with the rule for
    // awaited exchanges in menu_endpoint_support.h.
    QCoro::Task<QList<bj::object>> task = AdminApiService::instance().fetchManageBranchBanners(accessToken, branchId);
    co_return co_await std::move(task);
}

QCoro::Task<QList<bj::object>> PromotionApiHandler::bulkUpdateBranchBannerDisplayOrder(QString accessToken,
                                                                                       QStringList bannerIds,
                                                                                       QString branchId)
{
    // The ids are handed on in the order given, with no check for duplicates or an empty list.
    QCoro::Task<QList<bj::object>> task
        = AdminApiService::instance().bulkUpdateBranchBannerDisplayOrder(accessToken, bannerIds, branchId);
    co_return co_await std::move(task);
}

QCoro::Task<bj::object> PromotionApiHandler::updateBranchBannerMultipart(QString accessToken, QString bannerId,
                                                                         QString branchId, bj::object fields,
                                                                         bool tenantWide, UpdateFiles files)
{
    // The input lives in this coroutine's frame, so it stays valid until the awaited task has
    // finished.
    AdminApiService::BannerUpdateInput input;
    input.bannerId = bannerId;
    input.branchId = branchId;
    input.banner = std::move(fields);
    // Unset bytes stay unset, yet the file name is always filled in. A name alone, such as the
    // default "banner.png", therefore does not mean that an image was chosen.
    input.imageBytes = files.imageBytes;
    input.imageFileName = files.imageFileName;
    // The branch id is set above even when tenantWide is true, so the service receives both.
    input.applyToAllBranches = tenantWide;
    input.webImageBytes = files.webImageBytes;
    input.webImageFileName = files.webImageFileName;
    QCoro::Task<bj::object> task = AdminApiService::instance().updateBranchBannerMultipart(accessToken, input);
    co_return co_await std::move(task);
}

QCoro::Task<void> PromotionApiHandler::deleteBranchBanner(QString accessToken, QString bannerId,
                                                          std::optional<QString> branchId)
{
    // An unset branchId is passed on as it is, not turned into an empty string, because it selects
    // the tenant-wide banner.
    QCoro::Task<void> task = AdminApiService::instance().deleteBranchBanner(accessToken, bannerId, branchId);
    co_await std::move(task);
}

QCoro::Task<bj::object> PromotionApiHandler::createBranchBannerMultipart(QString accessToken, QString branchId,
                                                                         bj::object fields, QByteArray imageBytes,
                                                                         std::optional<QByteArray> webImageBytes)
{
    // Unlike an update, no file names are set here, so whatever BannerCreateInput starts with
    // applies. The main image is required by the signature; the web image may be unset.
    AdminApiService::BannerCreateInput input;
    input.branchId = branchId;
    input.banner = std::move(fields);
    input.imageBytes = imageBytes;
    input.webImageBytes = webImageBytes;
    QCoro::Task<bj::object> task = AdminApiService::instance().createBranchBannerMultipart(accessToken, input);
    co_return co_await std::move(task);
}
