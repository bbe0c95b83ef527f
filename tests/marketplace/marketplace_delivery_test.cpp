/*
 * Runs the whole-order delivery service against a fake back end and checks the request, the result
 * or failure text, and the change events of each call. One table drives a single test body: a row
 * names the service call and the canned answer, and the body reduces whatever comes back to one
 * string for comparison. The base URL is a static setting of ApiHandler, so it is overridden
 * before the tests and released after them. Each test starts with empty routes, an empty request
 * log and a signed-in session. A separate test signs out first and expects a failure without any
 * request.
 */
#include "marketplace_fixture.h"

#include "support/test_registry.h"

#include "services/marketplace_delivery_service.h"
#include "services/marketplace_order_monitoring_service.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace marketplace_test;

// The whole-order delivery service over the fake back end: what each call sends, how it reads
// the answer, and when the marketplace views are told to reload.
class MarketplaceDeliveryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The back end has to be running before its base URL is read. A failed QVERIFY leaves
        // initTestCase() here, and Qt Test then skips the tests of this class.
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    void init()
    {
        // The back end lives as long as the class, so routes and requests of the previous test
        // would otherwise remain and upset the exact request count in calls().
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<ServiceSession>();
        m_session->signIn();
    }
    void cleanup()
    {
        m_session.reset();
        flush();
    }
    // std::nullopt ends the override; it would otherwise stay in force for whatever runs next in
    // this process.
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    // Qt Test runs calls() once per row, with init() and cleanup() around each one.
    void calls_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("sent"); // the body sent, normalised; empty for none
        QTest::addColumn<QString>("outcome"); // a summary of the result, or the failure text
        QTest::addColumn<int>("changeEvents");

        // calls() passes the raw id "m/1". Its slash has to arrive as %2F, or the id would split
        // into two path segments and miss the route.
        const QByteArray base = "/api/v1/admin/marketplace/orders/m%2F1";
        QTest::newRow("no assignment") << QByteArray("assignment") << QByteArray("GET") << base + "/delivery-assignment" << 204
                                       << QByteArray() << QByteArray() << QStringLiteral("none") << 0;
        // Unlike 204, which gives no assignment at all, a 200 without a body gives an assignment
        // made of defaults: rider and status read "null", the total is 0 and the currency PKR.
        QTest::newRow("empty assignment") << QByteArray("assignment") << QByteArray("GET") << base + "/delivery-assignment" << 200
                                          << QByteArray() << QByteArray() << QStringLiteral("null/null/0/PKR") << 0;
        // ACCEPTED is displayed as ASSIGNED, and the fraction of the total is cut off, not
        // rounded: 1250.9 becomes 1250.
        QTest::newRow("assignment read") << QByteArray("assignment") << QByteArray("GET") << base + "/delivery-assignment" << 200
                                         << QByteArray(R"({"riderId":"r1","status":"ACCEPTED","totalMinor":1250.9,"currency":"USD"})")
                                         << QByteArray() << QStringLiteral("r1/ASSIGNED/1250/USD") << 0;
        // With no message in the error body, the service's own text is used, after the HTTP
        // status.
        QTest::newRow("assignment refused") << QByteArray("assignment") << QByteArray("GET") << base + "/delivery-assignment"
                                            << 500 << QByteArray() << QByteArray()
                                            << QStringLiteral("[500] Unable to load delivery assignment.") << 0;
        // A list where an object is expected fails even though the status is 200.
        QTest::newRow("assignment not an object") << QByteArray("assignment") << QByteArray("GET")
                                                  << base + "/delivery-assignment" << 200 << QByteArray("[]") << QByteArray()
                                                  << QStringLiteral("[200] Unexpected server response format.") << 0;
        // A note that was not given is sent as an explicit null, not left out of the body.
        QTest::newRow("assign without note") << QByteArray("assign") << QByteArray("PUT") << base + "/delivery-assignment" << 200
                                             << QByteArray(R"({"riderId":"r1","status":"ACCEPTED"})")
                                             << QByteArray(R"({"riderId":"r1","note":null})") << QStringLiteral("r1/ASSIGNED/0/PKR")
                                             << 1;
        // The three spaces are trimmed to "" and still sent, so a blank note stays distinct from a
        // missing one.
        QTest::newRow("assign with a blank note") << QByteArray("assign-blank") << QByteArray("PUT")
                                                  << base + "/delivery-assignment" << 200 << QByteArray(R"({"riderId":"r1"})")
                                                  << QByteArray(R"({"riderId":"r1","note":""})")
                                                  << QStringLiteral("r1/null/0/PKR") << 1;
        // The server applied the change, so the views reload although its answer is unreadable.
        QTest::newRow("assign, unreadable answer") << QByteArray("assign") << QByteArray("PUT") << base + "/delivery-assignment"
                                                   << 200 << QByteArray(R"({"totalMinor":"1250"})")
                                                   << QByteArray(R"({"riderId":"r1","note":null})") << QStringLiteral("*") << 1;
        // The server's message replaces the fallback text, and a refused change raises no event.
        QTest::newRow("assign refused") << QByteArray("assign") << QByteArray("PUT") << base + "/delivery-assignment" << 409
                                        << QByteArray(R"({"message":"Rider busy."})")
                                        << QByteArray(R"({"riderId":"r1","note":null})") << QStringLiteral("[409] Rider busy.") << 0;
        // The reason is passed as "  Rider sick " and sent without the outer spaces.
        QTest::newRow("unassign") << QByteArray("unassign") << QByteArray("POST") << base + "/delivery-assignment/unassign" << 200
                                  << QByteArray(R"({"riderId":"r1","status":"CANCELLED"})")
                                  << QByteArray(R"({"reason":"Rider sick"})") << QStringLiteral("r1/CANCELLED/0/PKR") << 1;
        // The list entry 1 is not an object and is skipped. The second rider lacks a name and a
        // count, which read as empty text and 0.
        QTest::newRow("eligible riders") << QByteArray("riders") << QByteArray("GET") << base + "/eligible-riders" << 200
                                         << QByteArray(R"([1,{"id":"r1","fullName":"Ali","status":"AVAILABLE","activeMarketplaceOrderCount":2},{"id":"r2"}])")
                                         << QByteArray() << QStringLiteral("r1:Ali:2,r2::0") << 0;
        QTest::newRow("no eligible riders") << QByteArray("riders") << QByteArray("GET") << base + "/eligible-riders" << 200
                                            << QByteArray("[]") << QByteArray() << QString() << 0;
        // An object around the list is a failure, not an empty list of riders; this text carries
        // no status prefix.
        QTest::newRow("eligible riders not a list") << QByteArray("riders") << QByteArray("GET") << base + "/eligible-riders"
                                                    << 200 << QByteArray(R"({"riders":[]})") << QByteArray()
                                                    << QStringLiteral("Invalid eligible riders response.") << 0;
        // The parent id is found inside the nested "order" object and trimmed, so " m1 " gives
        // "m1".
        QTest::newRow("parent of a branch order") << QByteArray("parent") << QByteArray("GET") << QByteArray("/api/v1/admin/orders/b%2F1")
                                                  << 200 << QByteArray(R"({"id":"b/1","order":{"marketplaceOrderId":" m1 "}})")
                                                  << QByteArray() << QStringLiteral("m1") << 0;
        // An empty id counts as no parent; the optional stays empty and value_or() supplies
        // "none".
        QTest::newRow("branch order of no marketplace order")
            << QByteArray("parent") << QByteArray("GET") << QByteArray("/api/v1/admin/orders/b%2F1") << 200
            << QByteArray(R"({"id":"b/1","marketplaceOrderId":""})") << QByteArray() << QStringLiteral("none") << 0;
        QTest::newRow("branch order refused") << QByteArray("parent") << QByteArray("GET")
                                              << QByteArray("/api/v1/admin/orders/b%2F1") << 404 << QByteArray()
                                              << QByteArray() << QStringLiteral("[404] Failed to load order details.") << 0;
    }
    // Registers the row's only route, makes the call, then checks the result, the request and the
    // events. A call name that matches no branch falls through to the parent lookup.
    void calls()
    {
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, sent);
        QFETCH(QString, outcome);
        QFETCH(int, changeEvents);
        m_backend.on(method, path, FakeBackend::json(status, answer));
        // The spy counts only signals emitted after it is connected, so it has to exist before the
        // call.
        QSignalSpy changes(MarketplaceOrderMonitoringService::changes(), &MarketplaceOrderMonitoringService::changed);
        MarketplaceDeliveryService &service = MarketplaceDeliveryService::instance();
        const QString order = QStringLiteral("m/1");
        const auto summary = [](const MarketplaceDeliveryAssignment &a) {
            return QStringList{a.riderId, a.displayStatus(), QString::number(a.totalMinor), a.currency}.join(u'/');
        };
        QString got;
        try {
            if (call == "assignment") {
                const std::optional<MarketplaceDeliveryAssignment> a = runTask(service.assignment(order));
                got = a ? summary(*a) : QStringLiteral("none");
            } else if (call == "assign") {
                got = summary(runTask(service.assign(order, QStringLiteral("r1"))));
            } else if (call == "assign-blank") {
                got = summary(runTask(service.assign(order, QStringLiteral("r1"), QStringLiteral("   "))));
            } else if (call == "unassign") {
                got = summary(runTask(service.unassign(order, QStringLiteral("  Rider sick "))));
            } else if (call == "riders") {
                QStringList riders;
                for (const MarketplaceEligibleRider &r : runTask(service.eligibleRiders(order)))
                    riders.append(r.id + u':' + r.fullName + u':' + QString::number(r.activeMarketplaceOrderCount));
                got = riders.join(u',');
            } else {
                got = runTask(service.parentOrderIdForBranch(QStringLiteral("b/1"))).value_or(QStringLiteral("none"));
            }
        } catch (const std::exception &e) {
            // "*" accepts any failure text. A call that succeeds never gets here and yields a
            // summary instead, so such a row still demands a failure.
            got = outcome == u"*" ? QStringLiteral("*") : QString::fromUtf8(e.what());
        }
        QCOMPARE(got, outcome);
        // This also guards constFirst() below, which must not be used on an empty list.
        QCOMPARE(m_backend.requests().size(), 1);
        const FakeBackend::RecordedRequest request = m_backend.requests().constFirst();
        QCOMPARE(request.method, method);
        // Only the recorded body is parsed and rewritten, so a row has to spell its JSON exactly
        // as writeJson() does. An empty body is not parsed.
        QCOMPARE(request.body.isEmpty() ? QByteArray() : writeJson(parsed(request.body)), sent);
        // The count is taken after flush(), so that an event still waiting for delivery is
        // included.
        flush();
        QCOMPARE(changes.count(), changeEvents);
    }

    // Without a session the call fails with the same exception type and "[401]" form as a server
    // refusal, but nothing reaches the back end.
    void signedOutFailsBeforeAnyRequest()
    {
        signOut(*m_session);
        try {
            runTask(MarketplaceDeliveryService::instance().assign(QStringLiteral("m1"), QStringLiteral("r1")));
            // QFAIL returns from the test, so a call that does not throw cannot pass.
            QFAIL("assigned without a session");
        } catch (const AdminApiException &e) {
            QCOMPARE(e.toString(), QStringLiteral("[401] Please sign in again."));
        }
        QCOMPARE(m_backend.requests().size(), 0);
    }

private:
    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

KORVELIN_TEST(MarketplaceDeliveryTest)
#include "marketplace_delivery_test.moc"
