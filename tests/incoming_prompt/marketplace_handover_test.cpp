/*
 * Runs the hand-over of a marketplace order to the brand acceptance dialog against a fake backend
 * and a scripted dialog. An attempt loads the marketplace order, checks its scope, its branch
 * orders and the tenant capability, and then either shows the dialog, reports a message or leaves
 * the order to the ordinary accept. The tests also check that no status request is sent for the
 * branch order, that two attempts do not overlap, and that sibling orders are kept away from the
 * incoming-order prompt. In each test the acceptance has to be attached to the prompt and given
 * its script before orders are tried.
 */
#include "prompt_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "screens/live_orders/live_orders_marketplace_acceptance.h"

#include <QCoroTimer>
#include <QTest>

#include <stdexcept>

namespace {

const QByteArray kCapabilitiesPath = "/api/v1/menu/tenant-capabilities";

// Builds order m1 with two brands of one branch order each: Grill has a1 and Pizza has a2, both on
// the same branch. The scope and the two statuses are the parts that decide an outcome.
QByteArray marketplaceJson(const QByteArray &scope, const QByteArray &a1Status = "PLACED",
                           const QByteArray &a2Status = "PLACED")
{
    const QByteArray bill = R"("bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1})";
    // The explicit return type forces a finished QByteArray. With Qt's string builder enabled, a
    // deduced type could be an expression that still refers to temporaries such as the toUtf8()
    // result.
    const auto fulfillment = [&bill](const QByteArray &id, const QByteArray &status) -> QByteArray {
        return "{\"orderId\":\"" + id + "\",\"branchId\":\"" + kBranchA.toUtf8() + "\",\"status\":\"" + status
            + "\",\"orderNumber\":1," + bill + ",\"items\":[]}";
    };
    return "{\"id\":\"m1\",\"scope\":\"" + scope + "\",\"createdAt\":\"2025-03-05T09:07:00Z\"," + bill + ",\"brands\":["
        + "{\"brandId\":\"br1\",\"brandName\":\"Grill\"," + bill + ",\"fulfillments\":[" + fulfillment("a1", a1Status) + "]},"
        + "{\"brandId\":\"br2\",\"brandName\":\"Pizza\"," + bill + ",\"fulfillments\":[" + fulfillment("a2", a2Status)
        + "]}]}";
}

QByteArray capabilitiesJson(bool marketplace)
{
    // The first piece is wrapped because two plain character pointers cannot be added.
    return QByteArray("{\"tenantId\":\"t-1\",\"uiType\":{\"marketplaceEnabled\":") + (marketplace ? "true" : "false")
        + "}}";
}

// The marketplace order and the brand acceptance dialog as the test scripts them.
struct ScriptedAcceptance {
    // The marketplace order's JSON.
    QByteArray order;
    // Counted before the id is checked, so a load with a wrong id shows up here too.
    int loads = 0;
    // The acceptance's JSON; empty: closed without one.
    QByteArray result;
    // Reported as a changed order before it closes; empty: none.
    QByteArray changed;
    int shown = 0;

    // The lambdas hold a pointer to this object and read its fields when they run, so it must stay
    // in place while an attempt is going on.
    LiveOrdersMarketplaceAcceptance::Marketplace marketplace()
    {
        LiveOrdersMarketplaceAcceptance::Marketplace m;
        m.details = [this](QString id) -> QCoro::Task<AdminMarketplaceOrder> {
            ++loads;
            if (id != u"m1")
                throw std::runtime_error("unexpected marketplace id");
            // The wait makes the load really suspend and hands control back to the caller. That
            // gives cardAcceptGoesToTheDialogOnce() a moment in which the first attempt is still
            // running.
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return AdminMarketplaceOrder::fromMap(obj(order));
        };
        m.present = presenter();
        return m;
    }

    // Stands in for the dialog and finishes without waiting. A changed order is reported before
    // the result is returned, so it arrives while the attempt is still open.
    LiveOrdersMarketplaceAcceptance::Presenter presenter()
    {
        return [this](AdminMarketplaceOrder, LiveOrdersMarketplaceAcceptance::OrderChanged onChanged,
                      LiveOrdersMarketplaceAcceptance::Unavailable) -> QCoro::Task<std::optional<MarketplaceBrandAcceptance>> {
            ++shown;
            if (!changed.isEmpty())
                onChanged(AdminMarketplaceOrder::fromMap(obj(changed)));
            if (result.isEmpty())
                co_return std::nullopt;
            co_return MarketplaceBrandAcceptance::fromMap(obj(result));
        };
    }
};

// brandIds is ready JSON, quotes included, and fills both the selected and the newly accepted
// list. An empty string gives two empty lists, which is the case of brands that were accepted
// earlier.
QByteArray acceptanceJson(const QByteArray &brandIds, int count)
{
    return "{\"marketplaceOrderId\":\"m1\",\"brandIds\":[" + brandIds + "],\"newlyAcceptedBrandIds\":[" + brandIds
        + "],\"alreadyAcceptedBrandIds\":[],\"updatedFulfillmentCount\":" + QByteArray::number(count)
        + ",\"order\":" + marketplaceJson("TENANT", "ACCEPTED", "ACCEPTED") + "}";
}

} // namespace

class MarketplaceHandoverTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attemptOutcomes_data();
    void attemptOutcomes();
    void cardAcceptGoesToTheDialogOnce();
    void closedDialogKeepsSiblingsFromThePrompt();
};

// handled and shown together tell three outcomes apart. Handled with the dialog shown is a
// hand-over, handled without it is a refusal with a message, and not handled leaves the order to
// the ordinary accept.
void MarketplaceHandoverTest::attemptOutcomes_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("scope");
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<bool>("capability");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("message");

    // The brand names are looked up by id, while the pickup number is the count from the result:
    // two brands with a count of 3 read "3 pickups".
    QTest::newRow("two brands, three pickups") << "BRANCH_MANAGER" << QByteArray("TENANT") << "a1" << true
                                               << acceptanceJson("\"br1\",\"br2\"", 3) << true << 1
                                               << "Accepted Grill, Pizza · 3 pickups updated.";
    QTest::newRow("one pickup") << "TENANT_OWNER" << QByteArray("TENANT") << "a1" << true << acceptanceJson("\"br1\"", 1)
                                << true << 1 << "Accepted Grill · 1 pickup updated.";
    QTest::newRow("already accepted") << "TENANT_OWNER" << QByteArray("TENANT") << "a1" << true
                                      << acceptanceJson("", 0) << true << 1
                                      << "Selected brands were already accepted. Order refreshed.";
    QTest::newRow("closed without accepting") << "TENANT_OWNER" << QByteArray("TENANT") << "a1" << true << QByteArray()
                                              << true << 1 << "";
    QTest::newRow("dispatcher: ordinary accept") << "DISPATCHER" << QByteArray("TENANT") << "a1" << true
                                                 << QByteArray() << false << 0 << "";
    // The scope is known only from the loaded order, so this row costs one load, whereas the
    // dispatcher is turned away before loading anything.
    QTest::newRow("assigned scope: ordinary accept") << "TENANT_OWNER" << QByteArray("ASSIGNED") << "a1" << true
                                                     << QByteArray() << false << 0 << "";
    QTest::newRow("capability off") << "TENANT_OWNER" << QByteArray("TENANT") << "a1" << false << QByteArray() << true
                                    << 0 << "Cannot confirm marketplace acceptance. Refresh and try again.";
    // The loaded order holds a1 and a2 but not zz, so the attempt ends with a message and without
    // reading the capability.
    QTest::newRow("order not in the marketplace order") << "TENANT_OWNER" << QByteArray("TENANT") << "zz" << true
                                                        << QByteArray() << true << 0
                                                        << "Marketplace order does not contain this branch order.";
}

void MarketplaceHandoverTest::attemptOutcomes()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, scope);
    QFETCH(QString, orderId);
    QFETCH(bool, capability);
    QFETCH(QByteArray, result);
    QFETCH(bool, handled);
    QFETCH(int, shown);
    QFETCH(QString, message);

    PromptFixture f(role);
    f.backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, capabilitiesJson(capability)));
    PromptBoard b;
    LiveOrdersMarketplaceAcceptance acceptance(&b.model, &b.actions);
    acceptance.attachTo(&b.prompt);
    ScriptedAcceptance dialog;
    dialog.order = marketplaceJson(scope);
    dialog.result = result;
    acceptance.setMarketplace(dialog.marketplace());

    // The blanks around m1 are deliberate: the scripted load throws for any id other than exactly
    // m1, so the id must be trimmed on the way.
    const bj::object order = obj(orderJson(orderId, "PLACED", R"("marketplaceOrderId":" m1 ")"));
    // Requests made while the fixture was set up are dropped here, so the counts below belong to
    // this one attempt.
    f.backend.clearRequests();
    QCOMPARE(runTask(acceptance.tryAcceptMarketplaceOrder(order)), handled);
    QCOMPARE(dialog.shown, shown);
    // The running flag must be cleared on every way out, refusals included, or later attempts
    // would be answered without effect.
    QVERIFY(!acceptance.isMarketplaceAcceptanceRunning());
    QCOMPARE(dialog.loads, role == u"DISPATCHER" ? 0 : 1);
    // The capability is read afresh, and only for an order the tenant may accept.
    QCOMPARE(f.backend.count("GET", kCapabilitiesPath),
             role != u"DISPATCHER" && scope == "TENANT" && orderId == u"a1" ? 1 : 0);
    // Every branch order that reached the dialog is never prompted afterwards.
    const QSet<QString> handedOver = shown ? QSet<QString>{QStringLiteral("a1"), QStringLiteral("a2")} : QSet<QString>();
    QCOMPARE(b.prompt.promptedIncomingOrderIds(), handedOver);
    if (message.isEmpty())
        QVERIFY(b.messages.isEmpty());
    else
        QVERIFY2(b.messageTexts().contains(message), qPrintable(b.messageTexts().join(" | ")));
    // Holds for the rows that are not handled as well: the attempt merely answers false and leaves
    // sending the status to its caller.
    QVERIFY(f.statusRequests(orderId).isEmpty());
}

void MarketplaceHandoverTest::cardAcceptGoesToTheDialogOnce()
{
    PromptFixture f(QStringLiteral("BRANCH_MANAGER"));
    f.backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, capabilitiesJson(true)));
    f.setWaiting(kBranchA, rows({orderJson("a1", "PLACED", R"("marketplaceOrderId":"m1")"), orderJson("a2", "PLACED", R"("marketplaceOrderId":"m1")")}));
    PromptBoard b;
    // The card is accepted after the stage has loaded, so that the model already holds the waiting
    // orders.
    QTRY_VERIFY(b.model.hasLoadedStage());
    LiveOrdersMarketplaceAcceptance acceptance(&b.model, &b.actions);
    acceptance.attachTo(&b.prompt);
    // The hooks object keeps a pointer to the acceptance and is declared after it, so it is
    // destroyed first.
    MarketplaceAcceptanceActionHooks hooks(&acceptance);
    b.actions.setHooks(&hooks);
    ScriptedAcceptance dialog;
    dialog.order = marketplaceJson("TENANT");
    dialog.result = acceptanceJson("\"br1\",\"br2\"", 2);
    // The dialog reports the accepted order while it is open.
    dialog.changed = marketplaceJson("TENANT", "ACCEPTED", "ACCEPTED");
    acceptance.setMarketplace(dialog.marketplace());

    // While one acceptance runs a second one is answered at once, without effect.
    auto first = b.actions.handleStatusAction("ACCEPT", "PLACED", "a1", obj(orderJson("a1", "PLACED", R"("marketplaceOrderId":"m1")")));
    QVERIFY(acceptance.isMarketplaceAcceptanceRunning());
    // The answer is true although nothing happens, because false would send a2 down the ordinary
    // accept path.
    QVERIFY(runTask(acceptance.tryAcceptMarketplaceOrder(obj(orderJson("a2", "PLACED", R"("marketplaceOrderId":"m1")")))));
    // A prompt check during the attempt must open nothing, even though both orders are still
    // waiting.
    runTaskVoid(b.prompt.checkAndShowIncomingOrderDialog());
    QVERIFY(b.ui.prompts.isEmpty());
    runTaskVoid(std::move(first));

    // One dialog for two attempts shows that the second neither opened its own nor was queued
    // behind the first.
    QCOMPARE(dialog.shown, 1);
    QVERIFY(f.statusRequests("a1").isEmpty());
    QVERIFY(b.messageTexts().contains("Accepted Grill, Pizza · 2 pickups updated."));
}

// No result is scripted, so the dialog closes without accepting and both a1 and a2 stay PLACED.
// The sibling must still not be prompted.
void MarketplaceHandoverTest::closedDialogKeepsSiblingsFromThePrompt()
{
    PromptFixture f(QStringLiteral("TENANT_OWNER"));
    f.backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, capabilitiesJson(true)));
    // The creation times set the order, newest first: a1 at 10:05, a2 at 10:00, c1 at 09:00.
    // Without the hand-over rule a2 would come before c1. c1 has no marketplace id and gets a
    // normal prompt.
    f.setWaiting(kBranchA, rows({orderJson("a1", "PLACED", R"("marketplaceOrderId":"m1","createdAt":"2026-12-16T10:05:00+05:00")"), orderJson("a2", "PLACED", R"("marketplaceOrderId":"m1","createdAt":"2026-12-16T10:00:00+05:00")"), orderJson("c1", "PLACED", R"("createdAt":"2026-12-16T09:00:00+05:00")")}));
    PromptBoard b;
    LiveOrdersMarketplaceAcceptance acceptance(&b.model, &b.actions);
    acceptance.attachTo(&b.prompt);
    ScriptedAcceptance dialog;
    dialog.order = marketplaceJson("TENANT");
    acceptance.setMarketplace(dialog.marketplace());
    // Started last, because the first check may already pick a1 and needs the acceptance attached
    // and scripted by then.
    b.prompt.start();
    // a1 goes to the acceptance dialog instead of a prompt; a2 is its sibling; c1 follows.
    QTRY_COMPARE(b.ui.promptedIds(), QStringList{"c1"});
    QCOMPARE(dialog.shown, 1);
    // Waiting until the prompt is idle gives a late prompt for a2 time to appear, so the repeated
    // compare can catch it.
    QTRY_VERIFY(!b.prompt.isPromptOpen() && !b.prompt.isCheckRunning());
    QCOMPARE(b.ui.promptedIds(), QStringList{"c1"});
}

KORVELIN_TEST(MarketplaceHandoverTest)
#include "marketplace_handover_test.moc"
