/*
 * Runs the menu, category, add-on and variation calls of AdminApiService, and the two facades over
 * them, against a fake HTTP backend, and checks both the requests that go out and the way replies
 * are taken. Tables built by endpointCases(), refusals() and facadeWrites() pair a coroutine to
 * start with what is expected of it; a data function hands out an index, and the test function
 * rebuilds the table and picks that row. The tests share one backend and one token, and init()
 * empties the backend before each row, so request counts hold per row. The refresh service is a
 * singleton whose revision carries over between tests, so it is measured by its change and not by
 * its absolute value.
 */
#include "menu_test_support.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "models/admin_menu_sync.h"
#include "models/bulk_item_move_request.h"
#include "models/bulk_item_move_result.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/category_api_handler.h"
#include "api/menu_api_handler.h"

#include <QSignalSpy>
#include <QTest>

using namespace menu_test;

namespace {

using Call = std::function<QCoro::Task<void>(AdminApiService &, QString)>;
using Api = AdminApiService;

// Byte copies of the shared ids, since expected paths and bodies are put together as QByteArray.
// Latin-1 loses nothing here because the ids go into URLs and JSON as plain ASCII.
const QByteArray B = kBrand.toLatin1();
const QByteArray BR = kBranch.toLatin1();
const QByteArray CAT = kCategory.toLatin1();
const QByteArray A = kItemA.toLatin1();
const QByteArray IB = kItemB.toLatin1();

// Passes the length explicitly: the eight signature bytes of a PNG plus the four letters of "fake"
// make 12. The rest is no image data, so this serves only code that treats the upload as opaque
// bytes or looks at its start.
QByteArray png()
{
    return QByteArray("\x89PNG\r\n\x1a\nfake", 12);
}

// Four parts that cover the clean-up of option images: the first goes through as it is, the second
// has a blank field name and the third has no bytes, so both must vanish. The fourth has its field
// name trimmed and its blank file name replaced by image.png. Calls given this list are expected
// to send what optionParts holds, so the two must change together.
QList<AdminMultipartFilePart> optionImages()
{
    // clang-format off
    return {
        {QStringLiteral("option-0"), png(), QStringLiteral("a.webp")},
        {QStringLiteral("   "), png(), QStringLiteral("b.png")},
        {QStringLiteral("option-2"), QByteArray(), QStringLiteral("c.png")},
        {QStringLiteral(" option-3 "), png(), QStringLiteral("  ")},
    };
    // clang-format on
}
// The parts optionImages() leaves after the "data" part.
const QByteArray optionParts = "|option-0:a.webp:image/webp|option-3:image.png:image/png";
// In the notation of partsOf(), the two colons in a row mean that the JSON part carries no file
// name. It comes first in the expected parts of each multipart row, and sendsRequests() relies on
// that when it reads the first part as the JSON body.
const QByteArray dataPart = "data::application/json; charset=utf-8";

// The discount fields are parsed from JSON text, so a row can slip in keys such as "name" or
// "isActive" and show which value wins. There is no argument for isActive, yet the expected bodies
// contain it as true. The image bytes stay untouched unless asked for, which is what makes a row
// JSON or multipart.
Api::CategoryCreateInput createInput(const char *name, const char *fields, const char *description, qint64 order,
                                     bool featured, QString brand, bool image)
{
    Api::CategoryCreateInput in;
    in.name = QString::fromUtf8(name);
    in.discountFields = obj(fields);
    in.description = QString::fromUtf8(description);
    in.displayOrder = order;
    in.isFeatured = featured;
    in.brandId = brand;
    if (image)
        in.imageBytes = png();
    return in;
}

// Name and description are optional so that rows can tell "not given" from "given but empty":
// std::nullopt leaves the description out of the body, while QString() is sent as "". A blank name
// is left out as well, so it can't wipe the stored one.
Api::CategoryUpdateInput updateInput(std::optional<QString> name, std::optional<QString> description, const char *fields,
                                     bool image, bool removeImage)
{
    Api::CategoryUpdateInput in;
    in.categoryId = kCategory;
    in.name = name;
    in.description = description;
    in.discountFields = obj(fields);
    // Order, active and featured are fixed here, which is why the expected update bodies repeat 2,
    // false and true. The values differ from zero, true and false so that a field that was dropped
    // or swapped shows up.
    in.displayOrder = 2;
    in.isActive = false;
    in.isFeatured = true;
    in.removeImage = removeImage;
    in.brandId = kBrand;
    if (image)
        in.imageBytes = png();
    return in;
}

// Hands scope and percent on unchanged, so the trimming, upper-casing and clamping seen in the
// expected bodies are the work of the call under test. For example, " branch " with 150 must leave
// as "BRANCH" with 100.
Api::CategoryDiscountInput discountInput(const char *scope, std::optional<QString> branch, qint64 percent, const char *fields)
{
    Api::CategoryDiscountInput in;
    in.scope = QString::fromUtf8(scope);
    in.branchId = branch;
    in.categoryId = kCategory;
    in.discountPercent = percent;
    in.discountFields = obj(fields);
    return in;
}

// The braces fill the input by position: branch, value, item, scope. The scope keeps its case and
// blanks because the featured and the availability call are expected to treat them differently.
Api::MenuItemFlagInput flag(const char *scope, std::optional<QString> branch, bool value)
{
    return {branch, value, kItemA, QString::fromUtf8(scope)};
}

// The file name is set even without an image, and the option images are the shared set with two
// unusable entries. Leaving out the image and the options still gives a valid upload, which the
// refusal rows use to reach the id checks.
Api::MenuItemUpload upload(const char *item, bool image, const char *fileName, bool options)
{
    Api::MenuItemUpload up;
    up.item = obj(item);
    if (image)
        up.imageBytes = png();
    up.imageFileName = QString::fromUtf8(fileName);
    if (options)
        up.optionImageFiles = optionImages();
    return up;
}

// Branch and item come in as raw text so that rows can pass a padded id, "ALL" or "i1". The file
// name is always x.jpg, yet the expected part type is application/octet-stream, unlike the item
// upload, where Photo.JPEG is expected as image/jpeg.
Api::BranchItemOverrideInput overrideInput(QString branch, const char *fields, bool image, QString item = kItemA)
{
    Api::BranchItemOverrideInput in;
    in.branchId = branch;
    in.fields = obj(fields);
    if (image)
        in.imageBytes = png();
    in.imageFileName = QStringLiteral("x.jpg");
    in.itemId = item;
    return in;
}

Api::MenuScope scope(std::optional<QString> branch, std::optional<QString> brand)
{
    return {branch, brand};
}

// Filled by position, with the larger limit first: 2 must arrive as maxSelect, 0 as minSelect and
// the last 1 as sortOrder. The slash in the id must become %2F in the path, and the blanks around
// the name must go.
Api::AddonGroupUpdate addonGroup()
{
    return {QStringLiteral("g/1"), 2, 0, QStringLiteral(" Sauces "), 1};
}

// Takes no active flag, because the update is expected to send isActive as true in any case. A
// false removeImage is expected to leave the key out of the body and not to send it as false.
Api::AddonOptionUpdate addonOption(const char *name, qint64 priceDelta, bool removeImage, qint64 sortOrder)
{
    return {QString::fromUtf8(name), QStringLiteral("o1"), priceDelta, removeImage, sortOrder};
}

// All three arguments are plain strings, in the order description, name, title, so a swap would
// still compile. Check a new row against its expected body, which lists the name first.
Api::VariationTemplateInput templateInput(const char *description, const char *name, const char *title)
{
    return {QString::fromUtf8(description), QString::fromUtf8(name), QString::fromUtf8(title)};
}

// Attributes may be any JSON text, including "null", which must be sent as null. Groups must be
// the text of a JSON array, because the result is read as one; "[]" stands for no groups and must
// leave upgradeGroups out of the body.
Api::VariationOptionUpdate variationOption(const char *attributes, qint64 order, const char *name, qint64 priceDelta,
                                           bool removeImage, const char *groups)
{
    return {val(attributes), order, QString::fromUtf8(name), QStringLiteral("o1"), priceDelta, removeImage,
            val(groups).as_array()};
}

// An absent category is kept absent and not turned into an empty string, since the refusal row
// depends on a request without a destination.
BulkItemMoveRequest moveRequest(QStringList ids, std::optional<QString> category)
{
    BulkItemMoveRequest r;
    r.itemIds = ids;
    r.categoryId = category;
    return r;
}

QList<bj::object> objects(const char *jsonList)
{
    QList<bj::object> out;
    // Kept in a variable so that the parsed value outlives the loop; the array returned by
    // as_array() is part of it and would be gone if the value were a temporary in the loop header.
    const bj::value list = val(jsonList);
    for (const bj::value &v : list.as_array())
        out.append(v.as_object());
    return out;
}

// The counts are passed apart from the ids so that a test can make them disagree, for instance 3
// requested with two items listed. Each entry says it was changed, whatever the counts say, so a
// row such as 1 moved and 1 unchanged passes on the counts alone. The ids are written in the order
// given, which the confirmation check also looks at.
QByteArray moveConfirmation(const QByteArray &tenant, const QList<QByteArray> &itemIds, int requested, int moved, int unchanged)
{
    QByteArray items;
    // The separator depends on the text gathered so far: nothing before the first entry and a
    // comma before each later one. An empty id list therefore gives a valid empty array.
    for (const QByteArray &id : itemIds)
        items += QByteArray(items.isEmpty() ? "" : ",") + R"({"itemId":")" + id
            + R"(","brandId":null,"previousCategoryId":"c0","previousSubcategoryId":null,"categoryId":"c1","subcategoryId":null,"changed":true,"updatedAt":"2025-01-01T10:00:00Z"})";
    return R"({"tenantId":")" + tenant + R"(","requestedItemCount":)" + QByteArray::number(requested) + R"(,"movedItemCount":)"
        + QByteArray::number(moved) + R"(,"unchangedItemCount":)" + QByteArray::number(unchanged)
        + R"(,"affectedCategoryIds":["c0","c1"],"items":[)" + items + "]}";
}

// Selects the checks in sendsRequests(): json compares the whole request body, multipart compares
// the list of parts and then the body of the first one.
enum class Kind { json,
                  multipart };

// One call with the request it must produce. Rows fill the fields by position, and the trailing
// ones have defaults, so a plain JSON row can stop after the failure text; a new field belongs at
// the end, or existing rows would shift.
struct EndpointCase {
    const char *name;
    Call call;
    QByteArray method;
    QByteArray target; // raw path and query as they must arrive
    QByteArray body;   // expected JSON body (multipart: of the "data" part); empty: none
    // Each of these statuses gets a run of its own, with the same request expected each time.
    QList<int> accepted;
    // Must not be in the accepted list. It is often another 2xx code, such as 201 where only 200
    // will do, to prove that the exact code is checked and not merely the success range.
    int refusedStatus;
    QString failureText;
    // Calls that return a list need a reply with that list, for example {"options":[]}, because a
    // success without it is refused as well; see subcategoriesNeedTheirList().
    QByteArray replyBody = "{}";
    Kind kind = Kind::json;
    QByteArray parts; // multipart: "name:fileName:contentType" joined with "|"
    // False only for the bulk move, where the X-TenantID header must be missing.
    bool tenantHeader = true;
};

// The call's arguments are built in a statement of their own: GCC 12 may destroy temporaries of
// a co_await operand twice.
#define CALL(expr) [](Api &api, QString t) -> QCoro::Task<void> { auto call = expr; co_await std::move(call); }

// The expected targets are written in their encoded form, exactly as the server must see them. Row
// names become test row names, so they say which rule the row holds. A new call needs at least its
// accepted statuses, one refused status and its own failure text.
QList<EndpointCase> endpointCases()
{
    // Ids are single path segments: "c/1" must arrive as c%2F1, since a bare slash would address
    // another resource, and "s#1" as s%231, since a bare # would start a fragment. Brands that are
    // not real ids, "ALL" and "x", must not be sent. Saving a subcategory turns on its last
    // argument: without an id it is a POST that accepts 201, with one a PUT that accepts 200.
    const QByteArray cats = "/api/v1/menu/categories";
    // The scope rules differ by call: "branch " counts as BRANCH for the featured flag, while
    // availability sends "branch" as it stands and without a branchId. In the payload of a new
    // item, the category id is trimmed, an empty branchId becomes null and a template-linked
    // add-on group loses its options. On update, an empty categoryId is left out, so the item
    // keeps its category.
    const QByteArray items = "/api/v1/menu/items";
    // Adding options fills in isActive: missing or null becomes true, an explicit false stays.
    // Creating a whole group does not, so there the null goes out unchanged. The default must hold
    // for the JSON and the multipart way of adding options alike.
    const QByteArray groups = "/api/v1/menu/addon-groups";
    // Template options, unlike add-on options, are sent without an isActive default. A blank
    // selection title falls back to the trimmed name, so " Size " with a title of two blanks gives
    // "Size" for both.
    const QByteArray templates = "/api/v1/menu/variation-templates";
    // clang-format off
    return {
        // Categories and subcategories.
        {"categories: no filter, scope name is no brand", CALL(api.fetchCategories(t, QStringLiteral("ALL"))),
         "GET", cats, {}, {200}, 201, "Failed to load categories.", R"({"categories":[]})"},
        {"categories: active first, then the trimmed brand", CALL(api.fetchCategories(t, QStringLiteral(" ") + kBrand, false)),
         "GET", cats + "?active=false&brandId=" + B, {}, {200}, 500, "Failed to load categories.", R"({"categories":[]})"},
        {"subcategories: id one segment, flag always sent", CALL(api.fetchSubcategories(t, QStringLiteral("c/1"), false)),
         "GET", cats + "/c%2F1/subcategories?includeInactive=false", {}, {200}, 500, "Failed to load subcategories.", R"({"subcategories":[]})"},
        {"create category: discount fields after the name, isActive forced",
         CALL(api.createCategory(t, createInput(" Drinks ", R"({"discountPercent":5,"name":"Override","isActive":false})", " cold ", 3, true, kBrand, false))),
         "POST", cats, R"({"name":"Override","discountPercent":5,"isActive":true,"description":"cold","displayOrder":3,"isFeatured":true,"brandId":")" + B + "\"}",
         {200, 201}, 202, "Failed to create category."},
        {"create category with an image",
         CALL(api.createCategory(t, createInput("Tea", "{}", "", 0, false, QStringLiteral("x"), true))),
         "POST", cats, R"({"name":"Tea","description":"","displayOrder":0,"isFeatured":false,"isActive":true})",
         {200, 201}, 202, "Failed to create category.", "{}", Kind::multipart, dataPart + "|image:category-image.png:image/png"},
        {"update category: blank name left out, empty description sent",
         CALL(api.updateCategory(t, updateInput(QStringLiteral("   "), QString(), R"({"discountType":"PERCENT"})", false, false))),
         "PUT", cats + "/" + CAT, R"({"discountType":"PERCENT","description":"","displayOrder":2,"isActive":false,"isFeatured":true,"removeImage":false,"brandId":")" + B + "\"}",
         {200}, 201, "Failed to update category."},
        {"update category with an image, name trimmed",
         CALL(api.updateCategory(t, updateInput(QStringLiteral(" Hot "), std::nullopt, "{}", true, false))),
         "PUT", cats + "/" + CAT, R"({"name":"Hot","displayOrder":2,"isActive":false,"isFeatured":true,"removeImage":false,"brandId":")" + B + "\"}",
         {200}, 201, "Failed to update category.", "{}", Kind::multipart, dataPart + "|image:category-image.png:image/png"},
        {"category discount: branch scope, percent clamped",
         CALL(api.updateCategoryDiscount(t, discountInput(" branch ", kBranch, 150, R"({"discountType":"PERCENT","discountPercent":1})"))),
         "PUT", cats + "/" + CAT + "/discount", R"({"scope":"BRANCH","discountType":"PERCENT","discountPercent":100,"branchId":")" + BR + "\"}",
         {200}, 201, "Failed to update category discount."},
        {"category discount: the caller's scope wins, below 0 is 0",
         CALL(api.updateCategoryDiscount(t, discountInput("TENANT", std::nullopt, -5, R"({"scope":"BRAND"})"))),
         "PUT", cats + "/" + CAT + "/discount", R"({"scope":"BRAND","discountPercent":0})", {200}, 500, "Failed to update category discount."},
        {"featured category", CALL(api.setCategoryFeatured(t, kCategory, true)),
         "PUT", cats + "/" + CAT + "/featured", R"({"isFeatured":true})", {200}, 201, "Failed to update featured category."},
        {"category order: ids trimmed, blanks dropped",
         CALL(api.bulkUpdateCategoryDisplayOrder(t, kBrand, names(" a ||b"))),
         "PATCH", cats + "/display-order/bulk", R"({"categoryIds":["a","b"],"brandId":")" + B + "\"}", {200}, 201,
         "Failed to update category order.", R"({"categories":[]})"},
        {"delete category: id one segment", CALL(api.deleteCategory(t, QStringLiteral("c/1"))),
         "DELETE", cats + "/c%2F1", {}, {204, 200}, 202, "Failed to delete category."},
        {"create subcategory: only 201", CALL(api.saveSubcategory(t, QStringLiteral("c1"), obj(R"({"name":"Hot","sortOrder":1})"), std::nullopt)),
         "POST", cats + "/c1/subcategories", R"({"name":"Hot","sortOrder":1})", {201}, 200, "Failed to save subcategory."},
        {"update subcategory: only 200", CALL(api.saveSubcategory(t, QStringLiteral("c1"), obj(R"({"name":"Hot"})"), QStringLiteral("s#1"))),
         "PUT", cats + "/c1/subcategories/s%231", R"({"name":"Hot"})", {200}, 201, "Failed to save subcategory."},
        {"delete subcategory: only 204", CALL(api.deleteSubcategory(t, QStringLiteral("c1"), QStringLiteral("s1"))),
         "DELETE", cats + "/c1/subcategories/s1", {}, {204}, 200, "Failed to delete subcategory."},
        // Menu items.
        {"item by id: id one segment, scope query", CALL(api.fetchMenuItemById(t, scope(kBranch, kBrand), QStringLiteral("i/1"))),
         "GET", items + "/i%2F1?branchId=" + BR + "&brandId=" + B, {}, {200}, 404, "Failed to load menu item details."},
        {"featured: lower-case branch scope", CALL(api.setItemFeatured(t, flag("branch ", kBranch, true))),
         "PUT", items + "/" + A + "/featured", R"({"isFeatured":true,"scope":"BRANCH","branchId":")" + BR + "\"}", {200}, 201, "Failed to update featured state."},
        {"featured: any other scope is the tenant", CALL(api.setItemFeatured(t, flag("brand", kBranch, false))),
         "PUT", items + "/" + A + "/featured", R"({"isFeatured":false,"scope":"TENANT"})", {200}, 500, "Failed to update featured state."},
        {"availability: scope as given, lower case is no branch scope", CALL(api.setItemAvailability(t, flag("branch", QStringLiteral("x"), true))),
         "PUT", items + "/" + A + "/availability", R"({"isAvailable":true,"scope":"branch"})", {200}, 201, "Failed to update availability."},
        {"availability for a branch", CALL(api.setItemAvailability(t, flag("BRANCH", kBranch, false))),
         "PUT", items + "/" + A + "/availability", R"({"isAvailable":false,"scope":"BRANCH","branchId":")" + BR + "\"}", {200}, 500, "Failed to update availability."},
        {"item order: ids trimmed", CALL(api.replaceCategoryItemDisplayOrder(t, kBranch, QStringLiteral(" ") + kCategory, names(" 11111111-1111-4111-8111-111111111111 |22222222-2222-4222-8222-222222222222"))),
         "PUT", cats + "/" + CAT + "/items/display-order", R"({"scope":"BRANCH","branchId":")" + BR + R"(","itemIds":[")" + A + R"(",")" + IB + "\"]}",
         {200}, 201, "Failed to update item order."},
        {"item order: empty list", CALL(api.replaceCategoryItemDisplayOrder(t, kBranch, kCategory, QStringList())),
         "PUT", cats + "/" + CAT + "/items/display-order", R"({"scope":"BRANCH","branchId":")" + BR + R"(","itemIds":[]})", {200}, 500, "Failed to update item order."},
        {"delete item: only 204", CALL(api.deleteMenuItem(t, kItemA)),
         "DELETE", items + "/" + A, {}, {204}, 200, "Failed to delete menu item."},
        {"create item: payload checked, image and option parts",
         CALL(api.createMenuItemMultipart(t, upload(R"({"name":"Tea","categoryId":" 0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d ","branchId":"","addOnGroups":[{"templateId":"t1","isTemplateLinked":true,"options":[1]}]})", true, "Photo.JPEG", true))),
         "POST", items, R"({"name":"Tea","categoryId":")" + CAT + R"(","branchId":null,"addOnGroups":[{"templateId":"t1","isTemplateLinked":true}]})",
         {201, 200}, 202, "Failed to create menu item.", "{}", Kind::multipart, dataPart + "|image:Photo.JPEG:image/jpeg" + optionParts},
        {"update item through the facade: empty category left out, image as item.png",
         [](Api &, QString t) -> QCoro::Task<void> { auto call = MenuApiHandler::instance().updateMenuItemMultipart(t, obj(R"({"name":"Tea","categoryId":""})"), kItemA, png(), QString()); co_await std::move(call); },
         "PUT", items + "/" + A, R"({"name":"Tea"})", {200}, 201, "Failed to update menu item.", "{}", Kind::multipart, dataPart + "|image:item.png:image/png"},
        {"update item: no category, no image, option parts",
         CALL(api.updateMenuItemMultipart(t, kItemA, upload(R"({"name":"Tea","branchId":" 6b1f7c2e-4a3d-4e8f-9a0b-1c2d3e4f5a6b "})", false, "", true))),
         "PUT", items + "/" + A, R"({"name":"Tea","branchId":")" + BR + "\"}", {200}, 201, "Failed to update menu item.", "{}", Kind::multipart, dataPart + optionParts},
        {"branch override: nulls dropped at every depth",
         CALL(api.upsertBranchItemOverride(t, overrideInput(QStringLiteral(" ") + kBranch, R"({"price":null,"isAvailable":true,"nested":{"a":null,"b":1}})", false))),
         "PUT", "/api/v1/menu/branches/" + BR + "/items/" + A + "/override", R"({"isAvailable":true,"nested":{"b":1}})", {200, 201}, 202,
         "Failed to update branch item override."},
        {"branch override with an image: no content type of its own",
         CALL(api.upsertBranchItemOverride(t, overrideInput(kBranch, R"({"price":250})", true))),
         "PUT", "/api/v1/menu/branches/" + BR + "/items/" + A + "/override", R"({"price":250})", {200, 201}, 202,
         "Failed to update branch item override.", "{}", Kind::multipart, dataPart + "|image:x.jpg:application/octet-stream"},
        {"bulk move: no tenant header",
         CALL(api.bulkMoveItems(t, moveRequest(QStringList(kItemA), kCategory))),
         "PUT", items + "/bulk-move", R"({"itemIds":[")" + A + R"("],"categoryId":")" + CAT + "\"}", {200}, 201,
         "Unable to move the selected items.", moveConfirmation(kTenant.toLatin1(), {A}, 1, 1, 0), Kind::json, {}, false},
        // Add-on groups.
        {"add-on groups", CALL(api.fetchAddonGroups(t)), "GET", groups, {}, {200}, 500, "Failed to load add-on groups.", R"({"groups":[]})"},
        {"create add-on group", CALL(api.createAddonGroupMultipart(t, obj(R"({"name":"Sauces","options":[{"name":"Mayo","isActive":null}]})"), optionImages())),
         "POST", groups, R"({"name":"Sauces","options":[{"name":"Mayo","isActive":null}]})", {200, 201}, 202, "Failed to create add-on group.", "{}",
         Kind::multipart, dataPart + optionParts},
        {"update add-on group", CALL(api.updateAddonGroup(t, addonGroup())),
         "PUT", groups + "/g%2F1", R"({"name":"Sauces","minSelect":0,"maxSelect":2,"sortOrder":1})", {200}, 201, "Failed to update add-on group."},
        {"delete add-on group", CALL(api.deleteAddonGroup(t, QStringLiteral("g1"))), "DELETE", groups + "/g1", {}, {204, 200}, 202, "Failed to delete add-on group."},
        {"add-on options", CALL(api.fetchAddonGroupOptions(t, QStringLiteral("g1"))), "GET", groups + "/g1/options", {}, {200}, 500,
         "Failed to load add-on options.", R"({"options":[]})"},
        {"add add-on options: active by default",
         CALL(api.addAddonGroupOptions(t, QStringLiteral("g1"), objects(R"([{"name":"a"},{"name":"b","isActive":false},{"isActive":null,"name":"c"}])"))),
         "POST", groups + "/g1/options", R"({"options":[{"name":"a","isActive":true},{"name":"b","isActive":false},{"isActive":true,"name":"c"}]})",
         {200, 201}, 202, "Failed to create add-on options.", R"({"options":[]})"},
        {"add add-on options with images",
         CALL(api.addAddonGroupOptionsMultipart(t, QStringLiteral("g1"), optionImages(), objects(R"([{"name":"a"}])"))),
         "POST", groups + "/g1/options", R"({"options":[{"name":"a","isActive":true}]})", {200, 201}, 202,
         "Failed to create add-on options.", R"({"options":[]})", Kind::multipart, dataPart + optionParts},
        {"update add-on option: always active, no removeImage",
         CALL(api.updateAddonGroupOption(t, addonOption(" Mayo ", 50, false, 2))),
         "PUT", groups + "/options/o1", R"({"name":"Mayo","priceDelta":50,"sortOrder":2,"isActive":true})", {200}, 201, "Failed to update add-on option."},
        {"update add-on option, removing its image",
         CALL(api.updateAddonGroupOption(t, addonOption("Mayo", 0, true, 0))),
         "PUT", groups + "/options/o1", R"({"name":"Mayo","priceDelta":0,"sortOrder":0,"isActive":true,"removeImage":true})", {200}, 500, "Failed to update add-on option."},
        {"update add-on option with images: only 200",
         CALL(api.updateAddonGroupOptionMultipart(t, obj(R"({"name":"Mayo"})"), QStringLiteral("o1"), optionImages())),
         "PUT", groups + "/options/o1", R"({"name":"Mayo"})", {200}, 201, "Failed to update add-on option.", "{}", Kind::multipart, dataPart + optionParts},
        {"delete add-on option", CALL(api.deleteAddonGroupOption(t, QStringLiteral("o1"))), "DELETE", groups + "/options/o1", {}, {204, 200}, 202,
         "Failed to delete add-on option."},
        // Variation templates.
        {"variation templates", CALL(api.fetchVariationTemplates(t)), "GET", templates, {}, {200}, 500, "Failed to load variation templates.", R"({"templates":[]})"},
        {"create template: blank title is the name",
         CALL(api.createVariationTemplate(t, templateInput("", " Size ", "  "))),
         "POST", templates, R"({"name":"Size","selectionTitle":"Size","description":""})", {200, 201}, 202, "Failed to create variation template."},
        {"create template with images", CALL(api.createVariationTemplateMultipart(t, obj(R"({"name":"Size"})"), optionImages())),
         "POST", templates, R"({"name":"Size"})", {200, 201}, 202, "Failed to create variation template.", "{}", Kind::multipart, dataPart + optionParts},
        {"update template", CALL(api.updateVariationTemplate(t, QStringLiteral("v1"), templateInput(" d ", "Size", " Pick "))),
         "PUT", templates + "/v1", R"({"name":"Size","selectionTitle":"Pick","description":"d"})", {200}, 201, "Failed to update variation template."},
        {"delete template", CALL(api.deleteVariationTemplate(t, QStringLiteral("v1"))), "DELETE", templates + "/v1", {}, {204, 200}, 202,
         "Failed to delete variation template."},
        {"template options", CALL(api.fetchVariationTemplateOptions(t, QStringLiteral("v1"))), "GET", templates + "/v1/options", {}, {200}, 500,
         "Failed to load variation template options.", R"({"options":[]})"},
        {"add template options unchanged", CALL(api.addVariationTemplateOptions(t, QStringLiteral("v1"), objects(R"([{"name":"L"}])"))),
         "POST", templates + "/v1/options", R"({"options":[{"name":"L"}]})", {200, 201}, 202, "Failed to save variation template options.", R"({"options":[]})"},
        {"add template options with images",
         CALL(api.addVariationTemplateOptionsMultipart(t, QStringLiteral("v1"), optionImages(), objects(R"([{"name":"L"}])"))),
         "POST", templates + "/v1/options", R"({"options":[{"name":"L"}]})", {200, 201}, 202, "Failed to save variation template options.",
         R"({"options":[]})", Kind::multipart, dataPart + optionParts},
        {"update variation option: null attributes, no groups, no removeImage",
         CALL(api.updateVariationTemplateOption(t, variationOption("null", 1, " L ", 100, false, "[]"))),
         "PUT", templates + "/options/o1", R"({"name":"L","priceDelta":100,"displayOrder":1,"attributes":null})", {200}, 201, "Failed to update variation option."},
        {"update variation option with groups, removing its image",
         CALL(api.updateVariationTemplateOption(t, variationOption(R"({"k":1})", 0, "L", 0, true, R"([{"id":"g"}])"))),
         "PUT", templates + "/options/o1", R"({"name":"L","priceDelta":0,"displayOrder":0,"attributes":{"k":1},"upgradeGroups":[{"id":"g"}],"removeImage":true})",
         {200}, 500, "Failed to update variation option."},
        {"update variation option with images: only 200",
         CALL(api.updateVariationTemplateOptionMultipart(t, obj(R"({"name":"L"})"), QStringLiteral("o1"), optionImages())),
         "PUT", templates + "/options/o1", R"({"name":"L"})", {200}, 201, "Failed to update variation option.", "{}", Kind::multipart, dataPart + optionParts},
        {"delete variation option", CALL(api.deleteVariationTemplateOption(t, QStringLiteral("o1"))), "DELETE", templates + "/options/o1", {}, {204, 200}, 202,
         "Failed to delete variation option."},
    };
    // clang-format on
}

// A call that must fail on its own checks, before anything is sent.
struct Refusal {
    const char *name;
    Call call;
    QString message;
    // Empty for refusals that carry no HTTP status. The bulk move without a destination is the
    // exception: it reports 400 although no server was asked.
    std::optional<int> status = std::nullopt;
};

// Each row breaks one rule and keeps the rest valid, so the message shows which check fired. In
// the row with the same item twice, the second id has a leading blank, so ids must be trimmed
// before they are compared. The override with only nulls also has an image, and the image alone
// must not save it. An id of ".." is refused because it would climb up the path.
QList<Refusal> refusals()
{
    // clang-format off
    return {
        {"category image uploaded and removed", CALL(api.updateCategory(t, updateInput(QStringLiteral("x"), std::nullopt, "{}", true, true))),
         "A category image cannot be uploaded and removed together."},
        {"category discount, branch scope without a branch", CALL(api.updateCategoryDiscount(t, discountInput("BRANCH", QStringLiteral("b1"), 5, "{}"))),
         "Branch scope requires a valid UUID branchId."},
        {"category id empty", CALL(api.deleteCategory(t, QString())), "Invalid identifier."},
        {"subcategory id '..'", CALL(api.deleteSubcategory(t, QStringLiteral("c1"), QStringLiteral(".."))), "Invalid identifier."},
        {"featured, branch scope without a branch", CALL(api.setItemFeatured(t, flag(" BRANCH", std::nullopt, true))),
         "Branch scope requires a valid UUID branchId."},
        {"availability, branch scope with an empty branch", CALL(api.setItemAvailability(t, flag("BRANCH", QString(), true))),
         "Branch scope requires a valid UUID branchId."},
        {"item order without a branch", CALL(api.replaceCategoryItemDisplayOrder(t, std::nullopt, kCategory, QStringList(kItemA))),
         "Branch scope requires a valid UUID branchId."},
        {"item order, category not a UUID", CALL(api.replaceCategoryItemDisplayOrder(t, kBranch, QStringLiteral("c1"), QStringList(kItemA))),
         "A valid category ID is required."},
        {"item order, an item not a UUID", CALL(api.replaceCategoryItemDisplayOrder(t, kBranch, kCategory, names("11111111-1111-4111-8111-111111111111|x"))),
         "Every ordered item needs a valid ID."},
        {"item order, the same item twice", CALL(api.replaceCategoryItemDisplayOrder(t, kBranch, kCategory, names("11111111-1111-4111-8111-111111111111| 11111111-1111-4111-8111-111111111111"))),
         "Ordered item IDs must be unique."},
        {"bulk move without a destination", CALL(api.bulkMoveItems(t, moveRequest(QStringList(kItemA), std::nullopt))),
         "Choose a destination or No subcategory / Others.", 400},
        {"create item without a category", CALL(api.createMenuItemMultipart(t, upload(R"({"name":"Tea"})", false, "", false))),
         "categoryId must be a valid UUID before saving menu item."},
        {"create item with an empty category", CALL(api.createMenuItemMultipart(t, upload(R"({"name":"Tea","categoryId":""})", false, "", false))),
         "categoryId must be a valid UUID before saving menu item."},
        {"update item with a category that is no UUID", CALL(api.updateMenuItemMultipart(t, kItemA, upload(R"({"categoryId":"drinks"})", false, "", false))),
         "categoryId must be a valid UUID before saving menu item."},
        {"update item with a branch that is no UUID", CALL(api.updateMenuItemMultipart(t, kItemA, upload(R"({"branchId":"b1"})", false, "", false))),
         "branchId must be a valid UUID when provided."},
        {"override without a branch", CALL(api.upsertBranchItemOverride(t, overrideInput(QStringLiteral("ALL"), R"({"price":1})", false))),
         "Please select a valid branch before saving this item."},
        {"override, item not a UUID", CALL(api.upsertBranchItemOverride(t, overrideInput(kBranch, R"({"price":1})", false, QStringLiteral("i1")))),
         "Item id must be a valid UUID."},
        {"override with only nulls", CALL(api.upsertBranchItemOverride(t, overrideInput(kBranch, R"({"price":null,"name":null})", true))),
         "No branch item fields to update."},
        {"snapshot without a branch", CALL(api.fetchMenuItemsSnapshot(t, scope(QStringLiteral("ALL"), kBrand))),
         "A valid branch is required to load menu items."},
        {"snapshot through the facade without a branch",
         [](Api &, QString t) -> QCoro::Task<void> { auto call = MenuApiHandler::instance().fetchMenuItemsSnapshot(t, scope(std::nullopt, kBrand), false); co_await std::move(call); },
         "A valid branch is required to load menu items."},
    };
    // clang-format on
}

// Gives the parts in the order sent, as name:fileName:contentType joined with "|", so one
// comparison covers number, order, names and types. The bytes of the parts are not included;
// sendsRequests() compares the JSON part by itself.
QByteArray partsOf(const FakeBackend::RecordedRequest &r)
{
    QList<QByteArray> out;
    for (const FakeBackend::MultipartPart &p : r.parts)
        out.append(p.name + ':' + p.fileName + ':' + p.contentType);
    return out.join('|');
}

// A facade write, the route it uses and whether a success signals a menu change.
struct FacadeWrite {
    const char *name;
    std::function<QCoro::Task<void>(QString)> call;
    QByteArray method;
    QByteArray path;
    // The status has to be one the call accepts, and a 204 comes with an empty body. The bulk move
    // needs a full confirmation for the right tenant and item, or it would fail after the server
    // had answered.
    FakeBackend::Reply success;
    // False for the item order alone, whose success must leave the catalog revision signals
    // silent.
    bool signalsChange;
};

// The token is taken by value, so it lives in the coroutine's frame while the call is suspended.
// The lambda captures nothing, since captures would belong to the lambda object and not to that
// frame. As in CALL, the inner task is created in its own statement.
#define FACADE(expr) [](QString t) -> QCoro::Task<void> { auto call = expr; co_await std::move(call); }

// One valid write per facade method, with arguments that pass the local checks so that the request
// is really sent. The bulk move reports 0 moved and 1 unchanged and must still signal: what counts
// is the confirmed success, not whether something moved.
QList<FacadeWrite> facadeWrites()
{
    const QByteArray cat = "/api/v1/menu/categories/" + CAT;
    const QByteArray item = "/api/v1/menu/items/" + A;
    // clang-format off
    return {
        {"create category", FACADE(CategoryApiHandler::instance().createCategory(t, createInput("Tea", "{}", "", 0, false, QString(), false))),
         "POST", "/api/v1/menu/categories", FakeBackend::json(201, "{}"), true},
        {"update category", FACADE(CategoryApiHandler::instance().updateCategory(t, updateInput(std::nullopt, std::nullopt, "{}", false, false))),
         "PUT", cat, FakeBackend::json(200, "{}"), true},
        {"category discount", FACADE(CategoryApiHandler::instance().updateCategoryDiscount(t, discountInput("TENANT", std::nullopt, 5, "{}"))),
         "PUT", cat + "/discount", FakeBackend::json(200, "{}"), true},
        {"featured category", FACADE(CategoryApiHandler::instance().setCategoryFeatured(t, kCategory, false)),
         "PUT", cat + "/featured", FakeBackend::json(200, "{}"), true},
        {"category order", FACADE(CategoryApiHandler::instance().bulkUpdateCategoryDisplayOrder(t, std::nullopt, names("a"))),
         "PATCH", "/api/v1/menu/categories/display-order/bulk", FakeBackend::json(200, "{}"), true},
        {"delete category", FACADE(CategoryApiHandler::instance().deleteCategory(t, kCategory)), "DELETE", cat, FakeBackend::json(204, ""), true},
        {"save subcategory", FACADE(CategoryApiHandler::instance().saveSubcategory(t, kCategory, obj("{}"), std::nullopt)),
         "POST", cat + "/subcategories", FakeBackend::json(201, "{}"), true},
        {"delete subcategory", FACADE(CategoryApiHandler::instance().deleteSubcategory(t, kCategory, QStringLiteral("s1"))),
         "DELETE", cat + "/subcategories/s1", FakeBackend::json(204, ""), true},
        {"featured item", FACADE(MenuApiHandler::instance().setItemFeatured(t, flag("TENANT", std::nullopt, true))),
         "PUT", item + "/featured", FakeBackend::json(200, "{}"), true},
        {"available item", FACADE(MenuApiHandler::instance().setItemAvailability(t, flag("TENANT", std::nullopt, true))),
         "PUT", item + "/availability", FakeBackend::json(200, "{}"), true},
        {"item order signals nothing", FACADE(MenuApiHandler::instance().replaceCategoryItemDisplayOrder(t, kBranch, kCategory, QStringList(kItemA))),
         "PUT", cat + "/items/display-order", FakeBackend::json(200, "{}"), false},
        {"bulk move", FACADE(MenuApiHandler::instance().bulkMoveItems(t, moveRequest(QStringList(kItemA), kCategory))),
         "PUT", "/api/v1/menu/items/bulk-move", FakeBackend::json(200, moveConfirmation(kTenant.toLatin1(), {A}, 1, 0, 1)), true},
        {"delete item", FACADE(MenuApiHandler::instance().deleteMenuItem(t, kItemA)), "DELETE", item, FakeBackend::json(204, ""), true},
        {"create item", FACADE(MenuApiHandler::instance().createMenuItemMultipart(t, upload(R"({"categoryId":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})", false, "", false))),
         "POST", "/api/v1/menu/items", FakeBackend::json(201, "{}"), true},
        {"update item", FACADE(MenuApiHandler::instance().updateMenuItemMultipart(t, obj("{}"), kItemA)), "PUT", item, FakeBackend::json(200, "{}"), true},
        {"branch override", FACADE(MenuApiHandler::instance().upsertBranchItemOverride(t, overrideInput(kBranch, R"({"price":1})", false))),
         "PUT", "/api/v1/menu/branches/" + BR + "/items/" + A + "/override", FakeBackend::json(200, "{}"), true},
    };
    // clang-format on
}

} // namespace

// Holds the backend for the whole run. The class is defined in a .cpp file and uses Q_OBJECT, so
// the generated .moc has to be included at the end for it to link.
class MenuEndpointsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The backend has to be started before its base URL is read and handed to ApiHandler. If the
    // start fails, QVERIFY ends the function here and Qt Test skips the test functions.
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
        m_token = tokenForTenant(kTenant);
    }
    // Qt Test calls this before each test function and each data row. Routes go as well as
    // requests, so no row can be answered by a reply that an earlier one registered.
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
    }
    // The override is set through a static call and would outlast this object, still naming the
    // address of a backend that is gone.
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    // Rows carry just a position in the table. That works because endpointCases() builds the same
    // list in the same order on each call; the test function has to use the same table.
    void sendsRequests_data()
    {
        QTest::addColumn<int>("index");
        const QList<EndpointCase> cases = endpointCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    // Runs the call once per accepted status and compares the recorded request, then once with a
    // refused status and compares the error. The call is started anew each time, since a task can
    // be awaited just once.
    void sendsRequests()
    {
        QFETCH(int, index);
        const EndpointCase c = endpointCases().at(index);
        Api &api = Api::instance();
        // The route is registered by path alone, while the comparison further down uses the whole
        // target. For "/api/v1/menu/categories?active=false&brandId=..." the part before the
        // question mark is registered, so a wrong query still gets an answer and then fails in the
        // comparison of targets, which shows the difference.
        const qsizetype q = c.target.indexOf('?');
        const QByteArray path = q < 0 ? c.target : c.target.left(q);

        for (int status : c.accepted) {
            // Cleared on each pass, or the second accepted status would find two requests where
            // exactly one is expected.
            m_backend.clearRequests();
            // A 204 reply must not have a body, so the row's reply is used only for the other
            // statuses. Registering the same route again has to replace the reply of the pass
            // before.
            m_backend.on(c.method, path, FakeBackend::json(status, status == 204 ? QByteArray() : c.replyBody));
            // Caught here so that a failure names the status that was refused; with {200, 201} in
            // one row, the row name alone would not tell.
            try {
                runTaskVoid(c.call(api, m_token));
            } catch (const std::exception &e) {
                QFAIL(qPrintable(QStringLiteral("status %1 refused: %2").arg(status).arg(QString::fromUtf8(e.what()))));
            }
            const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
            // Checked before first() is called, which needs a list that isn't empty. It also shows
            // that the call sent neither a retry nor a side request.
            QCOMPARE(sent.size(), 1);
            const FakeBackend::RecordedRequest &r = sent.first();
            QCOMPARE(r.method, c.method);
            QCOMPARE(r.rawTarget, c.target);
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer ") + m_token.toUtf8());
            // For the row without a tenant header, the header must come back empty; for the others
            // it must equal the tenant in the token.
            QCOMPARE(r.header("X-TenantID"), c.tenantHeader ? kTenant.toUtf8() : QByteArray());
            if (c.kind == Kind::multipart) {
                // Only the start is compared, because the boundary after it is not fixed by the
                // row.
                QVERIFY2(r.header("Content-Type").startsWith("multipart/form-data; boundary="), r.header("Content-Type").constData());
                QCOMPARE(partsOf(r), c.parts);
                // Safe to take the first part: the comparison above has shown that the parts
                // match, and the expected list starts with the "data" part. Both sides go through
                // normalised(), so they are compared as JSON and not by their exact text.
                QCOMPARE(normalised(r.parts.first().body), normalised(c.body));
                continue;
            }
            // Applies to GET and DELETE as well: a request without a body must still carry the
            // JSON content type.
            QVERIFY2(r.header("Content-Type").startsWith("application/json"), r.header("Content-Type").constData());
            if (c.body.isEmpty())
                QVERIFY2(r.body.isEmpty(), r.body.constData());
            else
                QCOMPARE(normalised(r.body), normalised(c.body));
        }

        // Any other status fails with the method's own text when the server gives none.
        m_backend.on(c.method, path, FakeBackend::Reply{c.refusedStatus, {{"Content-Type", "text/html"}}, "<html><body>Oops</body></html>"});
        // The HTML reply offers no message to show, so the method's own failure text must appear
        // together with the status. The QFAIL after the call returns from the function, and an
        // exception of another type is not caught and fails the row.
        try {
            runTaskVoid(c.call(api, m_token));
            QFAIL("an unaccepted status passed");
        } catch (const AdminApiException &e) {
            QCOMPARE(e.message(), c.failureText);
            QCOMPARE(e.statusCode(), std::optional<int>(c.refusedStatus));
        }
    }

    void refusesLocally_data()
    {
        QTest::addColumn<int>("index");
        const QList<Refusal> cases = refusals();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    // No route is registered, and the final count of zero proves that the check came before the
    // network: a request sent to an unknown route would also fail, but it would be recorded.
    void refusesLocally()
    {
        QFETCH(int, index);
        const Refusal c = refusals().at(index);
        try {
            runTaskVoid(c.call(Api::instance(), m_token));
            QFAIL("no refusal");
        } catch (const AdminApiException &e) {
            QCOMPARE(e.message(), c.message);
            QCOMPARE(e.statusCode(), c.status);
            // Field errors belong to answers that name single fields; a local refusal must come
            // with its message alone.
            QVERIFY(e.fieldErrors().isEmpty());
        }
        QCOMPARE(m_backend.requests().size(), 0);
    }

    // A 200 whose object lacks "subcategories" must be an error and not an empty list, or a
    // malformed answer would look like a category without children. The error has no status,
    // although the server did answer with 200.
    void subcategoriesNeedTheirList()
    {
        m_backend.on("GET", "/api/v1/menu/categories/c1/subcategories", FakeBackend::json(200, R"({"items":[]})"));
        try {
            runTask(Api::instance().fetchSubcategories(m_token, QStringLiteral("c1"), true));
            QFAIL("a missing list passed");
        } catch (const AdminApiException &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid subcategory response."));
            QCOMPARE(e.statusCode(), std::nullopt);
        }
        // The route was registered without a query, so the flag is checked here on the recorded
        // request.
        QCOMPARE(m_backend.requests().first().query, QByteArray("includeInactive=true"));
    }

    // The request always asks for items A and B, and each row varies the answer. With "requested
    // count differs", 3 = 3 + 0 adds up but only two ids were asked for; with "counts do not add
    // up", 2 is set against 2 + 1. The outcome "format" means a readable answer that does not fit
    // the request, "type" an answer without the needed fields.
    void bulkMoveConfirmation_data()
    {
        QTest::addColumn<QString>("tenantClaim");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome");
        const QByteArray t = kTenant.toLatin1();
        QTest::newRow("matching") << kTenant << moveConfirmation(t, {A, IB}, 2, 1, 1) << "ok";
        QTest::newRow("items in another order") << kTenant << moveConfirmation(t, {IB, A}, 2, 1, 1) << "format";
        QTest::newRow("another tenant") << kTenant << moveConfirmation("t-other", {A, IB}, 2, 2, 0) << "format";
        QTest::newRow("no tenant claim accepts any tenant") << QString() << moveConfirmation("t-other", {A, IB}, 2, 2, 0) << "ok";
        QTest::newRow("requested count differs") << kTenant << moveConfirmation(t, {A, IB}, 3, 3, 0) << "format";
        QTest::newRow("counts do not add up") << kTenant << moveConfirmation(t, {A, IB}, 2, 2, 1) << "format";
        QTest::newRow("an item missing") << kTenant << moveConfirmation(t, {A}, 2, 2, 0) << "format";
        QTest::newRow("malformed") << kTenant << QByteArray(R"({"tenantId":"t-menu"})") << "type";
    }
    // Turns the result of the move into one word, so that success and both kinds of error can be
    // compared in one place. Any other exception is not caught and fails the row.
    void bulkMoveConfirmation()
    {
        QFETCH(QString, tenantClaim);
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        m_backend.on("PUT", "/api/v1/menu/items/bulk-move", FakeBackend::json(200, answer));
        AdminMenuCatalogRefreshService &refresh = AdminMenuCatalogRefreshService::instance();
        // Read before the call because earlier tests have already moved the revision on; only the
        // difference says something about this row.
        const quint64 before = refresh.revision();
        QString got;
        try {
            // Uses a token made for the row's tenant claim and not m_token, since the claim is
            // what the tenant in the answer is held against. An empty claim leaves nothing to
            // compare, so a foreign tenant passes.
            const BulkItemMoveResult r = runTask(MenuApiHandler::instance().bulkMoveItems(tokenForTenant(tenantClaim), moveRequest(QStringList{kItemA, kItemB}, kCategory)));
            got = QStringLiteral("ok");
            QCOMPARE(r.items.size(), 2);
        } catch (const ItemMoveFormatError &e) {
            got = QStringLiteral("format");
            QCOMPARE(e.message(), QStringLiteral("Invalid item move confirmation. Refresh the menu to check placement."));
        } catch (const ItemMoveTypeError &) {
            got = QStringLiteral("type");
        }
        QCOMPARE(got, outcome);
        // An answer that can't be confirmed must not count as a change, even though the server
        // replied with 200: the revision goes up by one for "ok" and stays put for "format" and
        // "type".
        QCOMPARE(refresh.revision(), before + (outcome == QLatin1String("ok") ? 1 : 0));
        // The request goes out in all rows, since the answer is judged only afterwards, so reading
        // the first one is valid here.
        const FakeBackend::RecordedRequest r = m_backend.requests().first();
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("X-TenantID"), QByteArray());
    }

    void facadeSignalsAfterSuccessOnly_data()
    {
        QTest::addColumn<int>("index");
        const QList<FacadeWrite> cases = facadeWrites();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    // Sends the same write twice, first into a 500 and then into its success reply. The spies stay
    // attached over both calls, so the final count of one also rules out a late signal from the
    // failed attempt.
    void facadeSignalsAfterSuccessOnly()
    {
        QFETCH(int, index);
        const FacadeWrite c = facadeWrites().at(index);
        AdminMenuCatalogRefreshService &refresh = AdminMenuCatalogRefreshService::instance();
        QSignalSpy invalidated(&refresh, &AdminMenuCatalogRefreshService::catalogInvalidated);
        QSignalSpy changes(&refresh, &AdminMenuCatalogRefreshService::changes);

        m_backend.on(c.method, c.path, FakeBackend::json(500, R"({"message":"down"})"));
        // The error must reach the caller through the facade and not be swallowed on the way to
        // the signal.
        QVERIFY_THROWS_EXCEPTION(AdminApiException, runTaskVoid(c.call(m_token)));
        QCOMPARE(changes.size(), 0);

        m_backend.on(c.method, c.path, c.success);
        runTaskVoid(c.call(m_token));
        QCOMPARE(changes.size(), c.signalsChange ? 1 : 0);
        // The two signals must come in pairs: open screens told to reload need a cache that has
        // been emptied, and an emptied cache is of little use to screens that are not told.
        QCOMPARE(invalidated.size(), changes.size());
        // One request for each of the two calls, so the failed write was not repeated behind the
        // caller's back.
        QCOMPARE(m_backend.requests().size(), 2);
    }

    // The text " | " splits into two blank ids, which are dropped, leaving nothing to order. The
    // call must then return an empty list without asking the server, and it still signals a
    // change, so callers can't take a signal as proof that a request was made.
    void categoryOrderOfBlankIdsSignalsWithoutRequest()
    {
        QSignalSpy changes(&AdminMenuCatalogRefreshService::instance(), &AdminMenuCatalogRefreshService::changes);
        const QList<bj::object> result = runTask(CategoryApiHandler::instance().bulkUpdateCategoryDisplayOrder(m_token, kBrand, names(" | ")));
        QVERIFY(result.isEmpty());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(m_backend.requests().size(), 0);
    }

    // The cache drops its copies before open screens are told to reload.
    void catalogIsInvalidatedBeforeScreensHear()
    {
        AdminMenuCatalogRefreshService &refresh = AdminMenuCatalogRefreshService::instance();
        QStringList order;
        QMetaObject::Connection a = connect(&refresh, &AdminMenuCatalogRefreshService::catalogInvalidated, this,
                                            [&order](quint64 n) { order.append(QStringLiteral("cache %1").arg(n)); });
        QMetaObject::Connection b = connect(&refresh, &AdminMenuCatalogRefreshService::changes, this,
                                            [&order](quint64 n) { order.append(QStringLiteral("screens %1").arg(n)); });
        // Both signals must carry the new revision, not the old one: if the service stands at 7,
        // the list must read "cache 8" and then "screens 8".
        const quint64 next = refresh.revision() + 1;
        refresh.markChanged();
        // Done before the comparison, because a failed QCOMPARE returns at once. Both lambdas hold
        // a reference to the local list, and the service lives on, so a connection left behind
        // would write to a dead object on the next change.
        disconnect(a);
        disconnect(b);
        QCOMPARE(order, (QStringList{QStringLiteral("cache %1").arg(next), QStringLiteral("screens %1").arg(next)}));
    }

    void facadeItemsFilteredByActive_data()
    {
        QTest::addColumn<int>("active"); // -1: no filter
        QTest::addColumn<QString>("ids");
        QTest::newRow("no filter") << -1 << "a|b|c|d";
        QTest::newRow("active: missing and null count as active") << 1 << "a|c|d";
        QTest::newRow("inactive") << 0 << "b";
    }
    // The backend gives the same four items whatever the filter, so the difference between the
    // rows comes from filtering on the client. An item is left out as inactive only if isActive is
    // really false; "c" has no such key, "d" has null, and both stay with the active ones.
    void facadeItemsFilteredByActive()
    {
        QFETCH(int, active);
        QFETCH(QString, ids);
        m_backend.on("GET", "/api/v1/menu/items/sync",
                     FakeBackend::json(200, R"({"items":[{"id":"a","isActive":true},{"id":"b","isActive":false},{"id":"c"},{"id":"d","isActive":null}]})"));
        // Turns the column into the three states of the filter: -1 gives no value, 1 gives true
        // and 0 gives false. "No filter" has to remain distinct from false, which would return "b"
        // alone.
        const std::optional<bool> filter = active < 0 ? std::nullopt : std::optional<bool>(active == 1);
        const QList<bj::object> items = runTask(MenuApiHandler::instance().fetchMenuItems(m_token, {kBranch, kBrand}, filter));
        QCOMPARE(identities(items), ids);
    }

    // Without a filter, the facade asks for the active and the inactive categories and joins them,
    // active ones first. Here the routes are registered with their query, since the two requests
    // differ in nothing else.
    void facadeCategoriesWithoutFilterMergeBothLists()
    {
        m_backend.on("GET", "/api/v1/menu/categories?active=true&brandId=" + B,
                     FakeBackend::json(200, R"({"categories":[{"id":"a"},{"key":"k"},{"id":"b"}]})"));
        m_backend.on("GET", "/api/v1/menu/categories?active=false&brandId=" + B,
                     FakeBackend::json(200, R"({"categories":[{"id":"c","isActive":false},{"id":"a","name":"again"}]})"));
        const QList<bj::object> all = runTask(CategoryApiHandler::instance().fetchMenuCategories(m_token, kBrand));
        // The active list gives a, an entry without an id, and b; the inactive one gives c and a
        // second "a". The repeated id takes over the existing place and adds no entry, so four
        // remain. The "?" stands for the entry that has only a "key", which must be kept and not
        // dropped for want of an id.
        QCOMPARE(identities(all), QStringLiteral("a|?|b|c"));
        QVERIFY(all.first().contains("name")); // the later copy of "a", in the first one's place
        // The plain call, given no active argument, must use the active list alone, so "c" is
        // absent although its route is still registered.
        const QList<bj::object> active = runTask(CategoryApiHandler::instance().fetchCategories(m_token, kBrand));
        QCOMPARE(identities(active), QStringLiteral("a|?|b"));
    }

private:
    // Serves the replies and records the requests; one instance for all tests, emptied by init().
    FakeBackend m_backend;
    // Made for kTenant, whose name is expected in the X-TenantID header and in a bulk move answer.
    QString m_token;
};

KORVELIN_TEST(MenuEndpointsTest)

#include "menu_endpoints_test.moc"
