// How the Stock tab and the stock dialogs do with 1,000 balances: the tab's first display (start
// to the first painted ready page, loopback requests included), a window resize that changes the
// grid's columns, opening the movement dialog, and a line's choices following another line's pick.

#include "bench_support.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"

#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "platform/connectivity_watch.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "screens/inventory/inventory_stock_dialogs.h"
#include "screens/inventory/inventory_stock_tab.h"
#include "screens/inventory_screen.h"
#include "services/branch_service.h"
#include "services/inventory_sync_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"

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

// Makes 20 full pages of 50. As there are as many balances as ingredients, with the same ids,
// every balance has its ingredient.
constexpr int kIngredients = 1000;
constexpr int kBalances = 1000;
const QString kBenchBranch = QStringLiteral("6f1c2a4e-0b7d-4c1e-9a53-1d2e3f4a5b6c");
const QByteArray kBenchInv = "/api/v1/admin/inventory";

QByteArray benchPath(const char *tail)
{
    return kBenchInv + "/branches/" + kBenchBranch.toUtf8() + tail;
}

int benchPage(const FakeBackend::RecordedRequest &request)
{
    // An absent page parameter converts to 0, so a plain request gets the first page.
    return QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("page")).toInt();
}

QByteArray ingredientPage(int page)
{
    bj::array content;
    // The limit keeps the last page inside the list: page 19 covers 950 to 999, and page 20 comes
    // out empty.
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
    out["totalPages"] = kIngredients / 50;
    out["size"] = 50;
    return writeJson(out);
}

QByteArray balances()
{
    bj::array out;
    for (int i = 0; i < kBalances; ++i) {
        bj::object item;
        item["ingredientId"] = jval(QStringLiteral("ing-%1").arg(i));
        item["ingredientName"] = jval(QStringLiteral("Ingredient %1").arg(i));
        item["baseUnit"] = "GRAM";
        // Stock rises by one per row from 1000 to 1999, so the amounts differ and none falls below
        // the threshold of 500.
        item["onHandQuantity"] = 1000.0 + i;
        item["lowStockThreshold"] = 500.0;
        item["version"] = 3;
        out.push_back(std::move(item));
    }
    return writeJson(out);
}

// An empty menu that is ready at once, so the page does not need menu routes on the backend.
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
    std::sort(values.begin(), values.end());
    // Needs a non-empty list. Five display times give index 2, the true middle; the thirty pick
    // times give index 15, the upper of the middle two.
    return values.at(values.size() / 2);
}

void report(const char *name, const char *what, const QList<double> &times, double target)
{
    benchLine(name, median(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld; target %.0f ms\n", what, median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()), target);
}

// Delivers posted events and then paints at once, so the time covers layout and painting, not just
// the call that caused them. The timer keeps running and belongs to the caller.
double paintedAfter(QElapsedTimer &t, QWidget &window)
{
    QCoreApplication::sendPostedEvents();
    window.repaint();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

// The order matters: the environment before the application, the backend before its address is
// used, and routes and sign-in before the first screen. The resize and dialog measurements then
// work on the screen left by the last display round.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    FakeBackend backend;
    if (!backend.start())
        return 1;
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    service_test::ServiceSession session;
    FakeConnectivity connectivity;
    // Hands out the address of a local, as the next line does for the session's preferences; both
    // are reset before main returns.
    ConnectivitySource::setInstance(&connectivity);
    InventorySyncService::instance().setStore(&session.prefs);
    backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    backend.on("GET", "/api/v1/menu/branches/me",
               FakeBackend::json(200, R"({"branches":[{"id":")" + kBenchBranch.toUtf8() + R"(","name":"Gulberg"}]})"));
    backend.on("GET", kBenchInv + "/metadata", FakeBackend::json(200, "{}"));
    backend.on("GET", kBenchInv + "/recipes", FakeBackend::json(200, "[]"));
    backend.onRequest("GET", kBenchInv + "/ingredients", [](const FakeBackend::RecordedRequest &request) {
        return FakeBackend::json(200, ingredientPage(benchPage(request)));
    });
    backend.on("GET", benchPath("/settings"), FakeBackend::json(200, R"({"enabled":true})"));
    backend.on("GET", benchPath("/stock"), FakeBackend::json(200, balances()));
    backend.on("GET", benchPath("/alerts"), FakeBackend::json(200, "[]"));
    backend.on("GET", benchPath("/usage"), FakeBackend::json(200, R"({"ingredients":[]})"));
    backend.on("GET", benchPath("/sync/changes"), FakeBackend::json(200, R"({"changes":[]})"));
    // The ledger is a fixed empty answer, so activity rows add nothing to the cost of the stock
    // page.
    backend.on("GET", benchPath("/ledger"), FakeBackend::json(200, R"({"content":[]})"));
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
    for (int round = 0; round < 5; ++round) {
        if (screen)
            navigator->pop();
        // Gives the popped screen time to be dealt with outside the measured part.
        QTest::qWait(50);
        QElapsedTimer t;
        // Started before the model exists, so building the model and the screen counts towards the
        // first display.
        t.start();
        auto *model = new InventoryScreenModel;
        InventoryScreenModel::MenuSource menu;
        menu.items = benchNoItems;
        menu.categories = benchNoCategories;
        model->setMenuSource(std::move(menu));
        screen = new InventoryScreen(model, nullptr);
        // Ties the model's life to its screen, which is the only owner left once the round's local
        // pointers are gone.
        model->setParent(screen);
        navigator->push(screen);
        model->start();
        // Waits for the stock tab itself to be the page's content, not just for the screen to
        // exist; after 20 seconds without it the run ends with an error.
        if (!benchUntil([&] { return qobject_cast<InventoryStockTab *>(screen->tabContent()); }, 20000)) {
            std::fprintf(stderr, "the page never loaded\n");
            return 1;
        }
        // Taken before the remaining ingredient and activity loads are awaited, so they do not
        // lengthen the sample, yet they cannot disturb the next round.
        firstDisplay.append(paintedAfter(t, window));
        (void)QTest::qWaitFor([&] { return !model->ingredientsLoading() && !model->activityLoading(); }, 30000);
    }
    InventoryScreenModel *model = screen->model();
    // Fetched after the last round's loads, because each round had a tab of its own and earlier
    // ones went with their screens.
    auto *tab = qobject_cast<InventoryStockTab *>(screen->tabContent());
    std::printf("loaded: %lld balances, %d grid rows\n", static_cast<long long>(model->stock().size()),
                tab->grid()->gridModel()->rowCount());
    report("stock_first_display", "stock tab first display (start to the painted ready page, loopback included)", firstDisplay, 300);

    QList<double> resizes;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer t;
        t.start();
        // The window starts at 1440, so beginning with 1000 makes every round a real change of
        // width. Round 9 leaves it at 1440 again, and the column count printed below is the one
        // for that width.
        const int width = round % 2 == 0 ? 1000 : 1440;
        window.resize(width, 900);
        // The navigator has no layout to follow the window with, so it is resized by hand. Without
        // this line the page would keep its old width and the grid would have nothing to
        // rearrange.
        navigator->setGeometry(0, 0, width, 900);
        resizes.append(paintedAfter(t, window));
    }
    std::printf("columns now: %d\n", tab->grid()->gridModel()->columns());
    report("resize_changing_columns", "window resize changing the grid's columns, relayout and repaint", resizes, 16);
    // For comparison: the same page resized while the grid keeps its columns.
    QList<double> plainResizes;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer t;
        t.start();
        // Only 40 px apart. Round 0 comes from 1440 and is a larger step, but one sample in ten
        // hardly moves the median.
        const int width = round % 2 == 0 ? 1600 : 1640;
        window.resize(width, 900);
        navigator->setGeometry(0, 0, width, 900);
        plainResizes.append(paintedAfter(t, window));
    }
    report("resize_keeping_columns", "window resize keeping the grid's columns (the page's own cost)", plainResizes, 16);

    QList<double> opens;
    QList<double> choices;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        // Started without being awaited, so the loop can go on to find the dialog, use it and
        // close it while the flow is still under way.
        runDetached(inventory_stock::movementFlow(screen, model, std::nullopt), "benchmark: movement");
        // Set by the condition of the wait below, which is repeated until the dialog exists and is
        // visible. The opening time therefore includes the pauses between those checks.
        InventoryMovementDialog *dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = window.findChild<InventoryMovementDialog *>()) && dialog->isVisible(); },
                              5000);
        opens.append(paintedAfter(t, window));
        dialog->form()->addLine();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        for (int pick = 0; pick < 6; ++pick) {
            QElapsedTimer c;
            c.start();
            // Picks balances 2 to 7 in turn, a different ingredient each time, so no pick repeats
            // the one before it. At least eight balances must be loaded.
            dialog->form()->chooseIngredient(0, model->stock().at(2 + pick).ingredientId);
            choices.append(paintedAfter(c, window));
        }
        // The wait after this lasts until the window has no such dialog left; otherwise the next
        // round's search could find the old one and record too short a time.
        dialog->reject();
        (void)QTest::qWaitFor([&] { return !window.findChild<InventoryMovementDialog *>(); }, 5000);
    }
    report("movement_dialog_open", "movement dialog opened and painted", opens, 100);
    report("line_pick_updates_choices", "a line's pick updating the other line's choices (1,000 balances)", choices, 16);
    // Both services must let go of the locals they were given before those are destroyed at the
    // end of main.
    ConnectivitySource::setInstance(nullptr);
    InventorySyncService::instance().setStore(nullptr);
    return 0;
}
