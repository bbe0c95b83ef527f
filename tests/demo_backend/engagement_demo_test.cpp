/*
 * Drives three settings endpoints of a demo back end with raw JSON requests: the WhatsApp button,
 * a branch headline and a brand's preparation time. One helper sends each request and turns both
 * replies and API exceptions into a status and a text, so refusals are compared in the same way as
 * successes. The owner and a manager take turns, which shows where their rights differ. Changes
 * last as long as the back end process, so seeded values have to be read before the first write to
 * them.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"

#include <QTest>

namespace {

const QString kEngagementGulberg = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
const QString kEngagementCopperPot = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kEngagementLantern = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");

// A status of 0 means no call was made, and -1 that the call failed without an HTTP status.
struct EngagementAnswer {
    int status = 0;
    QString body; // the reply as JSON text, or the error message
};

} // namespace

// The engagement card's endpoints on the demo back end: who may use them, the checks, and that
// every change sticks.
class EngagementDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void settingsStickAndAreGuarded();

private:
    QString tokenOf(const QString &user);
    EngagementAnswer call(const QString &token, const QString &method, ApiPath path, std::optional<QByteArray> body = {});

    DemoBackendProcess m_backend;
};

void EngagementDemoTest::initTestCase()
{
    const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                        {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
    QVERIFY2(!url.isEmpty(), "the demo back end did not start");
    ApiHandler::setBaseUrlForTesting(QUrl(url));
    ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
    AdminApiService::instance().resetForTesting();
}

void EngagementDemoTest::cleanupTestCase()
{
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    m_backend.stop();
}

// Works only for users whose password is their name behind the fixed prefix.
QString EngagementDemoTest::tokenOf(const QString &user)
{
    StaffLoginRequest request{user, QStringLiteral("demo-") + user, std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request))).accessToken;
}

EngagementAnswer EngagementDemoTest::call(const QString &token, const QString &method, ApiPath path,
                                          std::optional<QByteArray> body)
{
    AuthenticatedJsonRequest request;
    request.accessToken = token;
    request.method = method;
    request.path = std::move(path);
    // Without a body the request's own stays unset, as for the GET calls. A given text must be
    // valid JSON, because the parse result is dereferenced unchecked.
    if (body)
        request.body = *parseJson(*body);
    request.successStatuses = {200};
    EngagementAnswer answer;
    try {
        const std::optional<bj::value> value = runTask(AdminApiService::instance().sendAuthenticatedJson(request));
        // 200 is the one status listed as success, so a call that returns without throwing is
        // recorded as 200.
        answer.status = 200;
        answer.body = value ? QString::fromUtf8(writeJson(*value)) : QString();
    } catch (const AdminApiException &e) {
        // -1 equals none of the expected statuses, so a failure without an HTTP answer cannot pass
        // for a refusal.
        answer.status = e.statusCode().value_or(-1);
        answer.body = e.message();
    }
    return answer;
}

void EngagementDemoTest::settingsStickAndAreGuarded()
{
    const QString owner = tokenOf(QStringLiteral("owner"));
    const QString manager = tokenOf(QStringLiteral("manager"));
    // These lambdas build a new path for each request, because call() takes its path by value and
    // moves it into the request.
    const auto whatsApp = [] { return ApiPath("/api/v1/admin/customer-app-settings/whatsapp-button"); };
    const auto headline = [](const QString &branch) { return ApiPath("/api/v1/admin/branches").id(branch).lit("headline"); };
    const auto brand = [](const QString &id) { return ApiPath("/api/v1/menu/brands").id(id); };
    const auto preparation = [](const QString &id) { return ApiPath("/api/v1/menu/brands").id(id).lit("preparation-time"); };

    // WhatsApp button: the owner's alone; a platform and a number go together.
    QVERIFY(call(owner, QStringLiteral("GET"), whatsApp()).body.contains(QStringLiteral("\"whatsappNumber\":\"+923001112233\"")));
    QCOMPARE(call(manager, QStringLiteral("GET"), whatsApp()).status, 403);
    // Enabled with a number but with both platforms off, which is refused; the next request
    // differs only in showOnMobileApp and is accepted.
    QCOMPARE(call(owner, QStringLiteral("PUT"), whatsApp(), R"({"enabled":true,"showOnWebsite":false,"showOnMobileApp":false,"whatsappNumber":"+923009998877"})").status,
             400);
    QCOMPARE(call(owner, QStringLiteral("PUT"), whatsApp(), R"({"enabled":true,"showOnWebsite":false,"showOnMobileApp":true,"whatsappNumber":"+923009998877"})").status,
             200);
    // Compares the whole text, so the fields, their order and their values must all match what was
    // just saved.
    QCOMPARE(call(owner, QStringLiteral("GET"), whatsApp()).body,
             QStringLiteral(R"({"enabled":true,"showOnWebsite":false,"showOnMobileApp":true,"whatsappNumber":"+923009998877"})"));

    // Headline: the seeded one, its manager may change it, times checked, null once cleared.
    QVERIFY(call(manager, QStringLiteral("GET"), headline(kEngagementGulberg)).body.contains(QStringLiteral("Free delivery")));
    // Start and end are the same instant, so a headline of zero length is refused.
    QCOMPARE(call(manager, QStringLiteral("PUT"), headline(kEngagementGulberg),
                  R"({"text":"Late","startsAt":"2026-05-01T10:00:00.000Z","endsAt":"2026-05-01T10:00:00.000Z"})")
                 .status,
             400);
    // An open start is allowed when an end is given. The blanks around the text are there for the
    // next check.
    QCOMPARE(call(manager, QStringLiteral("PUT"), headline(kEngagementGulberg),
                  R"({"text":" Closed at 8 ","startsAt":null,"endsAt":"2026-05-01T10:00:00.000Z"})")
                 .status,
             200);
    // The quotes right around the text show that it was trimmed: " Closed at 8 " comes back as
    // "Closed at 8".
    QVERIFY(call(owner, QStringLiteral("GET"), headline(kEngagementGulberg)).body.contains(QStringLiteral(R"("headline":{"text":"Closed at 8")")));
    QCOMPARE(call(owner, QStringLiteral("PUT"), headline(kEngagementGulberg), R"({"text":null,"startsAt":null,"endsAt":null})").status, 200);
    // The cleared headline reads as null itself, not as an object with three null fields.
    QVERIFY(call(owner, QStringLiteral("GET"), headline(kEngagementGulberg)).body.contains(QStringLiteral(R"("headline":null)")));

    // Preparation estimate: the brand's manager or the owner; range checked; the brand list carries it.
    QVERIFY(call(manager, QStringLiteral("GET"), brand(kEngagementCopperPot)).body.contains(QStringLiteral(R"("minMinutes":25)")));
    // The same manager who can read the other brand is refused here, so access goes by brand and
    // not by role alone.
    QCOMPARE(call(manager, QStringLiteral("GET"), brand(kEngagementLantern)).status, 403);
    // The minimum of 30 is also used in the accepted request below, so the maximum of 1441 is what
    // gets this one refused.
    QCOMPARE(call(manager, QStringLiteral("PUT"), preparation(kEngagementCopperPot), R"({"standardPreparationTime":{"minMinutes":30,"maxMinutes":1441}})").status,
             400);
    // Equal bounds are valid, so an estimate can be a single figure such as 30 to 30.
    QCOMPARE(call(manager, QStringLiteral("PUT"), preparation(kEngagementCopperPot), R"({"standardPreparationTime":{"minMinutes":30,"maxMinutes":30}})").status,
             200);
    QCOMPARE(call(owner, QStringLiteral("PUT"), preparation(kEngagementLantern), R"({"standardPreparationTime":null})").status, 200);
    // Read through the list endpoint, to show that a value saved on one brand also appears there.
    const QString brands = call(owner, QStringLiteral("GET"), ApiPath("/api/v1/menu/brands")).body;
    QVERIFY(brands.contains(QStringLiteral(R"("standardPreparationTime":{"minMinutes":30,"maxMinutes":30})")));
}

KORVELIN_TEST(EngagementDemoTest)

#include "engagement_demo_test.moc"
