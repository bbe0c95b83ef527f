// How the inventory page does with a large branch: 2,000 ingredients (40 pages), 1,000 stock
// balances and 3,000 ledger rows. Times the first display (start to the first painted ready
// page, loopback requests included), the UI-thread work of applying a silent reload, a tab
// switch, one further ledger page appended and repainted, and the ingredients tab's first
// display and scrolling.

#include "bench_support.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"

#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "platform/connectivity_watch.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "screens/inventory/inventory_activity_tab.h"
#include "screens/inventory_screen.h"
#include "services/branch_service.h"
#include "services/inventory_sync_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kIngredients = 2000;
constexpr int kBalances = 1000;
// Sets how far the ledger is filled before a further page is timed. The answers announce one page
// more than this, so the model still has something to ask for.
constexpr int kLedgerPages = 60; // 50 rows each
// The same id goes into the request paths, the branch answer and the selected branch. If they
// differed, the page would ask for routes the backend does not have.
const QString kBenchBranch = QStringLiteral("6f1c2a4e-0b7d-4c1e-9a53-1d2e3f4a5b6c");
const QByteArray kBenchInv = "/api/v1/admin/inventory";

QByteArray benchPath(const char *tail)
{
    return kBenchInv + "/branches/" + kBenchBranch.toUtf8() + tail;
}

int benchPage(const FakeBackend::RecordedRequest &request)
{
    // A request without a page parameter yields an empty string, which converts to 0, the first
    // page.
    return QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("page")).toInt();
}

QByteArray ingredientPage(int page)
{
    bj::array content;
    // Page 39 holds ingredients 1950 to 1999. From page 40 on, the start is not below the limit,
    // and the content is empty.
    for (int i = page * 50; i < std::min(kIngredients, (page + 1) * 50); ++i) {
        bj::object item;
        item["id"] = jval(QStringLiteral("ing-%1").arg(i));
        item["name"] = jval(QStringLiteral("Ingredient %1").arg(i));
        item["baseUnit"] = "GRAM";
        item["purchaseUnit"] = "KILOGRAM";
        item["purchaseToBaseFactor"] = 1000.0;
        item["costPerBaseUnitMinor"] = 2.5;
        item["version"] = 1;
        content.push_back(std::move(item));
    }
    bj::object out;
    out["content"] = std::move(content);
    out["number"] = page;
    // Exact only while the count is a multiple of 50: 2000 gives 40 pages, but 2010 would also
    // give 40 and leave the last ten unannounced.
    out["totalPages"] = kIngredients / 50;
    out["size"] = 50;
    return writeJson(out);
}

QByteArray balances()
{
    bj::array out;
    for (int i = 0; i < kBalances; ++i) {
        bj::object item;
        // The ids follow the same pattern as in ingredientPage, so balances 0 to 999 belong to the
        // first half of the ingredients.
        item["ingredientId"] = jval(QStringLiteral("ing-%1").arg(i));
        item["ingredientName"] = jval(QStringLiteral("Ingredient %1").arg(i));
        item["baseUnit"] = "GRAM";
        // Quantities run from 1000 to 1999, all above the threshold of 500.
        item["onHandQuantity"] = 1000.0 + i;
        item["lowStockThreshold"] = 500.0;
        item["version"] = 3;
        out.push_back(std::move(item));
    }
    return writeJson(out);
}

QByteArray ledgerPage(int page)
{
    bj::array content;
    // There is no upper limit here, unlike for ingredients: whatever page is asked for gets 50
    // rows. Ids go on across pages, page 2 starting at led-100, so appended rows never repeat an
    // id.
    for (int i = page * 50; i < (page + 1) * 50; ++i) {
        bj::object entry;
        entry["id"] = jval(QStringLiteral("led-%1").arg(i));
        entry["ingredientName"] = jval(QStringLiteral("Ingredient %1").arg(i % kIngredients));
        entry["baseUnit"] = "GRAM";
        // Odd rows are receipts of 250 and even rows are waste of -12.5, so the sign of the
        // quantity agrees with the movement type and both kinds are painted.
        entry["movementType"] = i % 2 ? "RECEIPT" : "WASTE";
        entry["quantityDelta"] = i % 2 ? 250.0 : -12.5;
        entry["reason"] = "Daily count";
        entry["occurredAt"] = "2026-12-01T09:07:00Z";
        content.push_back(std::move(entry));
    }
    bj::object out;
    out["content"] = std::move(content);
    out["number"] = page;
    // With 61 pages announced, pages 0 to 60 exist, and a next page is still on offer after 60
    // have been loaded.
    out["totalPages"] = kLedgerPages + 1;
    out["size"] = 50;
    return writeJson(out);
}

// Stands in for the menu's item source and returns an empty list without suspending, so menu data
// adds no request to the timings.
QCoro::Task<QList<bj::object>> benchNoItems(QString, QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

QCoro::Task<QList<bj::object>> benchNoCategories(QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

double median(QList<double> values)
{
    // Sorts its own copy, since the parameter is passed by value. The list needs at least one
    // entry; with ten, index 5 is taken, the upper of the middle two.
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The target is only printed and passed on beside the median; missing it does not change the
// program's result.
void report(const char *name, const char *what, const QList<double> &times, double target)
{
    benchLine(name, median(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld; target %.0f ms\n", what, median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()), target);
}

// Ends a measurement whose timer the caller has already started. Posted events go first, so
// pending layout work is done before painting. repaint() paints before it returns, whereas
// update() would only schedule it and the time would leave the painting out.
double paintedAfter(QElapsedTimer &t, QWidget &window)
{
    QCoreApplication::sendPostedEvents();
    window.repaint();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, which chooses its platform plugin while being constructed. The
    // time zone and locale are fixed as well, so dates and numbers have the same text and width on
    // any machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Moves Qt's standard paths to test locations, so the run does not touch the user's own
    // settings and cached data.
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    FakeBackend backend;
    // The backend has to be running before its address is read and handed to the API layer below.
    if (!backend.start())
        return 1;
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    service_test::ServiceSession session;
    FakeConnectivity connectivity;
    // The connectivity source and, below, the sync store are addresses of locals in main, given to
    // objects that outlive them. They are therefore taken back at the end of main.
    ConnectivitySource::setInstance(&connectivity);
    InventorySyncService::instance().setStore(&session.prefs);
    backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    backend.on("GET", "/api/v1/menu/branches/me",
               FakeBackend::json(200, R"({"branches":[{"id":")" + kBenchBranch.toUtf8() + R"(","name":"Gulberg"}]})"));
    backend.on("GET", kBenchInv + "/metadata", FakeBackend::json(200, "{}"));
    backend.on("GET", kBenchInv + "/recipes", FakeBackend::json(200, "[]"));
    // Answers that depend on the page number are built when the request arrives, so that work can
    // fall inside a measured load. The fixed answers, such as the stock list, are built once here,
    // before any timer starts.
    backend.onRequest("GET", kBenchInv + "/ingredients", [](const FakeBackend::RecordedRequest &request) {
        return FakeBackend::json(200, ingredientPage(benchPage(request)));
    });
    backend.on("GET", benchPath("/settings"), FakeBackend::json(200, R"({"enabled":true})"));
    backend.on("GET", benchPath("/stock"), FakeBackend::json(200, balances()));
    backend.on("GET", benchPath("/alerts"), FakeBackend::json(200, "[]"));
    backend.on("GET", benchPath("/usage"), FakeBackend::json(200, R"({"ingredients":[]})"));
    backend.on("GET", benchPath("/sync/changes"), FakeBackend::json(200, R"({"changes":[]})"));
    backend.onRequest("GET", benchPath("/ledger"), [](const FakeBackend::RecordedRequest &request) {
        return FakeBackend::json(200, ledgerPage(benchPage(request)));
    });
    session.signIn();
    BranchService::instance().setSelectedBranchIdForApi(kBenchBranch);

    QWidget window;
    window.resize(1440, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1440, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QList<double> firstDisplay;
    InventoryScreen *screen = nullptr;
    // Started by the model's announcement before the view hears it (connected first), read
    // after the view's refresh and a repaint.
    QElapsedTimer updateTimer;
    // Keeps both listeners below quiet during the first displays; it is switched on only around
    // the loads whose updates are to be recorded.
    bool timing = false;
    QList<double> applies;
    // Each round builds a fresh model and screen, so the five samples are all first displays. The
    // last screen stays up for the rest of the measurements.
    for (int round = 0; round < 5; ++round) {
        if (screen)
            navigator->pop();
        // Lets the event loop deal with the screen just popped, before the timer starts, so its
        // removal is not charged to the new page.
        QTest::qWait(50);
        QElapsedTimer t;
        t.start();
        auto *model = new InventoryScreenModel;
        InventoryScreenModel::MenuSource menu;
        menu.items = benchNoItems;
        menu.categories = benchNoCategories;
        model->setMenuSource(std::move(menu));
        // Must stay above the construction of the screen. Direct connections are called in the
        // order they were made, so connecting later would start the timer after the view had done
        // its work.
        QObject::connect(model, &InventoryScreenModel::changed, [&] {
            if (timing)
                updateTimer.start();
        });
        screen = new InventoryScreen(model, nullptr);
        // The screen now owns the model, so both go together and a round leaves no model behind.
        model->setParent(screen);
        // Connected after the screen was constructed, so it runs behind the connections made
        // there. It paints inside the signal call, so an update is finished and recorded before
        // the model goes on. With the screen as context, the connection ends when the screen is
        // destroyed.
        QObject::connect(model, &InventoryScreenModel::changed, screen, [&] {
            if (!timing)
                return;
            QCoreApplication::sendPostedEvents();
            window.repaint();
            applies.append(updateTimer.nsecsElapsed() / 1e6);
        });
        navigator->push(screen);
        model->start();
        if (!benchUntil([&] { return screen->bodyState() == u"ready"; }, 20000)) {
            std::fprintf(stderr, "the page never loaded\n");
            return 1;
        }
        // Read before the wait that follows, so ingredient pages and activity still loading are
        // not counted. The wait lets them finish before the next round or the reloads begin.
        firstDisplay.append(paintedAfter(t, window));
        (void)QTest::qWaitFor([&] { return !model->ingredientsLoading() && !model->activityLoading(); }, 30000);
    }
    InventoryScreenModel *model = screen->model();
    std::printf("loaded: %lld ingredients, %lld balances\n", static_cast<long long>(model->ingredients().size()),
                static_cast<long long>(model->stock().size()));
    report("first_display", "first display (start to the painted ready page, loopback included)", firstDisplay, 300);

    for (int round = 0; round < 3; ++round) {
        timing = true;
        // One reload can announce several changes, and each adds its own entry to the list. The
        // median reported below is thus per update, not per reload.
        service_test::Running<void> reload(model->load(kBenchBranch, true));
        (void)QTest::qWaitFor([&] { return reload.done(); }, 30000);
        timing = false;
    }
    report("silent_reload_one_update", "silent reload, one applied update (view refresh + repaint)", applies, 50);

    // Fill the ledger to 3,000 rows, then time one more page.
    model->selectTab(InventoryScreenModel::activityTab);
    // Handles events still pending from the tab change before the ledger is filled.
    QCoreApplication::processEvents();
    // Pages are requested one at a time, and the row count is read again after each wait.
    while (model->ledger().size() < (kLedgerPages - 1) * 50) {
        service_test::Running<void> more(model->loadMoreLedger());
        (void)QTest::qWaitFor([&] { return more.done(); }, 10000);
    }
    QList<double> switches;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer t;
        t.start();
        // The activity tab is showing beforehand and even rounds go to stock, so each of the ten
        // rounds is a real change, five in each direction.
        model->selectTab(round % 2 == 0 ? InventoryScreenModel::stockTab : InventoryScreenModel::activityTab);
        switches.append(paintedAfter(t, window));
    }
    report("tab_switch_3000_ledger_rows", "tab switch with 3,000 ledger rows (stock <-> activity)", switches, 16);
    // Round 9 already ended on the activity tab; the append has to be measured with that tab
    // showing, so that its rows are repainted.
    model->selectTab(InventoryScreenModel::activityTab);
    QCoreApplication::processEvents();
    auto *activity = qobject_cast<InventoryActivityTab *>(screen->tabContent());
    // Drops the times of the silent reloads, so the last entry after the load belongs to the
    // appended page.
    applies.clear();
    timing = true;
    service_test::Running<void> more(model->loadMoreLedger());
    (void)QTest::qWaitFor([&] { return more.done(); }, 10000);
    timing = false;
    // The last update is the appended page (the first only showed "Loading…").
    const QList<double> appends{applies.last()};
    // Prints -1 if the tab's content is not the activity tab, since the cast then gives null.
    std::printf("ledger rows: %d\n", activity ? activity->ledgerModel()->rowCount() : -1);
    report("ledger_page_appended", "ledger page appended and repainted (3,000 -> 3,050 rows)", appends, 16);

    // The ingredients tab with 2,000 ingredients: first built and painted, then scrolled.
    QList<double> ingredientsFirst;
    {
        QElapsedTimer t;
        t.start();
        // A first build can happen once per screen, so there is a single sample, and its median is
        // the sample itself.
        model->selectTab(InventoryScreenModel::ingredientsTab);
        ingredientsFirst.append(paintedAfter(t, window));
    }
    report("ingredients_first_display", "ingredients tab first display (2,000 ingredients)", ingredientsFirst, 300);
    auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("inventory-scroll"));
    QList<double> scrolls;
    for (int step = 1; step <= 40; ++step) {
        QElapsedTimer t;
        t.start();
        // Forty steps reach 4800 px. The scroll bar limits values to its range, so on a shorter
        // page the last steps would repaint without moving.
        scroll->verticalScrollBar()->setValue(step * 120);
        scrolls.append(paintedAfter(t, window));
    }
    report("ingredients_scroll", "ingredients tab scrolled by 120 px and repainted", scrolls, 16);
    // Withdraws the addresses of the local connectivity object and preferences store before main
    // returns and destroys them.
    ConnectivitySource::setInstance(nullptr);
    InventorySyncService::instance().setStore(nullptr);
    return 0;
}
