/*
 * Runs the order service against a fake back end and a clock that moves only when a test advances
 * it, so queries, request bodies, failures and polling are checked without a network. A test
 * usually seeds the saved branch and brand, signs in, sets a canned reply, calls the service and
 * then reads the recorded requests. The services are reached through instance(), while the
 * preferences, back end and clock belong to the fixture that init() builds. Seeding has to come
 * before the first service call, because the saved selection is read on first use.
 */
#include "alerts_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "services/branch_service.h"
#include "services/marketplace_order_monitoring_service.h"
#include "services/order_service.h"
#include "services/restaurant_brand_service.h"
#include "api/admin_api_core.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Passes the body through parseJson and writeJson, so a comparison does not depend on how the
// sender laid out its JSON. Text that does not parse comes back inside a marker, which makes the
// failed comparison show what was really sent.
QByteArray normalised(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    return v ? writeJson(*v) : QByteArray("<not JSON: ") + json + '>';
}

// Saved selections the scope services read on first use.
void seedSelection(MemoryPreferencesStore &prefs, const QString &branchId, const QString &brandId)
{
    // Both branch keys get the same id, and both tenant keys below name t-1, the tenant whose
    // token the listing test expects in the Authorization header.
    prefs.seed(BranchService::selectedBranchIdKey, branchId);
    prefs.seed(BranchService::selectedApiBranchIdKey, branchId);
    prefs.seed(BranchService::selectedBranchTenantIdKey, QStringLiteral("t-1"));
    prefs.seed(RestaurantBrandService::selectedBrandIdKey, brandId);
    prefs.seed(RestaurantBrandService::selectedBrandTenantIdKey, QStringLiteral("t-1"));
}

} // namespace

class OrderServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void buildsTheListingQuery_data();
    void buildsTheListingQuery();
    void listsNothingWithoutSessionOrBranch();
    void branchOwnBrandWinsOverSelectedBrand();
    void statusActionTrimsReasonAndAlwaysInvalidatesMarketplace_data();
    void statusActionTrimsReasonAndAlwaysInvalidatesMarketplace();
    void orderTotal_data();
    void orderTotal();
    void stageOfStatus();
    void watchedStagePollsAndSkipsWhileFetching();
    void endlessListingIsRetriedAtTheNextPollOnly();

private:
    // Null outside a running test: init() fills it and cleanup() empties it, so slots may use it
    // without a check.
    std::unique_ptr<AlertsFixture> m_f;
};

// Qt Test calls this before each test function and again before each data row, so recorded
// requests, replies and clock time do not carry over from one row to the next.
void OrderServiceTest::init()
{
    m_f = std::make_unique<AlertsFixture>();
}

void OrderServiceTest::cleanup()
{
    // Destroying the fixture here keeps two from overlapping. Left to the assignment in init(),
    // the new fixture would be constructed before the old one was destroyed.
    m_f.reset();
}

// The enum columns travel as int and are cast back in the test. The expected query is the complete
// string, so parameter order is fixed as well as the values.
void OrderServiceTest::buildsTheListingQuery_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("byBrand");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("query");

    const QByteArray a = kBranchA.toLatin1();
    const QByteArray b = kBranchB.toLatin1();
    const QByteArray x = kBrandX.toLatin1();
    // Two blanks count as no branch, so the seeded branch A is used. As that is the selected
    // branch, the seeded brand X goes along.
    QTest::newRow("blank branch: the selected one, with the selected brand")
        << QStringLiteral("  ") << int(AdminOrderBucket::newOrders) << int(AdminOrderTimeFilter::all) << true << 0
        << 200 << "branchId=" + a + "&brandId=" + x + "&bucket=NEW&time=ALL&page=0&size=200";
    // byBrand is true here and brandId is still missing: the selected brand belongs to the
    // selected branch A and is not applied to branch B. The blanks around the id must not reach
    // the query.
    QTest::newRow("other branch, trimmed, sends no brand")
        << QStringLiteral(" ") + kBranchB + QStringLiteral(" ") << int(AdminOrderBucket::preparing)
        << int(AdminOrderTimeFilter::all) << true << 0 << 200
        << "branchId=" + b + "&bucket=PREPARING&time=ALL&page=0&size=200";
    // The page number goes out as given, counted from 0, and the "today" filter becomes time=DAY.
    QTest::newRow("delivered today, a later page")
        << kBranchA << int(AdminOrderBucket::delivered) << int(timeFilterFor(DeliveredFilter::today)) << true << 2
        << 10 << "branchId=" + a + "&brandId=" + x + "&bucket=DELIVERED&time=DAY&page=2&size=10";
    QTest::newRow("cancelled this week")
        << kBranchA << int(AdminOrderBucket::cancelled) << int(timeFilterFor(DeliveredFilter::week)) << true << 0
        << 10 << "branchId=" + a + "&brandId=" + x + "&bucket=CANCELLED&time=WEEK&page=0&size=10";
    // Same selected branch as in the delivered row, but byBrand is false, and that alone removes
    // brandId.
    QTest::newRow("monitor and alarm: no brand filter")
        << kBranchA << int(AdminOrderBucket::ready) << int(AdminOrderTimeFilter::all) << false << 0 << 200
        << "branchId=" + a + "&bucket=READY&time=ALL&page=0&size=200";
}

void OrderServiceTest::buildsTheListingQuery()
{
    QFETCH(QString, branch);
    QFETCH(int, stage);
    QFETCH(int, window);
    QFETCH(bool, byBrand);
    QFETCH(int, page);
    QFETCH(int, size);
    QFETCH(QByteArray, query);

    seedSelection(m_f->prefs, kBranchA, kBrandX);
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    // As after every sign-in: the saved branch is known before anything lists orders.
    runTaskVoid(BranchService::instance().ensureSelectedBranchLoaded());
    // The reply is registered under the branch the service should resolve to, which is A for a
    // blank argument. The number 7 and the string "x" sit beside the one real order to show that
    // entries which are not maps are dropped.
    m_f->setOrders(branch.trimmed().isEmpty() ? kBranchA : branch.trimmed(),
                   rows({orderJson(QStringLiteral("o1"), QStringLiteral("PLACED")), "7", "\"x\""}));

    const QList<bj::object> orders = runTask(OrderService::instance().fetchOrders(
        branch, AdminOrderBucket(stage), size, AdminOrderTimeFilter(window), byBrand, page));

    // Only the map entries of "content" come back.
    QCOMPARE(orders.size(), 1);
    QCOMPARE(qstr(orders.first().at("id").as_string()), QStringLiteral("o1"));
    const QList<FakeBackend::RecordedRequest> sent = m_f->backend.requests();
    // QCOMPARE leaves the function on failure, so last() below is not reached with an empty list.
    QCOMPARE(sent.size() > 0, true);
    QCOMPARE(sent.last().path, kOrdersPath);
    QCOMPARE(sent.last().query, query);
    QCOMPARE(sent.last().header("Authorization"), QByteArray("Bearer tok-t-1"));
}

// Covers both ways of having nothing to ask for. The refusal is quiet: an empty list or an empty
// optional comes back and no exception is thrown.
void OrderServiceTest::listsNothingWithoutSessionOrBranch()
{
    OrderService &orders = OrderService::instance();

    // Signed out: no token, no request.
    m_f->signOut();
    QVERIFY(runTask(orders.fetchOrders(kBranchA, AdminOrderBucket::newOrders, 200, AdminOrderTimeFilter::all))
                .isEmpty());
    QVERIFY(!runTask(orders.updateOrderAction(QStringLiteral("ACCEPT"), QStringLiteral("o1"))).has_value());
    QVERIFY(!runTask(orders.fetchOrderDetails(QStringLiteral("o1"))).has_value());

    // Signed in, but neither a branch given nor one selected.
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    // This test seeds no preferences, so there is no saved branch to fall back on. A blank id and
    // a missing one must end the same way.
    QVERIFY(runTask(orders.fetchOrders(QStringLiteral(" "), AdminOrderBucket::newOrders, 200,
                                       AdminOrderTimeFilter::all))
                .isEmpty());
    QVERIFY(runTask(orders.fetchOrders(std::nullopt, AdminOrderBucket::newOrders, 200, AdminOrderTimeFilter::all))
                .isEmpty());
    // Counted once at the end, so the zeros cover the signed-out calls and the signed-in ones
    // together.
    QCOMPARE(m_f->requests(kOrdersPath), 0);
    QCOMPARE(m_f->backend.count("PUT", "/api/v1/admin/orders/o1/status"), 0);
    QCOMPARE(m_f->backend.count("GET", "/api/v1/admin/orders/o1"), 0);
}

// Sets up a conflict between two brands: the branch record says X while the user's selection says
// Y. The listing must carry the brand of the branch itself.
void OrderServiceTest::branchOwnBrandWinsOverSelectedBrand()
{
    // The branch list (narrowed to brand X) knows branch A's brand; then brand Y is selected.
    seedSelection(m_f->prefs, kBranchA, kBrandX);
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    m_f->backend.on("GET", "/api/v1/menu/brands?active=true",
                    FakeBackend::json(200, R"({"content":[{"id":")" + kBrandX.toLatin1() + R"(","name":"Tikka"},{"id":")" + kBrandY.toLatin1() + R"(","name":"Karahi"}]})"));
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg"), kBrandX));
    // The branches have to be loaded before Y is selected, because the list is meant to be the one
    // narrowed to brand X.
    runTaskVoid(BranchService::instance().refreshBranches());
    QCOMPARE(BranchService::instance().branches().size(), 1);
    runTaskVoid(RestaurantBrandService::instance().selectBrand(kBrandY));
    // Makes sure the switch to Y took effect. If X were still selected, finding X in the query
    // would prove nothing.
    QCOMPARE(RestaurantBrandService::instance().selectedBrandIdForApi(), std::optional<QString>(kBrandY));

    runTask(OrderService::instance().fetchOrders(kBranchA, AdminOrderBucket::newOrders, 200,
                                                 AdminOrderTimeFilter::all));
    QVERIFY2(m_f->backend.requests().last().query.contains(QByteArray(QByteArray("brandId=") + kBrandX.toLatin1())),
             m_f->backend.requests().last().query.constData());
}

void OrderServiceTest::statusActionTrimsReasonAndAlwaysInvalidatesMarketplace_data()
{
    QTest::addColumn<std::optional<QString>>("reason");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("no reason") << std::optional<QString>() << 200 << QByteArray(R"({"action":"ACCEPT"})");
    QTest::newRow("blank reason is left out")
        << std::optional<QString>(QStringLiteral("   ")) << 200 << QByteArray(R"({"action":"ACCEPT"})");
    QTest::newRow("reason trimmed") << std::optional<QString>(QStringLiteral("  Customer left  ")) << 200
                                    << QByteArray(R"({"action":"ACCEPT","cancelReason":"Customer left"})");
    // The service throws on 409, yet the marketplace monitor must still hear a change.
    QTest::newRow("refused action still invalidates")
        << std::optional<QString>() << 409 << QByteArray(R"({"action":"ACCEPT"})");
}

// The order id contains a slash on purpose: it must be sent as o%2F1, or it would split into two
// path segments and miss the registered reply.
void OrderServiceTest::statusActionTrimsReasonAndAlwaysInvalidatesMarketplace()
{
    QFETCH(std::optional<QString>, reason);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    m_f->signIn(QStringLiteral("BRANCH_MANAGER"));
    m_f->backend.on("PUT", "/api/v1/admin/orders/o%2F1/status",
                    FakeBackend::json(status, status == 200 ? R"({"id":"o/1","status":"ACCEPTED"})" : R"({"message":"Order already taken"})"));
    // The spy has to exist before the call, since it records only signals emitted after its
    // construction.
    QSignalSpy invalidated(&MarketplaceOrderMonitoringService::instance(), &MarketplaceOrderMonitoringService::changed);

    std::optional<bj::object> answer;
    QString failure;
    // The exception is caught and kept as text, so the checks on method, body and signal below run
    // for accepted and refused actions alike.
    try {
        answer = runTask(OrderService::instance().updateOrderAction(QStringLiteral("ACCEPT"), QStringLiteral("o/1"),
                                                                    reason));
    } catch (const AdminApiException &e) {
        failure = e.toString();
    }
    QCOMPARE(m_f->backend.requests().last().method, QByteArray("PUT"));
    QCOMPARE(normalised(m_f->backend.requests().last().body), body);
    if (status == 200) {
        QVERIFY(answer.has_value());
        QCOMPARE(qstr(answer->at("status").as_string()), QStringLiteral("ACCEPTED"));
    } else {
        QCOMPARE(failure, QStringLiteral("[409] Order already taken"));
    }
    // Heard after the call returned, exactly once.
    QTRY_COMPARE(invalidated.size(), 1);
    // QTRY_COMPARE stops as soon as the count is 1. These 20 ms of event loop give a second,
    // unwanted signal time to arrive before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(invalidated.size(), 1);
}

// Pins how a total is read. A JSON number is cut toward zero, text must hold a whole number, and
// the bill is consulted only when total is null or absent.
void OrderServiceTest::orderTotal_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<qint64>("total");

    QTest::newRow("integer") << QByteArray(R"({"total":1500})") << qint64(1500);
    QTest::newRow("decimal truncated") << QByteArray(R"({"total":12.9})") << qint64(12);
    QTest::newRow("negative decimal truncated toward zero") << QByteArray(R"({"total":-20.7})") << qint64(-20);
    QTest::newRow("integer text with blanks") << QByteArray(R"({"total":" 250 "})") << qint64(250);
    QTest::newRow("null total falls back to the bill")
        << QByteArray(R"({"total":null,"bill":{"total":"1500"}})") << qint64(1500);
    QTest::newRow("absent total falls back to the bill") << QByteArray(R"({"bill":{"total":99}})") << qint64(99);
    // The total is present, so its 0 stands and the bill's 99 is ignored.
    QTest::newRow("unreadable total does not fall back")
        << QByteArray(R"({"total":"abc","bill":{"total":99}})") << qint64(0);
    // Text and numbers differ here: the number 12.9 gives 12, but the text "12.5" gives 0.
    QTest::newRow("decimal text is unreadable") << QByteArray(R"({"total":"12.5"})") << qint64(0);
    QTest::newRow("bill that is not a map") << QByteArray(R"({"bill":"1500"})") << qint64(0);
    QTest::newRow("bool") << QByteArray(R"({"total":true})") << qint64(0);
    QTest::newRow("empty map") << QByteArray("{}") << qint64(0);
}

void OrderServiceTest::orderTotal()
{
    QFETCH(QByteArray, order);
    QFETCH(qint64, total);
    QCOMPARE(OrderService::orderTotal(obj(order)), total);
}

// Status text is matched without regard to case or surrounding blanks. An unknown status such as
// ON_HOLD gives an empty optional instead of a default stage.
void OrderServiceTest::stageOfStatus()
{
    QCOMPARE(bucketForStatus(u" placed "), std::optional<AdminOrderBucket>(AdminOrderBucket::newOrders));
    QCOMPARE(bucketForStatus(u"ACCEPTED"), std::optional<AdminOrderBucket>(AdminOrderBucket::newOrders));
    QCOMPARE(bucketForStatus(u"Rejected"), std::optional<AdminOrderBucket>(AdminOrderBucket::cancelled));
    QCOMPARE(bucketForStatus(u"READY"), std::optional<AdminOrderBucket>(AdminOrderBucket::ready));
    QCOMPARE(bucketForStatus(u"ON_HOLD"), std::optional<AdminOrderBucket>());
    QCOMPARE(memberName(AdminOrderBucket::newOrders), QStringLiteral("newOrders"));
    QVERIFY(isTerminalBucket(AdminOrderBucket::delivered) && !isTerminalBucket(AdminOrderBucket::dispatched));
}

void OrderServiceTest::watchedStagePollsAndSkipsWhileFetching()
{
    seedSelection(m_f->prefs, kBranchA, kBrandX);
    m_f->signIn(QStringLiteral("DISPATCHER"));
    m_f->setOrders(kBranchA, rows({orderJson(QStringLiteral("o1"), QStringLiteral("PLACED"))}));

    // Declared before the spies, so it is destroyed after them.
    QObject owner;
    OrderListStream *stream = OrderService::instance().watchOrders(kBranchA, AdminOrderBucket::newOrders, AdminOrderTimeFilter::all, 20, &owner);
    QSignalSpy data(stream, &OrderListStream::ordersReceived);
    QSignalSpy errors(stream, &OrderListStream::failed);

    // Idle until somebody listens; then a list at once.
    QTest::qWait(20);
    QCOMPARE(m_f->orderRequests(kBranchA), 0);
    stream->listen();
    QTRY_COMPARE(data.size(), 1);
    QCOMPARE(data.first().first().value<QList<bj::object>>().size(), 1);
    QVERIFY(m_f->backend.requests().last().query.endsWith("&page=0&size=20"));

    // One list per 30 s.
    m_f->clock.advance(std::chrono::seconds(30));
    QTRY_COMPARE(data.size(), 2);

    // A fetch that outlasts the period: the next tick is skipped, not queued; the fetch then
    // times out into an error event and the stream lives on.
    FakeBackend::Reply stall;
    // A stalled reply is counted as a request but never answered, which keeps the fetch open
    // across the next tick.
    stall.stall = true;
    m_f->setOrdersReply(kBranchA, stall);
    m_f->clock.advance(std::chrono::seconds(30));
    QTRY_COMPARE(m_f->orderRequests(kBranchA), 3);
    // Confirms that the fetch is still open before the clock moves on; otherwise the next tick
    // would not be the overlapping one.
    QVERIFY(stream->isFetching());
    m_f->clock.advance(std::chrono::seconds(30));
    QTRY_COMPARE(errors.size(), 1);
    // Requests so far: one on listen(), one at 30 s, and the stalled one at 60 s. The tick at 90 s
    // adds none, so the count stays at 3.
    QCOMPARE(m_f->orderRequests(kBranchA), 3);
    QCOMPARE(data.size(), 2);

    // With a working reply the next poll delivers again. An empty list is still an event, so
    // listeners can clear what they show.
    m_f->setOrders(kBranchA, rows({}));
    m_f->clock.advance(std::chrono::seconds(30));
    QTRY_COMPARE(data.size(), 3);
    QVERIFY(data.last().first().value<QList<bj::object>>().isEmpty());

    // A second listener leaving keeps it alive; the last one closes it for good.
    stream->listen();
    stream->cancel();
    QVERIFY(!stream->isClosed());
    stream->cancel();
    QVERIFY(stream->isClosed());
    const int before = m_f->orderRequests(kBranchA);
    // Three full periods pass and listen() is called once more, yet the request count must not
    // move: a closed stream does not start again.
    m_f->clock.advance(std::chrono::seconds(90));
    stream->listen();
    QTest::qWait(50);
    QCOMPARE(m_f->orderRequests(kBranchA), before);
}

// A listing that never ends is cut at the answer cap at once, reported as an error event, and
// asked again at the next poll, not sooner: a bad back end gets one listing in flight per stage.
void OrderServiceTest::endlessListingIsRetriedAtTheNextPollOnly()
{
    seedSelection(m_f->prefs, kBranchA, kBrandX);
    m_f->signIn(QStringLiteral("DISPATCHER"));
    FakeBackend::Reply endless;
    endless.headers = {{"Content-Type", "application/json"}};
    endless.endless = true;
    m_f->setOrdersReply(kBranchA, endless);

    QObject owner;
    OrderListStream *stream = OrderService::instance().watchOrders(kBranchA, AdminOrderBucket::newOrders, AdminOrderTimeFilter::all, 20, &owner);
    QSignalSpy errors(stream, &OrderListStream::failed);
    std::exception_ptr lastError;
    // Keeps the latest error so that its type can be checked by rethrowing it; the spy is used
    // just for counting.
    connect(stream, &OrderListStream::failed, &owner, [&lastError](std::exception_ptr error) { lastError = error; });
    stream->listen();
    // The answer has to grow to the cap in real time, whatever the fake clock says, hence a limit
    // of 20 s in place of the default 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 20000);
    QVERIFY_THROWS_EXCEPTION(AnswerTooLargeError, std::rethrow_exception(lastError));
    QCOMPARE(m_f->orderRequests(kBranchA), 1);

    // Stops one second short of the poll to show that nothing is asked early. The last second
    // below completes the interval and brings the second request.
    m_f->clock.advance(OrderListStream::pollInterval - std::chrono::seconds(1));
    QTest::qWait(50);
    QCOMPARE(m_f->orderRequests(kBranchA), 1);
    m_f->clock.advance(std::chrono::seconds(1));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 2, 20000);
    QCOMPARE(m_f->orderRequests(kBranchA), 2);
}

KORVELIN_TEST(OrderServiceTest)
#include "order_service_test.moc"
