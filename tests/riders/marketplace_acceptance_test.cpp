/*
 * Exercises accepting an order's waiting brands on behalf of the marketplace: through the dialog,
 * through its model alone, and through the service's check whether acceptance is on. A fake
 * backend answers by method and path, so each test registers its replies before the code asks for
 * them. In the dialog and model tests ticks build a selection, the first right press goes to the
 * review step and the second one sends. The outcome then shows in the model's notice and labels,
 * in the opener's callbacks and in the requests the backend recorded.
 */
#include "frame/frame_fixture.h"
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "widgets/marketplace_brand_acceptance_dialog.h"
#include "services/marketplace_order_monitoring_service.h"
#include "services/tenant_capabilities_service.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// The m1 in these paths has to match the id inside orderJson, since the requests are built from
// the order's own id.
const QByteArray kOrderPath = "/api/v1/admin/marketplace/orders/m1";
const QByteArray kAcceptPath = "/api/v1/admin/marketplace/orders/m1/accept-on-behalf";
const QByteArray kCapabilitiesPath = "/api/v1/menu/tenant-capabilities";
// In orderJson this brand has the waiting pickup and kBrand2 has none, so only this one can be
// ticked.
const QByteArray kBrand1 = "7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a01";
const QByteArray kBrand2 = "7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a02";

// Builds an order with two brands, where only the first has a fulfillment and the second has an
// empty list and no name. Scope and the first brand's fulfillment status are the only parts that
// vary, and they are the two parts the change callback records.
QByteArray orderJson(const QByteArray &scope, const QByteArray &status)
{
    // The same bill is placed on the order, on both brands and on the fulfillment. The acceptance
    // tests that use it check no amounts.
    const QByteArray bill = R"("bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1})";
    return "{\"id\":\"m1\",\"scope\":\"" + scope + "\",\"createdAt\":\"2025-03-05T09:07:00Z\"," + bill
        + ",\"brands\":[{\"brandId\":\"" + kBrand1 + "\",\"brandName\":\"Grill\"," + bill
        + ",\"fulfillments\":[{\"orderId\":\"o1\",\"branchId\":\"x\",\"status\":\"" + status
        + "\",\"orderNumber\":1," + bill + ",\"items\":[]}]},{\"brandId\":\"" + kBrand2 + "\"," + bill
        + ",\"fulfillments\":[]}]}";
}

QByteArray capabilitiesJson(bool marketplace)
{
    return QByteArray("{\"tenantId\":\"t-1\",\"uiType\":{\"marketplaceEnabled\":") + (marketplace ? "true" : "false") + "}}";
}

} // namespace

class MarketplaceAcceptanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void acceptanceOutcomes_data();
    void acceptanceOutcomes();
    void acceptanceEnabled_data();
    void acceptanceEnabled();
    void unconfirmedRetrySendsTheSameList();
    void changedAccountSendsNothing();
    void selectionCapAndSelectAll();
};

// Each row pairs the answer to the acceptance with the answer to the order reload that may follow,
// then lists what the opener must be told.
void MarketplaceAcceptanceTest::acceptanceOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reloaded"); // the order's answer after a refusal; empty: fails
    QTest::addColumn<QString>("changedTo");   // scope:status of each reported order, joined
    QTest::addColumn<int>("unavailable");
    QTest::addColumn<bool>("closedWithResult");
    QTest::addColumn<bool>("open"); // still open afterwards
    QTest::addColumn<int>("capabilityLoads");

    // The reload would fail in this row, so TENANT:ACCEPTED can only come from the order inside
    // the acceptance answer.
    QTest::newRow("accepted") << 200 << QByteArray() << QStringLiteral("TENANT:ACCEPTED") << 0 << true << false << 0;
    // The order is still in the TENANT scope after the reload, so it is reported as changed and
    // not as unavailable.
    QTest::newRow("conflict: reloaded and shown") << 409 << orderJson("TENANT", "ACCEPTED")
                                                  << QStringLiteral("TENANT:ACCEPTED") << 0 << false << true << 0;
    // The reload succeeds but brings back scope ASSIGNED, so no order is reported and the
    // unavailable callback runs once instead.
    QTest::newRow("bad request, order gone to another scope") << 400 << orderJson("ASSIGNED", "PLACED") << QString() << 1
                                                              << false << true << 0;
    // A reload would bring back a usable TENANT order here, yet no change is expected: after a 404
    // the order counts as gone whatever the reload would say.
    QTest::newRow("not found: only Close is left") << 404 << orderJson("TENANT", "PLACED") << QString() << 1 << false << true << 0;
    // Both callbacks fire here: the order is still there and is reported, while the right to
    // accept it is not. This is the one row that expects a capability request.
    QTest::newRow("forbidden: capability refreshed, order reloaded") << 403 << orderJson("TENANT", "PLACED")
                                                                     << QStringLiteral("TENANT:PLACED") << 1 << false << true << 1;
}

void MarketplaceAcceptanceTest::acceptanceOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reloaded);
    QFETCH(QString, changedTo);
    QFETCH(int, unavailable);
    QFETCH(bool, closedWithResult);
    QFETCH(bool, open);
    QFETCH(int, capabilityLoads);

    FrameFixture frame;
    RidersFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // The count of 2 differs on purpose from the single fulfillment in the embedded order: a count
    // worked out from that order would be 1 and fail the check on the result.
    const QByteArray accepted = "{\"marketplaceOrderId\":\"m1\",\"brandIds\":[\"" + kBrand1 + "\"],\"newlyAcceptedBrandIds\":[\""
        + kBrand1 + "\"],\"alreadyAcceptedBrandIds\":[],\"updatedFulfillmentCount\":2,\"order\":"
        + orderJson("TENANT", "ACCEPTED") + '}';
    // Refusals carry no body, so the notice is the general text with the status in front, such as
    // "[409] Unable to accept the selected brands."
    f.backend.on("POST", kAcceptPath, FakeBackend::json(status, status == 200 ? accepted : QByteArray()));
    f.backend.on("GET", kOrderPath, reloaded.isEmpty() ? FakeBackend::json(500, QByteArray()) : FakeBackend::json(200, reloaded));
    f.backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, capabilitiesJson(true)));
    // The spy has to exist before the dialog is shown, or an early signal would be missed by the
    // final count.
    QSignalSpy invalidated(&MarketplaceOrderMonitoringService::instance(), &MarketplaceOrderMonitoringService::changed);

    QStringList changes;
    int unavailableCalls = 0;
    auto *page = new QWidget(frame.navigator);
    // The task is kept instead of awaited, because the dialog must be driven while it is pending.
    // Both callbacks hold references to locals declared above, so those have to outlive the flow.
    auto showing = MarketplaceBrandAcceptanceDialog::present(
        page, AdminMarketplaceOrder::fromMap(object(orderJson("TENANT", "PLACED"))),
        [&changes](const AdminMarketplaceOrder &o) {
            // Records scope and first status, for example TENANT:ACCEPTED. An order without brands
            // or fulfillments gives an empty status instead of reading past an empty list.
            changes << o.scope + u':' + (o.brands.isEmpty() || o.brands.first().fulfillments.isEmpty() ? QString() : o.brands.first().fulfillments.first().status);
        },
        [&unavailableCalls] { ++unavailableCalls; });

    MarketplaceBrandAcceptanceDialog *dialog = nullptr;
    // The dialog appears some time after present returns, so it is looked up repeatedly while the
    // event loop runs.
    QTRY_VERIFY((dialog = page->window()->findChild<MarketplaceBrandAcceptanceDialog *>()));
    // Nothing is ticked at first; a brand without waiting pickups cannot be.
    QVERIFY(dialog->model()->selected().isEmpty());
    QTRY_VERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("accept-brand-") + QString::fromLatin1(kBrand1)));
    // This must come after the wait for the first box. Before the rows are built no box exists at
    // all, and the absence would prove nothing.
    QVERIFY(!dialog->findChild<QCheckBox *>(QStringLiteral("accept-brand-") + QString::fromLatin1(kBrand2)));
    dialog->findChild<QCheckBox *>(QStringLiteral("accept-brand-") + QString::fromLatin1(kBrand1))->setChecked(true);
    if (status == 200) {
        // Gives the event loop time to paint the tick before the picture is taken.
        QTest::qWait(50);
        QVERIFY(!saveScreenshot(page->window(), QStringLiteral("marketplace/brand_acceptance")).isEmpty());
    }
    runTaskVoid(dialog->model()->pressRight()); // to the review step
    QCOMPARE(dialog->model()->headline(), QStringLiteral("Accept 1 brand?"));
    runTaskVoid(dialog->model()->pressRight());

    // The acceptance being the first request also shows that opening the dialog, ticking and
    // reviewing sent nothing.
    QCOMPARE(normalisedJson(f.backend.requests().first().body), normalisedJson("{\"brandIds\":[\"" + kBrand1 + "\"]}"));
    QCOMPARE(changes.join(u','), changedTo);
    QCOMPARE(unavailableCalls, unavailable);
    QCOMPARE(f.backend.count("GET", kCapabilitiesPath), capabilityLoads);
    if (open) {
        // A refusal keeps the dialog itself open even where its model is finished. The two
        // isFinished calls answer different questions.
        QVERIFY(!dialog->isFinished());
        QCOMPARE(dialog->model()->notice(), std::optional<QString>(QStringLiteral("[%1] Unable to accept the selected brands.").arg(status)));
        // A refused request shows the selection again; a lost order or right leaves only "Close".
        QCOMPARE(dialog->model()->isFinished(), status != 409);
        QVERIFY(dialog->model()->isFinished() || !dialog->model()->isReviewing());
        // Closes the dialog so that the pending task can complete below. It then yields no result.
        dialog->reject();
    } else {
        // The dialog closes after the next frame, and its route is deleted before the opener
        // resumes: the dialog stays until the opener has read it, then goes.
        QPointer<MarketplaceBrandAcceptanceDialog> closing(dialog);
        // Delivers the queued close at once instead of spinning the event loop, which could also
        // resume the opener and hide the order being checked.
        QCoreApplication::sendPostedEvents(dialog->model(), QEvent::MetaCall);
        QVERIFY(dialog->isFinished());
        // A null receiver runs the pending deletions of all objects, so a dialog deleted together
        // with its route would be gone by the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closing && !closing->isVisible());
    }
    // The pointer turns null when the dialog is destroyed. The dialog has to outlive the result
    // being read, but must not stay behind afterwards.
    QPointer<MarketplaceBrandAcceptanceDialog> finished(dialog);
    const std::optional<MarketplaceBrandAcceptance> result = runTask(std::move(showing));
    QTRY_VERIFY(!finished);
    QCOMPARE(result.has_value(), closedWithResult);
    if (result) {
        QCOMPARE(result->newlyAcceptedBrandIds, QStringList{QString::fromLatin1(kBrand1)});
        QCOMPARE(result->updatedFulfillmentCount, 2);
        QCOMPARE(result->order.id, QStringLiteral("m1"));
    }
    // Lets events still in the queue run, so that a second, late change signal would be counted
    // too.
    QTest::qWait(0);
    // The acceptance raises the change stream once whatever its outcome: a refused one may still
    // have changed the order.
    QCOMPARE(invalidated.count(), 1);
}

// The last column counts every capability request, including the one that fills the cache in the
// rows marked cached.
void MarketplaceAcceptanceTest::acceptanceEnabled_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("loads");

    QTest::newRow("nothing cached: loaded") << false << false << 200 << true << 1;
    // The cache says off while the backend now says on, so the expected false shows that the
    // cached value was used. The one load is the one that filled the cache.
    QTest::newRow("cached: no request") << true << false << 200 << false << 1;
    // Two loads: one to fill the cache with off, and one for the refresh, which brings back on.
    QTest::newRow("cached, refresh asked") << true << true << 200 << true << 2;
    QTest::newRow("unknown counts as off") << false << false << 500 << false << 1;
}

void MarketplaceAcceptanceTest::acceptanceEnabled()
{
    QFETCH(bool, cached);
    QFETCH(bool, refresh);
    QFETCH(int, status);
    QFETCH(bool, expected);
    QFETCH(int, loads);

    RidersFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // Fills the cache with off first. The reply registered after this block says on, so the answer
    // tells which source was used.
    if (cached) {
        f.backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, capabilitiesJson(false)));
        QVERIFY(runTask(TenantCapabilitiesService::instance().refresh()));
    }
    f.backend.on("GET", kCapabilitiesPath, FakeBackend::json(status, status == 200 ? capabilitiesJson(true) : QByteArray()));
    QCOMPARE(runTask(MarketplaceOrderMonitoringService::instance().acceptanceEnabled(refresh)), expected);
    QCOMPARE(f.backend.count("GET", kCapabilitiesPath), loads);
}

namespace {

// An order whose brands 1..n each wait with one pickup.
QByteArray manyBrandsOrder(int brands)
{
    // The subtotal has a fraction, unlike the one in orderJson, and 1250.4 plus the fee of 100
    // gives the total of 1350.4.
    const QByteArray bill = R"("bill":{"subtotal":1250.4,"discount":0,"deliveryFee":100,"total":1350.4})";
    QByteArrayList list;
    for (int i = 1; i <= brands; ++i) {
        // Pads the number to the twelve digits of the last UUID group, so brand 7 ends in
        // 000000000007. The ids stay distinct and well formed up to the 101 brands used below.
        const QByteArray id = QStringLiteral("7e8f9a0b-1c2d-4e3f-8a4b-%1").arg(i, 12, 10, QLatin1Char('0')).toUtf8();
        list << R"({"brandId":")" + id + R"(","brandName":"Brand )" + QByteArray::number(i) + R"(",)" + bill
                + R"(,"fulfillments":[{"orderId":"o)" + QByteArray::number(i) + R"(","branchId":"x","status":"PLACED","orderNumber":)"
                + QByteArray::number(i) + "," + bill + R"(,"items":[]}]})";
    }
    return R"({"id":"m1-abc","scope":"TENANT","createdAt":"2025-03-05T09:07:00Z",)" + bill + R"(,"brands":[)" + list.join(',') + "]}";
}

} // namespace

void MarketplaceAcceptanceTest::unconfirmedRetrySendsTheSameList()
{
    RidersFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // A 502 does not tell whether the acceptance went through, so the model has to keep the list
    // it sent and not treat the press as refused.
    f.backend.on("POST", "/api/v1/admin/marketplace/orders/m1-abc/accept-on-behalf", FakeBackend::json(502, R"({"message":"Gateway."})"));
    MarketplaceBrandAcceptanceModel model(AdminMarketplaceOrder::fromMap(object(manyBrandsOrder(3))), nullptr, {}, {});
    const QString second = model.order().brands.at(1).brandId;
    const QString first = model.order().brands.at(0).brandId;
    // The second brand is ticked before the first, so the expected lists show that ticking order
    // is kept and not the order's own.
    model.setSelected(second, true);
    model.setSelected(first, true);
    runTaskVoid(model.pressRight());
    runTaskVoid(model.pressRight());
    QCOMPARE(model.unconfirmed(), std::optional<QStringList>(QStringList{second, first}));
    QVERIFY(model.isLocked());
    QVERIFY(model.isReviewing());
    QCOMPARE(model.rightLabel(), QStringLiteral("Retry acceptance"));
    model.setSelected(model.order().brands.at(2).brandId, true); // locked: ignored
    QCOMPARE(model.selected().size(), 2);

    runTaskVoid(model.pressRight());
    const QList<FakeBackend::RecordedRequest> sent = f.backend.requests();
    // Two requests in all: the unclear answer leads to neither an order reload nor a capability
    // request.
    QCOMPARE(sent.size(), 2);
    // The raw bytes are compared, so the retry must repeat the body exactly and not just carry the
    // same brands.
    QCOMPARE(sent.at(0).body, sent.at(1).body);
    QCOMPARE(normalisedJson(sent.at(1).body), normalisedJson(("{\"brandIds\":[\"" + second + "\",\"" + first + "\"]}").toUtf8()));

    // "Change selection" forgets the kept list.
    model.pressLeft();
    QVERIFY(!model.unconfirmed());
    QVERIFY(!model.isReviewing());
    QVERIFY(!model.isLocked());
}

// A sign-in between review and sending must stop the acceptance, since the selection was made
// under the earlier one.
void MarketplaceAcceptanceTest::changedAccountSendsNothing()
{
    RidersFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    MarketplaceBrandAcceptanceModel model(AdminMarketplaceOrder::fromMap(object(manyBrandsOrder(1))), nullptr, {}, {});
    model.setSelected(model.order().brands.first().brandId, true);
    runTaskVoid(model.pressRight());
    // The role is the same as before, so the change has to be noticed from the new sign-in and not
    // from a different role.
    f.signIn(QStringLiteral("TENANT_OWNER"));
    runTaskVoid(model.pressRight());
    QVERIFY(model.isFinished());
    QCOMPARE(model.notice(), std::optional<QString>(QStringLiteral("Your account changed. Close this dialog and reload the order.")));
    // Neither the acceptance nor a reload goes out, so nothing is sent under the new sign-in.
    QCOMPARE(f.backend.requests().size(), 0);
    QCOMPARE(model.leftLabel(), QStringLiteral("Close"));
    QVERIFY(model.rightLabel().isEmpty());
}

void MarketplaceAcceptanceTest::selectionCapAndSelectAll()
{
    RidersFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    MarketplaceBrandAcceptanceModel two(AdminMarketplaceOrder::fromMap(object(manyBrandsOrder(2))), nullptr, {}, {});
    QVERIFY(two.offersSelectAll());
    // With nothing ticked there is nothing to review, so the right button is off.
    QVERIFY(!two.rightEnabled());
    two.setAllPendingSelected(true);
    QVERIFY(two.allPendingSelected());
    runTaskVoid(two.pressRight());
    QCOMPARE(two.headline(), QStringLiteral("Accept 2 brands?"));
    QCOMPARE(two.rightLabel(), QStringLiteral("Accept 2 brands"));
    // The label is taken from the order id m1-abc, shown as M1.
    QCOMPARE(two.summaryLines().first(), QStringLiteral("Order M1"));
    // Amounts are shown in whole units with grouping, so 1250.4 becomes 1,250.
    QCOMPARE(two.money(1250.4), QStringLiteral("PKR 1,250"));

    // One brand more than the cap of 100, which is enough to withdraw "select all".
    MarketplaceBrandAcceptanceModel many(AdminMarketplaceOrder::fromMap(object(manyBrandsOrder(101))), nullptr, {}, {});
    QVERIFY(!many.offersSelectAll());
    for (const MarketplaceMonitoringBrand &brand : many.order().brands)
        many.setSelected(brand.brandId, true);
    // The 101st call is ignored without an error, and the first 100 ticks stay.
    QCOMPARE(many.selected().size(), 100);
    // At the cap an unticked brand cannot be added, but a ticked one stays usable so that it can
    // be unticked to make room.
    QVERIFY(!many.canTick(many.order().brands.last()));
    QVERIFY(many.canTick(many.order().brands.first()));
}

KORVELIN_TEST(MarketplaceAcceptanceTest)
#include "marketplace_acceptance_test.moc"
