// How long the walk-in offline queue takes on the real SQLite store with 1,000 orders queued:
// one durable append (the list read, the body added and the whole list written and synced
// before the order may leave), and a replay's matching of a 1,000-result answer with its
// write-back (half the bodies accepted and dropped, the rest written back).

#include "bench_support.h"
#include "support/coro_test.h"

#include "platform/preferences_store.h"
#include "screen_models/walk_in/walk_in_order_queue.h"
#include "utils/json/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Measures the walk-in queue on an SQLite file in a temporary directory. Each of 15 runs seeds the
// store with the same 1,000 bodies and times one append, then seeds it again and times the
// matching of a prepared answer together with the settling of the accepted orders. Seeding and
// building the answer stay outside the timers. A run whose count of staying orders is wrong ends
// the program with 1 before any result is printed.
constexpr int kQueued = 1000;

// The reference ends in n padded to five digits, 00042 for 42, so the queued bodies and the
// appended ones, numbered from 1000, all differ. Item ids wrap at 400: body 399 holds item-399,
// item-0 and item-1.
bj::object walkInBenchBody(int n)
{
    bj::array items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(bj::object{{"itemId", jstr(QStringLiteral("item-%1").arg((n + i) % 400))},
                                   {"quantity", 1 + i},
                                   {"variationId", jstr(QStringLiteral("size-%1").arg(i))},
                                   {"addOnModifierIds", bj::array{jstr(QStringLiteral("dip-%1").arg(n % 7))}},
                                   {"redemptionType", "REGULAR"}});
    }
    return bj::object{{"branchId", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
                      {"orderType", "DINE_IN"},
                      {"sourceOrderRef", jstr(QStringLiteral("POS-7c9e6679-17974134000%1").arg(n, 5, 10, QLatin1Char('0')))},
                      {"sourceDeviceId", "ADMIN-APP"},
                      {"placedAt", "2026-12-16T09:30:00.000123Z"},
                      {"placedOffline", true},
                      {"paymentMethod", "CASH"},
                      {"tableLabel", jstr(QStringLiteral("T%1").arg(n % 30))},
                      {"guestCount", 2},
                      {"notes", "No onions in the raita, please"},
                      {"customerPhone", nullptr},
                      {"customerAddressLine", nullptr},
                      {"items", std::move(items)}};
}

// Writes the whole list as JSON text straight under the queue's own storage key instead of
// appending body by body, replacing whatever the run before left there.
void walkInBenchSeed(PreferencesStore &store, const QList<bj::object> &bodies)
{
    bj::array list;
    for (const bj::object &body : bodies)
        list.push_back(body);
    runTaskVoid(store.setString(walkin::WalkInOrderQueue::storageKey, QString::fromUtf8(writeJson(list))));
}

// Sorts its own copy; 15 runs give index 7, the middle value.
double walkInBenchMedian(QList<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.at(runs.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SqlitePreferencesStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
    walkin::WalkInOrderQueue &queue = walkin::WalkInOrderQueue::instance();
    // The queue is a single shared instance, while the store is local to main(), so the store is
    // taken away again before main() ends.
    queue.setStore(&store);
    QList<bj::object> bodies;
    for (int n = 0; n < kQueued; ++n)
        bodies.append(walkInBenchBody(n));

    QList<double> appends;
    QList<double> replays;
    for (int run = 0; run < 15; ++run) {
        // Without a new seed each run would append to what the previous one left, and the times
        // would not be for the same queue length.
        walkInBenchSeed(store, bodies);
        QElapsedTimer timer;
        timer.start();
        runTaskVoid(queue.append(walkInBenchBody(kQueued + run)));
        appends.append(timer.nsecsElapsed() / 1e6);

        // The append above left one more order in the store, so the list is put back to the 1,000
        // that the answer covers.
        walkInBenchSeed(store, bodies);
        bj::array results;
        for (int n = 0; n < kQueued; ++n) {
            // Each result repeats its body's reference. Odd numbers are created and even ones
            // fail, so 500 of each.
            results.push_back(bj::object{{"sourceOrderRef", bodies.at(n).at("sourceOrderRef")},
                                         {"status", n % 2 ? "CREATED" : "FAILED"},
                                         {"message", n % 2 ? "" : "Item unavailable"}});
        }
        const bj::object answer{{"results", std::move(results)}};
        timer.restart();
        // Matching works on the bodies in memory, which equal the seeded list; only settle() goes
        // to the store.
        const walkin::WalkInReplayOutcome outcome = walkin::matchReplayResults(bodies, answer);
        runTaskVoid(queue.settle(outcome.accepted, {}));
        replays.append(timer.nsecsElapsed() / 1e6);
        // The 500 failed orders must stay queued; any other count means the matching went wrong
        // and its time says nothing.
        if (outcome.staying != kQueued / 2)
            return 1;
    }
    std::printf("walk-in queue, %d bodies queued, SQLite store (median of 15)\n", kQueued);
    std::printf("  durable append:                 %7.2f ms (target 50)\n", walkInBenchMedian(appends));
    std::printf("  replay matching and write-back: %7.2f ms (target 100)\n", walkInBenchMedian(replays));
    benchLine("durable_append", walkInBenchMedian(appends), "ms", 50);
    benchLine("replay_and_write_back", walkInBenchMedian(replays), "ms", 100);
    queue.setStore(nullptr);
    return 0;
}
