// How long the offline stock queue takes on the real SQLite store with 1,000 writes queued: one
// durable journal write (the whole queue written and synced before the write may leave), and a
// replay's write-back after each batch of 100 (sent to a loopback back end, answered, the queue
// rebuilt and written whole), measured per batch.

#include "bench_support.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"

#include "api/api_handler.h"
#include "platform/preferences_store.h"
#include "services/inventory_sync_service.h"
#include "utils/json/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// The 15 timed journal writes come on top of these, which is why the replay starts from 1,015.
constexpr int kQueued = 1000;
const QString kBenchTenant = QStringLiteral("t1");

// Builds a stock movement with three lines, their ids ending in 00, 01 and 02. Only the mutation
// id differs between envelopes, so the queued writes are all of nearly the same size.
bj::object benchEnvelope(const QString &id)
{
    bj::array lines;
    for (int i = 0; i < 3; ++i) {
        bj::object line;
        line["ingredientId"] = jstr(QStringLiteral("c1d2e3f4-0a1b-4c2d-9e3f-4000000000%1").arg(i, 2, 10, QLatin1Char('0')));
        line["quantity"] = 2.5;
        line["unit"] = "GRAM";
        line["expectedVersion"] = 7;
        lines.push_back(std::move(line));
    }
    bj::object envelope;
    envelope["clientMutationId"] = jstr(id);
    envelope["type"] = "MOVEMENT";
    envelope["branchId"] = "7a2e3b4c-5d6e-4f70-9b8c-200000000001";
    envelope["movementType"] = "WASTE";
    envelope["reason"] = "Expired during daily inspection";
    envelope["occurredAt"] = "2026-12-16T09:00:00.000Z";
    envelope["movementLines"] = std::move(lines);
    return envelope;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Being over budget adds a note to the printed line and nothing more; the exit code stays 0. A
// median equal to the budget still passes.
void report(const char *name, const char *what, const QList<double> &times, double budgetMs)
{
    const double m = median(times);
    benchLine(name, m, "ms", budgetMs);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld, budget %.0f ms%s\n", what, m,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()), budgetMs, m > budgetMs ? "  OVER BUDGET" : "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Declared after the directory and so destroyed before it: the database is closed before its
    // folder is deleted.
    SqlitePreferencesStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
    InventorySyncService &sync = InventorySyncService::instance();
    sync.setStore(&store);

    // 1,000 queued writes, stored the way the service stores them.
    bj::array stored;
    for (int i = 0; i < kQueued; ++i) {
        InventoryQueuedMutation write;
        write.tenantId = kBenchTenant;
        write.payload = benchEnvelope(QStringLiteral("queued-%1").arg(i));
        write.queuedAt = QDateTime::currentDateTimeUtc();
        stored.push_back(write.toJson());
    }
    // The queue is put straight into the store under the service's own key, in one write, and
    // load() then takes it up. Journaling 1,000 writes one by one would rewrite the growing queue
    // each time. The load must wait for the store to finish.
    runTaskVoid(store.setString(QString::fromLatin1(InventorySyncService::queueKey), QString::fromUtf8(writeJson(stored))));
    runTaskVoid(sync.load());

    QList<double> journal;
    for (int i = 0; i < 15; ++i) {
        const QString id = InventorySyncService::newMutationId();
        QElapsedTimer timer;
        timer.start();
        runTaskVoid(sync.journal(benchEnvelope(id), kBenchTenant));
        journal.append(timer.nsecsElapsed() / 1e6);
        // Called after the time is taken, so the figure covers building one envelope and the
        // awaited journal write.
        sync.release(id, kBenchTenant);
    }
    report("durable_journal_write", "durable journal write, 1,000 queued", journal, 50);

    FakeBackend backend;
    backend.start();
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    // Answers each mutation sent with its own id and the status APPLIED, so the service can match
    // results to queued writes. The ids are read from the request, so a batch of any size is
    // answered in full.
    backend.onRequest("POST", "/api/v1/admin/inventory/sync/mutations", [](const FakeBackend::RecordedRequest &request) {
        bj::array results;
        const std::optional<bj::value> body = parseJson(request.body);
        for (const bj::value &m : body->as_object().at("mutations").as_array())
            results.push_back(bj::object{{"clientMutationId", m.as_object().at("clientMutationId")}, {"status", "APPLIED"}});
        bj::object out;
        out["results"] = std::move(results);
        return FakeBackend::json(200, writeJson(out));
    });
    QList<double> batches;
    // The service is a singleton that outlives main's locals. Tying the connection to this object
    // ends it before the captured list is gone.
    QObject context;
    QElapsedTimer sinceLast;
    QObject::connect(&sync, &InventorySyncService::changed, &context, [&] {
        // A batch is the time between two change signals during a flush. The first signal finds
        // the timer invalid and only starts it, so the stretch before it isn't recorded.
        if (sync.isFlushing() && sinceLast.isValid())
            batches.append(sinceLast.nsecsElapsed() / 1e6);
        sinceLast.start();
    });
    sinceLast.invalidate();
    // With 1,015 writes queued, batches of 100 make ten full ones and a last one of 15.
    const InventorySyncReport done = runTask(sync.flush(100, kBenchTenant, QStringLiteral("token")), 120000);
    // Writes left behind would mean that the batch times cover only part of the queue, so the
    // counts are printed.
    if (sync.pendingCount(kBenchTenant) != 0)
        std::printf("unexpected: %lld applied, %d left\n", static_cast<long long>(done.applied),
                    sync.pendingCount(kBenchTenant));
    report("replay_batch_100", "replay batch of 100 sent, answered and written back, from 1,015 queued", batches, 100);
    // The service would otherwise keep a pointer to a store that is destroyed when main returns.
    sync.setStore(nullptr);
    return 0;
}
