/*
 * Tests how a walk-in order travels from the basket to the server: the JSON built for it, the
 * offline queue it is stored in, the replay of that queue, and the editing of orders already
 * saved. Most tests load a WalkInOrderModel from a two-item menu, let it talk to a fake backend,
 * and then compare three things: the messages shown, the basket, and the queue as stored in
 * preferences. The session's clock is fixed, because timestamps and order references are derived
 * from it. Connectivity is a flag that the tests flip, and it is read again at each check. Backend
 * answers must be registered before the call that needs them.
 */
#include "support/coro_test.h"
#include "api/admin_api_service.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "screen_models/walk_in/walk_in_order_model.h"
#include "screen_models/walk_in/walk_in_order_queue.h"
#include "screen_models/walk_in/walk_in_submission.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"

#include <QTest>

using namespace walkin;

namespace {

// A full UUID, because order references use only its first group, which createBodies checks.
const QString kSubmitBranch = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
// Serves all order types despite its name; the type is given in the body.
const QByteArray kSubmitCreate = "/api/v1/admin/orders/dine-in";
// Starts with the create path, so telling the two apart in recorded requests needs an exact
// comparison.
const QByteArray kSubmitSync = "/api/v1/admin/orders/dine-in/sync";

// Two items: a plain burger and a pizza whose sizes are variations and whose dip is an add-on.
class WalkInSubmitSource : public WalkInCatalogSource
{
public:
    QCoro::Task<QList<bj::object>> fetchItems(QString, AdminApiService::MenuScope, bool) override
    {
        // Kept in a named variable because the loop below iterates over an array inside it; a
        // temporary could be gone before the first step. The large size costs 1200 and the garlic
        // dip 50, figures the edit test adds up.
        const bj::value parsed = service_test::parsed(
            R"([{"id":"b1","name":"Zinger","categoryId":"burgers","price":500,"addOns":[]},
                {"id":"p1","name":"Pizza","categoryId":"pizza","price":900,
                 "variationGroups":[{"id":"size","title":"Size","options":[{"id":"sm","name":"Small","price":900},
                                                                          {"id":"lg","name":"Large","price":1200}]}],
                 "addOnGroups":[{"id":"dips","title":"Dips","isMultiSelect":true,"options":[{"id":"garlic","name":"Garlic","price":50}]}]}])");
        QList<bj::object> maps;
        for (const bj::value &v : parsed.as_array())
            maps.append(v.as_object());
        co_return maps;
    }
    QCoro::Task<QList<bj::object>> fetchCategories(QString, std::optional<QString>, bool) override
    {
        co_return QList<bj::object>();
    }
};

// What the model told the user, as "kind:text".
class WalkInSubmitMessages : public QObject
{
public:
    // Records from construction on, so tests create it after loading the model when messages from
    // the load do not matter. The connections use this object as context and end with it.
    explicit WalkInSubmitMessages(WalkInOrderModel &model)
    {
        connect(&model, &WalkInOrderModel::infoMessage, this, [this](const QString &t) { all.append(u"info:" + t); });
        connect(&model, &WalkInOrderModel::warningMessage, this,
                [this](const QString &t) { all.append(u"warning:" + t); });
        connect(&model, &WalkInOrderModel::errorMessage, this,
                [this](const QString &t, std::chrono::milliseconds d) {
                    // A wrong-type report arrives through the same signal as other errors and is
                    // recognised only by its display time, so that duration must stay distinct
                    // from the ones other errors use.
                    all.append((d == WalkInOrderModel::mismatchDuration ? u"mismatch:" : u"error:") + t);
                });
    }
    // In the order of emission; tests compare the whole list, so an extra message fails them too.
    QStringList all;
};

bj::object submitBody(const QByteArray &text)
{
    return service_test::objectOf(text);
}

} // namespace

class WalkInSubmissionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void createBodies();
    void createOutcomes_data();
    void createOutcomes();
    void retryKeepsTheReference();
    void failingQueueWriteSendsNothing();
    void replayMatchesAndKeepsBodiesQueuedMeanwhile();
    void replayResultMatching();
    void repairMovesVariationsOutOfAddOns();
    void editLoadUpdateAndConflict();
    void configuratorAddsAndReplacesLines();

private:
    std::unique_ptr<WalkInOrderModel> loadedModel();
    void addPizza(WalkInOrderModel &model, int quantity = 1);
    // Reads the stored preference and not the queue object, so it shows what would still be there
    // after a restart.
    QList<bj::object> queued() const;
    void sync(const QByteArray &answer, int delayMs = 0);

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    // Read through the model's connectivity check at each call, so a test can go offline halfway
    // through.
    bool m_online = true;
};

// Starts the backend first, then the session with its clock, then clears the singletons, and
// selects the branch once the user is signed in.
void WalkInSubmissionTest::init()
{
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    // Fixed time: it appears in placedAt and, as microseconds since the epoch, in the order
    // reference.
    m_session->clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::UTC));
    WalkInOrderQueue::instance().resetForTesting();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_session->signIn();
    BranchService::instance().setSelectedBranchIdForApi(kSubmitBranch);
    m_online = true;
    // Default replay answer with no results. A test that needs another one calls sync again before
    // the replay.
    sync(R"({"results":[]})");
}

// The services and the queue are singletons that outlive the test, so they are cleared here. The
// URL override goes before the backend it points to.
void WalkInSubmissionTest::cleanup()
{
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    m_session.reset();
    WalkInOrderQueue::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
}

// Returns a model whose menu has arrived, so callers may dereference currentMenuItem for b1 and
// p1.
std::unique_ptr<WalkInOrderModel> WalkInSubmissionTest::loadedModel()
{
    auto model = std::make_unique<WalkInOrderModel>(std::make_shared<WalkInSubmitSource>());
    // Installed before the load, so work started by the load already goes by the flag instead of
    // the real network.
    model->connectivityCheck = [this]() -> QCoro::Task<bool> {
        const bool online = m_online;
        co_return online;
    };
    runTaskVoid(model->loadData({}));
    service_test::flush();
    return model;
}

// Adds a large pizza without a dip. Its line has the key p1::lg and costs 1200 apiece.
void WalkInSubmissionTest::addPizza(WalkInOrderModel &model, int quantity)
{
    const WalkInMenuItem pizza = *model.currentMenuItem(QStringLiteral("p1"));
    ItemConfiguratorState state(pizza);
    // Group 0 holds the sizes and its option 1 is Large, following the order in the menu above.
    state.toggleOption(pizza.optionGroups.at(0), pizza.optionGroups.at(0).options.at(1));
    state.setQuantity(quantity);
    model.addCartLine(*state.submit());
}

QList<bj::object> WalkInSubmissionTest::queued() const
{
    return WalkInOrderQueue::decode(m_session->stored(WalkInOrderQueue::storageKey));
}

void WalkInSubmissionTest::sync(const QByteArray &answer, int delayMs)
{
    FakeBackend::Reply reply = FakeBackend::json(200, answer);
    // A delay keeps the replay open long enough for a test to act while it runs.
    reply.delayMs = delayMs;
    m_backend->on("POST", kSubmitSync, reply);
}

// Compares whole JSON texts, so key order and explicit nulls are part of what is fixed here.
void WalkInSubmissionTest::createBodies()
{
    auto model = loadedModel();
    addPizza(*model, 2);
    // Table and address are filled in although a pickup uses neither, to prove that they are sent
    // as null. The blanks around phone and notes must be trimmed.
    model->setComposerState([](WalkInComposer &c) {
        c.orderType = WalkInOrderType::pickup;
        c.table = QStringLiteral("T4");
        c.phone = QStringLiteral(" 0300 1234567 ");
        c.address = QStringLiteral("House 1");
        c.notes = QStringLiteral("  no onions ");
    });
    // The extra 123 microseconds show that precision is kept: the reference ends in
    // 1797413400000123, which is 1797413400 seconds followed by 000123, and placedAt ends in
    // .000123Z.
    const auto instant = m_session->clock.now() + std::chrono::microseconds(123);
    // Keys in their order; a pickup sends no table or guests, and the phone but no address.
    QCOMPARE(writeJson(buildDineInOrderPayload(model->composer(), QStringLiteral(" abc "), instant)),
             QByteArray(R"({"branchId":"abc","orderType":"TAKEAWAY","sourceOrderRef":"POS-abc-1797413400000123",)"
                        R"("sourceDeviceId":"ADMIN-APP","placedAt":"2026-12-16T09:30:00.000123Z","placedOffline":false,)"
                        R"("paymentMethod":"CASH","tableLabel":null,"guestCount":null,"notes":"no onions",)"
                        R"("customerPhone":"0300 1234567","customerAddressLine":null,)"
                        R"("items":[{"itemId":"p1","quantity":2,"variationId":"lg","addOnModifierIds":[],"redemptionType":"REGULAR"}]})"));
    QVERIFY(sourceOrderReference(kSubmitBranch, instant).startsWith(u"POS-7c9e6679-"));

    // An edited delivery order whose address was not changed leaves the address to the server.
    model->setComposerState([](WalkInComposer &c) {
        c.orderType = WalkInOrderType::delivery;
        c.editingOrderId = QStringLiteral("o-1");
        c.editingOrder = submitBody(R"({"orderType":"DELIVERY","customerAddressLine":"House 1"})");
    });
    bj::object update = buildEditableOrderPayload(model->composer());
    // The composer still says "House 1", as the loaded order does, so the key is missing
    // altogether rather than null.
    QVERIFY(!update.contains("customerAddressLine"));
    // The first 40 bytes end right after the paymentMethod key, so an update starts with the order
    // type and carries no branch or reference ahead of it.
    QCOMPARE(writeJson(update).left(40), QByteArray(R"({"orderType":"DELIVERY","paymentMethod":)"));
    model->setComposerState([](WalkInComposer &c) { c.address = QStringLiteral("House 2"); });
    QCOMPARE(buildEditableOrderPayload(model->composer()).at("customerAddressLine"), bj::value("House 2"));
}

// How the request fares: it is answered, it stalls, its connection closes without an answer, or it
// is not sent because the device is offline.
enum class SubmitWire { answer,
                        timeout,
                        dropped,
                        offline };
// Needed for a QTest column of this type. The macro has to stand at global scope, which is why the
// enum is outside the unnamed namespace.
Q_DECLARE_METATYPE(SubmitWire)

void WalkInSubmissionTest::createOutcomes_data()
{
    QTest::addColumn<SubmitWire>("wire");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("basketCleared");
    QTest::addColumn<int>("queuedAfter");

    // The prefix is the one WalkInSubmitMessages gives to errors shown for the mismatch duration.
    const QString mismatch = QStringLiteral("mismatch:The server saved order #57 as Delivery, not Pickup. Do not submit "
                                            "it again. Check History; the backend order-type handling needs correction.");
    // Shared by the two rows in which no answer arrives; in both it is unknown whether the server
    // saved the order.
    const QString lost = QStringLiteral("warning:Pickup order saved offline. Sync when connection is stable.");
    // clang-format off
    QTest::newRow("created") << SubmitWire::answer << 201 << QByteArray(R"({"status":"CREATED","order":{"id":"o1","orderType":"TAKEAWAY"}})") << QStringLiteral("info:Pickup order created.") << true << 0;
    // A bare order without a status or an "order" wrapper still counts as created, and PICKUP is
    // read as the same type as TAKEAWAY.
    QTest::newRow("no status") << SubmitWire::answer << 200 << QByteArray(R"({"id":"o1","orderType":"PICKUP"})") << QStringLiteral("info:Pickup order created.") << true << 0;
    // A duplicate means the server already has the order, so it ends like a success: basket
    // emptied, nothing queued. The lower-case status is accepted as well.
    QTest::newRow("duplicate") << SubmitWire::answer << 200 << QByteArray(R"({"status":"duplicate"})") << QStringLiteral("info:This pickup order was already created.") << true << 0;
    // The order exists, though as another type. The basket is emptied so it is not submitted
    // twice, and the number is trimmed from " 57 " to 57.
    QTest::newRow("other type") << SubmitWire::answer << 201 << QByteArray(R"({"order":{"orderNumber":" 57 ","orderType":"DELIVERY"}})") << mismatch << true << 0;
    // A clear refusal means nothing was saved, so the body leaves the queue while the basket stays
    // for correction.
    QTest::newRow("refused") << SubmitWire::answer << 400 << QByteArray(R"({"message":"Item unavailable"})") << QStringLiteral("error:Item unavailable") << false << 0;
    // After a 503 the order may or may not have been saved, so the body stays queued under its
    // reference and the basket is kept too.
    QTest::newRow("server error") << SubmitWire::answer << 503 << QByteArray(R"({"message":"Kitchen printer offline"})") << QStringLiteral("error:Kitchen printer offline") << false << 1;
    // A success status with an unreadable body proves nothing either, and is treated like the
    // server error.
    QTest::newRow("unreadable") << SubmitWire::answer << 200 << QByteArray("<html>") << QStringLiteral("error:Unexpected server response format.") << false << 1;
    QTest::newRow("time-out") << SubmitWire::timeout << 0 << QByteArray() << lost << false << 1;
    QTest::newRow("lost connection") << SubmitWire::dropped << 0 << QByteArray() << lost << false << 1;
    // The one row where the basket is emptied while a body stays queued: the order counts as taken
    // and waits for the next replay.
    QTest::newRow("offline") << SubmitWire::offline << 0 << QByteArray() << QStringLiteral("info:Pickup order saved offline. It will sync when connected.") << true << 1;
    // clang-format on
}

// Runs one submission per row and checks message, basket, queue and request count together,
// because a change to one of them can easily upset another.
void WalkInSubmissionTest::createOutcomes()
{
    QFETCH(SubmitWire, wire);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    QFETCH(bool, basketCleared);
    QFETCH(int, queuedAfter);

    // Built for each row, including those with status 0; there the stall, the closed connection or
    // the offline flag keeps it from being sent.
    FakeBackend::Reply reply = FakeBackend::json(status, answer);
    reply.stall = wire == SubmitWire::timeout;
    reply.closeWithoutAnswer = wire == SubmitWire::dropped;
    m_backend->on("POST", kSubmitCreate, reply);
    m_online = wire != SubmitWire::offline;
    auto model = loadedModel();
    WalkInSubmitMessages messages(*model);
    addPizza(*model);
    model->setComposerState([](WalkInComposer &c) {
        c.orderType = WalkInOrderType::pickup;
        c.notes = QStringLiteral("table by the window");
    });

    // Keeps the submission running while the test goes on, which the time-out row needs in order
    // to move the clock in the middle of it.
    service_test::Running<void> creating(model->createOrder());
    if (wire == SubmitWire::timeout) {
        QVERIFY(m_backend->waitForRequests(1 + m_backend->requests().size()));
        QTRY_COMPARE(m_backend->count("POST", kSubmitCreate), 1);
        // Only after the request has arrived, so that its time limit is already counting. The jump
        // of 31 seconds stands in for a real wait.
        m_session->clock.advance(std::chrono::seconds(31));
    }
    QTRY_VERIFY(creating.done());
    // Even failed submissions end without an exception; the user learns of them through the
    // message alone.
    QCOMPARE(creating.outcome(), QStringLiteral("ok"));
    QCOMPARE(messages.all, QStringList{message});
    QCOMPARE(model->composer().cartLines.isEmpty(), basketCleared);
    // Has to be released after failures as well, or the basket could not be submitted again.
    QVERIFY(!model->composer().submitting);
    const QList<bj::object> stored = queued();
    QCOMPARE(stored.size(), queuedAfter);
    // The count shown to the user must agree with what is stored, whichever way the submission
    // ended.
    QCOMPARE(model->composer().pendingOfflineCount, queuedAfter);
    // Qt's network layer sends a request again once when a kept-alive connection closes unanswered.
    const int creates = m_backend->count("POST", kSubmitCreate);
    // None when offline, at least one when the connection is dropped, and exactly one otherwise.
    QVERIFY(wire == SubmitWire::offline ? creates == 0 : wire == SubmitWire::dropped ? creates >= 1
                                                                                     : creates == 1);
    if (!stored.isEmpty()) {
        // The flag says where the order was taken, not where it ended up: bodies queued after a
        // time-out or a 503 keep false.
        QCOMPARE(stored.first().at("placedOffline"), bj::value(wire == SubmitWire::offline));
        QCOMPARE(stored.first().at("notes"), bj::value("table by the window"));
    }
    // Applies to the two 201 rows. The composer ends up with the type the server reports, so the
    // mismatch row moves from pickup to delivery.
    if (status == 201 && basketCleared)
        QCOMPARE(model->composer().orderType, message.startsWith(u"mismatch") ? WalkInOrderType::delivery : WalkInOrderType::pickup);
}

// Two failed tries of an unchanged basket must count as one order to the server, or it could be
// saved twice.
void WalkInSubmissionTest::retryKeepsTheReference()
{
    m_backend->on("POST", kSubmitCreate, FakeBackend::json(503, R"({"message":"busy"})"));
    auto model = loadedModel();
    addPizza(*model);
    runTaskVoid(model->createOrder());
    // References contain the time, so after five seconds a newly built one would differ. Equal
    // references therefore prove that the stored body was reused.
    m_session->clock.advance(std::chrono::seconds(5));
    runTaskVoid(model->createOrder());
    // Two attempts, one stored body: the second try did not queue another copy.
    QCOMPARE(queued().size(), 1);
    const QList<FakeBackend::RecordedRequest> sent = m_backend->requests();
    QStringList references;
    for (const FakeBackend::RecordedRequest &request : sent) {
        // An exact match leaves out replay requests, whose path only begins the same way.
        if (request.path == kSubmitCreate)
            references.append(jsonread::text(service_test::parsed(request.body).as_object().if_contains("sourceOrderRef")));
    }
    QCOMPARE(references.size(), 2);
    QCOMPARE(references.at(0), references.at(1));
    QCOMPARE(references.at(0), WalkInOrderQueue::referenceOf(queued().first()));

    // A changed basket is another order with a reference of its own; the first body is
    // replayed before it is sent.
    m_backend->on("POST", kSubmitCreate, FakeBackend::json(201, R"({"status":"CREATED"})"));
    // The first body is accepted by its reference, which lets it leave the queue before the new
    // order goes out.
    sync(R"({"results":[{"sourceOrderRef":")" + references.at(0).toUtf8() + R"(","status":"CREATED"}]})");
    addPizza(*model);
    runTaskVoid(model->createOrder());
    // The only replay of the whole test: the two failed tries did not cause one.
    QCOMPARE(m_backend->count("POST", kSubmitSync), 1);
    // The last request is the new order's create, so the old reference must not appear in it.
    const QByteArray last = m_backend->requests().last().body;
    QVERIFY(!last.contains(references.at(0).toUtf8()));
    QVERIFY(model->composer().cartLines.isEmpty());
    QVERIFY(queued().isEmpty());
    // An emptied queue removes its preference altogether instead of storing an empty list.
    QCOMPARE(m_session->stored(WalkInOrderQueue::storageKey), std::nullopt);
}

// An order is stored before it is sent. If storing fails, sending must not happen, because a lost
// answer would then leave no record of the order.
void WalkInSubmissionTest::failingQueueWriteSendsNothing()
{
    m_backend->on("POST", kSubmitCreate, FakeBackend::json(201, R"({"status":"CREATED"})"));
    auto model = loadedModel();
    WalkInSubmitMessages messages(*model);
    addPizza(*model);
    // Switched on after the load, so only the writes made by createOrder fail.
    m_session->prefs.failWritesTo(WalkInOrderQueue::storageKey);
    for (bool online : {true, false}) {
        m_online = online;
        runTaskVoid(model->createOrder());
        QCOMPARE(messages.all.size(), 1);
        // takeFirst empties the list again, so the size check holds in the second pass as well.
        QVERIFY2(messages.all.takeFirst().startsWith(u"error:Could not save preference"), online ? "online" : "offline");
        // Nothing was stored or sent, so the basket is the only copy of the order and has to stay.
        QCOMPARE(model->composer().cartLines.size(), 1);
    }
    QCOMPARE(m_backend->count("POST", kSubmitCreate), 0);
}

void WalkInSubmissionTest::replayMatchesAndKeepsBodiesQueuedMeanwhile()
{
    // Seeded before the load, which starts a replay by itself. Body C carries the size "lg" among
    // its add-ons, where a variation does not belong.
    m_session->prefs.seed(WalkInOrderQueue::storageKey,
                          QStringLiteral(R"([{"sourceOrderRef":"A","orderType":"DINE_IN","items":[]},)"
                                         R"({"sourceOrderRef":"B","orderType":"DINE_IN","items":[]},)"
                                         R"({"sourceOrderRef":"C","orderType":"DINE_IN","items":[{"itemId":"p1","addOnModifierIds":["lg"]}]}])"));
    // The answers come in another order than the bodies and are matched by reference. The 300 ms
    // delay leaves time to queue a further order during the replay.
    sync(R"({"results":[{"sourceOrderRef":"B","status":"DUPLICATE"},{"sourceOrderRef":"A","status":"CREATED"},)"
         R"({"sourceOrderRef":"C","status":"FAILED","message":"\"Item unavailable\""}]})",
         300);
    auto model = loadedModel();
    WalkInSubmitMessages messages(*model);
    // The load's own replay is under way; an order taken offline meanwhile joins the queue.
    QTRY_VERIFY(model->composer().syncingPending);
    // Only now, once the replay has begun; going offline earlier could keep it from starting.
    m_online = false;
    addPizza(*model);
    runTaskVoid(model->createOrder());
    QTRY_VERIFY(!model->composer().syncingPending);
    const QList<bj::object> left = queued();
    // A and B are gone, while C and the new order remain. The replay must take accepted bodies out
    // of the current queue; writing back the list it started with would lose the new order.
    QCOMPARE(left.size(), 2);
    QCOMPARE(WalkInOrderQueue::referenceOf(left.at(0)), QStringLiteral("C"));
    // C stays in its repaired form.
    QCOMPARE(writeJson(left.at(0).at("items")),
             QByteArray(R"([{"itemId":"p1","addOnModifierIds":[],"redemptionType":"REGULAR","variationId":"lg"}])"));
    QCOMPARE(left.at(1).at("placedOffline"), bj::value(true));
    // The totals cover the replay's own three bodies, so it reports one pending although two are
    // stored. The quotation marks around the server's text are removed.
    QCOMPARE(messages.all,
             (QStringList{QStringLiteral("info:Dine-in order saved offline. It will sync when connected."),
                          QStringLiteral("error:2 synced, 1 still pending. Item unavailable")}));
    QTRY_COMPARE(model->composer().pendingOfflineCount, 2);

    // A user's replay while offline, and with nothing to send.
    messages.all.clear();
    runTaskVoid(model->syncPendingDineInOrders(true));
    m_online = true;
    // Without references the two results are matched by position, which clears both remaining
    // bodies.
    sync(R"({"results":[{"status":"CREATED"},{"status":"CREATED"}]})");
    runTaskVoid(model->syncPendingDineInOrders(true));
    runTaskVoid(model->syncPendingDineInOrders(true));
    // One message per call: offline, then two bodies sent, then an empty queue.
    QCOMPARE(messages.all, (QStringList{QStringLiteral("error:You are offline."), QStringLiteral("info:Offline walk-in orders synced."), QStringLiteral("info:No offline walk-in orders to sync.")}));
    QCOMPARE(m_session->stored(WalkInOrderQueue::storageKey), std::nullopt);
}

// Tests the matching of answers to bodies as a plain function, without a model or a request.
void WalkInSubmissionTest::replayResultMatching()
{
    const QList<bj::object> sent{submitBody(R"({"sourceOrderRef":"A","orderType":"DINE_IN"})"),
                                 submitBody(R"({"sourceOrderRef":"B","orderType":"TAKEAWAY"})")};
    // By position when the results carry no reference; an unknown reference is ignored.
    WalkInReplayOutcome byPosition = matchReplayResults(
        sent, submitBody(R"({"items":[{"status":"created"},{"sourceOrderRef":"X","status":"CREATED"}]})"));
    // The first result has no reference and takes the first body, A. The second names X, which was
    // not sent, so B is not accepted by its position and stays.
    QCOMPARE(byPosition.accepted, QSet<QString>{QStringLiteral("A")});
    QCOMPARE(byPosition.staying, 1);
    // No result list at all keeps every body.
    QCOMPARE(matchReplayResults(sent, submitBody(R"({"results":{}})")).staying, 2);
    // A duplicate saved as another type still leaves, with its warning.
    WalkInReplayOutcome mismatch = matchReplayResults(
        sent, submitBody(R"({"data":[{"sourceOrderRef":"A","status":"DUPLICATE","order":{"orderNumber":57,"orderType":"TAKEAWAY"}}]})"));
    // The result list is found under "items", "data" or "results"; these tests use each name at
    // least once.
    QCOMPARE(mismatch.accepted, QSet<QString>{QStringLiteral("A")});
    QCOMPARE(mismatch.mismatches,
             QStringList{QStringLiteral("The server saved order #57 as Pickup, not Dine-in. Do not submit it again. "
                                        "Check History; the backend order-type handling needs correction.")});
    // Unreadable stored queues read as empty.
    QVERIFY(WalkInOrderQueue::decode(QStringLiteral("{\"a\":1}")).isEmpty());
    QVERIFY(WalkInOrderQueue::decode(QStringLiteral("not json")).isEmpty());
    // An entry that is not an object is skipped without losing the valid ones beside it.
    QCOMPARE(WalkInOrderQueue::decode(QStringLiteral("[1,{\"sourceOrderRef\":\"A\"}]")).size(), 1);
}

// Repairs stored bodies that list a size among the add-ons. It needs the menu to know which ids
// are variations, hence the lookup.
void WalkInSubmissionTest::repairMovesVariationsOutOfAddOns()
{
    auto model = loadedModel();
    const auto lookup = [&model](const QString &id) { return model->menuItemById(id); };
    // For the pizza, " lg " is trimmed and becomes the variation, "sm" is dropped as a second
    // size, and garlic stays. The burger has no sizes, so its "x" is left alone, and the bare 7
    // passes through unchanged.
    const bj::object body = submitBody(
        R"({"items":[{"itemId":"p1","variationId":null,"addOnModifierIds":[" lg ","garlic","sm"],"redemptionType":" "},)"
        R"({"itemId":"b1","addOnModifierIds":["x"],"redemptionType":"LOYALTY"},7]})");
    QCOMPARE(writeJson(normalizeDineInOrderPayload(body, lookup).at("items")),
             QByteArray(R"([{"itemId":"p1","variationId":"lg","addOnModifierIds":["garlic"],"redemptionType":"REGULAR"},)"
                        R"({"itemId":"b1","addOnModifierIds":["x"],"redemptionType":"LOYALTY"},7])"));
    // A body with nothing to repair comes back equal, without new keys such as variationId being
    // added.
    const bj::object clean = submitBody(R"({"items":[{"itemId":"b1","redemptionType":"REGULAR"}]})");
    QCOMPARE(normalizeDineInOrderPayload(clean, lookup), clean);
    // When items is not a list there is nothing to go through, and the body is returned as it was.
    QCOMPARE(normalizeDineInOrderPayload(submitBody(R"({"items":{}})"), lookup), submitBody(R"({"items":{}})"));
}

// Loads a saved order, fails to update it because the server's copy has changed, and succeeds on
// the second attempt against the reloaded version.
void WalkInSubmissionTest::editLoadUpdateAndConflict()
{
    // Mixes the spellings the loader accepts: the item id under menuItem, itemId or productId, the
    // amount as quantity or qty, and the size given only by name.
    const QByteArray order = R"({"order":{"id":"o-1","orderNumber":"88","orderType":"DINE_IN","paymentMethod":"card",)"
                             R"("tableLabel":"T9","guestCount":0,"notes":"birthday","customerPhone":"0300",)"
                             R"("items":[{"menuItem":{"id":"p1"},"quantity":20000,"selectedVariation":{"name":" LARGE "},"addOns":[{"modifierId":"garlic"}]},)"
                             R"({"itemId":"gone","quantity":1},{"productId":"b1","qty":0},{"productId":"b1"}]}})";
    // Answers are served in sequence: the first for opening the order, the second for the reload
    // after the conflict. Reading goes to another path than the update below.
    m_backend->onSequence("GET", "/api/v1/admin/orders/o-1",
                          {FakeBackend::json(200, order),
                           FakeBackend::json(200, R"({"id":"o-1","orderType":"TAKEAWAY","items":[{"itemId":"b1","quantity":3}]})")});
    m_backend->onSequence("PUT", "/api/v1/admin/orders/history/o-1",
                          {FakeBackend::json(409, R"({"message":"409 CONFLICT \"Order moved on\""})"),
                           FakeBackend::json(200, R"({"order":{"id":"o-1","orderType":"TAKEAWAY"}})")});
    auto model = loadedModel();
    WalkInSubmitMessages messages(*model);
    runTaskVoid(model->loadOrderForEditing(QStringLiteral("o-1")));
    const WalkInComposer &loaded = model->composer();
    QCOMPARE(loaded.editingOrderId, std::optional<QString>(QStringLiteral("o-1")));
    QCOMPARE(loaded.editingOrderNumber, std::optional<qint64>(88));
    QCOMPARE(loaded.paymentMethod, QStringLiteral("CARD"));
    QCOMPARE(loaded.table, QStringLiteral("T9"));
    // The server's 0 guests is raised to 1.
    QCOMPARE(loaded.guestCount, 1);
    QCOMPARE(loaded.phone, QStringLiteral("0300"));
    // The deleted item is left out; equal lines stay apart; quantities are held in 1..9999.
    QCOMPARE(loaded.cartLines.size(), 3);
    // The size was matched by name, with " LARGE " trimmed and compared regardless of case, and
    // the key then joins the chosen option ids.
    QCOMPARE(loaded.cartLines.at(0).key, QStringLiteral("p1::garlic|lg"));
    QCOMPARE(loaded.cartLines.at(0).quantity, 9999);
    // The large size at 1200 plus the garlic dip at 50.
    QCOMPARE(loaded.cartLines.at(0).unitPrice, qint64(1250));
    QCOMPARE(loaded.cartLines.at(1).key, loaded.cartLines.at(2).key);
    // This line came with a quantity of 0 and is raised to 1; the one after it had no quantity at
    // all.
    QCOMPARE(loaded.cartLines.at(1).quantity, 1);
    QCOMPARE(messages.all, QStringList{QStringLiteral("info:Walk-in order loaded. Update the cart and save changes.")});

    // Edits are never queued.
    m_online = false;
    runTaskVoid(model->createOrder());
    QCOMPARE(messages.all.last(), QStringLiteral("error:Connect to the internet to update this order."));
    m_online = true;

    // A conflict reloads the server's version without the loaded message, then says why.
    messages.all.clear();
    runTaskVoid(model->createOrder());
    // The server's text wraps the reason in a status and quotation marks; only the reason is
    // shown.
    QCOMPARE(messages.all, QStringList{QStringLiteral("error:Order moved on")});
    QCOMPARE(model->composer().orderType, WalkInOrderType::pickup);
    // The reload replaces the whole basket, so the three lines from before give way to the
    // server's single one.
    QCOMPARE(model->composer().cartLines.size(), 1);
    QCOMPARE(model->composer().cartLines.first().quantity, 3);
    // Still in edit mode after the conflict, so the next submission is an update again and not a
    // new order.
    QVERIFY(model->composer().editingOrderId);
    // The reload is the last request, which makes the rejected update the one before it.
    const bj::object put = service_test::parsed(m_backend->requests().at(m_backend->requests().size() - 2).body).as_object();
    // Reference and branch are given only when an order is created; an update names its order in
    // the path.
    QVERIFY(!put.contains("sourceOrderRef") && !put.contains("branchId"));
    // Three lines were sent: the missing item was left out and the two equal burgers were not
    // merged.
    QCOMPARE(put.at("items").as_array().size(), std::size_t(3));

    messages.all.clear();
    runTaskVoid(model->createOrder());
    QCOMPARE(messages.all, QStringList{QStringLiteral("info:Pickup order updated.")});
    QVERIFY(!model->composer().editingOrderId);
    QVERIFY(model->composer().cartLines.isEmpty());
    // Neither of the updates, nor the attempt made offline, fell back to creating an order.
    QCOMPARE(m_backend->count("POST", kSubmitCreate), 0);
    QVERIFY(queued().isEmpty());
}

// Follows a line through the item dialog's hook: adding passes no initial line, editing passes the
// existing one, and the hook's answer decides what the basket holds.
void WalkInSubmissionTest::configuratorAddsAndReplacesLines()
{
    auto model = loadedModel();
    WalkInSubmitMessages messages(*model);
    QList<std::optional<QString>> editedKeys;
    // Doubles as a switch in the hook: while empty it picks option 1, Large, and once set it picks
    // option 0, Small.
    std::optional<WalkInCartLine> answer;
    // Captures locals by reference, so it may only be called while this function runs; runTaskVoid
    // keeps each call inside it.
    model->itemPresenter = [&](WalkInMenuItem item,
                               std::optional<WalkInCartLine> initial) -> QCoro::Task<std::optional<WalkInCartLine>> {
        editedKeys.append(initial ? std::optional<QString>(initial->key) : std::nullopt);
        ItemConfiguratorState state(item, initial);
        if (!item.optionGroups.isEmpty()) {
            const WalkInOptionGroup &sizes = item.optionGroups.at(0);
            // The sizes allow one choice. Toggling Small on a line that has Large replaces it,
            // giving the key p1::sm and not a key with both.
            state.toggleOption(sizes, sizes.options.at(answer ? 0 : 1));
        }
        std::optional<WalkInCartLine> line = state.submit();
        co_return line;
    };
    runTaskVoid(model->openItemBuilder(*model->currentMenuItem(QStringLiteral("p1"))));
    QCOMPARE(model->composer().cartLines.size(), 1);
    QCOMPARE(model->composer().cartLines.first().key, QStringLiteral("p1::lg"));
    answer = model->composer().cartLines.first();
    // The edited line takes its place under its new key.
    runTaskVoid(model->editCartLine(model->composer().cartLines.first()));
    QCOMPARE(model->composer().cartLines.size(), 1);
    QCOMPARE(model->composer().cartLines.first().key, QStringLiteral("p1::sm"));
    // Proves that the first call had no line to start from and that the second was given the one
    // stored under its old key.
    QCOMPARE(editedKeys, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("p1::lg")}));

    // A line of an item the menu no longer has is not reopened.
    WalkInCartLine gone = model->composer().cartLines.first();
    // Only the id inside the copied line changes; the line in the basket is untouched.
    gone.item.id = QStringLiteral("gone");
    runTaskVoid(model->editCartLine(gone));
    QCOMPARE(messages.all, QStringList{QStringLiteral("error:This item is no longer available. Remove it from the basket.")});
    // Still two, so the hook was not called for the missing item and the error came before any
    // dialog.
    QCOMPARE(editedKeys.size(), 2);
}

KORVELIN_TEST(WalkInSubmissionTest)
#include "walk_in_submission_test.moc"
