/*
 * Runs the analytics service and its controller against a fake backend with a clock moved by hand.
 * The fixture signs a user in and answers the analytics paths with a canned envelope, so it is
 * built before the service or controller that reads the session. A test runs a task to its end and
 * then counts the recorded requests, because a missing or extra request is what shows a refusal, a
 * cache hit or a delayed send. Service tests look at the query sent and the errors raised, while
 * controller tests follow the state, cache and filter across several loads.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "screen_models/advanced_analytics/advanced_analytics_controller.h"
#include "services/admin_session.h"
#include "services/advanced_analytics_service.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// The closing slash matters: endpoint names are appended directly, and endpointsAsked() cuts off
// exactly this length to get back a bare name such as "summary".
const QByteArray kAnalyticsBase = "/api/v1/admin/analytics/advanced/";

// Wraps data, which goes in as raw JSON and so must be a complete object or array, in the meta
// block. The default period runs for 30 days, both ends included. The previous period is fixed
// whatever from and to are: 19:00Z is midnight in Karachi (UTC+5), so it covers 18 October to 16
// November, also 30 days.
QByteArray analyticsAnswer(const QByteArray &tenant, const QByteArray &data,
                           const QByteArray &from = "2026-11-17", const QByteArray &to = "2026-12-16")
{
    return R"({"meta":{"tenantId":")" + tenant + R"(","fromDate":")" + from + R"(","toDate":")" + to
        + R"(","timezone":"Asia/Karachi","currency":"PKR","moneyScale":2,"generatedAt":"2026-12-16T09:00:00Z",)"
          R"("previousFromInclusive":"2026-10-17T19:00:00Z","previousToExclusive":"2026-11-16T19:00:00Z"},"data":)"
        + data + "}";
}

// Gives an empty string when the parameter is absent, so comparing with a non-empty value also
// proves that it was sent.
QString analyticsParam(const FakeBackend::RecordedRequest &request, const QString &name)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(name, QUrl::FullyDecoded);
}

// Every endpoint answers for tenant t-1: objects for object endpoints, one row for list ones.
class AnalyticsFixture : public OrderServicesFixture
{
public:
    // A delay above zero holds each analytics answer back, which lets a test act while its request
    // is still in flight.
    explicit AnalyticsFixture(const QString &role = QStringLiteral("TENANT_OWNER"), int delayMs = 0)
    {
        // Business today in Karachi is 16 December 2026.
        clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
        for (AnalyticsEndpoint endpoint : allAnalyticsEndpoints()) {
            const QByteArray path = kAnalyticsBase + analyticsEndpointPath(endpoint).toUtf8();
            const QByteArray data = analyticsEndpointHasRows(endpoint) ? R"([{"v":1}])" : R"({"v":1})";
            // The handler captures this and reads status and tenant when a request arrives, so a
            // test can change them between loads. The data and the delay are copied and stay as
            // they were at construction.
            backend.onRequest("GET", path, [this, data, delayMs](const FakeBackend::RecordedRequest &) {
                FakeBackend::Reply reply = FakeBackend::json(status, analyticsAnswer(tenant, data));
                reply.delayMs = delayMs;
                return reply;
            });
        }
        restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"));
        // Drops whatever signing in may have recorded, so that counts in the tests start from
        // zero.
        backend.clearRequests();
    }

    QList<FakeBackend::RecordedRequest> analyticsRequests() const
    {
        QList<FakeBackend::RecordedRequest> out;
        for (const FakeBackend::RecordedRequest &r : backend.requests()) {
            if (r.path.startsWith(kAnalyticsBase))
                out.append(r);
        }
        return out;
    }
    // Endpoint names in the order the backend recorded them, repeats included.
    QStringList endpointsAsked() const
    {
        QStringList out;
        for (const FakeBackend::RecordedRequest &r : analyticsRequests())
            out.append(QString::fromLatin1(r.path.mid(kAnalyticsBase.size())));
        return out;
    }

    // The tenant the answers claim, not the one signed in; changing it leaves the session at t-1.
    QByteArray tenant = "t-1";
    // HTTP status of the analytics answers. The body stays the same envelope even for an error
    // status.
    int status = 200;
};

// A filter with both dates set, so the controller has no period to fill in from the first answer.
// With open dates that fill would change the question, and a repeated load would miss the cache.
AnalyticsFilter analyticsDatedFilter()
{
    return AnalyticsFilter().copyWith({.fromDate = QStringLiteral("2026-12-01"), .toDate = QStringLiteral("2026-12-10")});
}

// Turns a stored error into text by rethrowing it, as an exception_ptr cannot be read directly.
// The pointer must not be null, so check it before calling.
QString analyticsFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        return e.toString();
    } catch (const AnalyticsFormatError &e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("other");
    }
}

} // namespace

class AnalyticsServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fetchSendsQuestion();
    void refusalsWithoutRequest_data();
    void refusalsWithoutRequest();
    void otherTenantRefused();
    void managerScopes();
};

// The bucket is inserted after the filter's own parameters and is expected last, so the query
// string keeps insertion order. The two ALL values come from the filter's defaults, as the test
// sets only dates.
void AnalyticsServiceTest::fetchSendsQuestion()
{
    AnalyticsFixture f;
    AdvancedAnalyticsService service;
    OrderedMap<QString, QString> query = analyticsDatedFilter().toQuery();
    query.insert(QStringLiteral("bucket"), QStringLiteral("WEEK"));
    const AnalyticsResponse answer = runTask(service.fetch(AnalyticsEndpoint::revenueTrend, query));
    QCOMPARE(answer.rows.size(), 1);
    QCOMPARE(answer.meta.tenantId, QStringLiteral("t-1"));
    const QList<FakeBackend::RecordedRequest> sent = f.analyticsRequests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].path, kAnalyticsBase + "revenue-trend");
    QCOMPARE(sent[0].query, QByteArray("fromDate=2026-12-01&toDate=2026-12-10&orderView=ALL&orderSource=ALL&bucket=WEEK"));
    QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-t-1"));
    QCOMPARE(sent[0].header("Accept"), QByteArray("application/json"));
    QVERIFY(sent[0].header("X-TenantID").isEmpty());
    // The identity joins tenant, user and role. The controller's cache keys begin with the same
    // string, as pagingAndBucket() shows.
    QCOMPARE(AdvancedAnalyticsService::currentIdentity(), QStringLiteral("t-1|u-1|tenantOwner"));
}

void AnalyticsServiceTest::refusalsWithoutRequest_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("operation"); // 0 fetch, 1 scopes, 2 categories
    QTest::addColumn<QString>("message");
    const QString denied = QStringLiteral("[403] Your account does not have access to advanced analytics.");
    QTest::newRow("dispatcher fetch") << "DISPATCHER" << 0 << denied;
    QTest::newRow("dispatcher scopes") << "DISPATCHER" << 1 << denied;
    QTest::newRow("rider categories") << "RIDER" << 2 << denied;
    // This role may use analytics, but the default filter names no branch, so the refusal is a 400
    // about the choice of branch and not the 403 of the rows above.
    QTest::newRow("manager without branch")
        << "BRANCH_MANAGER" << 0 << "[400] Select an assigned branch to view analytics.";
}

// The error leaves through runTask() and is caught here; QFAIL is reached only when the call
// returns normally.
void AnalyticsServiceTest::refusalsWithoutRequest()
{
    QFETCH(QString, role);
    QFETCH(int, operation);
    QFETCH(QString, message);
    AnalyticsFixture f(role);
    AdvancedAnalyticsService service;
    try {
        if (operation == 0)
            runTask(service.fetch(AnalyticsEndpoint::summary, AnalyticsFilter().toQuery()));
        else if (operation == 1)
            runTask(service.scopes());
        else
            runTask(service.categories(std::nullopt));
        QFAIL("no refusal");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.toString(), message);
    }
    // Counts all requests rather than just the analytics ones, since scopes() can read menu paths
    // that analyticsRequests() would filter out.
    QCOMPARE(f.backend.requests().size(), 0);
}

// The HTTP answer is a plain 200, so the refusal has to come from comparing meta.tenantId with the
// session, and it arrives as a format error, not an API error.
void AnalyticsServiceTest::otherTenantRefused()
{
    AnalyticsFixture f;
    f.tenant = "t-2";
    AdvancedAnalyticsService service;
    try {
        runTask(service.fetch(AnalyticsEndpoint::summary, AnalyticsFilter().toQuery()));
        QFAIL("answer of another tenant accepted");
    } catch (const AnalyticsFormatError &e) {
        QCOMPARE(e.message(), QStringLiteral("Analytics tenant scope does not match this session."));
    }
}

void AnalyticsServiceTest::managerScopes()
{
    AnalyticsFixture f(QStringLiteral("BRANCH_MANAGER"));
    // Each branch covers one way to name its brand. r-2 has no name here and takes it from the
    // brand list; " r-9 " is trimmed and brings its own name; r-7 is named nowhere and gets the
    // fallback text. The fourth branch repeats r-7, which must still be listed once.
    f.backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, R"({"branches":[{"id":"b-1","name":"Gulberg","brandId":"r-2"},)"
                                        R"({"id":"b-2","name":"DHA","brandId":" r-9 ","brandName":"Night Grill"},)"
                                        R"({"id":"b-3","name":"Clifton","brandId":"r-7"},{"id":"b-4","brandId":"r-7"}]})"));
    f.backend.on("GET", "/api/v1/menu/brands",
                 FakeBackend::json(200, R"({"content":[{"id":"r-1","name":"Other"},{"id":"r-2","name":"Karachi Bites"}]})"));
    AdvancedAnalyticsService service;
    const AnalyticsScopeOptions options = runTask(service.scopes());
    QCOMPARE(options.branches.size(), 4);
    QStringList brands;
    for (const AnalyticsRecord &brand : options.brands)
        brands.append(brand.text("id") + QLatin1Char('=') + brand.text("name"));
    // Brands follow the order in which the branches first mention them. r-1 is missing because no
    // assigned branch belongs to it.
    QCOMPARE(brands, (QStringList{"r-2=Karachi Bites", "r-9=Night Grill", "r-7=Assigned brand"}));
}

class AnalyticsControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void debounceSendsLastFilterOnce();
    void cacheExpiresAtItsBoundary();
    void oldestEntryEvictedFirst();
    void loadingQuestionNotSentTwice();
    void overtakenAnswersDropped();
    void otherAccountClearsEverything();
    void suspendAndForcedResume();
    void overviewOrderAndPeriodFill();
    void failureKeepsAnswerOfSameQuestion();
    void pagingAndBucket();
};

// The second filter restarts the 250 ms wait. At 249 ms after it, 349 ms have passed since the
// first, so a wait that was not restarted would already have sent.
void AnalyticsControllerTest::debounceSendsLastFilterOnce()
{
    AnalyticsFixture f;
    AdvancedAnalyticsController controller(false);
    controller.setFilter(analyticsDatedFilter().copyWith({.orderView = QStringLiteral("DELIVERY")}));
    f.clock.advance(std::chrono::milliseconds(100));
    controller.setFilter(analyticsDatedFilter().copyWith({.orderView = QStringLiteral("DINE_IN")}));
    f.clock.advance(std::chrono::milliseconds(249));
    // Gives the event loop real time to run, so that a request sent too early would be recorded
    // before the count.
    QTest::qWait(20);
    QCOMPARE(f.analyticsRequests().size(), 0);
    f.clock.advance(std::chrono::milliseconds(1));
    QVERIFY(f.backend.waitForRequests(4));
    QTRY_VERIFY(!controller.loading());
    // Counted again once loading has ended, because waiting for four requests alone would not
    // reveal a fifth.
    QCOMPARE(f.analyticsRequests().size(), 4);
    for (const FakeBackend::RecordedRequest &r : f.analyticsRequests())
        QCOMPARE(analyticsParam(r, QStringLiteral("orderView")), QStringLiteral("DINE_IN"));
}

// An answer is still served one millisecond before its life ends and is asked for again at exactly
// kCacheLifeMs, so the boundary itself counts as expired.
void AnalyticsControllerTest::cacheExpiresAtItsBoundary()
{
    AnalyticsFixture f;
    AdvancedAnalyticsController controller(false);
    controller.assignFilter(analyticsDatedFilter());
    runTaskVoid(controller.load(AnalyticsEndpoint::summary));
    f.clock.advance(std::chrono::milliseconds(AdvancedAnalyticsController::kCacheLifeMs - 1));
    runTaskVoid(controller.load(AnalyticsEndpoint::summary));
    QCOMPARE(f.analyticsRequests().size(), 1);
    QVERIFY(controller.state(AnalyticsEndpoint::summary).response);
    f.clock.advance(std::chrono::milliseconds(1));
    runTaskVoid(controller.load(AnalyticsEndpoint::summary));
    QCOMPARE(f.analyticsRequests().size(), 2);
}

void AnalyticsControllerTest::oldestEntryEvictedFirst()
{
    AnalyticsFixture f;
    AdvancedAnalyticsController controller(false);
    controller.assignFilter(analyticsDatedFilter());
    // The loop includes the limit, which makes one more distinct question than the cache holds and
    // forces page 0 out.
    for (int page = 0; page <= AdvancedAnalyticsController::kCacheLimit; ++page)
        runTaskVoid(controller.turnPage(page));
    QCOMPARE(controller.cacheSize(), AdvancedAnalyticsController::kCacheLimit);
    f.backend.clearRequests();
    // Page 1 has to be tried before page 0: it is a hit and stores nothing, whereas asking for
    // page 0 stores a new entry and would evict another one.
    runTaskVoid(controller.turnPage(1));
    QCOMPARE(f.analyticsRequests().size(), 0);
    runTaskVoid(controller.turnPage(0));
    QCOMPARE(f.analyticsRequests().size(), 1);
}

void AnalyticsControllerTest::loadingQuestionNotSentTwice()
{
    AnalyticsFixture f(QStringLiteral("TENANT_OWNER"), 150);
    AdvancedAnalyticsController controller(false);
    controller.assignFilter(analyticsDatedFilter());
    // The task starts running at once and is kept unfinished while the same question is asked
    // again.
    QCoro::Task<void> first = controller.load(AnalyticsEndpoint::customers);
    runTaskVoid(controller.load(AnalyticsEndpoint::customers));
    // Still loading after the second call has finished, so that call returned without waiting for
    // the answer.
    QVERIFY(controller.state(AnalyticsEndpoint::customers).loading);
    runTaskVoid(std::move(first));
    QCOMPARE(f.analyticsRequests().size(), 1);
    QVERIFY(controller.state(AnalyticsEndpoint::customers).response);
}

void AnalyticsControllerTest::overtakenAnswersDropped()
{
    AnalyticsFixture f(QStringLiteral("TENANT_OWNER"), 150);
    AdvancedAnalyticsController controller(false);
    controller.assignFilter(analyticsDatedFilter());
    QCoro::Task<void> slow = controller.load(AnalyticsEndpoint::operations);
    // The clock is not advanced, so the delayed load for the new filter does not run. The old
    // answer is the only one that can arrive, and it must reach neither the state nor the cache.
    controller.setFilter(analyticsDatedFilter().copyWith({.orderView = QStringLiteral("DELIVERY")}));
    runTaskVoid(std::move(slow));
    QVERIFY(!controller.state(AnalyticsEndpoint::operations).response);
    QCOMPARE(controller.cacheSize(), 0);
}

void AnalyticsControllerTest::otherAccountClearsEverything()
{
    AnalyticsFixture f;
    AdvancedAnalyticsController controller(false);
    controller.assignFilter(analyticsDatedFilter());
    runTaskVoid(controller.load(AnalyticsEndpoint::summary));
    // Created after the load, so it counts only the signals caused by the reset; the whole
    // clearing is expected to emit one.
    QSignalSpy changed(&controller, &AdvancedAnalyticsController::changed);

    // A new sign-in of the same user: everything dropped, nothing sent until resumed.
    AdvancedAnalyticsService::resetSession();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!controller.state(AnalyticsEndpoint::summary).response && !controller.meta());
    QCOMPARE(controller.cacheSize(), 0);
    runTaskVoid(controller.load(AnalyticsEndpoint::summary));
    QCOMPARE(f.analyticsRequests().size(), 1);
    runTaskVoid(controller.resume());
    // One earlier request plus the four of the overview section.
    QCOMPARE(f.analyticsRequests().size(), 5);

    // Another user: no access, and no load passes the identity test.
    AdminSession::instance().resetForTesting();
    // Tenant and role are unchanged, so the user id alone makes the identity differ.
    f.restoreSession(QStringLiteral("u-2"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    QVERIFY(!controller.hasAccess());
    f.backend.clearRequests();
    runTaskVoid(controller.resume());
    QCOMPARE(f.analyticsRequests().size(), 0);
    QVERIFY(!controller.state(AnalyticsEndpoint::summary).response);
    QCOMPARE(controller.cacheSize(), 0);
}

void AnalyticsControllerTest::suspendAndForcedResume()
{
    AnalyticsFixture f;
    AdvancedAnalyticsController controller(false);
    controller.assignFilter(analyticsDatedFilter());
    runTaskVoid(controller.selectSection(AnalyticsSection::customers));
    QCOMPARE(f.analyticsRequests().size(), 1);
    controller.suspend();
    // Even a forced load sends nothing while suspended, and the answer already shown stays.
    runTaskVoid(controller.load(AnalyticsEndpoint::customers, true));
    QCOMPARE(f.analyticsRequests().size(), 1);
    QVERIFY(controller.state(AnalyticsEndpoint::customers).response);
    // Resuming asks again although the clock has not moved and the same question was just
    // answered.
    runTaskVoid(controller.resume());
    QCOMPARE(f.analyticsRequests().size(), 2);
}

void AnalyticsControllerTest::overviewOrderAndPeriodFill()
{
    AnalyticsFixture f;
    AdvancedAnalyticsController controller(false);
    runTaskVoid(controller.loadSection());
    QStringList first = f.endpointsAsked();
    QCOMPARE(first.size(), 4);
    // Compared as a set because the first two requests may go out in either order, as long as both
    // come before the rest.
    QCOMPARE(QSet<QString>(first.begin(), first.begin() + 2), (QSet<QString>{"summary", "revenue-trend"}));
    QCOMPARE(controller.filter().fromDate(), std::optional<QString>(QStringLiteral("2026-11-17")));
    QCOMPARE(controller.filter().toDate(), std::optional<QString>(QStringLiteral("2026-12-16")));
    // The filled dates are part of the question now: asked once more, then served from the cache.
    runTaskVoid(controller.loadSection());
    QCOMPARE(f.analyticsRequests().size(), 8);
    runTaskVoid(controller.selectSection(AnalyticsSection::operations));
    runTaskVoid(controller.selectSection(AnalyticsSection::overview));
    // Operations adds one request to the eight; going back to the overview adds none.
    QCOMPARE(f.analyticsRequests().size(), 9);
}

void AnalyticsControllerTest::failureKeepsAnswerOfSameQuestion()
{
    AnalyticsFixture f;
    AdvancedAnalyticsController controller(false);
    controller.assignFilter(analyticsDatedFilter());
    runTaskVoid(controller.load(AnalyticsEndpoint::items));
    f.status = 500;
    // The force flag is needed to get past the cached answer and meet the 500. The earlier answer
    // then stays next to the error, as the question is the same.
    runTaskVoid(controller.load(AnalyticsEndpoint::items, true));
    AnalyticsLoadState same = controller.state(AnalyticsEndpoint::items);
    QVERIFY(same.response && same.error);
    // A new sort order is a new question, so the old rows must not stay visible under it when the
    // load fails.
    runTaskVoid(controller.sortItems(QStringLiteral("LINE_SALES"), QStringLiteral("ASC")));
    AnalyticsLoadState other = controller.state(AnalyticsEndpoint::items);
    QVERIFY(!other.response && other.error);
    QVERIFY(analyticsFailure(other.error).startsWith(QStringLiteral("[500]")));
}

void AnalyticsControllerTest::pagingAndBucket()
{
    AnalyticsFixture f;
    AdvancedAnalyticsController controller(false);
    controller.assignFilter(analyticsDatedFilter());
    runTaskVoid(controller.turnPage(2));
    const FakeBackend::RecordedRequest paged = f.analyticsRequests().last();
    QCOMPARE(analyticsParam(paged, QStringLiteral("page")), QStringLiteral("2"));
    QCOMPARE(analyticsParam(paged, QStringLiteral("size")), QStringLiteral("10"));
    // Sorting goes back to page 0, since page 2 of the old order means nothing in the new one.
    runTaskVoid(controller.sortItems(QStringLiteral("UNITS"), QStringLiteral("ASC")));
    QCOMPARE(analyticsParam(f.analyticsRequests().last(), QStringLiteral("page")), QStringLiteral("0"));
    runTaskVoid(controller.selectSection(AnalyticsSection::customers));
    const qsizetype before = f.analyticsRequests().size();
    // The customers section does not depend on the bucket, so the value is stored without a
    // request.
    runTaskVoid(controller.setBucket(QStringLiteral("WEEK")));
    QCOMPARE(controller.bucket(), QStringLiteral("WEEK"));
    QCOMPARE(f.analyticsRequests().size(), before);
    // Keys ignore the order the parameters were added in.
    OrderedMap<QString, QString> a;
    a.insert(QStringLiteral("x"), QStringLiteral("1"));
    a.insert(QStringLiteral("a"), QStringLiteral("2"));
    OrderedMap<QString, QString> b;
    b.insert(QStringLiteral("a"), QStringLiteral("2"));
    b.insert(QStringLiteral("x"), QStringLiteral("1"));
    QCOMPARE(controller.key(AnalyticsEndpoint::items, a), controller.key(AnalyticsEndpoint::items, b));
    // The key is a JSON array of identity, endpoint name and the parameters sorted by name: x was
    // inserted before a, yet a comes first. With the identity in front, accounts cannot share
    // entries.
    QCOMPARE(controller.key(AnalyticsEndpoint::items, a),
             QStringLiteral(R"(["t-1|u-1|tenantOwner","items",["a","2"],["x","1"]])"));
}

KORVELIN_TEST(AnalyticsServiceTest)
KORVELIN_TEST(AnalyticsControllerTest)
#include "analytics_service_test.moc"
