/*
 * Drives the inventory client against a fake back end and checks the requests it sends, the
 * statuses it accepts, its failure texts, how it reads replies and how long it waits. Two tables
 * feed the request tests: inventoryCases() describes calls with their expected requests, and
 * inventoryRefusals() lists ids that must be stopped before sending. One server and one signed-in
 * session serve the whole class, and init() clears routes and recorded requests before each row.
 * The menu catalog's revision counter is shared by the process, so tests compare it before and
 * after a call and not with a fixed number.
 */
#include "support/endpoint_table.h"
#include "api/admin_api_service.h"
#include "support/test_registry.h"

#include "api/inventory_api_handler.h"
#include "api/network_error_classifier.h"
#include "platform/fake_clock.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "utils/async/with_timeout.h"

#include <QTest>
#include <QTimeZone>

#include <chrono>

using namespace moreapi;

namespace {

// The handler is a single shared instance. The table's calls reach it through here and leave the
// AdminApiService argument they are given unused.
InventoryApiHandler &inventory()
{
    return InventoryApiHandler::instance();
}

const QByteArray kInv = "/api/v1/admin/inventory";

// Builds the body through the real settings record, so the update row also checks
// toUpdatePayload(). Only "enabled" and the version are given and only allowNegativeStock is
// changed; the expected body shows defaults for the rest, such as ORDER_ACCEPTED, and version 4
// sent as "expectedVersion".
bj::object inventorySettingsBody()
{
    InventoryBranchSettings settings = InventoryBranchSettings::fromMap(obj(R"({"enabled":true,"version":4})"));
    InventoryBranchSettingsChanges changes;
    changes.allowNegativeStock = true;
    return settings.toUpdatePayload(changes);
}

// The stored quantity is 2.0 and must reach the server as 2.0, not as 2: the replay passes the
// payload on as it was kept.
QList<bj::object> inventoryEnvelopes()
{
    return {obj(R"({"type":"MOVEMENT","clientMutationId":"m1","occurredAt":"2025-01-05T10:00:00.000Z","payload":{"quantity":2.0}})")};
}

// Gives an hour of one fixed day in UTC. The usage row turns hour 22 into Asia/Karachi time, 03:00
// on the next day, and still expects 22:00 with a Z in the query, so the client must convert to
// UTC itself.
QDateTime inventoryUtc(int hour)
{
    return QDateTime(QDate(2025, 1, 5), QTime(hour, 0), QTimeZone::utc());
}

// A row holds a name, the call, then the expected method, path and body, the accepted statuses,
// one status that must be refused, and the failure text. The calls capture nothing and take the
// token by value, so their coroutines need nothing from the table once started. Ids in the path
// are encoded as one segment, "b/1" as b%2F1, while query values are trimmed and form-encoded, " b
// 1+ " as b+1%2B.
QList<EndpointCase> inventoryCases()
{
    // The accepted statuses differ by kind of call: reads, PUT and PATCH take 200 alone, deletes
    // 200 or 204, and most POSTs 200 or 201. The replay of stored envelopes is a POST that takes
    // just 200, so its row uses 201 as the refused status.
    const QString movement = QStringLiteral("Failed to record stock movement.");
    // clang-format off
    return {
        {"metadata",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchMetadata(t); },
         "GET", kInv + "/metadata", {}, {200}, 201, "Failed to load inventory metadata."},
        {"branch settings, id one encoded segment",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchBranchSettings(t, QStringLiteral("b/1")); },
         "GET", kInv + "/branches/b%2F1/settings", {}, {200}, 500, "Failed to load branch inventory settings."},
        {"branch settings update in the record's key order",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().updateBranchSettings(t, inventorySettingsBody(), QStringLiteral("b1")); },
         "PUT", kInv + "/branches/b1/settings", R"({"enabled":true,"deductionTrigger":"ORDER_ACCEPTED","allowNegativeStock":true,"autoRestoreOnCancel":true,"lowStockAlertsEnabled":true,"expectedVersion":4})", {200}, 201, "Failed to update branch inventory settings."},
        {"stock",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchStock(t, QStringLiteral("b1")); },
         "GET", kInv + "/branches/b1/stock", {}, {200}, 500, "Failed to load branch stock."},
        {"threshold: decimal and integer version",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().updateThreshold(t, QStringLiteral("b1"), 3, QStringLiteral("i 1"), 2); },
         "PATCH", kInv + "/branches/b1/stock/i%201/threshold", R"({"thresholdQuantity":2.0,"expectedVersion":3})", {200}, 201, "Failed to update low-stock threshold."},
        {"movement",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().createMovement(t, obj(R"({"clientMutationId":"m1","lines":[{"quantity":1.5,"expectedVersion":2}]})"), QStringLiteral("b1")); },
         "POST", kInv + "/branches/b1/movements", R"({"clientMutationId":"m1","lines":[{"quantity":1.5,"expectedVersion":2}]})", {200, 201}, 202, movement},
        {"stock count",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().createStockCount(t, obj(R"({"forceReconcile":true,"reason":null})"), QStringLiteral("b1")); },
         "POST", kInv + "/branches/b1/stock-counts", R"({"forceReconcile":true,"reason":null})", {200, 201}, 202, "Failed to reconcile stock count."},
        {"transfer",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().createTransfer(t, obj(R"({"fromBranchId":"b1","toBranchId":"b2"})")); },
         "POST", kInv + "/transfers", R"({"fromBranchId":"b1","toBranchId":"b2"})", {200, 201}, 409, "Failed to transfer stock."},
        {"ledger page 2",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchLedger(t, QStringLiteral("b1"), 2); },
         "GET", kInv + "/branches/b1/ledger?page=2&size=50", {}, {200}, 500, "Failed to load stock ledger."},
        {"open alerts",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchAlerts(t, QStringLiteral("b1")); },
         "GET", kInv + "/branches/b1/alerts?openOnly=true", {}, {200}, 500, "Failed to load low-stock alerts."},
        {"usage between two UTC instants",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchUsage(t, QStringLiteral("b1"), inventoryUtc(10), inventoryUtc(22).toTimeZone(QTimeZone("Asia/Karachi"))); },
         "GET", kInv + "/branches/b1/usage?from=2025-01-05T10%3A00%3A00.000Z&to=2025-01-05T22%3A00%3A00.000Z", {}, {200}, 500, "Failed to load inventory usage."},
        {"change feed",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchSyncChanges(t, 40, QStringLiteral("b1")); },
         "GET", kInv + "/branches/b1/sync/changes?afterSequence=40&limit=200", {}, {200}, 500, "Failed to sync current stock."},
        {"replay of stored envelopes",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().pushMutations(t, QStringLiteral("dev-1"), inventoryEnvelopes()); },
         "POST", kInv + "/sync/mutations", R"({"deviceId":"dev-1","mutations":[{"type":"MOVEMENT","clientMutationId":"m1","occurredAt":"2025-01-05T10:00:00.000Z","payload":{"quantity":2.0}}]})", {200}, 201, "Failed to sync offline inventory changes."},
        {"ingredients: blank branch and no brand left out",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchIngredients(t, QStringLiteral("  "), std::nullopt, 0); },
         "GET", kInv + "/ingredients?page=0&size=50", {}, {200}, 500, "Failed to load ingredients."},
        {"ingredients: values trimmed and form-encoded",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchIngredients(t, QStringLiteral(" br1 "), QStringLiteral(" b 1+ "), 1); },
         "GET", kInv + "/ingredients?branchId=br1&brandId=b+1%2B&page=1&size=50", {}, {200}, 500, "Failed to load ingredients."},
        {"ingredients: blank brand left out",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchIngredients(t, QStringLiteral("br1"), QStringLiteral(" "), 0); },
         "GET", kInv + "/ingredients?branchId=br1&page=0&size=50", {}, {200}, 500, "Failed to load ingredients."},
        {"ingredient create",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().createIngredient(t, obj(R"({"sku":null,"name":"Flour","brandId":null})"), QStringLiteral("br1")); },
         "POST", kInv + "/ingredients?branchId=br1", R"({"sku":null,"name":"Flour","brandId":null})", {200, 201}, 202, "Failed to create ingredient."},
        {"ingredient update",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().updateIngredient(t, obj(R"({"name":"Flour","expectedVersion":2})"), QStringLiteral("br1"), QStringLiteral("i1")); },
         "PUT", kInv + "/ingredients/i1?branchId=br1", R"({"name":"Flour","expectedVersion":2})", {200}, 201, "Failed to update ingredient."},
        {"ingredient delete",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().deleteIngredient(t, QStringLiteral("br1"), QStringLiteral("i1")); },
         "DELETE", kInv + "/ingredients/i1?branchId=br1", {}, {200, 204}, 202, "Failed to delete ingredient."},
        {"ingredient delete, forced",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().deleteIngredient(t, QStringLiteral("br1"), QStringLiteral("i1"), true); },
         "DELETE", kInv + "/ingredients/i1?branchId=br1&force=true", {}, {200, 204}, 409, "Failed to delete ingredient."},
        {"recipes",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchRecipes(t, QStringLiteral("br1")); },
         "GET", kInv + "/recipes?branchId=br1", {}, {200}, 500, "Failed to load inventory recipes."},
        {"recipe configuration",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchRecipeConfiguration(t, QStringLiteral("m1")); },
         "GET", kInv + "/recipes/items/m1/configuration", {}, {200}, 500, "Failed to load item recipe configuration."},
        {"recipe save",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().saveRecipe(t, obj(R"({"components":[],"expectedVersion":1})"), QStringLiteral("m1")); },
         "PUT", kInv + "/recipes/items/m1", R"({"components":[],"expectedVersion":1})", {200}, 201, "Failed to save item recipe."},
        {"recipe delete",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().deleteRecipe(t, QStringLiteral("m1")); },
         "DELETE", kInv + "/recipes/items/m1", {}, {200, 204}, 202, "Failed to delete item recipe."},
        {"item tracking",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().updateItemTracking(t, true, QStringLiteral("m1")); },
         "PUT", kInv + "/items/m1/tracking", R"({"inventoryTrackingEnabled":true})", {200}, 201, "Failed to update inventory tracking."},
    };
    // clang-format on
}

// Ids that would change which address is called: an empty one leaves a segment blank, and ".."
// would step up from the ingredients path. Reads and writes must both refuse them.
QList<Refusal> inventoryRefusals()
{
    // One text serves all the rows, whichever call was given the bad id.
    const QString invalid = QStringLiteral("Invalid identifier.");
    // clang-format off
    return {
        {"empty branch id", [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().fetchBranchSettings(t, QString()); }, invalid},
        {"dot-dot ingredient id", [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().updateIngredient(t, obj("{}"), QStringLiteral("br1"), QStringLiteral("..")); }, invalid},
        {"empty item id on a write", [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await inventory().deleteRecipe(t, QString()); }, invalid},
    };
    // clang-format on
}

} // namespace

// The inventory client over the fake back end: every endpoint's request, accepted statuses,
// failure text and menu change signal; the answer shapes; the time limits.
class InventoryClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    // Qt Test calls initTestCase() and cleanupTestCase() once for the class, and init() before
    // each test slot and each of its data rows.
    void cleanupTestCase();
    void sendsRequests_data();
    void sendsRequests();
    void refusesIdsLocally_data();
    void refusesIdsLocally();
    void readsBareAndKeyedLists();
    void passesConflictsOn();
    void limitsEachCall_data();
    void limitsEachCall();

private:
    // Counts the change signals of the whole process, so just the difference between two readings
    // means something.
    quint64 changes() const { return AdminMenuCatalogRefreshService::instance().revision(); }

    FakeBackend m_backend;
    // Held by pointer so that the session can start after the server is up and end in
    // cleanupTestCase(), before the shared service is reset.
    std::unique_ptr<SignedInFixture> m_session;
    // Taken once at sign-in and passed to the calls of all the tests.
    QString m_token;
};

void InventoryClientTest::initTestCase()
{
    // The server must be listening before its address is handed to the handlers. If this check
    // fails, Qt Test skips the test slots, so none of them runs without a server.
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    m_session = std::make_unique<SignedInFixture>();
    m_token = m_session->signIn();
}

// Without this, a reply left from an earlier row could answer the next one, and an old recorded
// request would satisfy waitForRequests() before the new one had arrived.
void InventoryClientTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
}

// Undoes the set-up in reverse: first the session, then the shared service, then the test address.
// The last two outlive this class, so later tests in the same process would otherwise still see
// them.
void InventoryClientTest::cleanupTestCase()
{
    m_session.reset();
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Just the row's position goes through Qt's table. The test slot builds the list again and picks
// by that position, which works because the list comes out in the same order each time.
void InventoryClientTest::sendsRequests_data()
{
    QTest::addColumn<int>("index");
    const QList<EndpointCase> all = inventoryCases();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].name) << i;
}

void InventoryClientTest::sendsRequests()
{
    QFETCH(int, index);
    const EndpointCase c = inventoryCases().at(index);
    // Read before checkEndpoint(), which makes all the calls of the case.
    const quint64 before = changes();
    // The change count means something only when the calls went as expected, so a false result
    // ends the test here.
    if (!checkEndpoint(m_backend, c, m_token))
        return;
    // One change per successful call that is not a GET; none for reads and for the refused status.
    const quint64 expected = c.method == "GET" ? 0 : quint64(c.accepted.size());
    // The transfer row accepts 200 and 201, so two calls succeed and the counter must rise by 2,
    // while its refused 409 adds nothing. A GET row expects 0.
    QCOMPARE(changes() - before, expected);
}

void InventoryClientTest::refusesIdsLocally_data()
{
    QTest::addColumn<int>("index");
    const QList<Refusal> all = inventoryRefusals();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].name) << i;
}

void InventoryClientTest::refusesIdsLocally()
{
    QFETCH(int, index);
    const quint64 before = changes();
    checkRefusal(m_backend, inventoryRefusals().at(index), m_token);
    // A refused id means that nothing was written, so the menu must not be told of a change.
    QCOMPARE(changes(), before);
}

// Lists may come bare or inside an object under a key, and both forms must read alike. The routes
// are set again between the calls, so the order of the statements decides which reply a call gets.
void InventoryClientTest::readsBareAndKeyedLists()
{
    const QByteArray stock = kInv + "/branches/b1/stock";
    const QByteArray row = R"({"ingredientId":"i1","onHandQuantity":"2.5","version":3})";
    // The 7 after the row is no object and is passed over, which is why one balance is expected
    // and no failure.
    m_backend.on("GET", stock, FakeBackend::json(200, "[" + row + ",7]"));
    const QList<InventoryStockBalance> bare = runTask(inventory().fetchStock(m_token, QStringLiteral("b1")));
    m_backend.on("GET", stock, FakeBackend::json(200, R"({"stock":[)" + row + "]}"));
    const QList<InventoryStockBalance> keyed = runTask(inventory().fetchStock(m_token, QStringLiteral("b1")));
    QCOMPARE(bare.size(), 1);
    QCOMPARE(keyed.size(), 1);
    // The quantity is sent as the text "2.5"; the bare and the keyed form must read it the same
    // way.
    QCOMPARE(bare.first().onHandQuantity, keyed.first().onHandQuantity);
    QCOMPARE(keyed.first().version, 3);
    // An object without the "stock" key gives an empty list; the rows under another key are not
    // taken for stock.
    m_backend.on("GET", stock, FakeBackend::json(200, R"({"alerts":[{}]})"));
    QVERIFY(runTask(inventory().fetchStock(m_token, QStringLiteral("b1"))).isEmpty());

    QByteArray many = "[";
    // Ids run from i0 to i119, and the comma goes before each row but the first.
    for (int i = 0; i < 120; ++i)
        many += (i ? "," : "") + QByteArray(R"({"ingredientId":"i)") + QByteArray::number(i) + R"(","ingredientName":"N"})";
    m_backend.on("GET", kInv + "/ingredients", FakeBackend::json(200, many + "]"));
    const InventoryPage<InventoryIngredient> page = runTask(inventory().fetchIngredients(m_token, QStringLiteral("br1"), std::nullopt, 0));
    QCOMPARE(page.items.size(), 120);
    // The client asks for 50 rows a page, but the last of the 120 must still be there: a bare list
    // is not cut to the page size.
    QCOMPARE(page.items.at(119).id, QStringLiteral("i119"));
    QCOMPARE(page.totalElements, 120);
    // A bare list brings no page data, so the page is worked out from its length: 120 rows, size
    // 120, one page.
    QCOMPARE(page.size, 120);
    QCOMPARE(page.totalPages, 1);
    m_backend.on("GET", kInv + "/ingredients", FakeBackend::json(200, "[]"));
    // With no rows there are no pages either, so the count is 0 and not 1.
    QCOMPARE(runTask(inventory().fetchIngredients(m_token, QStringLiteral("br1"), std::nullopt, 0)).totalPages, 0);

    m_backend.on("POST", kInv + "/sync/mutations",
                 FakeBackend::json(200, R"({"results":[{"clientMutationId":"m1","status":" duplicate "}]})"));
    const QList<InventoryMutationResult> results = runTask(inventory().pushMutations(m_token, QStringLiteral("d"), inventoryEnvelopes()));
    QCOMPARE(results.size(), 1);
    // The status is trimmed and put in upper case, so " duplicate " reads as DUPLICATE.
    QCOMPARE(results.first().status, QStringLiteral("DUPLICATE"));

    // An accepted status with no body gives a record of defaults.
    m_backend.on("POST", kInv + "/branches/b1/movements", FakeBackend::json(201, QByteArray()));
    const InventoryMutationResult empty = runTask(inventory().createMovement(m_token, obj("{}"), QStringLiteral("b1")));
    QVERIFY(empty.clientMutationId.isEmpty() && empty.status.isEmpty() && empty.message.isEmpty());
    // A body that is no JSON fails with the client's format text.
    m_backend.on("GET", kInv + "/metadata", FakeBackend::Reply{200, {{"Content-Type", "text/plain"}}, "ok"});
    try {
        runTask(inventory().fetchMetadata(m_token));
        // Reached when no exception came; the macro records the failure and leaves the test.
        QFAIL("an unreadable answer passed");
    } catch (const AdminApiException &e) {
        // The status was 200, so the failure text is about the format and not the endpoint's own
        // "Failed to load inventory metadata."
        QCOMPARE(e.message(), QStringLiteral("Unexpected server response format."));
    }
}

// A version conflict has to reach the caller with its status and the server's own words, so that
// it can be told from other failures.
void InventoryClientTest::passesConflictsOn()
{
    m_backend.on("PATCH", kInv + "/branches/b1/stock/i1/threshold",
                 FakeBackend::json(409, R"({"message":"Stock changed on another device."})"));
    const quint64 before = changes();
    try {
        runTask(inventory().updateThreshold(m_token, QStringLiteral("b1"), 3, QStringLiteral("i1"), 4.5));
        QFAIL("a conflict passed");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.statusCode(), std::optional<int>(409));
        // The server's message takes the place of the endpoint's "Failed to update low-stock
        // threshold."
        QCOMPARE(e.message(), QStringLiteral("Stock changed on another device."));
    }
    // The write was turned down, so no change may be signalled.
    QCOMPARE(changes(), before);
}

// Reads are limited to 30 s and writes to 60 s. The rows sit one millisecond either side of each
// limit: at 29,999 ms a read still waits, at 30,000 ms it has timed out. The time passes on the
// fake clock, so the test does not really wait that long.
void InventoryClientTest::limitsEachCall_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("waitedMs");
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("read still waiting at 29.999 s") << false << 29'999 << false;
    QTest::newRow("read times out at 30 s") << false << 30'000 << true;
    QTest::newRow("write still waiting at 59.999 s") << true << 59'999 << false;
    QTest::newRow("write times out at 60 s") << true << 60'000 << true;
}

void InventoryClientTest::limitsEachCall()
{
    QFETCH(bool, write);
    QFETCH(int, waitedMs);
    QFETCH(bool, timesOut);
    FakeClock clock;
    Clock::setInstance(&clock);
    // Declared after the clock and so run before it is destroyed, also when a failed check leaves
    // the test early. Otherwise the shared pointer would outlive the clock.
    const auto restore = qScopeGuard([] { Clock::setInstance(nullptr); });
    const QByteArray path = kInv + (write ? QByteArray("/branches/b1/movements") : QByteArray("/branches/b1/stock"));
    FakeBackend::Reply reply = FakeBackend::json(200, write ? R"({"status":"APPLIED"})" : "[]");
    // A stalled reply does not come, so nothing but the time limit can end the call. In the other
    // rows a real delay of 300 ms lets the fake clock move first, and the answer must then still
    // be accepted.
    if (timesOut)
        reply.stall = true;
    else
        reply.delayMs = 300; // answers after the fake clock has moved on
    m_backend.on(write ? "POST" : "GET", path, reply);
    const quint64 before = changes();

    // The coroutine reads "write" through the lambda object, so "send" must live until the task
    // has ended. Calling a temporary lambda here would leave the coroutine with a dangling
    // capture.
    const auto send = [write](QString t) -> QCoro::Task<void> {
        if (write)
            co_await inventory().createMovement(t, bj::object(), QStringLiteral("b1"));
        else
            co_await inventory().fetchStock(t, QStringLiteral("b1"));
    };
    // A QCoro task starts at once and runs to its first suspension, so the request is already on
    // its way before the task is awaited.
    QCoro::Task<void> task = send(m_token);
    // The request must have arrived before the clock moves, so that the whole jump falls within
    // the time the call is waiting.
    QVERIFY(m_backend.waitForRequests(1));
    // Counted while the exchange is still open, so that the drop after a time-out can be seen.
    const int openBefore = m_backend.openConnectionCount();
    clock.advance(std::chrono::milliseconds(waitedMs));
    try {
        // Awaiting the task passes its exception on, so a time-out lands in the handler below.
        runTaskVoid(std::move(task));
        QVERIFY2(!timesOut, "no time-out");
        // A write that was answered in time signals one change, and a read signals none.
        QCOMPARE(changes() - before, write ? 1u : 0u);
    } catch (const TimeoutError &e) {
        QVERIFY2(timesOut, "timed out too early");
        // A time-out must be classed as a network error that can be recovered from, like a lost
        // connection.
        QVERIFY(isRecoverableNetworkError(e));
        // The client cannot tell whether a write that timed out was carried out, and it signals no
        // change for it.
        QCOMPARE(changes(), before);
        // The stalled exchange is dropped, not left reading.
        QTRY_VERIFY(m_backend.openConnectionCount() < openBefore);
    }
}

KORVELIN_TEST(InventoryClientTest)

#include "inventory_client_test.moc"
