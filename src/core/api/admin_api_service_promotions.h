#pragma once

// Promotional offers, top-customer campaigns and banners (definitions in
// admin_api_service_promotions.cpp).
// Offer ids are trimmed; every id goes into the path as one encoded segment. 30 s limit
// each, campaign generation 60 s; banner uploads only the transport's own limit. Offer and
// campaign answers are read by promotionalOfferPayload, the offer list by promotionalOfferRows.

#include "api/admin_api_core.h"

class APP_EXPORT AdminPromotionEndpoints : public virtual AdminApiCore
{
public:
    struct BannerCreateInput {
        QString branchId;                        // the branch path, unless the banner applies to all branches
        bj::object banner;                       // sent as "data" without "branchId" (and "applyToAllBranches"
                                                 // unless that is exactly true)
        QByteArray imageBytes;                   // part "image", "promotion.png"
        std::optional<QByteArray> webImageBytes; // part "webImage", "promotion-web.png", when given
    };
    struct BannerUpdateInput {
        QString bannerId;
        QString branchId;
        bj::object banner; // sent unchanged as "data"
        std::optional<QByteArray> imageBytes;
        QString imageFileName = QStringLiteral("banner.png");
        bool applyToAllBranches = false; // the tenant-wide path
        std::optional<QByteArray> webImageBytes;
        QString webImageFileName = QStringLiteral("banner-web.png");
    };

    // The answer object's "data" object when it has one, else the answer object.
    static bj::object promotionalOfferPayload(const HttpResponse &response);
    // Offer maps from a list, or from "offers", "content" or "data" of an object (nested, in
    // that order; an empty list there ends the search).
    static QList<bj::object> promotionalOfferRows(const bj::value &value);

    // "active" when given, then "brandId" trimmed when not blank. A body that is no JSON
    // throws ResponseFormatError.
    QCoro::Task<QList<bj::object>> fetchPromotionalOffers(QString accessToken, std::optional<bool> active,
                                                          std::optional<QString> brandId);
    QCoro::Task<bj::object> fetchPromotionalOfferMetadata(QString accessToken);
    QCoro::Task<bj::object> fetchPromotionalOffer(QString accessToken, QString offerId);
    QCoro::Task<bj::object> fetchPromotionalOfferUsage(QString accessToken, QString offerId);
    QCoro::Task<bj::object> createPromotionalOffer(QString accessToken, bj::object offerMap);
    QCoro::Task<bj::object> replacePromotionalOffer(QString accessToken, bj::object offerMap, QString offerId);
    QCoro::Task<bj::object> setPromotionalOfferActive(QString accessToken, bool active, QString offerId);
    // 204 and 200 accepted.
    QCoro::Task<void> deletePromotionalOffer(QString accessToken, QString offerId);

    // 100 campaigns a page.
    QCoro::Task<bj::object> fetchTopCustomerCampaigns(QString accessToken, int page);
    QCoro::Task<bj::object> fetchTopCustomerCampaign(QString accessToken, QString campaignId);
    QCoro::Task<bj::object> previewTopCustomers(QString accessToken, bj::object selection);
    QCoro::Task<bj::object> generateTopCustomerCampaign(QString accessToken, bj::object campaignRequest);
    QCoro::Task<bj::object> setTopCustomerCampaignActive(QString accessToken, bool active, QString campaignId);

    // "branchId" sent as given when not empty; the objects of the answer's "banners".
    QCoro::Task<QList<bj::object>> fetchManageBranchBanners(QString accessToken, QString branchId);
    QCoro::Task<bj::object> createBranchBannerMultipart(QString accessToken, BannerCreateInput input);
    // Always multipart, also without a new image. Only 200 accepted.
    QCoro::Task<bj::object> updateBranchBannerMultipart(QString accessToken, BannerUpdateInput input);
    // No branch: the tenant-wide banner. 204 and 200 accepted.
    QCoro::Task<void> deleteBranchBanner(QString accessToken, QString bannerId, std::optional<QString> branchId);
    // Ids trimmed, blank ones dropped; none left: no request and an empty list. A successful
    // answer of any shape is accepted: the objects of "banners", else "content", else none.
    QCoro::Task<QList<bj::object>> bulkUpdateBranchBannerDisplayOrder(QString accessToken, QStringList bannerIds,
                                                                      QString branchId);

protected:
    AdminPromotionEndpoints() = default;
};
