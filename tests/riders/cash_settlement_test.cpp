/*
 * Checks how a rider's pending cash balance is parsed, labelled, loaded and settled, from the
 * typed amount up to the requests a fake backend records. The parser and label tests call helpers
 * directly; the dialog tests drive a CashSettlementModel whose load and submit steps are
 * coroutines supplied by the test; the settle tests run DeliveryManagementModel with CashPort in
 * place of the real dialogs. Backend answers have to be registered before the code under test asks
 * for them. Format errors are turned into "error:" text, so that one expected string can describe
 * either outcome.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "screen_models/deliveries/cash_collections.h"
#include "screen_models/deliveries/cash_settlement.h"
#include "screen_models/deliveries/delivery_assignment.h"
#include "screen_models/deliveries/delivery_management_model.h"

#include <QTest>

namespace {

const QByteArray kCashPath = "/api/v1/admin/deliveries/cash-collections";

// Flattens a list to id:number:amount parts, so one string comparison covers the fields and the
// order of the list. One order o1, KD-1, 125000 gives "o1:KD-1:125000"; no orders give an empty
// text.
QString cashOrdersText(const QList<CashSettlementOrder> &orders)
{
    QStringList parts;
    for (const CashSettlementOrder &order : orders)
        parts << order.orderId() + u':' + order.orderNumber() + u':' + QString::number(order.codAmountMinor());
    return parts.join(u',');
}

// Folds success and failure into one string for the data rows. Just CashSettlementFormatError is
// caught; an exception of another type leaves the helper and is not mistaken for an expected
// message.
QString cashReadError(const bj::object &row)
{
    try {
        return cashOrdersText(CashSettlementOrder::fromRow(row));
    } catch (const CashSettlementFormatError &e) {
        return QStringLiteral("error:") + e.message();
    }
}

// The arguments are spliced in without escaping, so the ids must hold no quotes and orders must
// already be a JSON array. The settle test later expects the fixed name Hamza on the dialog's
// sheet.
QByteArray cashBalanceRow(const QByteArray &riderId, const QByteArray &branchId, const QByteArray &orders)
{
    return R"({"riderId":")" + riderId + R"(","branchId":")" + branchId + R"(","riderName":"Hamza","orders":)" + orders
        + "}";
}

// Takes the list by value, so the coroutine's own frame keeps it alive whatever happens to the
// caller's copy.
QCoro::Task<QList<CashSettlementOrder>> cashFixedOrders(QList<CashSettlementOrder> orders)
{
    co_return orders;
}

// A submit action that fails once with the given text, then succeeds; it keeps what it got.
struct CashSubmitScript {
    QList<CashSettlementRequest> sent;
    // Empty means the next call succeeds; a text makes that one call throw.
    std::optional<QString> failOnce;
};

// The script is shared so that the test can read it after the model's lambda has passed it on, and
// the coroutine holds it for as long as it runs.
QCoro::Task<void> cashSubmit(std::shared_ptr<CashSubmitScript> script, CashSettlementRequest request)
{
    // Recorded before the failure check, so a failed attempt counts as sent too.
    script->sent.append(request);
    if (script->failOnce) {
        // Copied out first, because the reset on the next line destroys the stored string.
        // Resetting before the throw is what lets the retry succeed.
        const QString text = *script->failOnce;
        script->failOnce.reset();
        throw AdminApiException(text, 503);
    }
    co_return;
}

// Plays the dialogs for the settle flow. settleCash is the scripted one; the other dialogs finish
// at once with an empty or false answer, which stands for the user closing them.
class CashPort : public DeliveryAssignmentPort
{
public:
    // What settleCash reports back: true for a recorded settlement, false for a dialog that was
    // cancelled.
    bool answer = false;
    // Stays empty until settleCash runs, which is how a test can tell that no dialog was opened.
    std::optional<CashSettlementSheet> sheet;
    QStringList toasts;
    // Optional work done while the dialog counts as open. It gets the stored sheet, so it can call
    // the sheet's loader and submit as a user's clicks would.
    std::function<QCoro::Task<void>(CashSettlementSheet &)> during;

    QCoro::Task<std::optional<QString>> pickRider(RowsLoader, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> promptReason(QString) override { co_return std::nullopt; }
    QCoro::Task<void> openMarketplaceOrder(QString) override { co_return; }
    QCoro::Task<void> showHistory(HistorySheet) override { co_return; }
    QCoro::Task<void> openRiderDay(RiderDay) override { co_return; }
    QCoro::Task<bool> confirmDeactivation(QString) override { co_return false; }
    QCoro::Task<std::optional<bj::object>> openRiderForm(std::optional<bj::object>, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<bool> settleCash(CashSettlementSheet shown) override
    {
        // Kept in the member before the work starts, since the work receives a reference to it and
        // the test reads it once the flow is over.
        sheet = shown;
        if (during) {
            QCoro::Task<void> work = during(*sheet);
            co_await std::move(work);
        }
        // The answer does not depend on what the work did. With answer false the settlement may
        // have been posted, and the flow is still told that nothing was recorded.
        co_return answer;
    }
    void showToast(const QString &text, AppToastType type) override
    {
        toasts << appToastTypeText(type) + u':' + text;
    }
    void showSensitiveSnackBar(const QString &) override { }
};

} // namespace

class CashSettlementTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init before and cleanup after each data row, not just once per function, so
    // rows share no fixture.
    void init();
    void cleanup();

    // Qt Test pairs a function with its rows by the _data suffix; renaming one of the two without
    // the other breaks the link.
    void parseMinor_data();
    void parseMinor();
    void fromRow_data();
    void fromRow();
    void branchLabels_data();
    void branchLabels();
    void cardReadings();

    void loaderTakesTheOneBalance_data();
    void loaderTakesTheOneBalance();
    void dialogTicksFillTheAmount();
    void submitRules_data();
    void submitRules();
    void failedSendBlocksUntilARefresh();

    void settleOpensTheDialogAndReloadsEverything_data();
    void settleOpensTheDialogAndReloadsEverything();
    void settleRefusesARowWithoutIds();

private:
    std::unique_ptr<RidersFixture> m_f;
};

void CashSettlementTest::init()
{
    m_f = std::make_unique<RidersFixture>();
}

void CashSettlementTest::cleanup()
{
    // Without this, the assignment in init would build the next fixture while the old one still
    // exists, because make_unique runs before the old pointer is released.
    m_f.reset();
}

// The accepted form is ASCII digits, then optionally a point with one or two decimals, with outer
// spaces ignored. " 25.5 " becomes 25 * 100 + 50 = 2550 minor units.
void CashSettlementTest::parseMinor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("minor"); // -1: none
    QTest::newRow("whole") << "12" << qint64(1200);
    QTest::newRow("one decimal, spaces") << " 25.5 " << qint64(2550);
    QTest::newRow("two decimals") << "12.05" << qint64(1205);
    QTest::newRow("smallest") << "0.01" << qint64(1);
    // Zero is a valid parse. Refusing it is the job of submit, as the rows of submitRules show.
    QTest::newRow("zero parses") << "0.00" << qint64(0);
    QTest::newRow("three decimals") << "12.345" << qint64(-1);
    QTest::newRow("sign") << "-5" << qint64(-1);
    QTest::newRow("grouping") << "1,000" << qint64(-1);
    QTest::newRow("leading point") << ".5" << qint64(-1);
    // QChar::isDigit accepts these characters too, so this row holds the parser to ASCII digits.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662") << qint64(-1);
    // This row and the next lie on either side of 2^53 - 1 = 9007199254740991: the first product
    // ends in 0900 and passes, the next whole number gives 9007199254741000 and is refused.
    QTest::newRow("largest whole") << "90071992547409" << qint64(9007199254740900);
    QTest::newRow("whole too large") << "90071992547410" << qint64(-1);
}

void CashSettlementTest::parseMinor()
{
    QFETCH(QString, text);
    QFETCH(qint64, minor);
    // A negative column can stand for "no value" because a parsed amount cannot be negative: the
    // "-5" row is itself refused.
    QCOMPARE(CashSettlementRequest::parseMinor(text), minor < 0 ? std::nullopt : std::optional<qint64>(minor));
}

void CashSettlementTest::fromRow_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("expected");
    const QString invalid = QStringLiteral("error:Invalid pending balance. Refresh cash collections.");
    // Covers three rules at once: the id is trimmed, the amount may be a JSON number or text made
    // of digits, and a missing orderNumber falls back to the id, hence "o2:o2:500".
    QTest::newRow("orders in order") << QByteArray(R"({"orders":[{"orderId":" o1 ","orderNumber":"KD-1","codAmountMinor":125000},)"
                                                   R"({"orderId":"o2","codAmountMinor":"500"}]})")
                                     << "o1:KD-1:125000,o2:o2:500";
    QTest::newRow("no orders list") << QByteArray(R"({"orders":{}})") << "error:Missing pending orders.";
    QTest::newRow("entry not an object") << QByteArray(R"({"orders":[1]})") << "error:Invalid pending order.";
    // The value is whole, yet its decimal form alone makes it invalid; the next row holds text to
    // the same rule.
    QTest::newRow("decimal literal") << QByteArray(R"({"orders":[{"orderId":"o1","codAmountMinor":125000.0}]})") << invalid;
    QTest::newRow("decimal text") << QByteArray(R"({"orders":[{"orderId":"o1","codAmountMinor":"125.0"}]})") << invalid;
    QTest::newRow("zero") << QByteArray(R"({"orders":[{"orderId":"o1","codAmountMinor":0}]})") << invalid;
    // Ids are compared after trimming, so "o1" and "o1 " are the same order and the whole balance
    // is refused.
    QTest::newRow("repeated id") << QByteArray(R"({"orders":[{"orderId":"o1","codAmountMinor":1},{"orderId":"o1 ","codAmountMinor":2}]})")
                                 << invalid;
    // Each amount fits in 64 bits, where the largest value is 9223372036854775807, but their sum
    // of 18000000000000000000 does not. The check therefore has to cover the total and not just
    // the single amounts.
    QTest::newRow("total beyond 64 bits")
        << QByteArray(R"({"orders":[{"orderId":"o1","codAmountMinor":9000000000000000000},)"
                      R"({"orderId":"o2","codAmountMinor":"9000000000000000000"}]})")
        << invalid;
    QTest::newRow("blank id") << QByteArray(R"({"orders":[{"orderId":" ","codAmountMinor":1}]})") << invalid;
    // An empty list is a valid balance with no orders, unlike a missing list, which is an error.
    QTest::newRow("empty list") << QByteArray(R"({"orders":[]})") << "";
}

void CashSettlementTest::fromRow()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, expected);
    QCOMPARE(cashReadError(object(row)), expected);
}

void CashSettlementTest::branchLabels_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("label");
    QTest::newRow("brand and branch") << QByteArray(R"({"brandName":"Kolachi","branchName":"Gulberg"})") << "Kolachi \u00B7 Gulberg";
    // Without a brandName the id b2 is looked up among the brands passed in, and without a
    // branchName the branch id is shown.
    QTest::newRow("brand from the held list") << QByteArray(R"({"brandId":"b2","branchId":"br-1"})") << "Burger Lab \u00B7 br-1";
    // A blank brandName counts as missing. The id b1 is not among the brands passed in, so the
    // label shows the id itself.
    QTest::newRow("unknown brand id") << QByteArray(R"({"brandName":" ","brandId":"b1","branchName":"DHA"})") << "Brand b1 \u00B7 DHA";
    QTest::newRow("no brand, no branch") << QByteArray("{}") << "Unknown branch";
}

void CashSettlementTest::branchLabels()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, label);
    const QList<RestaurantBrand> brands{RestaurantBrand::fromMap(object(R"({"id":"b2","name":"Burger Lab"})"))};
    QCOMPARE(delivery::cash::branchLabel(object(row), brands), label);
}

void CashSettlementTest::cardReadings()
{
    using namespace delivery::cash;
    QCOMPARE(pendingSubtitle(1), QStringLiteral("1 pending COD order"));
    QCOMPARE(pendingSubtitle(0), QStringLiteral("0 pending COD orders"));
    // 150050 minor units are 1500.50, shown without the trailing zero. The order number may be a
    // JSON number.
    QCOMPARE(orderChipText(object(R"({"number":1234,"orderId":"o1","amountMinor":150050})")),
             QStringLiteral("#1234 \u00B7 PKR 1500.5"));
    // A null pendingCodMinor is passed over in favour of settledAmountMinor, whose text is read as
    // a number.
    QCOMPARE(amountMinor(object(R"({"pendingCodMinor":null,"settledAmountMinor":"700"})")), qint64(700));
    QCOMPARE(riderFilterWidth(360, false), std::nullopt);
    QCOMPARE(riderFilterWidth(500, true), std::optional<int>(214));
    // With false as the second argument the width changes between 1099 and 1100, from 220 to 246;
    // at 360 there is no width at all.
    QCOMPARE(riderFilterWidth(1099, false), std::optional<int>(220));
    QCOMPARE(riderFilterWidth(1100, false), std::optional<int>(246));
}

void CashSettlementTest::loaderTakesTheOneBalance_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("expected");
    // Both balances belong to r1 and differ in branch. The other branch comes first in the page
    // below, so taking the first entry for the rider would give the wrong orders.
    const QByteArray mine = cashBalanceRow("r1", kBranchA.toUtf8(), R"([{"orderId":"o1","orderNumber":"KD-1","codAmountMinor":900}])");
    const QByteArray other = cashBalanceRow("r1", kBranchB.toUtf8(), R"([{"orderId":"o9","codAmountMinor":1}])");
    const QString duplicate = QStringLiteral("error:Unexpected duplicate cash balance. Please refresh.");
    QTest::newRow("one of this rider and branch") << QByteArray(R"({"content":[)" + other + "," + mine + R"(],"totalPages":1})")
                                                  << "o1:KD-1:900";
    QTest::newRow("two balances") << QByteArray(R"({"content":[)" + mine + "," + mine + R"(],"totalPages":1})") << duplicate;
    // One balance matches, but the page says it is the first of two, so a second match cannot be
    // ruled out and the loader refuses.
    QTest::newRow("unfinished page") << QByteArray(R"({"content":[)" + mine + R"(],"number":0,"totalPages":2})") << duplicate;
    // The rider's id stands under "id" and there is no riderId. The empty expected text means that
    // an empty order list came back without a format error.
    QTest::newRow("rider only under id") << QByteArray(R"({"content":[{"id":"r1","branchId":")" + kBranchA.toUtf8()
                                                       + R"(","orders":[]}],"totalPages":1})")
                                         << "";
}

void CashSettlementTest::loaderTakesTheOneBalance()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, expected);
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    m_f->backend.on("GET", kCashPath, FakeBackend::json(200, page));
    QString got;
    try {
        got = cashOrdersText(runTask(delivery::cash::loadPendingOrders(kBranchA, QStringLiteral("THIS_WEEK"), QStringLiteral("r1"))));
    } catch (const CashSettlementFormatError &e) {
        got = QStringLiteral("error:") + e.message();
    }
    QCOMPARE(got, expected);
    // Checked on the error rows as well, since the request has gone out before its page can be
    // refused.
    const QByteArray target = m_f->backend.requests().last().rawTarget;
    QVERIFY2(target.contains("status=PENDING") && target.contains("range=THIS_WEEK") && target.contains("riderId=r1")
                 && target.contains("page=0") && target.contains("size=20"),
             target.constData());
}

void CashSettlementTest::dialogTicksFillTheAmount()
{
    const QList<CashSettlementOrder> orders = CashSettlementOrder::fromRow(
        object(R"({"orders":[{"orderId":"o1","orderNumber":"1","codAmountMinor":125000},{"orderId":"o2","codAmountMinor":50}]})"));
    auto script = std::make_shared<CashSubmitScript>();
    CashSettlementModel model([orders] { return cashFixedOrders(orders); },
                              [script](CashSettlementRequest r) { return cashSubmit(script, std::move(r)); });
    // A new model counts as loading before load() is even called, so confirming is off from the
    // start.
    QVERIFY(model.isLoading());
    QVERIFY(!model.canConfirm());
    QStringList amounts;
    // Connected before load() so that the first automatic fill is caught as well.
    QObject::connect(&model, &CashSettlementModel::amountReplaced, &model, [&amounts](const QString &t) { amounts << t; });
    runTaskVoid(model.load());
    QVERIFY(!model.isLoading());
    QCOMPARE(model.selectedCount(), 2);
    // 125000 + 50 = 125050 minor units, always written with two decimals in this field. Unticking
    // o1 below leaves 50, which is "0.50".
    QCOMPARE(model.amountText(), QStringLiteral("1250.50"));
    QVERIFY(model.canConfirm());
    // Ticking refills the amount, replacing what was typed, and clears the message.
    model.setAmountText(QStringLiteral("7"));
    model.setSelected(QStringLiteral("o1"), false);
    QCOMPARE(model.amountText(), QStringLiteral("0.50"));
    model.setSelected(QStringLiteral("o2"), false);
    QCOMPARE(model.amountText(), QStringLiteral("0.00"));
    // One entry for each fill: the load and the two untickings. The typed "7" is absent, so
    // setAmountText does not emit the signal.
    QCOMPARE(amounts, (QStringList{QStringLiteral("1250.50"), QStringLiteral("0.50"), QStringLiteral("0.00")}));
    QVERIFY(!runTask(model.submit()));
    QCOMPARE(model.errorText(), std::optional<QString>(QStringLiteral("Select at least one order.")));
    model.setSelected(QStringLiteral("o2"), true);
    QCOMPARE(model.errorText(), std::nullopt);
    QVERIFY(script->sent.isEmpty());
}

void CashSettlementTest::submitRules_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("error"); // empty: sent
    const QString positive = QStringLiteral("Enter a positive amount with up to two decimals.");
    QTest::newRow("the whole balance") << "1250.50"
                                       << "";
    QTest::newRow("part of it") << "1000"
                                << "";
    // The ticked orders add up to 50 + 125000 = 125050. An amount of 1250.50 equals that and is
    // sent; this one is 125051 and goes over by a single unit.
    QTest::newRow("one paisa more") << "1250.51"
                                    << "Amount exceeds the selected remaining balance.";
    QTest::newRow("zero") << "0" << positive;
    QTest::newRow("zero with decimals") << "0.00" << positive;
    // Text that does not parse and a parsed zero lead to the same message.
    QTest::newRow("three decimals") << "12.345" << positive;
    QTest::newRow("empty") << "" << positive;
}

void CashSettlementTest::submitRules()
{
    QFETCH(QString, amount);
    QFETCH(QString, error);
    // o2 comes first here so that the ids sent below prove the order of the balance is kept rather
    // than sorted.
    const QList<CashSettlementOrder> orders = CashSettlementOrder::fromRow(
        object(R"({"orders":[{"orderId":"o2","codAmountMinor":50},{"orderId":"o1","codAmountMinor":125000}]})"));
    auto script = std::make_shared<CashSubmitScript>();
    CashSettlementModel model([orders] { return cashFixedOrders(orders); },
                              [script](CashSettlementRequest r) { return cashSubmit(script, std::move(r)); });
    runTaskVoid(model.load());
    // Has to follow load(), which fills in the total and would replace the typed amount.
    model.setAmountText(amount);
    model.setNoteText(QStringLiteral("  counted twice  "));
    const bool recorded = runTask(model.submit());
    QCOMPARE(recorded, error.isEmpty());
    QCOMPARE(model.errorText().value_or(QString()), error);
    // An amount refused by the rules does not count as an attempt; sending the request does.
    QCOMPARE(model.wasAttempted(), error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(script->sent.size(), 1);
        QCOMPARE(script->sent.first().orderIds, (QStringList{QStringLiteral("o2"), QStringLiteral("o1")}));
        QCOMPARE(script->sent.first().amountMinor, *CashSettlementRequest::parseMinor(amount));
        QCOMPARE(script->sent.first().note, QStringLiteral("counted twice"));
    } else {
        QVERIFY(script->sent.isEmpty());
    }
}

void CashSettlementTest::failedSendBlocksUntilARefresh()
{
    const QList<CashSettlementOrder> orders
        = CashSettlementOrder::fromRow(object(R"({"orders":[{"orderId":"o1","codAmountMinor":1000},{"orderId":"o2","codAmountMinor":500}]})"));
    auto script = std::make_shared<CashSubmitScript>();
    script->failOnce = QStringLiteral("Settlement service <b>busy</b>");
    CashSettlementModel model([orders] { return cashFixedOrders(orders); },
                              [script](CashSettlementRequest r) { return cashSubmit(script, std::move(r)); });
    runTaskVoid(model.load());
    // Unticked so that the count of two after the reload proves a fresh start rather than a kept
    // choice.
    model.setSelected(QStringLiteral("o2"), false);
    QVERIFY(!runTask(model.submit()));
    // The status is put in front and the tags come through unchanged: the model neither strips nor
    // escapes markup in a server message.
    QCOMPARE(model.errorText(), std::optional<QString>(QStringLiteral("[503] Settlement service <b>busy</b>\n") + CashSettlementModel::refreshAdvice));
    QVERIFY(model.isBlocked());
    QVERIFY(!model.canConfirm());
    // Blocked: a second try sends nothing.
    QVERIFY(!runTask(model.submit()));
    QCOMPARE(script->sent.size(), 1);
    // A fresh read ticks every order again and leaves the amount to be typed.
    runTaskVoid(model.load());
    QVERIFY(!model.isBlocked());
    QCOMPARE(model.selectedCount(), 2);
    // A first load would have filled in 1000 + 500 as "15.00"; after an attempt the field stays
    // empty.
    QCOMPARE(model.amountText(), QString());
    QCOMPARE(model.errorText(), std::nullopt);
    model.setAmountText(QStringLiteral("15"));
    QVERIFY(runTask(model.submit()));
    QCOMPARE(script->sent.size(), 2);
    QCOMPARE(script->sent.last().amountMinor, qint64(1500));
}

void CashSettlementTest::settleOpensTheDialogAndReloadsEverything_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("cancelled") << false << QStringList();
    QTest::newRow("recorded") << true << QStringList{QStringLiteral("AppToastType.info:Cash settlement recorded.")};
}

void CashSettlementTest::settleOpensTheDialogAndReloadsEverything()
{
    QFETCH(bool, recorded);
    QFETCH(QStringList, toasts);
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    const QByteArray row = cashBalanceRow("r1", kBranchA.toUtf8(),
                                          R"([{"orderId":"o1","orderNumber":"KD-1","codAmountMinor":900},{"orderId":"o2","codAmountMinor":100}])");
    m_f->backend.on("GET", kCashPath, FakeBackend::json(200, R"({"content":[)" + row + R"(],"totalPages":1})"));
    m_f->backend.on("POST", QByteArray(kCashPath + "/r1/settle"), FakeBackend::json(201, R"({"settlementId":"STL-9"})"));
    DeliveryManagementModel model;
    auto port = std::make_shared<CashPort>();
    port->answer = recorded;
    model.setAssignmentPort(port);
    runTaskVoid(model.loadAll());
    model.selectCashRange(QStringLiteral("YESTERDAY"));
    // Choosing a range starts a load of its own. Waiting for it keeps that request out of the
    // list, which is cleared before the settlement starts.
    QTRY_VERIFY(!model.cashLoading());
    // The dialog reads the balance and sends a part of it.
    port->during = [](DeliveryAssignmentPort::CashSettlementSheet &sheet) -> QCoro::Task<void> {
        QCoro::Task<QList<CashSettlementOrder>> loading = sheet.loader();
        const QList<CashSettlementOrder> orders = co_await std::move(loading);
        CashSettlementRequest request;
        for (const CashSettlementOrder &order : orders)
            request.orderIds << order.orderId();
        // The two orders hold 900 + 100 = 1000, so 950 is a partial settlement covering both ids.
        request.amountMinor = 950;
        request.note = QStringLiteral("Shift end");
        QCoro::Task<void> sending = sheet.submit(request);
        co_await std::move(sending);
    };
    m_f->backend.clearRequests();
    runTaskVoid(model.settleCashCollection(object(row)));
    QCOMPARE(port->sheet->riderName, QStringLiteral("Hamza"));
    // The row carries neither a brand nor a branch name, so the label falls back to the branch id.
    QCOMPARE(port->sheet->branchLabel, kBranchA);
    const QList<FakeBackend::RecordedRequest> requests = m_f->backend.requests();
    // The list was cleared just before the flow, so its first request is the one made by the
    // dialog's loader, which has to use the range chosen on the screen.
    QVERIFY(requests.first().rawTarget.contains("range=YESTERDAY"));
    const QByteArray expectedBody = "{\"branchId\":\"" + kBranchA.toUtf8()
        + R"(","orderIds":["o1","o2"],"amountMinor":950,"note":"Shift end"})";
    QCOMPARE(m_f->backend.count("POST", QByteArray(kCashPath + "/r1/settle")), 1);
    for (const FakeBackend::RecordedRequest &request : requests) {
        if (request.method == "POST")
            QCOMPARE(normalisedJson(request.body), normalisedJson(expectedBody));
    }
    // The settlement is posted in both rows; the dialog's answer alone decides whether the toast
    // appears.
    QCOMPARE(port->toasts, toasts);
    // Whatever the dialog answered, every tab reloads.
    QVERIFY(m_f->backend.count("GET", "/api/v1/admin/deliveries/map/live") >= 1);
    // One read comes from the dialog's loader, so a second is needed to show that the list was
    // loaded again.
    QVERIFY(m_f->backend.count("GET", kCashPath) >= 2);
}

// The row has neither a riderId nor a branchId. The flow must stop before the dialog opens and
// explain itself with an error toast.
void CashSettlementTest::settleRefusesARowWithoutIds()
{
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    DeliveryManagementModel model;
    auto port = std::make_shared<CashPort>();
    model.setAssignmentPort(port);
    runTaskVoid(model.settleCashCollection(object(R"({"id":"r1","riderName":"Hamza"})")));
    QVERIFY(!port->sheet);
    QCOMPARE(port->toasts, QStringList{QStringLiteral("AppToastType.error:") + DeliveryManagementModel::cashRecordMissingText});
}

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file rather than
// in a header.
KORVELIN_TEST(CashSettlementTest)
#include "cash_settlement_test.moc"
