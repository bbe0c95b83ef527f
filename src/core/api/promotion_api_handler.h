#pragma once

#include "app_export.h"
#include "api/admin_api_core.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The banner calls as the banners screen and the banner editor reach them. Stateless: each
// member forwards to AdminApiService::instance() and adds no handling of its own.
class APP_EXPORT PromotionApiHandler
{
public:
    static PromotionApiHandler &instance();

    struct UpdateFiles {
        std::optional<QByteArray> imageBytes;
        QString imageFileName = QStringLiteral("banner.png");
        std::optional<QByteArray> webImageBytes;
        QString webImageFileName = QStringLiteral("banner-web.png");
    };

    // An empty branch: no branch.
    QCoro::Task<QList<bj::object>> fetchManageBranchBanners(QString accessToken, QString branchId);
    QCoro::Task<QList<bj::object>> bulkUpdateBranchBannerDisplayOrder(QString accessToken, QStringList bannerIds,
                                                                      QString branchId);
    QCoro::Task<bj::object> updateBranchBannerMultipart(QString accessToken, QString bannerId, QString branchId,
                                                        bj::object fields, bool tenantWide, UpdateFiles files);
    // No branch: the tenant-wide banner.
    QCoro::Task<void> deleteBranchBanner(QString accessToken, QString bannerId, std::optional<QString> branchId);
    QCoro::Task<bj::object> createBranchBannerMultipart(QString accessToken, QString branchId, bj::object fields,
                                                        QByteArray imageBytes, std::optional<QByteArray> webImageBytes);

private:
    PromotionApiHandler() = default;
};
