/*
 * Drives the edit menu screen model without widgets and checks item ordering, the availability and
 * featured switches, reloads and selection. The model loads items from an in-memory source, while
 * its writes go over HTTP to a fake backend that records them, so a test can compare what the
 * model shows with what it sent. Some services involved are process-wide singletons, which is why
 * init() and cleanup() clear their state around each test. Answers needed for the first load are
 * set before startModel(), and closing the source's gate lets a test look at the model in the
 * middle of a load.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "platform/app_lifecycle.h"
#include "screen_models/edit_menu/edit_menu_screen_model.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kModelBranch = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QString kModelOtherBranch = QStringLiteral("8d9e6679-7425-40de-944b-e07fc1f90ae8");
const QString kModelCategory = QStringLiteral("c1000000-0000-4000-8000-000000000001");

// Pads n with zeros to the twelve digits of a UUID's last group, so modelItemId(3) ends in
// -000000000003.
QString modelItemId(int n)
{
    return QStringLiteral("d0000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// n gives both the id and the position in the category, so with items added from 0 upwards an
// index in items() can be read as the item number.
bj::object modelItem(int n, const char *name, bool active = true, bool featured = false)
{
    return bj::object{{"id", jstr(modelItemId(n))}, {"name", name}, {"categoryId", jstr(kModelCategory)}, {"isAvailable", active}, {"isFeatured", featured}, {"price", 500}, {"categoryOrderPosition", n}};
}

// The scope's items and categories as the tests set them; counts loads, and holds them back
// while `gate` is closed.
class ModelSource : public EditMenuCatalogSource
{
public:
    // Read only after the gate opens, so a held load answers with the list as it stands then, not
    // as it was when the load began.
    QList<bj::object> items;
    // Counted on entry, before the gate, so a load that is still held already shows here.
    int loads = 0;
    int forcedLoads = 0;
    // Null lets loads through at once. A test closes the gate with a shared false and opens it by
    // writing true to the same bool.
    std::shared_ptr<bool> gate;
    FeaturedContentType featured = FeaturedContentType::items;

    QCoro::Task<QList<bj::object>> fetchItems(QString, std::optional<QString>, std::optional<QString>, bool forceRefresh,
                                              Preview) override
    {
        ++loads;
        if (forceRefresh)
            ++forcedLoads;
        // The load keeps its own reference to the gate it met, so replacing `gate` later does not
        // free it. Sleeping between checks gives control back, which lets the test go on and open
        // the gate.
        if (const std::shared_ptr<bool> opened = gate) {
            while (!*opened)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        co_return QList<bj::object>(items);
    }
    QCoro::Task<QList<bj::object>> fetchCategories(QString, std::optional<QString>, bool) override
    {
        co_return QList<bj::object>{bj::object{{"id", jstr(kModelCategory)}, {"name", "Pizza"}, {"displayOrder", 1}}};
    }
    QCoro::Task<FeaturedContentType> featuredContentType() override { co_return featured; }
};

QStringList modelMessages(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &call : spy)
        out.append(call.at(0).toString());
    return out;
}

} // namespace

// Each test starts with a source of five available items, Pizza A to Pizza E, numbered 0 to 4. The
// model is made later by startModel(), so a test can still change the items or add routes before
// the first load.
class EditMenuModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row. The base URL and the two list routes are in place
    // before signing in, so a request for brands or branches from then on gets an empty list.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        QVERIFY(m_backend->start());
        ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
        m_session = std::make_unique<service_test::ServiceSession>();
        BranchService::instance().clearRuntimeState();
        RestaurantBrandService::instance().clearRuntimeState();
        AppLifecycle::instance().resetForTesting();
        m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        m_backend->on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"content":[]})"));
        m_session->signIn();
        BranchService::instance().setSelectedBranchIdForApi(kModelBranch);
        m_source = std::make_shared<ModelSource>();
        for (int i = 0; i < 5; ++i)
            m_source->items.append(modelItem(i, QByteArray("Pizza ").append(char('A' + i)).constData()));
    }
    // Qt Test calls this after a failed test as well. The model goes first, so clearing the
    // services cannot reach it; the backend goes last, once the base URL no longer points at it.
    void cleanup()
    {
        m_model.reset();
        BranchService::instance().clearRuntimeState();
        RestaurantBrandService::instance().clearRuntimeState();
        AppLifecycle::instance().resetForTesting();
        m_session.reset();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        m_backend.reset();
    }

    void dragSavesTheWholeCategoryAndTakesTheAnswer();
    void failedOrderSaveRestoresTheOrder();
    void switchRules_data();
    void switchRules();
    void switchOffUnfeaturesAndWaitsForItsReload();
    void aWriteWhoseBranchChangedStaysSilent();
    void revisionsDuringALoadCoalesce();
    void scopeChangesResetWhatTheyShould();
    void backgroundDropsTheLoadAndReturnForcesOne();
    void bulkMoveRefusesAChangedScope();

private:
    // Waits for the first load. The item count is compared too, because the loading flag alone
    // would also be false if no load had begun.
    void startModel()
    {
        m_model = std::make_unique<EditMenuScreenModel>(m_source);
        m_model->canSelect = [] { return true; };
        m_model->start();
        QTRY_VERIFY(!m_model->loading());
        QTRY_COMPARE(m_model->items().size(), m_source->items.size());
    }
    // Leaves out the reads, so brand and branch requests do not disturb the counts.
    QList<FakeBackend::RecordedRequest> writes() const
    {
        QList<FakeBackend::RecordedRequest> out;
        for (const FakeBackend::RecordedRequest &r : m_backend->requests()) {
            if (r.method != "GET")
                out.append(r);
        }
        return out;
    }

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    std::shared_ptr<ModelSource> m_source;
    std::unique_ptr<EditMenuScreenModel> m_model;
};

// With item 1 hidden by the filter the shown group is 0, 2, 3, 4. Moving index 2 to index 0 makes
// it 3, 0, 2, 4, and these fill the shown slots of the full list while item 1 stays at index 1,
// which gives 3, 1, 0, 2, 4.
void EditMenuModelTest::dragSavesTheWholeCategoryAndTakesTheAnswer()
{
    const QByteArray path = "/api/v1/menu/categories/" + kModelCategory.toUtf8() + "/items/display-order";
    m_backend->on("PUT", path,
                  FakeBackend::json(200, QStringLiteral(R"({"items":[{"itemId":"%1","customPosition":40},{"itemId":"%2","customPosition":41}]})").arg(modelItemId(2), modelItemId(0)).toUtf8()));
    startModel();
    QSignalSpy messages(m_model.get(), &EditMenuScreenModel::message);
    // Only available items shown: the third shown (item 3) goes to the top of the group.
    m_source->items[1] = modelItem(1, "Pizza B", false);
    m_model->setStatusFilter(menulist::statusAvailable);
    runTask(m_model->loadData({.silent = true}));
    const QList<MenuItemAdmin> group = m_model->filteredItems();
    QCOMPARE(group.size(), 4);
    // The reload the saved order starts waits, so the answer's positions can be seen.
    m_source->gate = std::make_shared<bool>(false);
    // A QCoro task runs from the call to its first suspension, so the new order and the saving
    // mark can be checked before the answer arrives. The target index comes before the source
    // index.
    QCoro::Task<void> saving = m_model->reorderItems(m_model->mergedCategories(), 0, 2, group);
    // The list changes at once and the category shows its saving mark.
    QCOMPARE(m_model->filteredItems().first().id, modelItemId(3));
    QCOMPARE(m_model->savingOrderCategoryId(), std::optional<QString>(kModelCategory));
    // Returns while the gate is still closed, so saving an order does not wait for the reload it
    // causes.
    runTask(std::move(saving));
    QCOMPARE(writes().size(), 1);
    // Every loaded item of the category, the hidden one keeping its place.
    const QStringList sent{modelItemId(3), modelItemId(1), modelItemId(0), modelItemId(2), modelItemId(4)};
    bj::array ids;
    for (const QString &id : sent)
        ids.push_back(jstr(id));
    // Compared as parsed JSON: the order of the keys is free, the order of itemIds counts.
    QCOMPARE(service_test::parsed(writes().first().body),
             bj::value(bj::object{{"scope", "BRANCH"}, {"branchId", jstr(kModelBranch)}, {"itemIds", ids}}));
    // items() keeps its load order and only the positions change, so index 2 is still item 2.
    // Items 2 and 0 take 40 and 41 from the answer; item 3, which the answer leaves out, keeps the
    // 0 it got from the move.
    QCOMPARE(m_model->items().at(2).categoryOrderPosition, std::optional<qint64>(40));
    QCOMPARE(m_model->items().at(0).categoryOrderPosition, std::optional<qint64>(41));
    QCOMPARE(m_model->items().at(3).categoryOrderPosition, std::optional<qint64>(0));
    QVERIFY(!m_model->savingOrderCategoryId());
    QCOMPARE(modelMessages(messages), QStringList{QStringLiteral("Item order saved for this branch.")});
    // The saved order raised a revision, which reloads silently.
    *m_source->gate = true;
    // init() does not reset the refresh service, so its revision is compared with the model's and
    // not with a fixed number.
    QTRY_COMPARE(m_model->handledRevision(), AdminMenuCatalogRefreshService::instance().revision());
}

// Moves item 0 to index 4 and lets the backend refuse it. The positions must return to what they
// were, and the error text joins the status code with the backend's message.
void EditMenuModelTest::failedOrderSaveRestoresTheOrder()
{
    m_backend->on("PUT", "/api/v1/menu/categories/" + kModelCategory.toUtf8() + "/items/display-order",
                  FakeBackend::json(500, R"({"message":"Order down."})"));
    startModel();
    QSignalSpy messages(m_model.get(), &EditMenuScreenModel::message);
    const QList<MenuItemAdmin> before = m_model->items();
    runTask(m_model->reorderItems(m_model->mergedCategories(), 4, 0, m_model->filteredItems()));
    QCOMPARE(m_model->items().size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        QCOMPARE(m_model->items().at(i).categoryOrderPosition, before.at(i).categoryOrderPosition);
    QCOMPARE(modelMessages(messages), QStringList{QStringLiteral("Could not save item order: [500] Order down.")});
    QCOMPARE(messages.first().at(1).value<EditMenuScreenModel::MessageKind>(), EditMenuScreenModel::MessageKind::error);
    // While searching, nothing is sent.
    m_model->setSearchText(QStringLiteral("pizza"));
    runTask(m_model->reorderItems(m_model->mergedCategories(), 0, 1, m_model->filteredItems()));
    QCOMPARE(modelMessages(messages).last(), QStringLiteral("Clear the search before changing item order."));
    // Still the one failed PUT, so the second move was refused before any request.
    QCOMPARE(writes().size(), 1);
}

// Item 7 is the one being starred. After 6 featured items it would be the seventh and is refused;
// after 4 it is the fifth and is written. The unavailable row has no other stars, so the limit
// cannot be what refuses it.
void EditMenuModelTest::switchRules_data()
{
    QTest::addColumn<int>("featuredAlready");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("writes");
    QTest::newRow("seventh star refused") << 6 << true << QStringLiteral("You can feature only 6 items.") << 0;
    QTest::newRow("unavailable item") << 0 << false
                                      << QStringLiteral("Unavailable items cannot be featured. Turn availability on first.") << 0;
    QTest::newRow("fifth star written") << 4 << true << QString() << 1;
}

void EditMenuModelTest::switchRules()
{
    QFETCH(int, featuredAlready);
    QFETCH(bool, active);
    QFETCH(QString, message);
    m_source->items.clear();
    for (int i = 0; i < 8; ++i)
        m_source->items.append(modelItem(i, "Dish", i == 7 ? active : true, i < featuredAlready));
    m_backend->on("PUT", "/api/v1/menu/items/" + modelItemId(7).toUtf8() + "/featured", FakeBackend::json(200, "{}"));
    startModel();
    QSignalSpy messages(m_model.get(), &EditMenuScreenModel::message);
    runTask(m_model->setItemState(m_model->items().at(7), std::nullopt, true));
    // An empty message in the row means that no message may be raised at all.
    QCOMPARE(modelMessages(messages), message.isEmpty() ? QStringList() : QStringList{message});
    // QTEST takes the expected value from the data row by name. QFETCH would declare a local
    // called writes, which would hide the method.
    QTEST(int(writes().size()), "writes");
    if (!writes().isEmpty())
        QCOMPARE(service_test::parsed(writes().first().body),
                 service_test::parsed(QStringLiteral(R"({"isFeatured":true,"scope":"BRANCH","branchId":"%1"})").arg(kModelBranch).toUtf8()));
    QVERIFY(!m_model->isSavingFeatured(modelItemId(7)));
}

// Turning off a featured item takes two writes, availability and then the star, though the caller
// asks only for the first. The saving mark stays until the reload that follows them has finished.
void EditMenuModelTest::switchOffUnfeaturesAndWaitsForItsReload()
{
    m_source->items[0] = modelItem(0, "Star", true, true);
    const QByteArray item = "/api/v1/menu/items/" + modelItemId(0).toUtf8();
    m_backend->on("PUT", item + "/availability", FakeBackend::json(200, "{}"));
    m_backend->on("PUT", item + "/featured", FakeBackend::json(200, "{}"));
    startModel();
    const int loadsBefore = m_source->loads;
    m_source->gate = std::make_shared<bool>(false);
    QCoro::Task<void> writing = m_model->setItemState(m_model->items().at(0), false, std::nullopt);
    QVERIFY(m_model->isSavingAvailability(modelItemId(0)));
    // A revision while the write runs waits for it.
    AdminMenuCatalogRefreshService::instance().markSynced();
    QTRY_COMPARE(writes().size(), 2);
    QCOMPARE(writes().at(0).path, item + "/availability");
    QCOMPARE(writes().at(1).path, item + "/featured");
    QCOMPARE(service_test::parsed(writes().at(1).body).as_object().at("isFeatured"), bj::value(false));
    QTRY_COMPARE(m_source->loads, loadsBefore + 1); // the write's own reload, held at the gate
    QVERIFY(m_model->isSavingAvailability(modelItemId(0)));
    *m_source->gate = true;
    runTask(std::move(writing));
    QVERIFY(!m_model->isSavingAvailability(modelItemId(0)));
    // Then the held-back revision loads once.
    QTRY_COMPARE(m_model->handledRevision(), AdminMenuCatalogRefreshService::instance().revision());
    QCOMPARE(m_source->loads, loadsBefore + 2);
}

void EditMenuModelTest::aWriteWhoseBranchChangedStaysSilent()
{
    const QByteArray path = "/api/v1/menu/items/" + modelItemId(1).toUtf8() + "/availability";
    // The branch changes while the request is open, so the failure belongs to a branch no longer
    // shown and must raise no message. The handler runs only on the request, when startModel() has
    // already set m_model.
    m_backend->onRequest("PUT", path, [this](const FakeBackend::RecordedRequest &) {
        m_model->beginBranchReload(kModelOtherBranch);
        return FakeBackend::json(500, R"({"message":"Nope."})");
    });
    startModel();
    QSignalSpy messages(m_model.get(), &EditMenuScreenModel::message);
    runTask(m_model->setItemState(m_model->items().at(1), false, std::nullopt));
    QCOMPARE(writes().size(), 1);
    QVERIFY(messages.isEmpty());
}

// The first revision starts a load and five more arrive while it is held. They must share one
// further load, so the count rises by 2 and not by 6.
void EditMenuModelTest::revisionsDuringALoadCoalesce()
{
    startModel();
    const int loadsBefore = m_source->loads;
    m_source->gate = std::make_shared<bool>(false);
    AdminMenuCatalogRefreshService::instance().markSynced();
    QTRY_COMPARE(m_source->loads, loadsBefore + 1);
    for (int i = 0; i < 5; ++i)
        AdminMenuCatalogRefreshService::instance().markSynced();
    *m_source->gate = true;
    QTRY_COMPARE(m_model->handledRevision(), AdminMenuCatalogRefreshService::instance().revision());
    // A surplus load could start just after the revisions match; the wait gives it time to be
    // counted.
    QTest::qWait(30);
    QCOMPARE(m_source->loads, loadsBefore + 2);
}

void EditMenuModelTest::scopeChangesResetWhatTheyShould()
{
    startModel();
    m_model->setStatusFilter(menulist::statusAvailable);
    m_model->setSearchText(QStringLiteral("pizza"));
    m_model->selectItemOnLongPress(modelItemId(1));
    QVERIFY(m_model->selectionMode());
    QCOMPARE(m_model->selectedItemIds(), QSet<QString>{modelItemId(1)});
    // A branch change: selection gone, filters stay, the skeleton shows until the new list.
    m_source->gate = std::make_shared<bool>(false);
    // The source ignores the branch it is asked for, so the closed gate is what makes the empty
    // state between the two lists visible.
    m_model->beginBranchReload(kModelOtherBranch);
    QVERIFY(!m_model->selectionMode());
    QVERIFY(m_model->selectedItemIds().isEmpty());
    QVERIFY(m_model->loading() && m_model->items().isEmpty());
    QCOMPARE(m_model->filter().statusKey, menulist::statusAvailable);
    *m_source->gate = true;
    QTRY_VERIFY(!m_model->loading());
    // A home screen featuring categories drops the featured filters.
    m_model->setStatusFilter(menulist::statusFeatured);
    m_source->featured = FeaturedContentType::categories;
    runTask(m_model->loadData({.silent = true}));
    QCOMPARE(m_model->filter().statusKey, menulist::allKey);
    QCOMPARE(m_model->statusChips().size(), 3);
    QCOMPARE(m_model->filter().query, QStringLiteral("pizza"));
}

void EditMenuModelTest::backgroundDropsTheLoadAndReturnForcesOne()
{
    startModel();
    m_source->gate = std::make_shared<bool>(false);
    m_source->items.append(modelItem(9, "Late"));
    QCoro::Task<void> loading = m_model->loadData({});
    // The first load already made the count 1, so a higher count means this load has reached the
    // gate before the model goes to the background.
    QTRY_VERIFY(m_source->loads > 1);
    m_model->setForeground(false);
    *m_source->gate = true;
    runTask(std::move(loading));
    QCOMPARE(m_model->items().size(), 5); // the dropped answer changed nothing
    // A revision in the background loads nothing; the return loads once, forced and silent.
    const int loads = m_source->loads;
    AdminMenuCatalogRefreshService::instance().markSynced();
    QTest::qWait(20);
    QCOMPARE(m_source->loads, loads);
    const int forced = m_source->forcedLoads;
    m_model->setForeground(true);
    // The source has held six items since the append above, so the sixth can only come from the
    // load made on return.
    QTRY_COMPARE(m_model->items().size(), 6);
    QCOMPARE(m_source->forcedLoads, forced + 1);
    QVERIFY(!m_model->loading());
}

void EditMenuModelTest::bulkMoveRefusesAChangedScope()
{
    startModel();
    std::optional<BulkItemMoveDialogModel::Callbacks> captured;
    QStringList shownIds;
    // Takes the dialog's place: it keeps the ids and callbacks, then closes at once without a
    // result. It refers to this function's locals, so it may be called only while the test runs.
    m_model->bulkMovePresenter = [&](QStringList ids, BulkItemMoveDialogModel::Callbacks callbacks)
        -> QCoro::Task<std::optional<BulkItemMoveResult>> {
        shownIds = ids;
        captured = callbacks;
        co_return std::nullopt;
    };
    m_model->startSelection();
    m_model->toggleItemSelection(modelItemId(3));
    m_model->toggleItemSelection(modelItemId(1));
    runTask(m_model->openBulkMove());
    // The extra parentheses stop the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(shownIds, (QStringList{modelItemId(1), modelItemId(3)})); // list order
    QVERIFY(m_model->selectionMode());                                 // closed without a result: the selection stays
    BranchService::instance().setSelectedBranchIdForApi(kModelOtherBranch);
    m_model->beginBranchReload(kModelOtherBranch);
    const QString refusal = QStringLiteral("The selected branch or account changed. Close this dialog and select items again.");
    // The two lambdas differ in type, so std::function gives the list a common one. The catch
    // relies on runTask() passing on what the task throws.
    for (const auto &call : {std::function<void()>([&] { runTask(captured->loadDestinations()); }),
                             std::function<void()>([&] { runTask(captured->onRefresh()); })}) {
        try {
            call();
            QFAIL("the changed scope was not refused");
        } catch (const AdminApiException &error) {
            QCOMPARE(error.message(), refusal);
        }
    }
    QVERIFY(writes().isEmpty());
}

KORVELIN_TEST(EditMenuModelTest)
#include "edit_menu_model_test.moc"
