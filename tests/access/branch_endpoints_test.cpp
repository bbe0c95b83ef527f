/*
 * Runs the admin API service's branch, brand, account and business type calls against a fake HTTP
 * backend. Three tables drive it: calls with the exact request they must send, calls that must be
 * refused before anything is sent, and replies with the number of objects they must decode to or
 * the failure they must cause. A _data function passes on only a row index, and the test builds
 * the table again and picks that row. The backend and the service are shared by all tests, so
 * init() clears them before each row. The last test covers logo uploads and their resend after a
 * token refresh.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/branch_api_handler.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

const QString kToken = QStringLiteral("tok-1");
// Both ids are version 4 UUIDs, as the first digit of the third group shows. The refusal table
// uses this same brand id with 6b6e in place of 4b6e, so only the version digit can cause that
// refusal.
const QString kBrand = QStringLiteral("3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23");
const QString kUser = QStringLiteral("a1b2c3d4-e5f6-4a7b-9c8d-0e1f2a3b4c5d");

// Ends the run on a broken fixture, so a typing mistake in a table cannot pass for a failure of
// the service.
bj::object obj(const char *text)
{
    std::optional<bj::value> v = parseJson(QByteArray(text));
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", text);
    return v->get_object();
}

// Rows write id lists as "a|b|c".
QStringList names(const char *joined)
{
    // Splitting an empty text would give a list with one empty entry, so it is handled first.
    // Blank parts are kept on purpose: " u1 |  |u2" gives three entries, which leaves the cleaning
    // of ids to the service under test.
    if (!*joined)
        return {};
    return QString::fromUtf8(joined).split(u'|');
}

// Parsing and writing again evens out spacing, so two bodies can be compared by content. A body
// that is not JSON comes back marked, and the failed comparison then shows what was really sent.
QByteArray normalised(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    return v ? writeJson(*v) : QByteArray("<not JSON: ") + json + '>';
}

using Call = std::function<QCoro::Task<void>(AdminApiService &)>;

// Rows start the call in a plain lambda and await it here: GCC 12 destroys some temporaries of
// a co_await operand twice, so the arguments are never built inside a coroutine expression.
template<class T>
QCoro::Task<void> discard(QCoro::Task<T> call)
{
    // The result is dropped so that calls with different return types fit the single Call
    // signature. The task is a by-value parameter, so the coroutine frame owns it until it has
    // finished, after the lambda that made it has returned.
    co_await std::move(call);
}

// Reduces a decoded list to its length, which is all that the decoding table compares.
QCoro::Task<qsizetype> countOf(QCoro::Task<QList<bj::object>> call)
{
    const QList<bj::object> items = co_await std::move(call);
    co_return items.size();
}

// One request expectation. The call runs once for each accepted status and once more for the
// refused one, so a row must give the same request every time it is called.
struct EndpointCase {
    const char *name;
    Call call;
    QByteArray method;
    QByteArray target; // raw path and query as they must arrive
    QByteArray body;   // expected JSON body; empty: none
    QList<int> accepted;
    // Many rows use a neighbouring success code here, such as 201 where only 200 is accepted,
    // which would slip through if the service took any 2xx answer.
    int refusedStatus; // a status the method must not accept
    QString failureText;
    // The default suits calls that can read an empty object. Rows whose reader insists on a
    // certain shape, such as a top-level list, bring their own body.
    QByteArray replyBody = "{}";
};

// The targets show how ids and filters are encoded. An id in a path stays one segment, so "b/1?x"
// arrives as b%2F1%3Fx and "t#1" as t%231. A space becomes %20 in a path but + in a query, as "br
// 1" shows in the social links and onboarding usage rows. A branch filter is trimmed, and "ALL" or
// an empty text sends no query at all, while onboarding usage sends its brand as given.
QList<EndpointCase> endpointCases()
{
    // Accepted statuses are set for each call and not by a common rule. Deleting an account, a
    // business type or a branch assignment takes 204 only, but removing a brand assignment takes
    // 200 as well. Creating a business type takes 201 only and updating one takes 200 only,
    // whereas saving a branch or an account takes both for creation and update alike.
    const QByteArray b = kBrand.toLatin1();
    // The bodies show what each call removes or adds. Saving a branch drops tenantId but keeps a
    // null phone. Creating a brand drops nulls at every depth, so {"a":null} becomes {} and
    // [null,"bbq"] becomes ["bbq"]. Social links keep their nulls, and clearing the default brand
    // sends one. A new account that is inactive goes out with no branches, and an edited account
    // loses both role and branches. The code of a business type is sent on creation only, and only
    // if it is not blank.
    const QByteArray u = kUser.toLatin1();
    // clang-format off
    return {
        {"branches, UUID filter trimmed",
         [](AdminApiService &api) { return discard(api.fetchBranches(kToken, QStringLiteral("  ") + kBrand + QStringLiteral(" "))); },
         "GET", "/api/v1/menu/branches?brandId=" + b, {}, {200}, 201, "Failed to load branches."},
        {"branches, scope name means no query",
         [](AdminApiService &api) { return discard(api.fetchBranches(kToken, QStringLiteral("ALL"))); },
         "GET", "/api/v1/menu/branches", {}, {200}, 500, "Failed to load branches."},
        {"branches, empty filter means no query",
         [](AdminApiService &api) { return discard(api.fetchBranches(kToken, QString())); },
         "GET", "/api/v1/menu/branches", {}, {200}, 500, "Failed to load branches."},
        {"accessible branches",
         [](AdminApiService &api) { return discard(api.fetchAccessibleBranches(kToken, kBrand)); },
         "GET", "/api/v1/menu/branches/me?brandId=" + b, {}, {200}, 202, "Failed to load accessible branches."},
        {"accessible branches through the facade",
         [](AdminApiService &) { return discard(BranchApiHandler::instance().fetchAccessibleBranches(kToken)); },
         "GET", "/api/v1/menu/branches/me", {}, {200}, 404, "Failed to load accessible branches."},
        {"branches through the facade",
         [](AdminApiService &) { return discard(BranchApiHandler::instance().fetchBranches(kToken, kBrand)); },
         "GET", "/api/v1/menu/branches?brandId=" + b, {}, {200}, 404, "Failed to load branches."},
        {"create branch drops tenantId",
         [](AdminApiService &api) { return discard(api.saveBusinessBranch(kToken, std::nullopt, obj(R"({"name":"Gulberg","tenantId":"t9","phone":null})"))); },
         "POST", "/api/v1/menu/branches", R"({"name":"Gulberg","phone":null})", {200, 201}, 202, "Unable to save business branch."},
        {"update branch, id one segment",
         [](AdminApiService &api) { return discard(api.saveBusinessBranch(kToken, QStringLiteral("b/1?x"), obj(R"({"tenantId":"t9","name":"DHA"})"))); },
         "PUT", "/api/v1/menu/branches/b%2F1%3Fx", R"({"name":"DHA"})", {200, 201}, 409, "Unable to save business branch."},
        {"branch assignments",
         [](AdminApiService &api) { return discard(api.fetchBranchAssignments(kToken, QStringLiteral("b1"))); },
         "GET", "/api/v1/menu/branches/b1/assignments", {}, {200}, 403, "Unable to load branch assignments.", R"({"assignments":[]})"},
        {"remove branch assignment, 200 refused",
         [](AdminApiService &api) { return discard(api.removeBranchAssignment(kToken, QStringLiteral("b1"), QStringLiteral("u 1"))); },
         "DELETE", "/api/v1/menu/branches/b1/assignments/u%201", {}, {204}, 200, "Unable to remove the branch assignment."},
        {"brands, active by default",
         [](AdminApiService &api) { return discard(api.fetchRestaurantBrands(kToken)); },
         "GET", "/api/v1/menu/brands?active=true", {}, {200}, 401, "Failed to load restaurant brands."},
        {"brands, inactive",
         [](AdminApiService &api) { return discard(api.fetchRestaurantBrands(kToken, false)); },
         "GET", "/api/v1/menu/brands?active=false", {}, {200}, 500, "Failed to load restaurant brands."},
        {"create brand without logo, nulls dropped",
         [](AdminApiService &api) { return discard(api.createRestaurantBrand(kToken, obj(R"({"name":" Tikka ","tagline":null,"tags":[null,"bbq"],"meta":{"a":null}})"))); },
         "POST", "/api/v1/menu/brands", R"({"name":" Tikka ","tags":["bbq"],"meta":{}})", {200, 201}, 202, "Failed to create restaurant brand."},
        {"update brand, trimmed UUID, removeLogo",
         [](AdminApiService &api) { return discard(api.updateRestaurantBrand(kToken, QStringLiteral(" ") + kBrand, obj(R"({"name":"N","logoUrl":null})"), std::nullopt, true)); },
         "PUT", "/api/v1/menu/brands/" + b, R"({"name":"N","removeLogo":true})", {200}, 201, "Failed to update restaurant brand."},
        {"clear default brand",
         [](AdminApiService &api) { return discard(api.setDefaultBrand(kToken, std::nullopt)); },
         "PUT", "/api/v1/admin/default-brand", R"({"defaultBrandId":null})", {200}, 201, "Unable to set default business."},
        {"set default brand",
         [](AdminApiService &api) { return discard(api.setDefaultBrand(kToken, QStringLiteral("br1"))); },
         "PUT", "/api/v1/admin/default-brand", R"({"defaultBrandId":"br1"})", {200}, 500, "Unable to set default business."},
        {"tenant social links keep nulls",
         [](AdminApiService &api) { return discard(api.replaceSocialMediaLinks(kToken, std::nullopt, obj(R"({"facebook":"fb","x":null})"))); },
         "PUT", "/api/v1/admin/business-profile/social-media-links", R"({"facebook":"fb","x":null})", {200}, 201, "Unable to save social links."},
        {"brand social links",
         [](AdminApiService &api) { return discard(api.replaceSocialMediaLinks(kToken, QStringLiteral("br 1"), obj(R"({"instagram":"ig"})"))); },
         "PUT", "/api/v1/menu/brands/br%201/social-media-links", R"({"instagram":"ig"})", {200}, 500, "Unable to save social links."},
        {"business profile",
         [](AdminApiService &api) { return discard(api.fetchBusinessProfile(kToken)); },
         "GET", "/api/v1/menu/business-profile", {}, {200}, 500, "Unable to load business profile."},
        {"brand accounts",
         [](AdminApiService &api) { return discard(api.fetchBrandUsers(kToken, QStringLiteral("br1"))); },
         "GET", "/api/v1/admin/brands/br1/users", {}, {200}, 500, "Unable to load brand accounts.", "[]"},
        {"create brand account with branches",
         [](AdminApiService &api) { return discard(api.saveBrandUser(kToken, names("b1|b2"), QStringLiteral("br1"), obj(R"({"fullName":"Ali","role":"DISPATCHER","isActive":true})"), std::nullopt)); },
         "POST", "/api/v1/admin/brands/br1/users", R"({"user":{"fullName":"Ali","role":"DISPATCHER","isActive":true},"branchIds":["b1","b2"]})", {200, 201}, 202, "Unable to save brand account."},
        {"create inactive brand account sends no branches",
         [](AdminApiService &api) { return discard(api.saveBrandUser(kToken, names("b1"), QStringLiteral("br1"), obj(R"({"role":"RIDER","isActive":false})"), std::nullopt)); },
         "POST", "/api/v1/admin/brands/br1/users", R"({"user":{"role":"RIDER","isActive":false},"branchIds":[]})", {200, 201}, 500, "Unable to save brand account."},
        {"edit brand account drops role and branches",
         [](AdminApiService &api) { return discard(api.saveBrandUser(kToken, names("b1"), QStringLiteral("br1"), obj(R"({"fullName":"Ali","role":"TENANT_OWNER"})"), QStringLiteral("u1"))); },
         "PUT", "/api/v1/admin/brands/br1/users/u1", R"({"fullName":"Ali"})", {200, 201}, 500, "Unable to save brand account."},
        {"delete brand account, 200 refused",
         [](AdminApiService &api) { return discard(api.deleteBrandUser(kToken, QStringLiteral("br1"), QStringLiteral("u1"))); },
         "DELETE", "/api/v1/admin/brands/br1/users/u1", {}, {204}, 200, "Unable to delete this account."},
        {"brand assignments",
         [](AdminApiService &api) { return discard(api.fetchRestaurantBrandAssignments(kToken, kBrand)); },
         "GET", "/api/v1/menu/brands/" + b + "/assignments", {}, {200}, 500, "Failed to load restaurant brand users."},
        {"assign managers, ids cleaned",
         [](AdminApiService &api) { return discard(api.assignRestaurantBrandUsers(kToken, kBrand, QStringLiteral(" Managers "), names(" u1 |  |u2"))); },
         "POST", "/api/v1/menu/brands/" + b + "/assignments/managers", R"({"userIds":["u1","u2"]})", {200, 201}, 202, "Failed to assign restaurant brand users."},
        {"assign staff",
         [](AdminApiService &api) { return discard(api.assignRestaurantBrandUsers(kToken, kBrand, QStringLiteral("STAFF"), names("u3"))); },
         "POST", "/api/v1/menu/brands/" + b + "/assignments/staff", R"({"userIds":["u3"]})", {200, 201}, 500, "Failed to assign restaurant brand users."},
        {"assign other kind, no suffix",
         [](AdminApiService &api) { return discard(api.assignRestaurantBrandUsers(kToken, kBrand, QStringLiteral("owner"), names("u3"))); },
         "POST", "/api/v1/menu/brands/" + b + "/assignments", R"({"userIds":["u3"]})", {200, 201}, 500, "Failed to assign restaurant brand users."},
        {"remove brand assignment accepts 204 and 200",
         [](AdminApiService &api) { return discard(api.removeRestaurantBrandAssignment(kToken, kBrand, kUser)); },
         "DELETE", "/api/v1/menu/brands/" + b + "/assignments/" + u, {}, {204, 200}, 202, "Failed to remove restaurant brand user."},
        {"business types, any state",
         [](AdminApiService &api) { return discard(api.fetchBrandTypeTags(kToken)); },
         "GET", "/api/v1/admin/brand-type-tags", {}, {200}, 500, "Unable to load business types."},
        {"business types, inactive",
         [](AdminApiService &api) { return discard(api.fetchBrandTypeTags(kToken, false)); },
         "GET", "/api/v1/admin/brand-type-tags?active=false", {}, {200}, 500, "Unable to load business types."},
        {"business type",
         [](AdminApiService &api) { return discard(api.fetchBrandTypeTag(kToken, QStringLiteral("t#1"))); },
         "GET", "/api/v1/admin/brand-type-tags/t%231", {}, {200}, 500, "Unable to load business type."},
        {"create business type, 200 refused",
         [](AdminApiService &api) { return discard(api.saveBrandTypeTag(kToken, {QStringLiteral(" PIZ "), true, QStringLiteral(" Pizza "), std::nullopt})); },
         "POST", "/api/v1/admin/brand-type-tags", R"({"name":"Pizza","isActive":true,"code":"PIZ"})", {201}, 200, "Unable to save business type."},
        {"create business type, blank code left out",
         [](AdminApiService &api) { return discard(api.saveBrandTypeTag(kToken, {QStringLiteral("  "), false, QStringLiteral("Pizza"), std::nullopt})); },
         "POST", "/api/v1/admin/brand-type-tags", R"({"name":"Pizza","isActive":false})", {201}, 200, "Unable to save business type."},
        {"update business type never sends code, 201 refused",
         [](AdminApiService &api) { return discard(api.saveBrandTypeTag(kToken, {QStringLiteral("PIZ"), true, QStringLiteral("Pizza"), QStringLiteral("t1")})); },
         "PUT", "/api/v1/admin/brand-type-tags/t1", R"({"name":"Pizza","isActive":true})", {200}, 201, "Unable to save business type."},
        {"delete business type, 200 refused",
         [](AdminApiService &api) { return discard(api.deleteBrandTypeTag(kToken, QStringLiteral("t1"))); },
         "DELETE", "/api/v1/admin/brand-type-tags/t1", {}, {204}, 200, "Unable to delete business type."},
        {"brands of a business type",
         [](AdminApiService &api) { return discard(api.fetchTagBrands(kToken, true, QStringLiteral("t1"))); },
         "GET", "/api/v1/admin/brand-type-tags/t1/brands?active=true", {}, {200}, 500, "Unable to load brands."},
        {"tenant capabilities",
         [](AdminApiService &api) { return discard(api.fetchTenantCapabilities(kToken)); },
         "GET", "/api/v1/menu/tenant-capabilities", {}, {200}, 500, "Unable to load tenant capabilities."},
        {"onboarding usage, brand sent as given",
         [](AdminApiService &api) { return discard(api.fetchOnboardingUsage(kToken, QStringLiteral("br 1"))); },
         "GET", "/api/v1/admin/onboarding-usage?brandId=br+1", {}, {200}, 500, "Unable to load onboarding usage."},
        {"onboarding usage, tenant-wide",
         [](AdminApiService &api) { return discard(api.fetchOnboardingUsage(kToken, std::nullopt)); },
         "GET", "/api/v1/admin/onboarding-usage", {}, {200}, 500, "Unable to load onboarding usage."},
    };
    // clang-format on
}

// Replies are registered by path alone, so "/api/v1/menu/brands?active=true" is registered as
// "/api/v1/menu/brands". The query is not lost to the test, which compares the full target
// separately.
QByteArray pathOf(const QByteArray &target)
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

// A call with bad input and the message it must fail with. No row gives a status, since no server
// takes part.
struct Refusal {
    const char *name;
    Call call;
    QString message;
};

// Id rules depend on the call. Updating a brand and the brand assignment calls demand a UUID, so
// "brand-1", "ALL" and the version 6 id fail. The path ids in the last three rows fail because
// they are empty or are "." and "..", which a URL reads as steps in the path and not as names. The
// user list " |" splits into two blank ids and counts as no user. The blank brand name is tried
// with a logo and the null one without, which covers both ways of sending a brand.
QList<Refusal> refusals()
{
    // clang-format off
    return {
        {"brand name blank",
         [](AdminApiService &api) { return discard(api.createRestaurantBrand(kToken, obj(R"({"name":"  "})"), QByteArray("png"))); },
         "Brand name is required."},
        {"brand name null",
         [](AdminApiService &api) { return discard(api.createRestaurantBrand(kToken, obj(R"({"name":null})"))); },
         "Brand name is required."},
        {"update brand, id not a UUID",
         [](AdminApiService &api) { return discard(api.updateRestaurantBrand(kToken, QStringLiteral("brand-1"), obj(R"({"name":"N"})"))); },
         "Brand id must be a valid UUID."},
        {"brand assignments, id not a UUID",
         [](AdminApiService &api) { return discard(api.fetchRestaurantBrandAssignments(kToken, QStringLiteral("ALL"))); },
         "Brand id must be a valid UUID."},
        {"assign, brand id version 6",
         [](AdminApiService &api) { return discard(api.assignRestaurantBrandUsers(kToken, QStringLiteral("3f2b8c1e-9d4a-6b6e-8f21-0c5d7e9a1b23"), QStringLiteral("staff"), names("u1"))); },
         "Brand id must be a valid UUID."},
        {"assign, all user ids blank",
         [](AdminApiService &api) { return discard(api.assignRestaurantBrandUsers(kToken, kBrand, QStringLiteral("staff"), names(" |"))); },
         "Select at least one user."},
        {"remove brand assignment, user not a UUID",
         [](AdminApiService &api) { return discard(api.removeRestaurantBrandAssignment(kToken, kBrand, QStringLiteral("u1"))); },
         "Brand and user ids must be valid UUIDs."},
        {"create account as owner",
         [](AdminApiService &api) { return discard(api.saveBrandUser(kToken, QStringList(), QStringLiteral("br1"), obj(R"({"role":"TENANT_OWNER"})"), std::nullopt)); },
         "Brand accounts must be a manager, dispatcher, or rider."},
        {"create account without role",
         [](AdminApiService &api) { return discard(api.saveBrandUser(kToken, QStringList(), QStringLiteral("br1"), obj(R"({"fullName":"Ali"})"), std::nullopt)); },
         "Brand accounts must be a manager, dispatcher, or rider."},
        {"path id '..'",
         [](AdminApiService &api) { return discard(api.fetchBranchAssignments(kToken, QStringLiteral(".."))); },
         "Invalid identifier."},
        {"path id empty",
         [](AdminApiService &api) { return discard(api.deleteBrandUser(kToken, QStringLiteral("br1"), QString())); },
         "Invalid identifier."},
        {"path id '.'",
         [](AdminApiService &api) { return discard(api.saveBusinessBranch(kToken, QStringLiteral("."), obj("{}"))); },
         "Invalid identifier."},
    };
    // clang-format on
}

using CountCall = std::function<QCoro::Task<qsizetype>(AdminApiService &)>;

// One reply and what must come of it. The path only decides where the reply is served, since the
// request itself is checked by the other table.
struct DecodeCase {
    const char *name;
    CountCall call;
    QByteArray path;
    QByteArray replyBody;
    qsizetype count; // -1: fails with `failure`
    // Left empty by rows that succeed, because it is read only when count is negative.
    QString failure = {};
};

// A null value under one key gives way to the next, so with content null the brands list is used.
// Entries that are not objects are left out: {"id":"a"}, 3 and {"id":"b"} count as 2. Lists under
// two keys are not added together, so one entry in content beside one in branches gives 1 and not
// 2.
QList<DecodeCase> decodeCases()
{
    // The readers differ in strictness. Brand and branch lists turn missing keys, or a content
    // that is no list, into an empty list. Branch assignments need a list under assignments, so a
    // null or missing one is a failure, and brand accounts need a list at the top level. Text that
    // is not JSON at all fails with a general message instead of the call's own.
    const QByteArray brandAssignments = "/api/v1/menu/brands/" + kBrand.toLatin1() + "/assignments";
    // clang-format off
    return {
        {"brands: null content falls through to brands",
         [](AdminApiService &api) { return countOf(api.fetchRestaurantBrands(kToken)); },
         "/api/v1/menu/brands", R"({"content":null,"brands":[{"id":"a"},3,{"id":"b"}]})", 2},
        {"brands: none of the keys is an empty list",
         [](AdminApiService &api) { return countOf(api.fetchRestaurantBrands(kToken)); },
         "/api/v1/menu/brands", R"({"other":[{"id":"a"}]})", 0},
        {"branches: content not a list",
         [](AdminApiService &api) { return countOf(api.fetchBranches(kToken, std::nullopt)); },
         "/api/v1/menu/branches", R"({"content":{"id":"a"}})", 0},
        {"accessible branches",
         [](AdminApiService &api) { return countOf(api.fetchAccessibleBranches(kToken)); },
         "/api/v1/menu/branches/me", R"({"content":[{}],"branches":[{"id":"b1"}]})", 1},
        {"branch assignments: objects only",
         [](AdminApiService &api) { return countOf(api.fetchBranchAssignments(kToken, QStringLiteral("b1"))); },
         "/api/v1/menu/branches/b1/assignments", R"({"assignments":[{"userId":"u1"},"u2"]})", 1},
        {"branch assignments: null is a shape failure",
         [](AdminApiService &api) { return countOf(api.fetchBranchAssignments(kToken, QStringLiteral("b1"))); },
         "/api/v1/menu/branches/b1/assignments", R"({"assignments":null})", -1, "Invalid branch assignments."},
        {"branch assignments: missing is a shape failure",
         [](AdminApiService &api) { return countOf(api.fetchBranchAssignments(kToken, QStringLiteral("b1"))); },
         "/api/v1/menu/branches/b1/assignments", R"({"content":[]})", -1, "Invalid branch assignments."},
        {"brand accounts: top-level list",
         [](AdminApiService &api) { return countOf(api.fetchBrandUsers(kToken, QStringLiteral("br1"))); },
         "/api/v1/admin/brands/br1/users", R"([{"id":"u1"},null,{"id":"u2"}])", 2},
        {"brand accounts: object is a shape failure",
         [](AdminApiService &api) { return countOf(api.fetchBrandUsers(kToken, QStringLiteral("br1"))); },
         "/api/v1/admin/brands/br1/users", R"({"content":[]})", -1, "Invalid brand account response."},
        {"brand accounts: not JSON",
         [](AdminApiService &api) { return countOf(api.fetchBrandUsers(kToken, QStringLiteral("br1"))); },
         "/api/v1/admin/brands/br1/users", "users: none", -1, "Unexpected server response format."},
        {"brand assignments: users after null keys",
         [](AdminApiService &api) { return countOf(api.fetchRestaurantBrandAssignments(kToken, kBrand)); },
         brandAssignments, R"({"content":null,"assignments":null,"users":[{"id":"u"}]})", 1},
    };
    // clang-format on
}

} // namespace

// The base URL and the service instance are shared by the whole process, so this class must put
// back what it changes. initTestCase() points the API at the fake backend, init() clears what the
// previous row left, and cleanupTestCase() withdraws the address again.
class BranchEndpointsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void sendsRequests_data();
    void sendsRequests();
    void refusesLocally_data();
    void refusesLocally();
    void decodesAnswers_data();
    void decodesAnswers();
    void brandLogoGoesAsMultipartAndIsRebuiltOnResend();

private:
    FakeBackend m_backend;
};

void BranchEndpointsTest::initTestCase()
{
    // QVERIFY leaves the function on failure, so the base URL is changed only if the backend is
    // running.
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void BranchEndpointsTest::init()
{
    // Qt Test calls init() before every row. Without the clearing, a reply or a recorded request
    // from an earlier row could satisfy or upset the checks of the next, above all those that
    // count requests.
    m_backend.clearRoutes();
    m_backend.clearRequests();
    AdminApiService::instance().resetForTesting();
}

void BranchEndpointsTest::cleanupTestCase()
{
    AdminApiService::instance().resetForTesting();
    // The backend ends with this object, so its address must not stay in use for tests that run
    // later in the same process.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void BranchEndpointsTest::sendsRequests_data()
{
    // An index is a plain int, which spares declaring the case structs and their std::function
    // members as metatypes.
    QTest::addColumn<int>("index");
    const QList<EndpointCase> cases = endpointCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void BranchEndpointsTest::sendsRequests()
{
    QFETCH(int, index);
    // The table is built anew for each row, so its order and content must not depend on anything
    // that changes between calls, or the index would no longer match the row's name.
    const EndpointCase c = endpointCases().at(index);
    AdminApiService &api = AdminApiService::instance();
    const QByteArray path = pathOf(c.target);

    // Every accepted status gets a full round of its own. Requests are cleared each time so that
    // the count below stays at one, and the reply set for the next status has to take the place of
    // the former one.
    for (int status : c.accepted) {
        m_backend.clearRequests();
        // A 204 answer carries no content, so the row's reply body is left out for it.
        m_backend.on(c.method, path, FakeBackend::json(status, status == 204 ? QByteArray() : c.replyBody));
        try {
            runTaskVoid(c.call(api));
        } catch (const AdminApiException &e) {
            // Without this handler a refused status would leave the test as an uncaught exception;
            // here it becomes a failure that names the status.
            QFAIL(qPrintable(QStringLiteral("status %1 refused: %2").arg(status).arg(e.toString())));
        }
        const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
        // Exactly one request also rules out a hidden retry or a second lookup.
        QCOMPARE(sent.size(), 1);
        const FakeBackend::RecordedRequest &r = sent.first();
        QCOMPARE(r.method, c.method);
        // The target is compared in its encoded form. Once decoded, b%2F1 and b/1 would look the
        // same, and the one-segment rule could not be checked.
        QCOMPARE(r.rawTarget, c.target);
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer ") + kToken.toUtf8());
        // The content type is expected on requests without a body too. startsWith leaves room for
        // a charset after it.
        QVERIFY2(r.header("Content-Type").startsWith("application/json"), r.header("Content-Type").constData());
        if (c.body.isEmpty())
            QVERIFY2(r.body.isEmpty(), r.body.constData());
        else
            QCOMPARE(normalised(r.body), normalised(c.body));
    }

    // Any other status is an error with the method's own text when the server gives none.
    m_backend.on(c.method, path, FakeBackend::Reply{c.refusedStatus, {{"Content-Type", "text/html"}}, "<html><body>Oops</body></html>"});
    // The HTML reply carries no error text the service could use, so the call's own failure text
    // must appear and nothing of the page. The row's last request is this one, with the status the
    // call must not accept.
    try {
        runTaskVoid(c.call(api));
        // The handler below catches AdminApiException only, so it cannot swallow this failure.
        QFAIL("an unaccepted status passed");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.message(), c.failureText);
        // The status has to reach the caller; its absence is what marks a local refusal in
        // refusesLocally.
        QCOMPARE(e.statusCode(), std::optional<int>(c.refusedStatus));
    }
}

void BranchEndpointsTest::refusesLocally_data()
{
    QTest::addColumn<int>("index");
    const QList<Refusal> cases = refusals();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void BranchEndpointsTest::refusesLocally()
{
    QFETCH(int, index);
    const Refusal c = refusals().at(index);
    try {
        // No reply is registered for these rows, since the call should fail before it needs one.
        runTaskVoid(c.call(AdminApiService::instance()));
        QFAIL("no refusal");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.message(), c.message);
        // With no status and no field errors the exception cannot be taken for an answer from the
        // server.
        QCOMPARE(e.statusCode(), std::nullopt);
        QVERIFY(e.fieldErrors().isEmpty());
    }
    // The message alone could also come after a request, so the empty record is what proves that
    // the check came first.
    QCOMPARE(m_backend.requests().size(), 0);
}

void BranchEndpointsTest::decodesAnswers_data()
{
    QTest::addColumn<int>("index");
    const QList<DecodeCase> cases = decodeCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void BranchEndpointsTest::decodesAnswers()
{
    QFETCH(int, index);
    const DecodeCase c = decodeCases().at(index);
    // Every decoding row is a GET answered with 200, so a failure can come only from reading the
    // body and not from the status.
    m_backend.on("GET", c.path, FakeBackend::json(200, c.replyBody));
    // Zero is a real expectation, the empty list, so the test is for zero or more and only
    // negative counts lead to the failure branch.
    if (c.count >= 0) {
        QCOMPARE(runTask(c.call(AdminApiService::instance())), c.count);
        return;
    }
    try {
        runTask(c.call(AdminApiService::instance()));
        QFAIL("the answer was accepted");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.message(), c.failure);
    }
}

void BranchEndpointsTest::brandLogoGoesAsMultipartAndIsRebuiltOnResend()
{
    AdminApiService &api = AdminApiService::instance();
    // The eight bytes of the PNG signature and the ten of "logo-bytes" make 18. The data contains
    // line breaks and a byte above 127, so it would show if the upload altered binary content.
    const QByteArray logo("\x89PNG\r\n\x1a\nlogo-bytes", 18);

    m_backend.on("POST", "/api/v1/menu/brands", FakeBackend::json(201, R"({"id":"new"})"));
    // With a logo the brand goes out as a form and not as a JSON body, but the null slogan must be
    // dropped all the same.
    const bj::object created = runTask(api.createRestaurantBrand(kToken, obj(R"({"name":"Tikka","slogan":null})"), logo));
    QCOMPARE(jsonread::text(created.if_contains("id")), QStringLiteral("new"));

    // A refreshed token makes the transport send again; the upload must be complete both times.
    int refreshes = 0;
    api.setUnauthorizedRefresher([&refreshes](QString) -> QCoro::Task<std::optional<QString>> {
        // Counting shows that one refused request leads to one refresh. The new token differs from
        // the first, so the header of the resent request tells which one was used.
        ++refreshes;
        co_return QStringLiteral("tok-2");
    });
    const QByteArray path = "/api/v1/menu/brands/" + kBrand.toLatin1();
    // The first PUT is answered with 401 and the second with 200, so a single update call should
    // produce two requests and still succeed.
    m_backend.onSequence("PUT", path, {FakeBackend::json(401, "{}"), FakeBackend::json(200, "{}")});
    runTask(api.updateRestaurantBrand(kToken, kBrand, obj(R"({"name":"N"})"), logo, true));
    QCOMPARE(refreshes, 1);

    const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
    // One request from the creation and two from the update. Nothing is cleared between the two
    // calls, so the record holds all three in order.
    QCOMPARE(sent.size(), 3);
    const QByteArray expectedData[] = {R"({"name":"Tikka"})", R"({"name":"N","removeLogo":true})",
                                       R"({"name":"N","removeLogo":true})"};
    const QByteArray expectedToken[] = {"Bearer tok-1", "Bearer tok-1", "Bearer tok-2"};
    // Request 0 is the creation, 1 the refused update and 2 its resend. The last two must match in
    // everything but the token; a resend that reused an upload already read to its end would
    // arrive with missing or empty parts.
    for (int i = 0; i < 3; ++i) {
        const FakeBackend::RecordedRequest &r = sent[i];
        QCOMPARE(r.header("Authorization"), expectedToken[i]);
        QVERIFY2(r.header("Content-Type").startsWith("multipart/form-data"), r.header("Content-Type").constData());
        QCOMPARE(r.parts.size(), 2);
        QCOMPARE(r.parts[0].name, QByteArray("data"));
        // Without a file name the JSON part is an ordinary form field. Only the logo is sent as a
        // file.
        QVERIFY(r.parts[0].fileName.isEmpty());
        QCOMPARE(r.parts[0].contentType, QByteArray("application/json; charset=utf-8"));
        QCOMPARE(normalised(r.parts[0].body), normalised(expectedData[i]));
        QCOMPARE(r.parts[1].name, QByteArray("logo"));
        QCOMPARE(r.parts[1].fileName, QByteArray("brand-logo.png"));
        QCOMPARE(r.parts[1].contentType, QByteArray("image/png"));
        // The logo is compared byte for byte, while the JSON part above is normalised first
        // because its spacing does not matter.
        QCOMPARE(r.parts[1].body, logo);
    }
}

KORVELIN_TEST(BranchEndpointsTest)

#include "branch_endpoints_test.moc"
