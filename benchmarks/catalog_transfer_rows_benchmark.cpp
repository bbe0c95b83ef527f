// How the catalog transfer page's content list copes with a 5,000-item source: the list shown
// after the rows arrive, one search keystroke (rank, model reset, repaint), and the memory the
// filled page takes over the empty one.

#include "bench_support.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"

#include "api/api_handler.h"
#include "screens/catalog_transfers_screen.h"
#include "services/admin_appearance_service.h"
#include "services/catalog_transfer_service.h"
#include "theme/app_motion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>

namespace {

// Walks the transfer page through the steps a user takes, with a local fake server answering: wait
// for the wizard, choose a destination brand, then choose the source brand whose 5,000 items fill
// the list. Only the last step is timed, once, and the process's resident memory is read just
// before and after it. Nine searches on the filled list follow, and their median is reported. The
// destination has to be chosen before the first memory reading so that its cost stays out of both
// figures.
const QString kRowsBrandA = QStringLiteral("00000000-0000-4000-8000-00000000000a");
const QString kRowsBrandB = QStringLiteral("00000000-0000-4000-8000-00000000000b");
const QString kRowsCategory = QStringLiteral("00000000-0000-4000-8000-000000000c01");

// Returns the resident set size in kB from the line that starts with VmRSS; "VmRSS:  81234 kB"
// gives 81234. Where /proc/self/status cannot be opened or has no such line the result is 0, so
// the difference main prints is then 0 as well.
long rowsBenchRssKb()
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

// Sorts a copy and takes the middle one, index 4 of the nine runs; an empty list is not allowed.
double rowsBenchMedian(QList<double> runs)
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
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    service_test::ServiceSession session;
    AdminAppearanceService appearance(&session.prefs);
    // The service is registered as a plain pointer to a local object, so main has to unregister it
    // before the object goes out of scope.
    AdminAppearanceService::setInstance(&appearance);
    session.signIn();
    backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"uiType":{"code":"MULTI_BRAND"}})"));
    // Two brands are needed because the rows are copied from one to the other: A is the source and
    // B the destination.
    backend.on("GET", "/api/v1/menu/brands",
               FakeBackend::json(200, QStringLiteral(R"({"brands":[{"id":"%1","name":"Karachi Kitchen"},{"id":"%2","name":"Grill House"}]})").arg(kRowsBrandA, kRowsBrandB).toUtf8()));
    backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, R"({"content":[],"last":true})"));
    backend.on("GET", "/api/v1/menu/categories",
               FakeBackend::json(200, QStringLiteral(R"({"categories":[{"id":"%1","name":"Curries"}]})").arg(kRowsCategory).toUtf8()));
    backend.on("GET", "/api/v1/menu/categories/" + kRowsCategory.toUtf8() + "/subcategories",
               FakeBackend::json(200, R"({"subcategories":[]})"));
    // The remainders make descriptions and categories repeat while names stay unique: item 100 is
    // "Dish 100 karahi" with spice blend 3 and Category 20. Each of the 40 category names occurs
    // on 125 items.
    QByteArray rows;
    for (int i = 0; i < 5000; ++i)
        rows += (i ? "," : "")
            + QStringLiteral(R"({"id":"item-%1","name":"Dish %1 karahi","description":"Slow cooked with spice blend %2","categoryName":"Category %3"})")
                  .arg(i)
                  .arg(i % 97)
                  .arg(i % 40)
                  .toUtf8();
    // All 5,000 items travel in one reply that marks itself as the last page.
    backend.on("GET", "/api/v1/menu/items", FakeBackend::json(200, "{\"content\":[" + rows + "],\"last\":true}"));

    CatalogTransferService service;
    auto *screen = new CatalogTransfersScreen(&service);
    screen->resize(1300, 900);
    screen->show();
    // Events have to be processed for the replies to reach the model, and the loop ends only when
    // the model has moved on to the wizard.
    while (screen->model()->view() != CatalogTransfersModel::View::wizard)
        QCoreApplication::processEvents();
    runTask(screen->model()->changeDestination(kRowsBrandB));
    QCoreApplication::processEvents();
    const long before = rowsBenchRssKb();
    QElapsedTimer timer;
    timer.start();
    runTask(screen->model()->changeSource(kRowsBrandA));
    // Waits for all 5,000 rows and for the list to be visible, so neither a partly filled list nor
    // a hidden one stops the clock.
    while (screen->rowsView()->model()->rowCount() < 5000 || !screen->rowsView()->isVisible())
        QCoreApplication::processEvents();
    screen->repaint();
    const double shown = timer.nsecsElapsed() / 1e6;
    // Read after the paint, so memory taken while drawing the rows is included.
    const long after = rowsBenchRssKb();

    auto *search = screen->findChild<QLineEdit *>(QStringLiteral("catalog-transfers-search"));
    const QString query = QStringLiteral("dish 12 karahi");
    QList<double> keystrokes;
    for (int run = 0; run < 9; ++run) {
        // Each run starts from the cleared field and its full list, and the clearing happens
        // before the timer restarts. The timed step is therefore always one change from no search
        // to a query.
        search->clear();
        QCoreApplication::processEvents();
        timer.restart();
        // The query grows by one character per run, from "dish" in the first to "dish 12 kara" in
        // the ninth.
        search->setText(query.left(4 + run));
        QCoreApplication::processEvents();
        screen->repaint();
        keystrokes.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf("catalog transfer rows, 5,000 items (medians of 9)\n");
    std::printf("  list shown (incl. loopback):  %8.1f ms (target 150)\n", shown);
    std::printf("  search keystroke:             %8.2f ms (target 16)\n", rowsBenchMedian(keystrokes));
    std::printf("  memory over the empty page:   %8.1f MB (target 30)\n", (after - before) / 1024.0);
    benchLine("list_shown_5000_items", shown, "ms", 150);
    benchLine("search_keystroke", rowsBenchMedian(keystrokes), "ms", 16);
    benchLine("memory_over_empty_page", (after - before) / 1024.0, "MB", 30);
    // The page has no parent and holds a pointer to the local transfer service, so it is deleted
    // by hand while that service and the registered appearance service are still there.
    delete screen;
    AdminAppearanceService::setInstance(nullptr);
    return 0;
}
