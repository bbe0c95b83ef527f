/*
 * Exercises the assignment flows of the delivery queue, in which a rider is picked, a reason
 * given, a request sent and the queue read again, and also the cards and the history sheet that
 * show the orders. The flow tests run DeliveryManagementModel against a fake backend while
 * ScriptedAssignmentPort answers the dialogs, and then compare the dialogs opened with the
 * requests recorded. The widget tests build cards, a queue tab and history sheets directly from
 * rows or a loader. init leaves a signed-in, fully loaded model with an empty request list, and
 * the flow tests count from there.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/deliveries/delivery_assignment.h"
#include "screen_models/deliveries/delivery_management_model.h"
#include "screens/deliveries/delivery_assignment_dialogs.h"
#include "screens/deliveries/delivery_queue_tab.h"
#include "services/delivery_management_service.h"
#include "services/tenant_capabilities_service.h"
#include "widgets/delivery_skeleton.h"

#include <QLabel>
#include <QPromise>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray kAssignQueuePath = "/api/v1/admin/deliveries/queue";
const QByteArray kAssignCapabilitiesPath = "/api/v1/menu/tenant-capabilities";

// Answers the dialogs as the test says and records what the flows asked for.
class ScriptedAssignmentPort : public DeliveryAssignmentPort
{
public:
    // Empty stands for a picker closed without a choice. The default matches the one eligible
    // rider that init registers.
    std::optional<QString> rider = QStringLiteral("r-2");
    // Empty stands for a cancelled prompt. That differs from an empty text, which is a given
    // reason and is sent as it is.
    std::optional<QString> reason = QStringLiteral("Rider is late");
    // Filled in the order in which the dialogs open, so comparing the list also checks that the
    // picker comes before the prompt.
    QStringList calls;
    QStringList toasts;
    QStringList snackBars;
    QString pickedLabel;
    // Keeps the loader as well, so that a test can run it after the flow has ended.
    std::optional<HistorySheet> sheet;
    QList<bj::object> eligibleRows;

    QCoro::Task<std::optional<QString>> pickRider(RowsLoader loader, QString orderLabel) override
    {
        calls << QStringLiteral("picker");
        pickedLabel = orderLabel;
        // The eligible riders are requested from within the picker, through the loader it was
        // given, so a test can check both the rows received and the request behind them.
        QCoro::Task<QList<bj::object>> loading = loader();
        eligibleRows = co_await std::move(loading);
        co_return rider;
    }
    QCoro::Task<std::optional<QString>> promptReason(QString title) override
    {
        calls << QStringLiteral("prompt:") + title;
        co_return reason;
    }
    QCoro::Task<void> openMarketplaceOrder(QString marketplaceOrderId) override
    {
        calls << QStringLiteral("marketplace:") + marketplaceOrderId;
        co_return;
    }
    QCoro::Task<void> showHistory(HistorySheet shown) override
    {
        calls << QStringLiteral("history");
        sheet = std::move(shown);
        co_return;
    }
    QCoro::Task<void> openRiderDay(RiderDay) override { co_return; }
    QCoro::Task<bool> confirmDeactivation(QString) override { co_return false; }
    QCoro::Task<std::optional<bj::object>> openRiderForm(std::optional<bj::object>, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<bool> settleCash(CashSettlementSheet) override { co_return false; }
    void showToast(const QString &text, AppToastType type) override
    {
        // A two-way split: any type other than success is written as "error:".
        toasts << (type == AppToastType::success ? QStringLiteral("success:") : QStringLiteral("error:")) + text;
    }
    void showSensitiveSnackBar(const QString &text) override { snackBars << text; }
};

QCoro::Task<void> assignmentNoWork()
{
    co_return;
}

// Stays suspended until the gate finishes, which lets a test hold an action open for as long as it
// needs. The future is taken by value, so the coroutine has its own handle on it.
QCoro::Task<void> assignmentUntil(QFuture<void> gate)
{
    co_await gate;
}

// extra is spliced in just before the closing brace, so it must be empty or begin with a comma, as
// in ,"marketplaceOrderId":"mp-9".
bj::object assignRow(const QByteArray &extra = {})
{
    return object(R"({"orderId":"o-1","orderNumber":"KD-7","branchId":")" + kBranchA.toUtf8() + R"(")" + extra + "}");
}

} // namespace

class DeliveryAssignmentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    // Each _data slot supplies the rows of the function whose name it extends, and init and
    // cleanup run around every row.
    void actionsSendTheirRequestAndReloadTheQueue_data();
    void actionsSendTheirRequestAndReloadTheQueue();
    void closingADialogSendsNothing_data();
    void closingADialogSendsNothing();
    void marketplaceOrdersOpenTheirOwnPage_data();
    void marketplaceOrdersOpenTheirOwnPage();
    void noBranchGivesTheToastWithoutPicker();
    void historyAsksForTheOrderWithTheRowsRider();

    void cardButtonsFollowTheViewAndMarketplace_data();
    void cardButtonsFollowTheViewAndMarketplace();
    // Another page of the same view shows its rows in the cards already made, and their buttons
    // act on the rows shown; a card busy with its order, or one whose buttons would differ, is
    // not handed another row.
    void pageChangeShowsRowsInTheSameCards();
    void historyEventStyles_data();
    void historyEventStyles();
    void historyRiderLabels_data();
    void historyRiderLabels();
    void historyTexts();
    void historySheetShowsEventsAndFailures();

private:
    int requestsAfter(int index, QByteArrayView method, QByteArrayView path) const;

    std::unique_ptr<RidersFixture> m_f;
    std::unique_ptr<DeliveryManagementModel> m_model;
    // Shared with the model, which is given the same port, so that a test can change the answers
    // and read the records while the model uses it.
    std::shared_ptr<ScriptedAssignmentPort> m_port;
};

void DeliveryAssignmentTest::init()
{
    m_f = std::make_unique<RidersFixture>();
    // Signing in and registering the answers come before the model is built, since loadAll below
    // already reads from the backend.
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    // An empty queue is enough, because the flow tests pass their rows in directly and just watch
    // whether this path is read again.
    m_f->backend.on("GET", kAssignQueuePath,
                    FakeBackend::json(200, R"({"content":[],"totalElements":0,"totalPages":0,"number":0})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/riders/eligible",
                    FakeBackend::json(200, R"([{"riderId":"r-2","fullName":"Bilal"}])"));
    m_model = std::make_unique<DeliveryManagementModel>();
    m_port = std::make_shared<ScriptedAssignmentPort>();
    m_model->setAssignmentPort(m_port);
    // The screen's branch is the selected one once a full load has run.
    runTaskVoid(m_model->loadAll());
    // Drops the requests of the first load, so that a queue read seen later belongs to the flow
    // under test.
    m_f->backend.clearRequests();
}

void DeliveryAssignmentTest::cleanup()
{
    // The model goes first because it works with the port and with the fixture's backend; the
    // fixture goes last.
    m_model.reset();
    m_port.reset();
    m_f.reset();
}

// Counts the matches strictly after index, which tells a reload from earlier reads of the same
// path. An index of -1 covers the whole list. Method and path must both be equal, not just
// similar.
int DeliveryAssignmentTest::requestsAfter(int index, QByteArrayView method, QByteArrayView path) const
{
    const QList<FakeBackend::RecordedRequest> requests = m_f->backend.requests();
    int n = 0;
    for (int i = index + 1; i < requests.size(); ++i) {
        if (requests.at(i).method == method && requests.at(i).path == path)
            ++n;
    }
    return n;
}

void DeliveryAssignmentTest::actionsSendTheirRequestAndReloadTheQueue_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("toast");

    // Reassigning asks for the rider first and the reason second.
    const QStringList pickAndPrompt{QStringLiteral("picker"), QStringLiteral("prompt:Reassign order")};
    // clang-format off
    QTest::newRow("assign") << "assign" << "x" << 200 << QByteArray("POST") << QByteArray("/api/v1/admin/deliveries/assign")
        << QByteArray(R"({"riderId":"r-2","orderIds":["o-1"]})") << QStringList{"picker"} << "success:Order assigned.";
    QTest::newRow("reassign") << "reassign" << "Rider is late" << 200 << QByteArray("PUT")
        << QByteArray("/api/v1/admin/deliveries/orders/o-1/reassign")
        << QByteArray(R"({"riderId":"r-2","reason":"Rider is late"})") << pickAndPrompt << "success:Order reassigned.";
    // The prompt was confirmed with nothing typed, so the request goes out with an empty reason
    // instead of being dropped.
    QTest::newRow("unassign with an empty reason") << "unassign" << "" << 200 << QByteArray("PUT")
        << QByteArray("/api/v1/admin/deliveries/orders/o-1/unassign") << QByteArray(R"({"reason":""})")
        << QStringList{"prompt:Unassign order"} << "success:Order unassigned.";
    // A refusal is shown as the status in brackets followed by the server's message. The test
    // function then checks the reload for this row just as for the successful ones.
    QTest::newRow("refused assign still reloads") << "assign" << "x" << 409 << QByteArray("POST")
        << QByteArray("/api/v1/admin/deliveries/assign") << QByteArray(R"({"riderId":"r-2","orderIds":["o-1"]})")
        << QStringList{"picker"} << "error:[409] Rider is off shift.";
    QTest::newRow("refused unassign still reloads") << "unassign" << "Gone" << 409 << QByteArray("PUT")
        << QByteArray("/api/v1/admin/deliveries/orders/o-1/unassign") << QByteArray(R"({"reason":"Gone"})")
        << QStringList{"prompt:Unassign order"} << "error:[409] Rider is off shift.";
    // clang-format on
}

void DeliveryAssignmentTest::actionsSendTheirRequestAndReloadTheQueue()
{
    QFETCH(QString, action);
    QFETCH(QString, reason);
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, calls);
    QFETCH(QString, toast);
    // The assign rows carry "x" here although they open no prompt: if the reason were used, the
    // exact comparison of the body would fail.
    m_port->reason = reason;
    m_f->backend.on(method, path,
                    FakeBackend::json(status, status == 200 ? QByteArray(R"({"ok":true})") : QByteArray(R"({"message":"Rider is off shift."})")));
    const bj::object row = assignRow();
    if (action == u"assign")
        runTaskVoid(m_model->assignOrder(row));
    else if (action == u"reassign")
        runTaskVoid(m_model->reassignOrder(row));
    else
        runTaskVoid(m_model->unassignOrder(row));

    QCOMPARE(m_port->calls, calls);
    QCOMPARE(m_port->toasts, QStringList{toast});
    const QList<FakeBackend::RecordedRequest> requests = m_f->backend.requests();
    // Ends up as the index of the last matching request, and -1 means that none was sent. The
    // check after the loop returns from the test on -1, before the index is used.
    int sent = -1;
    for (int i = 0; i < requests.size(); ++i) {
        if (requests.at(i).method == method && requests.at(i).path == path)
            sent = i;
    }
    QVERIFY(sent >= 0);
    // Compared byte for byte, so the order of the keys in the body matters here.
    QCOMPARE(requests.at(sent).body, body);
    // The queue is read again after the request, whatever its outcome.
    QVERIFY(requestsAfter(sent, "GET", kAssignQueuePath) >= 1);
    // No marketplace lookup while the marketplace is off.
    QCOMPARE(m_f->backend.count("GET", "/api/v1/admin/orders/o-1"), 0);
    // Unassigning opens no picker, so it has neither a label nor a list of eligible riders to
    // check.
    if (action != u"unassign") {
        QCOMPARE(m_port->pickedLabel, QStringLiteral("#KD-7"));
        QCOMPARE(m_port->eligibleRows.size(), 1);
        // The query is part of the text being counted, so this also proves that the right branch
        // and order were asked for.
        const QByteArray eligible
            = QByteArray("/api/v1/admin/deliveries/riders/eligible?branchId=") + kBranchA.toUtf8() + "&orderId=o-1";
        QCOMPARE(m_f->backend.count("GET", eligible), 1);
    }
}

void DeliveryAssignmentTest::closingADialogSendsNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("pickerCloses");
    QTest::addColumn<bool>("promptCancels");

    QTest::newRow("assign, picker closed") << "assign" << true << false;
    QTest::newRow("reassign, picker closed") << "reassign" << true << false;
    // A rider has already been chosen at this point, but without a reason nothing may be sent.
    QTest::newRow("reassign, prompt cancelled") << "reassign" << false << true;
    QTest::newRow("unassign, prompt cancelled") << "unassign" << false << true;
}

void DeliveryAssignmentTest::closingADialogSendsNothing()
{
    QFETCH(QString, action);
    QFETCH(bool, pickerCloses);
    QFETCH(bool, promptCancels);
    if (pickerCloses)
        m_port->rider.reset();
    // reset() leaves no value at all, which means cancelled. Assigning an empty text here would
    // instead be a confirmed prompt.
    if (promptCancels)
        m_port->reason.reset();
    const bj::object row = assignRow();
    if (action == u"assign")
        runTaskVoid(m_model->assignOrder(row));
    else if (action == u"reassign")
        runTaskVoid(m_model->reassignOrder(row));
    else
        runTaskVoid(m_model->unassignOrder(row));
    // Reads such as the list of eligible riders are allowed, because the picker makes them. A
    // write would mean that the action went ahead, and a read of the queue that it reloaded for
    // nothing.
    for (const FakeBackend::RecordedRequest &request : m_f->backend.requests())
        QVERIFY2(request.method == "GET" && request.path != kAssignQueuePath, request.path.constData());
    QVERIFY(m_port->toasts.isEmpty());
}

// The rows cover the ways to learn that an order belongs to the marketplace: from the row, from
// its nested order, or by asking for the order's details. detailsRequests says whether that last
// lookup may happen.
void DeliveryAssignmentTest::marketplaceOrdersOpenTheirOwnPage_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<bool>("marketplaceOn");
    QTest::addColumn<int>("detailsStatus");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("detailsRequests");
    QTest::addColumn<bool>("snackBar");

    const QStringList opened{QStringLiteral("marketplace:mp-9")};
    // clang-format off
    QTest::newRow("row names it") << QByteArray(R"(,"marketplaceOrderId":" mp-9 ")") << false << 200 << opened << 0 << false;
    // The marketplace is on, yet no lookup is made, because the nested order already gives the id.
    QTest::newRow("nested order names it") << QByteArray(R"(,"order":{"marketplaceOrderId":"mp-9"})") << true << 200 << opened << 0 << false;
    // Nothing in the row names a marketplace order, so the details are read once and supply mp-9.
    QTest::newRow("details name it") << QByteArray() << true << 200 << opened << 1 << false;
    // When the lookup fails it is unknown which kind of order this is, so no dialog opens at all
    // and the error goes to the snack bar.
    QTest::newRow("details fail: stop") << QByteArray() << true << 500 << QStringList() << 1 << true;
    // With the marketplace off the order is treated as an ordinary one and goes straight to the
    // picker.
    QTest::newRow("marketplace off: no lookup") << QByteArray() << false << 200 << QStringList{"picker"} << 0 << false;
    // clang-format on
}

void DeliveryAssignmentTest::marketplaceOrdersOpenTheirOwnPage()
{
    QFETCH(QByteArray, extra);
    QFETCH(bool, marketplaceOn);
    QFETCH(int, detailsStatus);
    QFETCH(QStringList, calls);
    QFETCH(int, detailsRequests);
    QFETCH(bool, snackBar);
    m_f->backend.on("GET", kAssignCapabilitiesPath,
                    FakeBackend::json(200, QByteArray(R"({"tenantId":"t-1","uiType":{"marketplaceEnabled":)") + (marketplaceOn ? "true" : "false") + "}}"));
    // The service is reached through a shared instance, so each row sets the flag itself, off as
    // well as on. The refresh has to follow the registration above, or it would read another
    // answer.
    QVERIFY(runTask(TenantCapabilitiesService::instance().refresh()));
    m_f->backend.on("GET", "/api/v1/admin/orders/o-1",
                    FakeBackend::json(detailsStatus, detailsStatus == 200 ? QByteArray(R"({"id":"o-1","marketplaceOrderId":"mp-9"})") : QByteArray(R"({"message":"Order service down"})")));
    // Closes the picker, so that the row which gets that far ends there without sending a
    // reassignment.
    m_port->rider.reset();
    // Marks where the flow's own requests start. requestsAfter skips the index it is given, so
    // passing before - 1 makes the request at index before the first one counted.
    const int before = int(m_f->backend.requests().size());
    runTaskVoid(m_model->reassignOrder(assignRow(extra)));
    QCOMPARE(m_port->calls, calls);
    QCOMPARE(m_f->backend.count("GET", "/api/v1/admin/orders/o-1"), detailsRequests);
    QCOMPARE(!m_port->snackBars.isEmpty(), snackBar);
    if (snackBar)
        QCOMPARE(m_port->snackBars.constFirst(), QStringLiteral("[500] Order service down"));
    // After the user comes back from the marketplace page the whole screen reloads.
    const bool reopened = calls == QStringList{QStringLiteral("marketplace:mp-9")};
    // The read of the live map serves as the sign of a full reload. It is expected exactly once
    // after the marketplace page, and not at all otherwise.
    QCOMPARE(requestsAfter(before - 1, "GET", "/api/v1/admin/deliveries/map/live") == 1, reopened);
    if (!reopened)
        QCOMPARE(requestsAfter(before - 1, "GET", kAssignQueuePath), 0);
}

// The branch is cleared and loadAll run again so that the model takes over the change. The row
// names no branch either, so there is nothing to fall back on, and the toast comes before a picker
// could open.
void DeliveryAssignmentTest::noBranchGivesTheToastWithoutPicker()
{
    m_f->selectBranch(std::nullopt);
    runTaskVoid(m_model->loadAll());
    runTaskVoid(m_model->assignOrder(object(R"({"orderId":"o-1"})")));
    QVERIFY(m_port->calls.isEmpty());
    QCOMPARE(m_port->toasts, QStringList{QStringLiteral("error:Select a branch before assigning riders.")});
    QCOMPARE(m_f->backend.count("POST", "/api/v1/admin/deliveries/assign"), 0);
}

void DeliveryAssignmentTest::historyAsksForTheOrderWithTheRowsRider()
{
    // An empty number and no order id: the flow has nothing to ask for and returns without opening
    // the sheet.
    runTaskVoid(m_model->showHistory(object(R"({"number":"","riderId":"r-1","riderName":"Asad"})")));
    QVERIFY2(m_port->calls.isEmpty(), "a row without an order id opens nothing");
    // The slash in the id "o/1" must be sent as %2F. Left as it is, it would split the id into two
    // path segments and miss this answer.
    m_f->backend.on("GET", "/api/v1/admin/deliveries/orders/o%2F1/history",
                    FakeBackend::json(200, R"([{"eventType":"ASSIGNED"}])"));
    runTaskVoid(m_model->showHistory(object(R"({"id":"o/1","riderId":"r-1","riderName":"Asad"})")));
    QCOMPARE(m_port->calls, QStringList{QStringLiteral("history")});
    // The row has no order number, so the label falls back to the id, here in its plain form and
    // not the encoded one.
    QCOMPARE(m_port->sheet->orderLabel, QStringLiteral("o/1"));
    QCOMPARE(m_port->sheet->rowRiderId, QStringLiteral("r-1"));
    QCOMPARE(m_port->sheet->rowRiderName, QStringLiteral("Asad"));
    // The port did not run the loader, so the history is requested here, through the sheet the
    // flow handed over.
    QCOMPARE(runTask(m_port->sheet->loader()).size(), 1);
}

// pressed is the text on the button, and action the callback it has to reach. The two can differ,
// as the marketplace rows show.
void DeliveryAssignmentTest::cardButtonsFollowTheViewAndMarketplace_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("action");
    // clang-format off
    QTest::newRow("unassigned") << "UNASSIGNED" << QByteArray() << QStringList{"Assign", "History"} << "Assign" << "assign";
    QTest::newRow("assigned") << "ASSIGNED" << QByteArray() << QStringList{"Reassign", "Unassign", "History"} << "Unassign" << "unassign";
    QTest::newRow("completed") << "COMPLETED" << QByteArray() << QStringList{"History"} << "History" << "history";
    // For a marketplace order one button replaces Reassign and Unassign, and it runs the assign
    // callback even though the order is already assigned.
    QTest::newRow("marketplace, assigned") << "ASSIGNED" << QByteArray(R"(,"marketplaceOrderId":"mp-9")")
        << QStringList{"Whole-order delivery", "History"} << "Whole-order delivery" << "assign";
    // A cancelled marketplace order keeps that button too, and a nested marketplaceOrderId is
    // enough to bring it up.
    QTest::newRow("marketplace, cancelled") << "CANCELLED" << QByteArray(R"(,"order":{"marketplaceOrderId":"mp-9"})")
        << QStringList{"Whole-order delivery", "History"} << "History" << "history";
    // clang-format on
}

void DeliveryAssignmentTest::cardButtonsFollowTheViewAndMarketplace()
{
    QFETCH(QString, view);
    QFETCH(QByteArray, extra);
    QFETCH(QStringList, buttons);
    QFETCH(QString, pressed);
    QFETCH(QString, action);
    QStringList ran;
    QueueCardActions actions;
    // Makes a callback that logs its name with the order id of the row it received. The name is
    // copied into the callback, which is used after record has returned, while ran is a local that
    // outlives the card.
    const auto record = [&ran](const QString &name) {
        return [&ran, name](bj::object row) -> QCoro::Task<void> {
            ran << name + u':' + jsonread::text(row.if_contains("orderId"));
            // The callback is an ordinary function that returns a task, so the line above has run
            // before the task is handed back.
            return assignmentNoWork();
        };
    };
    actions.assign = record(QStringLiteral("assign"));
    actions.reassign = record(QStringLiteral("reassign"));
    actions.unassign = record(QStringLiteral("unassign"));
    actions.history = record(QStringLiteral("history"));
    // The card receives the same callbacks for every view, so its choice of buttons comes from the
    // view and the row alone.
    QueueOrderCard card(assignRow(extra), view, false, actions);
    QStringList labels;
    for (DeliverySmallAction *button : card.actionButtons())
        labels << button->button()->text();
    QCOMPARE(labels, buttons);
    card.actionButton(pressed)->press();
    // Allows up to two seconds for the callback instead of relying on press() having run it
    // already.
    QVERIFY(QTest::qWaitFor([&] { return !ran.isEmpty(); }, 2000));
    QCOMPARE(ran, QStringList{action + QStringLiteral(":o-1")});
}

void DeliveryAssignmentTest::pageChangeShowsRowsInTheSameCards()
{
    QStringList ran;
    // Declared before the tab, as are ran and actions. Locals are destroyed in reverse order, so
    // what the callbacks capture by reference outlives the widgets that call them.
    QPromise<void> gate;
    gate.start();
    QueueCardActions actions;
    // Logs the id from the row passed in by the card. That is how the test sees whether a reused
    // card acts on its new row or still on the old one.
    actions.assign = [&](bj::object row) -> QCoro::Task<void> {
        const QString id = jsonread::text(row.if_contains("orderId"));
        ran << QStringLiteral("assign:") + id;
        // The second order's assignment stays open until the gate fires.
        return id == u"o-2" ? assignmentUntil(gate.future()) : assignmentNoWork();
    };
    // Builds the inputs of one page. View, period, page count and total stay the same, so two
    // calls differ in their rows alone and a change of card can be put down to those.
    const auto page = [&](std::initializer_list<QByteArray> rows) {
        DeliveryQueueInputs inputs;
        inputs.view = QStringLiteral("UNASSIGNED");
        inputs.period = QStringLiteral("ALL");
        for (const QByteArray &row : rows)
            inputs.rows.append(object(row));
        inputs.pageCount = 3;
        inputs.total = 6;
        inputs.actions = actions;
        return inputs;
    };
    const auto titles = [](const DeliveryQueueTab &tab) {
        QStringList shown;
        for (QueueOrderCard *card : tab.cards())
            shown << card->findChild<QLabel *>(QStringLiteral("queue-order-title"))->text();
        return shown;
    };
    DeliveryQueueTab tab;
    tab.resize(1000, 800);
    tab.setInputs(page({R"({"orderId":"o-1","orderNumber":"KD-1"})", R"({"orderId":"o-2","orderNumber":"KD-2"})"}));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // Kept to compare addresses later: equal pointers mean that the same widgets were given new
    // rows.
    const QList<QueueOrderCard *> first = tab.cards();

    tab.setInputs(page({R"({"orderId":"o-3","orderNumber":"KD-3"})", R"({"orderId":"o-4","orderNumber":"KD-4"})"}));
    QCOMPARE(tab.cards(), first);
    QCOMPARE(titles(tab), (QStringList{"#KD-3", "#KD-4"}));
    // The object name follows the new row as well, so a lookup by order id finds the card now
    // showing that order.
    QCOMPARE(first.at(1)->objectName(), QStringLiteral("queue-order-card-o-4"));
    first.at(0)->actionButton(QStringLiteral("Assign"))->press();
    // The first card was made for o-1, so logging o-3 shows that its button uses the current row.
    QCOMPARE(ran, QStringList{"assign:o-3"});

    // Back on the first page, the second card stays busy with o-2 while the page changes again.
    tab.setInputs(page({R"({"orderId":"o-1","orderNumber":"KD-1"})", R"({"orderId":"o-2","orderNumber":"KD-2"})"}));
    QueueOrderCard *busy = tab.cards().at(1);
    busy->actionButton(QStringLiteral("Assign"))->press();
    // The callback for o-2 is waiting at the gate, which keeps its button busy.
    QVERIFY(busy->actionButton(QStringLiteral("Assign"))->isBusy());
    // A QPointer becomes null when its widget is deleted, so the deletion can be checked below
    // without touching a dangling pointer.
    const QPointer<QueueOrderCard> busyCard(busy);
    // Three cases in one page: o-5 lands on an idle card that can be reused, o-6 on the card still
    // busy with o-2, and o-7 is a marketplace order, whose buttons differ.
    tab.setInputs(page({R"({"orderId":"o-5","orderNumber":"KD-5"})", R"({"orderId":"o-6","orderNumber":"KD-6"})",
                        R"({"orderId":"o-7","orderNumber":"KD-7","marketplaceOrderId":"mp-1"})"}));
    QCOMPARE(tab.cards().at(0), first.at(0));
    QVERIFY(tab.cards().at(1) != busy);
    QCOMPARE(titles(tab), (QStringList{"#KD-5", "#KD-6", "#KD-7"}));
    // The replacement card must not take over the busy state, or o-6 would look as though it were
    // being assigned.
    QVERIFY(!tab.cards().at(1)->actionButton(QStringLiteral("Assign"))->isBusy());
    QVERIFY(tab.cards().at(2)->actionButton(QStringLiteral("Whole-order delivery")));
    // Retried while events are processed, since the old card does not have to be deleted within
    // setInputs itself.
    QTRY_VERIFY(!busyCard);
    // The open assignment ends after its card has gone.
    gate.finish();
    // Gives the released coroutine time to finish although its card no longer exists; touching the
    // deleted card would show up here.
    QTest::qWait(20);
    // Still two entries: neither the change of page nor the late end of the assignment ran a
    // callback again.
    QCOMPARE(ran, (QStringList{"assign:o-3", "assign:o-2"}));

    // Another view brings other buttons: new cards.
    DeliveryQueueInputs assigned = page({R"({"orderId":"o-5","orderNumber":"KD-5"})"});
    assigned.view = QStringLiteral("ASSIGNED");
    tab.setInputs(assigned);
    // first.at(0) was idle and could have taken another unassigned row, but an ASSIGNED card needs
    // other buttons, so it is replaced.
    QVERIFY(tab.cards().constFirst() != first.at(0));
    QVERIFY(tab.cards().constFirst()->actionButton(QStringLiteral("Unassign")));
}

void DeliveryAssignmentTest::historyEventStyles_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("icon");
    QTest::addColumn<quint32>("color");
    using delivery::history::EventIcon;
    // clang-format off
    QTest::newRow("failed")        << "DELIVERY_FAILED" << int(EventIcon::errorOutline)  << 0xFFDC2626u;
    // Types are matched without regard to case: this one is in lower case and gets the style of a
    // failure.
    QTest::newRow("cancelled")     << "cancelled"       << int(EventIcon::errorOutline)  << 0xFFDC2626u;
    // The text UNASSIGNED contains ASSIGNED. If types are matched by part of their text, this case
    // has to be tested before the assigned one, or a removal would get the icon for an added
    // rider.
    QTest::newRow("unassigned")    << "UNASSIGNED"      << int(EventIcon::personRemoved) << 0xFFDC2626u;
    QTest::newRow("delivered")     << "DELIVERED"       << int(EventIcon::taskDone)      << 0xFF16A34Au;
    QTest::newRow("payment")       << "PAYMENT_TAKEN"   << int(EventIcon::payments)      << 0xFF16A34Au;
    // A settlement shares its icon and colour with a payment, although its type does not contain
    // that word.
    QTest::newRow("cash settled")  << "CASH_SETTLED"    << int(EventIcon::payments)      << 0xFF16A34Au;
    QTest::newRow("dispatched")    << "DISPATCHED"      << int(EventIcon::route)         << 0xFF2563EBu;
    QTest::newRow("assigned")      << "ASSIGNED"        << int(EventIcon::personAdded)   << 0xFFFFC107u;
    QTest::newRow("reassigned")    << "REASSIGNED"      << int(EventIcon::personAdded)   << 0xFFFFC107u;
    // An unknown type still gets a style: the history icon, in the same colour as an assignment.
    QTest::newRow("anything else") << "NOTE"            << int(EventIcon::history)       << 0xFFFFC107u;
    // clang-format on
}

void DeliveryAssignmentTest::historyEventStyles()
{
    QFETCH(QString, type);
    QFETCH(int, icon);
    QFETCH(quint32, color);
    const delivery::history::EventStyle style = delivery::history::eventStyle(type);
    QCOMPARE(int(style.icon), icon);
    QCOMPARE(quint32(style.color), color);
}

// The rows follow the order of fallbacks: a name in the event, then the queue row's rider if the
// ids match, then the riders page, then the bare id, and a fixed text when there is no id.
void DeliveryAssignmentTest::historyRiderLabels_data()
{
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("event's rider name")    << QByteArray(R"({"riderName":"Zain","riderId":"r-1"})") << "Zain";
    // A riderName of blanks is passed over, and fullName is tried next.
    QTest::newRow("event's full name")     << QByteArray(R"({"riderName":" ","fullName":"Zara"})")   << "Zara";
    // r-1 is the id given below as the row's own rider, so its name is used without looking at the
    // riders page.
    QTest::newRow("the row's rider")       << QByteArray(R"({"riderId":"r-1"})")                    << "Asad";
    // The page entry holds both a fullName and the name "B"; the full name wins.
    QTest::newRow("riders page full name") << QByteArray(R"({"riderId":"r-2"})")                    << "Bilal Khan";
    // This page entry has its id under "id" instead of "riderId" and is still found.
    QTest::newRow("riders page by id")     << QByteArray(R"({"riderId":"r-3"})")                    << "Cyrus";
    // The rider is on the page but has no name there, which ends in the same result as not being
    // found at all: the id.
    QTest::newRow("page row without name") << QByteArray(R"({"riderId":"r-4"})")                    << "r-4";
    QTest::newRow("id found nowhere")      << QByteArray(R"({"riderId":"r-9"})")                    << "r-9";
    QTest::newRow("no id")                 << QByteArray(R"({"eventType":"NOTE"})")                 << "Not recorded";
    // clang-format on
}

void DeliveryAssignmentTest::historyRiderLabels()
{
    QFETCH(QByteArray, event);
    QFETCH(QString, expected);
    const QList<bj::object> riders{object(R"({"riderId":"r-2","fullName":"Bilal Khan","name":"B"})"),
                                   object(R"({"id":"r-3","name":"Cyrus"})"), object(R"({"riderId":"r-4"})")};
    QCOMPARE(delivery::history::riderLabel(object(event), QStringLiteral("r-1"), QStringLiteral("Asad"), riders),
             expected);
}

void DeliveryAssignmentTest::historyTexts()
{
    using namespace delivery::history;
    QCOMPARE(countText(1, false), QStringLiteral("1 event"));
    QCOMPARE(countText(0, false), QStringLiteral("0 events"));
    // With true as the second argument the number is not shown, even though it is 3; the sheet
    // shows the same dash after a failed load.
    QCOMPARE(countText(3, true), QStringLiteral("\u2014"));
    // The type is trimmed and put in upper case before use.
    QCOMPARE(eventType(object(R"({"eventType":" reassigned "})")), QStringLiteral("REASSIGNED"));
    QCOMPARE(eventType(object(R"({})")), QStringLiteral("EVENT"));
    QCOMPARE(actorText(object(R"({})")), QStringLiteral("Unknown Actor"));
    QCOMPARE(actorText(object(R"({"actorRole":"TENANT_OWNER"})")), QStringLiteral("Tenant Owner"));
    QCOMPARE(timeText(object(R"({})")), QStringLiteral("Time not recorded"));
    // A time that cannot be parsed reads the same as a missing one, and the raw text is not shown.
    QCOMPARE(timeText(object(R"({"createdAt":"yesterday"})")), QStringLiteral("Time not recorded"));
    // TZ=Asia/Karachi in the tests: UTC+5.
    QCOMPARE(timeText(object(R"({"createdAt":"2026-01-01T10:00:00Z"})")), QStringLiteral("1 Jan 2026, 3:00 PM"));
    QCOMPARE(transitionText(object(R"({"previousStatus":"READY","newStatus":"ASSIGNED"})")),
             QStringLiteral("Ready to Assigned"));
    // The statuses are compared without regard to case, so an event that changed nothing shows one
    // status instead of "Assigned to Assigned".
    QCOMPARE(transitionText(object(R"({"previousStatus":"assigned","newStatus":"ASSIGNED"})")),
             QStringLiteral("Assigned"));
    QCOMPARE(transitionText(object(R"({"newStatus":"UNASSIGNED"})")), QStringLiteral("Unassigned"));
    // A null previous status and no new one leave nothing to show, so the text is empty.
    QCOMPARE(transitionText(object(R"({"previousStatus":null})")), QString());
}

void DeliveryAssignmentTest::historySheetShowsEventsAndFailures()
{
    // Shared with the backend's handler, which reads it at each request. Changing the value later
    // turns the same route from success into failure.
    auto answer = std::make_shared<int>(200);
    m_f->backend.onRequest("GET", "/api/v1/admin/deliveries/orders/o-1/history",
                           [answer](const FakeBackend::RecordedRequest &) {
                               FakeBackend::Reply reply = FakeBackend::json(
                                   *answer,
                                   *answer == 200
                                       ? QByteArray(R"([{"eventType":"ASSIGNED","riderId":"r-1","actorRole":"MANAGER",)"
                                                    R"("createdAt":"2026-01-01T10:00:00Z","previousStatus":"READY",)"
                                                    R"("newStatus":"ASSIGNED"},{"eventType":"UNASSIGNED","riderId":"r-1",)"
                                                    R"("reason":"Customer asked to wait","newStatus":"UNASSIGNED"}])")
                                       : QByteArray(R"({"message":"down"})"));
                               // The delay keeps the first load open long enough for the loading
                               // state to be checked below.
                               reply.delayMs = 100;
                               return reply;
                           });
    DeliveryAssignmentPort::HistorySheet sheet;
    sheet.orderLabel = QStringLiteral("KD-7");
    sheet.rowRiderId = QStringLiteral("r-1");
    sheet.rowRiderName = QStringLiteral("Asad Ali");
    // The same loader serves both sheets in this test, and each call sends a new request.
    sheet.loader = []() -> QCoro::Task<QList<bj::object>> {
        return DeliveryManagementService::instance().history(QStringLiteral("o-1"));
    };
    QWidget host;
    host.resize(900, 760);
    DeliveryHistorySheet view(sheet, false, &host);
    // Places the sheet along the bottom edge of the host: it starts at 760 - 532 = 228 and ends at
    // 760.
    view.setGeometry(0, 760 - 532, 900, 532);
    host.show();
    view.show();
    QVERIFY(view.isLoading());
    // These three cards are on show before an answer has arrived, so they are placeholders; the
    // two events replace them afterwards.
    QCOMPARE(view.content()->findChildren<DeliveryAssignmentHistoryCard *>().size(), 3);
    QVERIFY(QTest::qWaitFor([&] { return !view.isLoading(); }, 5000));
    QCOMPARE(view.countText(), QStringLiteral("2 events"));
    QCOMPARE(view.content()->findChildren<DeliveryAssignmentHistoryCard *>().size(), 2);
    QStringList riders;
    for (QLabel *label : view.content()->findChildren<QLabel *>(QStringLiteral("history-chip-rider")))
        riders << label->text();
    // Neither event carries a rider name. Both have the id r-1, so the name comes from the rider
    // given with the queue row.
    QCOMPARE(riders, (QStringList{QStringLiteral("Asad Ali"), QStringLiteral("Asad Ali")}));
    // The sheet adds "Order #" itself, which is why the label above is passed without the sign.
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("history-sheet-title"))->text(), QStringLiteral("Order #KD-7"));
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("history-reason"))->text(), QStringLiteral("Customer asked to wait"));
    QTest::qWait(50);
    // The host is captured rather than the sheet alone, so the picture shows the sheet in its
    // place at the bottom.
    QVERIFY(!saveScreenshot(&host, QStringLiteral("delivery_history_sheet")).isEmpty());

    // A failed load: "—" and the load-error block, whose retry loads again.
    *answer = 500;
    // A second sheet is built for the failure, so its state comes from its own first load and not
    // from the events already shown.
    DeliveryHistorySheet failing(sheet, true, &host);
    failing.setGeometry(0, 100, 500, 600);
    failing.show();
    QVERIFY(QTest::qWaitFor([&] { return !failing.isLoading(); }, 5000));
    QCOMPARE(failing.countText(), QStringLiteral("\u2014"));
    QVERIFY(failing.content()->findChild<DeliveryLoadError *>());
    // The placeholder cards have to go as well when the load fails, leaving the error block
    // without cards beside it.
    QCOMPARE(failing.content()->findChildren<DeliveryAssignmentHistoryCard *>().size(), 0);
}

// The class is declared in this .cpp file, so the moc output has to be included below for its
// slots to be known to Qt.
KORVELIN_TEST(DeliveryAssignmentTest)
#include "delivery_assignment_test.moc"
