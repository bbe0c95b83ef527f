/*
 * Drives the customer engagement service against a fake HTTP backend, with a session whose clock,
 * preferences and sign-in the tests control. A test signs in, sets up routes, starts a service
 * call, then compares its outcome with the requests the backend recorded and the entries left in
 * the preferences. Time limits and token age follow the session's clock, while reply delays pass
 * in real time, so a test waits for a request to arrive before it moves the clock. The backend is
 * shared by the class and the session is rebuilt for each test, so routes and requests are cleared
 * in between.
 */
#include "support/test_registry.h"

#include "marketing_fixture.h"

#include "api/admin_api_core.h"
#include "api/response_format_error.h"
#include "models/marketing_format_error.h"
#include "services/marketing/customer_engagement_service.h"
#include "utils/async/with_timeout.h"

#include <QTest>

using namespace marketing_test;

namespace {

// The slash of the id p/1 has to arrive as %2F, so that the id stays one path segment.
const QByteArray kPresetSend = "/api/v1/admin/notifications/presets/p%2F1/send";
const QString kPreset = QStringLiteral("p/1");

CustomerEngagementService &engagement()
{
    return CustomerEngagementService::instance();
}

// The defaults match the account that signIn() gives without arguments, so a test can look up what
// the service stored for it.
QString presetKey(const QString &tenant = QStringLiteral("t-1"), const QString &uid = QStringLiteral("u1"))
{
    return CustomerEngagementService::presetIntentKey(tenant, uid, kPreset);
}

bj::object bodyOf(const FakeBackend::RecordedRequest &request)
{
    return parsed(request.body).as_object();
}

// A missing member reads as <absent>, so a test can tell it from a member with empty text.
QString member(const bj::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? QStringLiteral("<absent>") : jsonread::text(&it->value());
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and again for each row of a _data
// table, so a row starts with no routes, no recorded requests and a new session.
class EngagementServiceTest : public QObject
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
    }
    // Dropped here because init() alone would build the new session while the old one still
    // existed: make_unique runs before the assignment releases the old pointer.
    void cleanup() { m_session.reset(); }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void requestPathsAndReplies()
    {
        m_session->signIn();
        m_backend.on("GET", "/api/v1/admin/branches/b%2F1/headline", FakeBackend::json(200, R"({"headline":"Eid"})"));
        m_backend.on("DELETE", "/api/v1/admin/things/x", FakeBackend::json(204, ""));
        m_backend.on("GET", "/api/v1/admin/list", FakeBackend::json(200, "[1,2]"));

        const bj::object headline = runTask(engagement().headline(QStringLiteral("b/1")));
        QCOMPARE(member(headline, "headline"), QStringLiteral("Eid"));
        const auto &sent = m_backend.requests().constLast();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-u1"));
        // No tenant is passed: the transport derives it (here the build's default).
        QCOMPARE(sent.header("X-TenantID"), ApiHandler::defaultTenantId().toUtf8());

        // 204: nothing from request, a type error from object.
        QVERIFY(!runTask(engagement().request(QStringLiteral("DELETE"), ApiPath("admin/things/x"))).has_value());
        QVERIFY_THROWS_EXCEPTION(ResponseTypeError,
                                 runTask(engagement().object(QStringLiteral("DELETE"), ApiPath("admin/things/x"))));
        // Any shape from request; object refuses a list.
        QVERIFY(runTask(engagement().request(QStringLiteral("GET"), ApiPath("admin/list")))->is_array());
        QVERIFY_THROWS_EXCEPTION(ResponseTypeError,
                                 runTask(engagement().object(QStringLiteral("GET"), ApiPath("admin/list"))));
        // A refused id never leaves the machine.
        const int before = m_backend.requests().size();
        // As a path segment, .. would mean the parent path. It is refused before sending, so the
        // request count stays as it was.
        QCOMPARE(outcomeOf(engagement().headline(QStringLiteral(".."))), QStringLiteral("Invalid identifier."));
        QCOMPARE(m_backend.requests().size(), before);
        // An error answer keeps its status and message.
        m_backend.on("GET", "/api/v1/admin/branches/b1/headline", FakeBackend::json(404, R"({"message":"No branch."})"));
        QCOMPARE(outcomeOf(engagement().headline(QStringLiteral("b1"))), QStringLiteral("[404] No branch."));
    }

    void signedOutSendsNothing()
    {
        // Fresh stores: nothing to restore.
        AdminSession::instance().resetForTesting();
        QCOMPARE(outcomeOf(engagement().request(QStringLiteral("GET"), ApiPath("admin/list"))),
                 CustomerEngagementService::signInAgainMessage);
        QCOMPARE(outcomeOf(engagement().sendPreset(kPreset, QStringLiteral("BOTH"))),
                 CustomerEngagementService::signInAgainMessage);
        QCOMPARE(m_backend.requests().size(), 0);
        // sendPreset() stores its intent before it posts, so empty preferences show that it
        // stopped ahead of that step too.
        QVERIFY(m_session->prefs.snapshot().isEmpty());
    }

    void accountChangeDuringTokenWait()
    {
        // The token is renewed on the way; the renewal brings another user.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), QStringLiteral("u1"), 60'000);
        // A token of 60 s that is 50 s old has 10 s left, little enough for a renewal before the
        // request goes out.
        m_session->clock.advance(std::chrono::seconds(50));
        m_backend.on("POST", "/api/v1/auth/staff/refresh",
                     FakeBackend::json(200, R"({"accessToken":"tok-9","refreshToken":"ref-9","expiresIn":900,)"
                                            R"("user":{"id":"u9","role":"TENANT_OWNER"}})"));
        m_backend.on("GET", "/api/v1/admin/list", FakeBackend::json(200, "[]"));
        QCOMPARE(outcomeOf(engagement().request(QStringLiteral("GET"), ApiPath("admin/list"))),
                 CustomerEngagementService::signInAgainMessage);
        QCOMPARE(m_backend.count("POST", "/api/v1/auth/staff/refresh"), 1);
        // The renewed token belongs to u9, and a call started as u1 must not be sent with it.
        QCOMPARE(m_backend.count("GET", "/api/v1/admin/list"), 0);
    }

    // Here the account changes while the PUT is under way, so the caller gets another message than
    // for a call that was never sent.
    void accountChangeDuringCall()
    {
        m_session->signIn();
        FakeBackend::Reply slow = FakeBackend::json(200, R"({"ok":true})");
        slow.delayMs = 300;
        m_backend.on("PUT", "/api/v1/menu/brands/br1/preparation-time", slow);
        // A QCoro task starts running when it is created, so the call goes ahead while the test
        // changes the account.
        QCoro::Task<bj::object> call = engagement().preparation(QStringLiteral("br1"), 10, 20);
        QVERIFY(m_backend.waitForRequests(1));
        // The user id keeps its default: a change of tenant alone counts as another account.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"));
        QCOMPARE(outcomeOf(std::move(call)), CustomerEngagementService::accountChangedReopenMessage);
    }

    void limitCoversTheResendAfter401()
    {
        // 600 s of token life outlast the 20 s below, so the renewal is caused by the 401 and not
        // by a token about to expire.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), QStringLiteral("u1"), 600'000);
        m_backend.on("POST", "/api/v1/auth/staff/refresh",
                     FakeBackend::json(200, R"({"accessToken":"tok-2","refreshToken":"ref-2","expiresIn":900,)"
                                            R"("user":{"id":"u1","role":"TENANT_OWNER"}})"));
        FakeBackend::Reply expired = FakeBackend::json(401, R"({"message":"expired"})");
        expired.delayMs = 300;
        FakeBackend::Reply stall;
        stall.stall = true;
        m_backend.onSequence("GET", "/api/v1/admin/list", {expired, stall});
        QCoro::Task<std::optional<bj::value>> call = engagement().request(QStringLiteral("GET"), ApiPath("admin/list"));
        // 20 s pass before the 401 arrives; the resend gets only the 10 s left of one limit.
        QVERIFY(m_backend.waitForRequests(1));
        m_session->clock.advance(std::chrono::seconds(20));
        // Waits for the 401, the renewal and the resend; the clock must not move on before the
        // second GET is out.
        QTRY_COMPARE(m_backend.count("GET", "/api/v1/admin/list"), 2);
        QCOMPARE(m_backend.requests().constLast().header("Authorization"), QByteArray("Bearer tok-2"));
        m_session->clock.advance(std::chrono::milliseconds(9'900));
        flush();
        // 20 + 9.9 + 0.1 = 30 s since the call began. If the resend had a fresh limit, just 10 s
        // of it would be used and no TimeoutError would be due.
        m_session->clock.advance(std::chrono::milliseconds(100));
        QVERIFY_THROWS_EXCEPTION(TimeoutError, runTask(std::move(call), 2000));
        // The stalled resend runs on past the caller's limit until its own GET limit aborts it;
        // let that pass, so no request is left waiting when the test ends.
        m_session->clock.advance(ApiHandler::getAttemptLimit);
        QTRY_COMPARE(m_backend.openConnectionCount(), 0);
    }

    // A range is accepted when 1 <= minimum <= maximum <= 1440, both ends included. A missing
    // minimum is a case of its own: it clears the setting whatever the maximum is.
    void preparationBodies_data()
    {
        QTest::addColumn<int>("minimum"); // -1: none
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QByteArray>("body"); // empty: refused without a request
        const QByteArray none;
        // clang-format off
        QTest::newRow("minimum 0") << 0 << 10 << none;
        QTest::newRow("maximum below minimum") << 20 << 10 << none;
        QTest::newRow("maximum 1441") << 1 << 1441 << none;
        QTest::newRow("minimum without maximum") << 5 << -1 << none;
        QTest::newRow("full range") << 1 << 1440 << QByteArray(R"({"standardPreparationTime":{"minMinutes":1,"maxMinutes":1440}})");
        QTest::newRow("fixed estimate") << 30 << 30 << QByteArray(R"({"standardPreparationTime":{"minMinutes":30,"maxMinutes":30}})");
        // 5000 would be too large in a range, but without a minimum it is ignored and null is
        // sent.
        QTest::newRow("no minimum clears") << -1 << 5000 << QByteArray(R"({"standardPreparationTime":null})");
        // clang-format on
    }
    void preparationBodies()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(QByteArray, body);
        m_session->signIn();
        m_backend.on("PUT", "/api/v1/menu/brands/br%201/preparation-time", FakeBackend::json(200, "{}"));
        // Turns the table's -1 into a missing value; 0 stays a real 0, which the first row needs.
        const auto opt = [](int v) { return v < 0 ? std::optional<qint64>() : std::optional<qint64>(v); };
        const QString got = outcomeOf(engagement().preparation(QStringLiteral("br 1"), opt(minimum), opt(maximum)));
        if (body.isEmpty()) {
            QCOMPARE(got, QStringLiteral("Use a preparation range between 1 and 1440 minutes."));
            QCOMPARE(m_backend.requests().size(), 0);
        } else {
            QCOMPARE(got, QStringLiteral("ok"));
            QCOMPARE(m_backend.requests().size(), 1);
            QCOMPARE(m_backend.requests().constFirst().body, body);
        }
    }

    // The list is kept newest first, trimmed and without duplicates.
    void localHeadlinesPerTenant()
    {
        m_session->signIn();
        runTask(engagement().saveLocalHeadline(QStringLiteral("  Eid offer ")));
        runTask(engagement().saveLocalHeadline(QStringLiteral("Iftar deals")));
        // Saving Eid offer again moves it from second place to the front. It matches the first
        // save because that one was trimmed.
        runTask(engagement().saveLocalHeadline(QStringLiteral("Eid offer")));
        QCOMPARE(runTask(engagement().localHeadlines()), (QStringList{QStringLiteral("Eid offer"), QStringLiteral("Iftar deals")}));
        // Blank text is not stored, and the true on the next line removes a headline, so one entry
        // remains.
        runTask(engagement().saveLocalHeadline(QStringLiteral("   ")));
        runTask(engagement().saveLocalHeadline(QStringLiteral("Iftar deals"), true));
        QCOMPARE(runTask(engagement().localHeadlines()), QStringList{QStringLiteral("Eid offer")});

        // Overlapping saves both land.
        m_session->prefs.setWriteDelay(std::chrono::milliseconds(50));
        // Both saves start before either has been written. If both worked from the old list, the
        // later write would replace the earlier one and One would be lost, so the second has to
        // wait for the first.
        QCoro::Task<void> first = engagement().saveLocalHeadline(QStringLiteral("One"));
        QCoro::Task<void> second = engagement().saveLocalHeadline(QStringLiteral("Two"));
        m_session->clock.advance(std::chrono::milliseconds(50));
        flush();
        m_session->clock.advance(std::chrono::milliseconds(50));
        runTaskVoid(std::move(first));
        runTaskVoid(std::move(second));
        m_session->prefs.setWriteDelay(std::chrono::milliseconds(0));
        QCOMPARE(runTask(engagement().localHeadlines()),
                 (QStringList{QStringLiteral("Two"), QStringLiteral("One"), QStringLiteral("Eid offer")}));

        // Another tenant has its own list.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"));
        QVERIFY(runTask(engagement().localHeadlines()).isEmpty());
    }

    // An unconfirmed send is kept as two entries: the request id under the key and the mode under
    // the key with :mode added. They stay until a reply confirms the send, so that a retry repeats
    // the same request.
    void presetSendIsStoredFirstAndRetriedUnchanged()
    {
        m_session->signIn();
        const QString key = presetKey();
        // The intent is on disk when the POST arrives.
        QStringList seenAtPost;
        // Reads the preferences while the POST is being answered; a dash stands for an entry that
        // is missing at that moment.
        m_backend.onRequest("POST", kPresetSend, [&](const FakeBackend::RecordedRequest &) {
            seenAtPost = {m_session->stored(key).value_or(QStringLiteral("-")),
                          m_session->stored(key + QStringLiteral(":mode")).value_or(QStringLiteral("-"))};
            return FakeBackend::json(503, R"({"message":"busy"})");
        });
        QCOMPARE(outcomeOf(engagement().sendPreset(kPreset, QStringLiteral("PUSH_ONLY"))), QStringLiteral("[503] busy"));
        const QString requestId = member(bodyOf(m_backend.requests().constLast()), "requestId");
        QCOMPARE(seenAtPost, (QStringList{requestId, QStringLiteral("PUSH_ONLY")}));
        QCOMPARE(runTask(engagement().pendingPresetMode(kPreset)), std::optional<QString>(QStringLiteral("PUSH_ONLY")));

        // Another mode is refused without a request.
        QCOMPARE(outcomeOf(engagement().sendPreset(kPreset, QStringLiteral("BOTH"))),
                 CustomerEngagementService::originalChannelsMessage);
        QCOMPARE(outcomeOf(engagement().sendPreset(kPreset, std::nullopt)),
                 CustomerEngagementService::originalChannelsMessage);
        QCOMPARE(m_backend.count("POST", kPresetSend), 1);

        // A time-out keeps the intent too.
        FakeBackend::Reply stall;
        stall.stall = true;
        m_backend.on("POST", kPresetSend, stall);
        QCoro::Task<bj::object> timed = engagement().sendPreset(kPreset, QStringLiteral("PUSH_ONLY"));
        // Waits for the POST first, so that the limit runs out on a request that has already been
        // sent.
        QTRY_COMPARE(m_backend.count("POST", kPresetSend), 2);
        m_session->clock.advance(CustomerEngagementService::requestLimit);
        QVERIFY_THROWS_EXCEPTION(TimeoutError, runTask(std::move(timed), 2000));

        // The same mode re-sends the same id; success forgets both entries.
        m_backend.on("POST", kPresetSend, FakeBackend::json(202, R"({"deliveryId":"d1"})"));
        const bj::object reply = runTask(engagement().sendPreset(kPreset, QStringLiteral("PUSH_ONLY")));
        QCOMPARE(member(reply, "deliveryId"), QStringLiteral("d1"));
        // Three posts match: the one answered with 503, the stalled one and the one answered with
        // 202. They must share one id and one mode.
        for (const FakeBackend::RecordedRequest &post : m_backend.requests()) {
            if (post.path == kPresetSend) {
                QCOMPARE(member(bodyOf(post), "requestId"), requestId);
                QCOMPARE(member(bodyOf(post), "deliveryMode"), QStringLiteral("PUSH_ONLY"));
            }
        }
        QVERIFY(!m_session->stored(key));
        QVERIFY(!m_session->stored(key + QStringLiteral(":mode")));

        // The next send is a new one.
        runTask(engagement().sendPreset(kPreset, std::nullopt));
        const bj::object fresh = bodyOf(m_backend.requests().constLast());
        // The intent is gone, so a new id is made. Without a mode, the member is left out of the
        // body.
        QVERIFY(member(fresh, "requestId") != requestId);
        QCOMPARE(member(fresh, "deliveryMode"), QStringLiteral("<absent>"));
    }

    void presetSendWithoutModeKeepsNone()
    {
        m_session->signIn();
        m_backend.on("POST", kPresetSend, FakeBackend::json(500, R"({"message":"Server error."})"));
        QCOMPARE(outcomeOf(engagement().sendPreset(kPreset, std::nullopt)), QStringLiteral("[500] Server error."));
        // An empty result has two meanings: nothing is pending, or the pending send has no mode,
        // as here.
        QVERIFY(!runTask(engagement().pendingPresetMode(kPreset)));
        // The stored send carried no mode: a retry asking for one sends none.
        m_backend.on("POST", kPresetSend, FakeBackend::json(200, "{}"));
        // This is not refused, unlike a retry that differs from a stored mode.
        runTask(engagement().sendPreset(kPreset, QStringLiteral("BOTH")));
        QCOMPARE(member(bodyOf(m_backend.requests().constLast()), "deliveryMode"), QStringLiteral("<absent>"));
    }

    // The mode is written before the id. The other order could leave an id without its mode after
    // a failure, and the service would take that for a send that never had one.
    void presetStoreFailureSendsNothing_data()
    {
        QTest::addColumn<QString>("failingSuffix");
        QTest::addColumn<bool>("modeStored");
        QTest::newRow("mode write fails") << QStringLiteral(":mode") << false;
        QTest::newRow("id write fails after the mode") << QString() << true;
    }
    void presetStoreFailureSendsNothing()
    {
        QFETCH(QString, failingSuffix);
        QFETCH(bool, modeStored);
        m_session->signIn();
        m_session->prefs.failWritesTo(presetKey() + failingSuffix);
        QVERIFY_THROWS_EXCEPTION(PreferencesWriteError,
                                 runTask(engagement().sendPreset(kPreset, QStringLiteral("BOTH"))));
        // The POST depends on both writes: an id that was not stored could not be repeated after a
        // failed send.
        QCOMPARE(m_backend.requests().size(), 0);
        QVERIFY(!m_session->stored(presetKey()));
        QCOMPARE(m_session->stored(presetKey() + QStringLiteral(":mode")).has_value(), modeStored);
    }

    void overlappingPresetSendsShareOnePost()
    {
        m_session->signIn();
        FakeBackend::Reply slow = FakeBackend::json(200, R"({"deliveryId":"d7"})");
        slow.delayMs = 200;
        m_backend.on("POST", kPresetSend, slow);
        QCoro::Task<bj::object> first = engagement().sendPreset(kPreset, QStringLiteral("BOTH"));
        // The second call joins the send under way and its INBOX_ONLY is dropped without an error.
        // Once a send has failed, the same difference in mode is refused instead.
        QCoro::Task<bj::object> second = engagement().sendPreset(kPreset, QStringLiteral("INBOX_ONLY"));
        QCOMPARE(member(runTask(std::move(first)), "deliveryId"), QStringLiteral("d7"));
        QCOMPARE(member(runTask(std::move(second)), "deliveryId"), QStringLiteral("d7"));
        QCOMPARE(m_backend.count("POST", kPresetSend), 1);
        QCOMPARE(member(bodyOf(m_backend.requests().constFirst()), "deliveryMode"), QStringLiteral("BOTH"));
        // Once settled, a new send starts afresh.
        runTask(engagement().sendPreset(kPreset, QStringLiteral("BOTH")));
        QCOMPARE(m_backend.count("POST", kPresetSend), 2);
    }

    // The key holds the tenant and the user, so an unconfirmed send of u1 neither blocks u2 nor is
    // cleared by the success of u2.
    void presetIntentBelongsToItsAccount()
    {
        m_session->signIn();
        m_backend.on("POST", kPresetSend, FakeBackend::json(500, R"({"message":"Server error."})"));
        QCOMPARE(outcomeOf(engagement().sendPreset(kPreset, QStringLiteral("BOTH"))), QStringLiteral("[500] Server error."));
        // Another profile of the tenant has no unconfirmed send of this preset.
        m_session->signIn(QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"), QStringLiteral("u2"));
        QVERIFY(!runTask(engagement().pendingPresetMode(kPreset)));
        m_backend.on("POST", kPresetSend, FakeBackend::json(200, "{}"));
        // u1 still has BOTH pending; with a shared intent this other mode would be refused.
        runTask(engagement().sendPreset(kPreset, QStringLiteral("INBOX_ONLY")));
        QVERIFY(m_session->stored(presetKey()));
        QVERIFY(!m_session->stored(presetKey(QStringLiteral("t-1"), QStringLiteral("u2"))));
    }

private:
    FakeBackend m_backend;
    std::unique_ptr<MarketingSession> m_session;
};

KORVELIN_TEST(EngagementServiceTest)
#include "engagement_service_test.moc"
