/*
 * Runs the business type endpoints of a real demo back end process through AdminApiService. The
 * process starts once and serves both tests, so changes made by one are seen by the next. Each
 * test logs in for a token and sends its requests through one helper, which turns replies and
 * refusals alike into an Answer that can be compared. The owner's test is one long sequence in
 * which later steps depend on the types created, renamed and deleted before them.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

const QByteArray kTags = "/api/v1/admin/brand-type-tags";
// Seed business types (tools/demo_backend/seed/business_types.json).
const QString kRestaurantType = QStringLiteral("9c4d5e6f-7a8b-4c9d-8e0f-500000000001");
// No brand has this type but one homepage section does, which makes it the case for a type in use
// without brands.
const QString kGroceryType = QStringLiteral("9c4d5e6f-7a8b-4c9d-8e0f-500000000002");

// Outcome of one call, whether it succeeded or was refused. The body stays null after a refusal,
// and the message is filled only then.
struct Answer {
    int status = 0;
    bj::value body;
    QString message;
};

} // namespace

// The demo back end's business types: the owner's whole round of changes, the counts that
// follow the brands, and who may read and write.
class BusinessTypesDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void ownerManagesTheCatalog();
    void managersReadAndOthersAreRefused();

private:
    QString tokenOf(const QString &user);
    Answer call(const QString &token, const QString &method, ApiPath path, std::optional<bj::value> body = {},
                std::optional<FormQuery> query = {});

    // Shared by all tests of this class, which is why the owner's test deletes the type it adds.
    DemoBackendProcess m_backend;
};

// Starts the back end and points the API layer at it. An empty URL means the start failed, and the
// check then returns before any setting is changed.
void BusinessTypesDemoTest::initTestCase()
{
    const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                        {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
    QVERIFY2(!url.isEmpty(), "the demo back end did not start");
    ApiHandler::setBaseUrlForTesting(QUrl(url));
    ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
    AdminApiService::instance().resetForTesting();
}

// The overrides are static and outlive this object. Left in place, they would send later requests
// to a process that has stopped.
void BusinessTypesDemoTest::cleanupTestCase()
{
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    m_backend.stop();
}

// Logs in afresh on every call. The password is derived from the user name, so a seeded user's
// name is all a test has to pass.
QString BusinessTypesDemoTest::tokenOf(const QString &user)
{
    StaffLoginRequest request{user, QStringLiteral("demo-") + user, std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request))).accessToken;
}

// Sends one request and waits for its result. The service reports a refusal by throwing, which is
// caught here so that tests can compare a 403 or 409 like any other status.
Answer BusinessTypesDemoTest::call(const QString &token, const QString &method, ApiPath path,
                                   std::optional<bj::value> body, std::optional<FormQuery> query)
{
    AuthenticatedJsonRequest request;
    request.accessToken = token;
    request.method = method;
    request.path = std::move(path);
    request.body = std::move(body);
    request.query = std::move(query);
    request.successStatuses = {200, 201, 204};
    Answer answer;
    try {
        const std::optional<bj::value> value = runTask(AdminApiService::instance().sendAuthenticatedJson(request));
        // The service returns only the body, so the success status is worked out: a POST counts as
        // 201, a reply with a body as 200 and one without as 204. Only a refusal brings its own
        // status, in the exception.
        answer.status = method == u"POST" ? 201 : (value ? 200 : 204);
        // A reply without a body becomes a JSON null, on which as_object() throws.
        answer.body = value.value_or(bj::value());
    } catch (const AdminApiException &e) {
        // An error that carries no HTTP status becomes -1, which matches none of the expected
        // values.
        answer.status = e.statusCode().value_or(-1);
        answer.message = e.message();
    }
    return answer;
}

void BusinessTypesDemoTest::ownerManagesTheCatalog()
{
    const QString owner = tokenOf(QStringLiteral("owner"));
    // Finds a type by its code and returns a copy. A missing code gives an empty object, so
    // empty() tells that a type is not listed.
    const auto find = [](const bj::value &catalog, const QString &code) -> bj::object {
        for (const bj::value &tag : catalog.as_object().at("tags").as_array()) {
            if (qstr(tag.as_object().at("code").as_string()) == code)
                return tag.as_object();
        }
        return {};
    };

    Answer list = call(owner, QStringLiteral("GET"), ApiPath(kTags));
    QCOMPARE(list.status, 200);
    // The seed holds three types: restaurant, grocery and an archived bakery. The counts further
    // down build on this number.
    QCOMPARE(list.body.as_object().at("tags").as_array().size(), std::size_t(3));
    const bj::object restaurant = find(list.body, QStringLiteral("RESTAURANT"));
    QCOMPARE(restaurant.at("activeBrandCount").as_int64(), 2);
    QCOMPARE(restaurant.at("totalBrandCount").as_int64(), 2);
    // Section counts follow the homepage sections (home_sections.json): two filter by
    // restaurants, one by groceries.
    QCOMPARE(restaurant.at("sectionCount").as_int64(), 2);
    QCOMPARE(find(list.body, QStringLiteral("GROCERY")).at("sectionCount").as_int64(), 1);
    QCOMPARE(find(list.body, QStringLiteral("GROCERY")).at("totalBrandCount").as_int64(), 0);
    QCOMPARE(find(list.body, QStringLiteral("BAKERY")).at("isActive").as_bool(), false);

    // Add without a code: derived from the name.
    bj::object add{{"name", "Fast food"}, {"isActive", true}};
    // The body is copied from add, which stays intact to be sent a second time below.
    const Answer added = call(owner, QStringLiteral("POST"), ApiPath(kTags), bj::value(add));
    QCOMPARE(added.status, 201);
    QCOMPARE(qstr(added.body.as_object().at("code").as_string()), QStringLiteral("FAST_FOOD"));
    const QString id = qstr(added.body.as_object().at("id").as_string());
    // The same name leads to the same code, FAST_FOOD, which is now taken, so the repeat is a
    // conflict.
    QCOMPARE(call(owner, QStringLiteral("POST"), ApiPath(kTags), bj::value(add)).status, 409);

    // Rename, archive: gone from the active list; reactivate, delete.
    bj::object rename{{"name", "Quick bites"}, {"isActive", false}};
    // One request changes both the name and the active flag. The type keeps its id, which the
    // later steps use.
    QCOMPARE(qstr(call(owner, QStringLiteral("PUT"), ApiPath(kTags).id(id), bj::value(rename)).body.as_object().at("name").as_string()),
             QStringLiteral("Quick bites"));
    FormQuery activeOnly;
    activeOnly.add(u"active", u"true");
    list = call(owner, QStringLiteral("GET"), ApiPath(kTags), std::nullopt, activeOnly);
    QVERIFY(find(list.body, QStringLiteral("FAST_FOOD")).empty());
    // Four types exist by now. The archived bakery and the type just archived are left out, so two
    // remain.
    QCOMPARE(list.body.as_object().at("tags").as_array().size(), std::size_t(2));
    QCOMPARE(call(owner, QStringLiteral("DELETE"), ApiPath(kTags).id(id)).status, 204);
    // Asking for the deleted id confirms that the type is gone, not merely hidden from a list.
    QCOMPARE(call(owner, QStringLiteral("GET"), ApiPath(kTags).id(id)).status, 404);

    // A used type stays; its brands come with the checked fields.
    const Answer refused = call(owner, QStringLiteral("DELETE"), ApiPath(kTags).id(kRestaurantType));
    // Two brands have this type, so it cannot be deleted. The message has to name the way out,
    // since the status alone does not.
    QCOMPARE(refused.status, 409);
    QVERIFY(refused.message.contains(QStringLiteral("Archive it instead")));
    // A type only a section uses is in use as well.
    QCOMPARE(call(owner, QStringLiteral("DELETE"), ApiPath(kTags).id(kGroceryType)).status, 409);
    const Answer brands = call(owner, QStringLiteral("GET"), ApiPath(kTags).id(kRestaurantType).lit("brands"),
                               std::nullopt, activeOnly);
    QCOMPARE(qstr(brands.body.as_object().at("tenantId").as_string()), kDemoTenant);
    QCOMPARE(qstr(brands.body.as_object().at("tag").as_object().at("id").as_string()), kRestaurantType);
    QCOMPARE(brands.body.as_object().at("active").as_bool(), true);
    // The same two brands that activeBrandCount reported at the start.
    QCOMPARE(brands.body.as_object().at("brands").as_array().size(), std::size_t(2));
}

// Managers may read the list and single types but not delete, while dispatchers may not even read
// the list.
void BusinessTypesDemoTest::managersReadAndOthersAreRefused()
{
    const QString manager = tokenOf(QStringLiteral("manager"));
    QCOMPARE(call(manager, QStringLiteral("GET"), ApiPath(kTags)).status, 200);
    QCOMPARE(call(manager, QStringLiteral("GET"), ApiPath(kTags).id(kGroceryType)).status, 200);
    // The owner gets 409 for deleting this same type, so 403 shows that the role is checked before
    // the use.
    QCOMPARE(call(manager, QStringLiteral("DELETE"), ApiPath(kTags).id(kGroceryType)).status, 403);
    const QString dispatcher = tokenOf(QStringLiteral("dispatcher"));
    QCOMPARE(call(dispatcher, QStringLiteral("GET"), ApiPath(kTags)).status, 403);
}

#include "business_types_demo_test.moc"
KORVELIN_TEST(BusinessTypesDemoTest)
