/*
 * Checks what the live orders board does with riders: who may assign, whether active riders exist,
 * assigning or dispatching a ready order, and contacting the assigned rider. Before each test init
 * wires the real actions and the real assignment cache to a recording board, a scripted picker and
 * a fake backend in which every step succeeds. A test then changes only the replies or answers its
 * case needs. An assignment checks the order, opens the picker, checks again and then sends, so
 * most checks count requests and read what the board was told.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "screens/live_orders/live_order_rider_actions.h"
#include "api/admin_api_core.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kDetailsO1 = "/api/v1/admin/orders/o1";
const QByteArray kActionsHistoryO1 = "/api/v1/admin/deliveries/orders/o1/history";
const QByteArray kEligible = "/api/v1/admin/deliveries/riders/eligible";
const QByteArray kAssign = "/api/v1/admin/deliveries/assign";
const QByteArray kRiders = "/api/v1/admin/riders";
const QByteArray kMarketplaceAssignment = "/api/v1/admin/marketplace/orders/m1/delivery-assignment";
const QByteArray kMarketplaceEligible = "/api/v1/admin/marketplace/orders/m1/eligible-riders";

// One call to showMessage. The sensitive flag is kept because the tests check which messages may
// carry details from a server.
struct Message {
    QString text;
    AppToastType type;
    bool sensitive;
};

// Stands in for the board and only records what the actions ask of it, so a test can read
// messages, status actions and clean-up calls afterwards.
class FakeBoard : public LiveOrderRiderBoard
{
public:
    bool boardExists() const override { return exists; }
    // A missing or blank id means an ordinary branch order. The text is trimmed, so " m1 " gives
    // m1 and selects the marketplace path.
    std::optional<QString> marketplaceOrderIdOf(const bj::object &order) const override
    {
        const bj::value *id = order.if_contains("marketplaceOrderId");
        const QString text = id ? jsonread::text(id).trimmed() : QString();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    void showMessage(const QString &text, AppToastType type, bool sensitive) override
    {
        messages.append({text, type, sensitive});
    }
    // Finishes without suspending. The note from the row is recorded as well, because it shows
    // whether the row was overlaid with the fresh details.
    QCoro::Task<void> handleStatusAction(QString action, QString currentStatus, QString orderId, bj::object row) override
    {
        statusActions.append(action + u'|' + currentStatus + u'|' + orderId + u'|' + jsonread::text(row.if_contains("note")));
        co_return;
    }
    void forgetOrderDetails(const QString &orderId) override { forgotten.append(orderId); }
    void refreshBucketCounts() override { ++countRefreshes; }

    // Returns an empty string when there was no message, which lets the tables use an empty
    // message for "none expected".
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }

    bool exists = true;
    QList<Message> messages;
    QStringList statusActions;
    QStringList forgotten;
    int countRefreshes = 0;
};

// A picker that runs the loader once and answers as told.
struct PickerScript {
    // Two levels of optional: no result at all means the picker was dismissed, while a result
    // without a rider means dispatch without assigning.
    std::optional<RiderPickerResult> answer;
    // Runs once the picker has been asked but before riders are loaded, so a test can change the
    // scope while the picker is open.
    std::function<void()> beforeLoading;
    QList<RiderPickerRequest> requests;
    QString loaded; // rider ids joined by ",", or the loader's failure
};

// The script is passed by pointer, since the test reads back what was recorded. It has to live
// until the task is done.
QCoro::Task<std::optional<RiderPickerResult>> scriptedPick(PickerScript *script, RiderPickerRequest request)
{
    script->requests.append(request);
    if (script->beforeLoading)
        script->beforeLoading();
    // A failure of the loader is kept as text and the answer is still returned. A test can
    // therefore have a rider chosen although loading failed, as when the branch is switched.
    try {
        auto loading = request.loader();
        const QList<EligibleRiderChoice> riders = co_await std::move(loading);
        QStringList ids;
        for (const EligibleRiderChoice &r : riders)
            ids << r.riderId + u':' + r.fullName;
        script->loaded = ids.join(u',');
    } catch (const AdminApiException &e) {
        script->loaded = e.toString();
    }
    co_return script->answer;
}

// The extra text goes in just before the closing brace, so it has to bring its own leading comma.
QByteArray detailsJson(const QByteArray &status, const QByteArray &extra = {})
{
    return "{\"id\":\"o1\",\"status\":\"" + status + "\",\"orderNumber\":\"17\",\"note\":\"from details\"" + extra + '}';
}

// A history with a single ASSIGNED entry, which the rider check reads as the current assignment.
QByteArray actionsAssignedHistory(const QByteArray &riderId)
{
    return "[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\""
        + riderId + "\"}]";
}

} // namespace

class RiderActionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void gates_data();
    void gates();
    void activeRiderProbe_data();
    void activeRiderProbe();
    void probeRunsOncePerScopeAndTickForcesChecks();
    void assignsBranchOrder();
    void assignStops_data();
    void assignStops();
    void dispatchesWithoutAssigning();
    void assignsMarketplaceOrder();
    void contactsAssignedRider_data();
    void contactsAssignedRider();

private:
    // Has neither a note, an order number nor a branch. When one of these turns up later, it was
    // read from the details answer and not from the row.
    bj::object readyRow() const { return object("{\"id\":\"o1\",\"status\":\"READY\",\"orderType\":\"DELIVERY\"}"); }

    // The actions hold plain pointers to the board and the cache, so both have to outlive them.
    // Here and in cleanup the actions go first and the fixture last.
    std::unique_ptr<RidersFixture> m_f;
    std::unique_ptr<FakeBoard> m_board;
    std::unique_ptr<LiveOrderRiderAssignments> m_cache;
    std::unique_ptr<LiveOrderRiderActions> m_actions;
    PickerScript m_picker;
};

// Qt Test runs this before every test function and again before every data row, so no reply,
// message or cached state carries over.
void RiderActionsTest::init()
{
    m_f = std::make_unique<RidersFixture>();
    m_board = std::make_unique<FakeBoard>();
    m_cache = std::make_unique<LiveOrderRiderAssignments>();
    m_actions = std::make_unique<LiveOrderRiderActions>(m_board.get(), m_cache.get());
    // The script is a plain member and not rebuilt like the others, so without this the requests
    // and the hook of the previous row would remain.
    m_picker = PickerScript{};
    // Hands the actions the scripted picker in place of a real one. The script it points to
    // belongs to the test object and so outlives each flow.
    m_actions->setRiderPicker([this](RiderPickerRequest r) { return scriptedPick(&m_picker, std::move(r)); });
    m_f->backend.on("GET", kRiders, FakeBackend::json(200, "{\"content\":[{\"id\":\"r1\"}]}"));
    m_f->backend.on("GET", "/api/v1/admin/riders/r1", FakeBackend::json(200, "{\"id\":\"r1\",\"fullName\":\"Ali\",\"phone\":\"0300 1234567\"}"));
    m_f->backend.on("GET", kDetailsO1, FakeBackend::json(200, detailsJson("READY", ",\"branchId\":\"" + kBranchA.toLatin1() + '"')));
    // An empty history means that no rider is assigned yet, which is what lets an assignment go
    // ahead.
    m_f->backend.on("GET", kActionsHistoryO1, FakeBackend::json(200, "[]"));
    // The two riders use different member names, id with fullName and riderId with name, and both
    // forms have to be understood.
    m_f->backend.on("GET", kEligible, FakeBackend::json(200, "[{\"id\":\"r2\",\"fullName\":\"Bilal\"},{\"riderId\":\"r3\",\"name\":\"Chand\"}]"));
    // The answer lists another order first and has a name at the top level too. Only the entry for
    // o1 gives Bilal, so taking the first entry or the top name would show up in the cache.
    m_f->backend.on("POST", kAssign, FakeBackend::json(200, "{\"assignments\":[{\"orderId\":\"o9\",\"riderName\":\"Other\"},{\"orderId\":\"o1\",\"riderName\":\"Bilal\"}],\"riderName\":\"Top\"}"));
    // The default answer picks the first eligible rider. Tests for other outcomes replace it.
    m_picker.answer = RiderPickerResult{QStringLiteral("r2")};
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
}

// Spelled out instead of left to the next init, where replacing the fixture first would pull it
// from under the older objects that use it.
void RiderActionsTest::cleanup()
{
    m_actions.reset();
    m_cache.reset();
    m_board.reset();
    m_f.reset();
}

void RiderActionsTest::gates_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("orderType");
    QTest::addColumn<bool>("canAssign");
    QTest::addColumn<bool>("needsCheck");
    QTest::addColumn<bool>("tracks");

    QTest::newRow("owner, ready delivery") << QStringLiteral("TENANT_OWNER") << QStringLiteral("READY") << QStringLiteral("DELIVERY") << true << true << true;
    // An order without a type is treated as a delivery, so it is checked and tracked.
    QTest::newRow("manager, dispatched, no type") << QStringLiteral("BRANCH_MANAGER") << QStringLiteral("DISPATCHED") << QStringLiteral("") << true << true << true;
    // The status and the delivery type would allow tracking and assigning, so the two false values
    // come from the role alone.
    QTest::newRow("dispatcher sees riders, assigns none") << QStringLiteral("DISPATCHER") << QStringLiteral("READY") << QStringLiteral("HOME_DELIVERY") << false << false << true;
    QTest::newRow("rider sees no rider tracking") << QStringLiteral("RIDER") << QStringLiteral("READY") << QStringLiteral("DELIVERY") << false << false << false;
    // Assigning and the rider check do not look at the status. Only tracking waits until the order
    // is ready.
    QTest::newRow("owner, still preparing") << QStringLiteral("TENANT_OWNER") << QStringLiteral("PREPARING") << QStringLiteral("DELIVERY") << true << true << false;
    // The role may assign, but a pickup order needs no rider and is therefore neither checked nor
    // tracked.
    QTest::newRow("owner, pickup order") << QStringLiteral("TENANT_OWNER") << QStringLiteral("READY") << QStringLiteral("PICKUP") << true << false << false;
}

// The three gates take growing input: the first depends on the signed-in role alone, the second
// adds the order type and the third also the status.
void RiderActionsTest::gates()
{
    QFETCH(QString, role);
    QFETCH(QString, status);
    QFETCH(QString, orderType);
    QFETCH(bool, canAssign);
    QFETCH(bool, needsCheck);
    QFETCH(bool, tracks);

    m_f->signIn(role);
    QCOMPARE(m_actions->canAssignRiders(), canAssign);
    QCOMPARE(m_actions->needsRiderCheck(orderType), needsCheck);
    QCOMPARE(m_actions->tracksRiderAssignment(status, orderType), tracks);
}

void RiderActionsTest::activeRiderProbe_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("expected"); // -1 unknown, 0 none, 1 some
    QTest::addColumn<int>("requests");

    QTest::newRow("active riders") << QStringLiteral("TENANT_OWNER") << 200 << QByteArray("{\"content\":[{\"id\":\"r1\"}]}") << 1 << 1;
    QTest::newRow("none active") << QStringLiteral("BRANCH_MANAGER") << 200 << QByteArray("{\"content\":[]}") << 0 << 1;
    // A failed probe leaves the answer unknown instead of "none", so a server error is not
    // mistaken for having no riders.
    QTest::newRow("probe failed") << QStringLiteral("TENANT_OWNER") << 500 << QByteArray() << -1 << 1;
    // The backend would report a rider, so the unknown result with no request shows that the role
    // stopped the probe before it was sent.
    QTest::newRow("dispatchers do not probe") << QStringLiteral("DISPATCHER") << 200 << QByteArray("{\"content\":[{\"id\":\"r1\"}]}") << -1 << 0;
}

void RiderActionsTest::activeRiderProbe()
{
    QFETCH(QString, role);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(int, expected);
    QFETCH(int, requests);

    m_f->signIn(role);
    // Replaces the reply from init. The sign-in before it decides whether the probe is sent at
    // all.
    m_f->backend.on("GET", kRiders, FakeBackend::json(status, reply));
    runTaskVoid(m_actions->refreshActiveRiders());

    // Folds the three states into one number, so that unknown and "none" stay apart in the table.
    QCOMPARE(m_actions->hasActiveRiders().has_value() ? int(*m_actions->hasActiveRiders()) : -1, expected);
    QCOMPARE(m_actions->isLoadingActiveRiders(), false);
    QCOMPARE(m_f->backend.count("GET", kRiders), requests);
    // One active rider is enough to answer the question, hence a page of size 1. The query can be
    // read only in rows that sent a request.
    if (requests)
        QCOMPARE(m_f->backend.requests().last().query, QByteArray("active=true&page=0&size=1"));
    // An answer for another branch is no answer.
    m_f->selectBranch(kBranchB);
    QVERIFY(!m_actions->hasActiveRiders());
}

void RiderActionsTest::probeRunsOncePerScopeAndTickForcesChecks()
{
    // The delay keeps the first probe in flight long enough for the second call to meet it.
    FakeBackend::Reply slow = FakeBackend::json(200, "{\"content\":[]}");
    slow.delayMs = 50;
    m_f->backend.on("GET", kRiders, slow);
    auto first = m_actions->refreshActiveRiders();
    QVERIFY(m_actions->isLoadingActiveRiders());
    // This call finds a probe already running for the same scope and must not send its own, so the
    // count below stays at 1.
    runTaskVoid(m_actions->refreshActiveRiders());
    runTaskVoid(std::move(first));
    QCOMPARE(m_f->backend.count("GET", kRiders), 1);
    QCOMPARE(m_actions->hasActiveRiders(), std::optional<bool>(false));

    // The tick probes again and checks tracked orders again within the 45 s.
    const LiveOrderRiderOrder order = LiveOrderRiderOrder::fromRow(readyRow(), std::nullopt);
    // Puts a fresh result in the cache. A plain check shortly afterwards could be answered from
    // it, so the second history request has to come from the tick.
    runTask(m_cache->check(order));
    runTaskVoid(m_actions->ridersTick({order}));
    QCOMPARE(m_f->backend.count("GET", kActionsHistoryO1), 2);
    // One request from the two overlapping calls and one from the tick.
    QCOMPARE(m_f->backend.count("GET", kRiders), 2);
}

// Follows an assignment from start to end: checks, picker, second checks, request, cached result
// and clean-up.
void RiderActionsTest::assignsBranchOrder()
{
    QSignalSpy changed(m_actions.get(), &LiveOrderRiderActions::changed);
    // Started but not awaited, so that a second call can be made while this one waits for the
    // backend.
    auto flow = m_actions->assignReadyOrder(QStringLiteral("o1"), readyRow());
    // A second assignment while one runs is ignored.
    runTaskVoid(m_actions->assignReadyOrder(QStringLiteral("o2"), readyRow()));
    runTaskVoid(std::move(flow));

    QCOMPARE(m_picker.requests.size(), 1);
    // The row has no order number, so the label 17 was taken from the loaded details.
    QCOMPARE(m_picker.requests.first().orderLabel, QStringLiteral("#17"));
    QVERIFY(!m_picker.requests.first().subtitle);
    // For this branch order the picker is told to offer dispatch without a rider, the choice that
    // dispatchesWithoutAssigning answers with.
    QVERIFY(m_picker.requests.first().allowDispatchWithoutAssigning);
    // Both riders arrive with id and name, whichever member names the backend used.
    QCOMPARE(m_picker.loaded, QStringLiteral("r2:Bilal,r3:Chand"));

    const QList<FakeBackend::RecordedRequest> sent = m_f->backend.requests();
    // Returns the first matching request, or an empty one when none was sent. The comparison that
    // follows then fails on the empty body or query.
    auto find = [&](const QByteArray &method, const QByteArray &path) {
        for (const FakeBackend::RecordedRequest &r : sent) {
            if (r.method == method && r.path == path)
                return r;
        }
        return FakeBackend::RecordedRequest{};
    };
    QCOMPARE(find("GET", kEligible).query, "branchId=" + kBranchA.toLatin1() + "&orderId=o1");
    QCOMPARE(normalisedJson(find("POST", kAssign).body), normalisedJson("{\"riderId\":\"r2\",\"orderIds\":[\"o1\"]}"));
    // Details and the rider check are asked again after the picker.
    QCOMPARE(m_f->backend.count("GET", kDetailsO1), 2);
    // These two requests belong to the checks before and after the picker. None follows the
    // assignment, so the state compared below was filled from the assignment's own answer.
    QCOMPARE(m_f->backend.count("GET", kActionsHistoryO1), 2);

    QCOMPARE(m_board->messages.size(), 1);
    QCOMPARE(m_board->lastText(), QStringLiteral("Rider assigned."));
    QCOMPARE(m_board->messages.last().type, AppToastType::success);
    const LiveOrderRiderOrder order = LiveOrderRiderOrder::fromRow(readyRow(), std::nullopt);
    QCOMPARE(m_cache->stateFor(order), (LiveOrderRiderState{LiveOrderRiderAssignment{"r2", "Bilal"}, false, false}));
    // The kept details are out of date once a rider is assigned, so the board has to drop them for
    // this order.
    QCOMPARE(m_board->forgotten, QStringList{QStringLiteral("o1")});
    QCOMPARE(m_board->countRefreshes, 1);
    QCOMPARE(m_f->backend.count("GET", kRiders), 1);
    // The running marker must be cleared at the end, or each later assignment would be ignored
    // like the second call above.
    QVERIFY(!m_actions->assigningOrderId());
    QVERIFY(changed.count() >= 2);
}

// The scenario column is a key that the test turns into changed replies. The picker count tells on
// which side of the picker the flow stopped.
void RiderActionsTest::assignStops_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<int>("pickerOpened");
    QTest::addColumn<QString>("loaded");

    const QString notReady = QStringLiteral("This order is no longer ready. Refresh Live Orders.");
    // Stopped by the first check, so the picker is not opened and nothing is loaded.
    QTest::newRow("not ready") << QStringLiteral("not ready") << notReady << 0 << QString();
    QTest::newRow("already assigned") << QStringLiteral("assigned")
                                      << QStringLiteral("This order is already assigned to a rider.") << 0 << QString();
    QTest::newRow("branch order without branch") << QStringLiteral("no branch")
                                                 << QStringLiteral("Select a branch before assigning riders.") << 0 << QString();
    // Dismissing the picker is the user's own choice and ends the flow without a message.
    QTest::newRow("picker dismissed") << QStringLiteral("dismissed") << QString() << 1 << QStringLiteral("r2:Bilal,r3:Chand");
    // The first details answer says READY and the second DISPATCHED, so this stop comes from the
    // check repeated after the picker.
    QTest::newRow("no longer ready after picking") << QStringLiteral("left ready") << notReady << 1
                                                   << QStringLiteral("r2:Bilal,r3:Chand");
    // A rider was chosen: giving up is said, not silent.
    QTest::newRow("branch switched while picking")
        << QStringLiteral("switched")
        << QStringLiteral("Not sent: the account or branch changed meanwhile. Please try again.") << 1
        << QStringLiteral("The selected account or branch changed.");
    // The fake refuses with an empty body, so the message is the general text with the status 409
    // in front.
    QTest::newRow("assignment refused") << QStringLiteral("refused") << QStringLiteral("[409] Failed to assign delivery.") << 1
                                        << QStringLiteral("r2:Bilal,r3:Chand");
}

void RiderActionsTest::assignStops()
{
    QFETCH(QString, scenario);
    QFETCH(QString, message);
    QFETCH(int, pickerOpened);
    QFETCH(QString, loaded);

    const QByteArray branch = ",\"branchId\":\"" + kBranchA.toLatin1() + '"';
    // Each branch changes only what its scenario needs and leaves the rest of the working setup
    // from init in place.
    if (scenario == u"not ready")
        m_f->backend.on("GET", kDetailsO1, FakeBackend::json(200, detailsJson("PREPARING", branch)));
    else if (scenario == u"assigned")
        m_f->backend.on("GET", kActionsHistoryO1, FakeBackend::json(200, actionsAssignedHistory("r1")));
    else if (scenario == u"no branch") {
        // The branch has to be missing in both places, in the order details and in the selection
        // below.
        m_f->backend.on("GET", kDetailsO1, FakeBackend::json(200, detailsJson("READY")));
        m_f->selectBranch(std::nullopt);
    } else if (scenario == u"dismissed")
        m_picker.answer.reset();
    else if (scenario == u"left ready")
        m_f->backend.onSequence("GET", kDetailsO1,
                                {FakeBackend::json(200, detailsJson("READY", branch)),
                                 FakeBackend::json(200, detailsJson("DISPATCHED", branch))});
    else if (scenario == u"switched")
        m_picker.beforeLoading = [this] { m_f->selectBranch(kBranchB); };
    else if (scenario == u"refused")
        m_f->backend.on("POST", kAssign, FakeBackend::json(409, QByteArray()));

    runTaskVoid(m_actions->assignReadyOrder(QStringLiteral("o1"), readyRow()));

    // An empty expected message also covers the case where the board was told nothing.
    QCOMPARE(m_board->lastText(), message);
    if (!message.isEmpty()) {
        QCOMPARE(m_board->messages.size(), 1);
        // Server and step failures may carry details; the scope message is the console's own.
        QCOMPARE(m_board->messages.last().sensitive, scenario != u"switched");
    }
    // Together with the loaded text this shows how far the flow came. When the branch is switched
    // the picker opens, but its loader ends with the scope error instead of riders.
    QCOMPARE(m_picker.requests.size(), pickerOpened);
    QCOMPARE(m_picker.loaded, loaded);
    // Only the refused scenario gets as far as sending, and it sends once without a retry.
    QCOMPARE(m_f->backend.count("POST", kAssign), scenario == u"refused" ? 1 : 0);
    QVERIFY(m_board->statusActions.isEmpty());
    // However the flow ends, the marker is cleared, so that the order can be tried again.
    QVERIFY(!m_actions->assigningOrderId());
    if (scenario == u"assigned") {
        const LiveOrderRiderOrder order = LiveOrderRiderOrder::fromRow(readyRow(), std::nullopt);
        // The check that stopped the flow also leaves the rider it found in the cache, so the
        // board can show who has the order.
        QCOMPARE(m_cache->stateFor(order).assignment->riderId, QStringLiteral("r1"));
    }
    // Clean-up runs only while the scope holds.
    QCOMPARE(m_board->countRefreshes, scenario == u"switched" ? 0 : 1);
}

void RiderActionsTest::dispatchesWithoutAssigning()
{
    // The picker returns a result with no rider in it, unlike a dismissal, which returns no result
    // at all.
    m_picker.answer = RiderPickerResult{std::nullopt};
    runTaskVoid(m_actions->assignReadyOrder(QStringLiteral("o1"), readyRow()));

    // The normal action path, with the row overlaid by the fresh details.
    QCOMPARE(m_board->statusActions, QStringList{QStringLiteral("DISPATCH|READY|o1|from details")});
    // Dispatching sends no assignment, and without a rider there is no message to show either.
    QCOMPARE(m_f->backend.count("POST", kAssign), 0);
    QVERIFY(m_board->messages.isEmpty());
}

// A marketplace order gets one rider for all its pickups, so it uses its own requests for the
// current assignment, the eligible riders and the assignment itself.
void RiderActionsTest::assignsMarketplaceOrder()
{
    // The blanks around the id have to be trimmed, otherwise the m1 paths registered below would
    // not match.
    m_f->backend.on("GET", kDetailsO1, FakeBackend::json(200, detailsJson("READY", ",\"marketplaceOrderId\":\" m1 \"")));
    // No content means that the order has no rider yet, the counterpart of the empty history for a
    // branch order.
    m_f->backend.on("GET", kMarketplaceAssignment, FakeBackend::json(204, QByteArray()));
    m_f->backend.on("GET", kMarketplaceEligible, FakeBackend::json(200, "[{\"id\":\"r4\",\"fullName\":\"Dua\"}]"));
    m_f->backend.on("PUT", kMarketplaceAssignment, FakeBackend::json(200, "{\"riderId\":\"r4\",\"riderName\":\"Dua\",\"isActive\":true}"));
    m_picker.answer = RiderPickerResult{QStringLiteral("r4")};

    runTaskVoid(m_actions->assignReadyOrder(QStringLiteral("o1"), readyRow()));

    QCOMPARE(m_picker.requests.size(), 1);
    QCOMPARE(m_picker.requests.first().subtitle.value_or(QString()),
             QStringLiteral("Assign one rider to all pickups in this marketplace order."));
    QCOMPARE(m_picker.loaded, QStringLiteral("r4:Dua"));
    // The two zero counts show that the branch order requests are not used in addition. Their
    // replies from init would have worked.
    QCOMPARE(m_f->backend.count("GET", kEligible), 0);
    QCOMPARE(m_f->backend.count("GET", kActionsHistoryO1), 0);
    QCOMPARE(m_f->backend.count("PUT", kMarketplaceAssignment), 1);
    QCOMPARE(m_board->lastText(), QStringLiteral("Rider assigned."));
    // The cached state is looked up with the marketplace id as well as the order id, since the
    // assignment belongs to the marketplace order.
    const LiveOrderRiderOrder order{QStringLiteral("o1"), QStringLiteral("m1")};
    QCOMPARE(m_cache->stateFor(order), (LiveOrderRiderState{LiveOrderRiderAssignment{"r4", "Dua"}, false, false}));
}

// The link column holds the last link asked for, even when it was refused. It is empty when the
// flow stopped before trying to open one.
void RiderActionsTest::contactsAssignedRider_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("shownRider");
    QTest::addColumn<bool>("whatsapp");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("message"); // empty: opened
    QTest::addColumn<QString>("link");    // the last link asked for

    const QString noContact = QStringLiteral("Could not load this rider\u2019s contact details. Please retry.");
    QTest::newRow("call") << QByteArray("{\"id\":\"r1\",\"phone\":\"0300 1234567\"}") << QStringLiteral("r1") << false << QStringList()
                          << QString() << QStringLiteral("tel:+923001234567");
    // The first number is unusable, so the second one is taken. The messaging link wants the
    // digits without the plus that the dialer link keeps.
    QTest::newRow("message, second number usable")
        << QByteArray("{\"riderId\":\"r1\",\"phone\":\"n/a\",\"phoneNumber\":\"+92 300 1234567\"}") << QStringLiteral("r1") << true
        << QStringList() << QString() << QStringLiteral("whatsapp://send?phone=923001234567");
    // A record that does not name its rider is accepted, while one that names a different rider is
    // not, as the next row shows.
    QTest::newRow("record without id") << QByteArray("{\"phone\":\"03001234567\"}") << QStringLiteral("r1") << false << QStringList()
                                       << QString() << QStringLiteral("tel:+923001234567");
    // The record for r1 came back as r9. Its number is valid, but using it would reach the wrong
    // person.
    QTest::newRow("another rider's record") << QByteArray("{\"id\":\"r9\",\"phone\":\"03001234567\"}") << QStringLiteral("r1") << false
                                            << QStringList() << noContact << QStringLiteral("");
    QTest::newRow("no usable phone") << QByteArray("{\"id\":\"r1\",\"phone\":\"123\"}") << QStringLiteral("r1") << false << QStringList()
                                     << QStringLiteral("Rider phone number is not available.") << QStringLiteral("");
    // The dialer link was tried and refused, so it is recorded although the user gets a message.
    QTest::newRow("no dialer") << QByteArray("{\"id\":\"r1\",\"phone\":\"03001234567\"}") << QStringLiteral("r1") << false
                               << QStringList{"tel"} << QStringLiteral("Unable to open phone dialer.") << QStringLiteral("tel:+923001234567");
    // The app link is tried first and the web link second. With both refused, the last link
    // recorded is the web one.
    QTest::newRow("messenger cannot open")
        << QByteArray("{\"id\":\"r1\",\"phone\":\"03001234567\"}") << QStringLiteral("r1") << true << QStringList{"whatsapp", "https"}
        << QStringLiteral("Unable to open WhatsApp for this rider.") << QStringLiteral("https://wa.me/923001234567");
    // The history names r1 while the card still shows r5. The valid number of r5 must not be used,
    // so no link is asked for.
    QTest::newRow("card shows a rider no longer assigned")
        << QByteArray("{\"id\":\"r5\",\"phone\":\"03001234567\"}") << QStringLiteral("r5") << false << QStringList()
        << QStringLiteral("Rider assignment changed. Please use the updated rider contact buttons.") << QStringLiteral("");
}

void RiderActionsTest::contactsAssignedRider()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, shownRider);
    QFETCH(bool, whatsapp);
    QFETCH(QStringList, refused);
    QFETCH(QString, message);
    QFETCH(QString, link);

    // The current assignment is r1 in every row, so a row with another shown rider stands for an
    // outdated card.
    m_f->backend.on("GET", kActionsHistoryO1, FakeBackend::json(200, actionsAssignedHistory("r1")));
    m_f->backend.on("GET", "/api/v1/admin/riders/" + shownRider.toLatin1(), FakeBackend::json(200, record));
    for (const QString &scheme : refused)
        m_f->launcher.refuseScheme(scheme);

    // The rider shown on the card is passed along with the row, which lets the flow compare it
    // with the current assignment before opening anything.
    runTaskVoid(m_actions->contactAssignedRider(readyRow(), shownRider, whatsapp));

    QCOMPARE(m_board->lastText(), message);
    if (!message.isEmpty()) {
        // The failures expected here are warnings and marked sensitive, as their text may come
        // with details of the rider or the server.
        QCOMPARE(m_board->messages.last().type, AppToastType::warning);
        QVERIFY(m_board->messages.last().sensitive);
    }
    QCOMPARE(m_f->launcher.opened.isEmpty() ? QString() : m_f->launcher.opened.last().toString(QUrl::FullyEncoded), link);
    // The contact marker is cleared after failures too, as the assignment marker is above.
    QVERIFY(!m_actions->contactingOrderId());
}

// The moc include below is needed because the class with Q_OBJECT is declared in a source file.
// Without it the generated meta-object code would be missing at link time.
KORVELIN_TEST(RiderActionsTest)
#include "rider_actions_test.moc"
