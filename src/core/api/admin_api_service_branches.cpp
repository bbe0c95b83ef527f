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
    // The order of the keys is their priority. Missing and null keys are passed over, and the
    // first key holding a real value decides the result. With keys content, brands, items and an
    // answer {"content": null, "brands": [...]}, the loop skips content and returns the brands.
    for (std::string_view key : keys) {
        const bj::value *v = answer.if_contains(key);
        if (!v || v->is_null())
            continue;
        if (const bj::array *list = v->if_array())
            return objectsOf(*list);
        // A value of another type ends the search instead of moving on to the next key:
        // {"content": "x", "brands": [...]} gives an empty list, not the brands.
        return {};
    }
    // The caller gets the same empty list as for an empty array, so an answer whose list sits
    // under an unexpected key looks like "nothing there" and raises no error. Use this helper only
    // where that reading is acceptable; fetchBranchAssignments does its own check instead.
    return {};
}

// This is the lenient way to treat a brand id: one that is no UUID widens the request and does not
// fail. checkedBrandUuid is the strict counterpart, for calls where the id is part of the path and
// cannot be left out.
std::optional<FormQuery> brandFilter(const std::optional<QString> &brandId)
{
    const std::optional<QString> uuid = UuidHelper::uuidOrNull(brandId);
    if (!uuid)
        return std::nullopt;
    // The query carries the value that uuidOrNull handed back, not the caller's own string.
    FormQuery query;
    query.add(u"brandId", *uuid);
    return query;
}

// Three states come out of this: no value gives no query at all, true gives active=true and false
// gives active=false.
std::optional<FormQuery> activeFilter(std::optional<bool> active)
{
    // This tests whether a choice was made, not what it is. A contained false has to get past this
    // line, or "inactive only" would turn into "no filter".
    if (!active)
        return std::nullopt;
    FormQuery query;
    query.add(u"active", *active ? u"true" : u"false");
    return query;
}

// Callers use the returned string for the path, not their own argument. They are coroutines, so
// the exception reaches their caller when the task is awaited, before any request has been sent.
QString checkedBrandUuid(const QString &brandId)
{
    const std::optional<QString> uuid = UuidHelper::uuidOrNull(QStringView(brandId));
    if (!uuid)
        throw AdminApiException(QStringLiteral("Brand id must be a valid UUID."));
    return *uuid;
}

} // namespace

// ---- Branches --------------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminBranchEndpoints::fetchBranches(QString accessToken,
                                                                   std::optional<QString> brandId)
{
    // Parameters of these coroutines are taken by value on purpose of lifetime: they are kept in
    // the coroutine frame and survive the suspension at co_await. A reference parameter could
    // dangle once the caller has moved on.
    const EndpointRequest request{.path = ApiPath("/api/v1/menu/branches"),
                                  .query = brandFilter(brandId),
                                  .what = QStringLiteral("Loading branches"),
                                  .failureText = QStringLiteral("Failed to load branches.")};
    // The request is a named local, so it lives in the coroutine frame until send has finished,
    // even if send only refers to it.
    const HttpResponse response = co_await send(accessToken, request);
    // The object from jsonOrThrow is a temporary that lasts until the end of this statement, which
    // is long enough because listFrom returns its own list and no pointer into the object.
    co_return listFrom(jsonOrThrow(response), {"content"});
}

QCoro::Task<QList<bj::object>> AdminBranchEndpoints::fetchAccessibleBranches(QString accessToken,
                                                                             std::optional<QString> brandId)
{
    const EndpointRequest request{.path = ApiPath("/api/v1/menu/branches/me"),
                                  .query = brandFilter(brandId),
                                  .what = QStringLiteral("Loading accessible branches"),
                                  .failureText = QStringLiteral("Failed to load accessible branches.")};
    const HttpResponse response = co_await send(accessToken, request);
    // The flow is that of fetchBranches, but this endpoint puts its list under "branches". Looking
    // for "content" here would give an empty list without any error.
    co_return listFrom(jsonOrThrow(response), {"branches"});
}

QCoro::Task<bj::object> AdminBranchEndpoints::saveBusinessBranch(QString accessToken,
                                                                 std::optional<QString> branchId,
                                                                 bj::object branch)
{
    // The tenant comes from the token; a body that named another one must not reach the server.
    branch.erase("tenantId");
    // Whether branchId holds a value decides both verb and path, and the two must change together:
    // PUT goes to the single branch, POST to the collection. An optional holding an empty string
    // still counts as an update, so pass nullopt to create. The branch map is moved into the
    // request here and must not be read afterwards.
    const EndpointRequest request{.method = branchId ? "PUT" : "POST",
                                  .path = branchId ? ApiPath("/api/v1/menu/branches").id(*branchId)
                                                   : ApiPath("/api/v1/menu/branches"),
                                  .body = bj::value(std::move(branch)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Saving branch"),
                                  .failureText = QStringLiteral("Unable to save business branch.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminBranchEndpoints::fetchBranchAssignments(QString accessToken,
                                                                            QString branchId)
{
    // Ids are appended with id and fixed words with lit. For a branch id of b1 the path becomes
    // /api/v1/menu/branches/b1/assignments.
    const EndpointRequest request{.path = ApiPath("/api/v1/menu/branches").id(branchId).lit("assignments"),
                                  .what = QStringLiteral("Loading branch assignments"),
                                  .failureText = QStringLiteral("Unable to load branch assignments.")};
    const HttpResponse response = co_await send(accessToken, request);
    // The parsed answer needs a name of its own, because the pointer taken from it on the next
    // line refers to its contents and is still used in the return statement.
    const bj::object answer = jsonOrThrow(response);
    const bj::value *assignments = answer.if_contains("assignments");
    // A missing key gives a null pointer, and a JSON null is not an array, so both end in the
    // exception. Unlike with listFrom, a caller can therefore tell "no assignments" from an answer
    // of the wrong shape.
    if (!assignments || !assignments->is_array())
        throw AdminApiException(QStringLiteral("Invalid branch assignments."));
    co_return objectsOf(assignments->get_array());
}

QCoro::Task<void> AdminBranchEndpoints::removeBranchAssignment(QString accessToken, QString branchId,
                                                               QString userId)
{
    // Only 204 is listed as accepted, while removeRestaurantBrandAssignment lists 200 as well.
    // Both ids are plain strings, so swapped arguments would compile; the branch comes first.
    const EndpointRequest request{.method = "DELETE",
                                  .path = ApiPath("/api/v1/menu/branches").id(branchId).lit("assignments").id(userId),
                                  .accepted = {204},
                                  .what = QStringLiteral("Removing branch assignment"),
                                  .failureText = QStringLiteral("Unable to remove the branch assignment.")};
    // The response is dropped and the task carries no value, so a failure can reach the caller
    // only as an exception.
    co_await send(accessToken, request);
}

// ---- Restaurant brands -------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminBranchEndpoints::fetchRestaurantBrands(QString accessToken, bool active)
{
    // The plain bool turns into an optional that holds a value, so the filter is sent on every
    // call: active=true by default, active=false when asked. This method cannot ask for both kinds
    // at once.
    const EndpointRequest request{.path = ApiPath("/api/v1/menu/brands"),
                                  .query = activeFilter(active),
                                  .what = QStringLiteral("Loading restaurant brands"),
                                  .failureText = QStringLiteral("Failed to load restaurant brands.")};
    const HttpResponse response = co_await send(accessToken, request);
    // An empty array under "content" is a valid result and stops the search; "brands" and "items"
    // are tried only when the keys before them are missing or null.
    co_return listFrom(jsonOrThrow(response), {"content", "brands", "items"});
}

namespace {

// Brand writes go as JSON without a logo and as an upload with one, same verb and path.
std::optional<QList<UploadPart>> brandLogoUpload(const std::optional<QByteArray> &logoBytes)
{
    // An optional that holds zero bytes is treated like no logo, so an empty selection does not
    // turn the write into an upload with an empty part.
    if (!logoBytes || logoBytes->isEmpty())
        return std::nullopt;
    // The content type is derived from this fixed name and not from the bytes, so callers have to
    // hand in image data that fits a .png name.
    const QString logoName = QStringLiteral("brand-logo.png");
    return QList<UploadPart>{{"logo", *logoBytes, logoName, AdminApiService::multipartContentTypeForFileName(logoName)}};
}

} // namespace

QCoro::Task<bj::object> AdminBranchEndpoints::createRestaurantBrand(QString accessToken, bj::object brand,
                                                                    std::optional<QByteArray> logoBytes)
{
    // Nulls are stripped before the name is looked up, so a name of null is handled like a missing
    // one.
    bj::object body = stripNullJsonMap(brand);
    const bj::value *name = body.if_contains("name");
    // The trimming serves the test only: "   " is refused, while " Cafe " passes and is sent with
    // its spaces. The check has to stay ahead of the move of body below, because name points into
    // it.
    if (jsonread::text(name).trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Brand name is required."));
    // The body is filled with or without a logo, and only the upload field differs between the two
    // forms. Designated initializers must follow the order in which EndpointRequest declares its
    // fields, so keep the order when adding one.
    const EndpointRequest request{.method = "POST",
                                  .path = ApiPath("/api/v1/menu/brands"),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Creating brand"),
                                  .failureText = QStringLiteral("Failed to create restaurant brand."),
                                  .upload = brandLogoUpload(logoBytes)};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminBranchEndpoints::updateRestaurantBrand(QString accessToken, QString brandId,
                                                                    bj::object brand,
                                                                    std::optional<QByteArray> logoBytes,
                                                                    bool removeLogo)
{
    // Stripping means that a null cannot be used to clear a field: {"phone": null} leaves here as
    // {}. Clearing the logo therefore goes through the removeLogo flag.
    bj::object body = stripNullJsonMap(brand);
    const QString uuid = checkedBrandUuid(brandId);
    // The flag is added after the stripping and only when true; with false this method adds no
    // key. It does not exclude logo bytes: if both are given, both are sent.
    if (removeLogo)
        body["removeLogo"] = true;
    const EndpointRequest request{.method = "PUT",
                                  .path = ApiPath("/api/v1/menu/brands").id(uuid),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating brand"),
                                  .failureText = QStringLiteral("Failed to update restaurant brand."),
                                  .upload = brandLogoUpload(logoBytes)};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminBranchEndpoints::setDefaultBrand(QString accessToken,
                                                              std::optional<QString> brandId)
{
    bj::object body;
    // The key is written in both cases, since the null itself is the message. Do not pass this
    // body through stripNullJsonMap as the brand writes do, or clearing the default would be sent
    // as an empty object.
    body["defaultBrandId"] = brandId ? jval(*brandId) : bj::value(nullptr);
    const EndpointRequest request{.method = "PUT",
                                  .path = ApiPath("/api/v1/admin/default-brand"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Setting default business"),
                                  .failureText = QStringLiteral("Unable to set default business.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminBranchEndpoints::replaceSocialMediaLinks(QString accessToken,
                                                                      std::optional<QString> brandId,
                                                                      bj::object links)
{
    // The two targets lie under different prefixes: a brand's links under /api/v1/menu, the
    // business profile's under /api/v1/admin. The links map is sent as given, null values
    // included.
    const EndpointRequest request{.method = "PUT",
                                  .path = brandId ? ApiPath("/api/v1/menu/brands").id(*brandId).lit("social-media-links")
                                                  : ApiPath("/api/v1/admin/business-profile/social-media-links"),
                                  .body = bj::value(std::move(links)),
                                  .what = QStringLiteral("Saving social links"),
                                  .failureText = QStringLiteral("Unable to save social links.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminBranchEndpoints::fetchBusinessProfile(QString accessToken)
{
    // Reading the profile uses the /menu prefix, although replaceSocialMediaLinks writes the
    // profile's links under /admin.
    const EndpointRequest request{.path = ApiPath("/api/v1/menu/business-profile"),
                                  .what = QStringLiteral("Loading business profile"),
                                  .failureText = QStringLiteral("Unable to load business profile.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Brand staff accounts and assignments -------------------------------------------------

QCoro::Task<QList<bj::object>> AdminBranchEndpoints::fetchBrandUsers(QString accessToken, QString brandId)
{
    const EndpointRequest request{.path = ApiPath("/api/v1/admin/brands").id(brandId).lit("users"),
                                  .what = QStringLiteral("Loading brand accounts"),
                                  .failureText = QStringLiteral("Unable to load brand accounts.")};
    const HttpResponse response = co_await send(accessToken, request);
    // This endpoint answers with a bare array, so jsonOrThrow, which yields an object, does not
    // fit here. parseJson gives back a value of whatever JSON type arrived, and its type is
    // checked below.
    const std::optional<bj::value> answer = parseJson(response.bodyBytes);
    if (!answer) {
        // Text that is not JSON is reported with the HTTP status of the answer. Valid JSON of the
        // wrong shape, such as {"users": []}, gets the exception below, which carries no status.
        throw AdminApiException(QStringLiteral("Unexpected server response format."),
                                response.statusCode);
    }
    if (!answer->is_array())
        throw AdminApiException(QStringLiteral("Invalid brand account response."));
    co_return objectsOf(answer->get_array());
}

QCoro::Task<bj::object> AdminBranchEndpoints::saveBrandUser(QString accessToken, QStringList branchIds,
                                                            QString brandId, bj::object account,
                                                            std::optional<QString> userId)
{
    // The two cases send different shapes. A create wraps the account as {"user": {...},
    // "branchIds": [...]}; an update puts the account's fields at the top level, and the branchIds
    // argument is ignored.
    bj::object body;
    if (!userId) {
        const QString role = jsonread::text(account.if_contains("role"));
        // The comparison is exact and case-sensitive, so "rider" is refused just like an empty
        // role. A new staff role has to be added here before accounts with it can be created.
        const bool staffRole = role == u"BRANCH_MANAGER" || role == u"DISPATCHER" || role == u"RIDER";
        if (!staffRole)
            throw AdminApiException(
                QStringLiteral("Brand accounts must be a manager, dispatcher, or rider."));
        // An inactive account is created without branch assignments, whatever was ticked.
        const bj::value *isActive = account.if_contains("isActive");
        // Only a JSON false makes the account inactive. A missing key, a null or the string
        // "false" leaves it active, and its branches are sent.
        const bool inactive = isActive && isActive->is_bool() && !isActive->get_bool();
        bj::array ids;
        // For an inactive account the array stays empty, yet "branchIds": [] is still sent. Ids
        // are passed on as they are, without the trimming done in assignRestaurantBrandUsers.
        if (!inactive) {
            for (const QString &id : branchIds)
                ids.push_back(jval(id));
        }
        // The account may be moved only now, because isActive points into it and has been read by
        // this point.
        body["user"] = std::move(account);
        body["branchIds"] = std::move(ids);
    } else {
        // Role and assignments change through their own flows, never through an edit.
        account.erase("role");
        // All fields other than the role are passed on, so an edit can still change isActive.
        body = std::move(account);
    }
    // The shared base is const and is copied before the user id is added, because the path calls
    // extend the object they are called on. For brand b1 and user u1 an update goes to
    // /api/v1/admin/brands/b1/users/u1, a create to the same path without /u1.
    const ApiPath users = ApiPath("/api/v1/admin/brands").id(brandId).lit("users");
    const EndpointRequest request{.method = userId ? "PUT" : "POST",
                                  .path = userId ? ApiPath(users).id(*userId) : users,
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Saving brand account"),
                                  .failureText = QStringLiteral("Unable to save brand account.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<void> AdminBranchEndpoints::deleteBrandUser(QString accessToken, QString brandId, QString userId)
{
    // Brand and user id are both strings and are not checked here, so the compiler will not notice
    // swapped arguments: the brand comes first, then the user.
    const EndpointRequest request{.method = "DELETE",
                                  .path = ApiPath("/api/v1/admin/brands").id(brandId).lit("users").id(userId),
                                  .accepted = {204},
                                  .what = QStringLiteral("Deleting brand account"),
                                  .failureText = QStringLiteral("Unable to delete this account.")};
    co_await send(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminBranchEndpoints::fetchRestaurantBrandAssignments(QString accessToken,
                                                                                     QString brandId)
{
    // A bad brand id stops the call here. fetchBrandUsers, by contrast, puts its brand id into the
    // path without this check.
    const QString uuid = checkedBrandUuid(brandId);
    const EndpointRequest request{.path = ApiPath("/api/v1/menu/brands").id(uuid).lit("assignments"),
                                  .what = QStringLiteral("Loading brand users"),
                                  .failureText = QStringLiteral("Failed to load restaurant brand users.")};
    const HttpResponse response = co_await send(accessToken, request);
    co_return listFrom(jsonOrThrow(response), {"content", "assignments", "users"});
}

QCoro::Task<bj::object> AdminBranchEndpoints::assignRestaurantBrandUsers(QString accessToken,
                                                                         QString brandId,
                                                                         QString assignmentKind,
                                                                         QStringList userIds)
{
    // The brand is checked before the selection, so when both are wrong the caller sees the
    // message about the brand id.
    const QString uuid = checkedBrandUuid(brandId);
    bj::array ids;
    // Blank entries are dropped and the rest trimmed, but duplicates stay: [" u1 ", "", "u1"]
    // becomes ["u1", "u1"].
    for (const QString &id : userIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            ids.push_back(jval(trimmed));
    }
    // The test comes after the filtering, so a list made up only of blanks is refused just like an
    // empty one.
    if (ids.empty())
        throw AdminApiException(QStringLiteral("Select at least one user."));

    // The path is not const because lit appends to it in place, and the branches below rely on
    // that.
    ApiPath path = ApiPath("/api/v1/menu/brands").id(uuid).lit("assignments");
    // Spaces and case do not matter, so " Managers " selects the managers path. An unknown kind is
    // no error: "owner" posts to the plain /assignments path.
    const QString kind = assignmentKind.trimmed().toLower();
    if (kind == u"manager" || kind == u"managers")
        path.lit("managers");
    else if (kind == u"staff")
        path.lit("staff");

    bj::object body;
    body["userIds"] = std::move(ids);
    const EndpointRequest request{.method = "POST",
                                  .path = path,
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Assigning brand users"),
                                  .failureText = QStringLiteral("Failed to assign restaurant brand users.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<void> AdminBranchEndpoints::removeRestaurantBrandAssignment(QString accessToken,
                                                                        QString brandId, QString userId)
{
    // Both ids are parsed before either is judged, so one message covers them both.
    // checkedBrandUuid would throw its own message about the brand alone.
    const std::optional<QString> brandUuid = UuidHelper::uuidOrNull(QStringView(brandId));
    const std::optional<QString> userUuid = UuidHelper::uuidOrNull(QStringView(userId));
    if (!brandUuid || !userUuid)
        throw AdminApiException(QStringLiteral("Brand and user ids must be valid UUIDs."));
    const EndpointRequest request{.method = "DELETE",
                                  .path = ApiPath("/api/v1/menu/brands").id(*brandUuid).lit("assignments").id(*userUuid),
                                  .accepted = {204, 200},
                                  .what = QStringLiteral("Removing brand user"),
                                  .failureText = QStringLiteral("Failed to remove restaurant brand user.")};
    co_await send(accessToken, request);
}

// ---- Business types ----------------------------------------------------------------------

QCoro::Task<bj::object> AdminBranchEndpoints::fetchBrandTypeTags(QString accessToken,
                                                                 std::optional<bool> active)
{
    // The whole answer object goes back to the caller, with no list picked out as the brand and
    // branch lists do. Without a value for active, no filter is sent.
    const EndpointRequest request{.path = ApiPath("/api/v1/admin/brand-type-tags"),
                                  .query = activeFilter(active),
                                  .what = QStringLiteral("Loading business types"),
                                  .failureText = QStringLiteral("Unable to load business types.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminBranchEndpoints::fetchBrandTypeTag(QString accessToken, QString tagId)
{
    const EndpointRequest request{.path = ApiPath("/api/v1/admin/brand-type-tags").id(tagId),
                                  .what = QStringLiteral("Loading business type"),
                                  .failureText = QStringLiteral("Unable to load business type.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminBranchEndpoints::saveBrandTypeTag(QString accessToken, BrandTypeTagInput tag)
{
    bj::object body;
    // The name is sent trimmed but not tested for being empty, unlike the brand name in
    // createRestaurantBrand.
    body["name"] = jval(tag.name.trimmed());
    body["isActive"] = tag.isActive;
    // This one flag steers the code field, the verb, the path and the accepted status. It also
    // guards the dereference of tagId below, which happens only when an id is present.
    const bool create = !tag.tagId;
    if (create) {
        // A missing code and one of spaces only both end up as an empty string here, and the key
        // is then left out rather than sent empty.
        const QString code = tag.code.value_or(QString()).trimmed();
        if (!code.isEmpty())
            body["code"] = jval(code);
    }
    // A create that does not answer 201 did not create anything we can rely on.
    const EndpointRequest request{.method = create ? "POST" : "PUT",
                                  .path = create ? ApiPath("/api/v1/admin/brand-type-tags")
                                                 : ApiPath("/api/v1/admin/brand-type-tags").id(*tag.tagId),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {create ? 201 : 200},
                                  .what = QStringLiteral("Saving business type"),
                                  .failureText = QStringLiteral("Unable to save business type.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<void> AdminBranchEndpoints::deleteBrandTypeTag(QString accessToken, QString tagId)
{
    const EndpointRequest request{.method = "DELETE",
                                  .path = ApiPath("/api/v1/admin/brand-type-tags").id(tagId),
                                  .accepted = {204},
                                  .what = QStringLiteral("Deleting business type"),
                                  .failureText = QStringLiteral("Unable to delete business type.")};
    co_await send(accessToken, request);
}

QCoro::Task<bj::object> AdminBranchEndpoints::fetchTagBrands(QString accessToken, std::optional<bool> active,
                                                             QString tagId)
{
    // With tag t1 and active set to false, this asks for /api/v1/admin/brand-type-tags/t1/brands
    // with active=false. Note that the filter comes before the tag id in the parameters.
    const EndpointRequest request{.path = ApiPath("/api/v1/admin/brand-type-tags").id(tagId).lit("brands"),
                                  .query = activeFilter(active),
                                  .what = QStringLiteral("Loading brands"),
                                  .failureText = QStringLiteral("Unable to load brands.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Tenant capabilities -----------------------------------------------------------------

QCoro::Task<bj::object> AdminBranchEndpoints::fetchTenantCapabilities(QString accessToken)
{
    const EndpointRequest request{.path = ApiPath("/api/v1/menu/tenant-capabilities"),
                                  .what = QStringLiteral("Loading tenant capabilities"),
                                  .failureText = QStringLiteral("Unable to load tenant capabilities.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminBranchEndpoints::fetchOnboardingUsage(QString accessToken,
                                                                   std::optional<QString> brandId)
{
    // The query is built by hand because brandFilter would drop an id that is not a UUID, and the
    // caller would get unfiltered figures without noticing. Here such an id reaches the server,
    // which can judge it. An optional holding an empty string is sent too, so pass nullopt to
    // leave the brand out.
    std::optional<FormQuery> query;
    if (brandId) {
        FormQuery q;
        q.add(u"brandId", *brandId);
        query = q;
    }
    const EndpointRequest request{.path = ApiPath("/api/v1/admin/onboarding-usage"),
                                  .query = query,
                                  .what = QStringLiteral("Loading onboarding usage"),
                                  .failureText = QStringLiteral("Unable to load onboarding usage.")};
    co_return co_await sendForObject(accessToken, request);
}
