/*
 * Tests the moving of items to another category at two levels. The first three slots run
 * ItemMoveService against a fake backend and check which destinations and subcategories it offers
 * and which role it refuses. The others drive BulkItemMoveDialogModel without a backend, through
 * callbacks that answer at once, fail, or wait for a gate the test opens. The model is used in a
 * fixed order: load the categories, choose one, choose a subcategory if there are any, then save.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "screen_models/bulk_item_move/bulk_item_move_dialog_model.h"
#include "services/admin_menu_catalog_service.h"
#include "services/item_move_service.h"
#include "services/menu_stock_warmup_service.h"
#include "utils/async/outcome.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kBrandA = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-10000000000a");
const QString kBrandB = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-10000000000b");
const QString kItem1 = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kItem2 = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kCat1 = QStringLiteral("c1000000-0000-4000-8000-000000000001");
const QString kCat2 = QStringLiteral("c2000000-0000-4000-8000-000000000002");
const QString kSub = QStringLiteral("5b000000-0000-4000-8000-000000000001");

// Returns a plain marker when the call succeeds, so a refusal that did not happen shows up as a
// text mismatch. Exceptions other than AdminApiException pass through.
QString moveFailure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AdminApiException &e) {
        return e.toString();
    }
    return QStringLiteral("no failure");
}

// A callback answer that waits for its gate.
template<class T>
QCoro::Task<T> gatedAnswer(std::shared_ptr<async_detail::Outcome<T>> gate)
{
    // The gate is shared with the test, and the frame holds its own pointer to it, so it stays
    // alive while the answer is pending.
    co_return co_await async_detail::waitCopy(gate);
}

// Taking the value by copy lets the test change its own list later without touching an answer
// already given.
template<class T>
QCoro::Task<T> readyAnswer(T value)
{
    co_return value;
}

template<class T>
QCoro::Task<T> failingAnswer(std::exception_ptr error)
{
    std::rethrow_exception(error);
    // Never reached, but the co_return makes this function a coroutine. Without it the exception
    // would leave the call itself instead of being stored in the task and thrown when that is
    // awaited.
    co_return T();
}

MenuSubcategory moveSubcategory(const QString &id, const QString &name)
{
    MenuSubcategory subcategory;
    subcategory.id = id;
    subcategory.name = name;
    return subcategory;
}

// The counts match a model built with a single item.
BulkItemMoveResult moveConfirmation()
{
    BulkItemMoveResult result;
    result.requestedItemCount = 1;
    result.movedItemCount = 1;
    return result;
}

} // namespace

class ItemMoveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Checks the filter by brand, the dropping of unusable entries and the sort order, with
    // destinations drawn from two category lists.
    void destinationsFollowTheItemsBrands()
    {
        OrderServicesFixture f;
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        // The answer depends on the query: requests with active=true get the first list, others
        // the second. The expected names contain "Apple" from the first and "Zest" from the
        // second, so both have to be fetched and merged.
        f.backend.onRequest("GET", "/api/v1/menu/categories", [](const FakeBackend::RecordedRequest &request) {
            const bool active = request.query.contains("active=true");
            const QByteArray body = active ? QByteArray(R"({"categories":[{"id":"a1","name":"apple","brandId":")" + kBrandA.toUtf8() + R"("},{"id":"b1","name":"Bread","brandId":")" + kBrandB.toUtf8() + R"("},{"id":"n1","name":"Apple"},{"id":"","name":"Blank"}]})")
                                           : QByteArray(R"({"categories":[{"id":"i1","name":"Old","isActive":false},{"id":"n2","name":"Zest","isActive":null,"active":true}]})");
            return FakeBackend::json(200, body);
        });
        ItemMoveService service;
        const auto names = [&](QList<std::optional<QString>> brands) {
            QStringList out;
            for (const ItemMoveCategory &category : runTask(service.destinations(brands)))
                out.append(category.name);
            return out.join(u',');
        };
        // "Bread" belongs to the other brand, "Blank" has an empty id and "Old" is inactive, so
        // they drop out. "Zest" stays, since its isActive is null and active is true. Capitals
        // sort before small letters, which puts "apple" last.
        QCOMPARE(names({kBrandA}), QStringLiteral("Apple,Zest,apple"));
        // With items of two brands, a category tied to either one would not suit them all, so just
        // those without a brand remain.
        QCOMPARE(names({kBrandA, kBrandB}), QStringLiteral("Apple,Zest"));
        // An item without a brand has the same effect as a second brand: the categories of the
        // first are no longer offered.
        QCOMPARE(names({kBrandA, std::nullopt}), QStringLiteral("Apple,Zest"));
        // The warm-up service is a shared instance that outlives the fixture, so it is reset while
        // the fixture still exists.
        MenuStockWarmupService::instance().resetForSessionChange();
    }

    // The reply lists display order 2 before 1, and the expected "B", "A" keeps that order instead
    // of sorting. "Off" is left out although the request already asks for active entries.
    void subcategoriesAreTheActiveOnesInServerOrder()
    {
        OrderServicesFixture f;
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"));
        const QByteArray path = "/api/v1/menu/categories/" + kCat1.toUtf8() + "/subcategories";
        f.backend.on("GET", path, FakeBackend::json(200, R"({"subcategories":[{"id":"s2","name":"B","displayOrder":2},{"id":"s0","name":"Off","isActive":false},{"id":"s1","name":"A","displayOrder":1}]})"));
        ItemMoveService service;
        QStringList names;
        for (const MenuSubcategory &subcategory : runTask(service.subcategories(kCat1)))
            names.append(subcategory.name);
        QCOMPARE(names, (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
        QVERIFY(f.backend.requests().last().query.contains("includeInactive=false"));
    }

    void aRoleThatMayNotChooseBranchesIsRefusedBeforeAnyRequest()
    {
        OrderServicesFixture g;
        g.restoreSession(QStringLiteral("u-2"), QStringLiteral("DISPATCHER"), QStringLiteral("t-1"));
        // Counted after the session is restored, so requests made by that step do not blur the
        // comparison at the end.
        const int before = g.backend.requests().size();
        ItemMoveService service;
        // The request names an item and a category and settles the subcategory, so the refusal
        // comes from the role and not from a gap in the request.
        BulkItemMoveRequest request;
        request.itemIds = {kItem1};
        request.categoryId = kCat1;
        request.clearSubcategory = true;
        QCOMPARE(moveFailure([&] { runTask(service.move(request)); }), QStringLiteral("[403] You do not have access to move items."));
        QCOMPARE(moveFailure([&] { runTask(service.subcategories(kCat1)); }), QStringLiteral("[403] You do not have access to move items."));
        QCOMPARE(g.backend.requests().size(), before);
    }

    // Two loads are under way at once, and the one for the category chosen first answers last. Its
    // list must not replace that of the current category.
    void anOvertakenSubcategoryAnswerIsDropped()
    {
        auto first = std::make_shared<async_detail::Outcome<QList<MenuSubcategory>>>();
        auto second = std::make_shared<async_detail::Outcome<QList<MenuSubcategory>>>();
        BulkItemMoveDialogModel::Callbacks callbacks;
        callbacks.loadDestinations = [] {
            return readyAnswer(QList<ItemMoveCategory>{{kCat1, QStringLiteral("One")}, {kCat2, QStringLiteral("Two")}});
        };
        // The gates are captured by reference; they are declared before the model and so outlive
        // it.
        callbacks.loadSubcategories = [&](QString id) { return gatedAnswer(id == kCat1 ? first : second); };
        BulkItemMoveDialogModel model({kItem1, kItem2}, callbacks);
        runTaskVoid(model.loadCategories());
        model.chooseCategory(kCat1);
        model.chooseCategory(kCat2);
        // Both gates are still closed here, so the model must report that it is loading.
        QVERIFY(model.isLoadingSubcategories());
        QCOMPARE(model.placementHelp(), QStringLiteral("Checking available subcategories\u2026"));
        // The gates are opened in reverse order. No event loop runs before the checks, so the
        // answer has to reach the model within setValue().
        second->setValue(QList<MenuSubcategory>{moveSubcategory(kSub, QStringLiteral("Wraps"))});
        first->setValue(QList<MenuSubcategory>{moveSubcategory(QStringLiteral("late"), QStringLiteral("Late"))});
        QCOMPARE(model.subcategories().size(), 1);
        QCOMPARE(model.subcategories().first().name, QStringLiteral("Wraps"));
        QCOMPARE(model.placementHelp(), QStringLiteral("Select a subcategory to complete the destination."));
        // A category that has subcategories is not a complete destination until one of them is
        // chosen.
        QVERIFY(!model.canSave());
        model.chooseSubcategory(kSub);
        QVERIFY(model.canSave());
        // The ids keep the order in which they were given to the model. With a subcategory chosen,
        // the JSON has no key for clearing it.
        QCOMPARE(writeJson(model.request().toJson()),
                 QByteArray("{\"itemIds\":[\"" + kItem1.toUtf8() + "\",\"" + kItem2.toUtf8() + "\"],\"categoryId\":\"" + kCat2.toUtf8()
                            + "\",\"subcategoryId\":\"" + kSub.toUtf8() + "\"}"));
        QCOMPARE(model.subtitle(), QStringLiteral("2 items selected \u00B7 Choose where they belong."));
        QCOMPARE(model.primaryLabel(), QStringLiteral("Move 2 items"));
    }

    // The callbacks read the two local lists by reference, so changing a list here changes what
    // the next load returns.
    void aRefreshClearsChoicesThatVanished()
    {
        QList<ItemMoveCategory> destinations{{kCat1, QStringLiteral("One")}, {kCat2, QStringLiteral("Two")}};
        QList<MenuSubcategory> subcategories{moveSubcategory(kSub, QStringLiteral("Wraps"))};
        int refreshes = 0;
        BulkItemMoveDialogModel::Callbacks callbacks;
        callbacks.loadDestinations = [&] { return readyAnswer(destinations); };
        callbacks.loadSubcategories = [&](QString) { return readyAnswer(subcategories); };
        // This lambda is itself a coroutine, and its captures stay in the closure object, not in
        // the frame. The closure therefore has to live until the task is finished.
        callbacks.onRefresh = [&]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        BulkItemMoveDialogModel model({kItem1}, callbacks);
        runTaskVoid(model.loadCategories());
        model.chooseCategory(kCat2);
        model.chooseSubcategory(kSub);
        // The subcategory is gone: only it is cleared.
        subcategories.clear();
        runTaskVoid(model.loadCategories(true));
        // A count of 1 after two loads shows that the first load, made without the argument, did
        // not call onRefresh.
        QCOMPARE(refreshes, 1);
        QCOMPARE(model.chosenCategoryId(), kCat2);
        QCOMPARE(model.chosenSubcategoryId(), QString());
        QCOMPARE(model.placementHelp(), QStringLiteral("Items will move directly into this category."));
        // With no subcategories left, the move goes straight into the category, and the request
        // must say so explicitly.
        QVERIFY(model.request().clearSubcategory);
        // The category is gone: both are cleared.
        destinations.removeLast();
        runTaskVoid(model.loadCategories(true));
        QCOMPARE(model.chosenCategoryId(), QString());
        QCOMPARE(model.placementHelp(), QStringLiteral("Select a destination category."));
    }

    // Sorts failures by whether the items may have moved anyway. 400 and 403 are plain refusals
    // and need no refresh. 409 needs one but shows the server's text alone, 500 adds the
    // unconfirmed-move sentence on a new line, and a time-out shows just that sentence.
    void failuresDecideWhetherARefreshIsNeeded_data()
    {
        QTest::addColumn<int>("status"); // 0: not an API error (a time-out)
        QTest::addColumn<bool>("needsRefresh");
        QTest::addColumn<QString>("error");
        const QString sentence = BulkItemMoveDialogModel::unconfirmedMoveText;
        QTest::newRow("400") << 400 << false << QStringLiteral("Refused.");
        QTest::newRow("403") << 403 << false << QStringLiteral("Refused.");
        QTest::newRow("409") << 409 << true << QStringLiteral("Refused.");
        QTest::newRow("500") << 500 << true << QStringLiteral("Refused.\n") + sentence;
        QTest::newRow("time-out") << 0 << true << sentence;
    }
    void failuresDecideWhetherARefreshIsNeeded()
    {
        QFETCH(int, status);
        QFETCH(bool, needsRefresh);
        QFETCH(QString, error);
        BulkItemMoveDialogModel::Callbacks callbacks;
        callbacks.loadDestinations = [] { return readyAnswer(QList<ItemMoveCategory>{{kCat1, QStringLiteral("One")}}); };
        // An empty list makes the category alone a complete destination, so the model can save
        // without a further choice.
        callbacks.loadSubcategories = [](QString) { return readyAnswer(QList<MenuSubcategory>{}); };
        // status is captured by value. 0 selects a std::runtime_error, which carries no status,
        // and other values an AdminApiException.
        callbacks.onMove = [status](BulkItemMoveRequest) {
            const std::exception_ptr failure = status ? std::make_exception_ptr(AdminApiException(QStringLiteral("Refused."), status))
                                                      : std::make_exception_ptr(std::runtime_error("Moving items timed out"));
            return failingAnswer<BulkItemMoveResult>(failure);
        };
        BulkItemMoveDialogModel model({kItem1}, callbacks);
        runTaskVoid(model.loadCategories());
        model.chooseCategory(kCat1);
        QVERIFY(model.canSave());
        // The failure is not expected to escape from save(); the model keeps it as state, which
        // the checks below read.
        runTaskVoid(model.save());
        QCOMPARE(model.needsRefresh(), needsRefresh);
        QCOMPARE(model.error(), std::optional<QString>(error));
        // After a plain refusal the same move can be tried again at once; when a refresh is
        // needed, saving is blocked and the refresh is offered instead.
        QCOMPARE(model.canSave(), !needsRefresh);
        QCOMPARE(model.showsRefresh(), needsRefresh);
    }

    // The success path: one confirmed move emits moved() once and leaves the model closed.
    void aMoveClosesWithItsConfirmation()
    {
        BulkItemMoveDialogModel::Callbacks callbacks;
        callbacks.loadDestinations = [] { return readyAnswer(QList<ItemMoveCategory>{{kCat1, QStringLiteral("One")}}); };
        callbacks.loadSubcategories = [](QString) { return readyAnswer(QList<MenuSubcategory>{}); };
        callbacks.onMove = [](BulkItemMoveRequest) { return readyAnswer(moveConfirmation()); };
        BulkItemMoveDialogModel model({kItem1}, callbacks);
        // Attached before save(), since a spy records just the signals sent after it was made.
        QSignalSpy moved(&model, &BulkItemMoveDialogModel::moved);
        runTaskVoid(model.loadCategories());
        model.chooseCategory(kCat1);
        // One item takes the singular wording, both in the count and in "it belongs".
        QCOMPARE(model.subtitle(), QStringLiteral("1 item selected \u00B7 Choose where it belongs."));
        runTaskVoid(model.save());
        QCOMPARE(moved.count(), 1);
        QVERIFY(model.isClosed());
    }
};

KORVELIN_TEST(ItemMoveTest)
#include "item_move_test.moc"
