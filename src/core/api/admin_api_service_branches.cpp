// Branches, restaurant brands, brand staff accounts, business types, the business profile
// and the tenant's capabilities and quota usage.

#include "api/admin_api_service.h"
#include "api/exchange_limit.h"

#include "api/admin_api_exchange.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/uuid_helper.h"

#include <initializer_list>
#include <string_view>

using namespace adminexchange;

namespace {

// The list under the first of `keys` present and not null; empty when that is no list.
QList<bj::object> listFrom(const bj::object &answer, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *v = answer.if_contains(key);
        if (!v || v->is_null())
            continue;
        if (const bj::array *list = v->if_array())
            return objectsOf(*list);
        return {};
    }
    return {};
}

std::optional<FormQuery> brandFilter(const std::optional<QString> &brandId)
{
    const std::optional<QString> uuid = UuidHelper::uuidOrNull(brandId);
    if (!uuid)
        return std::nullopt;
    FormQuery query;
    query.add(u"brandId", *uuid);
    return query;
}

std::optional<FormQuery> activeFilter(std::optional<bool> active)
{
    if (!active)
        return std::nullopt;
    FormQuery query;
    query.add(u"active", *active ? u"true" : u"false");
    return query;
}

QString checkedBrandUuid(const QString &brandId)
{
    const std::optional<QString> uuid = UuidHelper::uuidOrNull(QStringView(brandId));
    if (!uuid)
        throw AdminApiException(QStringLiteral("Brand id must be a valid UUID."));
    return *uuid;
}

} // namespace

// ---- Branches --------------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchBranches(QString accessToken,
                                                              std::optional<QString> brandId)
{
    const QUrl url = uri(ApiPath("/api/v1/menu/branches"), brandFilter(brandId));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading branches"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load branches."));
    co_return listFrom(jsonOrThrow(response), {"content"});
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchAccessibleBranches(QString accessToken,
                                                                        std::optional<QString> brandId)
{
    const QUrl url = uri(ApiPath("/api/v1/menu/branches/me"), brandFilter(brandId));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading accessible branches"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load accessible branches."));
    co_return listFrom(jsonOrThrow(response), {"branches"});
}

QCoro::Task<bj::object> AdminApiService::saveBusinessBranch(QString accessToken,
                                                            std::optional<QString> branchId,
                                                            bj::object branch)
{
    // The tenant comes from the token; a body that named another one must not reach the server.
    branch.erase("tenantId");
    HttpResponse response;
    if (!branchId) {
        const QUrl url = uri(ApiPath("/api/v1/menu/branches"));
        QCoro::Task<HttpResponse> exchange = limited(post(url, authHeaders(accessToken), bj::value(std::move(branch))),
                                                     QStringLiteral("Saving branch"));
        response = co_await std::move(exchange);
    } else {
        const QUrl url = uri(ApiPath("/api/v1/menu/branches").id(*branchId));
        QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(branch))),
                                                     QStringLiteral("Saving branch"));
        response = co_await std::move(exchange);
    }
    requireStatus(response, {200, 201}, QStringLiteral("Unable to save business branch."));
    co_return jsonOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchBranchAssignments(QString accessToken,
                                                                       QString branchId)
{
    const QUrl url = uri(ApiPath("/api/v1/menu/branches").id(branchId).lit("assignments"));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading branch assignments"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load branch assignments."));
    const bj::object answer = jsonOrThrow(response);
    const bj::value *assignments = answer.if_contains("assignments");
    if (!assignments || !assignments->is_array())
        throw AdminApiException(QStringLiteral("Invalid branch assignments."));
    co_return objectsOf(assignments->get_array());
}

QCoro::Task<void> AdminApiService::removeBranchAssignment(QString accessToken, QString branchId,
                                                          QString userId)
{
    const QUrl url = uri(ApiPath("/api/v1/menu/branches").id(branchId).lit("assignments").id(userId));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)),
                                                 QStringLiteral("Removing branch assignment"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204}, QStringLiteral("Unable to remove the branch assignment."));
}

// ---- Restaurant brands -------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchRestaurantBrands(QString accessToken, bool active)
{
    const QUrl url = uri(ApiPath("/api/v1/menu/brands"), activeFilter(active));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading restaurant brands"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load restaurant brands."));
    co_return listFrom(jsonOrThrow(response), {"content", "brands", "items"});
}

namespace {

// Brand writes share one shape: JSON without a logo, multipart with one, same verb and path.
QCoro::Task<HttpResponse> sendBrandWrite(AdminApiService &api, QByteArray method, QUrl url,
                                         QString accessToken, bj::object body,
                                         std::optional<QByteArray> logoBytes, QString what)
{
    if (logoBytes && !logoBytes->isEmpty()) {
        const QByteArray logo = *logoBytes;
        const QString logoName = QStringLiteral("brand-logo.png");
        const bj::value data(std::move(body));
        auto build = [method, url, data, logo, logoName](const HttpHeaders &headers) {
            MultipartRequest request = AdminApiService::multipartWithJsonData(method, url, headers, data);
            request.addFilePart("logo", logo, logoName,
                                AdminApiService::multipartContentTypeForFileName(logoName));
            return request;
        };
        // The transport's own per-attempt limit covers uploads.
        QCoro::Task<HttpResponse> upload = api.sendMultipart(build, api.authHeaders(accessToken, {}, false));
        co_return co_await std::move(upload);
    }
    QCoro::Task<HttpResponse> exchange = method == "POST"
        ? limited(api.post(url, api.authHeaders(accessToken), bj::value(std::move(body))), what)
        : limited(api.put(url, api.authHeaders(accessToken), bj::value(std::move(body))), what);
    co_return co_await std::move(exchange);
}

} // namespace

QCoro::Task<bj::object> AdminApiService::createRestaurantBrand(QString accessToken, bj::object brand,
                                                               std::optional<QByteArray> logoBytes)
{
    bj::object body = stripNullJsonMap(brand);
    const bj::value *name = body.if_contains("name");
    if (jsonread::text(name).trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Brand name is required."));
    const QUrl url = uri(ApiPath("/api/v1/menu/brands"));
    QCoro::Task<HttpResponse> exchange = sendBrandWrite(*this, "POST", url, accessToken, std::move(body), std::move(logoBytes),
                                                        QStringLiteral("Creating brand"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to create restaurant brand."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateRestaurantBrand(QString accessToken, QString brandId,
                                                               bj::object brand,
                                                               std::optional<QByteArray> logoBytes,
                                                               bool removeLogo)
{
    bj::object body = stripNullJsonMap(brand);
    const QString uuid = checkedBrandUuid(brandId);
    if (removeLogo)
        body["removeLogo"] = true;
    const QUrl url = uri(ApiPath("/api/v1/menu/brands").id(uuid));
    QCoro::Task<HttpResponse> exchange = sendBrandWrite(*this, "PUT", url, accessToken, std::move(body), std::move(logoBytes),
                                                        QStringLiteral("Updating brand"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update restaurant brand."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::setDefaultBrand(QString accessToken,
                                                         std::optional<QString> brandId)
{
    bj::object body;
    body["defaultBrandId"] = brandId ? jval(*brandId) : bj::value(nullptr);
    const QUrl url = uri(ApiPath("/api/v1/admin/default-brand"));
    QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(body))),
                                                 QStringLiteral("Setting default business"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to set default business."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::replaceSocialMediaLinks(QString accessToken,
                                                                 std::optional<QString> brandId,
                                                                 bj::object links)
{
    const QUrl url = brandId
        ? uri(ApiPath("/api/v1/menu/brands").id(*brandId).lit("social-media-links"))
        : uri(ApiPath("/api/v1/admin/business-profile/social-media-links"));
    QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(links))),
                                                 QStringLiteral("Saving social links"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to save social links."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::fetchBusinessProfile(QString accessToken)
{
    const QUrl url = uri(ApiPath("/api/v1/menu/business-profile"));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading business profile"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load business profile."));
    co_return jsonOrThrow(response);
}

// ---- Brand staff accounts and assignments -------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchBrandUsers(QString accessToken, QString brandId)
{
    const QUrl url = uri(ApiPath("/api/v1/admin/brands").id(brandId).lit("users"));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading brand accounts"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load brand accounts."));
    const std::optional<bj::value> answer = parseJson(response.bodyBytes);
    if (!answer) {
        throw AdminApiException(QStringLiteral("Unexpected server response format."),
                                response.statusCode);
    }
    if (!answer->is_array())
        throw AdminApiException(QStringLiteral("Invalid brand account response."));
    co_return objectsOf(answer->get_array());
}

QCoro::Task<bj::object> AdminApiService::saveBrandUser(QString accessToken, QStringList branchIds,
                                                       QString brandId, bj::object account,
                                                       std::optional<QString> userId)
{
    HttpResponse response;
    if (!userId) {
        const QString role = jsonread::text(account.if_contains("role"));
        const bool staffRole = role == u"BRANCH_MANAGER" || role == u"DISPATCHER" || role == u"RIDER";
        if (!staffRole)
            throw AdminApiException(
                QStringLiteral("Brand accounts must be a manager, dispatcher, or rider."));
        // An inactive account is created without branch assignments, whatever was ticked.
        const bj::value *isActive = account.if_contains("isActive");
        const bool inactive = isActive && isActive->is_bool() && !isActive->get_bool();
        bj::array ids;
        if (!inactive) {
            for (const QString &id : branchIds)
                ids.push_back(jval(id));
        }
        bj::object body;
        body["user"] = std::move(account);
        body["branchIds"] = std::move(ids);
        const QUrl url = uri(ApiPath("/api/v1/admin/brands").id(brandId).lit("users"));
        QCoro::Task<HttpResponse> exchange = limited(post(url, authHeaders(accessToken), bj::value(std::move(body))),
                                                     QStringLiteral("Saving brand account"));
        response = co_await std::move(exchange);
    } else {
        // Role and assignments change through their own flows, never through an edit.
        account.erase("role");
        const QUrl url = uri(ApiPath("/api/v1/admin/brands").id(brandId).lit("users").id(*userId));
        QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(account))),
                                                     QStringLiteral("Saving brand account"));
        response = co_await std::move(exchange);
    }
    requireStatus(response, {200, 201}, QStringLiteral("Unable to save brand account."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteBrandUser(QString accessToken, QString brandId, QString userId)
{
    const QUrl url = uri(ApiPath("/api/v1/admin/brands").id(brandId).lit("users").id(userId));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)), QStringLiteral("Deleting brand account"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204}, QStringLiteral("Unable to delete this account."));
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchRestaurantBrandAssignments(QString accessToken,
                                                                                QString brandId)
{
    const QString uuid = checkedBrandUuid(brandId);
    const QUrl url = uri(ApiPath("/api/v1/menu/brands").id(uuid).lit("assignments"));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading brand users"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load restaurant brand users."));
    co_return listFrom(jsonOrThrow(response), {"content", "assignments", "users"});
}

QCoro::Task<bj::object> AdminApiService::assignRestaurantBrandUsers(QString accessToken,
                                                                    QString brandId,
                                                                    QString assignmentKind,
                                                                    QStringList userIds)
{
    const QString uuid = checkedBrandUuid(brandId);
    bj::array ids;
    for (const QString &id : userIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            ids.push_back(jval(trimmed));
    }
    if (ids.empty())
        throw AdminApiException(QStringLiteral("Select at least one user."));

    ApiPath path = ApiPath("/api/v1/menu/brands").id(uuid).lit("assignments");
    const QString kind = assignmentKind.trimmed().toLower();
    if (kind == u"manager" || kind == u"managers")
        path.lit("managers");
    else if (kind == u"staff")
        path.lit("staff");

    bj::object body;
    body["userIds"] = std::move(ids);
    QCoro::Task<HttpResponse> exchange = limited(post(uri(path), authHeaders(accessToken), bj::value(std::move(body))),
                                                 QStringLiteral("Assigning brand users"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to assign restaurant brand users."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::removeRestaurantBrandAssignment(QString accessToken,
                                                                   QString brandId, QString userId)
{
    const std::optional<QString> brandUuid = UuidHelper::uuidOrNull(QStringView(brandId));
    const std::optional<QString> userUuid = UuidHelper::uuidOrNull(QStringView(userId));
    if (!brandUuid || !userUuid)
        throw AdminApiException(QStringLiteral("Brand and user ids must be valid UUIDs."));
    const QUrl url = uri(ApiPath("/api/v1/menu/brands").id(*brandUuid).lit("assignments").id(*userUuid));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)), QStringLiteral("Removing brand user"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204, 200}, QStringLiteral("Failed to remove restaurant brand user."));
}

// ---- Business types ----------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchBrandTypeTags(QString accessToken,
                                                            std::optional<bool> active)
{
    const QUrl url = uri(ApiPath("/api/v1/admin/brand-type-tags"), activeFilter(active));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading business types"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load business types."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::fetchBrandTypeTag(QString accessToken, QString tagId)
{
    const QUrl url = uri(ApiPath("/api/v1/admin/brand-type-tags").id(tagId));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading business type"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load business type."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::saveBrandTypeTag(QString accessToken, BrandTypeTagInput tag)
{
    bj::object body;
    body["name"] = jval(tag.name.trimmed());
    body["isActive"] = tag.isActive;
    HttpResponse response;
    if (!tag.tagId) {
        const QString code = tag.code.value_or(QString()).trimmed();
        if (!code.isEmpty())
            body["code"] = jval(code);
        const QUrl url = uri(ApiPath("/api/v1/admin/brand-type-tags"));
        QCoro::Task<HttpResponse> exchange = limited(post(url, authHeaders(accessToken), bj::value(std::move(body))),
                                                     QStringLiteral("Saving business type"));
        response = co_await std::move(exchange);
        // A create that does not answer 201 did not create anything we can rely on.
        requireStatus(response, {201}, QStringLiteral("Unable to save business type."));
    } else {
        const QUrl url = uri(ApiPath("/api/v1/admin/brand-type-tags").id(*tag.tagId));
        QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(body))),
                                                     QStringLiteral("Saving business type"));
        response = co_await std::move(exchange);
        requireStatus(response, {200}, QStringLiteral("Unable to save business type."));
    }
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteBrandTypeTag(QString accessToken, QString tagId)
{
    const QUrl url = uri(ApiPath("/api/v1/admin/brand-type-tags").id(tagId));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)), QStringLiteral("Deleting business type"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204}, QStringLiteral("Unable to delete business type."));
}

QCoro::Task<bj::object> AdminApiService::fetchTagBrands(QString accessToken, std::optional<bool> active,
                                                        QString tagId)
{
    const QUrl url = uri(ApiPath("/api/v1/admin/brand-type-tags").id(tagId).lit("brands"), activeFilter(active));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading brands"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load brands."));
    co_return jsonOrThrow(response);
}

// ---- Tenant capabilities -----------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchTenantCapabilities(QString accessToken)
{
    const QUrl url = uri(ApiPath("/api/v1/menu/tenant-capabilities"));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading tenant capabilities"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load tenant capabilities."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::fetchOnboardingUsage(QString accessToken,
                                                              std::optional<QString> brandId)
{
    std::optional<FormQuery> query;
    if (brandId) {
        FormQuery q;
        q.add(u"brandId", *brandId);
        query = q;
    }
    const QUrl url = uri(ApiPath("/api/v1/admin/onboarding-usage"), query);
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading onboarding usage"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load onboarding usage."));
    co_return jsonOrThrow(response);
}
