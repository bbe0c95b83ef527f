// Menu categories and their subcategories.

#include "api/admin_api_service.h"

#include "api/menu_endpoint_support.h"
#include "utils/helper/uuid_helper.h"

#include <algorithm>

using namespace menu_endpoint;

namespace {

// Reads and writes menu categories and their subcategories. Each coroutine turns its input into a
// query or a JSON body, adds an image upload where there is one, and passes an EndpointRequest to
// the shared send functions, which return a list, an object or nothing. Brand ids that are not
// valid UUIDs are left out without an error, whereas a missing branch for the scope "BRANCH" and
// an image both uploaded and removed are refused before a request goes out. The coroutines here
// share no state and need no order of calls.
ApiPath categoriesPath()
{
    return ApiPath("/api/v1/menu/categories");
}

// The category body goes as JSON, or as an upload with the image as "category-image.png".
std::optional<QList<UploadPart>> categoryImageUpload(const std::optional<QByteArray> &image)
{
    // No image and an image of zero bytes give the same result, so an empty file never turns the
    // request into an upload.
    if (!image || image->isEmpty())
        return std::nullopt;
    return QList<UploadPart>{{"image", *image, QStringLiteral("category-image.png"), "image/png"}};
}

// Has to stay the same test as in categoryImageUpload: updateCategory uses it to recognise exactly
// those updates that would carry an image.
bool hasBytes(const std::optional<QByteArray> &bytes)
{
    return bytes && !bytes->isEmpty();
}

} // namespace

QCoro::Task<QList<bj::object>> AdminCategoryEndpoints::fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                                       std::optional<bool> active)
{
    FormQuery query;
    // Tests whether a value is present, not whether it is true. So there are three cases:
    // active=true, active=false, and no parameter at all when the caller does not filter.
    if (active)
        query.add(u"active", *active ? u"true" : u"false");
    // A brand id that is missing or not a UUID adds no parameter, so the list is then requested
    // without a brand and no error is raised.
    if (const auto brand = UuidHelper::uuidOrNull(brandId))
        query.add(u"brandId", *brand);
    const EndpointRequest request{.path = categoriesPath(),
                                  .query = query,
                                  .what = QStringLiteral("Loading categories"),
                                  .failureText = QStringLiteral("Failed to load categories.")};
    co_return co_await sendForListUnder(accessToken, request, "categories");
}

QCoro::Task<QList<bj::object>> AdminCategoryEndpoints::fetchSubcategories(QString accessToken, QString categoryId,
                                                                          bool includeInactive)
{
    FormQuery query;
    query.add(u"includeInactive", includeInactive ? u"true" : u"false");
    const EndpointRequest request{.path = categoriesPath().id(categoryId).lit("subcategories"),
                                  .query = query,
                                  .what = QStringLiteral("Loading subcategories"),
                                  .failureText = QStringLiteral("Failed to load subcategories.")};
    const HttpResponse response = co_await send(accessToken, request);
    const bj::object answer = jsonOrThrow(response);
    // The pointer leads into answer, which therefore has to stay a named local until objectsOf has
    // run. refuse must leave by throwing, since the list is dereferenced right after it.
    const bj::value *list = answer.if_contains("subcategories");
    if (!list || !list->is_array())
        refuse(QStringLiteral("Invalid subcategory response."));
    co_return objectsOf(list->as_array());
}

QCoro::Task<bj::object> AdminCategoryEndpoints::createCategory(QString accessToken, CategoryCreateInput input)
{
    bj::object body;
    body["name"] = jval(input.name.trimmed());
    // The order of these writes decides which value stays. A "name" among the discount fields
    // replaces the one set above, while the description, display order and flags written below
    // replace discount fields of the same key.
    for (const auto &entry : input.discountFields)
        body[entry.key()] = entry.value();
    body["description"] = jval(input.description.trimmed());
    body["displayOrder"] = input.displayOrder;
    body["isFeatured"] = input.isFeatured;
    // A new category starts active; CategoryCreateInput has no field for it, so switching it off
    // takes a later updateCategory.
    body["isActive"] = true;
    if (const auto brand = UuidHelper::uuidOrNull(input.brandId))
        body["brandId"] = jval(*brand);

    const EndpointRequest request{.method = "POST",
                                  .path = categoriesPath(),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Creating category"),
                                  .failureText = QStringLiteral("Failed to create category."),
                                  .upload = categoryImageUpload(input.imageBytes)};
    co_return co_await sendForObject(accessToken, request);
}

// Mixes optional and fixed fields. Name, description and brand are left out when not given, but
// the display order, both flags and removeImage are sent each time, so the caller has to fill them
// with the current values and not rely on the defaults of the struct.
QCoro::Task<bj::object> AdminCategoryEndpoints::updateCategory(QString accessToken, CategoryUpdateInput input)
{
    const bool withImage = hasBytes(input.imageBytes);
    // An empty byte array does not count as an upload, so it may come together with removeImage.
    if (withImage && input.removeImage)
        refuse(QStringLiteral("A category image cannot be uploaded and removed together."));

    bj::object body;
    // Copied first, so that the category's own keys written below win over discount fields of the
    // same name.
    for (const auto &entry : input.discountFields)
        body[entry.key()] = entry.value();
    // A blank name is treated like a missing one and leaves "name" unset here. A description is
    // handled differently: once given it is sent, even if nothing remains after trimming.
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

    const EndpointRequest request{.method = "PUT",
                                  .path = categoriesPath().id(input.categoryId),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating category"),
                                  .failureText = QStringLiteral("Failed to update category."),
                                  .upload = categoryImageUpload(input.imageBytes)};
    co_return co_await sendForObject(accessToken, request);
}

// The branch is required and sent only for the scope "BRANCH". With another scope an invalid
// branchId is no error, as it is never put into the body.
QCoro::Task<bj::object> AdminCategoryEndpoints::updateCategoryDiscount(QString accessToken, CategoryDiscountInput input)
{
    // Normalised before the comparison, so " branch " counts as "BRANCH" and is also sent in that
    // form.
    const QString scope = input.scope.trimmed().toUpper();
    const bool branchScope = scope == QLatin1String("BRANCH");
    const std::optional<QString> branch = UuidHelper::uuidOrNull(input.branchId);
    if (branchScope && !branch)
        refuse(QStringLiteral("Branch scope requires a valid UUID branchId."));

    bj::object body;
    body["scope"] = jval(scope);
    for (const auto &entry : input.discountFields)
        body[entry.key()] = entry.value();
    // Written after the discount fields, so the clamped number wins over a "discountPercent" among
    // them: 130 becomes 100 and -5 becomes 0.
    body["discountPercent"] = std::clamp<qint64>(input.discountPercent, 0, 100);
    if (branchScope)
        body["branchId"] = jval(*branch);

    const EndpointRequest request{.method = "PUT",
                                  .path = categoriesPath().id(input.categoryId).lit("discount"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating category discount"),
                                  .failureText = QStringLiteral("Failed to update category discount.")};
    co_return co_await sendForObject(accessToken, request);
}

// Sends nothing but the flag. A caller can use it without knowing the display order and the other
// values that updateCategory always sends.
QCoro::Task<bj::object> AdminCategoryEndpoints::setCategoryFeatured(QString accessToken, QString categoryId, bool featured)
{
    bj::object body;
    body["isFeatured"] = featured;
    const EndpointRequest request{.method = "PUT",
                                  .path = categoriesPath().id(categoryId).lit("featured"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating featured category"),
                                  .failureText = QStringLiteral("Failed to update featured category.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminCategoryEndpoints::bulkUpdateCategoryDisplayOrder(QString accessToken,
                                                                                      std::optional<QString> brandId,
                                                                                      QStringList categoryIds)
{
    bj::array ids;
    // The remaining ids keep their order, which is the order being saved. Only blank ones are
    // dropped; repeated ids stay.
    for (const QString &id : categoryIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            ids.push_back(jval(trimmed));
    }
    // Ends before a request is built, so an empty order never reaches the server.
    if (ids.empty())
        co_return QList<bj::object>();
    bj::object body;
    body["categoryIds"] = std::move(ids);
    if (const auto brand = UuidHelper::uuidOrNull(brandId))
        body["brandId"] = jval(*brand);

    const EndpointRequest request{.method = "PATCH",
                                  .path = categoriesPath().lit("display-order/bulk"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating category order"),
                                  .failureText = QStringLiteral("Failed to update category order.")};
    co_return co_await sendForListUnder(accessToken, request, "categories");
}

QCoro::Task<void> AdminCategoryEndpoints::deleteCategory(QString accessToken, QString categoryId)
{
    // 200 is accepted next to 204, and a body that may come with it is ignored.
    const EndpointRequest request{.method = "DELETE",
                                  .path = categoriesPath().id(categoryId),
                                  .accepted = {204, 200},
                                  .what = QStringLiteral("Deleting category"),
                                  .failureText = QStringLiteral("Failed to delete category.")};
    co_await send(accessToken, request);
}

// The category id is part of the path for updates too, so a caller needs both ids to change a
// subcategory. The object itself is sent unchanged.
QCoro::Task<bj::object> AdminCategoryEndpoints::saveSubcategory(QString accessToken, QString categoryId, bj::object subcategory,
                                                                std::optional<QString> subcategoryId)
{
    const bool create = !subcategoryId;
    const EndpointRequest request{.method = create ? "POST" : "PUT",
                                  .path = create ? categoriesPath().id(categoryId).lit("subcategories")
                                                 : categoriesPath().id(categoryId).lit("subcategories").id(*subcategoryId),
                                  .body = bj::value(std::move(subcategory)),
                                  .accepted = {create ? 201 : 200},
                                  .what = QStringLiteral("Saving subcategory"),
                                  .failureText = QStringLiteral("Failed to save subcategory.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<void> AdminCategoryEndpoints::deleteSubcategory(QString accessToken, QString categoryId, QString subcategoryId)
{
    // Stricter than deleteCategory: only 204 counts as success here.
    const EndpointRequest request{.method = "DELETE",
                                  .path = categoriesPath().id(categoryId).lit("subcategories").id(subcategoryId),
                                  .accepted = {204},
                                  .what = QStringLiteral("Deleting subcategory"),
                                  .failureText = QStringLiteral("Failed to delete subcategory.")};
    co_await send(accessToken, request);
}
