#include "support/child_process.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "api/admin_api_core.h"
#include "platform/preferences_store.h"
#include "services/inventory_sync_service.h"
#include "utils/json/json.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kKillTenant = QStringLiteral("t-kill");
const QString kKillBranch = QStringLiteral("b1");
const QByteArray kKillMovements = "/api/v1/admin/inventory/branches/b1/movements";
const QByteArray kKillReplay = "/api/v1/admin/inventory/sync/mutations";

bj::object killEnvelope(const QString &id, int n)
{
    bj::object line;
    line["ingredientId"] = jstr(QStringLiteral("i%1").arg(n % 5));
    line["quantity"] = 1.0 + n;
    line["unit"] = "GRAM";
    line["expectedVersion"] = n;
    bj::object envelope;
    envelope["clientMutationId"] = jstr(id);
    envelope["type"] = "MOVEMENT";
    envelope["branchId"] = jstr(kKillBranch);
    envelope["movementType"] = "RECEIPT";
    envelope["reason"] = "Weekly supplier delivery";
    envelope["occurredAt"] = jstr(QStringLiteral("2026-12-16T09:00:%1.000Z").arg(n % 60, 2, 10, QLatin1Char('0')));
    envelope["movementLines"] = bj::array{line};
    return envelope;
}

} // namespace

// The child: the sync service headless on a SQLite file against the parent's fake back end.
// It replays what is queued, then records KORVELIN_KILL_WRITES stock writes the way the stock
// dialogs do (journal, then send or leave queued), then replays again; every step is a line.
class InventoryKillChild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void run();
};

void InventoryKillChild::run()
{
    const QString file = qEnvironmentVariable("KORVELIN_KILL_STORE");
    if (file.isEmpty())
        QSKIP("runs only as the kill test's child");
    SqlitePreferencesStore store(file);
    QVERIFY(store.isOpen());
    ApiHandler::setBaseUrlForTesting(QUrl(qEnvironmentVariable("KORVELIN_KILL_URL")));
    InventorySyncService &sync = InventorySyncService::instance();
    sync.setStore(&store);
    const QString token = QStringLiteral("kill-token");

    runTaskVoid(sync.load());
    childLine(QStringLiteral("DEVICE ") + runTask(sync.deviceId()));
    try {
        const InventorySyncReport report = runTask(sync.flush(3, kKillTenant, token), 60000);
        childLine(QStringLiteral("REPLAYED %1 %2").arg(report.applied).arg(report.failed));
    } catch (const std::exception &e) {
        childLine(QStringLiteral("REPLAY-FAILED ") + QString::fromUtf8(e.what()));
    }
    const int writes = qEnvironmentVariableIntValue("KORVELIN_KILL_WRITES");
    for (int n = 0; n < writes; ++n) {
        const QString id = InventorySyncService::newMutationId();
        childLine(QStringLiteral("JOURNALING ") + id);
        runTaskVoid(sync.journal(killEnvelope(id, n), kKillTenant));
        childLine(QStringLiteral("DURABLE ") + id);
        const InventorySyncService::StockWriteOutcome outcome = runTask(sync.sendStockWrite(id, kKillTenant, token), 90000);
        childLine((outcome == InventorySyncService::StockWriteOutcome::sent ? QStringLiteral("SENT ")
                                                                            : QStringLiteral("QUEUED "))
                  + id);
    }
    try {
        runTask(sync.flush(3, kKillTenant, token), 60000);
    } catch (const std::exception &) {
    }
    childLine(QStringLiteral("PENDING %1").arg(sync.pendingCount(kKillTenant)));
    childLine(QStringLiteral("DONE"));
    sync.setStore(nullptr);
}

// Not a CTest entry of its own: the kill test starts it.
static const ::testing_support::TestRegistrar inventoryKillChildRegistrar(
    "InventoryKillChild", [] { return std::unique_ptr<QObject>(new InventoryKillChild); });

// Kills the child at the dangerous moments of a stock write and of a replay, then lets fresh
// children finish: every write reported durable is applied exactly once, nothing reaches the
// server before it is stored, the queue ends empty and the device id never changes.
class InventoryKillTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void survivesKillsAtEveryStep();

private:
    enum class Wire { up,
                      hold, // the server applies, then never answers
                      drop };
    FakeBackend::Reply answer(const FakeBackend::RecordedRequest &request);
    // Whether the child's store holds the write (its queue key), read as the request arrives.
    bool storedNow(const QString &id);
    void startChild(ChildProcess &child, int writes);
    void collect(const ChildProcess &child);

    FakeBackend m_backend;
    QTemporaryDir m_dir;
    QString m_storeFile;
    Wire m_movements = Wire::up;
    Wire m_replays = Wire::up;
    QSet<QString> m_applied;        // client mutation ids the server applied
    QHash<QString, int> m_received; // client mutation id → times it arrived
    QStringList m_sentBeforeStored;
    QSet<QString> m_deviceIdsSeen;
    QSet<QString> m_journaling;
    QSet<QString> m_durable;
    QSet<QString> m_devices;
    QStringList m_log; // every child's lines, for the failure messages
    QStringList m_arrivals;
};

void InventoryKillTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_storeFile = m_dir.filePath(QStringLiteral("preferences.sqlite"));
    QVERIFY(m_backend.start());
    const auto handler = [this](const FakeBackend::RecordedRequest &request) { return answer(request); };
    m_backend.onRequest("POST", kKillMovements, handler);
    m_backend.onRequest("POST", kKillReplay, handler);
}

void InventoryKillTest::cleanupTestCase()
{
    m_backend.stop();
}

bool InventoryKillTest::storedNow(const QString &id)
{
    SqlitePreferencesStore reader(m_storeFile);
    const std::optional<QString> queue = runTask(reader.getString(QString::fromLatin1(InventorySyncService::queueKey)));
    return queue && queue->contains(id);
}

FakeBackend::Reply InventoryKillTest::answer(const FakeBackend::RecordedRequest &request)
{
    const std::optional<bj::value> body = parseJson(request.body);
    const bj::object map = body && body->is_object() ? body->get_object() : bj::object();
    m_deviceIdsSeen.insert(qstr(map.at("deviceId").as_string()));
    // Like the real server: each client mutation id is applied once, a repeat is a duplicate.
    const auto apply = [this](const QString &id) {
        if (!storedNow(id))
            m_sentBeforeStored.append(id);
        ++m_received[id];
        if (m_applied.contains(id))
            return false;
        m_applied.insert(id);
        return true;
    };
    FakeBackend::Reply reply;
    m_arrivals.append(QString::fromUtf8(request.path) + u' ' + QString::fromUtf8(request.body.left(120)));
    if (request.path == kKillMovements) {
        const QString id = qstr(map.at("clientMutationId").as_string());
        if (m_movements == Wire::drop) {
            reply.closeWithoutAnswer = true; // nothing applied, no answer
            return reply;
        }
        apply(id);
        reply = FakeBackend::json(201, QByteArray(R"({"status":"APPLIED","clientMutationId":")") + id.toUtf8() + "\"}");
        reply.stall = m_movements == Wire::hold;
        return reply;
    }
    bj::array results;
    if (m_replays != Wire::drop) {
        for (const bj::value &mutation : map.at("mutations").as_array()) {
            const QString id = qstr(mutation.as_object().at("clientMutationId").as_string());
            bj::object result;
            result["clientMutationId"] = jstr(id);
            result["status"] = apply(id) ? "APPLIED" : "DUPLICATE";
            results.push_back(std::move(result));
        }
    }
    bj::object out;
    out["results"] = std::move(results);
    reply = FakeBackend::json(200, writeJson(out));
    reply.stall = m_replays == Wire::hold;
    reply.closeWithoutAnswer = m_replays == Wire::drop;
    return reply;
}

void InventoryKillTest::startChild(ChildProcess &child, int writes)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KORVELIN_KILL_STORE"), m_storeFile);
    environment.insert(QStringLiteral("KORVELIN_KILL_URL"), m_backend.baseUrl().toString());
    environment.insert(QStringLiteral("KORVELIN_KILL_WRITES"), QString::number(writes));
    QVERIFY(child.start(QStringLiteral("InventoryKillChild"), environment));
}

void InventoryKillTest::collect(const ChildProcess &child)
{
    for (const QString &line : child.lines()) {
        m_log.append(line);
        const QString value = line.section(u' ', 1);
        if (line.startsWith(u"JOURNALING "))
            m_journaling.insert(value);
        else if (line.startsWith(u"DURABLE "))
            m_durable.insert(value);
        else if (line.startsWith(u"DEVICE "))
            m_devices.insert(value);
    }
}

void InventoryKillTest::survivesKillsAtEveryStep()
{
    struct Round {
        const char *name;
        Wire movements;
        Wire replays;
        int writes;
        const char *killAt; // a line prefix; "request" = the first request of this round; "" = run to the end
        int randomMs = -1;  // kill after a random delay in [0, randomMs)
    };
    // clang-format off
    const QList<Round> rounds{
        {"online send held open", Wire::hold, Wire::up, 3, "request"},
        {"right after the answer", Wire::up, Wire::up, 3, "SENT"},
        {"during a journal write", Wire::up, Wire::up, 3, "JOURNALING"},
        {"writes queued on a broken network", Wire::drop, Wire::drop, 4, ""},
        {"replay batch held open", Wire::up, Wire::hold, 0, "request"},
        {"right after the replay's answer", Wire::up, Wire::up, 2, "REPLAYED"},
        {"random moment 1", Wire::drop, Wire::up, 4, "", 400},
        {"random moment 2", Wire::up, Wire::hold, 4, "", 400},
        {"random moment 3", Wire::up, Wire::up, 5, "", 300},
    };
    // clang-format on
    for (const Round &round : rounds) {
        m_movements = round.movements;
        m_replays = round.replays;
        m_backend.clearRequests();
        ChildProcess child;
        startChild(child, round.writes);
        m_log.append(QStringLiteral("--- ") + QLatin1String(round.name));
        const QString killAt = QString::fromLatin1(round.killAt);
        if (round.randomMs > 0) {
            QTest::qWait(int(QRandomGenerator::global()->bounded(round.randomMs)));
            child.kill();
        } else if (killAt == u"request") {
            QVERIFY2(m_backend.waitForRequests(1, 20000), round.name);
            child.kill();
        } else if (!killAt.isEmpty()) {
            QVERIFY2(!child.waitForLine(killAt).isEmpty(), round.name);
            child.kill();
        } else {
            QVERIFY2(!child.waitForLine(QStringLiteral("DONE"), 60000).isEmpty(), round.name);
            QVERIFY2(child.waitForExit(), round.name);
        }
        collect(child);
    }

    // Fresh children on a working network until the queue is empty.
    m_movements = Wire::up;
    m_replays = Wire::up;
    ChildProcess last;
    startChild(last, 0);
    const QString pending = last.waitForLine(QStringLiteral("PENDING"), 60000);
    QVERIFY(last.waitForExit());
    collect(last);
    QCOMPARE(pending, QStringLiteral("PENDING 0"));

    QVERIFY2(m_sentBeforeStored.isEmpty(), qPrintable(m_sentBeforeStored.join(u',')));
    QVERIFY(!m_durable.isEmpty());
    // Every durable write reached the server; nothing it applied was unknown to a journal.
    for (const QString &id : std::as_const(m_durable)) {
        if (!m_applied.contains(id))
            qWarning().noquote() << "never applied:" << id << "\n"
                                 << m_log.join(u'\n') << "\n"
                                 << m_arrivals.join(u'\n');
        QVERIFY2(m_applied.contains(id), qPrintable(id));
    }
    for (const QString &id : std::as_const(m_applied))
        QVERIFY2(m_journaling.contains(id), qPrintable(id));
    // Some writes arrived more than once (held answers, replays after a kill) and were applied once.
    QVERIFY(std::any_of(m_received.cbegin(), m_received.cend(), [](int times) { return times > 1; }));
    // The rounds did what they are for: writes were queued offline and later replays applied some.
    QVERIFY(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &line) { return line.startsWith(u"QUEUED "); }));
    QVERIFY(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &line) {
        return line.startsWith(u"REPLAYED ") && line.section(u' ', 1, 1).toInt() > 0;
    }));
    QCOMPARE(m_devices.size(), 1);
    QCOMPARE(m_deviceIdsSeen, m_devices);
    SqlitePreferencesStore reader(m_storeFile);
    QCOMPARE(runTask(reader.getString(QString::fromLatin1(InventorySyncService::queueKey))),
             std::optional<QString>(QStringLiteral("[]")));
}

KORVELIN_TEST(InventoryKillTest)

#include "inventory_kill_test.moc"
