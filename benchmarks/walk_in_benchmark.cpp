// How long the counter screen takes with 5,000 items in 40 categories: its first display, a
// search keystroke and a category change (filter, rank, counts, regroup, repaint), adding a
// basket line, and the memory the filled screen takes over the empty one.

#include "bench_support.h"
#include "api/admin_api_service.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"

#include "api/api_handler.h"
#include "screen_models/walk_in/walk_in_order_model.h"
#include "screens/walk_in/walk_in_menu_list.h"
#include "screens/walk_in_order_screen.h"
#include "services/admin_appearance_service.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>

using namespace walkin;

namespace {

// Fills the counter screen from an in-memory catalog and times what a cashier does with it. The
// source below hands over its items without any network, while the fake backend answers the brands
// request. A single screen goes through the whole run: it is loaded and painted once, then its
// search box, categories and basket are driven in turn, each nine times with a forced repaint.
// Resident memory is read before the screen is built and after its first paint, and the difference
// is reported.
class WalkInBenchSource : public WalkInCatalogSource
{
public:
    // The arguments are ignored, and nothing is awaited, so the task finishes without waiting on
    // anything. Taking i modulo 40 puts 125 items in each category; item 41, for example, lands in
    // cat-1 at a price of 141.
    QCoro::Task<QList<bj::object>> fetchItems(QString, AdminApiService::MenuScope, bool) override
    {
        QList<bj::object> maps;
        for (int i = 0; i < 5000; ++i) {
            const int c = i % 40;
            maps.append(bj::object{{"id", jstr(QStringLiteral("item-%1").arg(i))},
                                   {"name", jstr(QStringLiteral("Dish %1 karahi").arg(i))},
                                   {"description", jstr(QStringLiteral("Freshly made with spice blend %1.").arg(i % 97))},
                                   {"categoryId", jstr(QStringLiteral("cat-%1").arg(c))},
                                   {"categoryName", jstr(QStringLiteral("Category %1").arg(c))},
                                   {"price", 100 + i % 900},
                                   {"addOns", bj::array()}});
        }
        co_return maps;
    }
    // No categories are supplied; each item carries its own category id and name instead.
    QCoro::Task<QList<bj::object>> fetchCategories(QString, std::optional<QString>, bool) override
    {
        co_return QList<bj::object>();
    }
};

// Reads the resident size in kB from a line such as "VmRSS: 51200 kB": the label is cut off, the
// rest trimmed, and the first word, 51200, converted. Gives 0 where the file cannot be opened or
// has no such line, so on a system without /proc the memory difference is 0 as well.
long walkInBenchRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Sorts its own copy; nine runs give index 4, the true middle value.
double walkInBenchMedian(QList<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.at(runs.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppMotion::setAnimationsEnabled(false);
    FakeBackend backend;
    if (!backend.start())
        return 1;
    backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    service_test::ServiceSession session;
    AdminAppearanceService appearance(&session.prefs);
    // The instance is a local of main(), so it has to be unset again before main() returns.
    AdminAppearanceService::setInstance(&appearance);
    session.signIn();
    BranchService::instance().setSelectedBranchIdForApi(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"));

    const long before = walkInBenchRssKb();
    QElapsedTimer timer;
    timer.start();
    auto *screen = new WalkInOrderScreen(std::make_shared<WalkInBenchSource>());
    // Replaced before the screen is shown, so a replay asked for through this hook does nothing
    // during the measurements.
    screen->model().replayPending = [] {};
    screen->resize(1400, 900);
    screen->show();
    // Loading makes progress only while events are run. The row count is checked too, so the first
    // display includes the menu list being filled.
    while (screen->model().loading() || screen->menuView()->menuModel()->rowCount() == 0)
        QCoreApplication::processEvents();
    screen->repaint();
    const double firstDisplay = timer.nsecsElapsed() / 1e6;
    const long after = walkInBenchRssKb();

    auto *search = screen->findChild<QLineEdit *>(QStringLiteral("walk-in-search"));
    QList<double> keystrokes;
    const QString query = QStringLiteral("dish 12 karahi");
    for (int run = 0; run < 9; ++run) {
        // Each run starts from an empty box, and the events of clearing it are run before the
        // timer restarts, so only the new text is timed.
        search->clear();
        QCoreApplication::processEvents();
        timer.restart();
        // The text grows by one character a run, from "dish" in run 0 through "dish 12" in run 3
        // to "dish 12 kara" in run 8, so short, broad queries and longer, narrower ones are both
        // in the median.
        search->setText(query.left(4 + run));
        screen->repaint();
        keystrokes.append(timer.nsecsElapsed() / 1e6);
    }
    search->clear();
    QList<double> chips;
    for (int run = 0; run < 9; ++run) {
        timer.restart();
        // Even runs pick cat-0, cat-2 and so on up to cat-8, and odd runs go back to all items, so
        // the median covers both narrowing and widening the list.
        screen->model().selectCategory(run % 2 ? QStringLiteral("all") : QStringLiteral("cat-%1").arg(run));
        screen->repaint();
        chips.append(timer.nsecsElapsed() / 1e6);
    }
    QList<double> adds;
    const WalkInMenuItem item = *screen->model().currentMenuItem(QStringLiteral("item-7"));
    for (int run = 0; run < 9; ++run) {
        timer.restart();
        // The item has no add-ons, and its configurator is submitted untouched; the dereference
        // relies on submit() yielding a line for such an item.
        screen->model().addCartLine(*ItemConfiguratorState(item).submit());
        screen->repaint();
        adds.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf("walk-in screen, 5,000 items in 40 categories (medians of 9)\n");
    std::printf("  first display:            %8.1f ms (target 300)\n", firstDisplay);
    std::printf("  search keystroke:         %8.2f ms (target 16)\n", walkInBenchMedian(keystrokes));
    std::printf("  category chip change:     %8.2f ms (target 16)\n", walkInBenchMedian(chips));
    std::printf("  adding a line:            %8.2f ms (target 16)\n", walkInBenchMedian(adds));
    std::printf("  memory over the empty:    %8.1f MB (target 60)\n", (after - before) / 1024.0);
    benchLine("first_display_5000_items", firstDisplay, "ms", 300);
    benchLine("search_keystroke", walkInBenchMedian(keystrokes), "ms", 16);
    benchLine("category_chip_change", walkInBenchMedian(chips), "ms", 16);
    benchLine("adding_a_line", walkInBenchMedian(adds), "ms", 16);
    benchLine("memory_over_empty", (after - before) / 1024.0, "MB", 60);
    // The screen has no parent, so it is deleted by hand, and while the appearance service is
    // still set, in case its teardown uses it.
    delete screen;
    AdminAppearanceService::setInstance(nullptr);
    return 0;
}
