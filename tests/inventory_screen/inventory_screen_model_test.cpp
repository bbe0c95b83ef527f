/*
 * Drives the inventory screen model against a fake HTTP back end and checks what the screen would
 * show, which requests went out and which messages were raised. Before a test runs, a fresh back
 * end, session and connectivity source are plugged into process-wide services, with default
 * answers for two branches; afterwards they are unplugged again. A test overrides a route where it
 * needs a delay or a failure, then either runs a model coroutine to its end or polls until the
 * model's state settles. A second, smaller class checks the inventory texts against fixed values
 * and needs none of that setup.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "api/api_handler.h"
#include "platform/app_lifecycle.h"
#include "platform/connectivity_watch.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "screen_models/inventory/inventory_text.h"
#include "services/branch_service.h"
#include "services/inventory_sync_service.h"
#include "services/restaurant_brand_service.h"

#include <QCoroFuture>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// Branch A comes first in the branch list served by init(), so it is the one picked when nothing
// is selected. Its stock is "Flour" and branch B's is "Rice", which is how the tests tell whose
// answer is on screen.
const QString kBranchA = QStringLiteral("6f1c2a4e-0b7d-4c1e-9a53-1d2e3f4a5b6c");
const QString kBranchB = QStringLiteral("9b8a7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d");
const QByteArray kInv = "/api/v1/admin/inventory";

QByteArray inv(const char *tail)
{
    return QByteArray(kInv + tail);
}

QByteArray branchPath(const QString &branch, const char *tail)
{
    return QByteArray(kInv + "/branches/" + branch.toUtf8() + tail);
}

// The name is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
QByteArray stockAnswer(const QString &name)
{
    return R"([{"ingredientId":"i1","ingredientName":")" + name.toUtf8()
        + R"(","baseUnit":"GRAM","onHandQuantity":5,"version":3}])";
}

// `count` ingredients named i<first>..; totals only when `totalPages` is given.
QByteArray ingredientPage(int first, int count, std::optional<int> totalPages, int number)
{
    // With first = 51 and count = 50 this gives i51 to i100; a count of 0 gives an empty content
    // array, not a missing one.
    bj::array content;
    for (int i = first; i < first + count; ++i) {
        bj::object item;
        item["id"] = jval(QStringLiteral("i%1").arg(i));
        item["name"] = jval(QStringLiteral("Ingredient %1").arg(i));
        item["baseUnit"] = "GRAM";
        content.push_back(std::move(item));
    }
    bj::object page;
    page["content"] = std::move(content);
    // This tests whether a total was given, not its value: 0 is still written as a total of zero,
    // while nullopt leaves out the number and size too. The paging test treats these as two
    // different cases.
    if (totalPages) {
        page["totalPages"] = *totalPages;
        page["number"] = number;
        page["size"] = 50;
    }
    return writeJson(page);
}

// Entries differ only by id. Ids may repeat within a page or across pages, which the append test
// uses to check that duplicates are dropped.
QByteArray ledgerPage(const QStringList &ids, int number, int totalPages)
{
    bj::array content;
    for (const QString &id : ids) {
        bj::object entry;
        entry["id"] = jval(id);
        entry["ingredientName"] = "Flour";
        entry["baseUnit"] = "GRAM";
        entry["movementType"] = "WASTE";
        entry["quantityDelta"] = -2.5;
        content.push_back(std::move(entry));
    }
    bj::object page;
    page["content"] = std::move(content);
    page["number"] = number;
    page["totalPages"] = totalPages;
    page["size"] = 50;
    return writeJson(page);
}

// Gives an empty string when the request has no page parameter; toInt() then turns that into 0,
// the first page.
QString pageOf(const FakeBackend::RecordedRequest &request)
{
    return QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("page"));
}

// Stands in for the menu read, so loading a branch needs no menu routes on the fake back end.
QCoro::Task<QList<bj::object>> noMenuItems(QString, QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

QCoro::Task<QList<bj::object>> noCategories(QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

// The text is taken by value because a coroutine keeps its own copy of value parameters; a
// reference could dangle once the caller's temporary is gone.
QCoro::Task<void> failingWrite(int status, QString text)
{
    throw AdminApiException(text, status);
    // Never reached, but its presence makes this function a coroutine. The exception is therefore
    // stored in the task and surfaces when it is awaited; without this line it would be thrown at
    // the call itself.
    co_return;
}

} // namespace

// The inventory screen's state over the fake back end: which branch it shows and follows, the
// guarded load and its sections, ingredient paging, the action runner, the activity tab's own
// requests and the offline queue's triggers.
class InventoryScreenModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function, and again for each data
    // row, so every row of the paging test gets its own back end and request counts.
    void init();
    void cleanup();

    void resolvesTheBranch();
    void dropsAnswersOfABranchLeftMidLoad();
    void failuresOfTheLoad();
    void pagesTheIngredientCatalog_data();
    void pagesTheIngredientCatalog();
    void runsOneWriteAtATime();
    void activitySectionAndItsOwnRequests();
    void replayTriggers();

private:
    void serveBranch(const QString &branch, const QString &name);
    std::unique_ptr<InventoryScreenModel> openModel();

    // The services installed in init() outlive these objects and are given plain pointers to the
    // session's prefs and to the connectivity source. They must be detached before the owners are
    // reset.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    std::unique_ptr<FakeConnectivity> m_connectivity;
};

void InventoryScreenModelTest::init()
{
    // The base URL is known only once the server has started, so the back end comes first.
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    m_connectivity = std::make_unique<FakeConnectivity>();
    ConnectivitySource::setInstance(m_connectivity.get());
    // The services are singletons; without clearing them a selection or branch list from an
    // earlier test would decide which branch the next model opens on.
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    InventorySyncService::instance().setStore(&m_session->prefs);
    AppLifecycle::instance().resetForTesting();
    // Defaults for a load in which everything succeeds. Registering the same method and path again
    // replaces the answer, which is how single tests inject delays and failures.
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_backend->on("GET", "/api/v1/menu/branches/me",
                  FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchA.toUtf8() + R"(","name":"Gulberg"},{"id":")" + kBranchB.toUtf8() + R"(","name":"Clifton"}]})"));
    m_backend->on("GET", inv("/metadata"), FakeBackend::json(200, R"({"baseUnits":["GRAM"],"maxSyncBatchSize":25})"));
    m_backend->on("GET", inv("/recipes"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", inv("/ingredients"), FakeBackend::json(200, ingredientPage(1, 2, 1, 0)));
    m_backend->on("POST", inv("/sync/mutations"), FakeBackend::json(200, R"({"results":[]})"));
    serveBranch(kBranchA, QStringLiteral("Flour"));
    serveBranch(kBranchB, QStringLiteral("Rice"));
    m_session->signIn();
}

void InventoryScreenModelTest::cleanup()
{
    // Gives queued work its turn while the back end, session and connectivity source still exist.
    service_test::flush();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    // Detached before m_session is reset, because the store lives inside that session. The
    // connectivity source below follows the same order.
    InventorySyncService::instance().setStore(nullptr);
    ConnectivitySource::setInstance(nullptr);
    m_connectivity.reset();
    m_session.reset();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
}

// Registers every read that belongs to one branch. Only the stock name differs between branches;
// the ledger has a single entry, l1, on a single page.
void InventoryScreenModelTest::serveBranch(const QString &branch, const QString &name)
{
    m_backend->on("GET", branchPath(branch, "/settings"), FakeBackend::json(200, R"({"enabled":true,"version":2})"));
    m_backend->on("GET", branchPath(branch, "/stock"), FakeBackend::json(200, stockAnswer(name)));
    m_backend->on("GET", branchPath(branch, "/ledger"), FakeBackend::json(200, ledgerPage({QStringLiteral("l1")}, 0, 1)));
    m_backend->on("GET", branchPath(branch, "/alerts"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", branchPath(branch, "/usage"), FakeBackend::json(200, R"({"ingredients":[]})"));
    m_backend->on("GET", branchPath(branch, "/sync/changes"), FakeBackend::json(200, R"({"changes":[]})"));
}

// The menu source is set before the caller starts the model, so no load can run without it.
// Callers then choose ensureBranch() for a plain load, or start() where the test needs the model
// to react to branch switches, network changes or the app's return.
std::unique_ptr<InventoryScreenModel> InventoryScreenModelTest::openModel()
{
    auto model = std::make_unique<InventoryScreenModel>();
    InventoryScreenModel::MenuSource menu;
    menu.items = noMenuItems;
    menu.categories = noCategories;
    model->setMenuSource(std::move(menu));
    return model;
}

void InventoryScreenModelTest::resolvesTheBranch()
{
    // Neither a selection nor a list: nothing is asked and the placeholder stays.
    {
        auto model = openModel();
        model->ensureBranch();
        service_test::flush();
        // With no branch to show, the model stays in its loading state and does not turn to an
        // error.
        QVERIFY(model->loading());
        QVERIFY(!model->branchId());
        QCOMPARE(m_backend->count("GET", inv("/metadata")), 0);
    }
    // A list without a selection: its first branch becomes the global selection and loads.
    runTaskVoid(BranchService::instance().refreshBranches());
    {
        auto model = openModel();
        model->ensureBranch();
        QTRY_VERIFY(!model->loading());
        // The model writes its choice back to the shared service, so other readers of the
        // selection see branch A too.
        QCOMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranchA));
        QCOMPARE(model->branchName(), std::optional<QString>(QStringLiteral("Gulberg")));
        QCOMPARE(model->stock().first().ingredientName, QStringLiteral("Flour"));
        QCOMPARE(model->metadata().maxSyncBatchSize, 25);
        // loading() can end before the activity, ingredient and recipe sections do; each has its
        // own flag and has to finish separately.
        QTRY_VERIFY(!model->activityLoading() && !model->ingredientsLoading() && !model->recipesLoading());
    }
    // Opened on a selected branch, it follows the header's switch.
    BranchService::instance().setSelectedBranchIdForApi(kBranchB);
    auto model = openModel();
    model->start();
    QTRY_COMPARE(model->branchId(), std::optional<QString>(kBranchB));
    QTRY_VERIFY(!model->loading());
    QCOMPARE(model->stock().first().ingredientName, QStringLiteral("Rice"));
    BranchService::instance().setSelectedBranchIdForApi(kBranchA);
    QTRY_COMPARE(model->branchId(), std::optional<QString>(kBranchA));
    // The switch empties the lists until the new branch's answer arrives.
    QTRY_VERIFY(!model->stock().isEmpty() && model->stock().first().ingredientName == QStringLiteral("Flour"));
}

void InventoryScreenModelTest::dropsAnswersOfABranchLeftMidLoad()
{
    FakeBackend::Reply slow = FakeBackend::json(200, stockAnswer(QStringLiteral("Stale flour")));
    // Long enough for the switch and the whole load of branch B to finish first. The wait near the
    // end of the test must stay longer than this delay, or the late answer would not have arrived
    // when the list is checked.
    slow.delayMs = 400;
    m_backend->on("GET", branchPath(kBranchA, "/stock"), slow);
    BranchService::instance().setSelectedBranchIdForApi(kBranchA);
    auto model = openModel();
    model->start();
    // The switch must come after the request has reached the back end; otherwise branch A would
    // have no answer under way and the test would prove nothing.
    QTRY_COMPARE(m_backend->count("GET", branchPath(kBranchA, "/stock")), 1);
    BranchService::instance().setSelectedBranchIdForApi(kBranchB);
    QTRY_COMPARE(model->branchId(), std::optional<QString>(kBranchB));
    QTRY_VERIFY(!model->loading());
    QCOMPARE(model->stock().first().ingredientName, QStringLiteral("Rice"));
    // The first branch's late answer arrives and changes nothing.
    QTest::qWait(500);
    QCOMPARE(model->stock().first().ingredientName, QStringLiteral("Rice"));
    // A dropped answer is not reported as a failure either.
    QVERIFY(model->error().isEmpty());
}

void InventoryScreenModelTest::failuresOfTheLoad()
{
    BranchService::instance().setSelectedBranchIdForApi(kBranchA);
    auto model = openModel();
    model->ensureBranch();
    QTRY_VERIFY(!model->loading());
    QTRY_VERIFY(!model->activityLoading());
    QCOMPARE(model->ledger().size(), 1);

    // A silent reload keeps every list on screen until its answers replace them.
    FakeBackend::Reply slow = FakeBackend::json(200, stockAnswer(QStringLiteral("Fresh flour")));
    // The delay leaves a window in which the old lists can be checked while the reload is still
    // waiting for its stock.
    slow.delayMs = 300;
    m_backend->on("GET", branchPath(kBranchA, "/stock"), slow);
    // The second argument makes the load silent. The task is held in Running instead of being run
    // to its end, so the test can look at the model midway.
    service_test::Running<void> reload(model->load(kBranchA, true));
    service_test::flush();
    // A silent load does not raise the loading flag, so the body is not swapped for a placeholder.
    QVERIFY(!model->loading());
    QCOMPARE(model->stock().first().ingredientName, QStringLiteral("Flour"));
    QCOMPARE(model->ledger().size(), 1);
    QTRY_VERIFY(reload.done());
    QCOMPARE(model->stock().first().ingredientName, QStringLiteral("Fresh flour"));

    // Metadata failing alone still replaces the body; it is the message shown.
    m_backend->on("GET", inv("/metadata"), FakeBackend::json(500, R"({"message":"Vocabulary offline"})"));
    runTaskVoid(model->load(kBranchA, true));
    QVERIFY(!model->loading());
    QCOMPARE(model->error(), QStringLiteral("Vocabulary offline"));
    // The sections started by that load still land.
    QTRY_VERIFY(!model->activityLoading());

    // The ingredient section's failure is its own line, with what was read kept.
    m_backend->on("GET", inv("/metadata"), FakeBackend::json(200, "{}"));
    m_backend->on("GET", inv("/ingredients"), FakeBackend::json(503, R"({"message":"Catalog busy"})"));
    // Not silent this time. Metadata answers again, so the earlier "Vocabulary offline" is gone
    // from error() even though the ingredient section fails in the same load.
    runTaskVoid(model->load(kBranchA));
    QTRY_VERIFY(!model->ingredientsLoading());
    QVERIFY(model->error().isEmpty());
    // A fixed lead sentence followed by the server's own message; error() stays empty, so the rest
    // of the screen remains usable.
    QCOMPARE(model->ingredientsError(), QStringLiteral("Ingredients could not be loaded. Catalog busy"));
}

void InventoryScreenModelTest::pagesTheIngredientCatalog_data()
{
    // "pages" holds response bodies by zero-based page number, "requests" the exact number of
    // reads expected, and "ids" just the first and last ingredient of the merged list.
    QTest::addColumn<QList<QByteArray>>("pages");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("ids");

    // The fourth body must never be asked for. Reading past the reported total of 3 would show up
    // as 4 requests and a last id of i204.
    QTest::newRow("reported total of three pages")
        << QList<QByteArray>{ingredientPage(1, 50, 3, 0), ingredientPage(51, 50, 3, 1), ingredientPage(101, 1, 3, 2),
                             ingredientPage(200, 5, 3, 3)}
        << 3 << QStringList{QStringLiteral("i1"), QStringLiteral("i101")};
    // A full page of 50 is not taken as a sign of more when the answer carries no totals.
    QTest::newRow("no totals: one page") << QList<QByteArray>{ingredientPage(1, 50, std::nullopt, 0)} << 1
                                         << QStringList{QStringLiteral("i1"), QStringLiteral("i50")};
    // A total of 0 is not believed while content arrives: 50, 50, then 49 entries, and 49 is below
    // the page size of 50, so the third page is the last.
    QTest::newRow("total of zero: until a short page")
        << QList<QByteArray>{ingredientPage(1, 50, 0, 0), ingredientPage(51, 50, 0, 1), ingredientPage(101, 49, 0, 2)}
        << 3 << QStringList{QStringLiteral("i1"), QStringLiteral("i149")};
    // The first page is full, so a second one is requested; it comes back empty and ends the
    // reading with i50 still last.
    QTest::newRow("an empty page ends it")
        << QList<QByteArray>{ingredientPage(1, 50, 0, 0), ingredientPage(51, 0, 0, 1)} << 2
        << QStringList{QStringLiteral("i1"), QStringLiteral("i50")};
    // i50 and i51 come again on the second page: one entry each, at the first position.
    QTest::newRow("repeated ids keep their first place")
        << QList<QByteArray>{ingredientPage(1, 51, 2, 0), ingredientPage(50, 10, 2, 1)} << 2
        << QStringList{QStringLiteral("i1"), QStringLiteral("i59")};
    // The one body is served for every page number, so the reported 1000 pages would go on until
    // the cap. After 200 reads the repeats have been merged down to 50 entries.
    QTest::newRow("at most 200 pages") << QList<QByteArray>{ingredientPage(1, 50, 1000, 0)} << 200
                                       << QStringList{QStringLiteral("i1"), QStringLiteral("i50")};
}

void InventoryScreenModelTest::pagesTheIngredientCatalog()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(int, requests);
    QFETCH(QStringList, ids);
    // The handler stays registered until cleanup(), after this function's locals are gone, so it
    // keeps its own copy of the pages.
    m_backend->onRequest("GET", inv("/ingredients"), [pages](const FakeBackend::RecordedRequest &request) {
        const int page = pageOf(request).toInt();
        // A page number past the end gets the last body again. Reading too far then fails the
        // request count below and does not index outside the list.
        return FakeBackend::json(200, pages.at(std::min<qsizetype>(page, pages.size() - 1)));
    });
    BranchService::instance().setSelectedBranchIdForApi(kBranchA);
    auto model = openModel();
    model->ensureBranch();
    // The row with 200 requests may need more than the default five seconds of QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(!model->ingredientsLoading(), 20000);
    QCOMPARE(m_backend->count("GET", inv("/ingredients")), requests);
    QCOMPARE(model->ingredients().first().id, ids.first());
    QCOMPARE(model->ingredients().last().id, ids.last());
    QSet<QString> seen;
    for (const InventoryIngredient &ingredient : model->ingredients())
        seen.insert(ingredient.id);
    // The set drops duplicates, so equal sizes mean that no id occurs twice.
    QCOMPARE(seen.size(), model->ingredients().size());
    if (QByteArray(QTest::currentDataTag()).startsWith("repeated")) {
        // 51 entries plus 10, less the two repeats i50 and i51, make 59. Index 49 still holds i50,
        // so the repeat did not move it to the end.
        QCOMPARE(model->ingredients().size(), 59);
        QCOMPARE(model->ingredients().at(49).id, QStringLiteral("i50"));
    }
}

void InventoryScreenModelTest::runsOneWriteAtATime()
{
    BranchService::instance().setSelectedBranchIdForApi(kBranchA);
    auto model = openModel();
    model->ensureBranch();
    QTRY_VERIFY(!model->loading());
    // Each step takes its message out of the spy, so the next check sees only what its own write
    // raised.
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);

    // Success: the message, then a silent reload.
    const int stockReads = m_backend->count("GET", branchPath(kBranchA, "/stock"));
    auto succeed = []() -> QCoro::Task<void> { co_return; };
    runTaskVoid(model->run(succeed, QStringLiteral("Stock movement saved.")));
    QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("Stock movement saved."));
    // The count of stock reads is the measure of a reload here. It has already risen when run()
    // ends, so the reload is part of the write and not something left running behind it.
    QCOMPARE(m_backend->count("GET", branchPath(kBranchA, "/stock")), stockReads + 1);
    QVERIFY(!model->busy());

    // 409: reloaded first, then the server's message with the note.
    auto conflict = [] { return failingWrite(409, QStringLiteral("Stock changed.")); };
    runTaskVoid(model->run(conflict, QStringLiteral("unused")));
    // The success text "unused" must not appear; a failed write shows the server's message
    // instead.
    QCOMPARE(messages.takeFirst().at(0).toString(),
             QStringLiteral("Stock changed. Latest inventory data has been loaded; review it before retrying."));
    QCOMPARE(m_backend->count("GET", branchPath(kBranchA, "/stock")), stockReads + 2);

    // Any other failure: its message, no reload.
    auto refused = [] { return failingWrite(422, QStringLiteral("Quantity must be positive.")); };
    runTaskVoid(model->run(refused, QStringLiteral("unused")));
    QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("Quantity must be positive."));
    // Still +2: one reload from the success and one from the conflict. A refused write changed
    // nothing on the server, so there is nothing to fetch.
    QCOMPARE(m_backend->count("GET", branchPath(kBranchA, "/stock")), stockReads + 2);

    // A second write handed over while one runs waits for it, then runs.
    QStringList order;
    // Shared between the test and the first write, which waits on its future until the test calls
    // finish(). This holds the first write open for as long as needed without relying on timing.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    // A lambda coroutine reaches its captures through the lambda object, not through its own
    // frame, so that object has to outlive the suspended write.
    auto first = [&order, gate]() -> QCoro::Task<void> {
        order << QStringLiteral("first started");
        QFuture<void> opened = gate->future();
        co_await opened;
        order << QStringLiteral("first done");
    };
    auto second = [&order]() -> QCoro::Task<void> {
        order << QStringLiteral("second");
        co_return;
    };
    // Both writes are handed over before the gate opens, so the second arrives while the first is
    // certainly still running.
    service_test::Running<void> one(model->run(first, QStringLiteral("Ingredient created.")));
    service_test::Running<void> two(model->run(second, QStringLiteral("Ingredient updated.")));
    service_test::flush();
    QVERIFY(model->busy());
    QCOMPARE(order, QStringList{QStringLiteral("first started")});
    gate->finish();
    QTRY_VERIFY(one.done() && two.done());
    QCOMPARE(order,
             (QStringList{QStringLiteral("first started"), QStringLiteral("first done"), QStringLiteral("second")}));
    // Earlier messages were all taken out, so these two belong to the two queued writes; the
    // second write's message comes second.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("Ingredient updated."));
    QVERIFY(!model->busy());
}

void InventoryScreenModelTest::activitySectionAndItsOwnRequests()
{
    m_backend->on("GET", branchPath(kBranchA, "/alerts"), FakeBackend::json(500, R"({"message":"down"})"));
    m_backend->on("GET", branchPath(kBranchA, "/usage"), FakeBackend::json(500, R"({"message":"down"})"));
    m_backend->on("GET", branchPath(kBranchA, "/ledger"),
                  FakeBackend::json(200, ledgerPage({QStringLiteral("l1"), QStringLiteral("l2")}, 0, 3)));
    BranchService::instance().setSelectedBranchIdForApi(kBranchA);
    auto model = openModel();
    // Created before the load starts, so a message raised by the failing alerts or usage read
    // would be counted.
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);
    model->ensureBranch();
    QTRY_VERIFY(!model->activityLoading());
    // Failed reads are empty panels that say they could not be loaded, with no message.
    QVERIFY(model->alertsFailed() && model->usageFailed() && !model->ledgerFailed());
    QVERIFY(model->alerts().isEmpty());
    // The ledger answered with page 0 of 3, so two pages remain.
    QVERIFY(model->hasMoreLedger());
    QCOMPARE(messages.size(), 0);

    // The next page appends only entries not shown yet, even those repeated within it.
    m_backend->on("GET", branchPath(kBranchA, "/ledger"),
                  FakeBackend::json(200, ledgerPage({QStringLiteral("l2"), QStringLiteral("l3"), QStringLiteral("l3"), QStringLiteral("l4")}, 1, 3)));
    runTaskVoid(model->loadMoreLedger());
    QStringList ids;
    for (const InventoryLedgerEntry &entry : model->ledger())
        ids << entry.id;
    // l2 was already shown and l3 comes twice in the new page, so just l3 and l4 are added, in the
    // order received.
    QCOMPARE(ids, (QStringList{QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3"), QStringLiteral("l4")}));
    // The page asked for is the one after the last page shown, not a number worked out from the
    // count of entries.
    QCOMPARE(pageOf(m_backend->requests().last()), QStringLiteral("1"));
    QVERIFY(model->hasMoreLedger());
    m_backend->on("GET", branchPath(kBranchA, "/ledger"), FakeBackend::json(500, R"({"message":"Ledger offline"})"));
    // Unlike a failure during the load, this one was asked for by the user and raises a message.
    // The list and hasMoreLedger() stay as they were, so the same page can be tried again.
    runTaskVoid(model->loadMoreLedger());
    QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("Ledger offline"));
    QCOMPARE(model->ledger().size(), 4);
    QVERIFY(model->hasMoreLedger() && !model->loadingMoreLedger());

    // The same window sends nothing; a failed new window goes back to the one shown.
    const int usageReads = m_backend->count("GET", branchPath(kBranchA, "/usage"));
    runTaskVoid(model->changeUsagePeriod(30));
    // 30 days is the window the model starts with. Choosing it again sends nothing, even though
    // its read failed during the load.
    QCOMPARE(m_backend->count("GET", branchPath(kBranchA, "/usage")), usageReads);
    runTaskVoid(model->changeUsagePeriod(7));
    // Going back to 30 also keeps 7 selectable: had the failed window been kept, the next call
    // with 7 would count as the same window and send nothing.
    QCOMPARE(model->usageDays(), 30);
    QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("down"));
    m_backend->on("GET", branchPath(kBranchA, "/usage"),
                  FakeBackend::json(200, R"({"ingredients":[{"ingredientName":"Flour","variancePercent":12.5}]})"));
    runTaskVoid(model->changeUsagePeriod(7));
    QCOMPARE(model->usageDays(), 7);
    QCOMPARE(model->usage()->ingredients.size(), 1);
    // A successful read clears the failure mark left by the load.
    QVERIFY(!model->usageFailed() && !model->usageLoading());
    // Seven days back to one second ahead.
    const QUrlQuery query(QString::fromUtf8(m_backend->requests().last().query));
    // FullyDecoded turns percent-encoded characters back into plain text before parsing, and the
    // format with milliseconds is needed for the exact difference checked below.
    const QDateTime from = QDateTime::fromString(query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded), Qt::ISODateWithMs);
    const QDateTime to = QDateTime::fromString(query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded), Qt::ISODateWithMs);
    QCOMPARE(from.daysTo(to), 7);
    // The upper bound lies one second past the full seven days: from 1 January 12:00:00.000 the
    // window would end on 8 January at 12:00:01.000.
    QCOMPARE(from.addDays(7).msecsTo(to), 1000);
}

void InventoryScreenModelTest::replayTriggers()
{
    BranchService::instance().setSelectedBranchIdForApi(kBranchA);
    // The queue is loaded before the change is added, and the change is added before the model
    // exists, so opening the screen finds exactly one change waiting.
    runTaskVoid(InventorySyncService::instance().load());
    bj::object envelope;
    // Results are matched to queued changes by this id; the later APPLIED answer names m-1 and so
    // removes this entry.
    envelope["clientMutationId"] = "m-1";
    envelope["type"] = "MOVEMENT";
    envelope["branchId"] = jval(kBranchA);
    runTaskVoid(InventorySyncService::instance().enqueue(envelope, QStringLiteral("t-1")));
    m_backend->on("POST", inv("/sync/mutations"), FakeBackend::json(503, R"({"message":"offline"})"));
    auto model = openModel();
    model->start();
    // Opening replays once (and fails silently).
    QTRY_COMPARE(m_backend->count("POST", inv("/sync/mutations")), 1);
    // Waits for the replay to finish before the next trigger, so that the trigger cannot fall into
    // one still running.
    QTRY_VERIFY(!model->isFlushing());
    // A failed replay must leave the change in the queue, or it would be lost.
    QCOMPARE(model->pendingCount(), 1);

    // Only a real connection counts; equal reports are dropped by the source.
    m_connectivity->setKinds({NetworkKind::none});
    service_test::flush();
    QCOMPARE(m_backend->count("POST", inv("/sync/mutations")), 1);
    // Going from none to wifi is a real change of state, which makes the second replay; the report
    // of none before it sent nothing.
    m_connectivity->setKinds({NetworkKind::wifi});
    QTRY_COMPARE(m_backend->count("POST", inv("/sync/mutations")), 2);
    QTRY_VERIFY(!model->isFlushing());

    // Back in the foreground: a replay; this one applies, so the branch reloads silently.
    m_backend->on("POST", inv("/sync/mutations"),
                  FakeBackend::json(200, R"({"results":[{"clientMutationId":"m-1","status":"APPLIED"}]})"));
    QTRY_VERIFY(!model->loading());
    // Read only after the first load has ended. A stock read still on its way from opening would
    // otherwise be mistaken for the reload after the replay.
    const int stockReads = m_backend->count("GET", branchPath(kBranchA, "/stock"));
    // Paused comes first so that resumed is a true return to the foreground.
    AppLifecycle::instance().setState(AppLifecycle::State::paused);
    AppLifecycle::instance().setState(AppLifecycle::State::resumed);
    QTRY_COMPARE(m_backend->count("POST", inv("/sync/mutations")), 3);
    QTRY_COMPARE(model->pendingCount(), 0);
    QTRY_COMPARE(m_backend->count("GET", branchPath(kBranchA, "/stock")), stockReads + 1);

    // Signed out: a returning network starts nothing.
    runTaskVoid(InventorySyncService::instance().enqueue(envelope, QStringLiteral("t-1")));
    // The queue holds a change again at this point, so it is the missing session, not an empty
    // queue, that keeps the count at 3.
    AdminSession::instance().resetForTesting();
    m_connectivity->setKinds({NetworkKind::none});
    m_connectivity->setKinds({NetworkKind::ethernet});
    service_test::flush();
    QCOMPARE(m_backend->count("POST", inv("/sync/mutations")), 3);
}

// The shared texts as tables.
class InventoryTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void quantityText_data();
    void quantityText();
    void humanText_data();
    void humanText();
    void queueTexts();
};

void InventoryTextTest::quantityText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("fraction") << 2.5 << "2.5";
    QTest::newRow("whole") << 10.0 << "10";
    QTest::newRow("three decimals") << 0.125 << "0.125";
    // Rounded to three decimals this is 1.000, and the trailing zeros and the point are then
    // dropped.
    QTest::newRow("rounded away") << 1.0004 << "1";
    QTest::newRow("negative") << -3.25 << "-3.25";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("fourth decimal up") << 12.3456 << "12.346";
    // A double cannot hold 2.0005 exactly, so the half is judged on the decimal digits and goes
    // away from zero: 2.001 here and -2.001 for the negative row below.
    QTest::newRow("half on the decimal text") << 2.0005 << "2.001";
    QTest::newRow("negative half") << -2.0005 << "-2.001";
    // Rounding gives zero, and the minus sign must go with it.
    QTest::newRow("no negative zero") << -0.0004 << "0";
    // Zeros are trimmed only after a decimal point; trimming them from the bare digits would turn
    // 100 into 1.
    QTest::newRow("hundred") << 100.0 << "100";
    // clang-format on
}

void InventoryTextTest::quantityText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(inventory::quantity(value), text);
}

void InventoryTextTest::humanText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("two words") << "ADJUSTMENT_IN" << "Adjustment In";
    QTest::newRow("one word") << "GRAM" << "Gram";
    QTest::newRow("empty") << "" << "";
    // Each underscore becomes one space, so the empty word between two of them leaves a double
    // space.
    QTest::newRow("double underscore") << "STOCK__COUNT" << "Stock  Count";
    // The rest of each word is lowered and its first letter raised, whatever case the code came
    // in.
    QTest::newRow("mixed case") << "stock_count" << "Stock Count";
    // clang-format on
}

void InventoryTextTest::humanText()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(inventory::human(code), text);
}

void InventoryTextTest::queueTexts()
{
    // The banner changes both noun and verb with the count: "change is" for 1, "changes are" for
    // 3.
    QCOMPARE(inventory::pendingBannerText(1), QStringLiteral("1 offline inventory change is waiting to sync."));
    QCOMPARE(inventory::pendingBannerText(3), QStringLiteral("3 offline inventory changes are waiting to sync."));
    InventorySyncReport mixed;
    mixed.applied = 4;
    mixed.failed = 1;
    QCOMPARE(inventory::flushReportText(mixed), QStringLiteral("4 synced, 1 need review."));
    InventorySyncReport one;
    one.applied = 1;
    // Without failures the review part is left out and the wording changes. Unlike the banner,
    // this text keeps the plural for a count of one.
    QCOMPARE(inventory::flushReportText(one), QStringLiteral("1 changes synced."));
    // Local time (Asia/Karachi in the tests), English month names and AM/PM.
    const QDateTime at(QDate(2025, 1, 5), QTime(10, 7), Qt::UTC);
    // Karachi is five hours ahead of UTC, so 10:07 becomes 15:07, shown as 3:07 PM with no leading
    // zero on the day or hour. The ledger time below puts the day first and leaves out the year.
    QCOMPARE(inventory::queuedTime(at), QStringLiteral("Jan 5, 2025 3:07 PM"));
    QCOMPARE(inventory::ledgerTime(QDateTime(QDate(2025, 3, 5), QTime(9, 7), Qt::UTC)), QStringLiteral("5 Mar, 2:07 PM"));
    // One decimal is kept even for whole numbers, unlike quantity(), and a missing variance shows
    // as a dash, which keeps it apart from a true 0.0%.
    QCOMPARE(inventory::variancePercentText(-3.0), QStringLiteral("-3.0%"));
    QCOMPARE(inventory::variancePercentText(12.5), QStringLiteral("12.5%"));
    QCOMPARE(inventory::variancePercentText(std::nullopt), QStringLiteral("\u2014"));
}

// Both classes use Q_OBJECT inside a .cpp, so their generated .moc has to be included after the
// definitions; without it their meta-object code would be missing at link time.
KORVELIN_TEST(InventoryScreenModelTest)
KORVELIN_TEST(InventoryTextTest)
#include "inventory_screen_model_test.moc"
