// How long the menu screen takes with 5,000 items in 40 categories with subcategories, the
// catalog already in memory: its first display (merge, sort, group, model, first paint), a
// search keystroke and a status filter change (rank, regroup, update, repaint), a switch's
// saving mark repainted, and the memory the filled screen takes over the empty one.

#include "bench_support.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"

#include "api/api_handler.h"
#include "screen_models/edit_menu/menu_list_model.h"
#include "screens/edit_menu/menu_list_view.h"
#include "screens/edit_menu_screen.h"
#include "services/admin_appearance_service.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>

namespace {

// Makes an id in UUID form that is unique per kind and number: the kind goes into the first group
// in hex, the number into the last one in decimal. Kind 3 and n 42 give
// 5e000003-0000-4000-8000-000000000042. Categories use kind 1, subcategories 2 and items 3, so
// equal numbers of different kinds do not clash.
QString menuBenchId(int kind, int n)
{
    return QStringLiteral("%1-0000-4000-8000-%2").arg(0x5e000000 + kind, 8, 16, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
}

// Feeds the screen from memory in place of the server. The arguments are ignored, so any branch,
// filter or refresh flag gets the same data, and no method waits on anything, which keeps network
// time out of the figures.
class MenuBenchSource : public EditMenuCatalogSource
{
public:
    QCoro::Task<QList<bj::object>> fetchItems(QString, std::optional<QString>, std::optional<QString>, bool, Preview) override
    {
        QList<bj::object> maps;
        for (int i = 0; i < 5000; ++i) {
            // Items are dealt round the 40 categories, 125 to each, with positions 0 to 124. Two
            // of three items get a subcategory and the third has none: item 43 is in category 3
            // and subcategory 3 * 2 + 1 = 7, while item 41 has 41 % 3 = 2 and gets null.
            const int c = i % 40;
            maps.append(bj::object{{"id", jstr(menuBenchId(3, i))},
                                   {"name", jstr(QStringLiteral("Dish %1 karahi").arg(i))},
                                   {"description", jstr(QStringLiteral("Freshly made with spice blend %1.").arg(i % 97))},
                                   {"categoryId", jstr(menuBenchId(1, c))},
                                   {"subcategoryId", i % 3 == 2 ? bj::value(nullptr) : bj::value(jstr(menuBenchId(2, c * 2 + i % 3)))},
                                   {"price", 100 + i % 900},
                                   {"discountPercent", i % 11 == 0 ? 10 : 0},
                                   {"isAvailable", i % 13 != 0},
                                   {"categoryOrderPosition", i / 40}});
        }
        co_return maps;
    }
    QCoro::Task<QList<bj::object>> fetchCategories(QString, std::optional<QString>, bool) override
    {
        QList<bj::object> maps;
        for (int c = 0; c < 40; ++c) {
            bj::array subcategories;
            // Uses the same c * 2 + s numbering as the items, so each subcategory id that an item
            // names exists here under that item's category. Changing one formula without the other
            // would leave items pointing at the wrong group.
            for (int s = 0; s < 2; ++s)
                subcategories.push_back(bj::object{{"id", jstr(menuBenchId(2, c * 2 + s))},
                                                   {"name", s ? "Specials" : "Classics"},
                                                   {"displayOrder", s + 1},
                                                   {"isActive", true}});
            maps.append(bj::object{{"id", jstr(menuBenchId(1, c))},
                                   {"name", jstr(QStringLiteral("Kitchen %1").arg(c + 1))},
                                   {"displayOrder", c + 1},
                                   {"subcategories", subcategories}});
        }
        co_return maps;
    }
    QCoro::Task<FeaturedContentType> featuredContentType() override { co_return FeaturedContentType::items; }
};

// Resident memory of this process in kB, read from the Linux proc file. Returns 0 if the file
// cannot be opened or has no such line, so a difference of two readings means something only when
// both succeeded.
long menuBenchRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line looks like "VmRSS:   123456 kB". Cutting the six characters of the label and
        // trimming the padding leaves the number as the first word.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Sorts its own copy, so the caller's list stays in run order. The lists passed here have nine
// runs, which makes index 4 the true middle.
double menuBenchMedian(QList<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.at(runs.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is made, so this has to come first.
    // The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Without animations a repaint shows the final state at once, and no transition spreads its
    // work over later frames that the timer would miss.
    AppMotion::setAnimationsEnabled(false);
    FakeBackend backend;
    if (!backend.start())
        return 1;
    backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    // Requests go to the local backend from here on, so this comes before the session and the
    // screen that may send them.
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    service_test::ServiceSession session;
    // Works on the session's preferences, so it is declared after the session and is destroyed
    // before it.
    AdminAppearanceService appearance(&session.prefs);
    AdminAppearanceService::setInstance(&appearance);
    session.signIn();
    BranchService::instance().setSelectedBranchIdForApi(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"));

    // The catalog warm: the items are made before the clock starts.
    auto source = std::make_shared<MenuBenchSource>();
    runTask(source->fetchItems({}, {}, {}, false, {}));
    // Read once the application, session and services are up, so the later difference holds the
    // screen and its data but not them.
    const long before = menuBenchRssKb();
    QElapsedTimer timer;
    timer.start();
    auto *screen = new EditMenuScreen(source);
    screen->resize(1440, 900);
    screen->show();
    // Turns the event loop until the load has ended and the list has rows, since the first alone
    // does not show that the rows are in. There is no time limit: the loop goes on until both
    // hold.
    while (screen->model().loading() || screen->listView()->listModel()->rowCount() == 0)
        QCoreApplication::processEvents();
    // repaint() paints before it returns, whereas update() would only queue the paint and leave it
    // out of the measured time.
    screen->repaint();
    const double firstDisplay = timer.nsecsElapsed() / 1e6;
    const long after = menuBenchRssKb();

    // Found by object name, so the name must match the one the screen gives its field. The result
    // is used without a null test.
    auto *search = screen->findChild<QLineEdit *>(QStringLiteral("edit-menu-search"));
    QList<double> keystrokes;
    const QString query = QStringLiteral("dish 12 karahi");
    for (int run = 0; run < 9; ++run) {
        // Emptying the field and handling what follows happens before the timer restarts, so each
        // run begins from the unfiltered list and measures one change of text.
        search->clear();
        QCoreApplication::processEvents();
        timer.restart();
        // The query grows by one character per run, from "dish" in run 0, which all the names
        // contain, to "dish 12 kara" in run 8. This covers both broad and narrow results.
        search->setText(query.left(4 + run));
        screen->repaint();
        keystrokes.append(timer.nsecsElapsed() / 1e6);
    }
    search->clear();
    QList<double> filters;
    // The "all" key stands between the two status keys so that each run really changes the filter,
    // also when the index wraps from the fourth key to the first. Two equal keys in a row would
    // time a call that has nothing to change.
    const QStringList keys{menulist::statusAvailable, menulist::allKey, menulist::statusUnavailable, menulist::allKey};
    for (int run = 0; run < 9; ++run) {
        timer.restart();
        screen->model().setStatusFilter(keys.at(run % keys.size()));
        screen->repaint();
        filters.append(timer.nsecsElapsed() / 1e6);
    }
    // Nine runs end on index 8 % 4 = 0, the available filter. Going back to all and handling the
    // events gives the next measurement the full list and leaves no pending work in it.
    screen->model().setStatusFilter(menulist::allKey);
    QCoreApplication::processEvents();
    // A saving mark: only the item's row changes.
    QList<double> marks;
    MenuListModel *rows = screen->listView()->listModel();
    for (int run = 0; run < 9; ++run) {
        // Fetched anew in each run, as a pointer into the model should not be kept across a change
        // to it. Row 3 has to be an item's row, because the pointer is used unchecked.
        const MenuItemAdmin *item = rows->itemAt(3);
        timer.restart();
        // Flips the same item each time, so each run has a changed row to show.
        screen->model().toggleItemSelection(item->id);
        screen->listView()->viewport()->repaint();
        marks.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf("menu screen, 5,000 items in 40 categories with subcategories (medians of 9)\n");
    std::printf("  first display:            %8.1f ms (target 300)\n", firstDisplay);
    std::printf("  search keystroke:         %8.2f ms (target 16)\n", menuBenchMedian(keystrokes));
    std::printf("  status filter change:     %8.2f ms (target 16)\n", menuBenchMedian(filters));
    std::printf("  saving mark repaint:      %8.2f ms (target 2)\n", menuBenchMedian(marks));
    // The readings are in kB, so dividing by 1024 gives MB: a difference of 61,440 kB prints as
    // 60.0.
    std::printf("  memory over the empty:    %8.1f MB (target 60)\n", (after - before) / 1024.0);
    benchLine("first_display_5000_items", firstDisplay, "ms", 300);
    benchLine("search_keystroke", menuBenchMedian(keystrokes), "ms", 16);
    benchLine("status_filter_change", menuBenchMedian(filters), "ms", 16);
    benchLine("saving_mark_repaint", menuBenchMedian(marks), "ms", 2);
    benchLine("memory_over_empty", (after - before) / 1024.0, "MB", 60);
    // The screen has no parent, so it is deleted by hand, while the appearance service, the
    // session and the backend are still there for its destructor.
    delete screen;
    AdminAppearanceService::setInstance(nullptr);
    return 0;
}
