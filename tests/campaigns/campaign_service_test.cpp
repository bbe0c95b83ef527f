/*
 * Runs the campaign service against a local fake HTTP backend and checks what it sends, what it
 * reads from the answers and how its per-account draft is stored. One backend serves the whole
 * class and its address replaces the API handler's base URL, while each test starts with no
 * routes, an empty request log and a newly signed-in session. A test registers its answers first,
 * then runs the service's tasks to their end and compares the results with the recorded requests.
 * Counts and positions in that log therefore refer to the running test alone.
 */
#include "support/test_registry.h"

#include "campaign_fixture.h"

#include "api/admin_api_core.h"
#include "services/marketing/top_customer_campaign_service.h"

#include <QTest>
#include <QUrlQuery>

using namespace campaign_test;

class CampaignServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // QVERIFY leaves the method on failure, so the base URL is replaced only when the backend
        // has started.
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    // Qt Test calls this before each data row as well, so the request counts of one row do not run
    // into the next.
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<ServiceSession>();
        m_session->signIn();
    }
    // Dropping the session here matters for init(): make_unique builds the new session before the
    // assignment destroys the old one, so the two would otherwise exist side by side.
    void cleanup() { m_session.reset(); }
    // The override is static state that outlives this class; left in place, later tests in the
    // same process would still be sent to this backend.
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void listAllWalksPagesInOrder_data()
    {
        QTest::addColumn<QByteArray>("firstPage");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("ids");
        // A page count as text, a row that is no object, and the "data" wrapper.
        QTest::newRow("count as text") << QByteArray(R"({"campaigns":[{"id":"a"},5,{"id":"b"}],"totalPages":"2"})") << 2
                                       << QStringList{"a", "b", "c"};
        // The count inside the wrapper has to be found too: 2 pages mean a second request, whose
        // row "c" follows "a".
        QTest::newRow("wrapped") << QByteArray(R"({"data":{"campaigns":[{"id":"a"}],"totalPages":2}})") << 2
                                 << QStringList{"a", "c"};
        // Without a page count the first answer is taken as the whole list, so one request is
        // expected.
        QTest::newRow("no count") << QByteArray(R"({"campaigns":[{"id":"a"}]})") << 1 << QStringList{"a"};
        // Even a count of 0 costs one request, because the count is known only from the first
        // answer.
        QTest::newRow("no list") << QByteArray(R"({"totalPages":0})") << 1 << QStringList{};
    }
    void listAllWalksPagesInOrder()
    {
        QFETCH(QByteArray, firstPage);
        QFETCH(int, requests);
        QFETCH(QStringList, ids);
        // The handler holds the row's data by reference, so it may run only while this method
        // does; init() removes the route before the next row.
        m_backend.onRequest("GET", kCampaignsPath, [&](const FakeBackend::RecordedRequest &request) {
            const QUrlQuery query(QString::fromLatin1(request.query));
            if (query.queryItemValue(QStringLiteral("size")) != u"100")
                return FakeBackend::json(400, R"({"message":"size"})");
            // The second page is asked only after the first came back.
            return query.queryItemValue(QStringLiteral("page")) == u"0"
                ? FakeBackend::json(200, firstPage)
                : FakeBackend::json(200, R"({"campaigns":[{"id":"c"}],"totalPages":2})");
        });
        TopCustomerCampaignService service;
        const QList<bj::object> rows = runTask(service.listAll());
        QStringList got;
        for (const bj::object &row : rows)
            got.append(jsonread::text(row.if_contains("id")));
        QCOMPARE(got, ids);
        QCOMPARE(m_backend.count("GET", kCampaignsPath), requests);
        const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
        // Pages count from 0 without gaps or repeats: two requests must carry page=0 and then
        // page=1.
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(QUrlQuery(QString::fromLatin1(sent.at(i).query)).queryItemValue(QStringLiteral("page")), QString::number(i));
        // constFirst() needs a non-empty list, which the count check above ensures, as each row
        // expects at least one request.
        QCOMPARE(sent.constFirst().header("Authorization"), QByteArray("Bearer tok-u1"));
    }

    void signedOutSendsNothing()
    {
        // Fresh stores: nothing to restore a session from.
        m_session.reset();
        // Built without signIn(), unlike the session that init() makes.
        m_session = std::make_unique<ServiceSession>();
        TopCustomerCampaignService service;
        const QString expected = TopCustomerCampaignService::signInAgainMessage;
        QCOMPARE(outcomeOf(service.listAll()), expected);
        QCOMPARE(outcomeOf(service.get(QStringLiteral("c1"))), expected);
        QCOMPARE(outcomeOf(service.preview(bj::object())), expected);
        QCOMPARE(outcomeOf(service.generate(bj::object())), expected);
        QCOMPARE(outcomeOf(service.setActive(QStringLiteral("c1"), false)), expected);
        // An empty log shows that all five calls failed before reaching the network, not through
        // an answer of the backend.
        QCOMPARE(m_backend.requests().size(), 0);
    }

    void detailAndSwitchReadTheCampaign()
    {
        // The slash in the id must travel as %2F, or "c/1" would become two path segments and miss
        // this route. This answer is wrapped in "data", the one below is not, and both have to be
        // readable.
        m_backend.on("GET", kCampaignsPath + "/c%2F1",
                     FakeBackend::json(200, R"({"data":{"campaign":{"id":"c/1","isActive":true},"recipients":[{"rank":1}]}})"));
        m_backend.on("PUT", kCampaignsPath + "/c%2F1/active",
                     FakeBackend::json(200, R"({"campaign":{"id":"c/1","isActive":false},"recipients":[]})"));
        TopCustomerCampaignService service;
        const TopCustomerCampaign shown = runTask(service.get(QStringLiteral("c/1")));
        QCOMPARE(shown.id(), QStringLiteral("c/1"));
        QCOMPARE(shown.recipients().size(), 1);
        const TopCustomerCampaign switched = runTask(service.setActive(QStringLiteral("c/1"), false));
        QVERIFY(!switched.isActive());
        // Both sides are parsed first, so spacing does not matter. The last request is the PUT,
        // because the switch was the last task run.
        QCOMPARE(parsed(m_backend.requests().constLast().body), parsed(R"({"isActive":false})"));
    }

    void draftIsPerAccountAndDurable()
    {
        TopCustomerCampaignService service;
        const CampaignGenerationDraft draft = service.draft();
        // Only the start of the address is compared, since the port that follows is not fixed
        // here.
        QVERIFY2(draft.key().startsWith(QStringLiteral("top_customer_generation:http://127.0.0.1:")), qPrintable(draft.key()));
        QVERIFY(draft.key().endsWith(QStringLiteral(":t-1:u1")));
        QVERIFY(!runTask(draft.read()));

        // The null and the 2.0 are there to show that a draft comes back with the same values and
        // number kinds it was saved with.
        const bj::object request = objectOf(R"({"requestId":"r1","name":"VIP","maxDiscountMinor":null,"priority":2.0})");
        runTask(draft.save(request));
        QCOMPARE(m_session->stored(draft.key()), std::optional<QString>(QString::fromUtf8(writeJson(request))));
        QCOMPARE(runTask(draft.read()), std::optional<bj::object>(request));

        // Another user of the tenant has a draft of their own.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), QStringLiteral("u2"));
        QVERIFY(service.draft().key() != draft.key());
        QVERIFY(!runTask(service.draft().read()));

        // The draft object keeps the key it was created with, so this clears the first user's
        // entry although u2 is signed in now.
        runTask(draft.clear());
        QVERIFY(!m_session->stored(draft.key()));
    }

    void draftFailuresAreReported()
    {
        TopCustomerCampaignService service;
        const CampaignGenerationDraft draft = service.draft();
        m_session->prefs.failWritesTo(draft.key());
        QCOMPARE(outcomeOf(draft.save(objectOf(R"({"requestId":"r1"})"))), CampaignGenerationDraft::saveFailedMessage);
        QVERIFY(!m_session->stored(draft.key()));
        m_session->prefs.clearWriteFailures();

        // JSON that is no object reads as an empty request; text that is no JSON fails the read.
        m_session->prefs.seed(draft.key(), QStringLiteral("[1,2]"));
        // An empty object is still a value, unlike the nullopt that read() gives when nothing is
        // stored.
        QCOMPARE(runTask(draft.read()), std::optional<bj::object>(bj::object()));
        m_session->prefs.seed(draft.key(), QStringLiteral("{broken"));
        QVERIFY(outcomeOf(draft.read()) != u"ok");
    }

private:
    // Declared before the session and so destroyed after it.
    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

// The moc include that follows is needed because a Q_OBJECT class defined in a .cpp file has no
// header for moc to process.
KORVELIN_TEST(CampaignServiceTest)
#include "campaign_service_test.moc"
