/*
 * Tests the rider fleet at two levels. The pure helpers in delivery::fleet, which merge rows and
 * build card texts and placeholders, are called directly with small JSON rows. The rider actions
 * run through a real DeliveryManagementModel: loadModel() signs in, loads one rider and attaches a
 * FleetPort that stands in for dialogs and toasts, then clears the request log. After that a test
 * sets its canned replies, runs one action and compares the port's records with the requests the
 * fake backend saw.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "models/branch.h"
#include "screen_models/deliveries/delivery_assignment.h"
#include "screen_models/deliveries/delivery_management_model.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "screen_models/deliveries/rider_fleet.h"
#include "services/branch_service.h"

#include <QTest>

namespace {

// Base of the rider routes: the tests append "/r1" for one rider and "/r1/branches" for the branch
// set. The bare path is the list whose GET count shows whether a reload took place.
const QByteArray kFleetRidersPath = "/api/v1/admin/riders";

// Parses a JSON array of objects into the row list the fleet helpers take. Each element must be an
// object.
QList<bj::object> fleetRows(const QByteArray &array)
{
    QList<bj::object> rows;
    // Held in a local because the loop below reads the array inside it.
    const bj::value parsed = json(array);
    for (const bj::value &v : parsed.get_array())
        rows.append(v.get_object());
    return rows;
}

// Reverse of fleetRows(): puts the rows back into one array in list order, so a merge result can
// be compared as a single text.
QByteArray fleetText(const QList<bj::object> &rows)
{
    bj::array out;
    for (const bj::object &row : rows)
        out.push_back(row);
    return writeJson(out);
}

// Records what the rider flows asked for and answers as the test says.
class FleetPort : public DeliveryAssignmentPort
{
public:
    // The answer confirmDeactivation() gives. Set it to false before the action to play a
    // dismissed dialog.
    bool confirm = true;
    // What openRiderForm() returns as the saved rider. Left empty, it plays a form closed without
    // saving.
    std::optional<bj::object> saved;
    std::function<void()> onFormClosed;
    // Dialogs in the order they were opened, as "confirm:Hamza" or "form:r1@" plus the branch id.
    // Toasts are kept apart in their own list.
    QStringList calls;
    QStringList toasts;
    QList<RiderDay> days;

    // Flows that these tests do not drive get a neutral answer at once, without suspending, so no
    // test can hang on a dialog nobody closes.
    QCoro::Task<std::optional<QString>> pickRider(RowsLoader, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> promptReason(QString) override { co_return std::nullopt; }
    QCoro::Task<void> openMarketplaceOrder(QString) override { co_return; }
    QCoro::Task<void> showHistory(HistorySheet) override { co_return; }
    // Stores the request and returns immediately, as if the page had been closed again.
    QCoro::Task<void> openRiderDay(RiderDay day) override
    {
        days.append(day);
        co_return;
    }
    QCoro::Task<bool> confirmDeactivation(QString text) override
    {
        calls << QStringLiteral("confirm:") + text;
        co_return confirm;
    }
    // An absent rider is logged as "new" and an absent branch as "none", so a new rider without a
    // branch would read "form:new@none".
    QCoro::Task<std::optional<bj::object>> openRiderForm(std::optional<bj::object> rider,
                                                         std::optional<QString> branchId) override
    {
        calls << QStringLiteral("form:") + (rider ? delivery::fleet::riderId(*rider) : QStringLiteral("new")) + u'@'
                + branchId.value_or(QStringLiteral("none"));
        co_return saved;
    }
    QCoro::Task<bool> settleCash(CashSettlementSheet) override { co_return false; }
    void showToast(const QString &text, AppToastType type) override
    {
        // Any type other than success is logged with the "error:" prefix.
        toasts << (type == AppToastType::success ? QStringLiteral("success:") : QStringLiteral("error:")) + text;
    }
    void showSensitiveSnackBar(const QString &) override { }
};

} // namespace

class RiderFleetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void merge_data();
    void merge();
    void cardRules_data();
    void cardRules();
    void texts();
    void placeholders();

    void deactivationAsksFirst_data();
    void deactivationAsksFirst();
    void reactivationSendsTheLoadedBranch_data();
    void reactivationSendsTheLoadedBranch();
    void reactivationKeepsTheRidersOtherBranches_data();
    void reactivationKeepsTheRidersOtherBranches();
    void savedFormReplacesItsRowBeforeTheReload();
    void riderDayOpensWithTheLoadedBranch();

private:
    // Puts the model in its usual starting state. No branch means the whole tenant is loaded.
    void loadModel(const std::optional<QString> &branch, const QString &role = QStringLiteral("TENANT_OWNER"));
    QList<QByteArray> writesSince(int index) const;

    std::unique_ptr<RidersFixture> m_f;
    std::unique_ptr<DeliveryManagementModel> m_model;
    // The test keeps its own share of the port, so it can set answers and read the records after
    // handing the port to the model.
    std::shared_ptr<FleetPort> m_port;
};

// Creates only the fixture. The model comes later in loadModel(), because the session and the
// branch have to be chosen first; the tests of pure helpers never build one.
void RiderFleetTest::init()
{
    m_f = std::make_unique<RidersFixture>();
}

// Goes in reverse order of creation, so the model is gone before the fixture whose backend it
// talks to. Resetting a pointer that was never filled does nothing.
void RiderFleetTest::cleanup()
{
    m_model.reset();
    m_port.reset();
    m_f.reset();
}

// clang-format off
void RiderFleetTest::merge_data()
{
    QTest::addColumn<QByteArray>("live");
    QTest::addColumn<QByteArray>("stats");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QByteArray>("expected");

    // The directory decides who is listed: live and statistics rows for r1 add no rider on their
    // own.
    QTest::newRow("no directory rows, no riders")
        << QByteArray(R"([{"riderId":"r1","status":"ON_DELIVERY"}])") << QByteArray(R"([{"riderId":"r1"}])")
        << QByteArray("[]") << QByteArray("[]");
    // r9 and r8 match no directory row, so neither their rows nor their names reach the result.
    QTest::newRow("rows of riders off the page are dropped")
        << QByteArray(R"([{"riderId":"r9","fullName":"Ghost"}])") << QByteArray(R"([{"riderId":"r8","fullName":"Other"}])")
        << QByteArray(R"([{"id":"r1","fullName":"Hamza"}])") << QByteArray(R"([{"id":"r1","fullName":"Hamza"}])");
    // The status takes the live ON_DELIVERY over AVAILABLE and OFFLINE, but the name stays "Hamza"
    // because profile fields belong to the directory. Fields the directory lacks, here completed
    // and phone, are filled in from the statistics. The null isActive is kept as null.
    QTest::newRow("live over statistics over directory, profile from the directory")
        << QByteArray(R"([{"riderId":"r1","fullName":"Live name","status":"ON_DELIVERY"}])")
        << QByteArray(R"([{"riderId":"r1","status":"AVAILABLE","completed":4,"phone":"+92 1"}])")
        << QByteArray(R"([{"id":"r1","fullName":"Hamza","status":"OFFLINE","isActive":null}])")
        << QByteArray(R"([{"id":"r1","fullName":"Hamza","status":"ON_DELIVERY","isActive":null,"riderId":"r1","completed":4,"phone":"+92 1"}])");
    // The text "3" counts as the number 3 and comes first. At 2 each, "Zed" precedes "ali" because
    // upper-case letters have lower code units. d and e agree in count and name, so they keep
    // their input order.
    QTest::newRow("busiest first, then code-unit names, ties keep order")
        << QByteArray("[]") << QByteArray("[]")
        << QByteArray(R"([{"id":"a","fullName":"ali","activeAssignmentCount":2},{"id":"b","fullName":"Zed","activeAssignmentCount":2},)"
                      R"({"id":"c","fullName":"Bo","activeAssignmentCount":"3"},{"id":"d","fullName":"Cy","activeAssignmentCount":1},)"
                      R"({"id":"e","fullName":"Cy","activeAssignmentCount":1}])")
        << QByteArray(R"([{"id":"c","fullName":"Bo","activeAssignmentCount":"3"},{"id":"b","fullName":"Zed","activeAssignmentCount":2},)"
                      R"({"id":"a","fullName":"ali","activeAssignmentCount":2},{"id":"d","fullName":"Cy","activeAssignmentCount":1},)"
                      R"({"id":"e","fullName":"Cy","activeAssignmentCount":1}])");
    // A has three active orders but two distinct ones, so it counts 2; B's 2.6 rounds to 3 and
    // leads. Counting the repeat, or cutting 2.6 down to 2, would tie the two and put A first by
    // name.
    QTest::newRow("distinct active orders and a rounded count")
        << QByteArray("[]") << QByteArray("[]")
        << QByteArray(R"([{"id":"a","fullName":"A","activeOrders":[{"o":1},{"o":1},{"o":2}]},{"id":"b","fullName":"B","activeAssignmentCount":2.6}])")
        << QByteArray(R"([{"id":"b","fullName":"B","activeAssignmentCount":2.6},{"id":"a","fullName":"A","activeOrders":[{"o":1},{"o":1},{"o":2}]}])");
    // The live row carries no id or name, so it finds "Pin" by its coordinates, although the keys
    // are lat/lng on one side and latitude/longitude on the other. The two "Noor" rows have no
    // position, so they fold into one by name, and the later phone number wins.
    QTest::newRow("rows without ids join by position, then by name")
        << QByteArray(R"([{"lat":31.5,"lng":74.3,"status":"ON_ROUTE"}])") << QByteArray("[]")
        << QByteArray(R"([{"fullName":"Noor","phone":"1"},{"fullName":"Noor","phone":"2"},{"latitude":31.5,"longitude":74.3,"fullName":"Pin"}])")
        << QByteArray(R"([{"fullName":"Noor","phone":"2"},{"latitude":31.5,"longitude":74.3,"fullName":"Pin","lat":31.5,"lng":74.3,"status":"ON_ROUTE"}])");
}
// clang-format on

void RiderFleetTest::merge()
{
    QFETCH(QByteArray, live);
    QFETCH(QByteArray, stats);
    QFETCH(QByteArray, directory);
    QFETCH(QByteArray, expected);
    const QList<bj::object> liveRows = fleetRows(live);
    // Kept in a named list because the last check compares it with the row's text after the merge.
    const QList<bj::object> directoryRows = fleetRows(directory);
    const QList<bj::object> merged = delivery::fleet::mergeDirectoryRows(liveRows, fleetRows(stats), directoryRows);
    QCOMPARE(normalisedJson(fleetText(merged)), normalisedJson(expected));
    // The inputs stay as they were.
    QCOMPARE(normalisedJson(fleetText(directoryRows)), normalisedJson(directory));
}

// Each row feeds one rider object to the active check, the status pill and the branch names. Qt
// Test stores plain string literals in a row as QString, and the u suffix makes the tone fit its
// quint32 column.
void RiderFleetTest::cardRules_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<quint32>("tone");
    QTest::addColumn<QString>("branches");

    // The ids arrive as b2, b1, yet the names read "Gulberg, DHA": they follow the order of the
    // branch list, not that of the rider's ids. The lower-case status is recognised as well.
    QTest::newRow("missing flags are active") << QByteArray(R"({"status":"available","branchIds":["b2","b1"]})") << true
                                              << "Available" << 0xFF16A34Au << "Gulberg, DHA";
    // Null is treated like a missing flag; only an explicit false makes a rider inactive. The
    // status may also come under riderStatus.
    QTest::newRow("null isActive is active") << QByteArray(R"({"isActive":null,"riderStatus":"PICKED_UP"})") << true
                                             << "Picked Up" << 0xFFF59E0Bu << "";
    // An inactive rider shows "Inactive" even though the status says AVAILABLE, so the flag
    // outranks the status. Branches given as objects are matched by their id.
    QTest::newRow("active false") << QByteArray(R"({"active":false,"status":"AVAILABLE","branches":[{"id":"b1"}]})")
                                  << false << "Inactive" << 0xFF6B7280u << "Gulberg";
    QTest::newRow("no status reads offline") << QByteArray(R"({"isActive":true})") << true << "Offline" << 0xFF9CA3AFu
                                             << "";
    // The status is found under a third key, availabilityStatus, and the branch as a single
    // branchId.
    QTest::newRow("on break") << QByteArray(R"({"availabilityStatus":"ON_BREAK","branchId":"b2"})") << true << "On Break"
                              << 0xFF4B5563u << "DHA";
}

void RiderFleetTest::cardRules()
{
    QFETCH(QByteArray, row);
    QFETCH(bool, active);
    QFETCH(QString, pill);
    QFETCH(quint32, tone);
    QFETCH(QString, branches);
    // The list order matters: Gulberg stands before DHA, and the first row expects the names in
    // that order.
    const QList<Branch> list{Branch::fromApi(object(R"({"id":"b1","name":"Gulberg"})")),
                             Branch::fromApi(object(R"({"id":"b2","name":"DHA"})"))};
    const bj::object rider = object(row);
    QCOMPARE(delivery::fleet::isActive(rider), active);
    QCOMPARE(delivery::fleet::statusPill(rider).label, pill);
    QCOMPARE(delivery::fleet::statusPill(rider).tone, tone);
    QCOMPARE(delivery::fleet::branchNames(rider, list), branches);
}

void RiderFleetTest::texts()
{
    using namespace delivery::fleet;
    QCOMPARE(subtitle(12, QStringLiteral("ACTIVE")), QStringLiteral("12 active riders"));
    // Exactly 1 takes the singular; 0 takes the plural like any larger count.
    QCOMPARE(subtitle(1, QStringLiteral("INACTIVE")), QStringLiteral("1 inactive rider"));
    QCOMPARE(subtitle(0, QStringLiteral("ACTIVE")), QStringLiteral("0 active riders"));
    QCOMPARE(emptyText(QStringLiteral("ACTIVE")), QStringLiteral("No active riders for this branch."));
    QCOMPARE(emptyText(QStringLiteral("INACTIVE")), QStringLiteral("No inactive rider accounts."));
    // A blank fullName and a null name are both passed over, so the dialog names the rider by
    // phone number.
    QCOMPARE(confirmationText(object(R"({"fullName":" ","name":null,"phone":"+92 300"})")), QStringLiteral("+92 300"));
    QVERIFY(actionsInOneRow(600, 1.0));
    // More width does not help when the text grows: 719 at scale 1.2 is about 599 per unit of
    // scale, just under the 600 that still fits at 1.0.
    QVERIFY(!actionsInOneRow(719, 1.2));
}

void RiderFleetTest::placeholders()
{
    using namespace delivery::fleet;
    const QList<Branch> branches{Branch::fromApi(object(R"({"id":"b1","name":"Gulberg"})"))};
    // Placeholders follow the filter and the branch list: with INACTIVE they count as inactive,
    // and they carry a branch that branchNames() can resolve.
    const QList<bj::object> wide = placeholderRiders(false, QStringLiteral("INACTIVE"), branches);
    QCOMPARE(wide.size(), 4);
    // The first argument lowers the count from 4 to 3. An empty branch list is allowed.
    QCOMPARE(placeholderRiders(true, QStringLiteral("ACTIVE"), {}).size(), 3);
    QVERIFY(!isActive(wide.first()));
    QCOMPARE(branchNames(wide.first(), branches), QStringLiteral("Gulberg"));
    // While the inactive page loads, the previous riders show as inactive placeholders.
    const QList<bj::object> previous{object(R"({"id":"r1","isActive":true})")};
    // Rows that are already there are kept during loading and not swapped for placeholders. r1
    // says isActive true, but it must show as inactive because the filter has already changed.
    const QList<bj::object> shown = shownRows(previous, true, QStringLiteral("INACTIVE"), false);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(statusPill(shown.first()).label, QStringLiteral("Inactive"));
    // Placeholders appear only while loading. With no earlier rows, loading gives 3 and a finished
    // load gives an empty list.
    QCOMPARE(shownRows({}, true, QStringLiteral("ACTIVE"), true).size(), 3);
    QVERIFY(shownRows({}, false, QStringLiteral("ACTIVE"), true).isEmpty());
}

// The order counts: session, branch and rider list have to be ready before loadAll() asks for
// them. The canned rider r1 is inactive, which suits the reactivation tests.
void RiderFleetTest::loadModel(const std::optional<QString> &branch, const QString &role)
{
    m_f->signIn(role);
    m_f->selectBranch(branch);
    m_f->backend.on("GET", kFleetRidersPath,
                    FakeBackend::json(200, R"({"content":[{"id":"r1","fullName":"Hamza","isActive":false}],"totalElements":1,"totalPages":1})"));
    m_model = std::make_unique<DeliveryManagementModel>();
    m_port = std::make_shared<FleetPort>();
    m_model->setAssignmentPort(m_port);
    runTaskVoid(m_model->loadAll());
    // Drops the requests made by the load itself; otherwise the tests that expect exactly one
    // reload would count that GET too.
    m_f->backend.clearRequests();
}

// Lists the requests from the given index on as "METHOD path body", leaving out GETs, so reloads
// do not disturb the comparison of writes. The body is normalised, so expected texts must be too.
QList<QByteArray> RiderFleetTest::writesSince(int index) const
{
    QList<QByteArray> writes;
    const QList<FakeBackend::RecordedRequest> requests = m_f->backend.requests();
    for (int i = index; i < requests.size(); ++i) {
        const FakeBackend::RecordedRequest &r = requests.at(i);
        if (r.method != "GET")
            writes << QByteArray(r.method + ' ' + r.path + ' ' + normalisedJson(r.body));
    }
    return writes;
}

void RiderFleetTest::deactivationAsksFirst_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("status");
    // The status is what the DELETE would get; in the dismissed row it is never reached.
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("confirmed") << true << 204 << QStringList{QStringLiteral("success:Rider deactivated.")};
    QTest::newRow("refused") << true << 409 << QStringList{QStringLiteral("error:[409] Hamza still holds order KD-1.")};
    QTest::newRow("dismissed") << false << 204 << QStringList();
}

// Deactivation has two steps, the dialog and then the DELETE, and the second depends on the answer
// to the first.
void RiderFleetTest::deactivationAsksFirst()
{
    QFETCH(bool, confirm);
    QFETCH(int, status);
    QFETCH(QStringList, toasts);
    loadModel(kBranchA);
    m_port->confirm = confirm;
    m_f->backend.on("DELETE", QByteArray(kFleetRidersPath + "/r1"),
                    status == 204 ? FakeBackend::json(204, QByteArray())
                                  : FakeBackend::json(status, R"({"message":"Hamza still holds order KD-1."})"));
    // The empty fullName is skipped, so the dialog must name the rider by the name field.
    runTaskVoid(m_model->deactivateRider(object(R"({"id":"r1","fullName":"","name":"Hamza"})")));
    QCOMPARE(m_port->calls, QStringList{QStringLiteral("confirm:Hamza")});
    QCOMPARE(m_f->backend.count("DELETE", QByteArray(kFleetRidersPath + "/r1")), confirm ? 1 : 0);
    QCOMPARE(m_port->toasts, toasts);
    // Only a sent deactivation reloads the riders.
    QCOMPARE(m_f->backend.count("GET", kFleetRidersPath), confirm ? 1 : 0);
    // A row without an id asks nothing.
    runTaskVoid(m_model->deactivateRider(object(R"({"fullName":"No id"})")));
    // Still the single entry from the first call, so the rider without an id never opened the
    // dialog.
    QCOMPARE(m_port->calls.size(), 1);
}

// Reactivation is up to two writes: first the active flag, then the branch set. Without a loaded
// branch the second is left out, and a failed first write stops it. If only the second fails, the
// rider is already active but the toast reports the error.
void RiderFleetTest::reactivationSendsTheLoadedBranch_data()
{
    QTest::addColumn<bool>("withBranch");
    QTest::addColumn<int>("activationStatus");
    QTest::addColumn<int>("branchStatus");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QString>("toast");
    QTest::newRow("with a branch") << true << 200 << 200 << 2 << "success:Rider reactivated.";
    QTest::newRow("whole tenant") << false << 200 << 200 << 1 << "success:Rider reactivated.";
    QTest::newRow("activation fails") << true << 500 << 200 << 1 << "error:[500] Down";
    QTest::newRow("branch fails, rider stays active") << true << 200 << 400 << 2 << "error:[400] Down";
}

void RiderFleetTest::reactivationSendsTheLoadedBranch()
{
    QFETCH(bool, withBranch);
    QFETCH(int, activationStatus);
    QFETCH(int, branchStatus);
    QFETCH(int, writes);
    QFETCH(QString, toast);
    loadModel(withBranch ? std::optional<QString>(kBranchA) : std::nullopt);
    m_f->backend.on("PUT", QByteArray(kFleetRidersPath + "/r1"),
                    FakeBackend::json(activationStatus, activationStatus == 200 ? R"({"id":"r1","isActive":true})" : R"({"message":"Down"})"));
    m_f->backend.on("PUT", QByteArray(kFleetRidersPath + "/r1/branches"),
                    FakeBackend::json(branchStatus, branchStatus == 200 ? R"({"id":"r1"})" : R"({"message":"Down"})"));
    // Both riderId and id are given, with different values; riderId wins, as the request to
    // /riders/r1 shows.
    runTaskVoid(m_model->reactivateRider(object(R"({"riderId":"r1","id":"other"})")));
    const QList<QByteArray> sent = writesSince(0);
    // Has to come before first() and at(1) below, which rely on the list being long enough.
    QCOMPARE(sent.size(), writes);
    QCOMPARE(sent.first(), QByteArray(QByteArray("PUT /api/v1/admin/riders/r1 ") + normalisedJson(R"({"isActive":true})")));
    if (writes == 2)
        QCOMPARE(sent.at(1), QByteArray(QByteArray("PUT /api/v1/admin/riders/r1/branches ") + normalisedJson("{\"branchIds\":[\"" + kBranchA.toUtf8() + "\"]}")));
    QCOMPARE(m_port->toasts, QStringList{toast});
    // One reload in every row, failures included, so the screen shows what the server really holds
    // after a half-finished change.
    QCOMPARE(m_f->backend.count("GET", kFleetRidersPath), 1);
}

void RiderFleetTest::reactivationKeepsTheRidersOtherBranches_data()
{
    // "$A" stands for the loaded branch, "$B" for another branch of the user's list.
    QTest::addColumn<QByteArray>("listed");
    // The answer to the first write. When it names branches, they replace the listed ones as the
    // starting set; when it does not, the listed set is used.
    QTest::addColumn<QByteArray>("activated");
    QTest::addColumn<QByteArray>("sentBranches");
    QTest::addColumn<QString>("role"); // the owner's unless given
    // clang-format off
    QTest::newRow("other branch kept, loaded one added last")
        << QByteArray(R"({"id":"r1","fullName":"Imran","isActive":false,"branchIds":["b-mt"]})")
        << QByteArray(R"({"id":"r1","isActive":true})") << QByteArray(R"(["b-mt","$A"])") << QString();
    // The loaded branch is appended only if it is missing. Here it already comes first, and it
    // stays there.
    QTest::newRow("loaded one already linked: order kept, not doubled")
        << QByteArray(R"({"id":"r1","fullName":"Imran","isActive":false,"branchIds":["$A","b-mt"]})")
        << QByteArray(R"({"id":"r1","isActive":true})") << QByteArray(R"(["$A","b-mt"])") << QString();
    // b-old was listed, but the activation answered with b-mt and b-cl, so b-old is dropped and
    // the loaded branch goes on the end.
    QTest::newRow("the activation's answer is the newer word")
        << QByteArray(R"({"id":"r1","fullName":"Imran","isActive":false,"branchIds":["b-old"]})")
        << QByteArray(R"({"id":"r1","isActive":true,"branchIds":["b-mt","b-cl"]})") << QByteArray(R"(["b-mt","b-cl","$A"])") << QString();
    // Objects and plain ids may be mixed: b-mt appears in both forms but is sent once, and the
    // blank branchId is ignored.
    QTest::newRow("branch maps, repeats and blanks")
        << QByteArray(R"({"id":"r1","fullName":"Imran","isActive":false,"branches":[{"id":"b-mt"},"b-mt",{"branchId":" "}]})")
        << QByteArray(R"({"id":"r1","isActive":true})") << QByteArray(R"(["b-mt","$A"])") << QString();
    // A manager may name only the branches they reach; the back end keeps the rest.
    QTest::newRow("a manager names only the branches in their list")
        << QByteArray(R"({"id":"r1","fullName":"Imran","isActive":false,"branchIds":["b-cl","$B"]})")
        << QByteArray(R"({"id":"r1","isActive":true})") << QByteArray(R"(["$B","$A"])") << "BRANCH_MANAGER";
    // clang-format on
}

// The branch write replaces the rider's set: what the card was listed with must survive it.
void RiderFleetTest::reactivationKeepsTheRidersOtherBranches()
{
    QFETCH(QByteArray, listed);
    QFETCH(QByteArray, activated);
    QFETCH(QByteArray, sentBranches);
    QFETCH(QString, role);
    loadModel(kBranchA, role.isEmpty() ? QStringLiteral("TENANT_OWNER") : role);
    m_f->backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    // The user's list holds just the two fixture branches, so b-mt, b-cl and b-old lie outside it.
    // An owner's write still names such ids; a manager's leaves them out, which is why the manager
    // row loses b-cl.
    m_f->backend.on("GET", "/api/v1/menu/branches/me",
                    FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchA.toUtf8() + R"(","name":"A"},{"id":")" + kBranchB.toUtf8() + R"(","name":"B"}]})"));
    runTaskVoid(BranchService::instance().refreshBranches());
    // Confirms that the branch list really arrived. The manager row depends on it, since the
    // filter works against this list.
    QCOMPARE(BranchService::instance().branches().size(), 2);
    // Takes the text by value because replace() changes it in place, and returns a copy, so the
    // table's own column stays untouched.
    const auto branchesIn = [](QByteArray text) {
        return text.replace("$A", kBranchA.toUtf8()).replace("$B", kBranchB.toUtf8());
    };
    // Takes the place of the reply set in loadModel(), so that the reload below brings in the row
    // under test.
    m_f->backend.on("GET", kFleetRidersPath,
                    FakeBackend::json(200, R"({"content":[)" + branchesIn(listed) + R"(],"totalElements":1,"totalPages":1})"));
    runTaskVoid(m_model->reloadRiders());
    QCOMPARE(m_model->fleetRows().size(), 1);
    m_f->backend.on("PUT", QByteArray(kFleetRidersPath + "/r1"), FakeBackend::json(200, activated));
    m_f->backend.on("PUT", QByteArray(kFleetRidersPath + "/r1/branches"), FakeBackend::json(200, R"({"id":"r1"})"));
    // Cleared after the reload, so the activation is the first write and the branch set the
    // second.
    m_f->backend.clearRequests();
    // Passes the row as the model holds it, so the branches have to survive loading and merging as
    // well as the write.
    runTaskVoid(m_model->reactivateRider(m_model->fleetRows().first()));
    const QList<QByteArray> sent = writesSince(0);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1), QByteArray("PUT /api/v1/admin/riders/r1/branches ") + normalisedJson("{\"branchIds\":" + branchesIn(sentBranches) + "}"));
    QCOMPARE(m_port->toasts, QStringList{QStringLiteral("success:Rider reactivated.")});
}

// Follows the rider's name through three states: "Hamza" from the load, "Hamza Qureshi" from the
// saved form, and "Hamza Q." from the reload. The middle one is visible only until the server
// answers.
void RiderFleetTest::savedFormReplacesItsRowBeforeTheReload()
{
    loadModel(kBranchA);
    QCOMPARE(m_model->riderRows().size(), 1);
    m_port->saved = object(R"({"id":"r1","fullName":"Hamza Qureshi","isActive":true})");
    // What the screen holds when the reload's request arrives.
    QString heldAtReload;
    DeliveryManagementModel *model = m_model.get();
    // A handler rather than a fixed reply, because it runs when the reload's request arrives. At
    // that moment the model still lacks the new answer, so the name it reads shows whether the
    // saved row was put in first.
    m_f->backend.onRequest("GET", kFleetRidersPath, [&heldAtReload, model](const FakeBackend::RecordedRequest &) {
        heldAtReload = delivery::rows::riderName(model->riderRows().first());
        return FakeBackend::json(200, R"({"content":[{"id":"r1","fullName":"Hamza Q."}],"totalElements":1,"totalPages":1})");
    });
    runTaskVoid(m_model->showRiderForm(m_model->riderRows().first()));
    QCOMPARE(m_port->calls, QStringList{QStringLiteral("form:r1@") + kBranchA});
    QCOMPARE(heldAtReload, QStringLiteral("Hamza Qureshi"));
    // The server has the last word: its answer replaces the row the form had put in.
    QCOMPARE(delivery::rows::riderName(m_model->riderRows().first()), QStringLiteral("Hamza Q."));

    // Leaving the form without a save changes nothing and reloads nothing.
    m_port->saved.reset();
    m_f->backend.clearRequests();
    // No rider means a new one, and the form still receives the loaded branch.
    runTaskVoid(m_model->showRiderForm(std::nullopt));
    QCOMPARE(m_port->calls.last(), QStringLiteral("form:new@") + kBranchA);
    QCOMPARE(m_f->backend.count("GET", kFleetRidersPath), 0);
}

// The details and the route open the same kind of page; openRoute tells them apart.
void RiderFleetTest::riderDayOpensWithTheLoadedBranch()
{
    loadModel(kBranchA);
    runTaskVoid(m_model->showRiderDetails(object(R"({"riderId":"r1","id":"x"})")));
    runTaskVoid(m_model->showRoute(object(R"({"id":"r2"})")));
    // A userId alone does not identify a rider here, so this call opens nothing and two days
    // remain on record.
    runTaskVoid(m_model->showRoute(object(R"({"userId":"r3"})")));
    QCOMPARE(m_port->days.size(), 2);
    // riderId is preferred over the id "x" in the same row. The second call shows that id serves
    // when riderId is missing.
    QCOMPARE(m_port->days.at(0).riderId, QStringLiteral("r1"));
    QCOMPARE(m_port->days.at(0).branchId, std::optional<QString>(kBranchA));
    QCOMPARE(m_port->days.at(0).range, QStringLiteral("TODAY"));
    QVERIFY(!m_port->days.at(0).openRoute);
    QCOMPARE(m_port->days.at(1).riderId, QStringLiteral("r2"));
    QVERIFY(m_port->days.at(1).openRoute);
}

KORVELIN_TEST(RiderFleetTest)
#include "rider_fleet_test.moc"
