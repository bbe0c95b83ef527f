/*
 * Runs CatalogTransferService against a local fake HTTP back end: request encoding, reply rules,
 * paging, the stored pending request and the access lists. The back end is started once, while
 * each test function or data row gets cleared routes, a new signed-in session and a new service. A
 * test registers replies, runs the service's coroutines through runTask, outcomeOf or Running, and
 * compares the outcome with the recorded requests and the stored values. The execute tests share
 * one rule: a request is stored before it is sent and stays stored until its outcome is settled.
 */
#include "support/test_registry.h"

#include "transfers_fixture.h"

#include "api/admin_api_core.h"
#include "models/catalog_transfer.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/catalog_transfer_service.h"

#include <QTest>

using namespace transfers_test;

namespace {

// kPreview continues the path of kExecute, so routes and counts go by the whole path and a preview
// is not counted as a transfer.
const QByteArray kExecute = "/api/v1/admin/catalog/transfers";
const QByteArray kPreview = "/api/v1/admin/catalog/transfers/preview";

// Pads n in decimal to twelve digits: transferUuid(10) ends in 000000000010. The same n gives the
// same id again, so a test can name an id without keeping it.
QString transferUuid(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// A valid item copy; `id` picks its request id.
CatalogTransferRequest itemCopy(int id)
{
    // The item (1), the brands (900 and 901) and the category (800) are fixed, so itemCopy(10) and
    // itemCopy(11) differ in nothing but the request id.
    const QString body = QStringLiteral(R"({"requestId":"%1","resourceType":"ITEMS","ids":["%2"],"operation":"COPY",)"
                                        R"("sourceBrandId":"%3","destinationBrandId":"%4","destinationCategoryId":"%5",)"
                                        R"("destinationSubcategoryId":null,"resetInventoryTracking":false})")
                             .arg(transferUuid(id), transferUuid(1), transferUuid(900), transferUuid(901),
                                  transferUuid(800));
    return CatalogTransferRequest(false, objectOf(body.toUtf8()));
}

// Echoes the id of the request, because the service accepts a result only when its requestId
// matches the one it sent.
FakeBackend::Reply resultReply(const CatalogTransferRequest &request, const QString &transferId, int status = 201)
{
    return FakeBackend::json(status, QStringLiteral(R"({"transferId":"%1","requestId":"%2","operation":"COPY",)"
                                                    R"("isReplay":false,"itemMappings":[]})")
                                         .arg(transferId, request.requestId())
                                         .toUtf8());
}

// Ids count up from first: rowsJson(50, 3) gives r50, r51 and r52. Pages need separate ranges, as
// paging refuses ids that come round again. The text in extra goes in before the closing brace of
// each row, so it has to start with its own comma.
QByteArray rowsJson(int first, int count, const char *extra = "")
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + QStringLiteral(R"({"id":"r%1","name":"Row %1"%2})").arg(first + i).arg(QString::fromLatin1(extra)).toUtf8();
    return out + "]";
}

} // namespace

class CatalogTransferServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The address is known only once the back end runs, so start() comes first. The base URL is
    // static state of ApiHandler, and cleanupTestCase clears it so that it does not outlive this
    // back end.
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    // Qt Test calls this before each test function and each data row, so routes, recorded requests
    // and the session do not carry over. The sign-in comes before the service is built, which
    // therefore starts under a signed-in account.
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<TransferSession>();
        m_session->signIn();
        m_service = std::make_unique<CatalogTransferService>();
    }
    // The reverse order of init: the service must not outlive the session it was created under.
    void cleanup()
    {
        m_service.reset();
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void ownHeadersAndLimit()
    {
        m_backend.on("GET", "/api/v1/menu/categories", FakeBackend::json(200, R"({"categories":[{"id":"c1"}]})"));
        // The space in the brand id has to arrive as a plus sign, and the second argument adds
        // active=true to the query.
        const QList<bj::object> rows = runTask(m_service->categories(QStringLiteral("b 1"), true));
        QCOMPARE(rows.size(), 1);
        const auto &sent = m_backend.requests().constLast();
        QCOMPARE(sent.query, QByteArray("brandId=b+1&active=true"));
        // signIn() without arguments means tenant t-1 and user u1 as a tenant owner; the token and
        // the account key below come from that. The tenant is part of the key but is not sent as a
        // header of its own.
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-u1"));
        QVERIFY(sent.header("Content-Type").startsWith("application/json"));
        QVERIFY(sent.header("X-TenantID").isEmpty());
        QCOMPARE(m_service->accountKey(),
                 m_backend.baseUrl().toString() + QStringLiteral(":t-1:u1:AdminRole.tenantOwner"));

        // 120 s for a read, not the transport's 30 s.
        FakeBackend::Reply stall;
        stall.stall = true;
        // The slash in c/1 is sent as %2F, so the id stays a single path segment.
        m_backend.on("GET", "/api/v1/menu/categories/c%2F1/subcategories", stall);
        Running<QList<bj::object>> read(m_service->subcategories(QStringLiteral("c/1")));
        // The count includes the categories call above, hence 2. The clock may move only after the
        // request is out, because the limit has to be running before time passes.
        QVERIFY(m_backend.waitForRequests(2));
        // At 119 s the call is still open and one more second ends it, which pins the limit at 120
        // s. Only the session's clock moves, so the test does not wait that long.
        m_session->clock.advance(std::chrono::seconds(119));
        flush();
        QVERIFY(!read.done());
        m_session->clock.advance(std::chrono::seconds(1));
        QTRY_VERIFY(read.done());
        QCOMPARE(read.outcome(), QStringLiteral("The request timed out. Its outcome is unknown. Retry the same "
                                                "request to safely retrieve its result."));
        // A call that timed out must also let go of its connection.
        QTRY_COMPARE(m_backend.openConnectionCount(), 0);
    }

    // A success needs the list inside a JSON object: 201 with an empty subcategories list passes,
    // while an empty object, a bare list or HTML under status 200 counts as incomplete. An error
    // becomes the status in brackets plus the server's message, or a fixed text when the body has
    // none.
    void replyRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("201 object") << 201 << QByteArray(R"({"subcategories":[]})") << "ok";
        QTest::newRow("200 empty object") << 200 << QByteArray("{}") << "The response was incomplete. Retry the same request.";
        QTest::newRow("200 not json") << 200 << QByteArray("<html>") << "The response was incomplete. Retry the same request.";
        QTest::newRow("200 list") << 200 << QByteArray("[1]") << "The response was incomplete. Retry the same request.";
        QTest::newRow("error with message and fields")
            << 422 << QByteArray(R"({"message":"Pick fewer items.","fieldErrors":{"ids":"Too many"}})") << "[422] Pick fewer items.";
        QTest::newRow("error without message") << 500 << QByteArray("oops") << "[500] Could not complete this request. Please try again.";
        QTest::newRow("401 is not resent") << 401 << QByteArray(R"({"message":"Expired."})") << "[401] Expired.";
        // clang-format on
    }
    void replyRules()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_backend.on("GET", "/api/v1/menu/categories/c1/subcategories", FakeBackend::json(status, body));
        QTEST(outcomeOf(m_service->subcategories(QStringLiteral("c1"))), "expected");
        // One request even after a 401 or a 500: the service leaves it to the caller to repeat a
        // read.
        QCOMPARE(m_backend.requests().size(), 1);
        // outcomeOf turns a failure into text, so the field errors are read from the exception of
        // a second call. It comes after the count above, which it would raise to 2.
        if (status == 422) {
            try {
                runTask(m_service->subcategories(QStringLiteral("c1")));
            } catch (const AdminApiException &e) {
                QCOMPARE(e.fieldError(QStringLiteral("ids")), QStringLiteral("Too many"));
            }
        }
    }

    void connectionFailureAndRefusedIds()
    {
        // Nothing listens at this address, so the call fails without a status. The attempt does
        // not reach m_backend, which is why the count at the end is still 0.
        ApiHandler::setBaseUrlForTesting(FakeBackend::closedPortUrl());
        QCOMPARE(outcomeOf(m_service->categories(QStringLiteral("b1"))),
                 QStringLiteral("Connection interrupted. Retry the same request; completed transfers will not run twice."));
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
        // As a path segment, two dots could point to another resource, so the id is refused before
        // a request is made.
        QCOMPARE(outcomeOf(m_service->result(QStringLiteral(".."))), QStringLiteral("Invalid identifier."));
        QCOMPARE(m_backend.requests().size(), 0);
    }

    void accountChecks()
    {
        // A dispatcher may not use the tool at all.
        m_session->signIn(QStringLiteral("DISPATCHER"), QStringLiteral("t-1"), QStringLiteral("u5"));
        QCOMPARE(outcomeOf(m_service->categories(QStringLiteral("b1"))),
                 QStringLiteral("[403] Only owners and assigned managers can transfer catalogs."));
        // An account change while the call is out drops the reply.
        m_session->signIn();
        FakeBackend::Reply slow = FakeBackend::json(200, R"({"categories":[]})");
        // Holds the reply back so that the sign-in below happens while the call is out.
        // waitForRequests makes sure the request has left under the first account.
        slow.delayMs = 300;
        m_backend.on("GET", "/api/v1/menu/categories", slow);
        Running<QList<bj::object>> call(m_service->categories(QStringLiteral("b1")));
        QVERIFY(m_backend.waitForRequests(1));
        // A branch manager may use the tool, so this failure comes from the change of account and
        // not from missing rights.
        m_session->signIn(QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"), QStringLiteral("u2"));
        QTRY_VERIFY(call.done());
        QCOMPARE(call.outcome(), QStringLiteral("Your account changed. Reopen Catalog transfers."));
    }

    void paging_data()
    {
        QTest::addColumn<QList<QByteArray>>("pages");
        QTest::addColumn<QString>("expected"); // rows read, or the failure
        QTest::addColumn<int>("requests");
        // A full page has 50 rows. Without last or totalPages a full page means there may be more
        // and a shorter one is the end: 50 + 49 rows take two requests and give 99.
        const QByteArray full1 = "{\"content\":" + rowsJson(0, 50) + "}";
        const QByteArray full2 = "{\"content\":" + rowsJson(50, 50) + "}";
        // clang-format off
        QTest::newRow("50 rows then 49") << QList<QByteArray>{full1, "{\"items\":" + rowsJson(50, 49) + "}"} << "99" << 2;
        QTest::newRow("last true") << QList<QByteArray>{"{\"content\":" + rowsJson(0, 50) + ",\"last\":true}"} << "50" << 1;
        // By its last false the short second page would lead to a third request, but totalPages 2
        // ends the read at 50 + 3 = 53 rows.
        QTest::newRow("totalPages") << QList<QByteArray>{"{\"content\":" + rowsJson(0, 50) + ",\"totalPages\":2}", "{\"content\":" + rowsJson(50, 3) + ",\"totalPages\":2,\"last\":false}"} << "53" << 2;
        QTest::newRow("empty page ends") << QList<QByteArray>{full1, full2, "{\"content\":[]}"} << "100" << 3;
        // An explicit last false overrules a short page, so 3 rows still lead to a second request.
        // The empty page then ends the read although it says last false as well.
        QTest::newRow("few rows with last false go on") << QList<QByteArray>{"{\"content\":" + rowsJson(0, 3) + ",\"last\":false}", "{\"content\":[],\"last\":false}"} << "3" << 2;
        // A second page with the ids of the first fails the whole read, rather than listing rows
        // twice or asking on without end.
        QTest::newRow("repeating server") << QList<QByteArray>{full1, full1} << "The catalog pages repeated. Refresh before selecting content." << 2;
        QTest::newRow("content null uses the list key") << QList<QByteArray>{"{\"content\":null,\"items\":" + rowsJson(0, 2) + "}"} << "2" << 1;
        // clang-format on
    }
    void paging()
    {
        QFETCH(QList<QByteArray>, pages);
        QList<FakeBackend::Reply> replies;
        for (const QByteArray &page : pages)
            replies.append(FakeBackend::json(200, page));
        // Hands out one page for each request in this order, so the request count in the table is
        // also the number of pages read.
        m_backend.onSequence("GET", "/api/v1/menu/items", replies);
        QString got;
        try {
            got = QString::number(runTask(m_service->items(QStringLiteral("b1"), QStringLiteral("br1"))).size());
        } catch (const AdminApiException &e) {
            got = e.message();
        }
        QTEST(got, "expected");
        QTEST(int(m_backend.requests().size()), "requests");
        QCOMPARE(m_backend.requests().constFirst().query, QByteArray("brandId=b1&branchId=br1&page=0&size=50"));
    }

    // These pages are full, have new ids and carry no last, so neither a short page nor the repeat
    // check ends the read. The page cap does: pages 0 to 199 bring 10,000 rows, and then the call
    // fails instead of returning a cut-off list.
    void pagingStopsBeforePage200()
    {
        // The route holds this by reference; that works because outcomeOf runs the read to its end
        // before the function returns.
        int page = 0;
        m_backend.onRequest("GET", "/api/v1/menu/items", [&page](const FakeBackend::RecordedRequest &) {
            return FakeBackend::json(200, "{\"content\":" + rowsJson(page++ * 50, 50) + "}");
        });
        // Two hundred round trips: give a sanitizer build on a busy machine time for them.
        QCOMPARE(outcomeOf(m_service->items(QStringLiteral("b1")), 120000),
                 QStringLiteral("This catalog is too large to load. Please contact support."));
        QCOMPARE(m_backend.requests().size(), 200);
        QVERIFY(m_backend.requests().constLast().query.contains("page=199&"));
    }

    void executeStoresFirstAndRecoversByRetry()
    {
        const CatalogTransferRequest request = itemCopy(10);
        const QString key = m_service->pendingKey();
        // Filled inside the route, at the moment the POST arrives. Finding storedText() there
        // shows that the request was saved before it was sent; a look after the call could not
        // tell the order.
        std::optional<QString> atPost;
        m_backend.onRequest("POST", kExecute, [&](const FakeBackend::RecordedRequest &) {
            atPost = m_session->stored(key);
            return FakeBackend::json(503, R"({"message":"Try later."})");
        });
        // Taken before the failed attempt, so the changes + 1 at the end also shows that the 503
        // did not announce a catalog change.
        const quint64 changes = AdminMenuCatalogRefreshService::instance().revision();
        QCOMPARE(outcomeOf(m_service->execute(request)), QStringLiteral("[503] Try later."));
        QCOMPARE(atPost, std::optional<QString>(QString::fromUtf8(request.storedText())));
        QCOMPARE(m_backend.requests().constLast().body, request.bodyText());
        QCOMPARE(m_backend.requests().constLast().header("X-TenantID"), QByteArray());

        // While it is pending, another request is refused without a request.
        QCOMPARE(outcomeOf(m_service->execute(itemCopy(11))),
                 QStringLiteral("Resolve the previous request before starting another transfer."));
        QCOMPARE(m_backend.count("POST", kExecute), 1);

        // The pending request as saved (after a restart) is re-sent byte for byte.
        const std::optional<CatalogTransferRequest> saved = runTask(m_service->pending());
        QVERIFY(saved);
        m_backend.on("POST", kExecute, resultReply(request, QStringLiteral("tr-1")));
        const CatalogTransferResult result = runTask(m_service->execute(*saved));
        QCOMPARE(result.id(), QStringLiteral("tr-1"));
        QCOMPARE(m_backend.requests().constLast().body, request.bodyText());
        // A verified result settles the request: the pending entry goes, the transfer id enters
        // the recent list and the refresh revision goes up by one.
        QVERIFY(!m_session->stored(key));
        QCOMPARE(runTask(m_service->recent()), QStringList{QStringLiteral("tr-1")});
        QCOMPARE(AdminMenuCatalogRefreshService::instance().revision(), changes + 1);
    }

    // The kept column says whether the stored request survives the reply. 400, 409 and 422 are
    // final refusals, so it is dropped. After 401, 403, 500 or a reply that cannot be matched to
    // the request, a retry under the same id still makes sense, so it stays.
    void statusesAndPending_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply"); // empty: a result for the request
        QTest::addColumn<bool>("kept");
        // clang-format off
        QTest::newRow("201 verified") << 201 << QByteArray() << false;
        QTest::newRow("200 verified") << 200 << QByteArray() << false;
        QTest::newRow("200 empty") << 200 << QByteArray("{}") << true;
        QTest::newRow("no transferId") << 201 << QByteArray(R"({"requestId":"x"})") << true;
        // Well formed, but its id ends in 99 while the test sends itemCopy(20). An answer for
        // another request proves nothing about this one.
        QTest::newRow("another requestId") << 201 << QByteArray(R"({"transferId":"t","requestId":"00000000-0000-4000-8000-000000000099"})") << true;
        QTest::newRow("400") << 400 << QByteArray(R"({"message":"Bad."})") << false;
        QTest::newRow("409") << 409 << QByteArray(R"({"message":"Changed meanwhile."})") << false;
        QTest::newRow("422") << 422 << QByteArray("{}") << false;
        QTest::newRow("401") << 401 << QByteArray("{}") << true;
        QTest::newRow("403") << 403 << QByteArray("{}") << true;
        QTest::newRow("500") << 500 << QByteArray("{}") << true;
        // clang-format on
    }
    void statusesAndPending()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, kept);
        const CatalogTransferRequest request = itemCopy(20);
        // The result has to be built here because it echoes the id of the request. A new row for
        // an error status needs a non-empty reply, or the next check would expect it to succeed.
        m_backend.on("POST", kExecute, reply.isEmpty() ? resultReply(request, QStringLiteral("tr-9"), status) : FakeBackend::json(status, reply));
        const QString outcome = outcomeOf(m_service->execute(request));
        QCOMPARE(outcome == QLatin1String("ok"), reply.isEmpty());
        QCOMPARE(m_session->stored(m_service->pendingKey()).has_value(), kept);
        // None of the listed replies makes the service send the transfer again by itself.
        QCOMPARE(m_backend.count("POST", kExecute), 1);
        if (status == 201 && !reply.isEmpty())
            QCOMPARE(outcome, QStringLiteral("Could not verify the response. Retry the same request."));
    }

    void timeoutKeepsThePending()
    {
        FakeBackend::Reply stall;
        stall.stall = true;
        m_backend.on("POST", kExecute, stall);
        Running<CatalogTransferResult> run(m_service->execute(itemCopy(30)));
        QVERIFY(m_backend.waitForRequests(1));
        // Uses the service's own constant, so this test follows a change of the limit, while
        // ownHeadersAndLimit pins the read to 120 s.
        m_session->clock.advance(CatalogTransferService::requestLimit);
        QTRY_VERIFY(run.done());
        QVERIFY(run.outcome().startsWith(QLatin1String("The request timed out.")));
        // After a timeout the transfer may or may not have run, and the stored request is what
        // lets a retry ask again under the same id.
        QVERIFY(m_session->stored(m_service->pendingKey()));
    }

    void failingWriteSendsNothing()
    {
        // The write that fails is the one that saves the pending request. Without that copy a lost
        // reply could not be recovered, so the service gives up before the POST.
        m_session->prefs.failWritesTo(m_service->pendingKey());
        QCOMPARE(outcomeOf(m_service->execute(itemCopy(40))),
                 QStringLiteral("Could not save the request for safe recovery. Please try again."));
        QCOMPARE(m_backend.requests().size(), 0);
        // A failed save of the recent list keeps the pending request for the retry.
        m_session->prefs.clearWriteFailures();
        m_session->prefs.failWritesTo(m_service->recentKey());
        // Another request may start here because the failed save above left nothing pending.
        const CatalogTransferRequest request = itemCopy(41);
        m_backend.on("POST", kExecute, resultReply(request, QStringLiteral("tr-41")));
        QCOMPARE(outcomeOf(m_service->execute(request)),
                 QStringLiteral("The transfer completed, but its result could not be saved locally. Retry the same "
                                "request to recover it."));
        QVERIFY(m_session->stored(m_service->pendingKey()));
        // Invalid requests never leave.
        m_session->prefs.clearWriteFailures();
        // The malformed requestId is found before a call is made; no preview route is even
        // registered in this test.
        const CatalogTransferRequest invalid(false, objectOf(R"({"requestId":"x"})"));
        QCOMPARE(outcomeOf(m_service->preview(invalid)), QStringLiteral("A valid request ID is required."));
        QCOMPARE(m_backend.count("POST", kPreview), 0);
    }

    // Two calls with the same request share one POST and both get its result, while a different
    // request is refused as long as that POST is out.
    void concurrentExecutes()
    {
        const CatalogTransferRequest request = itemCopy(50);
        FakeBackend::Reply slow = resultReply(request, QStringLiteral("tr-50"));
        // Keeps the first call running while the next two are made, so that there is something to
        // join and something to collide with.
        slow.delayMs = 200;
        m_backend.on("POST", kExecute, slow);
        Running<CatalogTransferResult> first(m_service->execute(request));
        Running<CatalogTransferResult> second(m_service->execute(request));
        // Another text than for a leftover pending request in
        // executeStoresFirstAndRecoversByRetry: there the earlier call had ended, here it is still
        // running.
        QCOMPARE(outcomeOf(m_service->execute(itemCopy(51))), QStringLiteral("Another transfer is already running."));
        QTRY_VERIFY(first.done() && second.done());
        QCOMPARE(first.value().id(), QStringLiteral("tr-50"));
        QCOMPARE(second.value().id(), QStringLiteral("tr-50"));
        QCOMPARE(m_backend.count("POST", kExecute), 1);
    }

    // Eleven transfers meet a list of ten: tr-11 down to tr-2 stay, newest first, and tr-1 drops
    // off.
    void recentListCapAndOrder()
    {
        for (int i = 1; i <= 11; ++i) {
            const CatalogTransferRequest request = itemCopy(100 + i);
            // The route is replaced on each turn because the reply has to echo the id of that
            // turn's request.
            m_backend.on("POST", kExecute, resultReply(request, QStringLiteral("tr-%1").arg(i)));
            runTask(m_service->execute(request));
        }
        QStringList expected;
        for (int i = 11; i >= 2; --i)
            expected.append(QStringLiteral("tr-%1").arg(i));
        QCOMPARE(runTask(m_service->recent()), expected);
        // A replay of a listed transfer moves it to the front.
        const CatalogTransferRequest replay = itemCopy(200);
        // The request id is new but the reply names tr-5, so entries are matched by transfer id.
        // The old entry is removed as the new one goes in front, and the list stays at ten without
        // a duplicate.
        m_backend.on("POST", kExecute, resultReply(replay, QStringLiteral("tr-5")));
        runTask(m_service->execute(replay));
        expected.removeOne(QStringLiteral("tr-5"));
        expected.prepend(QStringLiteral("tr-5"));
        QCOMPARE(runTask(m_service->recent()), expected);
        // Another account has its own list.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"));
        QVERIFY(runTask(m_service->recent()).isEmpty());
    }

    // Text that cannot be decoded is reported and left in storage. Clearing it would lose the only
    // trace of a transfer that may have run.
    void undecodablePendingStays()
    {
        m_session->prefs.seed(m_service->pendingKey(), QStringLiteral("{broken"));
        QVERIFY_THROWS_EXCEPTION(CatalogTransferFormatError, runTask(m_service->pending()));
        QVERIFY(m_session->stored(m_service->pendingKey()));
    }

    // A tool that is off stops after the capabilities call. An owner takes 5 requests:
    // capabilities, brands and one branch page for each of three brands. A manager takes 6:
    // capabilities, brands, three assignment lists and branches/me.
    void accessByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("uiType");
        QTest::addColumn<QString>("expected"); // "brands|branchBrands|branches" or a failure
        QTest::addColumn<int>("requests");
        const QByteArray multi = R"({"uiType":{"code":"MULTI_BRAND"}})";
        // clang-format off
        QTest::newRow("single brand without marketplace") << "TENANT_OWNER" << QByteArray(R"({"uiType":{"code":"SINGLE_BRAND","marketplaceEnabled":"true"}})") << "off" << 1;
        QTest::newRow("uiType not an object") << "TENANT_OWNER" << QByteArray(R"({"uiType":"MULTI_BRAND"})") << "off" << 1;
        // Here marketplaceEnabled is the boolean true, which opens the tool to a single-brand
        // tenant; the text "true" in the first row does not.
        QTest::newRow("marketplace single brand") << "TENANT_OWNER" << QByteArray(R"({"uiType":{"code":"SINGLE_BRAND","marketplaceEnabled":true}})") << "bA,bB,bC|bA,bB|p1,p2,q1" << 5;
        QTest::newRow("owner") << "TENANT_OWNER" << multi << "bA,bB,bC|bA,bB|p1,p2,q1" << 5;
        QTest::newRow("manager") << "BRANCH_MANAGER" << multi << "bB|bA|p1,p2" << 6;
        // clang-format on
    }
    void accessByRole()
    {
        QFETCH(QString, role);
        QFETCH(QByteArray, uiType);
        // The user has to be u1, the one named in the assignment lists below; the entry for u9
        // gives this account nothing.
        m_session->signIn(role, QStringLiteral("t-1"), QStringLiteral("u1"));
        m_backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, uiType));
        m_backend.on("GET", "/api/v1/menu/brands?active=true",
                     FakeBackend::json(200, R"({"brands":[{"id":"bA"},{"id":"bB"},{"id":"bC"}]})"));
        // Owner: paged branches per brand; rows of other brands and inactive rows are dropped.
        m_backend.on("GET", "/api/v1/menu/branches?brandId=bA&page=0&size=50",
                     FakeBackend::json(200, R"({"content":[{"id":"p1","brandId":"bA"},{"id":"p2","brand":{"id":"bA"}},)"
                                            R"({"id":"x1","brandId":"bB"}],"last":true})"));
        m_backend.on("GET", "/api/v1/menu/branches?brandId=bB&page=0&size=50",
                     FakeBackend::json(200, R"({"branches":[{"id":"q1","brandId":"bB"},{"id":"q2","brandId":"bB","active":false}]})"));
        // The only branch of bC is inactive, so for an owner bC is listed among the brands but not
        // among the brands with branches.
        m_backend.on("GET", "/api/v1/menu/branches?brandId=bC&page=0&size=50",
                     FakeBackend::json(200, R"({"content":[{"id":"r1","brandId":"bC","isActive":false}]})"));
        // Manager: bA answers 403 (skipped), bB a brand-wide assignment, bC only a branch one.
        m_backend.on("GET", "/api/v1/menu/brands/bA/assignments", FakeBackend::json(403, "{}"));
        // u1 is matched through id instead of userId, and the role through assignmentRole in lower
        // case. The empty branchId counts as no branch, which makes the assignment brand-wide.
        m_backend.on("GET", "/api/v1/menu/brands/bB/assignments",
                     FakeBackend::json(200, R"({"content":[{"userId":"u9","role":"MANAGER"},)"
                                            R"({"id":"u1","assignmentRole":"brand_manager","branchId":""}]})"));
        // Neither row makes bC a managed brand: the first is tied to branch p9 and the second is
        // inactive.
        m_backend.on("GET", "/api/v1/menu/brands/bC/assignments",
                     FakeBackend::json(200, R"({"users":[{"userId":"u1","role":"MANAGER","branchId":"p9"},)"
                                            R"({"userId":"u1","role":"MANAGER","active":false}]})"));
        // A manager's branches come from this list. p1 and p2 put bA among the branch brands
        // although its assignments were refused, and the inactive p3 keeps bB out.
        m_backend.on("GET", "/api/v1/menu/branches/me",
                     FakeBackend::json(200, R"({"branches":[{"id":"p1","brandId":"bA"},{"id":"p2","brandId":"bA"},)"
                                            R"({"id":"p3","brandId":"bB","isActive":false}]})"));
        QString got;
        try {
            const CatalogTransferAccess access = runTask(m_service->access());
            const auto ids = [](const QList<bj::object> &rows) {
                QStringList out;
                for (const bj::object &row : rows)
                    out.append(jsonread::text(row.if_contains("id")));
                return out.join(u',');
            };
            got = access.enabled ? ids(access.brands) + u'|' + ids(access.branchBrands) + u'|' + ids(access.branches)
                                 : QStringLiteral("off");
            // With the tool off the lists have to be empty too, so a caller that reads them
            // without the flag finds nothing to offer.
            if (!access.enabled)
                QVERIFY(access.brands.isEmpty() && access.branches.isEmpty() && access.branchBrands.isEmpty());
        } catch (const AdminApiException &e) {
            got = e.toString();
        }
        QTEST(got, "expected");
        QTEST(int(m_backend.requests().size()), "requests");
    }

    void accessFailsOnOtherAssignmentErrors()
    {
        m_session->signIn(QStringLiteral("BRANCH_MANAGER"));
        m_backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"uiType":{"code":"MULTI_BRAND"}})"));
        m_backend.on("GET", "/api/v1/menu/brands?active=true", FakeBackend::json(200, R"({"brands":[{"id":"bA"},{"id":"bB"}]})"));
        // Like the 403 in accessByRole, a 404 for one brand does not fail the load. The 500 for
        // the next brand does, since it leaves open whether an assignment exists.
        m_backend.on("GET", "/api/v1/menu/brands/bA/assignments", FakeBackend::json(404, "{}"));
        m_backend.on("GET", "/api/v1/menu/brands/bB/assignments", FakeBackend::json(500, R"({"message":"Down."})"));
        QCOMPARE(outcomeOf(m_service->access()), QStringLiteral("[500] Down."));
    }

private:
    // One back end serves the whole class, so init has to clear its routes and records; the
    // session and the service are rebuilt instead.
    FakeBackend m_backend;
    std::unique_ptr<TransferSession> m_session;
    std::unique_ptr<CatalogTransferService> m_service;
};

// The Q_OBJECT class is declared in a .cpp file, so the moc output is included here, after the
// class.
KORVELIN_TEST(CatalogTransferServiceTest)
#include "catalog_transfer_service_test.moc"
