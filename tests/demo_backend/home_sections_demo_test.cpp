/*
 * Takes the marketplace homepage settings of a demo back end through one round of changes: a
 * section's brand order, the default settings and branch visibility. The call helper reduces each
 * reply to a status and a JSON object, and maps API exceptions to their status. The steps form a
 * chain: the first read of the brand order supplies the updatedAt that a later save must send
 * back, and the reset undoes that save. The manager's requests are there to be refused.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

const QByteArray kHomeSectionsPath = "/api/v1/admin/marketplace/home-sections";
// Seed (tools/demo_backend/seed/home_sections.json, brands.json).
const QString kDinnerSection = QStringLiteral("4b7e1a20-3c5d-4f6e-9a8b-700000000001");
const QString kCopperPot = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kLantern = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");

// The body stays empty on a refusal or when the reply is not an object, so reading a field with
// at() then throws instead of giving a default.
struct HomeAnswer {
    int status = 0;
    bj::object body;
};

// Keeps the order of the reply, which is the very thing the callers compare. A reply of another
// shape throws.
QStringList homeBrandIds(const bj::object &order)
{
    QStringList ids;
    for (const bj::value &entry : order.at("brands").as_array())
        ids << qstr(entry.as_object().at("brand").as_object().at("id").as_string());
    return ids;
}

} // namespace

// The demo's homepage sections and branch visibility: the owner's round of changes, the
// version check of a section's brand order, and nobody else allowed in.
class HomeSectionsDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void ownerArrangesTheHomePage();

private:
    HomeAnswer call(const QString &token, const QString &method, ApiPath path, std::optional<bj::value> body = {});

    DemoBackendProcess m_backend;
};

void HomeSectionsDemoTest::initTestCase()
{
    const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                        {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
    QVERIFY2(!url.isEmpty(), "the demo back end did not start");
    ApiHandler::setBaseUrlForTesting(QUrl(url));
    ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
    AdminApiService::instance().resetForTesting();
}

void HomeSectionsDemoTest::cleanupTestCase()
{
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    m_backend.stop();
}

HomeAnswer HomeSectionsDemoTest::call(const QString &token, const QString &method, ApiPath path, std::optional<bj::value> body)
{
    AuthenticatedJsonRequest request;
    request.accessToken = token;
    request.method = method;
    request.path = std::move(path);
    request.body = std::move(body);
    // Reads, saves and deletes share this helper, so replies with and without content count as
    // success.
    request.successStatuses = {200, 201, 204};
    HomeAnswer answer;
    try {
        const std::optional<bj::value> value = runTask(AdminApiService::instance().sendAuthenticatedJson(request));
        // The exact success code is not kept: a 201 with content is recorded as 200, and a reply
        // without content as 204.
        answer.status = value ? 200 : 204;
        if (value && value->is_object())
            answer.body = value->as_object();
    } catch (const AdminApiException &e) {
        answer.status = e.statusCode().value_or(-1);
    }
    return answer;
}

void HomeSectionsDemoTest::ownerArrangesTheHomePage()
{
    const auto tokenOf = [](const QString &user) {
        StaffLoginRequest login{user, QStringLiteral("demo-") + user, std::nullopt};
        return runTask(AdminApiService::instance().login(std::move(login))).accessToken;
    };
    const QString owner = tokenOf(QStringLiteral("owner"));
    const QString manager = tokenOf(QStringLiteral("manager"));
    const ApiPath base(kHomeSectionsPath);

    QCOMPARE(call(owner, QStringLiteral("GET"), base).body.at("sections").as_array().size(), std::size_t(3));
    QCOMPARE(call(manager, QStringLiteral("GET"), base).status, 403);

    // The seeded custom order, a stale save refused, a current one kept, then the reset.
    const ApiPath brands = ApiPath(kHomeSectionsPath).id(kDinnerSection).lit("brands");
    // Kept for the whole sequence, since its updatedAt is both the version to send with the save
    // and the value the saved one is compared with.
    const HomeAnswer order = call(owner, QStringLiteral("GET"), brands);
    QCOMPARE(homeBrandIds(order.body), (QStringList{kLantern, kCopperPot}));
    QVERIFY(order.body.at("hasCustomOrder").as_bool());
    // Reverses the seeded order, so a save that took effect can be told from one that did not.
    // "stale" does not match the section's updatedAt, hence the 409.
    bj::object save{{"brandIds", bj::array{jstr(kCopperPot), jstr(kLantern)}}, {"expectedUpdatedAt", "stale"}};
    QCOMPARE(call(owner, QStringLiteral("PUT"), ApiPath(kHomeSectionsPath).id(kDinnerSection).lit("brands").lit("order"), bj::value(save)).status,
             409);
    // Only the version changes; the brand ids are those just refused, so the 409 came from the
    // version and not from the list.
    save["expectedUpdatedAt"] = order.body.at("updatedAt");
    const HomeAnswer saved = call(owner, QStringLiteral("PUT"), ApiPath(kHomeSectionsPath).id(kDinnerSection).lit("brands").lit("order"),
                                  bj::value(save));
    QCOMPARE(homeBrandIds(saved.body), (QStringList{kCopperPot, kLantern}));
    // A save has to yield a new updatedAt, or a second editor holding the old one could overwrite
    // this order unnoticed.
    QVERIFY(saved.body.at("updatedAt") != order.body.at("updatedAt"));
    const HomeAnswer reset = call(owner, QStringLiteral("DELETE"), ApiPath(kHomeSectionsPath).id(kDinnerSection).lit("brands").lit("order"));
    // This flag is what proves the reset, because the global order checked next happens to equal
    // the custom one just saved.
    QVERIFY(!reset.body.at("hasCustomOrder").as_bool());
    QCOMPARE(homeBrandIds(reset.body), (QStringList{kCopperPot, kLantern})); // the global order

    // Defaults: a limit on "All brands" refused; a partial update answered whole.
    const ApiPath defaults = ApiPath(kHomeSectionsPath).lit("default-settings");
    // A limit of 5 is refused for this section, while the next request sets 20 on another section
    // and goes through.
    bj::object bad{{"sections", bj::array{bj::object{{"code", "ALL_BRANDS"}, {"isActive", true}, {"brandLimit", 5}}}}};
    QCOMPARE(call(owner, QStringLiteral("PUT"), defaults, bj::value(bad)).status, 400);
    bj::object partial{{"sections", bj::array{bj::object{{"code", "TOP_BRANDS"}, {"isActive", false}, {"brandLimit", 20}}}}};
    const HomeAnswer merged = call(owner, QStringLiteral("PUT"), defaults, bj::value(partial));
    // One section was sent and four come back, so the sections left out of the request are still
    // part of the answer.
    QCOMPARE(merged.body.at("sections").as_array().size(), std::size_t(4));

    // Visibility: saved, and reported in the tenant's capabilities.
    const ApiPath visibility("/api/v1/admin/marketplace/branch-visibility-settings");
    QCOMPARE(call(manager, QStringLiteral("GET"), visibility).status, 403);
    bj::object settings{{"radiusDisplayMode", "DEFAULT_BRAND_ONLY"}, {"showTooFarBranches", false}};
    QCOMPARE(call(owner, QStringLiteral("PUT"), visibility, bj::value(settings)).status, 200);
    // Read from a different endpoint than the one written to, so the check covers the path from
    // the saved settings to the capabilities.
    const HomeAnswer caps = call(owner, QStringLiteral("GET"), ApiPath("/api/v1/menu/tenant-capabilities"));
    QCOMPARE(qstr(caps.body.at("marketplaceRadiusDisplayMode").as_string()), QStringLiteral("DEFAULT_BRAND_ONLY"));
    QCOMPARE(caps.body.at("marketplaceShowTooFarBranches").as_bool(), false);
}

KORVELIN_TEST(HomeSectionsDemoTest)
#include "home_sections_demo_test.moc"
