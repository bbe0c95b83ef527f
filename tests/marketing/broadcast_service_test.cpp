/*
 * Checks how a broadcast is sent at most once per intent: the request is written to the
 * preferences, posted, and then dropped or kept depending on how the post ended. The tests read
 * three things against each other: the stored text, the requests the fake backend recorded, and
 * what the service returned or threw. One backend serves the whole class, while the session, with
 * its preferences and hand-moved clock, is rebuilt for each test. Time-outs and delayed writes
 * therefore happen when a test advances the clock.
 */
#include "support/test_registry.h"

#include "marketing_fixture.h"

#include "api/admin_api_core.h"
#include "models/marketing_format_error.h"
#include "services/marketing/broadcast_notification_service.h"
#include "utils/async/with_timeout.h"

#include <QTest>

using namespace marketing_test;

namespace {

const QByteArray kBroadcastPath = "/api/v1/admin/notifications/broadcast";
// Ends in the tenant and user that a plain signIn() gives, so an intent belongs to one account;
// the tests that switch accounts still look under this key.
const QString kIntentKey = QStringLiteral("broadcast-intent-v1:t-1:u1");

BroadcastNotificationService &broadcasts()
{
    return BroadcastNotificationService::instance();
}

// The id in a posted body, by which the tests tell a re-send from a new broadcast.
QString broadcastRequestId(const QByteArray &body)
{
    const bj::object o = parsed(body).as_object();
    return jsonread::text(o.if_contains("requestId"));
}

} // namespace

class BroadcastServiceTest : public QObject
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
        // The backend outlives the tests, so old routes and requests must go: the counts and the
        // first and last request are taken from an empty list.
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<MarketingSession>();
        m_session->signIn();
    }
    void cleanup() { m_session.reset(); }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void firstSendStoresTheIntentBeforeThePost()
    {
        // Captured inside the route handler, at the moment the POST arrives; had the intent been
        // stored later, this would be empty.
        std::optional<QString> atPost;
        m_backend.onRequest("POST", kBroadcastPath, [&](const FakeBackend::RecordedRequest &) {
            atPost = m_session->stored(kIntentKey);
            return FakeBackend::json(201, R"({"notificationId":"n1","pushStatus":"PENDING"})");
        });
        const bj::object record = runTask(broadcasts().sendMessage(QStringLiteral("  Eid Mubarak "), QStringLiteral(" 20% off today "),
                                                                   QStringLiteral("BOTH")));
        QCOMPARE(jsonread::text(record.if_contains("notificationId")), QStringLiteral("n1"));
        const QByteArray body = m_backend.requests().constLast().body;
        // Trimmed texts, keys in order, and the body is the stored text itself.
        const QByteArray expectedStart = "{\"title\":\"Eid Mubarak\",\"text\":\"20% off today\",\"deliveryMode\":\"BOTH\",\"requestId\":\"";
        QVERIFY(body.startsWith(expectedStart));
        // Compares the whole text, so storing one rendering and posting another would fail even if
        // both meant the same.
        QCOMPARE(atPost, std::optional<QString>(QString::fromUtf8(body)));
        // A successful reply ends the intent, so the next send starts a new one.
        QVERIFY(!m_session->stored(kIntentKey));
    }

    // The rows fall into two groups. After a time-out, a 409, a 500 or an unreadable success the
    // broadcast may have gone out, so the intent stays for a retry with the same id. A 400, 403,
    // 404 or 422 is a plain refusal, so it is dropped.
    void uncertainFailureKeepsTheIntent_data()
    {
        QTest::addColumn<int>("status"); // 0: time-out
        QTest::addColumn<bool>("kept");
        QTest::newRow("time-out") << 0 << true;
        QTest::newRow("409") << 409 << true;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("not an object") << 200 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("403") << 403 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("422") << 422 << false;
    }
    void uncertainFailureKeepsTheIntent()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        // The 200 row answers with an array, which is valid JSON but not the object the service
        // needs. For status 0 the reply is stalled, so the zero never counts as a real status.
        FakeBackend::Reply reply = FakeBackend::json(status, status == 200 ? "[]" : R"({"message":"no"})");
        reply.stall = status == 0;
        m_backend.on("POST", kBroadcastPath, reply);
        QCoro::Task<bj::object> send = broadcasts().sendMessage(QStringLiteral("Hi"), QStringLiteral("Msg"),
                                                                QStringLiteral("PUSH_ONLY"));
        // The task is already running before it is awaited. Waiting for the request first means
        // the clock moves 30 seconds while the post is in flight, not before it was sent.
        QVERIFY(m_backend.waitForRequests(1));
        if (status == 0)
            m_session->clock.advance(std::chrono::seconds(30));
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(std::move(send), 3000));
        const QString firstId = broadcastRequestId(m_backend.requests().constFirst().body);
        // Checked in the store and through the service, so a leftover that pending() hides, or the
        // reverse, would show.
        QCOMPARE(m_session->stored(kIntentKey).has_value(), kept);
        QCOMPARE(runTask(broadcasts().pending()).has_value(), kept);

        m_backend.on("POST", kBroadcastPath, FakeBackend::json(201, R"({"notificationId":"n2"})"));
        if (kept) {
            // A different message is refused without a request; the same one re-sends the same id.
            QCOMPARE(outcomeOf(broadcasts().sendMessage(QStringLiteral("Hi"), QStringLiteral("Msg"),
                                                        QStringLiteral("BOTH"))),
                     BroadcastNotificationService::retrySavedMessage);
            QCOMPARE(m_backend.count("POST", kBroadcastPath), 1);
        }
        // The trailing blank is trimmed before the comparison, so "Hi " still counts as the saved
        // message "Hi".
        runTask(broadcasts().sendMessage(QStringLiteral("Hi "), QStringLiteral("Msg"), QStringLiteral("PUSH_ONLY")));
        QCOMPARE(m_backend.count("POST", kBroadcastPath), 2);
        const QByteArray second = m_backend.requests().constLast().body;
        // Tests both directions: after a 500 the second post must carry the first id, and after a
        // 400 it must carry a different one.
        QCOMPARE(broadcastRequestId(second) == firstId, kept);
        if (kept)
            QCOMPARE(second, m_backend.requests().constFirst().body);
        QVERIFY(!m_session->stored(kIntentKey));
    }

    void storedTextIsResentAsStored()
    {
        // Written by an earlier run: other key order and an extra member are sent as they are.
        const QString stored = QStringLiteral(
            R"({"requestId":"0b6f7e1c-3a1d-4c2e-9f00-1234567890ab","deliveryMode":"INBOX_ONLY","text":"Msg","title":"Hi","v":2.0})");
        m_session->prefs.seed(kIntentKey, stored);
        QCOMPARE(jsonread::text(runTask(broadcasts().pending())->if_contains("requestId")),
                 QStringLiteral("0b6f7e1c-3a1d-4c2e-9f00-1234567890ab"));
        m_backend.on("POST", kBroadcastPath, FakeBackend::json(201, "{}"));
        runTask(broadcasts().sendMessage(QStringLiteral("Hi"), QStringLiteral("Msg"), QStringLiteral("INBOX_ONLY")));
        // A byte comparison catches any rebuilding of the JSON: the members would change order,
        // "v" could be lost, or 2.0 could be written another way.
        QCOMPARE(m_backend.requests().constLast().body, stored.toUtf8());
    }

    void undecodableIntentCountsAsNone()
    {
        // An array that is cut off, so it can't be parsed; it must neither block the next send nor
        // surface as an error.
        m_session->prefs.seed(kIntentKey, QStringLiteral("[1,2"));
        QVERIFY(!runTask(broadcasts().pending()));
        m_backend.on("POST", kBroadcastPath, FakeBackend::json(201, "{}"));
        runTask(broadcasts().sendMessage(QStringLiteral("Hi"), QStringLiteral("Msg"), QStringLiteral("BOTH")));
        QCOMPARE(m_backend.count("POST", kBroadcastPath), 1);
    }

    void refusalsSendNothing()
    {
        // The route would accept a post, so one that slipped through would be recorded and show in
        // the final count.
        m_backend.on("POST", kBroadcastPath, FakeBackend::json(201, "{}"));
        // A check fails before anything is stored.
        QVERIFY_THROWS_EXCEPTION(MarketingFormatError, runTask(broadcasts().sendMessage(QStringLiteral("Hi"), QStringLiteral("Msg"), QStringLiteral("both"))));
        // A failing store write sends nothing.
        m_session->prefs.failWritesTo(kIntentKey);
        // The intent is the protection against double sending, so when it can't be saved the post
        // must not go out either.
        QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTask(broadcasts().sendMessage(QStringLiteral("Hi"), QStringLiteral("Msg"), QStringLiteral("BOTH"))));
        m_session->prefs.clearWriteFailures();
        // Dispatchers may not broadcast.
        m_session->signIn(QStringLiteral("DISPATCHER"), QStringLiteral("t-1"), QStringLiteral("u3"));
        QCOMPARE(outcomeOf(broadcasts().sendMessage(QStringLiteral("Hi"), QStringLiteral("Msg"), QStringLiteral("BOTH"))),
                 BroadcastNotificationService::signInMessage);
        // Covers all three refusals at once, since nothing clears the recorded requests in
        // between.
        QCOMPARE(m_backend.requests().size(), 0);
        QVERIFY(!m_session->stored(kIntentKey));
    }

    void overlappingSendsShareOnePost()
    {
        // The 200 ms delay keeps the first post open while the second send starts. The second has
        // another text and mode, yet it joins the first and gets the same result.
        FakeBackend::Reply slow = FakeBackend::json(422, R"({"message":"Audience is empty."})");
        slow.delayMs = 200;
        m_backend.on("POST", kBroadcastPath, slow);
        QCoro::Task<bj::object> first = broadcasts().sendMessage(QStringLiteral("Hi"), QStringLiteral("Msg"), QStringLiteral("BOTH"));
        QCoro::Task<bj::object> second = broadcasts().sendMessage(QStringLiteral("Other"), QStringLiteral("Text"), QStringLiteral("PUSH_ONLY"));
        QCOMPARE(outcomeOf(std::move(first)), QStringLiteral("[422] Audience is empty."));
        QCOMPARE(outcomeOf(std::move(second)), QStringLiteral("[422] Audience is empty."));
        QCOMPARE(m_backend.count("POST", kBroadcastPath), 1);
    }

    void accountChangeAfterStoringKeepsTheIntent()
    {
        m_backend.on("POST", kBroadcastPath, FakeBackend::json(201, "{}"));
        // The write now finishes when the clock has moved 10 ms, which holds the send between
        // storing and posting. The delay is reset right after the send starts, so it doesn't slow
        // later writes.
        m_session->prefs.setWriteDelay(std::chrono::milliseconds(10));
        QCoro::Task<bj::object> send = broadcasts().sendMessage(QStringLiteral("Hi"), QStringLiteral("Msg"), QStringLiteral("BOTH"));
        m_session->prefs.setWriteDelay(std::chrono::milliseconds(0));
        // Same user id but another tenant: that alone must count as a different account.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"), QStringLiteral("u1"));
        m_session->clock.advance(std::chrono::milliseconds(10));
        QCOMPARE(outcomeOf(std::move(send)), BroadcastNotificationService::accountChangedMessage);
        QCOMPARE(m_backend.requests().size(), 0);
        // The intent stays under the first account's key, ready for a retry once that account is
        // back.
        QVERIFY(m_session->stored(kIntentKey));
    }

private:
    FakeBackend m_backend;
    // Held by pointer so that init() can build a new one and cleanup() can end it before the
    // backend goes.
    std::unique_ptr<MarketingSession> m_session;
};

KORVELIN_TEST(BroadcastServiceTest)
#include "broadcast_service_test.moc"
