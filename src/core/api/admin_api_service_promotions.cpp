// Promotional offers (promo codes and automatic discounts), top-customer reward campaigns and
// the home-screen banners of a branch or of the whole tenant.

#include "api/admin_api_service.h"

#include "api/admin_api_exchange.h"
#include "api/response_format_error.h"

using namespace adminexchange;

namespace {

// Passed as the limit of the request in generateTopCustomerCampaign; the other requests here set
// no limit of their own and keep the EndpointRequest default.
constexpr std::chrono::seconds campaignGenerationLimit{60};

ApiPath offersRoot()
{
    return ApiPath("/api/v1/admin/promotional-offers/manage");
}

// The trim happens here, so each offer endpoint that builds its path through this helper accepts
// an id with stray blanks: " 42 " addresses the same offer as "42". Campaign and banner ids get no
// such treatment and go into the path as given.
ApiPath offer(const QString &offerId)
{
    return offersRoot().id(offerId.trimmed());
}

// Covers the campaign collection and what hangs below it. The preview endpoint is a sibling of
// this path, not a child, which is why previewTopCustomers spells out its own.
ApiPath campaignsRoot()
{
    return ApiPath("/api/v1/admin/promotional-offers/top-customers/campaigns");
}

// The branch banner collection, or the tenant-wide one.
ApiPath bannersOf(const std::optional<QString> &branchId)
{
    // Only nullopt selects the tenant-wide collection. An empty string still counts as a branch
    // and takes the branch path, so callers must pass nullopt, not "", when they mean the whole
    // tenant.
    if (!branchId)
        return ApiPath("/api/v1/menu/banners");
    return ApiPath("/api/v1/menu/branches").id(*branchId).lit("banners");
}

// Trims the name and falls back when nothing is left: " menu.jpg " gives "menu.jpg", while "" and
// "   " give the fallback.
QString nonBlankOr(const QString &fileName, const QString &fallback)
{
    const QString trimmed = fileName.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

// ---- Answer readers ----------------------------------------------------------------------

bj::object AdminPromotionEndpoints::promotionalOfferPayload(const HttpResponse &response)
{
    bj::object answer = jsonOrThrow(response);
    // Unwraps one level of envelope: {"data":{"id":7}} yields {"id":7}, and {"id":7} comes back
    // whole. A "data" that is a list or null does not count as an envelope, so the outer object is
    // returned with it still inside. When unwrapping happens, members beside "data" are dropped,
    // so a page total placed there would not reach the caller.
    if (const bj::value *data = answer.if_contains("data"); data && data->is_object())
        return data->get_object();
    return answer;
}

// Finds the rows at whatever depth the known wrapper keys lead to by calling itself on each
// wrapper. {"data":{"content":[{"id":1}]}} is followed through "data", then "content", to the
// list, and yields one row. Each call descends one JSON level, so the recursion ends with the
// nesting of the answer.
QList<bj::object> AdminPromotionEndpoints::promotionalOfferRows(const bj::value &value)
{
    // A bare list ends the search, both for an answer without a wrapper and for the innermost step
    // of the recursion.
    if (const bj::array *list = value.if_array())
        return objectsOf(*list);
    // A number, string or null yields no rows instead of an error. The recursion relies on this,
    // since it hands over member values without looking at their kind first.
    const bj::object *answer = value.if_object();
    if (!answer)
        return {};
    // The order is a priority: the first key that leads to rows wins. An object that leads to none
    // lets the search go on, so {"offers":{"total":0},"content":[{"id":1}]} still yields the row
    // under "content".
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

QCoro::Task<QList<bj::object>> AdminPromotionEndpoints::fetchPromotionalOffers(QString accessToken,
                                                                               std::optional<bool> active,
                                                                               std::optional<QString> brandId)
{
    FormQuery query;
    // Three states: true and false each send the filter, while nullopt leaves it out of the query.
    if (active)
        query.add(u"active", *active ? u"true" : u"false");
    if (brandId)
        addTrimmed(query, u"brandId", *brandId);
    const EndpointRequest request{.path = offersRoot(),
                                  .query = query,
                                  .what = QStringLiteral("Loading offers"),
                                  .failureText = QStringLiteral("Failed to load promotional offers.")};
    const HttpResponse response = co_await send(accessToken, request);
    // The decoded value goes on without demanding an object, because promotionalOfferRows also
    // takes a bare list at the top. promotionalOfferPayload would not fit here: it works on an
    // object and returns one.
    co_return promotionalOfferRows(plainJson(response));
}

QCoro::Task<bj::object> AdminPromotionEndpoints::fetchPromotionalOfferMetadata(QString accessToken)
{
    const EndpointRequest request{.path = offersRoot().lit("metadata"),
                                  .what = QStringLiteral("Loading offer settings"),
                                  .failureText = QStringLiteral("Failed to load promotional offer settings.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminPromotionEndpoints::fetchPromotionalOffer(QString accessToken, QString offerId)
{
    const EndpointRequest request{.path = offer(offerId),
                                  .what = QStringLiteral("Loading offer"),
                                  .failureText = QStringLiteral("Failed to load the promotional offer.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminPromotionEndpoints::fetchPromotionalOfferUsage(QString accessToken, QString offerId)
{
    const EndpointRequest request{.path = offer(offerId).lit("usage"),
                                  .what = QStringLiteral("Loading offer usage"),
                                  .failureText = QStringLiteral("Failed to load offer usage.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminPromotionEndpoints::createPromotionalOffer(QString accessToken, bj::object offerMap)
{
    // The parentheses matter: with braces, Boost.JSON's initializer-list constructor could wrap
    // the object in a one-element array. Moving is fine because the parameter was taken by value
    // and belongs to this coroutine; offerMap must not be read afterwards.
    const std::optional<bj::value> body = bj::value(std::move(offerMap));
    const EndpointRequest request{.method = "POST",
                                  .path = offersRoot(),
                                  .body = body,
                                  .accepted = {201, 200},
                                  .what = QStringLiteral("Creating offer"),
                                  .failureText = QStringLiteral("Failed to create the promotional offer.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

// The map is sent exactly as handed in and is not merged with the stored offer here, so a caller
// that changes one field has to supply the others it wants in the request. The id is taken from
// offerId, not from the map.
QCoro::Task<bj::object> AdminPromotionEndpoints::replacePromotionalOffer(QString accessToken, bj::object offerMap,
                                                                         QString offerId)
{
    const std::optional<bj::value> body = bj::value(std::move(offerMap));
    const EndpointRequest request{.method = "PUT",
                                  .path = offer(offerId),
                                  .body = body,
                                  .what = QStringLiteral("Updating offer"),
                                  .failureText = QStringLiteral("Failed to update the promotional offer.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminPromotionEndpoints::setPromotionalOfferActive(QString accessToken, bool active, QString offerId)
{
    // One word serves both the path and the message: false gives a path ending in "deactivate" and
    // "Failed to deactivate the offer." Changing it for the sake of the wording would also change
    // the endpoint.
    const QByteArray action = active ? "activate" : "deactivate";
    const EndpointRequest request{.method = "PUT",
                                  .path = offer(offerId).lit(action),
                                  .what = QStringLiteral("Switching offer"),
                                  .failureText = QStringLiteral("Failed to ") + QString::fromLatin1(action) + QStringLiteral(" the offer.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

// The response is not read, so a body sent along with a 200 is ignored. With no return value, a
// caller learns of a failure through an exception from send.
QCoro::Task<void> AdminPromotionEndpoints::deletePromotionalOffer(QString accessToken, QString offerId)
{
    const EndpointRequest request{.method = "DELETE",
                                  .path = offer(offerId),
                                  .accepted = {204, 200},
                                  .what = QStringLiteral("Removing offer"),
                                  .failureText = QStringLiteral("Failed to remove the promotional offer.")};
    co_await send(accessToken, request);
}

// ---- Top-customer campaigns --------------------------------------------------------------

QCoro::Task<bj::object> AdminPromotionEndpoints::fetchTopCustomerCampaigns(QString accessToken, int page)
{
    FormQuery query;
    query.add(u"page", QString::number(page));
    // The page size is fixed, so a caller stepping through pages has to count in hundreds. The
    // page number is passed on unchecked.
    query.add(u"size", u"100");
    const EndpointRequest request{.path = campaignsRoot(),
                                  .query = query,
                                  .what = QStringLiteral("Loading campaigns"),
                                  .failureText = QStringLiteral("Unable to load campaigns.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminPromotionEndpoints::fetchTopCustomerCampaign(QString accessToken, QString campaignId)
{
    const EndpointRequest request{.path = campaignsRoot().id(campaignId),
                                  .what = QStringLiteral("Loading campaign"),
                                  .failureText = QStringLiteral("Unable to load campaign.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

// The selection is posted to the preview path and creates no request to the campaign collection;
// generating the campaign is a separate call with its own body.
QCoro::Task<bj::object> AdminPromotionEndpoints::previewTopCustomers(QString accessToken, bj::object selection)
{
    const std::optional<bj::value> body = bj::value(std::move(selection));
    const EndpointRequest request{.method = "POST",
                                  .path = ApiPath("/api/v1/admin/promotional-offers/top-customers/preview"),
                                  .body = body,
                                  .what = QStringLiteral("Previewing customers"),
                                  .failureText = QStringLiteral("Unable to preview customers.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminPromotionEndpoints::generateTopCustomerCampaign(QString accessToken, bj::object campaignRequest)
{
    const std::optional<bj::value> body = bj::value(std::move(campaignRequest));
    const EndpointRequest request{.method = "POST",
                                  .path = campaignsRoot(),
                                  .body = body,
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Generating rewards"),
                                  .failureText = QStringLiteral("Unable to generate customer rewards."),
                                  .limit = campaignGenerationLimit};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

QCoro::Task<bj::object> AdminPromotionEndpoints::setTopCustomerCampaignActive(QString accessToken, bool active,
                                                                              QString campaignId)
{
    bj::object payload;
    // Campaigns carry the wanted state in the body under one fixed path, unlike offers, where the
    // state picks the last path segment and no body is sent.
    payload["isActive"] = active;
    const std::optional<bj::value> body = bj::value(std::move(payload));
    const EndpointRequest request{.method = "PUT",
                                  .path = campaignsRoot().id(campaignId).lit("active"),
                                  .body = body,
                                  .what = QStringLiteral("Updating campaign"),
                                  .failureText = QStringLiteral("Unable to update campaign.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return promotionalOfferPayload(response);
}

// ---- Banners -----------------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminPromotionEndpoints::fetchManageBranchBanners(QString accessToken, QString branchId)
{
    FormQuery query;
    // An empty branchId leaves the filter out of the query. The path is the same either way,
    // unlike the create, update and delete calls, which pick their collection through bannersOf.
    if (!branchId.isEmpty())
        query.add(u"branchId", branchId);
    const EndpointRequest request{.path = ApiPath("/api/v1/menu/banners/manage"),
                                  .query = query,
                                  .what = QStringLiteral("Loading banners"),
                                  .failureText = QStringLiteral("Failed to load manage banners.")};
    co_return co_await sendForListUnder(accessToken, request, "banners");
}

// The target is decided by the flag inside the banner map: it selects the tenant-wide or the
// branch collection, and the map is then adjusted to match before it is sent together with the
// image parts.
QCoro::Task<bj::object> AdminPromotionEndpoints::createBranchBannerMultipart(QString accessToken, BannerCreateInput input)
{
    const bj::value *allBranches = input.banner.if_contains("applyToAllBranches");
    // Only a JSON true counts; a missing key, the string "true" or the number 1 all mean one
    // branch. The order of the tests matters, since get_bool requires a value that exists and is a
    // boolean.
    const bool tenantWide = allBranches && allBranches->is_bool() && allBranches->get_bool();
    bj::object data = input.banner;
    // The path already names the target, so the body must not repeat it. stable_erase keeps the
    // remaining members in their order, whereas erase would move the last one into the gap; a
    // missing key is no error.
    data.stable_erase("branchId");
    // For a tenant-wide banner the flag stays in the body as true. In the other case it is
    // removed, including when it was false or not a boolean.
    if (!tenantWide)
        data.stable_erase("applyToAllBranches");
    const QString imageName = QStringLiteral("promotion.png");
    // The main image is mandatory on creation, so the list starts with it. Its name is fixed and
    // the content type is derived from that name, not from the bytes.
    QList<UploadPart> files{{"image", input.imageBytes, imageName, multipartContentTypeForFileName(imageName)}};
    if (input.webImageBytes) {
        const QString webName = QStringLiteral("promotion-web.png");
        files.append({"webImage", *input.webImageBytes, webName, multipartContentTypeForFileName(webName)});
    }
    const EndpointRequest request{.method = "POST",
                                  .path = bannersOf(tenantWide ? std::nullopt : std::optional<QString>(input.branchId)),
                                  .body = bj::value(std::move(data)),
                                  .accepted = {201, 200},
                                  .failureText = QStringLiteral("Failed to create banner."),
                                  .upload = files};
    co_return co_await sendForObject(accessToken, request);
}

// Unlike creation, the target comes from the input's own applyToAllBranches field, not from the
// banner map, and the map is sent unchanged. A caller has to keep the two in agreement itself.
QCoro::Task<bj::object> AdminPromotionEndpoints::updateBranchBannerMultipart(QString accessToken, BannerUpdateInput input)
{
    // Always an upload, also without a new image.
    QList<UploadPart> files;
    if (input.imageBytes) {
        // The content type follows the name chosen here, so a caller's "menu.jpg" is typed by that
        // name, and a blank name is typed as "banner.png".
        const QString imageName = nonBlankOr(input.imageFileName, QStringLiteral("banner.png"));
        files.append({"image", *input.imageBytes, imageName, multipartContentTypeForFileName(imageName)});
    }
    if (input.webImageBytes) {
        const QString webName = nonBlankOr(input.webImageFileName, QStringLiteral("banner-web.png"));
        files.append({"webImage", *input.webImageBytes, webName, multipartContentTypeForFileName(webName)});
    }
    // The optional needs its type spelled out, because std::nullopt and a plain QString have no
    // common type for the conditional operator.
    const ApiPath collection = bannersOf(input.applyToAllBranches ? std::nullopt : std::optional<QString>(input.branchId));
    const EndpointRequest request{.method = "PUT",
                                  .path = ApiPath(collection).id(input.bannerId),
                                  .body = bj::value(input.banner),
                                  .failureText = QStringLiteral("Failed to update banner."),
                                  .upload = files};
    co_return co_await sendForObject(accessToken, request);
}

// The banner has to be addressed through the collection it belongs to: nullopt for a tenant-wide
// banner, otherwise its branch.
QCoro::Task<void> AdminPromotionEndpoints::deleteBranchBanner(QString accessToken, QString bannerId,
                                                              std::optional<QString> branchId)
{
    const EndpointRequest request{.method = "DELETE",
                                  .path = bannersOf(branchId).id(bannerId),
                                  .accepted = {204, 200},
                                  .what = QStringLiteral("Deleting banner"),
                                  .failureText = QStringLiteral("Failed to delete banner.")};
    co_await send(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminPromotionEndpoints::bulkUpdateBranchBannerDisplayOrder(QString accessToken,
                                                                                           QStringList bannerIds,
                                                                                           QString branchId)
{
    // Blank ids are dropped and the rest trimmed, while order and duplicates are kept, since the
    // position in the list is what is being saved: [" b1 ", "", "b2"] is sent as ["b1", "b2"].
    QStringList cleaned;
    for (const QString &id : bannerIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            cleaned.append(trimmed);
    }
    // With no id left, no request is made. The result looks the same as a saved order whose answer
    // held no list, so an empty return does not tell a caller that something was stored.
    if (cleaned.isEmpty())
        co_return QList<bj::object>{};
    bj::object payload;
    payload["bannerIds"] = stringArray(cleaned);
    const std::optional<bj::value> body = bj::value(std::move(payload));
    // branchId is a plain string here, so bannersOf yields the branch collection every time; this
    // call cannot reorder the tenant-wide banners.
    const EndpointRequest request{.method = "PATCH",
                                  .path = bannersOf(branchId).lit("display-order/bulk"),
                                  .body = body,
                                  .accepted = {200, 204},
                                  .what = QStringLiteral("Reordering banners"),
                                  .failureText = QStringLiteral("Failed to update promotion order.")};
    const HttpResponse response = co_await send(accessToken, request);
    // The order is saved once the status says so; an answer of another shape only means
    // there is no list to show.
    if (response.bodyBytes.trimmed().isEmpty())
        co_return QList<bj::object>{};
    // parseJson reports unreadable text as nullopt. A reader that throws would turn an order
    // already saved into a reported failure. A bare list at the top also ends in the empty result,
    // unlike in promotionalOfferRows.
    const std::optional<bj::value> parsed = parseJson(response.bodyBytes);
    if (!parsed || !parsed->is_object())
        co_return QList<bj::object>{};
    const bj::object &answer = parsed->get_object();
    // The first key holding a list decides, even when that list is empty:
    // {"banners":[],"content":[{"id":1}]} yields nothing. A key with another kind of value is
    // passed over, and nested objects are not searched.
    for (std::string_view key : {std::string_view("banners"), std::string_view("content")}) {
        const bj::value *list = answer.if_contains(key);
        if (list && list->is_array())
            co_return objectsOf(list->get_array());
    }
    co_return QList<bj::object>{};
}
