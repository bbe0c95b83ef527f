/*
 * Runs DataExportService against a fake HTTP backend, with a signed-in session whose clock and
 * preferences the tests control. Each test registers replies on the backend, starts a service
 * call, and then reads the outcome together with the requests the backend recorded. The backend
 * lives for the whole class, while the session and service are rebuilt around every test and data
 * row. A route has to be registered before the call that needs it, and the ApiHandler base URL is
 * a static override that is cleared at the end. Time limits are reached by advancing the session
 * clock, not by waiting.
 */
#include "support/test_registry.h"

#include "transfers_fixture.h"

#include "api/admin_api_core.h"
#include "services/data_export_service.h"

#include <QTest>

using namespace transfers_test;

namespace {

const QByteArray kExports = "/api/v1/admin/exports";

// The defaults describe a queued job created at the fake clock's start and expiring a week later,
// so a test passes just the values it cares about. The four-value arg() substitutes in one pass,
// so a percent sign inside a value is not expanded again. Values are not JSON-escaped.
QByteArray exportJobJson(const QString &id, const QString &status = QStringLiteral("QUEUED"),
                         const QString &created = QStringLiteral("2024-01-01T00:00:00Z"),
                         const QString &expires = QStringLiteral("2024-01-08T00:00:00Z"))
{
    return QStringLiteral(R"({"id":"%1","status":"%2","dataset":"ORDERS","createdAt":"%3","expiresAt":"%4"})")
        .arg(id, status, created, expires)
        .toUtf8();
}

// The total is passed separately from the jobs, so a page can claim more rows than it carries.
// Paging tests rely on this: one page below holds a single job and claims 1000.
QByteArray historyPage(int page, int total, const QList<QByteArray> &jobs)
{
    QByteArray list;
    for (const QByteArray &job : jobs)
        list += (list.isEmpty() ? "" : ",") + job;
    return "{\"exports\":[" + list + "],\"page\":" + QByteArray::number(page) + ",\"size\":20,\"totalElements\":" + QByteArray::number(total) + "}";
}

// Reads the id out of the body that was really sent, so it can be compared with the one the caller
// passed in.
QString exportRequestId(const QByteArray &body)
{
    return jsonread::text(objectOf(body).if_contains("requestId"));
}

} // namespace

class DataExportServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The backend must be listening before its base URL is read on the next line.
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    // Also runs before each data row. Clearing the recorded requests lets every test count from
    // zero, and the service is created after sign-in so that the default account, u1 in t-1, is
    // already active.
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<TransferSession>();
        m_session->signIn();
        m_service = std::make_unique<DataExportService>();
    }
    // The service goes first because it was created under this session.
    void cleanup()
    {
        m_service.reset();
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    // The expected column holds "ok" or the exact message shown to the user. Failures with an HTTP
    // status carry it in brackets, followed by the server's message if the body has one and by a
    // general text if not.
    void replyRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("200") << 200 << exportJobJson("j1") << "ok";
        QTest::newRow("202") << 202 << exportJobJson("j1") << "ok";
        // The body is the same one that 200 and 202 accept, so the refusal comes from the status
        // alone.
        QTest::newRow("201 is not accepted") << 201 << exportJobJson("j1") << "[201] Could not complete this export request. Please try again.";
        QTest::newRow("200 empty body") << 200 << QByteArray() << "The server response was incomplete. Please retry.";
        // Valid JSON, but not an object, so it gets the same message as an empty body.
        QTest::newRow("200 list") << 200 << QByteArray("[]") << "The server response was incomplete. Please retry.";
        QTest::newRow("error html") << 502 << QByteArray("<html>Bad gateway</html>") << "[502] Could not complete this export request. Please try again.";
        QTest::newRow("error message") << 429 << QByteArray(R"({"message":"Daily limit reached."})") << "[429] Daily limit reached.";
        QTest::newRow("401 not resent") << 401 << QByteArray(R"({"message":"Expired."})") << "[401] Expired.";
        // clang-format on
    }
    // The id contains a slash, which must arrive as %2F. Left unescaped it would split the path
    // and miss the registered route.
    void replyRules()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_backend.on("GET", kExports + "/j%2F1", FakeBackend::json(status, body));
        QTEST(outcomeOf(m_service->job(QStringLiteral("j/1"))), "expected");
        // One request for every row, the 401 included: an expired token is reported and the call
        // is not repeated.
        QCOMPARE(m_backend.requests().size(), 1);
        const auto &sent = m_backend.requests().constFirst();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-u1"));
        QCOMPARE(sent.header("X-TenantID"), ApiHandler::defaultTenantId().toUtf8());
    }

    // Covers three ways a call ends without a usable reply: the time limit, a refused connection
    // and an account change. They share one backend, so request counts carry over from one part to
    // the next.
    void limitConnectionAndAccount()
    {
        FakeBackend::Reply stall;
        stall.stall = true;
        m_backend.on("POST", kExports + "/j1/cancel", stall);
        Running<DataExportJob> cancel(m_service->cancel(QStringLiteral("j1")));
        QVERIFY(m_backend.waitForRequests(1));
        QVERIFY(m_backend.requests().constFirst().body.isEmpty());
        // One millisecond short of the 30 second limit the call must still be running; the single
        // millisecond added below ends it.
        m_session->clock.advance(std::chrono::milliseconds(29'999));
        flush();
        QVERIFY(!cancel.done());
        m_session->clock.advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(cancel.done());
        QCOMPARE(cancel.outcome(), QStringLiteral("The connection timed out. Retry to check the same request."));
        // Timing out must also drop the socket, not just finish the task while the stalled request
        // stays open.
        QTRY_COMPARE(m_backend.openConnectionCount(), 0);

        ApiHandler::setBaseUrlForTesting(FakeBackend::closedPortUrl());
        QCOMPARE(outcomeOf(m_service->usage()), QStringLiteral("Could not connect. Check your connection and retry."));
        // Restored before the next part, which needs the real backend again.
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());

        FakeBackend::Reply slow = FakeBackend::json(200, R"({"settings":{"enabled":true}})");
        slow.delayMs = 300;
        m_backend.on("GET", kExports + "/usage", slow);
        Running<DataExportUsage> usage(m_service->usage());
        // The cancel was request 1 and the call to the closed port never reached this backend, so
        // the usage call is request 2.
        QVERIFY(m_backend.waitForRequests(2));
        // The tenant changes while the reply is still delayed. The 200 that follows belongs to the
        // old account, so it must be discarded and reported as an account change.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"));
        QTRY_VERIFY(usage.done());
        QCOMPARE(usage.outcome(), QStringLiteral("Your account changed. Reopen Data exports."));
    }

    // A request still on the wire when its service goes finishes without touching it.
    void serviceGoneMidRequest()
    {
        FakeBackend::Reply slow = FakeBackend::json(200, R"({"settings":{"enabled":true}})");
        slow.delayMs = 200;
        m_backend.on("GET", kExports + "/usage", slow);
        Running<DataExportUsage> usage(m_service->usage());
        QVERIFY(m_backend.waitForRequests(1));
        // The running task outlives the service here, so it cannot reach back into it when the
        // reply arrives. The later reset in cleanup() finds an empty pointer and does nothing.
        m_service.reset();
        QTRY_VERIFY(usage.done());
        QCOMPARE(usage.outcome(), QStringLiteral("Your account changed. Reopen Data exports."));
    }

    // Follows one request from storage to acceptance. Its text is stored before sending, survives
    // a timeout, is sent again byte for byte by the next submit and is removed once the server
    // accepts it.
    void submitStoresFirstAndResendsAsStored()
    {
        const QString key = m_service->pendingKey();
        // The key joins base URL, tenant, user and role, so a pending request is not picked up by
        // another account or another server.
        QCOMPARE(key, QStringLiteral("data-export-v1:") + m_backend.baseUrl().toString() + QStringLiteral(":t-1:u1:AdminRole.tenantOwner"));
        std::optional<QString> atPost;
        FakeBackend::Reply stall;
        stall.stall = true;
        // The handler runs when the POST arrives and notes what is stored at that moment, which
        // shows that the write came before the send. It captures locals by reference; the second
        // POST route below takes its place.
        m_backend.onRequest("POST", kExports, [&](const FakeBackend::RecordedRequest &) {
            atPost = m_session->stored(key);
            return stall;
        });
        const bj::object filters = objectOf(R"({"dataset":"ORDERS","requestId":"old","statuses":["DELIVERED"]})");
        Running<DataExportJob> first(m_service->submit(filters));
        // Submitted while the first is still running, so it joins that call: a single POST is
        // counted and both end with the same outcome, although the filters differ.
        Running<DataExportJob> quick(m_service->submit(objectOf(R"({"dataset":"MENU"})")));
        QVERIFY(m_backend.waitForRequests(1));
        const QByteArray sent = m_backend.requests().constFirst().body;
        QCOMPARE(atPost, std::optional<QString>(QString::fromUtf8(sent)));
        // The fresh id takes the place of "old" without moving, between dataset and statuses.
        const QByteArray expectedStart = "{\"dataset\":\"ORDERS\",\"requestId\":\"";
        QVERIFY(sent.startsWith(expectedStart));
        QVERIFY(exportRequestId(sent) != QLatin1String("old"));
        m_session->clock.advance(DataExportService::requestLimit);
        QTRY_VERIFY(first.done() && quick.done());
        QCOMPARE(first.outcome(), QStringLiteral("The connection timed out. Retry to check the same request."));
        QCOMPARE(quick.outcome(), first.outcome());
        QCOMPARE(m_backend.count("POST", kExports), 1);
        // Still stored after the timeout, with its three keys: dataset, requestId and statuses.
        QCOMPARE(runTask(m_service->pendingRequest())->size(), std::size_t(3));

        // A later submit with other filters sends the stored text unchanged.
        m_backend.on("POST", kExports, FakeBackend::json(202, exportJobJson("j9")));
        const DataExportJob job = runTask(m_service->submit(objectOf(R"({"dataset":"CUSTOMERS"})")));
        QCOMPARE(job.id(), QStringLiteral("j9"));
        // The caller asked for CUSTOMERS, yet the stored ORDERS text goes out with its original
        // requestId, so the server sees the same request again.
        QCOMPARE(m_backend.requests().constLast().body, sent);
        QVERIFY(!m_session->stored(key));
        QVERIFY(!runTask(m_service->pendingRequest()));
    }

    // Kept means the stored request survives the failure. A clear refusal such as 409 drops it;
    // 408, the 5xx codes and an unreadable 200 leave open whether the job was created, so the text
    // stays for a retry.
    void statusesThatForget_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        for (int status : {400, 401, 404, 409, 422, 429})
            QTest::addRow("%d", status) << status << false;
        for (int status : {408, 500, 502, 503})
            QTest::addRow("%d", status) << status << true;
        QTest::newRow("200 empty") << 200 << true;
    }
    void statusesThatForget()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        m_backend.on("POST", kExports, FakeBackend::json(status, status == 200 ? "{}" : R"({"message":"No."})"));
        // Every row must fail, the 200 as well, because its empty object describes no job.
        QVERIFY(outcomeOf(m_service->submit(objectOf(R"({"dataset":"MENU"})"))) != QLatin1String("ok"));
        QCOMPARE(m_session->stored(m_service->pendingKey()).has_value(), kept);
    }

    void failingWriteSendsNothing()
    {
        m_session->prefs.failWritesTo(m_service->pendingKey());
        // The write comes before the send, so a failure to store must surface as an exception and
        // leave the backend without a request.
        QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTask(m_service->submit(objectOf(R"({"dataset":"MENU"})"))));
        QCOMPARE(m_backend.requests().size(), 0);
        // A stored text that does not decode stays and fails the calls.
        m_session->prefs.clearWriteFailures();
        m_session->prefs.seed(m_service->pendingKey(), QStringLiteral("[oops"));
        QVERIFY_THROWS_EXCEPTION(DataExportFormatError, runTask(m_service->pendingRequest()));
        // Submit must not overwrite the broken text with a new request, since that would lose a
        // request that may already have been sent.
        QVERIFY_THROWS_EXCEPTION(DataExportFormatError, runTask(m_service->submit(objectOf(R"({"dataset":"MENU"})"))));
        QCOMPARE(m_session->stored(m_service->pendingKey()), std::optional<QString>(QStringLiteral("[oops")));
        QCOMPARE(m_backend.requests().size(), 0);
    }

    // With 45 jobs at 20 per page, three pages are read. q1 and done each appear on two pages but
    // are listed once, the failed fillers are dropped, and so is expired, whose expiry at noon on
    // 31 December has already passed.
    void recentJobsAcrossPages()
    {
        // Now is 2024-01-01T00:00Z on the fake clock.
        const QByteArray done = exportJobJson("done", "COMPLETED", "2023-12-31T10:00:00Z", "2024-01-05T00:00:00Z");
        const QByteArray expired = exportJobJson("expired", "COMPLETED", "2023-12-31T11:00:00Z", "2023-12-31T12:00:00Z");
        QList<QByteArray> page0{exportJobJson("q1", "RUNNING", "2023-12-30T00:00:00Z"), done};
        QList<QByteArray> page1{done, expired};
        QList<QByteArray> page2{exportJobJson("q2", "QUEUED", "2023-12-31T23:00:00Z"), exportJobJson("q1", "RUNNING")};
        // Eighteen fillers plus the two named jobs make each of the first two pages a full 20.
        for (int i = 0; i < 18; ++i) {
            page0.append(exportJobJson(QStringLiteral("f0-%1").arg(i), "FAILED"));
            page1.append(exportJobJson(QStringLiteral("f1-%1").arg(i), "FAILED"));
        }
        m_backend.on("GET", kExports + "?page=0&size=20", FakeBackend::json(200, historyPage(0, 45, page0)));
        m_backend.on("GET", kExports + "?page=1&size=20", FakeBackend::json(200, historyPage(1, 45, page1)));
        m_backend.on("GET", kExports + "?page=2&size=20", FakeBackend::json(200, historyPage(2, 45, page2)));
        QStringList ids;
        for (const DataExportJob &job : runTask(m_service->recentJobs()))
            ids.append(job.id());
        QCOMPARE(ids, (QStringList{"q1", "q2", "done"}));
        QCOMPARE(m_backend.requests().size(), 3);
    }

    void recentJobsStopsOnARepeatingServer()
    {
        // Every page number answers the same first page.
        for (int page = 0; page < 3; ++page)
            m_backend.on("GET", kExports + "?page=" + QByteArray::number(page) + "&size=20",
                         FakeBackend::json(200, historyPage(0, 1000, {exportJobJson("q1")})));
        QCOMPARE(runTask(m_service->recentJobs()).size(), 1);
        // A total of 1000 would mean 50 pages, but page 1 brings no new id and ends the loop. Page
        // 2 has a route too, so a third request would be answered and counted.
        QCOMPARE(m_backend.requests().size(), 2);
        // Counts of the wrong type fail the reply.
        m_backend.on("GET", kExports + "?page=0&size=20", FakeBackend::json(200, R"({"exports":[],"totalElements":"3"})"));
        QVERIFY_THROWS_EXCEPTION(DataExportFormatError, runTask(m_service->history(0)));
    }

    // A link is usable only if it is https, names a host, carries no user info and has a readable
    // expiry later than now.
    void downloadLinks_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("usable");
        // Now is 2024-01-01T00:00:00Z on the fake clock.
        // Slashes are escaped in the JSON text: moc reads "//" inside a raw string as a comment.
        // clang-format off
        QTest::newRow("https, later") << QByteArray(R"({"url":"https:\/\/files.example/e/1.zip?sig=a","expiresAt":"2024-01-01T00:10:00Z"})") << true;
        QTest::newRow("http") << QByteArray(R"({"url":"http:\/\/files.example/e/1.zip","expiresAt":"2024-01-01T00:10:00Z"})") << false;
        QTest::newRow("user info") << QByteArray(R"({"url":"https:\/\/u:p@files.example/e/1.zip","expiresAt":"2024-01-01T00:10:00Z"})") << false;
        QTest::newRow("no host") << QByteArray(R"({"url":"https:\/\/\/e/1.zip","expiresAt":"2024-01-01T00:10:00Z"})") << false;
        QTest::newRow("no expiry") << QByteArray(R"({"url":"https:\/\/files.example/e/1.zip"})") << false;
        QTest::newRow("bad expiry") << QByteArray(R"({"url":"https:\/\/files.example/e/1.zip","expiresAt":"soon"})") << false;
        // Expires exactly at the current time, which already counts as expired.
        QTest::newRow("expired") << QByteArray(R"({"url":"https:\/\/files.example/e/1.zip","expiresAt":"2024-01-01T00:00:00Z"})") << false;
        // clang-format on
    }
    void downloadLinks()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, usable);
        m_backend.on("POST", kExports + "/j1/download-link", FakeBackend::json(200, reply));
        QString got;
        // The link and the error message end up in the same string, so one comparison below covers
        // both kinds of row.
        try {
            got = runTask(m_service->downloadLink(QStringLiteral("j1"))).toString();
        } catch (const AdminApiException &e) {
            got = e.message();
        }
        QCOMPARE(got == QStringLiteral("The download link is unavailable or expired. Please try Download again."),
                 !usable);
        QVERIFY(m_backend.requests().constFirst().body.isEmpty());
    }

private:
    // Declared first so that it is destroyed last, after the service and session that may still
    // use it.
    FakeBackend m_backend;
    std::unique_ptr<TransferSession> m_session;
    std::unique_ptr<DataExportService> m_service;
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included here, after the
// full class definition.
KORVELIN_TEST(DataExportServiceTest)
#include "data_export_service_test.moc"
