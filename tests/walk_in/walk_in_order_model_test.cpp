/*
 * Runs WalkInOrderModel through catalog loads, item details and basket changes, with item and
 * category lists scripted in memory and branch, brand and item detail requests stubbed on a local
 * fake server. A test scripts the source, builds a model on it, drives loads and then checks the
 * model's state or signals. Branch and brand services are shared instances, so their state is
 * cleared before and after each test. Item answers are handed out by call number, which makes the
 * number and order of loads part of a test's script.
 */
#include "support/coro_test.h"
#include "api/admin_api_service.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "api/api_handler.h"
#include "screen_models/walk_in/walk_in_order_model.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"

#include <QCoroFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

using namespace walkin;

namespace {

const QString kWalkInBranch = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

QList<bj::object> walkInModelMaps(const QByteArray &text)
{
    // The parsed tree needs a name: the loop walks references into it, and a temporary could be
    // gone before the first step. The text must be a valid JSON array of objects, as nothing here
    // checks it.
    const bj::value parsed = *parseJson(text);
    QList<bj::object> maps;
    for (const bj::value &v : parsed.as_array())
        maps.append(v.as_object());
    return maps;
}

// Answers item lists in turn (the last one repeats); a set gate holds the first answer back.
class WalkInModelSource : public WalkInCatalogSource
{
public:
    // Call n takes entry n - 1. With two entries a third call asks for index 2, finds none and
    // gets the last; an empty list answers "[]".
    QList<QByteArray> itemAnswers;
    QByteArray categories = "[]";
    bool fail = false;
    int calls = 0;
    QList<AdminApiService::MenuScope> scopes;
    std::shared_ptr<QPromise<void>> gate;

    QCoro::Task<QList<bj::object>> fetchItems(QString, AdminApiService::MenuScope scope, bool) override
    {
        // Scope and call number are recorded before the coroutine can suspend, so a test can wait
        // on the counter while the answer is still held back.
        scopes.append(scope);
        const int call = ++calls;
        const QByteArray answer = itemAnswers.value(call - 1, itemAnswers.isEmpty() ? "[]" : itemAnswers.last());
        // Read before the wait, so changing the flag later does not alter a call that is already
        // held.
        const bool failing = fail;
        // Only the first call waits. A second one passes it, which is how an older answer comes to
        // arrive last.
        if (call == 1 && gate) {
            QFuture<void> opened = gate->future();
            co_await opened;
        }
        if (failing)
            throw AdminApiException(QStringLiteral("[500] boom"), 500);
        co_return walkInModelMaps(answer);
    }

    // Neither counts, fails nor waits, so the call counter stands for item fetches alone.
    QCoro::Task<QList<bj::object>> fetchCategories(QString, std::optional<QString>, bool) override
    {
        co_return walkInModelMaps(categories);
    }
};

const QByteArray kWalkInBurgers = R"([{"id":"b1","name":"Zinger","categoryId":"burgers","price":500,"addOns":[]},
                                     {"id":"d1","name":"Cola","categoryId":"drinks","price":100}])";
// Differs from the first list in two ways the tests rely on: no drinks item, and Zinger at 550
// instead of 500.
const QByteArray kWalkInNoDrinks = R"([{"id":"b1","name":"Zinger","categoryId":"burgers","price":550,"addOns":[]}])";

} // namespace

class WalkInOrderModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstLoadChoosesABranchAndFilterFallsBack();
    void catalogChangeDuringALoadWins();
    void itemDetailsAndTheirFailure();
    void failuresAndTheBasket();

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
};

// The server must be running before its base URL is read, and the stubs are in place before the
// sign-in.
void WalkInOrderModelTest::init()
{
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    // "main" is not a UUID, so choosing the first entry blindly would give the wrong branch.
    m_backend->on("GET", "/api/v1/menu/branches/me",
                  FakeBackend::json(200, R"({"branches":[{"id":"main"},{"id":")" + kWalkInBranch.toUtf8() + R"("}]})"));
    m_session->signIn();
}

// The session and the base URL override go before the server they were set up against.
void WalkInOrderModelTest::cleanup()
{
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    m_session.reset();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
}

void WalkInOrderModelTest::firstLoadChoosesABranchAndFilterFallsBack()
{
    auto source = std::make_shared<WalkInModelSource>();
    // One entry per load below: the first two keep the drinks item, the third lacks it.
    source->itemAnswers = {kWalkInBurgers, kWalkInBurgers, kWalkInNoDrinks};
    WalkInOrderModel model(source);
    int replays = 0;
    model.replayPending = [&replays] { ++replays; };
    runTaskVoid(model.loadData({}));
    QVERIFY(!model.loading());
    // No branch was selected: the first accessible one with a UUID is taken and saved.
    QCOMPARE(model.branchId(), std::optional<QString>(kWalkInBranch));
    QCOMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kWalkInBranch));
    QCOMPARE(source->scopes.last().branchId, std::optional<QString>(kWalkInBranch));
    QCOMPARE(model.visibleItems().size(), 2);
    QCOMPARE(replays, 1);

    model.selectCategory(QStringLiteral("burgers"));
    // A catalog-only reload keeps a filter whose category is still there, and leaves the replay
    // count at 1.
    runTaskVoid(model.loadData({.catalogOnly = true}));
    QCOMPARE(model.selectedCategoryKey(), QStringLiteral("burgers"));
    model.selectCategory(QStringLiteral("Drinks"));
    // This third answer has no drinks item and the category list is empty, so the filter returns
    // to "all".
    runTaskVoid(model.loadData({.catalogOnly = true}));
    QCOMPARE(model.selectedCategoryKey(), QStringLiteral("all"));
    QCOMPARE(replays, 1);
}

void WalkInOrderModelTest::catalogChangeDuringALoadWins()
{
    auto source = std::make_shared<WalkInModelSource>();
    source->itemAnswers = {kWalkInBurgers, kWalkInNoDrinks};
    source->gate = std::make_shared<QPromise<void>>();
    source->gate->start();
    WalkInOrderModel model(source);
    int replays = 0;
    model.replayPending = [&replays] { ++replays; };
    model.start();
    // The first fetch has to be under way before the change is announced, otherwise the two loads
    // would not overlap.
    QTRY_COMPARE(source->calls, 1);
    AdminMenuCatalogRefreshService::instance().markChanged();
    QTRY_COMPARE(source->calls, 2);
    // Loading ends with the newer load, although the first fetch is still held by the gate.
    QTRY_VERIFY(!model.loading());
    QCOMPARE(model.catalog().items().size(), 1);
    // Releases the two-item answer; the flush lets the resumed coroutine run. If it were applied,
    // the catalog would grow from 1 item back to 2.
    source->gate->finish();
    service_test::flush();
    // The older answer arrived last and was dropped; the silent reload replays nothing.
    QCOMPARE(model.catalog().items().size(), 1);
    QCOMPARE(replays, 0);
    model.close();
}

void WalkInOrderModelTest::itemDetailsAndTheirFailure()
{
    auto source = std::make_shared<WalkInModelSource>();
    source->itemAnswers = {R"([{"id":"p1","name":"Pizza","categoryId":"pizza","categoryName":"Pizza","price":900}])"};
    // The category differs from the listed one on purpose, to show which of the two survives the
    // merge.
    m_backend->on("GET", "/api/v1/menu/items/p1",
                  FakeBackend::json(200, R"({"id":"p1","name":"Pizza","categoryId":"other-cat","price":900,)"
                                         R"("variationGroups":[{"id":"size","title":"Size","options":[{"id":"l","name":"Large","price":1200}]}]})"));
    WalkInOrderModel model(source);
    BranchService::instance().setSelectedBranchIdForApi(kWalkInBranch);
    runTaskVoid(model.loadData({}));
    const WalkInMenuItem listed = *model.currentMenuItem(QStringLiteral("p1"));
    QVERIFY(!listed.hasConfigurationPayload);
    const WalkInMenuItem full = runTask(model.ensureItemDetails(listed));
    QVERIFY(full.hasConfigurationPayload);
    QCOMPARE(full.optionGroups.size(), 1);
    // The catalog's category stays; the catalog now holds the full item.
    QCOMPARE(full.categoryId, QStringLiteral("pizza"));
    QCOMPARE(model.currentMenuItem(QStringLiteral("p1"))->optionGroups.size(), 1);
    QVERIFY(m_backend->requests().last().rawTarget.contains(QByteArray(QByteArray("branchId=") + kWalkInBranch.toUtf8())));

    m_backend->on("GET", "/api/v1/menu/items/p1", FakeBackend::json(500, R"({"message":"down"})"));
    // Puts the plain list entry back. Without this reload the catalog would still hold the full
    // item from the first request.
    runTaskVoid(model.loadData({}));
    // On a failed request the caller gets an item marked as configured with no option groups,
    // while the catalog's own entry stays unmarked.
    const WalkInMenuItem fallback = runTask(model.ensureItemDetails(*model.currentMenuItem(QStringLiteral("p1"))));
    QVERIFY(fallback.hasConfigurationPayload);
    QVERIFY(fallback.optionGroups.isEmpty());
    QVERIFY(!model.currentMenuItem(QStringLiteral("p1"))->hasConfigurationPayload);
}

void WalkInOrderModelTest::failuresAndTheBasket()
{
    auto source = std::make_shared<WalkInModelSource>();
    // Three loads use this script: the first reads entry 0, the failing one uses up call 2, and
    // the third runs past the end and repeats the last entry, with Zinger at 550.
    source->itemAnswers = {kWalkInBurgers, kWalkInNoDrinks};
    WalkInOrderModel model(source);
    QSignalSpy errors(&model, &WalkInOrderModel::errorMessage);
    runTaskVoid(model.loadData({}));

    ItemConfiguratorState zinger(*model.currentMenuItem(QStringLiteral("b1")));
    const WalkInCartLine line = *zinger.submit();
    QVERIFY(model.checkCurrentCartLine(line));
    const quint64 before = model.composerRevision();
    model.addCartLine(line);
    model.addCartLine(line);
    // Each added line raises the revision by one, and two lines at 500 give a total of 1000.
    QCOMPARE(model.composerRevision(), before + 2);
    QCOMPARE(model.cartQty(), qint64(2));
    QCOMPARE(model.cartTotal(), qint64(1000));

    source->fail = true;
    runTaskVoid(model.loadData({}));
    QCOMPARE(errors.size(), 1);
    // The exception text is "[500] boom"; the message shown drops the status prefix. The catalog
    // keeps its two items after the failure.
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to load walk-in menu: boom"));
    QCOMPARE(model.catalog().items().size(), 2);

    // The price of an item that carries option data changed: the line is refused until it is
    // edited.
    source->fail = false;
    runTaskVoid(model.loadData({}));
    // The line was built at 500 and the catalog now says 550.
    QVERIFY(!model.checkCurrentCartLine(line));
    QCOMPARE(errors.last().at(0).toString(),
             QStringLiteral("The menu changed. Review \"Zinger\" in your basket before continuing."));
    // Two adds and one clear make 3. The second clear finds an empty basket and leaves the
    // revision alone, as did the reloads and the refused check.
    model.clearCart();
    model.clearCart();
    QCOMPARE(model.composerRevision(), before + 3);
}

KORVELIN_TEST(WalkInOrderModelTest)
#include "walk_in_order_model_test.moc"
