#include "frame/frame_fixture.h"
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "widgets/marketplace_brand_acceptance_dialog.h"
#include "services/marketplace_order_monitoring_service.h"
#include "services/tenant_capabilities_service.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kOrderPath = "/api/v1/admin/marketplace/orders/m1";
const QByteArray kAcceptPath = "/api/v1/admin/marketplace/orders/m1/accept-on-behalf";
const QByteArray kCapabilitiesPath = "/api/v1/menu/tenant-capabilities";
const QByteArray kBrand1 = "7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a01";
const QByteArray kBrand2 = "7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a02";

QByteArray orderJson(const QByteArray &scope, const QByteArray &status)
{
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
};

void MarketplaceAcceptanceTest::acceptanceOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reloaded"); // the order's answer after a refusal; empty: fails
    QTest::addColumn<QString>("changedTo");   // scope:status of each reported order, joined
    QTest::addColumn<int>("unavailable");
    QTest::addColumn<bool>("closedWithResult");
    QTest::addColumn<bool>("open"); // still open afterwards
    QTest::addColumn<int>("capabilityLoads");

    QTest::newRow("accepted") << 200 << QByteArray() << QStringLiteral("TENANT:ACCEPTED") << 0 << true << false << 0;
    QTest::newRow("conflict: reloaded and shown") << 409 << orderJson("TENANT", "ACCEPTED")
                                                  << QStringLiteral("TENANT:ACCEPTED") << 0 << false << true << 0;
    QTest::newRow("bad request, order gone to another scope") << 400 << orderJson("ASSIGNED", "PLACED") << QString() << 1
                                                              << false << true << 0;
    QTest::newRow("not found") << 404 << orderJson("TENANT", "PLACED") << QString() << 1 << false << false << 0;
    QTest::newRow("forbidden: capability refreshed, order reloaded") << 403 << orderJson("TENANT", "PLACED")
                                                                     << QStringLiteral("TENANT:PLACED") << 1 << false << false << 1;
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
    const QByteArray accepted = "{\"marketplaceOrderId\":\"m1\",\"brandIds\":[\"" + kBrand1 + "\"],\"newlyAcceptedBrandIds\":[\""
        + kBrand1 + "\"],\"alreadyAcceptedBrandIds\":[],\"updatedFulfillmentCount\":2,\"order\":"
        + orderJson("TENANT", "ACCEPTED") + '}';
    f.backend.on("POST", kAcceptPath, FakeBackend::json(status, status == 200 ? accepted : QByteArray()));
    f.backend.on("GET", kOrderPath, reloaded.isEmpty() ? FakeBackend::json(500, QByteArray()) : FakeBackend::json(200, reloaded));
    f.backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, capabilitiesJson(true)));
    QSignalSpy invalidated(&MarketplaceOrderMonitoringService::instance(), &MarketplaceOrderMonitoringService::changed);

    QStringList changes;
    int unavailableCalls = 0;
    auto *page = new QWidget(frame.navigator);
    auto showing = MarketplaceBrandAcceptanceDialog::present(
        page, AdminMarketplaceOrder::fromMap(object(orderJson("TENANT", "PLACED"))),
        [&changes](const AdminMarketplaceOrder &o) {
            changes << o.scope + u':' + (o.brands.isEmpty() || o.brands.first().fulfillments.isEmpty() ? QString() : o.brands.first().fulfillments.first().status);
        },
        [&unavailableCalls] { ++unavailableCalls; });

    MarketplaceBrandAcceptanceDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = page->window()->findChild<MarketplaceBrandAcceptanceDialog *>()));
    // Only the ticked brands are accepted.
    dialog->findChild<QCheckBox *>(QStringLiteral("marketplace-brand-") + QString::fromLatin1(kBrand2))->setChecked(false);
    QCOMPARE(dialog->selectedBrandIds(), QStringList{QString::fromLatin1(kBrand1)});
    runTaskVoid(dialog->acceptSelected());

    QCOMPARE(normalisedJson(f.backend.requests().first().body), normalisedJson("{\"brandIds\":[\"" + kBrand1 + "\"]}"));
    QCOMPARE(changes.join(u','), changedTo);
    QCOMPARE(unavailableCalls, unavailable);
    QCOMPARE(f.backend.count("GET", kCapabilitiesPath), capabilityLoads);
    if (open) {
        QVERIFY(!dialog->isFinished());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("marketplace-brand-acceptance-error"))->text(),
                 QStringLiteral("[%1] Unable to accept the selected brands.").arg(status));
        dialog->reject();
    }
    const std::optional<MarketplaceBrandAcceptance> result = runTask(std::move(showing));
    QCOMPARE(result.has_value(), closedWithResult);
    if (result) {
        QCOMPARE(result->newlyAcceptedBrandIds, QStringList{QString::fromLatin1(kBrand1)});
        QCOMPARE(result->updatedFulfillmentCount, 2);
        QCOMPARE(result->order.id, QStringLiteral("m1"));
    }
    QTest::qWait(0);
    // The acceptance raises the change stream once whatever its outcome: a refused one may still
    // have changed the order.
    QCOMPARE(invalidated.count(), 1);
}

void MarketplaceAcceptanceTest::acceptanceEnabled_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("loads");

    QTest::newRow("nothing cached: loaded") << false << false << 200 << true << 1;
    QTest::newRow("cached: no request") << true << false << 200 << false << 1;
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
    if (cached) {
        f.backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, capabilitiesJson(false)));
        QVERIFY(runTask(TenantCapabilitiesService::instance().refresh()));
    }
    f.backend.on("GET", kCapabilitiesPath, FakeBackend::json(status, status == 200 ? capabilitiesJson(true) : QByteArray()));
    QCOMPARE(runTask(MarketplaceOrderMonitoringService::instance().acceptanceEnabled(refresh)), expected);
    QCOMPARE(f.backend.count("GET", kCapabilitiesPath), loads);
}

KORVELIN_TEST(MarketplaceAcceptanceTest)
#include "marketplace_acceptance_test.moc"
