/*
 * Drives the whole inventory screen offscreen against a local fake back end and checks what it
 * shows. Before each test, init() registers the HTTP replies, signs in, selects one branch and
 * points the process-wide services at objects the fixture owns; cleanup() detaches those services
 * before it frees the objects. openScreen() builds window, navigator, model and screen but leaves
 * the model unstarted, so a test can look at the loading state first and then call start().
 * Replies arrive through the event loop, so most results are polled with the QTRY macros instead
 * of being read at once. The placeholder test works on single widgets and needs no screen.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "platform/connectivity_watch.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "screens/inventory/inventory_activity_tab.h"
#include "screens/inventory/inventory_stock_tab.h"
#include "screens/inventory/inventory_sync_parts.h"
#include "screens/inventory_screen.h"
#include "services/branch_service.h"
#include "services/inventory_sync_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "screens/inventory/inventory_loading_skeleton.h"
#include "screens/inventory/inventory_view_kit.h"
#include "theme/app_typography.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace {

// The same id goes into the branch list reply, the selected branch and the branch URLs. If they
// differed, the screen would ask for paths that have no registered reply here.
const QString kViewBranch = QStringLiteral("6f1c2a4e-0b7d-4c1e-9a53-1d2e3f4a5b6c");
const QByteArray kViewInv = "/api/v1/admin/inventory";

QByteArray viewInv(const char *tail)
{
    return QByteArray(kViewInv + tail);
}

QByteArray viewPath(const char *tail)
{
    return QByteArray(kViewInv + "/branches/" + kViewBranch.toUtf8() + tail);
}

// Stands in for the model's menu loader and finishes at once with an empty list, so the menu side
// needs no replies of its own from the fake back end.
QCoro::Task<QList<bj::object>> viewNoItems(QString, QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

QCoro::Task<QList<bj::object>> viewNoCategories(QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

// Builds one ledger page whose entries are numbered from first. Odd numbers are rice receipts of
// +1500, even ones chicken waste of -250.5. For example viewLedger(50, 50, 1, 2) holds l50 to l99
// and says it is page 1 of 2, counted from 0, which makes it the last.
QByteArray viewLedger(int first, int count, int number, int totalPages)
{
    bj::array content;
    for (int i = first; i < first + count; ++i) {
        bj::object entry;
        entry["id"] = jval(QStringLiteral("l%1").arg(i));
        entry["ingredientName"] = i % 2 ? "Basmati rice" : "Chicken thigh";
        entry["baseUnit"] = "GRAM";
        entry["movementType"] = i % 2 ? "RECEIPT" : "WASTE";
        entry["quantityDelta"] = i % 2 ? 1500.0 : -250.5;
        // Numbers divisible by 3 get no reason. Entry 0 therefore has none and entry 1 has one,
        // which lets the first two rows cover both forms of the subtitle.
        if (i % 3)
            entry["reason"] = "Expired";
        entry["occurredAt"] = "2025-03-05T09:07:00Z";
        content.push_back(std::move(entry));
    }
    bj::object page;
    page["content"] = std::move(content);
    page["number"] = number;
    page["totalPages"] = totalPages;
    return writeJson(page);
}

} // namespace

// The inventory page drawn offscreen: loading, error and ready states, the activity tab with
// its ledger paging, the sync banner and its review dialog.
class InventoryScreenViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void rendersItsStates();
    void bannerAndReviewDialog();
    void placeholderShapes();

private:
    // The returned screen lives inside the given window, so the window has to outlive each use of
    // the pointer.
    InventoryScreen *openScreen(QWidget &window, int width = 1280);

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    std::unique_ptr<FakeConnectivity> m_connectivity;
};

void InventoryScreenViewTest::init()
{
    // With animations off, a state change reaches its final look at once, so screenshots and
    // visibility checks don't catch a half-finished transition.
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    m_connectivity = std::make_unique<FakeConnectivity>();
    ConnectivitySource::setInstance(m_connectivity.get());
    // These services are singletons and keep their state from one test to the next, so each test
    // starts by clearing them.
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    // The sync service now points at preferences owned by m_session. cleanup() must take the store
    // away again before it destroys the session.
    InventorySyncService::instance().setStore(&m_session->prefs);
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_backend->on("GET", "/api/v1/menu/branches/me",
                  FakeBackend::json(200, R"({"branches":[{"id":")" + kViewBranch.toUtf8() + R"(","name":"Gulberg"}]})"));
    m_backend->on("GET", viewInv("/metadata"), FakeBackend::json(200, "{}"));
    m_backend->on("GET", viewInv("/recipes"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", viewInv("/ingredients"), FakeBackend::json(200, "[]"));
    // Replaying queued writes is refused with 503, so a queued change stays in the queue and the
    // banner has something to show.
    m_backend->on("POST", viewInv("/sync/mutations"), FakeBackend::json(503, R"({"message":"offline"})"));
    m_backend->on("GET", viewPath("/settings"), FakeBackend::json(200, R"({"enabled":true})"));
    m_backend->on("GET", viewPath("/stock"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", viewPath("/sync/changes"), FakeBackend::json(200, R"({"changes":[]})"));
    m_backend->on("GET", viewPath("/alerts"),
                  FakeBackend::json(200, R"([{"ingredientName":"Chicken thigh","baseUnit":"GRAM","thresholdQuantity":5,"observedQuantity":3}])"));
    m_backend->on("GET", viewPath("/usage"),
                  FakeBackend::json(200, R"({"ingredients":[{"ingredientName":"Basmati rice","baseUnit":"KILOGRAM","theoreticalUsage":1.2,"actualUsage":1.35,"variance":0.15,"variancePercent":12.5},{"ingredientName":"Cooking oil","baseUnit":"LITRE","theoreticalUsage":4,"actualUsage":3.8,"variance":-0.2}]})"));
    // One handler serves both ledger pages: a query with page=1 gets entries 50 to 99, and a query
    // without it gets entries 0 to 49.
    m_backend->onRequest("GET", viewPath("/ledger"), [](const FakeBackend::RecordedRequest &request) {
        const bool second = request.query.contains("page=1");
        return FakeBackend::json(200, second ? viewLedger(50, 50, 1, 2) : viewLedger(0, 50, 0, 2));
    });
    m_session->signIn();
    BranchService::instance().setSelectedBranchIdForApi(kViewBranch);
    runTaskVoid(BranchService::instance().refreshBranches());
}

void InventoryScreenViewTest::cleanup()
{
    // Lets work still under way finish while the services, session and back end it may use exist.
    // After that, each global pointer is cleared before the object behind it is destroyed.
    service_test::flush();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    InventorySyncService::instance().setStore(nullptr);
    ConnectivitySource::setInstance(nullptr);
    m_connectivity.reset();
    m_session.reset();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
    FormFactorRules::setForced(std::nullopt);
    AppMotion::setAnimationsEnabled(true);
}

InventoryScreen *InventoryScreenViewTest::openScreen(QWidget &window, int width)
{
    window.resize(width, 860);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, width, 860);
    // The model starts without a parent because the screen takes it in its constructor. Making the
    // screen its parent afterwards ties the model's lifetime to the screen's.
    auto *model = new InventoryScreenModel;
    InventoryScreenModel::MenuSource menu;
    menu.items = viewNoItems;
    menu.categories = viewNoCategories;
    model->setMenuSource(std::move(menu));
    auto *screen = new InventoryScreen(model, nullptr);
    model->setParent(screen);
    navigator->push(screen);
    window.show();
    return screen;
}

void InventoryScreenViewTest::rendersItsStates()
{
    QWidget window;
    InventoryScreen *screen = openScreen(window);
    InventoryScreenModel *model = screen->model();
    // Nothing has been requested before start(), so the loading state can be checked directly,
    // without polling or racing the replies.
    QCOMPARE(screen->bodyState(), QStringLiteral("loading"));
    QVERIFY(screen->findChild<QWidget *>(QStringLiteral("inventory-loading-skeleton")));
    QVERIFY(screen->findChild<QWidget *>(QStringLiteral("inventory-branch-placeholder"))->isVisible());
    saveScreenshot(&window, QStringLiteral("inventory/loading"));

    model->start();
    QTRY_COMPARE(screen->bodyState(), QStringLiteral("ready"));
    QCOMPARE(screen->branchLine(), QStringLiteral("Gulberg"));
    QVERIFY(qobject_cast<InventoryStockTab *>(screen->tabContent()));

    // The activity tab: its placeholder while the section loads, then the panels.
    model->selectTab(InventoryScreenModel::activityTab);
    QTRY_VERIFY(!model->activityLoading());
    auto *activity = qobject_cast<InventoryActivityTab *>(screen->tabContent());
    QVERIFY(activity);
    QCOMPARE(activity->ledgerModel()->rowCount(), 50);
    // Entry 1 is an odd number not divisible by 3: a receipt with a reason. Its 09:07 UTC is
    // expected as 2:07 PM, so this text relies on a display time five hours ahead of UTC.
    QCOMPARE(activity->ledgerModel()->index(1).data(InventoryLedgerListModel::subtitleRole).toString(),
             QStringLiteral("Receipt \u2022 Expired \u2022 5 Mar, 2:07 PM"));
    QCOMPARE(activity->ledgerModel()->index(0).data(InventoryLedgerListModel::subtitleRole).toString(),
             QStringLiteral("Waste \u2022 5 Mar, 2:07 PM"));
    // Entry 0 is waste, so its delta brings its own minus sign. The receipt below must gain an
    // explicit plus sign.
    QCOMPARE(activity->ledgerModel()->index(0).data(InventoryLedgerListModel::amountRole).toString(),
             QStringLiteral("-250.5 GRAM"));
    QCOMPARE(activity->ledgerModel()->index(1).data(InventoryLedgerListModel::amountRole).toString(),
             QStringLiteral("+1500 GRAM"));
    QCOMPARE(activity->findChildren<QWidget *>(QStringLiteral("inventory-usage-row")).size(), 2);
    saveScreenshot(&window, QStringLiteral("inventory/activity"));

    // "Load more" appends the next page to the same list, and disappears on the last page.
    auto *more = activity->findChild<QWidget *>(QStringLiteral("inventory-ledger-load-more"));
    QVERIFY(more && more->isVisible());
    QTest::mouseClick(more, Qt::LeftButton);
    QTRY_COMPARE(activity->ledgerModel()->rowCount(), 100);
    // Loading more has to extend the tab already on screen. A rebuilt tab would also leave the
    // activity pointer used below dangling.
    QCOMPARE(screen->tabContent(), activity);
    // On the last page the button is hidden but still exists, since findChild() must return it
    // here for isVisible() to be called.
    QTRY_VERIFY(!activity->findChild<QWidget *>(QStringLiteral("inventory-ledger-load-more"))->isVisible());

    // A failed silent reload replaces the body with the error panel; "Try again" loads again.
    m_backend->on("GET", viewPath("/stock"), FakeBackend::json(500, R"({"message":"Stock service unavailable"})"));
    runTaskVoid(model->refresh());
    QCOMPARE(screen->bodyState(), QStringLiteral("error"));
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("inventory-error-message"))->text(),
             QStringLiteral("Stock service unavailable"));
    saveScreenshot(&window, QStringLiteral("inventory/error"));
    // The good reply has to be back in place before the click, because the retry requests the
    // stock again straight away.
    m_backend->on("GET", viewPath("/stock"), FakeBackend::json(200, "[]"));
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("inventory-error-retry")), Qt::LeftButton);
    QTRY_COMPARE(screen->bodyState(), QStringLiteral("ready"));
}

void InventoryScreenViewTest::bannerAndReviewDialog()
{
    runTaskVoid(InventorySyncService::instance().load());
    // Two writes of different types are queued before the screen opens, so the banner begins with
    // the plural text and ends with the singular one.
    for (const char *id : {"m-1", "m-2"}) {
        bj::object envelope;
        envelope["clientMutationId"] = id;
        envelope["type"] = QByteArray(id) == "m-1" ? "MOVEMENT" : "STOCK_COUNT";
        runTaskVoid(InventorySyncService::instance().enqueue(envelope, QStringLiteral("t-1")));
    }
    QWidget window;
    InventoryScreen *screen = openScreen(window, 900);
    screen->model()->start();
    QTRY_COMPARE(screen->bodyState(), QStringLiteral("ready"));
    // The opening replay (refused here) is over: while one runs, discarding is off.
    QTRY_COMPARE(m_backend->count("POST", viewInv("/sync/mutations")), 1);
    // The recorded POST only proves that the request arrived. This second wait covers the refusal
    // being handled, after which discarding is possible again.
    QTRY_VERIFY(!screen->model()->isFlushing());
    auto *banner = screen->findChild<InventorySyncBanner *>();
    QTRY_VERIFY(banner && banner->isVisible());
    QCOMPARE(banner->text(), QStringLiteral("2 offline inventory changes are waiting to sync."));
    saveScreenshot(&window, QStringLiteral("inventory/banner"));

    QTest::mouseClick(banner->findChild<QWidget *>(QStringLiteral("inventory-sync-review")), Qt::LeftButton);
    InventorySyncQueueDialog *dialog = nullptr;
    // The search is repeated on each poll because the dialog appears some time after the click. It
    // starts from the window, as the dialog need not sit below the screen widget.
    QTRY_VERIFY((dialog = window.findChild<InventorySyncQueueDialog *>()) && dialog->isVisible());
    QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("inventory-queue-row")).size(), 2);
    saveScreenshot(&window, QStringLiteral("inventory/queue-dialog"));

    // Discarding asks first; "Continue" removes the write and the list follows.
    QTest::mouseClick(dialog->findChildren<QWidget *>(QStringLiteral("inventory-queue-discard")).first(),
                      Qt::LeftButton);
    InventoryConfirmDialog *confirm = nullptr;
    QTRY_VERIFY((confirm = window.findChild<InventoryConfirmDialog *>()) && confirm->isVisible());
    QTest::mouseClick(confirm->findChild<QWidget *>(QStringLiteral("inventory-confirm-continue")), Qt::LeftButton);
    // The model's count, the dialog's rows and the banner text are awaited one by one, since they
    // need not change in the same pass of the event loop.
    QTRY_COMPARE(screen->model()->pendingCount(), 1);
    QTRY_COMPARE(dialog->findChildren<QWidget *>(QStringLiteral("inventory-queue-row")).size(), 1);
    QTRY_COMPARE(banner->text(), QStringLiteral("1 offline inventory change is waiting to sync."));
    dialog->reject();
}

void InventoryScreenViewTest::placeholderShapes()
{
    // The stock grid follows the stock tab's columns; any other tab number is the activity shape.
    for (const auto &[width, columns, cards] : {std::tuple{700, 2, 6}, std::tuple{600, 1, 4}, std::tuple{1100, 3, 9}}) {
        InventoryTabLoadingSkeleton stock(0);
        stock.resize(width, 900);
        stock.show();
        const QString name = QStringLiteral("inventory-stock-skeleton-columns-%1").arg(columns);
        QTRY_VERIFY(stock.findChild<QWidget *>(name));
        QTRY_COMPARE(stock.findChildren<QWidget *>(QRegularExpression(QStringLiteral("^inventory-stock-skeleton-card-")))
                         .size(),
                     cards);
    }
    // 7 is an arbitrary number other than 0, the one the stock shape answers to.
    QCOMPARE(InventoryTabLoadingSkeleton(7).objectName(), QStringLiteral("inventory-activity-loading-skeleton"));

    InventorySectionHeader header(LineIcon::inventory, QStringLiteral("Ingredients"), QStringLiteral("Catalog"),
                                  QStringLiteral("Add ingredient"), nullptr);
    // 559 and 560 are the two sides of the width at which the action button moves from below the
    // title to beside it.
    header.resize(559, 200);
    header.show();
    QVERIFY(header.buttonBelow());
    // The header was built with a null last argument, and its button is shown but disabled.
    QVERIFY(!header.actionButton()->isEnabled());
    header.resize(560, 200);
    QVERIFY(!header.buttonBelow());
    QCOMPARE(InventorySummaryChip(QStringLiteral("Alerts"), QStringLiteral("On")).text(), QStringLiteral("Alerts  On"));
    // A chip given the width it asks for shows all of its text; a narrower one cuts the value.
    for (const auto &[label, value] : {std::pair{QStringLiteral("Deduction"), QStringLiteral("On acceptance")},
                                       std::pair{QStringLiteral("Cancellation"), QStringLiteral("Restore stock")},
                                       std::pair{QStringLiteral("Alerts"), QStringLiteral("On")},
                                       std::pair{QStringLiteral("Negative"), QStringLiteral("Blocked")}}) {
        InventorySummaryChip chip(label, value);
        chip.resize(chip.sizeHint());
        QCOMPARE(chip.shownText(), chip.text());
        // Twelve pixels less than the chip asks for is enough to force a cut. The label and its
        // two spaces must survive whole, so only the value may lose characters.
        chip.resize(chip.sizeHint().width() - 12, chip.sizeHint().height());
        QVERIFY2(chip.shownText().startsWith(label + QStringLiteral("  ")) && chip.shownText() != chip.text(),
                 qPrintable(chip.shownText()));
    }
    // Measured and cut again when the page's density changes the chip's font.
    QWidget page;
    // The chip is a child of page because the density scale is set on the page and has to reach
    // the chip from there.
    auto *chip = new InventorySummaryChip(QStringLiteral("Deduction"), QStringLiteral("On acceptance"), &page);
    const QSize before = chip->sizeHint();
    chip->resize(before);
    QCOMPARE(chip->shownText(), chip->text());
    AppTypography::setDensityScale(&page, 1.5);
    QVERIFY(chip->sizeHint().width() > before.width());
    // The chip still has the size measured for the smaller font, so the enlarged text no longer
    // fits until it is resized to the new hint.
    QVERIFY2(chip->shownText() != chip->text(), qPrintable(chip->shownText()));
    chip->resize(chip->sizeHint());
    QCOMPARE(chip->shownText(), chip->text());
}

// A class with Q_OBJECT declared in a source file needs its moc output included in that same file,
// hence the include that follows.
KORVELIN_TEST(InventoryScreenViewTest)
#include "inventory_screen_view_test.moc"
