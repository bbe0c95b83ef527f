// Promotional offers (promo codes and automatic discounts), top-customer reward campaigns and
// the home-screen banners of a branch or of the whole tenant.

#include "api/admin_api_service.h"

#include "api/admin_api_exchange.h"
#include "api/response_format_error.h"

using namespace adminexchange;

namespace {

constexpr std::chrono::seconds campaignGenerationLimit{60};

ApiPath offersRoot()
{
    return ApiPath("/api/v1/admin/promotional-offers/manage");
}

ApiPath offer(const QString &offerId)
{
    return offersRoot().id(offerId.trimmed());
}

ApiPath campaignsRoot()
{
    return ApiPath("/api/v1/admin/promotional-offers/top-customers/campaigns");
}

// The branch banner collection, or the tenant-wide one.
ApiPath bannersOf(const std::optional<QString> &branchId)
{
    if (!branchId)
        return ApiPath("/api/v1/menu/banners");
    return ApiPath("/api/v1/menu/branches").id(*branchId).lit("banners");
}

QString nonBlankOr(const QString &fileName, const QString &fallback)
{
    const QString trimmed = fileName.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

// ---- Answer readers ----------------------------------------------------------------------

bj::object AdminApiService::promotionalOfferPayload(const HttpResponse &response)
{
    bj::object answer = jsonOrThrow(response);
    if (const bj::value *data = answer.if_contains("data"); data && data->is_object())
        return data->get_object();
    return answer;
}

QList<bj::object> AdminApiService::promotionalOfferRows(const bj::value &value)
{
    if (const bj::array *list = value.if_array())
        return objectsOf(*list);
    const bj::object *answer = value.if_object();
    if (!answer)
        return {};
    for (std::string_view key : {std::string_view("offers"), std::string_view("content"), std::string_view("data")}) {
        const bj::value *member = answer->if_contains(key);
        if (!member)
            continue;
        QList<bj::object> rows = promotionalOfferRows(*member);
        if (!rows.isEmpty())
            return rows;
        // An empty list is the answer; the later keys are not consulted.
        if (member->is_array())
            return {};
    }
    return {};
}

// ---- Promotional offers ------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchPromotionalOffers(QString accessToken,
                                                                       std::optional<bool> active,
                                                                       std::optional<QString> brandId)
{
    FormQuery query;
    if (active)
        query.add(u"active", *active ? u"true" : u"false");
    if (brandId)
        addTrimmed(query, u"brandId", *brandId);
    const QUrl url = uri(offersRoot(), query);
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, authHeaders(accessToken), std::nullopt, QStringLiteral("Loading offers"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load promotional offers."));
    co_return promotionalOfferRows(plainJson(response));
}

QCoro::Task<bj::object> AdminApiService::fetchPromotionalOfferMetadata(QString accessToken)
{
    const QUrl url = uri(offersRoot().lit("metadata"));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                           QStringLiteral("Loading offer settings"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load promotional offer settings."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminApiService::fetchPromotionalOffer(QString accessToken, QString offerId)
{
    const QUrl url = uri(offer(offerId));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, authHeaders(accessToken), std::nullopt, QStringLiteral("Loading offer"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load the promotional offer."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminApiService::fetchPromotionalOfferUsage(QString accessToken, QString offerId)
{
    const QUrl url = uri(offer(offerId).lit("usage"));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                           QStringLiteral("Loading offer usage"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load offer usage."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminApiService::createPromotionalOffer(QString accessToken, bj::object offerMap)
{
    const QUrl url = uri(offersRoot());
    const std::optional<bj::value> body = bj::value(std::move(offerMap));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("POST", url, authHeaders(accessToken), body, QStringLiteral("Creating offer"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {201, 200}, QStringLiteral("Failed to create the promotional offer."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminApiService::replacePromotionalOffer(QString accessToken, bj::object offerMap,
                                                                 QString offerId)
{
    const QUrl url = uri(offer(offerId));
    const std::optional<bj::value> body = bj::value(std::move(offerMap));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("PUT", url, authHeaders(accessToken), body, QStringLiteral("Updating offer"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update the promotional offer."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminApiService::setPromotionalOfferActive(QString accessToken, bool active, QString offerId)
{
    const QByteArray action = active ? "activate" : "deactivate";
    const QUrl url = uri(offer(offerId).lit(action));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("PUT", url, authHeaders(accessToken), std::nullopt, QStringLiteral("Switching offer"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200},
                  QStringLiteral("Failed to ") + QString::fromLatin1(action) + QStringLiteral(" the offer."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<void> AdminApiService::deletePromotionalOffer(QString accessToken, QString offerId)
{
    const QUrl url = uri(offer(offerId));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("DELETE", url, authHeaders(accessToken), std::nullopt, QStringLiteral("Removing offer"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204, 200}, QStringLiteral("Failed to remove the promotional offer."));
}

// ---- Top-customer campaigns --------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchTopCustomerCampaigns(QString accessToken, int page)
{
    FormQuery query;
    query.add(u"page", QString::number(page));
    query.add(u"size", u"100");
    const QUrl url = uri(campaignsRoot(), query);
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, authHeaders(accessToken), std::nullopt, QStringLiteral("Loading campaigns"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load campaigns."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminApiService::fetchTopCustomerCampaign(QString accessToken, QString campaignId)
{
    const QUrl url = uri(campaignsRoot().id(campaignId));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, authHeaders(accessToken), std::nullopt, QStringLiteral("Loading campaign"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load campaign."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminApiService::previewTopCustomers(QString accessToken, bj::object selection)
{
    const QUrl url = uri(ApiPath("/api/v1/admin/promotional-offers/top-customers/preview"));
    const std::optional<bj::value> body = bj::value(std::move(selection));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("POST", url, authHeaders(accessToken), body, QStringLiteral("Previewing customers"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to preview customers."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminApiService::generateTopCustomerCampaign(QString accessToken, bj::object campaignRequest)
{
    const QUrl url = uri(campaignsRoot());
    const std::optional<bj::value> body = bj::value(std::move(campaignRequest));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("POST", url, authHeaders(accessToken), body, QStringLiteral("Generating rewards"),
                                                           campaignGenerationLimit);
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Unable to generate customer rewards."));
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminApiService::setTopCustomerCampaignActive(QString accessToken, bool active,
                                                                      QString campaignId)
{
    const QUrl url = uri(campaignsRoot().id(campaignId).lit("active"));
    bj::object payload;
    payload["isActive"] = active;
    const std::optional<bj::value> body = bj::value(std::move(payload));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("PUT", url, authHeaders(accessToken), body, QStringLiteral("Updating campaign"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to update campaign."));
    co_return promotionalOfferPayload(response);
}

// ---- Banners -----------------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchManageBranchBanners(QString accessToken, QString branchId)
{
    FormQuery query;
    if (!branchId.isEmpty())
        query.add(u"branchId", branchId);
    const QUrl url = uri(ApiPath("/api/v1/menu/banners/manage"), query);
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, authHeaders(accessToken), std::nullopt, QStringLiteral("Loading banners"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load manage banners."));
    co_return objectsUnder(jsonOrThrow(response), "banners");
}

QCoro::Task<bj::object> AdminApiService::createBranchBannerMultipart(QString accessToken, BannerCreateInput input)
{
    const bj::value *allBranches = input.banner.if_contains("applyToAllBranches");
    const bool tenantWide = allBranches && allBranches->is_bool() && allBranches->get_bool();
    bj::object data = input.banner;
    data.stable_erase("branchId");
    if (!tenantWide)
        data.stable_erase("applyToAllBranches");
    const QUrl url = uri(bannersOf(tenantWide ? std::nullopt : std::optional<QString>(input.branchId)));

    const bj::value dataValue(std::move(data));
    const QByteArray image = input.imageBytes;
    const std::optional<QByteArray> webImage = input.webImageBytes;
    MultipartBuilder build = [url, dataValue, image, webImage](const HttpHeaders &headers) {
        MultipartRequest request = multipartWithJsonData("POST", url, headers, dataValue);
        const QString imageName = QStringLiteral("promotion.png");
        request.addFilePart("image", image, imageName, multipartContentTypeForFileName(imageName));
        if (webImage) {
            const QString webName = QStringLiteral("promotion-web.png");
            request.addFilePart("webImage", *webImage, webName, multipartContentTypeForFileName(webName));
        }
        return request;
    };
    // The transport's own per-attempt limit covers uploads.
    QCoro::Task<HttpResponse> upload = sendMultipart(std::move(build), authHeaders(accessToken, {}, false));
    const HttpResponse response = co_await std::move(upload);
    requireStatus(response, {201, 200}, QStringLiteral("Failed to create banner."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateBranchBannerMultipart(QString accessToken, BannerUpdateInput input)
{
    const ApiPath collection = bannersOf(input.applyToAllBranches ? std::nullopt : std::optional<QString>(input.branchId));
    const QUrl url = uri(ApiPath(collection).id(input.bannerId));

    const bj::value dataValue(input.banner);
    const std::optional<QByteArray> image = input.imageBytes;
    const QString imageName = nonBlankOr(input.imageFileName, QStringLiteral("banner.png"));
    const std::optional<QByteArray> webImage = input.webImageBytes;
    const QString webName = nonBlankOr(input.webImageFileName, QStringLiteral("banner-web.png"));
    MultipartBuilder build = [url, dataValue, image, imageName, webImage, webName](const HttpHeaders &headers) {
        MultipartRequest request = multipartWithJsonData("PUT", url, headers, dataValue);
        if (image)
            request.addFilePart("image", *image, imageName, multipartContentTypeForFileName(imageName));
        if (webImage)
            request.addFilePart("webImage", *webImage, webName, multipartContentTypeForFileName(webName));
        return request;
    };
    QCoro::Task<HttpResponse> upload = sendMultipart(std::move(build), authHeaders(accessToken, {}, false));
    const HttpResponse response = co_await std::move(upload);
    requireStatus(response, {200}, QStringLiteral("Failed to update banner."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteBranchBanner(QString accessToken, QString bannerId,
                                                      std::optional<QString> branchId)
{
    const QUrl url = uri(bannersOf(branchId).id(bannerId));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("DELETE", url, authHeaders(accessToken), std::nullopt, QStringLiteral("Deleting banner"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204, 200}, QStringLiteral("Failed to delete banner."));
}

QCoro::Task<QList<bj::object>> AdminApiService::bulkUpdateBranchBannerDisplayOrder(QString accessToken,
                                                                                   QStringList bannerIds,
                                                                                   QString branchId)
{
    QStringList cleaned;
    for (const QString &id : bannerIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            cleaned.append(trimmed);
    }
    if (cleaned.isEmpty())
        co_return QList<bj::object>{};
    const QUrl url = uri(bannersOf(branchId).lit("display-order/bulk"));
    bj::object payload;
    payload["bannerIds"] = stringArray(cleaned);
    const std::optional<bj::value> body = bj::value(std::move(payload));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("PATCH", url, authHeaders(accessToken), body, QStringLiteral("Reordering banners"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 204}, QStringLiteral("Failed to update promotion order."));
    // The order is saved once the status says so; an answer of another shape only means
    // there is no list to show.
    if (response.bodyBytes.trimmed().isEmpty())
        co_return QList<bj::object>{};
    const std::optional<bj::value> parsed = parseJson(response.bodyBytes);
    if (!parsed || !parsed->is_object())
        co_return QList<bj::object>{};
    const bj::object &answer = parsed->get_object();
    for (std::string_view key : {std::string_view("banners"), std::string_view("content")}) {
        const bj::value *list = answer.if_contains(key);
        if (list && list->is_array())
            co_return objectsOf(list->get_array());
    }
    co_return QList<bj::object>{};
}
