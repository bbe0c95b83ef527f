/*
 * Drives the shared inventory sync service against an in-memory preferences store and a local fake
 * server, and compares the queue in memory, the stored queue and the requests sent. A stock write
 * takes one of two ways: journal() stores it and sendStockWrite() then posts it alone, or
 * enqueue() adds it to the queue that flush() replays in batches. A write the server gave no
 * answer to moves from the first way to the second under the same id. The service outlives each
 * test, so init() hands it a fresh store and cleanup() takes the store away before destroying it.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/network_error_classifier.h"
#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "services/inventory_sync_service.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kSyncTenant = QStringLiteral("t1");
const QString kSyncToken = QStringLiteral("token-1");
const QByteArray kSyncReplay = "/api/v1/admin/inventory/sync/mutations";
// The branch in this path has to match the branchId set by syncEnvelope(), or the online send
// would find no route.
const QByteArray kSyncMovements = "/api/v1/admin/inventory/branches/b1/movements";

// Builds a queued write whose shape follows its type: a transfer gets a target branch, a movement
// gets a movement type, and a stock count gets countLines in place of movementLines. The fixed
// time and amounts let tests compare whole bodies.
bj::object syncEnvelope(const QString &id, const char *type = "MOVEMENT")
{
    bj::object line;
    line["ingredientId"] = "i1";
    // A double on purpose for the byte comparisons: it is written as 2.0, while the integer
    // version below is written as 4.
    line["quantity"] = 2.0;
    line["unit"] = "GRAM";
    line["expectedVersion"] = 4;
    bj::object envelope;
    envelope["clientMutationId"] = jstr(id);
    envelope["type"] = type;
    envelope["branchId"] = "b1";
    if (QByteArray(type) == "TRANSFER")
        envelope["targetBranchId"] = "b2";
    else if (QByteArray(type) == "MOVEMENT")
        envelope["movementType"] = "WASTE";
    envelope["reason"] = "Dropped tray";
    envelope["occurredAt"] = "2026-12-16T09:00:00.000Z";
    if (QByteArray(type) == "STOCK_COUNT") {
        envelope["forceReconcile"] = true;
        envelope["countLines"] = bj::array{bj::object{{"ingredientId", "i1"}, {"countedQuantity", 3.0}, {"unit", "GRAM"}}};
    } else {
        envelope["movementLines"] = bj::array{line};
    }
    return envelope;
}

// Returns the mutation ids in the order they were sent, so a test can check both the size and the
// order of a batch. The body must be a replay batch.
QStringList syncIdsOf(const QByteArray &body)
{
    QStringList ids;
    const std::optional<bj::value> parsed = parseJson(body);
    for (const bj::value &m : parsed->as_object().at("mutations").as_array())
        ids.append(qstr(m.as_object().at("clientMutationId").as_string()));
    return ids;
}

// Answers a replay batch: each id gets the status the table gives it, "APPLIED" by default.
FakeBackend::Handler syncVerdicts(QHash<QString, QByteArray> verdicts = {})
{
    // The table is captured by value because the handler runs later, when the request arrives, and
    // the argument is gone by then.
    return [verdicts](const FakeBackend::RecordedRequest &request) {
        bj::array results;
        for (const QString &id : syncIdsOf(request.body)) {
            const QByteArray verdict = verdicts.value(id, R"({"status":"APPLIED"})");
            // An empty verdict leaves the id out of the answer, which plays a server that does not
            // mention a change. An id missing from the table is different and gets APPLIED.
            if (verdict.isEmpty())
                continue;
            bj::object result = parseJson(verdict)->as_object();
            // The id is filled in here, so the table entries need just a status and perhaps a
            // message.
            result["clientMutationId"] = jstr(id);
            results.push_back(std::move(result));
        }
        bj::object out;
        out["results"] = std::move(results);
        // The reply is a 200 even when it holds rejections, since those are reported per change
        // and not by the HTTP status.
        return FakeBackend::json(200, writeJson(out));
    };
}

} // namespace

// The offline stock-write queue over a memory store and the fake back end: write-ahead and the
// online send, replay batches and verdicts, concurrent changes, store failures, device id and
// change-feed cursors.
class InventorySyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this and cleanupTestCase() once around the whole run, and init() and cleanup()
    // around each test function, or around each row of a table-driven one.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void settlesAJournalledWrite_data();
    void settlesAJournalledWrite();
    void journalsBeforeAnythingLeaves();
    void buildsTheOnlineBodies_data();
    void buildsTheOnlineBodies();
    void replaysInBatches_data();
    void replaysInBatches();
    void keepsWhatTheServerDidNotConfirm();
    void keepsEarlierBatchesWhenALaterOneFails();
    void honoursChangesDuringAHeldBatch();
    void queuesOncePerTenantAndRefusesWithoutId();
    void changesNothingWhenTheStoreFails();
    void neverOverwritesAnUnreadableQueue();
    void readsTheStoredQueue();
    void keepsOneDeviceId();
    void followsTheChangeFeed();

private:
    QCoro::Task<void> queueMany(int count, const QString &tenant = kSyncTenant);
    InventorySyncService &sync() { return InventorySyncService::instance(); }
    QStringList storedIds();

    // One server serves the whole run, so its address stays the same while its routes and recorded
    // requests are cleared between tests.
    FakeBackend m_backend;
    // Owned here; the service gets a plain pointer to it, so the store must be detached from the
    // service before it is destroyed.
    std::unique_ptr<MemoryPreferencesStore> m_prefs;
};

// If the server does not start, this failed check makes Qt Test skip the tests, which would have
// nowhere to send to.
void InventorySyncTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void InventorySyncTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_prefs = std::make_unique<MemoryPreferencesStore>();
    // The tests count on an empty queue after this call: they reuse ids such as t1-m0 and compare
    // exact counts.
    sync().setStore(m_prefs.get());
}

// Also runs after a failed check has left a test early, so whatever a test swaps, such as the
// store, the clock or the base address, is put back here and not at the end of the test.
void InventorySyncTest::cleanup()
{
    // Has to come before the reset below, or the service would hold a pointer to a destroyed
    // store.
    sync().setStore(nullptr);
    m_prefs.reset();
    // A test installs a clock that lives on its own stack, so the pointer must not stay for the
    // next test.
    Clock::setInstance(nullptr);
    // The "refused" row points the handler at a closed port; without this line later tests would
    // go there too.
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void InventorySyncTest::cleanupTestCase()
{
    AdminApiService::instance().resetForTesting();
    // The fake server ends with this object, so its address must not stay set.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// A coroutine does not copy an argument taken by reference, so the tenant must live until the task
// is done. The callers meet this by running the task in the same expression that creates it.
QCoro::Task<void> InventorySyncTest::queueMany(int count, const QString &tenant)
{
    for (int i = 0; i < count; ++i) {
        QCoro::Task<void> adding = sync().enqueue(syncEnvelope(QStringLiteral("%1-m%2").arg(tenant).arg(i)), tenant);
        // Waiting for each write before starting the next fixes the queue order as m0, m1, m2,
        // which the batch and order checks rely on.
        co_await std::move(adding);
    }
}

// Reads the store and not the service, so a test can tell what was really written from what is
// merely held in memory. Each entry comes back as tenant/id, in stored order.
QStringList InventorySyncTest::storedIds()
{
    const auto stored = m_prefs->snapshot().value(QString::fromLatin1(InventorySyncService::queueKey));
    QStringList ids;
    // With no stored queue the lookup gives a value that holds no string, so a missing key and a
    // stored empty list both read as no ids.
    if (!std::holds_alternative<QString>(stored))
        return ids;
    const std::optional<bj::value> parsed = parseJson(std::get<QString>(stored).toUtf8());
    for (const bj::value &entry : parsed->as_array())
        ids.append(qstr(entry.as_object().at("tenantId").as_string()) + u'/'
                   + qstr(entry.as_object().at("payload").as_object().at("clientMutationId").as_string()));
    return ids;
}

// The rows fall into two groups: the server answered, whatever the status, or no answer came. In
// the second group the stock may or may not have changed, so the write is kept for a replay.
void InventorySyncTest::settlesAJournalledWrite_data()
{
    QTest::addColumn<QString>("wire");    // "status:body", "stall", "refused", "drop"
    QTest::addColumn<QString>("outcome"); // "sent", "queued" or an error status
    // clang-format off
    QTest::newRow("accepted, empty body") << QStringLiteral("201:") << QStringLiteral("sent");
    // The status alone settles an accepted write; a body that cannot be parsed must not turn it
    // into a failure, or it would be entered again.
    QTest::newRow("accepted, unreadable body") << QStringLiteral("200:<html>ok</html>") << QStringLiteral("sent");
    QTest::newRow("conflict") << QStringLiteral("409:{\"message\":\"Stock changed.\"}") << QStringLiteral("409");
    QTest::newRow("refused by the server") << QStringLiteral("400:{\"message\":\"Insufficient stock\"}") << QStringLiteral("400");
    // A 500 is an answer too: the caller gets the error and the write is not queued, unlike the
    // three rows below.
    QTest::newRow("server failure") << QStringLiteral("500:{}") << QStringLiteral("500");
    QTest::newRow("time-out after 60 s") << QStringLiteral("stall") << QStringLiteral("queued");
    QTest::newRow("connection refused") << QStringLiteral("refused") << QStringLiteral("queued");
    QTest::newRow("connection dropped") << QStringLiteral("drop") << QStringLiteral("queued");
    // clang-format on
}

// Journals a write, lets the wire behave as the row says, and checks that memory and store agree
// on whether the write is still there.
void InventorySyncTest::settlesAJournalledWrite()
{
    QFETCH(QString, wire);
    QFETCH(QString, outcome);
    // Declared before the sending task, so it outlives the task that may still use it.
    FakeClock clock;
    Clock::setInstance(&clock);
    const QString id = InventorySyncService::newMutationId();
    runTaskVoid(sync().journal(syncEnvelope(id), kSyncTenant));
    QCOMPARE(sync().pendingCount(kSyncTenant), 0); // held back while it is being sent
    // Already stored while the count above is 0: from journal() on, a write in flight exists in
    // the store, though it is not offered as pending.
    QCOMPARE(storedIds(), QStringList{kSyncTenant + u'/' + id});

    FakeBackend::Reply reply = FakeBackend::json(201, QByteArray());
    if (wire == u"stall") {
        reply.stall = true;
    } else if (wire == u"drop") {
        reply.closeWithoutAnswer = true;
    } else if (wire != u"refused") {
        // The wire text splits at its first colon only: "409:{...}" gives the status 409, and the
        // colons inside the JSON stay in the body.
        reply = FakeBackend::json(wire.section(u':', 0, 0).toInt(), wire.section(u':', 1).toUtf8());
    }
    m_backend.on("POST", kSyncMovements, reply);
    if (wire == u"refused")
        ApiHandler::setBaseUrlForTesting(FakeBackend::closedPortUrl());

    // The task starts running when it is created, not when runTask() waits for it, so the "stall"
    // row can watch for the request before waiting.
    QCoro::Task<InventorySyncService::StockWriteOutcome> sending = sync().sendStockWrite(id, kSyncTenant, kSyncToken);
    if (wire == u"stall") {
        // The request must have reached the server before the clock moves, so that the time-out is
        // already counting. Moving the clock by 60 s then ends it without a real minute passing.
        QVERIFY(m_backend.waitForRequests(1));
        clock.advance(std::chrono::seconds(60));
    }
    QString result;
    try {
        result = runTask(std::move(sending)) == InventorySyncService::StockWriteOutcome::sent ? QStringLiteral("sent")
                                                                                              : QStringLiteral("queued");
    } catch (const AdminApiException &e) {
        // An error without an HTTP status becomes -1, which matches no row and so fails the
        // comparison.
        result = QString::number(e.statusCode().value_or(-1));
    }
    QCOMPARE(result, outcome);
    // Sent and refused writes leave both memory and store; only a write without an answer stays,
    // and exactly once.
    const bool kept = outcome == u"queued";
    QCOMPARE(sync().pendingCount(kSyncTenant), kept ? 1 : 0);
    QCOMPARE(storedIds().size(), kept ? 1 : 0);
    if (kept) {
        QCOMPARE(sync().queueForTenant(kSyncTenant).first().clientMutationId(), id);
        // The payload must be unchanged, above all the id and the time, so that a replay is
        // recognisable as the same write.
        QCOMPARE(sync().queueForTenant(kSyncTenant).first().payload, syncEnvelope(id));
    }
}

void InventorySyncTest::journalsBeforeAnythingLeaves()
{
    // A failed journal write: an error, nothing stored, nothing sent.
    m_backend.on("POST", kSyncMovements, FakeBackend::json(201, "{}"));
    m_prefs->failWritesTo(QString::fromLatin1(InventorySyncService::queueKey));
    const QString id = InventorySyncService::newMutationId();
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTaskVoid(sync().journal(syncEnvelope(id), kSyncTenant)));
    // The failed journal() left no trace, so the service does not know this id and throws before
    // any request goes out.
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentError, runTask(sync().sendStockWrite(id, kSyncTenant, kSyncToken)));
    QCOMPARE(m_backend.requests().size(), 0);
    m_prefs->clearWriteFailures();

    // The body carries the stored device id, the journal's id and time; the device id was stored first.
    bool deviceStoredFirst = false;
    m_backend.onRequest("POST", kSyncMovements, [this, &deviceStoredFirst](const FakeBackend::RecordedRequest &) {
        // Looks at the store at the moment the request arrives; a check after the send could not
        // tell whether the device id was stored before or after.
        deviceStoredFirst = m_prefs->snapshot().contains(QString::fromLatin1(InventorySyncService::deviceIdKey));
        return FakeBackend::json(201, "{}");
    });
    // The id whose first journalling failed can be used again.
    runTaskVoid(sync().journal(syncEnvelope(id), kSyncTenant));
    // A replay must skip a journalled write, or the same change could go out twice at once: in a
    // batch and on its own.
    QCOMPARE(runTask(sync().flush(100, kSyncTenant, kSyncToken)).applied, 0); // held back from replays
    QCOMPARE(m_backend.requests().size(), 0);
    QCOMPARE(runTask(sync().sendStockWrite(id, kSyncTenant, kSyncToken)), InventorySyncService::StockWriteOutcome::sent);
    QVERIFY(deviceStoredFirst);
    const bj::object body = parseJson(m_backend.requests().first().body)->as_object();
    const auto device = m_prefs->snapshot().value(QString::fromLatin1(InventorySyncService::deviceIdKey));
    // The expected body is built from the stored device id, which ties the request to the store.
    // Comparing objects rather than bytes is enough here, as the exact form is checked in
    // buildsTheOnlineBodies().
    QCOMPARE(body, InventorySyncService::onlineBody(syncEnvelope(id), std::get<QString>(device)));
    QCOMPARE(storedIds().size(), 0);

    // A journalled write whose screen closed before sending joins the queue.
    const QString unsent = InventorySyncService::newMutationId();
    runTaskVoid(sync().journal(syncEnvelope(unsent), kSyncTenant));
    QSignalSpy changed(&sync(), &InventorySyncService::changed);
    // A plain call and not a task: journal() has stored the write already, so what changes is that
    // it now counts as pending.
    sync().release(unsent, kSyncTenant);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(sync().pendingCount(kSyncTenant), 1);
}

// The expected bytes show how the queued form turns into the online one: movementLines and
// countLines both become lines, and the type is dropped.
void InventorySyncTest::buildsTheOnlineBodies_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("expected");
    // clang-format off
    QTest::newRow("movement") << QStringLiteral("MOVEMENT") << QByteArray(R"({"deviceId":"d","clientMutationId":"m","movementType":"WASTE","reason":"Dropped tray","occurredAt":"2026-12-16T09:00:00.000Z","lines":[{"ingredientId":"i1","quantity":2.0,"unit":"GRAM","expectedVersion":4}]})");
    QTest::newRow("stock count") << QStringLiteral("STOCK_COUNT") << QByteArray(R"({"deviceId":"d","clientMutationId":"m","reason":"Dropped tray","occurredAt":"2026-12-16T09:00:00.000Z","forceReconcile":true,"lines":[{"ingredientId":"i1","countedQuantity":3.0,"unit":"GRAM"}]})");
    // The branches get new names here, fromBranchId and toBranchId; in the other two rows no
    // branch is in the body.
    QTest::newRow("transfer") << QStringLiteral("TRANSFER") << QByteArray(R"({"deviceId":"d","clientMutationId":"m","fromBranchId":"b1","toBranchId":"b2","reason":"Dropped tray","occurredAt":"2026-12-16T09:00:00.000Z","lines":[{"ingredientId":"i1","quantity":2.0,"unit":"GRAM","expectedVersion":4}]})");
    // clang-format on
}

void InventorySyncTest::buildsTheOnlineBodies()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, expected);
    const QByteArray typeName = type.toLatin1();
    QCOMPARE(writeJson(InventorySyncService::onlineBody(syncEnvelope(QStringLiteral("m"), typeName.constData()),
                                                        QStringLiteral("d"))),
             expected);
}

void InventorySyncTest::replaysInBatches_data()
{
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("maxBatch");
    QTest::addColumn<QList<int>>("batches");
    // 250 writes at 100 a request give 100, 100 and a rest of 50.
    QTest::newRow("250 by 100") << 250 << 100 << QList<int>{100, 100, 50};
    // A limit of 0 is raised to 1; batches of nothing would never empty the queue.
    QTest::newRow("0 means one a request") << 3 << 0 << QList<int>{1, 1, 1};
    QTest::newRow("500 is capped at 100") << 150 << 500 << QList<int>{100, 50};
}

// The report adds up all batches, and the ids across the requests must run from m0 to the last one
// queued, m249 for 250 writes.
void InventorySyncTest::replaysInBatches()
{
    QFETCH(int, queued);
    QFETCH(int, maxBatch);
    QFETCH(QList<int>, batches);
    runTaskVoid(queueMany(queued));
    m_backend.onRequest("POST", kSyncReplay, syncVerdicts());
    const InventorySyncReport report = runTask(sync().flush(maxBatch, kSyncTenant, kSyncToken));
    QCOMPARE(report.applied, queued);
    QCOMPARE(report.failed, 0);
    QList<int> sizes;
    QStringList order;
    for (const FakeBackend::RecordedRequest &request : m_backend.requests()) {
        sizes.append(int(syncIdsOf(request.body).size()));
        order += syncIdsOf(request.body);
    }
    QCOMPARE(sizes, batches);
    QCOMPARE(order.first(), kSyncTenant + QStringLiteral("-m0"));
    QCOMPARE(order.last(), kSyncTenant + QStringLiteral("-m%1").arg(queued - 1));
    QCOMPARE(sync().pendingCount(kSyncTenant), 0);
    QCOMPARE(storedIds(), QStringList());
}

// Entries of two other tenants stand before and after those of t1, so the test sees both that they
// are not sent and that storing the rest does not move them.
void InventorySyncTest::keepsWhatTheServerDidNotConfirm()
{
    runTaskVoid(queueMany(1, QStringLiteral("other")));
    runTaskVoid(queueMany(4));
    runTaskVoid(queueMany(1, QStringLiteral("other2")));
    // clang-format off
    m_backend.onRequest("POST", kSyncReplay, syncVerdicts({
        {QStringLiteral("t1-m1"), R"({"status":" duplicate "})"},
        {QStringLiteral("t1-m2"), R"({"status":"REJECTED","message":"Insufficient stock"})"},
        {QStringLiteral("t1-m3"), QByteArray()}}));
    // clang-format on
    QSignalSpy changed(&sync(), &InventorySyncService::changed);
    const InventorySyncReport report = runTask(sync().flush(100, kSyncTenant, kSyncToken));
    // Applied counts t1-m0, which has the default verdict, and t1-m1: a duplicate means the server
    // already has the change. Its status has blanks and lower case and is still recognised. Failed
    // counts the rejected t1-m2 and the unanswered t1-m3.
    QCOMPARE(report.applied, 2);
    QCOMPARE(report.failed, 2);
    // The second message is the service's own, since the server said nothing about t1-m3.
    QCOMPARE(report.messages,
             (QStringList{QStringLiteral("Insufficient stock"), QStringLiteral("The server did not confirm this inventory change.")}));
    QCOMPARE(changed.size(), 3); // busy, the stored batch, idle
    // What was not confirmed stays in its old place with its reason, so it can be shown or
    // replayed.
    QCOMPARE(storedIds(), (QStringList{QStringLiteral("other/other-m0"), QStringLiteral("t1/t1-m2"), QStringLiteral("t1/t1-m3"), QStringLiteral("other2/other2-m0")}));
    QCOMPARE(sync().queueForTenant(kSyncTenant).first().failureMessage, QStringLiteral("Insufficient stock"));
    QCOMPARE(syncIdsOf(m_backend.requests().first().body).size(), 4); // other tenants never sent

    // Nothing of the tenant left to send: no request, no notification.
    changed.clear();
    QCOMPARE(runTask(sync().flush(100, QStringLiteral("nobody"), kSyncToken)).applied, 0);
    QCOMPARE(changed.size(), 0);
}

// Six writes in batches of two: the first batch is confirmed and removed, the second gets a 500,
// and the third is not sent, so four writes remain.
void InventorySyncTest::keepsEarlierBatchesWhenALaterOneFails()
{
    runTaskVoid(queueMany(6));
    int batch = 0;
    const FakeBackend::Handler verdicts = syncVerdicts();
    m_backend.onRequest("POST", kSyncReplay, [&batch, verdicts](const FakeBackend::RecordedRequest &request) {
        return ++batch == 2 ? FakeBackend::json(500, R"({"message":"Sync is down."})") : verdicts(request);
    });
    try {
        runTask(sync().flush(2, kSyncTenant, kSyncToken));
        QFAIL("the failing batch passed");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.message(), QStringLiteral("Sync is down."));
    }
    QCOMPARE(batch, 2);
    // The flag must be cleared on the error path as well, because a replay started while it is set
    // returns at once.
    QCOMPARE(sync().isFlushing(), false);
    QCOMPARE(storedIds(), (QStringList{QStringLiteral("t1/t1-m2"), QStringLiteral("t1/t1-m3"), QStringLiteral("t1/t1-m4"), QStringLiteral("t1/t1-m5")}));
    // A failed request is no verdict on the writes in it, so they stay without a failure message.
    QVERIFY(sync().queueForTenant(kSyncTenant).first().failureMessage.isEmpty());
}

// Changes the queue while a batch is at the server. The result must be applied to the queue as it
// is then, by id; writing back a copy taken at the start would lose "late" and bring back t1-m1.
void InventorySyncTest::honoursChangesDuringAHeldBatch()
{
    runTaskVoid(queueMany(3));
    m_backend.onRequest("POST", kSyncReplay, [verdicts = syncVerdicts()](const FakeBackend::RecordedRequest &request) {
        FakeBackend::Reply reply = verdicts(request);
        // Keeps the answer back long enough for the calls below to run while the replay is
        // waiting.
        reply.delayMs = 300;
        return reply;
    });
    QCoro::Task<InventorySyncReport> replay = sync().flush(100, kSyncTenant, kSyncToken);
    // From here on the batch is fixed as m0, m1 and m2, so the changes below cannot alter what was
    // sent.
    QVERIFY(m_backend.waitForRequests(1));
    QCOMPARE(sync().isFlushing(), true);
    // A second replay returns at once; a write added and one discarded meanwhile are honoured.
    QCOMPARE(runTask(sync().flush(100, kSyncTenant, kSyncToken)).applied, 0);
    runTaskVoid(sync().enqueue(syncEnvelope(QStringLiteral("late")), kSyncTenant));
    // Ids with blanks around them still match, as both the mutation id and the tenant are trimmed.
    runTaskVoid(sync().discard(QStringLiteral(" t1-m1 "), QStringLiteral(" t1 ")));
    const InventorySyncReport report = runTask(std::move(replay));
    // The server confirmed three, but the discarded t1-m1 is no longer in the queue and is not
    // counted.
    QCOMPARE(report.applied, 2);
    QCOMPARE(storedIds(), QStringList{QStringLiteral("t1/late")});
    QCOMPARE(m_backend.requests().size(), 1);
}

// A write is identified by tenant and id together: the second m1 of t1 adds nothing, while m1 of
// t2 is a separate entry.
void InventorySyncTest::queuesOncePerTenantAndRefusesWithoutId()
{
    runTaskVoid(sync().enqueue(syncEnvelope(QStringLiteral("m1")), kSyncTenant));
    runTaskVoid(sync().enqueue(syncEnvelope(QStringLiteral("m1")), kSyncTenant));
    runTaskVoid(sync().enqueue(syncEnvelope(QStringLiteral("m1")), QStringLiteral("t2")));
    QCOMPARE(storedIds(), (QStringList{QStringLiteral("t1/m1"), QStringLiteral("t2/m1")}));
    // An id of blanks counts as missing. Without an id, the server's results could not be matched
    // to the write.
    bj::object blank = syncEnvelope(QStringLiteral("  "));
    try {
        runTaskVoid(sync().enqueue(blank, kSyncTenant));
        QFAIL("queued without an id");
    } catch (const InvalidArgumentError &e) {
        QCOMPARE(e.message(), QStringLiteral("Offline inventory mutations require a stable ID."));
    }
    QCOMPARE(storedIds().size(), 2);
}

// The store is written first and memory follows, so a failed write leaves both as they were.
void InventorySyncTest::changesNothingWhenTheStoreFails()
{
    runTaskVoid(queueMany(2));
    m_prefs->failWritesTo(QString::fromLatin1(InventorySyncService::queueKey));
    QSignalSpy changed(&sync(), &InventorySyncService::changed);
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTaskVoid(sync().enqueue(syncEnvelope(QStringLiteral("x")), kSyncTenant)));
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTaskVoid(sync().discard(QStringLiteral("t1-m0"), kSyncTenant)));
    m_backend.onRequest("POST", kSyncReplay, syncVerdicts());
    // The server has applied the batch by now, but the removal could not be stored, so both writes
    // stay and would be sent again under the same ids, the case the duplicate verdict covers.
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTask(sync().flush(100, kSyncTenant, kSyncToken)));
    QCOMPARE(sync().pendingCount(kSyncTenant), 2);
    QCOMPARE(storedIds().size(), 2);
    QCOMPARE(sync().isFlushing(), false);
    QCOMPARE(changed.size(), 2); // only the busy flag, on and off
}

// Text that cannot be decoded raises an error on load, enqueue and journal alike. Starting from an
// empty queue instead would let the next write replace the stored text, and with it any changes it
// holds.
void InventorySyncTest::neverOverwritesAnUnreadableQueue()
{
    const QString key = QString::fromLatin1(InventorySyncService::queueKey);
    m_prefs->seed(key, QStringLiteral("{not json"));
    QVERIFY_THROWS_EXCEPTION(InventoryQueueDecodeError, runTaskVoid(sync().load()));
    QVERIFY_THROWS_EXCEPTION(InventoryQueueDecodeError,
                             runTaskVoid(sync().enqueue(syncEnvelope(QStringLiteral("m")), kSyncTenant)));
    QVERIFY_THROWS_EXCEPTION(InventoryQueueDecodeError, runTaskVoid(sync().journal(syncEnvelope(QStringLiteral("m")), kSyncTenant)));
    QCOMPARE(m_prefs->snapshot().value(key), PreferenceValue(QStringLiteral("{not json")));
    QCOMPARE(m_backend.requests().size(), 0);
}

void InventorySyncTest::readsTheStoredQueue()
{
    // Of the four elements two are dropped: the one without a mutation id and the number 7. The
    // first keeps its place though its tenant has blanks and its date is unreadable.
    m_prefs->seed(QString::fromLatin1(InventorySyncService::queueKey),
                  QStringLiteral(R"([{"tenantId":" t1 ","payload":{"clientMutationId":"a","type":"MOVEMENT"},"queuedAt":"x","failureMessage":null},
                                     {"tenantId":"t1","payload":{"type":"MOVEMENT"}},7,
                                     {"tenantId":"t1","payload":{"clientMutationId":"b"},"queuedAt":"2026-12-16T09:00:00Z","failureMessage":"Insufficient stock"}])"));
    QCOMPARE(sync().pendingCount(kSyncTenant), 0); // not loaded yet
    QSignalSpy changed(&sync(), &InventorySyncService::changed);
    runTaskVoid(sync().load());
    // Loading sends no change signal, so a view has to read the queue itself after load().
    QCOMPARE(changed.size(), 0);
    const QList<InventoryQueuedMutation> queue = sync().queueForTenant(kSyncTenant);
    QCOMPARE(queue.size(), 2);
    // An unreadable time becomes the epoch, so the entry is kept and not lost over its date.
    QCOMPARE(queue.at(0).queuedAt, QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
    QCOMPARE(queue.at(0).type(), QStringLiteral("MOVEMENT"));
    QCOMPARE(queue.at(1).failureMessage, QStringLiteral("Insufficient stock"));
    // Written times are UTC with milliseconds, so 09:00:00Z comes back as 09:00:00.000Z.
    QCOMPARE(writeJson(queue.at(1).toJson()),
             QByteArray(R"({"tenantId":"t1","payload":{"clientMutationId":"b"},"queuedAt":"2026-12-16T09:00:00.000Z","failureMessage":"Insufficient stock"})"));
}

void InventorySyncTest::keepsOneDeviceId()
{
    QCoro::Task<QString> first = sync().deviceId();
    // Asked for before the first answer is collected: both calls must get the same id, not create
    // one each.
    QCoro::Task<QString> second = sync().deviceId();
    const QString a = runTask(std::move(first));
    QCOMPARE(runTask(std::move(second)), a);
    // The pattern must match the whole text: a fixed prefix and a random UUID, whose third group
    // starts with 4 and whose fourth starts with 8, 9, a or b.
    QVERIFY(QRegularExpression(QStringLiteral("\\Akorvelin-admin-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"))
                .match(a)
                .hasMatch());
    sync().resetForTesting(); // a new start of the process
    // The memory of the service is gone, so the same id can only come from the store.
    QCOMPARE(runTask(sync().deviceId()), a);
    QVERIFY(InventorySyncService::newMutationId() != InventorySyncService::newMutationId());
}

void InventorySyncTest::followsTheChangeFeed()
{
    // The cursor is kept per tenant and branch, so reading one branch does not move the position
    // of another.
    const QString cursor = QStringLiteral("admin_inventory_sync_cursor_v1:t1:b1");
    m_prefs->seed(cursor, qint64(40));
    const QByteArray path = "/api/v1/admin/inventory/branches/b1/sync/changes";
    // The pages lead from 40 to 42, then to 43, and the third repeats 43. Each request starts
    // after the nextSequence of the page before.
    m_backend.on("GET", path + "?afterSequence=40&limit=200",
                 FakeBackend::json(200, R"({"nextSequence":42,"hasMore":true,"changes":[{"id":"b","syncSequence":42},{"id":"a","syncSequence":41}]})"));
    m_backend.on("GET", path + "?afterSequence=42&limit=200",
                 FakeBackend::json(200, R"({"nextSequence":43,"hasMore":true,"changes":[{"id":"c","syncSequence":43}]})"));
    m_backend.on("GET", path + "?afterSequence=43&limit=200",
                 FakeBackend::json(200, R"({"nextSequence":43,"hasMore":true,"changes":[]})"));
    // The tenant is trimmed before it goes into the cursor key; otherwise the seeded 40 would not
    // be found and reading would start at 0.
    const QList<InventoryLedgerEntry> entries = runTask(sync().pullChanges(QStringLiteral("b1"), QStringLiteral(" t1 "), kSyncToken));
    QStringList ids;
    for (const InventoryLedgerEntry &entry : entries)
        ids.append(entry.id);
    // The first page lists b before a, and the result is in sequence order.
    QCOMPARE(ids, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The last page still says hasMore, so it is the unmoved sequence that stops the loop;
    // trusting the flag alone would ask for the same page without end.
    QCOMPARE(m_backend.requests().size(), 3);
    QCOMPARE(m_prefs->snapshot().value(cursor), PreferenceValue(qint64(43)));

    // No cursor yet: from 0; a next sequence not above the current one ends the reading.
    m_backend.on("GET", "/api/v1/admin/inventory/branches/b2/sync/changes?afterSequence=0&limit=200",
                 FakeBackend::json(200, R"({"nextSequence":0,"hasMore":true,"changes":[{"id":"z","syncSequence":0}]})"));
    // The entry of the page that ends the reading is still returned.
    QCOMPARE(runTask(sync().pullChanges(QStringLiteral("b2"), QStringLiteral("t1"), kSyncToken)).size(), 1);
    QCOMPARE(m_prefs->snapshot().value(QStringLiteral("admin_inventory_sync_cursor_v1:t1:b2")), PreferenceValue(qint64(0)));
}

KORVELIN_TEST(InventorySyncTest)

#include "inventory_sync_test.moc"
