/*
 * Tests the shared CustomerInsightsService, which collects the orders of attached strips and asks
 * for their histories in batch POSTs. Attachments, marketplace changes, a resume and the poll tick
 * lead to a refresh, and refresh can also be called directly. The session's clock is moved by
 * hand, while the fake backend answers over a real connection, so tests advance the clock first
 * and then wait for requests or results. The route set up in init answers each batch from the ids
 * asked, steered by m_skip and m_served; tests that need another reply replace it.
 */
#include "support/test_registry.h"

#include "marketing_fixture.h"

#include "api/api_handler.h"
#include "platform/app_lifecycle.h"
#include "services/marketing/customer_insights_service.h"
#include "services/marketplace_order_monitoring_service.h"

#include <QSignalSpy>
#include <QTest>

using namespace marketing_test;
using namespace std::chrono_literals;

namespace {

const QByteArray kInsightsBatchPath = "/api/v1/admin/orders/customer-insights";

CustomerInsightsService &insights()
{
    return CustomerInsightsService::instance();
}

// Returns the ids in the order they stand in the request body, because the tests check that order
// as well as the content.
QStringList insightsAskedIds(const QByteArray &body)
{
    QStringList ids;
    // Kept in a local variable so that the loop below walks an array that is still alive.
    const bj::value request = parsed(body);
    for (const bj::value &v : request.as_object().at("orderIds").as_array())
        ids << qstr(v.as_string());
    return ids;
}

// Builds a history to attach or offer. An empty evaluatedAt leaves the field out, which gives a
// history without a time, and placed makes two seeds with the same time differ in content.
std::shared_ptr<const CustomerOrderInsights> insightsSeed(const QString &evaluatedAt, int placed = 1)
{
    bj::object o;
    o["tenantOrders"] = bj::object{{"placedOrderCount", placed}};
    if (!evaluatedAt.isEmpty())
        o["evaluatedAt"] = jval(evaluatedAt);
    return CustomerOrderInsights::fromMap(o);
}

} // namespace

// Strips are kept in m_attachments or in locals: destroying an attachment detaches it, so a
// discarded return value would leave the service nothing to ask for.
class CustomerInsightsServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<MarketingSession>();
        m_session->signIn();
        insights().resetForTesting();
        AppLifecycle::instance().resetForTesting();
        // These two steer the route below and have to start fresh, or the ordinals would go on
        // from the previous test.
        m_skip.clear();
        m_served = 0;
        // Answers every asked order, in order, except those in m_skip.
        m_backend.onRequest("POST", kInsightsBatchPath, [this](const FakeBackend::RecordedRequest &r) {
            bj::array items;
            // Counts requests, not orders. The number goes out as orderOrdinal, so a test can read
            // from a history which batch delivered it: 3 means the third request.
            ++m_served;
            for (const QString &id : insightsAskedIds(r.body)) {
                // Leaving an order out of an otherwise good answer is how a test makes that one
                // order fail.
                if (m_skip.contains(id))
                    continue;
                items.push_back(bj::object{{"orderId", jstr(id)},
                                           {"customerInsights",
                                            bj::object{{"phoneMatched", true},
                                                       {"orderOrdinal", m_served},
                                                       {"evaluatedAt", "2026-03-01T10:00:00Z"}}}});
            }
            return FakeBackend::json(200, writeJson(items));
        });
    }
    void cleanup()
    {
        // Detaches the strips first, then resets the service, and lets the session with its clock
        // go last.
        m_attachments.clear();
        insights().resetForTesting();
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    // Thirty strips attached in quick succession share one request, which lists them in the order
    // they were attached.
    void burstOfAttachesGivesOneRequestAfterTheQuiet()
    {
        QStringList ids;
        for (int i = 0; i < 30; ++i) {
            ids << QStringLiteral("o-%1").arg(i);
            m_attachments.push_back(insights().attach(ids.constLast()));
            m_session->clock.advance(10ms);
        }
        m_session->clock.advance(99ms);
        flush();
        QCOMPARE(m_backend.requests().size(), 0);
        m_session->clock.advance(1ms);
        QVERIFY(m_backend.waitForRequests(1));
        QCOMPARE(insightsAskedIds(m_backend.requests().constFirst().body), ids);
        QTRY_VERIFY(insights().value(QStringLiteral("o-29")));
        // Order o-0 was attached first and still carries ordinal 1, so it was answered by the
        // first request.
        QCOMPARE(insights().value(QStringLiteral("o-0"))->ordinalLabel(), QStringLiteral("1st order with us"));
        QCOMPARE(m_backend.requests().size(), 1);
    }

    // 250 orders make batches of 100, 100 and 50. The ids count down from o-249 to o-0, so a
    // service that sorted them would fail the comparison.
    void manyOrdersGoInBatchesOfAHundredInAttachOrder()
    {
        QStringList ids;
        for (int i = 249; i >= 0; --i) {
            ids << QStringLiteral("o-%1").arg(i);
            m_attachments.push_back(insights().attach(ids.constLast()));
        }
        // A second showing of an order is not a second entry.
        m_attachments.push_back(insights().attach(QStringLiteral("o-0")));
        m_session->clock.advance(100ms);
        QVERIFY(m_backend.waitForRequests(3));
        QList<QStringList> asked;
        for (const auto &r : m_backend.requests())
            asked << insightsAskedIds(r.body);
        // The last batch starts at index 200, which is o-49, and ends with o-0. A second entry for
        // o-0 would make it 51 ids long.
        QCOMPARE(asked, (QList<QStringList>{ids.mid(0, 100), ids.mid(100, 100), ids.mid(200)}));
        QTRY_VERIFY(insights().value(QStringLiteral("o-0")));
        // The route stamps each answer with its request number, so 3 shows that o-0 came with the
        // third batch.
        QCOMPARE(*insights().value(QStringLiteral("o-0"))->orderOrdinal, 3);
    }

    void lastDetachStopsEverything()
    {
        // Two strips show the same order, so it must stay wanted until both are gone.
        auto first = insights().attach(QStringLiteral("a"));
        auto second = insights().attach(QStringLiteral("a"));
        {
            auto other = insights().attach(QStringLiteral("b"));
            QVERIFY(other.isAttached());
        } // destroyed: detached
        first.detach();
        // If the second call counted too, it would use up the other strip's share, and the service
        // would go idle while that strip is still shown.
        first.detach(); // once only
        QVERIFY(insights().isActive());
        m_session->clock.advance(100ms);
        QVERIFY(m_backend.waitForRequests(1));
        // Order b was detached before the batch was sent and is no longer asked for.
        QCOMPARE(insightsAskedIds(m_backend.requests().constFirst().body), QStringList{"a"});
        QTRY_VERIFY(insights().value(QStringLiteral("a")));

        // Moving hands over the one registration: the source no longer counts as attached, and
        // detaching the target releases the last strip.
        CustomerInsightsService::Attachment moved = std::move(second);
        QVERIFY(!second.isAttached());
        moved.detach();
        QVERIFY(!insights().isActive());
        // Going idle also has to cancel timers already set, not just ignore them when they fire.
        QCOMPARE(m_session->clock.pendingTimerCount(), 0);
        // Nothing wakes it now: no tick, no marketplace change, no resume.
        MarketplaceOrderMonitoringService::invalidate();
        AppLifecycle::instance().setState(AppLifecycle::State::paused);
        AppLifecycle::instance().setState(AppLifecycle::State::resumed);
        flush();
        m_session->clock.advance(CustomerInsightsService::pollInterval);
        flush();
        // Still the one request from before the last detach.
        QCOMPARE(m_backend.requests().size(), 1);
        // Held histories still answer while idle.
        QVERIFY(insights().value(QStringLiteral("a")));
    }

    // An offered history replaces a held one if it is newer or the held one has no time. With
    // nothing held, or after a failure, it is taken as well.
    void seedAcceptanceByEvaluationTime_data()
    {
        QTest::addColumn<QString>("held"); // "failed": a failed refresh left an error, no history
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("taken");
        const QString t = QStringLiteral("2026-03-01T10:00:00.000500Z");
        // One microsecond after t. Both times fall in the same millisecond, so a comparison at
        // millisecond precision would call them equal and refuse the newer one.
        const QString later = QStringLiteral("2026-03-01T10:00:00.000501Z");
        const QString earlier = QStringLiteral("2026-03-01T09:59:59Z");
        QTest::newRow("nothing held, no time") << ""
                                               << "" << true;
        QTest::newRow("newer") << t << later << true;
        QTest::newRow("equal") << t << t << false;
        QTest::newRow("older") << t << earlier << false;
        QTest::newRow("no time over a history") << t << "" << false;
        QTest::newRow("any time over a timeless history") << "none" << earlier << true;
        QTest::newRow("after a failure") << "failed" << earlier << true;
    }
    void seedAcceptanceByEvaluationTime()
    {
        QFETCH(QString, held);
        QFETCH(QString, offered);
        QFETCH(bool, taken);
        const QString id = QStringLiteral("o-1");
        if (held == QLatin1String("failed")) {
            // The backend leaves this order out of its answer, which sets the error without any
            // history.
            m_skip << id;
            m_attachments.push_back(insights().attach(id));
            m_session->clock.advance(100ms);
            QTRY_COMPARE(insights().error(id), std::optional<QString>(CustomerInsightsService::unavailableMessage));
        } else {
            const QString heldTime = held == QLatin1String("none") ? QString() : held;
            // An empty held value attaches without a seed, while "none" attaches a history that
            // lacks a time. The two are different starting points.
            m_attachments.push_back(insights().attach(id, held.isEmpty() ? nullptr : insightsSeed(heldTime, 1)));
        }
        const auto before = insights().value(id);
        const auto seed = insightsSeed(offered, 2);
        // Created after the attach, so that it counts signals from acceptSeed alone.
        QSignalSpy changed(&insights(), &CustomerInsightsService::changed);
        insights().acceptSeed(id, seed);
        // Compares shared pointers: a taken seed is the very object offered, not an equal copy.
        QCOMPARE(insights().value(id) == seed, taken);
        // A refused seed must stay silent, so that strips are not told of a change that did not
        // happen.
        QCOMPARE(changed.size(), taken ? 1 : 0);
        if (taken)
            QVERIFY(!insights().error(id));
        else
            QCOMPARE(insights().value(id), before);
    }

    // Each entry of the reply is a case of its own. Order a is answered, b is missing, c has a
    // list where an object belongs, and zzz was never asked for. Both b and c lose the history
    // they were attached with and get the unavailable message.
    void unansweredOrdersLoseTheirHistory()
    {
        for (const char *id : {"a", "b", "c"})
            m_attachments.push_back(insights().attach(QString::fromLatin1(id), insightsSeed(QString())));
        m_backend.on("POST", kInsightsBatchPath,
                     FakeBackend::json(200, R"([{"orderId":"zzz","customerInsights":{}},)"
                                            R"({"orderId":"c","customerInsights":[]},)"
                                            R"({"orderId":"a","customerInsights":{"orderOrdinal":2,"evaluatedAt":"2026-03-01T10:00:00Z"}}])"));
        m_session->clock.advance(100ms);
        QTRY_COMPARE(insights().error(QStringLiteral("b")),
                     std::optional<QString>(CustomerInsightsService::unavailableMessage));
        QCOMPARE(insights().value(QStringLiteral("a"))->orderOrdinal, 2);
        QVERIFY(!insights().error(QStringLiteral("a")));
        for (const char *id : {"b", "c"}) {
            QVERIFY(!insights().value(QString::fromLatin1(id)));
            QCOMPARE(insights().error(QString::fromLatin1(id)),
                     std::optional<QString>(CustomerInsightsService::unavailableMessage));
        }
        // An order nobody asked for leaves neither a history nor an error behind.
        QVERIFY(!insights().value(QStringLiteral("zzz")) && !insights().error(QStringLiteral("zzz")));
    }

    // A message in the error body is shown as it is. An empty body, a dropped connection and a
    // record that cannot be read share one fallback text, and a reply that is not a list has its
    // own.
    void failedBatchShowsItsMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("message");
        QTest::newRow("server message") << 500 << QByteArray(R"({"message":"Insights are down."})") << false
                                        << "Insights are down.";
        QTest::newRow("fallback") << 503 << QByteArray() << false << "Unable to refresh customer history.";
        QTest::newRow("not a list") << 200 << QByteArray("{}") << false << "Unexpected customer history response.";
        // A flag list of the wrong type fails the whole batch. That is harsher than
        // customerInsights not being an object, which costs just the one order its history.
        QTest::newRow("flag list of wrong type") << 200
                                                 << QByteArray(R"([{"orderId":"a","customerInsights":{"flags":"VIP"}}])")
                                                 << false << "Unable to refresh customer history.";
        QTest::newRow("no answer") << 200 << QByteArray() << true << "Unable to refresh customer history.";
    }
    void failedBatchShowsItsMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(QString, message);
        m_attachments.push_back(insights().attach(QStringLiteral("a"), insightsSeed(QString())));
        FakeBackend::Reply reply = FakeBackend::json(status, body);
        reply.closeWithoutAnswer = drop;
        m_backend.on("POST", kInsightsBatchPath, reply);
        // A direct refresh starts without the quiet time, so the clock is not moved here.
        runTask(insights().refresh());
        QCOMPARE(insights().error(QStringLiteral("a")).value_or(QStringLiteral("none")), message);
        // The history given at attach is gone: after a failed batch the strip shows the error
        // instead of old data.
        QVERIFY(!insights().value(QStringLiteral("a")));
    }

    void replyAfterScopeChangeTouchesNothing()
    {
        m_attachments.push_back(insights().attach(QStringLiteral("a"), insightsSeed(QString())));
        FakeBackend::Reply slow = FakeBackend::json(200, R"([{"orderId":"a","customerInsights":{"orderOrdinal":9}}])");
        slow.delayMs = 300;
        m_backend.on("POST", kInsightsBatchPath, slow);
        Running<void> pass(insights().refresh());
        // The request has to be under way before the user changes, or the reply would not belong
        // to the old scope.
        QVERIFY(m_backend.waitForRequests(1));
        const QString before = CustomerInsightsService::currentScope();
        m_session->signIn(QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"), QStringLiteral("u2"));
        // Makes sure that the sign-in did change the scope, since the checks below would otherwise
        // prove nothing.
        QVERIFY(CustomerInsightsService::currentScope() != before);
        QTRY_VERIFY(pass.done());
        // The late reply is dropped quietly: the pass ends normally instead of failing.
        QCOMPARE(pass.outcome(), QStringLiteral("ok"));
        // Neither the seeded history nor the ordinal 9 from the late reply may show up in the new
        // scope.
        QVERIFY(!insights().value(QStringLiteral("a")));
        QVERIFY(!insights().error(QStringLiteral("a")));
        // The old strip's detach no longer counts; a strip of the new scope starts afresh.
        m_attachments.clear();
        auto fresh = insights().attach(QStringLiteral("a"));
        QVERIFY(!insights().value(QStringLiteral("a")));
        QVERIFY(insights().isActive());
    }

    // Tries both ways to a request, the delayed one after an attach and a direct refresh, because
    // each has to respect the role.
    void riderSendsNothing()
    {
        m_session->signIn(QStringLiteral("RIDER"));
        QVERIFY(!CustomerInsightsService::canRead());
        m_attachments.push_back(insights().attach(QStringLiteral("a")));
        m_session->clock.advance(100ms);
        runTask(insights().refresh());
        QTest::qWait(50);
        QCOMPARE(m_backend.requests().size(), 0);
    }

    // However many refreshes are asked for during a pass, they share a single further pass: two
    // direct calls and the debounced one add 1 request to the first, which makes 2.
    void refreshAskedWhileRunningAddsOnePass()
    {
        m_attachments.push_back(insights().attach(QStringLiteral("a")));
        FakeBackend::Reply slow = FakeBackend::json(200, R"([{"orderId":"a","customerInsights":{}}])");
        slow.delayMs = 200;
        m_backend.on("POST", kInsightsBatchPath, slow);
        Running<void> first(insights().refresh());
        QVERIFY(m_backend.waitForRequests(1));
        Running<void> second(insights().refresh());
        Running<void> third(insights().refresh());
        insights().requestRefresh();
        m_session->clock.advance(100ms); // the debounce joins the running loop too
        QTRY_VERIFY(first.done() && second.done() && third.done());
        // Leaves real time for a third request to arrive, which the count below would then show.
        QTest::qWait(100);
        QCOMPARE(m_backend.requests().size(), 2);
    }

    void marketplaceChangesResumeAndTickRefresh()
    {
        m_attachments.push_back(insights().attach(QStringLiteral("a")));
        m_session->clock.advance(100ms);
        QVERIFY(m_backend.waitForRequests(1));
        QTRY_VERIFY(insights().value(QStringLiteral("a")));
        int expected = 1;
        // Lets the quiet time pass and expects exactly one more request. The second comparison
        // catches a trigger that causes two.
        const auto expectAnotherPass = [&] {
            m_session->clock.advance(100ms);
            ++expected;
            return m_backend.waitForRequests(expected) && m_backend.requests().size() == expected;
        };

        MarketplaceOrderMonitoringService::invalidate();
        // Two changes in a row fall within one quiet time and count as one pass.
        MarketplaceOrderMonitoringService::invalidate();
        flush();
        QVERIFY(expectAnotherPass());
        // Lets the reply come in, so that the next trigger starts a pass of its own instead of
        // joining a running one.
        QTest::qWait(50);

        AppLifecycle::instance().setState(AppLifecycle::State::inactive);
        AppLifecycle::instance().setState(AppLifecycle::State::paused);
        AppLifecycle::instance().setState(AppLifecycle::State::resumed);
        QVERIFY(expectAnotherPass());
        QTest::qWait(50);

        // The tick runs in the background as well.
        AppLifecycle::instance().setState(AppLifecycle::State::paused);
        // Together with the 100ms inside expectAnotherPass this covers a full pollInterval. The
        // app is paused here, so the pass cannot come from a resume.
        m_session->clock.advance(CustomerInsightsService::pollInterval - 100ms);
        QVERIFY(expectAnotherPass());
    }

private:
    FakeBackend m_backend;
    std::unique_ptr<MarketingSession> m_session;
    std::vector<CustomerInsightsService::Attachment> m_attachments;
    // Ids that the default route leaves out of its answers.
    QStringList m_skip;
    // Batch requests answered by the default route since init.
    int m_served = 0;
};

// The moc include has to follow because the Q_OBJECT class is defined in this .cpp file.
KORVELIN_TEST(CustomerInsightsServiceTest)
#include "customer_insights_service_test.moc"
