/*
 * Checks, row by row, what the delivery and marketplace services send to the admin back end and
 * how they read its answers. A table row carries a Call as an int; run() turns it into one service
 * call with fixed arguments and boils the answer down to text that the row can state.
 * sendsAndReads() compares that text and the recorded request, while failures() goes through
 * failureOf() to compare the error text instead. Both tests work on a fresh RidersFixture, and its
 * session and canned reply must be in place before the call runs.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "services/delivery_management_service.h"
#include "services/marketplace_delivery_service.h"
#include "services/marketplace_order_monitoring_service.h"
#include "api/admin_api_core.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Names a call rather than holding a function, so a table row can store it as an int and the test
// can cast it back. A new value needs its own case in run(), otherwise run() ends in the empty
// text at its bottom.
enum class Call { ridersPage,
                  rider,
                  history,
                  assign,
                  eligible,
                  marketplaceAssignment,
                  marketplaceAssign,
                  details };

// Runs one call with fixed arguments and sums up its answer as text.
QCoro::Task<QString> run(Call call)
{
    // In each case the task is stored first and awaited in a later statement, so the temporaries
    // built for the arguments are already gone when the await begins.
    switch (call) {
    case Call::ridersPage: {
        auto t = DeliveryManagementService::instance().listRidersPage(true, QString(), 0, 1);
        const AdminDataPage page = co_await std::move(t);
        // Counts the items that were read, not the total the server reports.
        co_return QString::number(page.items.size());
    }
    case Call::rider: {
        // The slash is deliberate: it must reach the server escaped as r%2F1, or the id would
        // split into two path segments.
        auto t = DeliveryManagementService::instance().getRider(QStringLiteral("r/1"));
        co_return QString::fromUtf8(writeJson(co_await std::move(t)));
    }
    case Call::history: {
        // The space in the id has to arrive as %20 in the request target.
        auto t = DeliveryManagementService::instance().history(QStringLiteral("o 1"));
        co_return QString::number((co_await std::move(t)).size());
    }
    case Call::assign: {
        auto t = DeliveryManagementService::instance().assignDeliveries({QStringLiteral("o1")}, QStringLiteral("r1"));
        co_return QString::fromUtf8(writeJson(co_await std::move(t)));
    }
    case Call::eligible: {
        // The blanks around the branch id are there to be trimmed; the row expects branchId=b1 in
        // the query.
        auto t = DeliveryManagementService::instance().eligibleRiders(QStringLiteral(" b1 "), QStringLiteral("o1"));
        co_return QString::number((co_await std::move(t)).size());
    }
    case Call::marketplaceAssignment: {
        auto t = MarketplaceDeliveryService::instance().assignment(QStringLiteral("m/1"));
        const std::optional<MarketplaceDeliveryAssignment> a = co_await std::move(t);
        // An empty optional becomes "none", which keeps "no assignment" apart from an assignment
        // whose fields are blank. A filled one reads like r1|Ali|ASSIGNED|active.
        co_return a ? a->riderId + u'|' + a->riderName + u'|' + a->status + u'|' + (a->isActive ? u"active" : u"idle")
                    : QStringLiteral("none");
    }
    case Call::marketplaceAssign: {
        // The padded note checks trimming: the body must carry "at gate 2" without the outer
        // blanks.
        auto t = MarketplaceDeliveryService::instance().assign(QStringLiteral("m1"), QStringLiteral("r1"),
                                                               QStringLiteral(" at gate 2 "));
        const MarketplaceDeliveryAssignment a = co_await std::move(t);
        co_return a.riderId + u'|' + a.riderName;
    }
    case Call::details: {
        auto t = MarketplaceOrderMonitoringService::instance().details(QStringLiteral("m1"));
        const AdminMarketplaceOrder o = co_await std::move(t);
        // Flattens the nested order depth first: id, scope, then per brand its name followed by
        // its fulfillments as order@branch:status. One brand with one fulfillment gives
        // m1|TENANT|Brand|o1@x:placed.
        QStringList parts{o.id, o.scope};
        for (const MarketplaceMonitoringBrand &b : o.brands) {
            parts << b.brandName;
            for (const MarketplaceMonitoringFulfillment &f : b.fulfillments)
                parts << f.orderId + u'@' + f.branchId + u':' + f.status;
        }
        co_return parts.join(u'|');
    }
    }
    // Reached only with a value outside the enum, since all the cases above return.
    co_return QString();
}

// Turns a thrown error into text that a row can compare. The text run() returns is dropped,
// because here only the exception matters.
QString failureOf(Call call)
{
    try {
        runTask(run(call));
    } catch (const AdminApiException &e) {
        // Caught ahead of std::exception so that toString() supplies the text, with the status in
        // front as in "[404] Failed to load rider.".
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    // A call that wrongly succeeds yields this marker, which matches no expected message, so the
    // row fails instead of passing unnoticed.
    return QStringLiteral("<no failure>");
}

} // namespace

class RiderEndpointsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row, so canned replies and recorded
    // requests do not leak from one row into the next.
    void init() { m_f = std::make_unique<RidersFixture>(); }
    void cleanup() { m_f.reset(); }

    void sendsAndReads_data();
    void sendsAndReads();
    void failures_data();
    void failures();

private:
    std::unique_ptr<RidersFixture> m_f;
};

void RiderEndpointsTest::sendsAndReads_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QByteArray>("method");
    // The full request target with query and percent escapes. The test derives the path for the
    // canned reply from it.
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("body"); // empty: none sent
    QTest::addColumn<QString>("result");

    // The empty QString argument adds no query parameter: the target holds just active, page and
    // size.
    QTest::newRow("active-rider probe") << int(Call::ridersPage) << QByteArray("GET")
                                        << QByteArray("/api/v1/admin/riders?active=true&page=0&size=1") << 200
                                        << QByteArray(R"({"content":[{"id":"r1"}],"totalElements":1})") << QByteArray() << QStringLiteral("1");
    QTest::newRow("rider id is one segment") << int(Call::rider) << QByteArray("GET")
                                             << QByteArray("/api/v1/admin/riders/r%2F1") << 200 << QByteArray(R"({"id":"r/1","fullName":"Ali"})")
                                             << QByteArray() << QStringLiteral(R"({"id":"r/1","fullName":"Ali"})");
    QTest::newRow("history") << int(Call::history) << QByteArray("GET")
                             << QByteArray("/api/v1/admin/deliveries/orders/o%201/history") << 200
                             << QByteArray(R"([{"assignmentId":"a1"},{"assignmentId":"a2"}])") << QByteArray() << QStringLiteral("2");
    // A list answer is wrapped under "assignments", and the 7 disappears because it is not an
    // object. The 201 counts as success just as 200 does.
    QTest::newRow("assign: list answer wrapped") << int(Call::assign) << QByteArray("POST")
                                                 << QByteArray("/api/v1/admin/deliveries/assign") << 201 << QByteArray(R"([{"orderId":"o1","riderName":"Ali"},7])")
                                                 << QByteArray(R"({"riderId":"r1","orderIds":["o1"]})")
                                                 << QStringLiteral(R"({"assignments":[{"orderId":"o1","riderName":"Ali"}]})");
    // An object answer comes back unchanged, without the "assignments" wrapper that a list gets.
    QTest::newRow("assign: map answer as is") << int(Call::assign) << QByteArray("POST")
                                              << QByteArray("/api/v1/admin/deliveries/assign") << 200 << QByteArray(R"({"riderName":"Ali"})")
                                              << QByteArray(R"({"riderId":"r1","orderIds":["o1"]})") << QStringLiteral(R"({"riderName":"Ali"})");
    QTest::newRow("eligible riders, branch trimmed") << int(Call::eligible) << QByteArray("GET")
                                                     << QByteArray("/api/v1/admin/deliveries/riders/eligible?branchId=b1&orderId=o1") << 200
                                                     << QByteArray(R"([{"id":"r1"}])") << QByteArray() << QStringLiteral("1");
    QTest::newRow("marketplace assignment") << int(Call::marketplaceAssignment) << QByteArray("GET")
                                            << QByteArray("/api/v1/admin/marketplace/orders/m%2F1/delivery-assignment") << 200
                                            << QByteArray(R"({"riderId":"r1","riderName":"Ali","status":"ASSIGNED","isActive":true})") << QByteArray()
                                            << QStringLiteral("r1|Ali|ASSIGNED|active");
    // A missing riderId reads as the text "null", while a missing riderName reads as empty. The
    // flag is the string "true" rather than a JSON boolean, so the assignment counts as idle.
    QTest::newRow("marketplace assignment without rider keeps the text null") << int(Call::marketplaceAssignment)
                                                                              << QByteArray("GET") << QByteArray("/api/v1/admin/marketplace/orders/m%2F1/delivery-assignment") << 200
                                                                              << QByteArray(R"({"status":"PENDING","isActive":"true"})") << QByteArray() << QStringLiteral("null||PENDING|idle");
    // A 204 without a body is a valid answer here: it gives an empty optional and no exception.
    QTest::newRow("no marketplace assignment") << int(Call::marketplaceAssignment) << QByteArray("GET")
                                               << QByteArray("/api/v1/admin/marketplace/orders/m%2F1/delivery-assignment") << 204 << QByteArray()
                                               << QByteArray() << QStringLiteral("none");
    QTest::newRow("marketplace assign, note trimmed") << int(Call::marketplaceAssign) << QByteArray("PUT")
                                                      << QByteArray("/api/v1/admin/marketplace/orders/m1/delivery-assignment") << 200
                                                      << QByteArray(R"({"riderId":"r1","riderName":"Ali","isActive":true})")
                                                      << QByteArray(R"({"riderId":"r1","note":"at gate 2"})") << QStringLiteral("r1|Ali");
    // The brand in the reply has no name, so the expected "Brand" is the fallback the service
    // fills in. The status stays in lower case, just as it was sent.
    QTest::newRow("monitored order") << int(Call::details) << QByteArray("GET")
                                     << QByteArray("/api/v1/admin/marketplace/orders/m1") << 200
                                     << QByteArray(R"({"id":"m1","scope":"TENANT","createdAt":"2025-03-05T09:07:00Z","bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1},"brands":[{"brandId":"b1","bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1},"fulfillments":[{"orderId":"o1","branchId":"x","status":"placed","orderNumber":1,"bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1},"items":[]}]}]})")
                                     << QByteArray() << QStringLiteral("m1|TENANT|Brand|o1@x:placed");
}

// Takes one accepted call from canned reply to result, then looks back at the recorded request.
// The session is a tenant owner's, where failures() uses a branch manager's.
void RiderEndpointsTest::sendsAndReads()
{
    QFETCH(int, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);

    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    // The canned reply is registered by path alone, so the query is cut off:
    // "/api/v1/admin/riders?active=true&page=0&size=1" becomes "/api/v1/admin/riders". indexOf()
    // gives -1 when there is no '?', and then the whole target is kept. The query itself is
    // checked later through rawTarget.
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    m_f->backend.on(method, path, FakeBackend::json(status, reply));
    // A QSignalSpy records from its construction on, so it has to exist before the call runs.
    QSignalSpy invalidated(&MarketplaceOrderMonitoringService::instance(), &MarketplaceOrderMonitoringService::changed);

    QCOMPARE(runTask(run(Call(call))), result);

    const QList<FakeBackend::RecordedRequest> sent = m_f->backend.requests();
    // Exactly one request: a retry or an extra lookup fails the row. The check also guards the
    // first() calls below, which need a non-empty list.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, method);
    QCOMPARE(sent.first().rawTarget, target);
    QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tok-1"));
    // An empty column demands an empty request body. Otherwise both sides go through
    // normalisedJson(), so the row need not match the service's exact JSON text.
    if (body.isEmpty())
        QVERIFY(sent.first().body.isEmpty());
    else
        QCOMPARE(normalisedJson(sent.first().body), normalisedJson(body));
    // Only a marketplace write tells the marketplace views to reload.
    QTest::qWait(0);
    // The qWait(0) above lets the event loop run once, so a signal delivered late is counted too.
    // Assigning an ordinary delivery is also a write, yet it must leave the count at 0.
    QCOMPARE(invalidated.count(), Call(call) == Call::marketplaceAssign ? 1 : 0);
}

// Most rows send an empty reply so that the service's own fallback text shows. The method is not
// part of the table; sendsAndReads_data() pins it down.
void RiderEndpointsTest::failures_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status"); // 0: signed out, nothing may be sent
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");

    // Shared by the three riders page rows. It has no query, because the canned reply is looked up
    // by path.
    const QByteArray riders = "/api/v1/admin/riders";
    QTest::newRow("riders page") << int(Call::ridersPage) << riders << 500 << QByteArray()
                                 << QStringLiteral("[500] Failed to load riders.");
    // A "message" in the reply body replaces the fallback text, while the status prefix stays.
    QTest::newRow("riders page, server message wins") << int(Call::ridersPage) << riders << 403
                                                      << QByteArray(R"({"message":"Not yours"})") << QStringLiteral("[403] Not yours");
    QTest::newRow("rider") << int(Call::rider) << QByteArray("/api/v1/admin/riders/r%2F1") << 404 << QByteArray()
                           << QStringLiteral("[404] Failed to load rider.");
    QTest::newRow("history") << int(Call::history) << QByteArray("/api/v1/admin/deliveries/orders/o%201/history")
                             << 500 << QByteArray() << QStringLiteral("[500] Failed to load assignment history.");
    QTest::newRow("assign") << int(Call::assign) << QByteArray("/api/v1/admin/deliveries/assign") << 409
                            << QByteArray() << QStringLiteral("[409] Failed to assign delivery.");
    // The reply is valid JSON, but a bare string. Only a list or an object is accepted, so even
    // status 200 ends in an error, and that 200 appears in the message.
    QTest::newRow("assign: answer neither list nor map") << int(Call::assign)
                                                         << QByteArray("/api/v1/admin/deliveries/assign") << 200 << QByteArray("\"ok\"")
                                                         << QStringLiteral("[200] Unexpected server response format.");
    QTest::newRow("eligible riders") << int(Call::eligible) << QByteArray("/api/v1/admin/deliveries/riders/eligible")
                                     << 500 << QByteArray() << QStringLiteral("[500] Failed to load eligible riders.");
    QTest::newRow("marketplace assignment") << int(Call::marketplaceAssignment)
                                            << QByteArray("/api/v1/admin/marketplace/orders/m%2F1/delivery-assignment") << 500 << QByteArray()
                                            << QStringLiteral("[500] Unable to load delivery assignment.");
    QTest::newRow("marketplace assign") << int(Call::marketplaceAssign)
                                        << QByteArray("/api/v1/admin/marketplace/orders/m1/delivery-assignment") << 400 << QByteArray()
                                        << QStringLiteral("[400] Unable to assign this marketplace order.");
    // The answer is well formed, but the scope PUBLIC is refused. The message has no status
    // prefix, since it is the content that fails and not the HTTP exchange.
    QTest::newRow("monitored order in another scope") << int(Call::details)
                                                      << QByteArray("/api/v1/admin/marketplace/orders/m1") << 200 << QByteArray(R"({"id":"m1","scope":"PUBLIC","createdAt":"2025-03-05T09:07:00Z","bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1},"brands":[]})")
                                                      << QStringLiteral("Invalid marketplace monitoring response.");
    // A null id makes the whole order invalid; the service does not hand out an order with an
    // empty id.
    QTest::newRow("monitored order without id") << int(Call::details) << QByteArray("/api/v1/admin/marketplace/orders/m1")
                                                << 200 << QByteArray(R"({"id":null,"scope":"ASSIGNED","createdAt":"2025-03-05T09:07:00Z","bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1},"brands":[]})") << QStringLiteral("Invalid marketplace monitoring response.");
    // The 401 in the signed-out rows is not a server answer, as no request goes out. The wording
    // depends on the service: "Not signed in." for the riders page, "Please sign in again." for
    // the marketplace calls.
    QTest::newRow("signed out: riders page") << int(Call::ridersPage) << riders << 0 << QByteArray()
                                             << QStringLiteral("[401] Not signed in.");
    QTest::newRow("signed out: marketplace assign") << int(Call::marketplaceAssign)
                                                    << QByteArray("/api/v1/admin/marketplace/orders/m1/delivery-assignment") << 0 << QByteArray()
                                                    << QStringLiteral("[401] Please sign in again.");
    QTest::newRow("signed out: monitored order") << int(Call::details) << QByteArray("/api/v1/admin/marketplace/orders/m1")
                                                 << 0 << QByteArray() << QStringLiteral("[401] Please sign in again.");
}

// Runs one call that must throw, then checks the message, the number of requests and that no
// change signal was sent.
void RiderEndpointsTest::failures()
{
    QFETCH(int, call);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);

    // Status 0 marks a signed-out row. Its canned reply is still registered below but must stay
    // unused.
    if (status == 0)
        m_f->signOut();
    else
        m_f->signIn(QStringLiteral("BRANCH_MANAGER"));
    // The same reply is set for all three methods because the row does not say which one the call
    // uses.
    m_f->backend.on("GET", path, FakeBackend::json(status, reply));
    m_f->backend.on("POST", path, FakeBackend::json(status, reply));
    m_f->backend.on("PUT", path, FakeBackend::json(status, reply));
    QSignalSpy invalidated(&MarketplaceOrderMonitoringService::instance(), &MarketplaceOrderMonitoringService::changed);

    QCOMPARE(failureOf(Call(call)), message);
    // A failed call is sent once and not repeated; a signed-out one must stop before anything is
    // sent.
    QCOMPARE(m_f->backend.requests().size(), status == 0 ? 0 : 1);
    QTest::qWait(0);
    // This matters most for the failed marketplace assign: the signal may follow a successful
    // write, never a refused one.
    QCOMPARE(invalidated.count(), 0);
}

KORVELIN_TEST(RiderEndpointsTest)
#include "rider_endpoints_test.moc"
