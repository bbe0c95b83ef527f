// The menu catalog cache with 5,000 items: serving a held list, restoring a cache file after a
// restart, and one delta pass of 50 changed items (merge, change test, file text). Times are
// wall time on the GUI thread, and for the delta pass also the GUI thread's own CPU time (the
// file is written and flushed on a worker).

#include "bench_support.h"
#include "catalog_test_support.h"
#include "support/coro_test.h"

#include "platform/fake_clock.h"
#include "services/admin_menu_catalog_persistence.h"
#include "services/admin_menu_catalog_store.h"
#include "services/menu_cache/menu_cache_backend_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace catalog_test;
using namespace std::chrono;

namespace {

constexpr int kItems = 5000;
constexpr int kChanged = 50;

// Builds one item of the catalog, with every field derived from i so that runs are repeatable. For
// i = 13 the Half price is 463, the Full price 863, isAvailable is false and the category is
// cat-13. Only version changes between two builds of the same i: it ends up in the seconds of
// updatedAt, modulo 60, so versions 0 to 59 each give a different record.
bj::object benchItem(int i, int version)
{
    const QByteArray extra = QStringLiteral(R"("name":"Chicken Karahi %1","description":"Slow-cooked in a wok with tomatoes, ginger and green chillies.","price":%2,"discountPercent":%3,"isActive":true,"isAvailable":%4,"isFeatured":false,"brandId":"6f1d2a3b-4c5d-4e6f-8a7b-100000000001","categoryId":"cat-%5","categoryName":"Curries","subcategoryId":"sub-%6","displayOrder":%1,"itemType":"FOOD","imageUrl":"https://cdn.example/menu/%1.png?sig=abc","imageUpdatedAt":"2024-01-01T00:00:00Z","createdAt":"2023-12-01T00:00:00Z","updatedAt":"2023-12-31T00:00:%7Z","variations":[{"name":"Half","price":%2},{"name":"Full","price":%8}])")
                                 .arg(i)
                                 .arg(450 + i % 900)
                                 .arg(i % 7 == 0 ? 10 : 0)
                                 .arg(i % 13 ? QStringLiteral("true") : QStringLiteral("false"))
                                 .arg(i % 40)
                                 .arg(i % 120)
                                 .arg(version % 60, 2, 10, QLatin1Char('0'))
                                 .arg(850 + i % 900)
                                 .toUtf8();
    // The id is padded to five digits, so item 42 is item-00042. A later version of an item has
    // the same id and therefore counts as a change to it, not as a new item.
    return item(QStringLiteral("item-%1").arg(i, 5, 10, QLatin1Char('0')), extra);
}

// Takes the list by value, so sorting leaves the caller's run order alone. With an even count it
// returns the upper of the two middle values: for 30 runs that is index 15, the 16th smallest. The
// list must not be empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// `target` 0: no target, the figure is only shown.
void report(const char *name, const char *what, const QList<double> &times, double target)
{
    if (target > 0)
        benchLine(name, median(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

// CPU time used by the calling thread alone, in milliseconds. Time spent waiting and the work of
// other threads do not count, so the difference of two readings has to be taken on the same
// thread. 2 s and 500,000,000 ns give 2500.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// One store together with the folder and the scripted fetch it works on. Members are destroyed in
// reverse order, so the store goes before the fetch whose function it was given and before the
// folder its files are in; keep the store declared after both.
struct Bench {
    QTemporaryDir root;
    ScriptedFetch fetch;
    std::unique_ptr<AdminMenuCatalogStore> store;
    AdminMenuScope scope = testScope();

    // Has to run before load(), which uses the store without a null test. The restart runs in main
    // do not call it: they build their store over another Bench's folder.
    void open()
    {
        auto backend = std::make_shared<FileMenuCacheBackend>(QStringLiteral("items"), root.path());
        store = std::make_unique<AdminMenuCatalogStore>(
            fetch.function(), [](const AdminMenuScope &) {}, std::make_shared<AdminMenuCatalogPersistence>(backend),
            [](std::exception_ptr) {}, [](std::exception_ptr) { return false; });
    }
    // Runs the load coroutine to its end and returns the list, so a caller can time it like a
    // plain call. With force set the store is told to refresh, and main scripts the fetch's answer
    // before each such call.
    QList<bj::object> load(bool force = false)
    {
        AdminMenuLoadOptions options;
        options.forceRefresh = force;
        return runTask(store->load(scope, QStringLiteral("token"), options), 60000);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Points QStandardPaths at its test locations, so a run does not touch the user's own settings
    // and caches.
    QStandardPaths::setTestModeEnabled(true);
    FakeClock clock;
    // The clock is installed before any store exists. It is a local of main, so the pointer has to
    // be cleared again before main returns.
    Clock::setInstance(&clock);

    QList<bj::object> all;
    all.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
        all.append(benchItem(i, 0));

    Bench bench;
    bench.open();
    // The answer is scripted before the load that asks for it. This first pass fills the store in
    // memory with all 5,000 items, which the served loads and the delta passes then build on.
    bench.fetch.answer(sync(all, false, QStringLiteral("2024-01-01T00:00:00Z")));
    bench.load();

    QList<double> served;
    // No fetch answer is scripted for these loads: the list has to come from what the store
    // already holds.
    for (int run = 0; run < 30; ++run) {
        QElapsedTimer t;
        t.start();
        const QList<bj::object> list = bench.load();
        served.append(double(t.nsecsElapsed()) / 1e6);
        // A short list ends the program, so a fast but incomplete answer is not reported as a good
        // time.
        if (list.size() != kItems)
            qFatal("served %lld items", static_cast<long long>(list.size()));
    }
    // GUI-thread work of a screen's load or a background pass stays within a frame; a restart's
    // restore within the time of a page's first cards.
    report("served_load_5000_items", "served load of 5,000 items", served, 16);

    QList<double> deltaWall;
    QList<double> deltaCpu;
    for (int run = 0; run < 15; ++run) {
        // Fake time moves on by one second per pass, in step with the answer's own timestamp,
        // which is 00:00:01 for run 0 and 00:00:15 for run 14.
        clock.advance(1s);
        QList<bj::object> changed;
        // Spreads the changes over the catalog. Run 14 starts at item 1358 and its last index is
        // 1358 + 49 * 89 = 5719, which wraps to 719. As 89 shares no factor with 5,000, the 50
        // indices of a pass are all different. Version run + 1 differs from the 0 of the first
        // fill and from earlier passes, so each item really has new content.
        for (int i = 0; i < kChanged; ++i)
            changed.append(benchItem((run * 97 + i * 89) % kItems, run + 1));
        bench.fetch.answer(sync(changed, false, QStringLiteral("2024-01-01T00:00:%1Z").arg(run + 1, 2, 10, QLatin1Char('0'))));
        // Read before the wall timer starts and again after the wall time is taken, so the items
        // of the pass are already built and do not count in either figure.
        const double cpu = threadCpuMs();
        QElapsedTimer t;
        t.start();
        bench.load(true);
        deltaWall.append(double(t.nsecsElapsed()) / 1e6);
        deltaCpu.append(threadCpuMs() - cpu);
    }
    report("delta_pass_wall", "delta pass of 50 changed items, wall incl. flushed write", deltaWall, 0);
    report("delta_pass_gui_cpu", "delta pass of 50 changed items, GUI thread CPU", deltaCpu, 16);

    QList<double> restored;
    for (int run = 0; run < 10; ++run) {
        // A new Bench has an empty store and a fetch script of its own, as after a restart. Its
        // own folder stays unused, because the backend below is opened on the first one's folder.
        Bench again;
        // The same scope, so the fresh store asks for the catalog that the first store saved.
        again.scope = bench.scope;
        // The same folder: a fresh store reads the file the first one wrote.
        auto backend = std::make_shared<FileMenuCacheBackend>(QStringLiteral("items"), bench.root.path());
        auto gate = again.fetch.answerLater(sync({}, false)); // the background refresh never answers
        again.store = std::make_unique<AdminMenuCatalogStore>(
            again.fetch.function(), [](const AdminMenuScope &) {}, std::make_shared<AdminMenuCatalogPersistence>(backend),
            [](std::exception_ptr) {}, [](std::exception_ptr) { return false; });
        // Started after the store is built, so the time covers the load alone: reading the file
        // and turning it back into 5,000 items.
        QElapsedTimer t;
        t.start();
        const QList<bj::object> list = again.load();
        restored.append(double(t.nsecsElapsed()) / 1e6);
        // The delta passes changed items under ids that were already there, so the file must still
        // give exactly 5,000.
        if (list.size() != kItems)
            qFatal("restored %lld items", static_cast<long long>(list.size()));
        // The refresh is still waiting for its answer here. It is interrupted while the store and
        // the fetch are both alive, before the end of the round destroys them.
        again.store->interruptPendingRequests();
    }
    report("restore_cache_file_5000_items", "restoring a cache file of 5,000 items", restored, 100);

    // The installed pointer refers to main's local clock and must not outlive it.
    Clock::setInstance(nullptr);
    return 0;
}
