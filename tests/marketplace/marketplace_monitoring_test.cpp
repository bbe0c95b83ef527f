/*
 * Drives the marketplace order service and its branch item merge against a fake HTTP back end,
 * checking the text of each outcome, the requests sent and the change events raised. Tests
 * register replies for method and path, run a service coroutine to its end with runTask or
 * outcomeOf, then read the recorded requests. Back end and signed-in session are set up afresh
 * around every test function and data row, so request counts start from zero. Change events are
 * queued, so tests have to call flush() before counting them. Data-driven tests state the expected
 * outcome as a string: "ok", a failure text, or "*" where only the fact of failing matters.
 */
#include "marketplace_fixture.h"

#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "services/marketplace_item_details.h"
#include "services/marketplace_order_monitoring_service.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace marketplace_test;

// The order monitor over the fake back end: the branch option merge with its batches, the
// change stream, and how each call reports its failures.
class MarketplaceMonitoringTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs initTestCase and cleanupTestCase once for the class, but init and cleanup
    // around each test function and, for the data-driven ones, around each row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Nine fulfillments with lines over three orders, one without: four, four, then one branch
    // order at a time, none started before the batch ahead of it has finished.
    void mergeRunsInBatchesOfFour();

    // A failing member lets its batch finish, stops the next batch, and the first failure in
    // collection order is the one reported.
    void failingBatchStopsTheMerge();

    // Qt Test pairs a `_data` slot with the test of the same name and runs that test once per row,
    // so the two names must change together.
    void mergeIdentityAndLines_data();
    void mergeIdentityAndLines();

    // The merge's own messages never reach the caller: each call names what to refresh.
    void mergeFailuresPerCaller();

    // Each accept or status call raises the change stream once, whatever its outcome, and the
    // event reaches listeners only after the call has returned.
    void changeEventsPerCall_data();
    void changeEventsPerCall();

    // Two calls in a row must give two events: queued changes are not folded into one.
    void invalidateQueuesOneEventPerCall();

    // Without a session the 401 has to arise on the client, which the empty request log proves.
    void signedOutFailsBeforeAnyRequest();

    // Three kinds of result are told apart: the whole order, nothing to show, and a failure that
    // must reach the caller.
    void completeOrderForBranch_data();
    void completeOrderForBranch();

private:
    // Plain lookup for tests that judge only the merge result; the batching test builds its own so
    // that it can count starts and finishes.
    MarketplaceBranchOrderLookup detailsLookup() const;

    // Shared by all tests and started once. Being declared before the session, it is also
    // destroyed after it.
    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

void MarketplaceMonitoringTest::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs
    // against a back end that did not start.
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void MarketplaceMonitoringTest::init()
{
    // Routes and recorded requests are dropped before the new session signs in. Tests that expect
    // zero requests therefore also rely on signing in leaving none behind.
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_session = std::make_unique<ServiceSession>();
    m_session->signIn();
}

void MarketplaceMonitoringTest::cleanup()
{
    // Flushing after the session is gone delivers whatever is still queued, so a late change event
    // cannot be counted by the spy of the next test.
    m_session.reset();
    flush();
}

void MarketplaceMonitoringTest::cleanupTestCase()
{
    // The base URL is set through a static function and would outlive this object, so the override
    // is taken back here.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void MarketplaceMonitoringTest::mergeRunsInBatchesOfFour()
{
    // Collection order follows the orders and then their brands: a1, a2, b1, b2 make the first
    // batch, b3, c1, c2, c3 the second and c4 the third. Fulfillment "e" has no lines, so it takes
    // no place in a batch.
    QList<bj::object> orders{objectOf(marketplaceOrderJson("m1", {{"a1", 1}, {"a2", 2}})),
                             objectOf(marketplaceOrderJson("m2", {{"b1", 1}, {"b2", 1}, {"b3", 1}})),
                             objectOf(marketplaceOrderJson("m3", {{"c1", 1}, {"c2", 1}, {"c3", 1}, {"c4", 1}, {"e", 0}}))};
    const QList<bj::object> given = orders;
    for (const auto &[id, parent, lines] : {std::tuple{"a1", "m1", 1}, {"a2", "m1", 2}, {"b1", "m2", 1}, {"b2", "m2", 1}, {"b3", "m2", 1}, {"c1", "m3", 1}, {"c2", "m3", 1}, {"c3", "m3", 1}, {"c4", "m3", 1}}) {
        FakeBackend::Reply reply = FakeBackend::json(200, branchOrderJson(id, parent, lines));
        // The delay holds replies back while the rest of the batch starts, so lookups really
        // overlap and the peak is meaningful.
        reply.delayMs = 40;
        m_backend.on("GET", branchOrderPath(id), reply);
    }
    auto inFlight = std::make_shared<int>(0);
    auto finished = std::make_shared<int>(0);
    auto finishedAtStart = std::make_shared<QList<int>>();
    auto peak = std::make_shared<int>(0);
    // This lambda is itself a coroutine, and its captures live in the closure rather than in the
    // coroutine frame. The closure therefore has to stay alive until the last lookup ends, which
    // holds because `lookup` outlives the runTask call below.
    const MarketplaceBranchOrderLookup lookup = [=](QString id) -> QCoro::Task<bj::object> {
        // A QCoro task starts running as soon as it is called, so the code ahead of the first
        // co_await records the state at the moment the merge starts this lookup.
        finishedAtStart->append(*finished);
        *peak = std::max(*peak, ++*inFlight);
        QCoro::Task<bj::object> fetching = AdminApiService::instance().fetchAdminOrderDetails(QStringLiteral("tok-u1"), id);
        bj::object order = co_await std::move(fetching);
        --*inFlight;
        ++*finished;
        co_return order;
    };
    const QList<bj::object> merged = runTask(loadMarketplaceOrdersItemDetails(orders, lookup));

    // Each entry is how many lookups had finished when that one started: the fifth start sees 4,
    // the ninth sees 8. The peak alone would not prove batching, since a sliding window of four
    // also peaks at 4 but would start the fifth lookup after the first finish.
    QCOMPARE(*finishedAtStart, (QList<int>{0, 0, 0, 0, 4, 4, 4, 4, 8}));
    QCOMPARE(*peak, 4);
    QCOMPARE(m_backend.requests().size(), 9);
    QCOMPARE(m_backend.count("GET", branchOrderPath("e")), 0);
    QCOMPARE(orders, given); // the caller's maps are untouched
    // Second brand of m1, second line: a2-2. The marketplace line keeps its own fields and add-ons
    // and gains the variation and the note, even though the note is null; the branch line's
    // "price" is not carried over. Comparing the written text fixes the key order too.
    const bj::object &line = merged.at(0).at("brands").at(1).at("fulfillments").at(0).at("items").at(1).as_object();
    QCOMPARE(writeJson(line), QByteArray(R"({"orderItemId":"a2-2","name":"Line","quantity":1,"unitPrice":100,)"
                                         R"("lineTotal":100,"addOns":["own"],"variationName":"Large","note":null})"));
    // The fulfillment without lines comes through with its empty list, although no lookup was made
    // for it.
    QVERIFY(merged.at(2).at("brands").at(4).at("fulfillments").at(0).at("items").as_array().empty());
}

void MarketplaceMonitoringTest::failingBatchStopsTheMerge()
{
    const bj::object order = objectOf(marketplaceOrderJson("m1", {{"a1", 1}, {"a2", 1}, {"a3", 1}, {"a4", 1}, {"a5", 1}}));
    // a2 fails on identity, but its answer is held back 80 ms, while a3 fails at once on a line
    // without an ID. Reporting by arrival would give a3's message; reporting by collection order
    // gives a2's, as expected below.
    FakeBackend::Reply slowIdentity = FakeBackend::json(200, branchOrderJson("a2", "other", 1));
    slowIdentity.delayMs = 80;
    m_backend.on("GET", branchOrderPath("a1"), FakeBackend::json(200, branchOrderJson("a1", "m1", 1)));
    m_backend.on("GET", branchOrderPath("a2"), slowIdentity);
    m_backend.on("GET", branchOrderPath("a3"), FakeBackend::json(200, R"({"id":"a3","items":[{"name":"no id"}]})"));
    m_backend.on("GET", branchOrderPath("a4"), FakeBackend::json(200, branchOrderJson("a4", "m1", 1)));
    m_backend.on("GET", branchOrderPath("a5"), FakeBackend::json(200, branchOrderJson("a5", "m1", 1)));
    const QString failure = outcomeOf(loadMarketplaceItemDetails(order, detailsLookup()));
    QCOMPARE(failure, QStringLiteral("Branch order identity changed. Refresh the order."));
    // a1 to a4 are all requested because they start together, whatever becomes of a3. a5 would
    // open the second batch and is never asked for.
    QCOMPARE(m_backend.requests().size(), 4);
    QCOMPARE(m_backend.count("GET", branchOrderPath("a5")), 0);
}

void MarketplaceMonitoringTest::mergeIdentityAndLines_data()
{
    QTest::addColumn<QByteArray>("branchOrder");
    QTest::addColumn<QString>("outcome");

    // Every row answers for fulfillment a1 of order m1, whose marketplace lines are a1-1 and a1-2.
    QTest::newRow("same order") << branchOrderJson("a1", "m1", 2) << QStringLiteral("ok");
    // An answer that names no marketplace order is accepted; only a different one is refused. Line
    // IDs may stand under "orderItemId" or "id".
    QTest::newRow("no marketplace id") << QByteArray(R"({"id":"a1","items":[{"orderItemId":"a1-1"},{"id":"a1-2"}]})")
                                       << QStringLiteral("ok");
    QTest::newRow("orderId when id is null")
        << QByteArray(R"({"id":null,"orderId":"a1","marketplaceOrderId":null,"items":[{"id":"a1-1"},{"id":"a1-2"}]})")
        << QStringLiteral("ok");
    QTest::newRow("other marketplace order") << branchOrderJson("a1", "m9", 2)
                                             << QStringLiteral("Branch order identity changed. Refresh the order.");
    QTest::newRow("other branch order") << branchOrderJson("a9", "m1", 2)
                                        << QStringLiteral("Branch order identity changed. Refresh the order.");
    QTest::newRow("line without id") << QByteArray(R"({"id":"a1","items":[{"orderItemId":"a1-1"},{"orderItemId":""}]})")
                                     << QStringLiteral("Order item details are missing their line IDs.");
    // a1-2 appears once under "id" and once under "orderItemId". Both spellings count as the same
    // ID, so this is a duplicate and gets the same message as a missing ID.
    QTest::newRow("repeated line id")
        << QByteArray(R"({"id":"a1","items":[{"orderItemId":"a1-1"},{"id":"a1-2"},{"orderItemId":"a1-2"}]})")
        << QStringLiteral("Order item details are missing their line IDs.");
    // The answer holds only a1-1, so marketplace line a1-2 finds no partner. That fails the merge
    // instead of leaving the line without its options.
    QTest::newRow("line gone") << branchOrderJson("a1", "m1", 1)
                               << QStringLiteral("Order item details changed. Refresh the order.");
    QTest::newRow("items not a list") << QByteArray(R"({"id":"a1","items":{}})") << QStringLiteral("*");
}

void MarketplaceMonitoringTest::mergeIdentityAndLines()
{
    QFETCH(QByteArray, branchOrder);
    QFETCH(QString, outcome);
    m_backend.on("GET", branchOrderPath("a1"), FakeBackend::json(200, branchOrder));
    const QString got
        = outcomeOf(loadMarketplaceItemDetails(objectOf(marketplaceOrderJson("m1", {{"a1", 2}})), detailsLookup()));
    // "*" accepts any failure text, for rows where the wording is not part of what is tested.
    if (outcome == u"*")
        QVERIFY(got != u"ok");
    else
        QCOMPARE(got, outcome);
}

void MarketplaceMonitoringTest::mergeFailuresPerCaller()
{
    m_backend.on("GET", "/api/v1/admin/marketplace/orders",
                 FakeBackend::json(200, R"({"content":[)" + marketplaceOrderJson("m1", {{"a1", 1}}) + R"(],"number":0,"size":20,"totalElements":1,"totalPages":1})"));
    m_backend.on("GET", "/api/v1/admin/marketplace/orders/m1", FakeBackend::json(200, marketplaceOrderJson("m1", {{"a1", 1}})));
    // The line has no ID, so the merge fails with its own message about line IDs. The two calls
    // below must replace that text, each with its own wording.
    m_backend.on("GET", branchOrderPath("a1"), FakeBackend::json(200, R"({"id":"a1","items":[{"name":"x"}]})"));
    MarketplaceOrderMonitoringService &service = MarketplaceOrderMonitoringService::instance();
    QCOMPARE(outcomeOf(service.list(std::nullopt, 0, std::nullopt)),
             QStringLiteral("Unable to load all branch item options. Please refresh order history."));
    QCOMPARE(outcomeOf(service.details(QStringLiteral("m1"))),
             QStringLiteral("Unable to load all branch item options. Please refresh the order."));

    // A branch order the server refuses is reported the same way; the page itself reads.
    m_backend.on("GET", branchOrderPath("a1"), FakeBackend::json(500, R"({"message":"down"})"));
    QCOMPARE(outcomeOf(service.details(QStringLiteral("m1"))),
             QStringLiteral("Unable to load all branch item options. Please refresh the order."));
    // The same route is registered again with a good answer; the steps of this test rely on the
    // latest registration being the one served.
    m_backend.on("GET", branchOrderPath("a1"), FakeBackend::json(200, branchOrderJson("a1", "m1", 1)));
    const AdminMarketplaceOrderPage page = runTask(service.list(std::nullopt, 0, std::nullopt));
    QCOMPARE(page.orders.size(), 1);
    // The merged line has one add-on, "own", the variation "Large" and a null note, and is
    // expected to read as two selections.
    QCOMPARE(page.orders.constFirst().brands.constFirst().fulfillments.constFirst().items.constFirst().selections.size(), 2);
    // A merged page that does not read as orders (a scope no order has) is reported the same way.
    m_backend.on("GET", "/api/v1/admin/marketplace/orders",
                 FakeBackend::json(200, R"({"content":[)" + marketplaceOrderJson("m1", {{"a1", 1}}, "EVERYONE") + R"(],"number":0,"size":20,"totalElements":1,"totalPages":1})"));
    QCOMPARE(outcomeOf(service.list(std::nullopt, 0, std::nullopt)),
             QStringLiteral("Unable to load all branch item options. Please refresh order history."));
    // Refusals of the page request itself keep their own message and status.
    m_backend.on("GET", "/api/v1/admin/marketplace/orders", FakeBackend::json(503, QByteArray()));
    // Here the request for the page fails before there is anything to merge. The 503 has an empty
    // body, so the service's own text follows the status.
    QCOMPARE(outcomeOf(service.list(std::nullopt, 0, std::nullopt)), QStringLiteral("[503] Unable to load marketplace orders."));
}

void MarketplaceMonitoringTest::changeEventsPerCall_data()
{
    QTest::addColumn<QByteArray>("call");
    // Status 0 marks calls that must be turned down before a request is sent; the test then also
    // checks that the request log is empty.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome");

    const QByteArray brand = "7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a01";
    const QByteArray order = marketplaceOrderJson("m1", {{"a1", 0}}, "TENANT", "ACCEPTED");
    const QByteArray accepted = R"({"marketplaceOrderId":"m1","brandIds":[")" + brand + R"("],"newlyAcceptedBrandIds":[")"
        + brand + R"("],"alreadyAcceptedBrandIds":[],"updatedFulfillmentCount":1,"order":)" + order + "}";
    QTest::newRow("accepted") << QByteArray("accept") << 200 << accepted << QStringLiteral("ok");
    QTest::newRow("accept: no brands") << QByteArray("accept-none") << 0 << QByteArray()
                                       << QStringLiteral("Select between 1 and 100 distinct brands.");
    QTest::newRow("accept: conflict") << QByteArray("accept") << 409 << QByteArray(R"({"message":"Nothing waits."})")
                                      << QStringLiteral("[409] Nothing waits.");
    // Replacing the quoted "m1" changes both the outer marketplaceOrderId and the ID of the nested
    // order, so the answer is consistent in itself but belongs to another order than the one asked
    // for. The copy is needed because replace() edits in place.
    QTest::newRow("accept: another order") << QByteArray("accept") << 200
                                           << QByteArray(accepted).replace("\"m1\"", "\"m2\"")
                                           << QStringLiteral("Marketplace order identity changed.");
    QTest::newRow("accept: answer without order") << QByteArray("accept") << 200
                                                  << QByteArray(R"({"marketplaceOrderId":"m1"})") << QStringLiteral("*");
    QTest::newRow("dispatched") << QByteArray("status") << 200 << order << QStringLiteral("ok");
    QTest::newRow("status: unsupported action") << QByteArray("status-pause") << 0 << QByteArray()
                                                << QStringLiteral("Unsupported whole-order action.");
    QTest::newRow("status: not due") << QByteArray("status") << 409 << QByteArray(R"({"message":"Not ready."})")
                                     << QStringLiteral("[409] Not ready.");
    QTest::newRow("status: unreadable answer") << QByteArray("status") << 200 << QByteArray(R"({"id":"m1"})")
                                               << QStringLiteral("*");
}

void MarketplaceMonitoringTest::changeEventsPerCall()
{
    QFETCH(QByteArray, call);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    m_backend.on("POST", "/api/v1/admin/marketplace/orders/m1/accept-on-behalf", FakeBackend::json(status, answer));
    m_backend.on("PUT", "/api/v1/admin/marketplace/orders/m1/status", FakeBackend::json(status, answer));
    MarketplaceOrderMonitoringService &service = MarketplaceOrderMonitoringService::instance();
    // The spy has to be connected before the call, or the event could be missed.
    QSignalSpy changes(MarketplaceOrderMonitoringService::changes(), &MarketplaceOrderMonitoringService::changed);
    QString got;
    // Any value of `call` not named in this chain ends in the PAUSE case, so a new kind of row
    // needs a branch of its own.
    if (call == "accept")
        got = outcomeOf(service.acceptBrands(QStringLiteral("m1"), {QStringLiteral("7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a01")}));
    else if (call == "accept-none")
        got = outcomeOf(service.acceptBrands(QStringLiteral("m1"), {}));
    else if (call == "status")
        got = outcomeOf(service.updateStatus(QStringLiteral("m1"), QStringLiteral("DISPATCH")));
    else
        got = outcomeOf(service.updateStatus(QStringLiteral("m1"), QStringLiteral("PAUSE")));
    if (outcome == u"*")
        QVERIFY2(got != u"ok", qPrintable(got));
    else
        QCOMPARE(got, outcome);
    // The event is still queued when the call has returned; flush() delivers it. The count of one
    // applies to failed and rejected calls as much as to successful ones.
    flush();
    QCOMPARE(changes.count(), 1);
    if (status == 0)
        QCOMPARE(m_backend.requests().size(), 0);
}

void MarketplaceMonitoringTest::invalidateQueuesOneEventPerCall()
{
    QSignalSpy changes(MarketplaceOrderMonitoringService::changes(), &MarketplaceOrderMonitoringService::changed);
    MarketplaceOrderMonitoringService::invalidate();
    MarketplaceOrderMonitoringService::invalidate();
    QCOMPARE(changes.count(), 0); // never inside the adding call
    flush();
    QCOMPARE(changes.count(), 2);
}

void MarketplaceMonitoringTest::signedOutFailsBeforeAnyRequest()
{
    // init() has already signed in, so the session must be undone first.
    signOut(*m_session);
    MarketplaceOrderMonitoringService &service = MarketplaceOrderMonitoringService::instance();
    try {
        runTask(service.details(QStringLiteral("m1")));
        // QFAIL returns from the test, so reaching this line ends it. Only AdminApiException is
        // caught here, which also pins the type of the failure, not just its text.
        QFAIL("no token, yet the order loaded");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.toString(), QStringLiteral("[401] Please sign in again."));
    }
    QCOMPARE(outcomeOf(service.list(std::nullopt, 0, std::nullopt)), QStringLiteral("[401] Please sign in again."));
    QCOMPARE(m_backend.requests().size(), 0);
}

void MarketplaceMonitoringTest::completeOrderForBranch_data()
{
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<QByteArray>("branchOrder");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome"); // "order", "none" or the failure
    // 0 means the outcome is settled from the role and the branch order alone, 1 that the server
    // was asked.
    QTest::addColumn<int>("requests");

    const QByteArray whole = marketplaceOrderJson("m/1", {{"a1", 0}, {"a2", 0}});
    // The ID is padded with blanks, yet the test serves only the path for "m/1", so the service
    // has to trim it before encoding. In the "blank id" row nothing is left after trimming and no
    // request is made.
    const QByteArray member = R"({"id":"a2","marketplaceOrderId":" m/1 "})";
    QTest::newRow("member") << QByteArray("TENANT_OWNER") << member << 200 << whole << QStringLiteral("order") << 1;
    QTest::newRow("manager") << QByteArray("BRANCH_MANAGER") << member << 200 << whole << QStringLiteral("order") << 1;
    QTest::newRow("blank id") << QByteArray("TENANT_OWNER") << QByteArray(R"({"id":"a2","marketplaceOrderId":"  "})") << 200
                              << whole << QStringLiteral("none") << 0;
    // Only a marketplaceOrderId at the top level counts; one inside a nested "order" is ignored.
    QTest::newRow("id only nested") << QByteArray("TENANT_OWNER")
                                    << QByteArray(R"({"id":"a2","order":{"marketplaceOrderId":"m/1"}})") << 200 << whole
                                    << QStringLiteral("none") << 0;
    QTest::newRow("dispatcher") << QByteArray("DISPATCHER") << member << 200 << whole << QStringLiteral("none") << 0;
    // 404 and 403 mean there is no whole order to show and give an empty result, while other
    // refusals such as the 500 below are passed on as failures.
    QTest::newRow("not found") << QByteArray("TENANT_OWNER") << member << 404 << QByteArray("{}") << QStringLiteral("none") << 1;
    QTest::newRow("forbidden") << QByteArray("TENANT_OWNER") << member << 403 << QByteArray("{}") << QStringLiteral("none") << 1;
    QTest::newRow("server error") << QByteArray("TENANT_OWNER") << member << 500 << QByteArray(R"({"message":"boom"})")
                                  << QStringLiteral("[500] boom") << 1;
    // The answer does contain a2, but its scope is ASSIGNED, and such an order is treated as no
    // order rather than as an error.
    QTest::newRow("assigned") << QByteArray("TENANT_OWNER") << member << 200
                              << marketplaceOrderJson("m/1", {{"a2", 0}}, "ASSIGNED") << QStringLiteral("none") << 1;
    QTest::newRow("stranger") << QByteArray("TENANT_OWNER") << QByteArray(R"({"id":"a9","marketplaceOrderId":"m/1"})") << 200
                              << whole << QStringLiteral("Marketplace order does not contain this branch order.") << 1;
    // The order contains a2 but is m2 instead of m/1. Holding the branch order is not enough; the
    // order ID must match as well.
    QTest::newRow("other order answered") << QByteArray("TENANT_OWNER") << member << 200
                                          << marketplaceOrderJson("m2", {{"a2", 0}})
                                          << QStringLiteral("Marketplace order does not contain this branch order.") << 1;
}

void MarketplaceMonitoringTest::completeOrderForBranch()
{
    QFETCH(QByteArray, role);
    QFETCH(QByteArray, branchOrder);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    QFETCH(int, requests);
    // Signs in again over the session from init(), this time with the role of the row.
    m_session->signIn(QString::fromLatin1(role));
    // The id is one encoded path segment.
    m_backend.on("GET", "/api/v1/admin/marketplace/orders/m%2F1", FakeBackend::json(status, answer));
    QString got;
    try {
        const std::optional<AdminMarketplaceOrder> order
            = runTask(MarketplaceOrderMonitoringService::instance().completeOrderForBranch(objectOf(branchOrder)));
        // An empty optional is a normal result and is kept apart from an exception, whose text
        // becomes the outcome.
        got = order ? QStringLiteral("order") : QStringLiteral("none");
    } catch (const std::exception &e) {
        got = QString::fromUtf8(e.what());
    }
    QCOMPARE(got, outcome);
    QCOMPARE(m_backend.requests().size(), requests);
}

MarketplaceBranchOrderLookup MarketplaceMonitoringTest::detailsLookup() const
{
    // The lambda captures nothing and is no coroutine: it just hands on the task of the service,
    // so nothing depends on how long the closure lives.
    return [](QString id) { return AdminApiService::instance().fetchAdminOrderDetails(QStringLiteral("tok-u1"), std::move(id)); };
}

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp; it
// has to come after the class.
KORVELIN_TEST(MarketplaceMonitoringTest)
#include "marketplace_monitoring_test.moc"
