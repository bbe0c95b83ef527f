#include "support/child_process.h"
#include "api/admin_api_service.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "platform/preferences_store.h"
#include "screen_models/walk_in/walk_in_order_model.h"
#include "screen_models/walk_in/walk_in_order_queue.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace walkin;

namespace {

const QString kKillWalkInBranch = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QByteArray kKillWalkInCreate = "/api/v1/admin/orders/dine-in";
const QByteArray kKillWalkInSync = "/api/v1/admin/orders/dine-in/sync";

class WalkInKillSource : public WalkInCatalogSource
{
public:
    QCoro::Task<QList<bj::object>> fetchItems(QString, AdminApiService::MenuScope, bool) override
    {
        co_return QList<bj::object>{
            service_test::objectOf(R"({"id":"b1","name":"Zinger","categoryId":"burgers","price":500,"addOns":[]})")};
    }
    QCoro::Task<QList<bj::object>> fetchCategories(QString, std::optional<QString>, bool) override
    {
        co_return QList<bj::object>();
    }
};

} // namespace

// The child: the walk-in model headless on a SQLite store against the parent's fake back end.
// It replays what is queued, creates KORVELIN_KILL_ORDERS orders with unique notes, then
// replays again; every step is a line.
class WalkInKillChild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void run();
};

void WalkInKillChild::run()
{
    const QString file = qEnvironmentVariable("KORVELIN_KILL_STORE");
    if (file.isEmpty())
        QSKIP("runs only as the walk-in kill test's child");
    SqlitePreferencesStore store(file);
    QVERIFY(store.isOpen());
    WalkInOrderQueue::instance().setStore(&store);
    ApiHandler::setBaseUrlForTesting(QUrl(qEnvironmentVariable("KORVELIN_KILL_URL")));
    service_test::ServiceSession session;
    session.signIn();
    // References come from the time: the real clock here.
    Clock::setInstance(nullptr);
    BranchService::instance().setSelectedBranchIdForApi(kKillWalkInBranch);

    WalkInOrderModel model(std::make_shared<WalkInKillSource>());
    model.connectivityCheck = []() -> QCoro::Task<bool> { co_return true; };
    model.replayPending = [] {};
    QString outcome;
    connect(&model, &WalkInOrderModel::infoMessage, this, [&outcome](const QString &t) { outcome = u"SAVED " + t; });
    connect(&model, &WalkInOrderModel::warningMessage, this,
            [&outcome](const QString &t) { outcome = u"QUEUED " + t; });
    connect(&model, &WalkInOrderModel::errorMessage, this,
            [&outcome](const QString &t, std::chrono::milliseconds) { outcome = u"FAILED " + t; });
    runTaskVoid(model.loadData({}), 30000);

    childLine(QStringLiteral("REPLAYING"));
    runTaskVoid(model.syncPendingDineInOrders(false), 60000);
    childLine(QStringLiteral("REPLAYED"));
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const int orders = qEnvironmentVariableIntValue("KORVELIN_KILL_ORDERS");
    for (int n = 0; n < orders; ++n) {
        const QString note = QStringLiteral("kill-%1-%2").arg(run).arg(n);
        model.addCartLine(*ItemConfiguratorState(*model.currentMenuItem(QStringLiteral("b1"))).submit());
        model.setComposerState([&note](WalkInComposer &c) { c.notes = note; });
        outcome.clear();
        childLine(QStringLiteral("CREATING ") + note);
        runTaskVoid(model.createOrder(), 90000);
        // Only these two outcomes tell the cashier the order is safe.
        if (outcome.startsWith(u"SAVED ") || outcome.startsWith(u"QUEUED "))
            childLine(QStringLiteral("DURABLE ") + note);
        childLine(QStringLiteral("OUTCOME ") + note + u' ' + outcome);
        model.clearCart();
    }
    runTaskVoid(model.syncPendingDineInOrders(false), 60000);
    childLine(QStringLiteral("PENDING %1").arg(runTask(WalkInOrderQueue::instance().pendingCount())));
    childLine(QStringLiteral("DONE"));
    model.close();
    WalkInOrderQueue::instance().setStore(nullptr);
}

// Not a CTest entry of its own: the kill test starts it.
static const ::testing_support::TestRegistrar walkInKillChildRegistrar(
    "WalkInKillChild", [] { return std::unique_ptr<QObject>(new WalkInKillChild); });

// Kills the child while a create is held open, after its answer, while a replay is held open,
// after that answer and at random moments, then lets a fresh child replay: every order that was
// reported durable or found in the store is on the server exactly once, under one reference,
// nothing reached the server before it was stored, and the queue's key is gone.
class WalkInKillTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void ordersSurviveKills();

private:
    enum class Wire { up,
                      hold, // the server creates, then never answers
                      drop };
    FakeBackend::Reply answer(const FakeBackend::RecordedRequest &request);
    // The server's side of one body: created once per reference; a repeat is a duplicate.
    QString take(const bj::object &body);
    QSet<QString> storedNotes();
    void startChild(ChildProcess &child, int orders);
    void collect(const ChildProcess &child);

    FakeBackend m_backend;
    QTemporaryDir m_dir;
    QString m_storeFile;
    Wire m_creates = Wire::up;
    Wire m_replays = Wire::up;
    int m_createRequests = 0;
    int m_syncRequests = 0;
    QHash<QString, QString> m_referenceNotes; // reference → note, of the orders created
    QHash<QString, int> m_createdPerNote;
    QHash<QString, int> m_received; // reference → times it arrived
    QStringList m_sentBeforeStored;
    QSet<QString> m_durable;
    QStringList m_log;
};

void WalkInKillTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_storeFile = m_dir.filePath(QStringLiteral("preferences.sqlite"));
    QVERIFY(m_backend.start());
    const auto handler = [this](const FakeBackend::RecordedRequest &request) { return answer(request); };
    m_backend.onRequest("POST", kKillWalkInCreate, handler);
    m_backend.onRequest("POST", kKillWalkInSync, handler);
    m_backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
}

void WalkInKillTest::cleanupTestCase()
{
    m_backend.stop();
}

QSet<QString> WalkInKillTest::storedNotes()
{
    SqlitePreferencesStore reader(m_storeFile);
    QSet<QString> notes;
    for (const bj::object &body : WalkInOrderQueue::decode(runTask(reader.getString(WalkInOrderQueue::storageKey))))
        notes.insert(jsonread::text(body.if_contains("notes")));
    return notes;
}

QString WalkInKillTest::take(const bj::object &body)
{
    const QString reference = WalkInOrderQueue::referenceOf(body);
    const QString note = jsonread::text(body.if_contains("notes"));
    SqlitePreferencesStore reader(m_storeFile);
    bool stored = false;
    for (const bj::object &queued : WalkInOrderQueue::decode(runTask(reader.getString(WalkInOrderQueue::storageKey))))
        stored = stored || WalkInOrderQueue::referenceOf(queued) == reference;
    if (!stored)
        m_sentBeforeStored.append(reference);
    ++m_received[reference];
    if (m_referenceNotes.contains(reference))
        return QStringLiteral("DUPLICATE");
    m_referenceNotes.insert(reference, note);
    ++m_createdPerNote[note];
    return QStringLiteral("CREATED");
}

FakeBackend::Reply WalkInKillTest::answer(const FakeBackend::RecordedRequest &request)
{
    ++(request.path == kKillWalkInCreate ? m_createRequests : m_syncRequests);
    const bj::object map = service_test::objectOf(request.body);
    const Wire wire = request.path == kKillWalkInCreate ? m_creates : m_replays;
    FakeBackend::Reply reply;
    if (wire == Wire::drop) {
        reply.closeWithoutAnswer = true; // nothing created, no answer
        return reply;
    }
    if (request.path == kKillWalkInCreate) {
        bj::object result;
        result["status"] = jval(take(map));
        result["order"] = bj::object{{"orderType", "DINE_IN"}};
        reply = FakeBackend::json(201, writeJson(result));
    } else {
        bj::array results;
        for (const bj::value &order : map.at("orders").as_array()) {
            bj::object result;
            result["sourceOrderRef"] = jval(WalkInOrderQueue::referenceOf(order.as_object()));
            result["status"] = jval(take(order.as_object()));
            results.push_back(std::move(result));
        }
        reply = FakeBackend::json(200, writeJson(bj::object{{"results", std::move(results)}}));
    }
    reply.stall = wire == Wire::hold;
    return reply;
}

void WalkInKillTest::startChild(ChildProcess &child, int orders)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KORVELIN_KILL_STORE"), m_storeFile);
    environment.insert(QStringLiteral("KORVELIN_KILL_URL"), m_backend.baseUrl().toString());
    environment.insert(QStringLiteral("KORVELIN_KILL_ORDERS"), QString::number(orders));
    QVERIFY(child.start(QStringLiteral("WalkInKillChild"), environment));
}

void WalkInKillTest::collect(const ChildProcess &child)
{
    for (const QString &line : child.lines()) {
        m_log.append(line);
        if (line.startsWith(u"DURABLE "))
            m_durable.insert(line.section(u' ', 1, 1));
    }
    // Whatever the store holds after a kill is durable too: a later replay must deliver it.
    m_durable.unite(storedNotes());
}

void WalkInKillTest::ordersSurviveKills()
{
    struct Round {
        const char *name;
        Wire creates;
        Wire replays;
        int orders;
        const char *killAt; // a line prefix; "request" = the round's first write request; "" = run to the end
        int randomMs = -1;  // kill after a random delay in [0, randomMs)
    };
    // clang-format off
    const QList<Round> rounds{
        {"create held open", Wire::hold, Wire::up, 3, "request"},
        {"right after a create's answer", Wire::up, Wire::up, 3, "OUTCOME"},
        {"orders queued on a broken network", Wire::drop, Wire::drop, 3, ""},
        {"replay held open", Wire::up, Wire::hold, 1, "request"},
        {"right after the replay's answer", Wire::up, Wire::up, 2, "REPLAYED"},
        {"random moment 1", Wire::drop, Wire::up, 4, "", 500},
        {"random moment 2", Wire::up, Wire::hold, 4, "", 500},
        {"random moment 3", Wire::up, Wire::up, 5, "", 400},
    };
    // clang-format on
    for (const Round &round : rounds) {
        m_creates = round.creates;
        m_replays = round.replays;
        // A held create is killed at its create request, a held replay at its sync request.
        const int &watched = round.creates == Wire::hold ? m_createRequests : m_syncRequests;
        const int before = watched;
        ChildProcess child;
        startChild(child, round.orders);
        m_log.append(QStringLiteral("--- ") + QLatin1String(round.name));
        const QString killAt = QString::fromLatin1(round.killAt);
        if (round.randomMs > 0) {
            QTest::qWait(int(QRandomGenerator::global()->bounded(round.randomMs)));
            child.kill();
        } else if (killAt == u"request") {
            QTRY_VERIFY2_WITH_TIMEOUT(watched > before, round.name, 20000);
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

    m_creates = Wire::up;
    m_replays = Wire::up;
    ChildProcess last;
    startChild(last, 0);
    const QString pending = last.waitForLine(QStringLiteral("PENDING"), 60000);
    QVERIFY(last.waitForExit());
    collect(last);
    QCOMPARE(pending, QStringLiteral("PENDING 0"));

    QVERIFY2(m_sentBeforeStored.isEmpty(), qPrintable(m_sentBeforeStored.join(u',')));
    QVERIFY(!m_durable.isEmpty());
    for (const QString &note : std::as_const(m_durable))
        QVERIFY2(m_createdPerNote.value(note) == 1, qPrintable(note + u'\n' + m_log.join(u'\n')));
    // No order was created twice under two references.
    for (auto it = m_createdPerNote.cbegin(); it != m_createdPerNote.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    // The rounds did what they are for: some bodies arrived more than once and were created once.
    QVERIFY(std::any_of(m_received.cbegin(), m_received.cend(), [](int times) { return times > 1; }));
    QVERIFY(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &line) { return line.contains(u" QUEUED "); }));
    SqlitePreferencesStore reader(m_storeFile);
    QCOMPARE(runTask(reader.getString(WalkInOrderQueue::storageKey)), std::nullopt);
}

KORVELIN_TEST(WalkInKillTest)

#include "walk_in_kill_test.moc"
