// Menu categories and their subcategories.

#include "api/admin_api_service.h"

#include "api/menu_endpoint_support.h"
#include "utils/helper/uuid_helper.h"

#include <algorithm>

using namespace menu_endpoint;

namespace {

ApiPath categoriesPath()
{
    return ApiPath("/api/v1/menu/categories");
}

// The category body as JSON, or as multipart with the image as "category-image.png".
AdminApiService::MultipartBuilder categoryUpload(QByteArray method, QUrl url, bj::object body, QByteArray image)
{
    return [method, url, body, image](const HttpHeaders &headers) {
        MultipartRequest request = AdminApiService::multipartWithJsonData(method, url, headers, body);
        request.addFilePart("image", image, QStringLiteral("category-image.png"), "image/png");
        return request;
    };
}

bool hasBytes(const std::optional<QByteArray> &bytes)
{
    return bytes && !bytes->isEmpty();
}

} // namespace

QCoro::Task<QList<bj::object>> AdminApiService::fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                                std::optional<bool> active)
{
    FormQuery query;
    if (active)
        query.add(u"active", *active ? u"true" : u"false");
    if (const auto brand = UuidHelper::uuidOrNull(brandId))
        query.add(u"brandId", *brand);
    const QUrl url = uri(categoriesPath(), query);
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading categories"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load categories."));
    co_return listFrom(response, "categories");
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchSubcategories(QString accessToken, QString categoryId,
                                                                   bool includeInactive)
{
    FormQuery query;
    query.add(u"includeInactive", includeInactive ? u"true" : u"false");
    const QUrl url = uri(categoriesPath().id(categoryId).lit("subcategories"), query);
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading subcategories"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load subcategories."));
    const bj::object answer = jsonOrThrow(response);
    const bj::value *list = answer.if_contains("subcategories");
    if (!list || !list->is_array())
        refuse(QStringLiteral("Invalid subcategory response."));
    co_return objectsOf(list->as_array());
}

QCoro::Task<bj::object> AdminApiService::createCategory(QString accessToken, CategoryCreateInput input)
{
    bj::object body;
    body["name"] = jval(input.name.trimmed());
    for (const auto &entry : input.discountFields)
        body[entry.key()] = entry.value();
    body["description"] = jval(input.description.trimmed());
    body["displayOrder"] = input.displayOrder;
    body["isFeatured"] = input.isFeatured;
    body["isActive"] = true;
    if (const auto brand = UuidHelper::uuidOrNull(input.brandId))
        body["brandId"] = jval(*brand);

    const QUrl url = uri(categoriesPath());
    HttpResponse response;
    if (hasBytes(input.imageBytes)) {
        QCoro::Task<HttpResponse> exchange = sendMultipart(categoryUpload("POST", url, std::move(body), *input.imageBytes),
                                                           authHeaders(accessToken, {}, false));
        response = co_await std::move(exchange);
    } else {
        QCoro::Task<HttpResponse> exchange = limited(post(url, authHeaders(accessToken), bj::value(std::move(body))), QStringLiteral("Creating category"));
        response = co_await std::move(exchange);
    }
    requireStatus(response, {200, 201}, QStringLiteral("Failed to create category."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateCategory(QString accessToken, CategoryUpdateInput input)
{
    const bool withImage = hasBytes(input.imageBytes);
    if (withImage && input.removeImage)
        refuse(QStringLiteral("A category image cannot be uploaded and removed together."));

    bj::object body;
    for (const auto &entry : input.discountFields)
        body[entry.key()] = entry.value();
    if (input.name && !input.name->trimmed().isEmpty())
        body["name"] = jval(input.name->trimmed());
    if (input.description)
        body["description"] = jval(input.description->trimmed());
    body["displayOrder"] = input.displayOrder;
    body["isActive"] = input.isActive;
    body["isFeatured"] = input.isFeatured;
    body["removeImage"] = input.removeImage;
    if (const auto brand = UuidHelper::uuidOrNull(input.brandId))
        body["brandId"] = jval(*brand);

    const QUrl url = uri(categoriesPath().id(input.categoryId));
    HttpResponse response;
    if (withImage) {
        QCoro::Task<HttpResponse> exchange = sendMultipart(categoryUpload("PUT", url, std::move(body), *input.imageBytes),
                                                           authHeaders(accessToken, {}, false));
        response = co_await std::move(exchange);
    } else {
        QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(body))), QStringLiteral("Updating category"));
        response = co_await std::move(exchange);
    }
    requireStatus(response, {200}, QStringLiteral("Failed to update category."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateCategoryDiscount(QString accessToken, CategoryDiscountInput input)
{
    const QString scope = input.scope.trimmed().toUpper();
    const bool branchScope = scope == QLatin1String("BRANCH");
    const std::optional<QString> branch = UuidHelper::uuidOrNull(input.branchId);
    if (branchScope && !branch)
        refuse(QStringLiteral("Branch scope requires a valid UUID branchId."));

    bj::object body;
    body["scope"] = jval(scope);
    for (const auto &entry : input.discountFields)
        body[entry.key()] = entry.value();
    body["discountPercent"] = std::clamp<qint64>(input.discountPercent, 0, 100);
    if (branchScope)
        body["branchId"] = jval(*branch);

    const QUrl url = uri(categoriesPath().id(input.categoryId).lit("discount"));
    QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(body))), QStringLiteral("Updating category discount"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update category discount."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::setCategoryFeatured(QString accessToken, QString categoryId, bool featured)
{
    bj::object body;
    body["isFeatured"] = featured;
    const QUrl url = uri(categoriesPath().id(categoryId).lit("featured"));
    QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(body))), QStringLiteral("Updating featured category"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update featured category."));
    co_return jsonOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::bulkUpdateCategoryDisplayOrder(QString accessToken,
                                                                               std::optional<QString> brandId,
                                                                               QStringList categoryIds)
{
    bj::array ids;
    for (const QString &id : categoryIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            ids.push_back(jval(trimmed));
    }
    if (ids.empty())
        co_return QList<bj::object>();
    bj::object body;
    body["categoryIds"] = std::move(ids);
    if (const auto brand = UuidHelper::uuidOrNull(brandId))
        body["brandId"] = jval(*brand);

    const QUrl url = uri(categoriesPath().lit("display-order/bulk"));
    QCoro::Task<HttpResponse> exchange = limited(patch(url, authHeaders(accessToken), bj::value(std::move(body))), QStringLiteral("Updating category order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update category order."));
    co_return listFrom(response, "categories");
}

QCoro::Task<void> AdminApiService::deleteCategory(QString accessToken, QString categoryId)
{
    const QUrl url = uri(categoriesPath().id(categoryId));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)), QStringLiteral("Deleting category"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204, 200}, QStringLiteral("Failed to delete category."));
}

QCoro::Task<bj::object> AdminApiService::saveSubcategory(QString accessToken, QString categoryId, bj::object subcategory,
                                                         std::optional<QString> subcategoryId)
{
    HttpResponse response;
    if (!subcategoryId) {
        const QUrl url = uri(categoriesPath().id(categoryId).lit("subcategories"));
        QCoro::Task<HttpResponse> exchange = limited(post(url, authHeaders(accessToken), bj::value(std::move(subcategory))),
                                                     QStringLiteral("Saving subcategory"));
        response = co_await std::move(exchange);
        requireStatus(response, {201}, QStringLiteral("Failed to save subcategory."));
    } else {
        const QUrl url = uri(categoriesPath().id(categoryId).lit("subcategories").id(*subcategoryId));
        QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(subcategory))),
                                                     QStringLiteral("Saving subcategory"));
        response = co_await std::move(exchange);
        requireStatus(response, {200}, QStringLiteral("Failed to save subcategory."));
    }
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteSubcategory(QString accessToken, QString categoryId, QString subcategoryId)
{
    const QUrl url = uri(categoriesPath().id(categoryId).lit("subcategories").id(subcategoryId));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)), QStringLiteral("Deleting subcategory"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204}, QStringLiteral("Failed to delete subcategory."));
}
