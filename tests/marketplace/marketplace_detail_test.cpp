/*
 * Tests the order detail model and the whole-order delivery panel model against a fake back end,
 * with their dialogs replaced by scripted ports. A script supplies the dialog answers, counts the
 * openings and collects the messages. Its hook runs while a dialog is open and can swap the answer
 * of a route, which imitates an order that changes between the question and the send. The tests
 * then compare requests, messages and model state. Each class also shows the real widgets once and
 * saves a screenshot. Singletons and port factories outlive a test, so they are reset around each
 * one.
 */
#include "marketplace_fixture.h"

#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "platform/app_lifecycle.h"
#include "screen_models/marketplace_orders/marketplace_monitoring_detail_model.h"
#include "screens/marketplace_orders/marketplace_order_card.h"
#include "screens/marketplace_orders_screen.h"
#include "services/marketplace_order_monitoring_service.h"
#include "services/tenant_capabilities_service.h"
#include "theme/app_motion.h"
#include "widgets/app_nav.h"
#include "screens/marketplace_orders/marketplace_delivery_panel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace marketplace_test;

namespace {

const QByteArray kDetailPath = "/api/v1/admin/marketplace/orders/m1";
const QByteArray kDetailStatusPath = "/api/v1/admin/marketplace/orders/m1/status";
const QByteArray kDetailCapabilitiesPath = "/api/v1/menu/tenant-capabilities";

// Two brands of one pickup each, in the given statuses (no lines, so no branch order is read).
QByteArray detailOrder(const QByteArray &a, const QByteArray &b, const QByteArray &scope = "TENANT", const QByteArray &status = "IN_PROGRESS")
{
    // One bill serves the order, each brand and each pickup, so the amounts do not add up across
    // the levels; no test here compares them.
    const QByteArray bill = R"("bill":{"subtotal":100,"discount":0,"deliveryFee":0,"total":100})";
    // A brand and its only pickup share one state. The explicit return type yields a finished
    // QByteArray even where Qt's string builder makes + return a proxy.
    auto brand = [&bill](const QByteArray &id, const QByteArray &name, const QByteArray &pickup, const QByteArray &state) -> QByteArray {
        return R"({"brandId":")" + id + R"(","brandName":")" + name + R"(","status":")" + state + R"(",)" + bill
            + R"(,"fulfillments":[{"orderId":")" + pickup + R"(","branchId":"x","status":")" + state + R"(","orderNumber":1,)" + bill
            + R"(,"items":[]}]})";
    };
    // State a goes to brand br1 with pickup a1, and state b to br2 with a2. The order's own status
    // is a separate argument and is not derived from them.
    return R"({"id":"m1","status":")" + status + R"(","scope":")" + scope + R"(","createdAt":"2025-03-05T09:07:00Z",)" + bill
        + R"(,"brands":[)" + brand("br1", "Grill", "a1", a) + "," + brand("br2", "Pizza", "a2", b) + "]}";
}

QByteArray detailCapabilities(bool marketplace)
{
    // The chain starts with a QByteArray because two plain literals cannot be joined with +.
    return QByteArray(R"({"tenantId":"t-1","uiType":{"marketplaceEnabled":)") + (marketplace ? "true" : "false") + "}}";
}

// The dialogs as a test answers them.
struct DetailScript {
    // Lets a test tell a dialog that was closed from one that never opened.
    int acceptOpened = 0;
    std::optional<QByteArray> acceptance; // JSON of the result; none: closed without one
    int confirmOpened = 0;
    bool confirm = true;
    // Runs after the opening is counted and before the answer is given, so a route changed here is
    // first seen by the read that precedes the send.
    std::function<void()> whileConfirming;
    QStringList messages;

    MarketplaceDetailPort port()
    {
        // The callbacks point back into this script, which must therefore outlive every call made
        // through the port.
        MarketplaceDetailPort p;
        p.acceptBrands = [this](AdminMarketplaceOrder, MarketplaceDetailPort::OrderChanged,
                                MarketplaceDetailPort::Unavailable) -> QCoro::Task<std::optional<MarketplaceBrandAcceptance>> {
            ++acceptOpened;
            if (!acceptance)
                co_return std::nullopt;
            // The result goes through the type's own fromMap(), so a test supplies it as the JSON
            // a server would send.
            co_return MarketplaceBrandAcceptance::fromMap(objectOf(*acceptance));
        };
        p.confirmProgress = [this](bool) -> QCoro::Task<bool> {
            ++confirmOpened;
            if (whileConfirming)
                whileConfirming();
            // The answer is read after the hook has run, so the hook could still change it.
            co_return confirm;
        };
        p.message = [this](const QString &text) { messages << text; };
        return p;
    }
};

} // namespace

// The detail page's model over the fake back end: which panels show for whom, and how each
// action reads the order again before it asks and before it sends.
class MarketplaceDetailModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void panels_data();
    void panels();

    // Dispatch: sent when the fresh order still offers it; nothing sent when it moved on while
    // the confirmation was open; a cancelled confirmation sends nothing but still raises a change.
    void progress_data();
    void progress();

    void failedStatusReloadsAndSays();

    void acceptance_data();
    void acceptance();

    void renders();

private:
    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

void MarketplaceDetailModelTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    // Keeps renders() from catching the widgets halfway through a transition.
    AppMotion::setAnimationsEnabled(false);
}

void MarketplaceDetailModelTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    // Both are process-wide singletons; state left by an earlier test, such as capabilities
    // already read, would carry over into this one.
    AppLifecycle::instance().resetForTesting();
    TenantCapabilitiesService::instance().resetForTesting();
    m_session = std::make_unique<ServiceSession>();
    m_session->signIn();
    // The marketplace switch is on by default. A test that needs it off registers the same method
    // and path again, which replaces this answer.
    m_backend.on("GET", kDetailCapabilitiesPath, FakeBackend::json(200, detailCapabilities(true)));
}

void MarketplaceDetailModelTest::cleanup()
{
    // Work still pending from the test is handled while its session exists; the second flush()
    // follows the teardown.
    flush();
    m_session.reset();
    TenantCapabilitiesService::instance().resetForTesting();
    AppLifecycle::instance().resetForTesting();
    // Drops the factory that renders() installs; for the other tests this changes nothing.
    MarketplaceMonitoringDetailScreen::setPortFactoryForTesting({});
    flush();
}

void MarketplaceDetailModelTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Managing depends on the role and on the order's scope. The accept panel needs both of these and
// the tenant's marketplace switch as well.
void MarketplaceDetailModelTest::panels_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("scope");
    QTest::addColumn<bool>("marketplace");
    QTest::addColumn<bool>("manage");
    QTest::addColumn<bool>("acceptPanel");
    // clang-format off
    QTest::newRow("owner, whole order")   << "TENANT_OWNER"   << QByteArray("TENANT")   << true  << true  << true;
    QTest::newRow("manager, whole order") << "BRANCH_MANAGER" << QByteArray("TENANT")   << true  << true  << true;
    // The switch takes away only the accept panel; the owner can still manage the order.
    QTest::newRow("switch off")           << "TENANT_OWNER"   << QByteArray("TENANT")   << false << true  << false;
    // The role alone rules out managing here, although the scope is the whole order.
    QTest::newRow("dispatcher")           << "DISPATCHER"     << QByteArray("TENANT")   << true  << false << false;
    // The scope alone rules it out here, although the role is the owner's.
    QTest::newRow("assigned part")        << "TENANT_OWNER"   << QByteArray("ASSIGNED") << true  << false << false;
    // clang-format on
}

void MarketplaceDetailModelTest::panels()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, scope);
    QFETCH(bool, marketplace);
    QFETCH(bool, manage);
    QFETCH(bool, acceptPanel);
    // Signs in again over the session from init(), this time with the row's role. It comes before
    // load() so that the model sees this role.
    m_session->signIn(role);
    m_backend.on("GET", kDetailCapabilitiesPath, FakeBackend::json(200, detailCapabilities(marketplace)));
    // One brand is PLACED, so there is something to accept; a hidden panel is then due to the
    // role, the scope or the switch.
    m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailOrder("PLACED", "READY", scope)));
    DetailScript script;
    MarketplaceMonitoringDetailModel model(QStringLiteral("m1"), nullptr, script.port());
    runTaskVoid(model.load());
    QVERIFY(model.order());
    QCOMPARE(model.error(), std::nullopt);
    QCOMPARE(model.canManage(), manage);
    QCOMPARE(model.showsAcceptPanel(), acceptPanel);
}

void MarketplaceDetailModelTest::progress_data()
{
    QTest::addColumn<bool>("confirm");
    // The order as the back end reports it from the moment the confirmation opens.
    QTest::addColumn<QByteArray>("afterConfirm");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("message");
    QTest::newRow("sent") << true << detailOrder("READY", "READY") << 1 << "Whole order dispatched.";
    // The user confirms, but the order read before sending is already DISPATCHED, so a message
    // takes the place of the PUT.
    QTest::newRow("moved on meanwhile") << true << detailOrder("DISPATCHED", "DISPATCHED") << 0 << MarketplaceMonitoringDetailModel::orderChangedText;
    // The order is unchanged and the refusal alone prevents the PUT. The empty text stands for no
    // message at all.
    QTest::newRow("cancelled") << false << detailOrder("READY", "READY") << 0 << "";
}

void MarketplaceDetailModelTest::progress()
{
    QFETCH(bool, confirm);
    QFETCH(QByteArray, afterConfirm);
    QFETCH(int, sent);
    QFETCH(QString, message);
    // With both brands READY the whole order can take the same next step, which is DISPATCH.
    m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailOrder("READY", "READY")));
    m_backend.on("PUT", kDetailStatusPath, FakeBackend::json(200, detailOrder("DISPATCHED", "DISPATCHED", "TENANT", "DISPATCHED")));
    DetailScript script;
    script.confirm = confirm;
    // The load and the read before the question see READY orders; only reads made after the
    // confirmation opened get afterConfirm.
    script.whileConfirming = [&] { m_backend.on("GET", kDetailPath, FakeBackend::json(200, afterConfirm)); };
    MarketplaceMonitoringDetailModel model(QStringLiteral("m1"), nullptr, script.port());
    runTaskVoid(model.load());
    QCOMPARE(model.order()->nextDeliveryAction(), QStringLiteral("DISPATCH"));
    // Connected after load(), so signals emitted during the load are not counted.
    QSignalSpy events(MarketplaceOrderMonitoringService::changes(), &MarketplaceOrderMonitoringService::changed);
    runTaskVoid(model.progress(QStringLiteral("DISPATCH")));
    QCOMPARE(script.confirmOpened, 1);
    QCOMPARE(m_backend.count("PUT", kDetailStatusPath), sent);
    if (sent) {
        // The PUT has to be the last request so far, as a later GET would have no such body. The
        // DISPATCHED status checked next therefore comes from the PUT's answer; the GET route
        // still reports IN_PROGRESS.
        QCOMPARE(parsed(m_backend.requests().last().body), parsed(R"({"action":"DISPATCH"})"));
        QCOMPARE(model.order()->status, QStringLiteral("DISPATCHED"));
    }
    // The whole list is compared, so an extra message fails the test too.
    QCOMPARE(script.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(!model.busy());
    // Waits because the event may arrive later, and accepts more than one. The cancelled row needs
    // an event as well.
    QTRY_VERIFY(events.size() >= 1);
}

// A refused status change ends as a message, and the page keeps its order. A second call on the
// same model then asks for a step that the order no longer offers.
void MarketplaceDetailModelTest::failedStatusReloadsAndSays()
{
    // The brand already DELIVERED does not hold the order back: the other one is DISPATCHED, so
    // MARK_DELIVERED is still offered and sent.
    m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailOrder("DISPATCHED", "DELIVERED")));
    m_backend.on("PUT", kDetailStatusPath, FakeBackend::json(409, R"({"message":"Not due yet"})"));
    DetailScript script;
    MarketplaceMonitoringDetailModel model(QStringLiteral("m1"), nullptr, script.port());
    runTaskVoid(model.load());
    runTaskVoid(model.progress(QStringLiteral("MARK_DELIVERED")));
    QCOMPARE(m_backend.count("PUT", kDetailStatusPath), 1);
    QCOMPARE(script.messages, QStringList{"[409] Not due yet"});
    // The refusal must not turn into a page error or empty the page.
    QVERIFY(model.order());
    QCOMPARE(model.error(), std::nullopt);
    // The wrong action for the fresh order: nothing asked, nothing sent.
    runTaskVoid(model.progress(QStringLiteral("DISPATCH")));
    // The 1 is left over from the first call, so this one stopped before its dialog. The first
    // message is still in the list, hence last() below.
    QCOMPARE(script.confirmOpened, 1);
    QCOMPARE(script.messages.last(), MarketplaceMonitoringDetailModel::orderChangedText);
}

void MarketplaceDetailModelTest::acceptance_data()
{
    QTest::addColumn<QByteArray>("fresh");
    QTest::addColumn<QByteArray>("result"); // empty: closed without one
    QTest::addColumn<int>("opened");
    QTest::addColumn<QStringList>("messages");
    // The order inside both results, with the first brand moved from PLACED to ACCEPTED.
    const QByteArray accepted = detailOrder("ACCEPTED", "READY");
    // The message is put together from the result: br1 is looked up as Grill, and
    // updatedFulfillmentCount 1 gives "1 pickup".
    QTest::newRow("one pickup") << detailOrder("PLACED", "READY") << QByteArray(R"({"marketplaceOrderId":"m1","brandIds":["br1"],"alreadyAcceptedBrandIds":[],"newlyAcceptedBrandIds":["br1"],"updatedFulfillmentCount":1,"order":)" + accepted + "}") << 1
                                << QStringList{"Accepted Grill · 1 pickup updated."};
    // An empty newlyAcceptedBrandIds selects the other text, although brandIds still names br1.
    QTest::newRow("already accepted") << detailOrder("PLACED", "READY") << QByteArray(R"({"marketplaceOrderId":"m1","brandIds":["br1"],"alreadyAcceptedBrandIds":["br1"],"newlyAcceptedBrandIds":[],"updatedFulfillmentCount":0,"order":)" + accepted + "}") << 1
                                      << QStringList{"Selected brands were already accepted. Order refreshed."};
    QTest::newRow("closed without one") << detailOrder("PLACED", "READY") << QByteArray() << 1 << QStringList{};
    // The fresh order has no PLACED brand left, so the dialog stays shut and the user is told that
    // the order changed.
    QTest::newRow("accepted elsewhere") << detailOrder("ACCEPTED", "READY") << QByteArray() << 0
                                        << QStringList{MarketplaceMonitoringDetailModel::orderChangedText};
}

void MarketplaceDetailModelTest::acceptance()
{
    QFETCH(QByteArray, fresh);
    QFETCH(QByteArray, result);
    QFETCH(int, opened);
    QFETCH(QStringList, messages);
    // The model always loads an order that can be accepted, whatever the row holds; the row's
    // order replaces it only after the load.
    m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailOrder("PLACED", "READY")));
    DetailScript script;
    // An empty result leaves the optional unset, which the script treats as a dialog closed
    // without an answer.
    if (!result.isEmpty())
        script.acceptance = result;
    MarketplaceMonitoringDetailModel model(QStringLiteral("m1"), nullptr, script.port());
    runTaskVoid(model.load());
    QVERIFY(model.showsAcceptPanel());
    // Swapped between load() and acceptBrands(), so only the read made by the action meets the
    // row's order.
    m_backend.on("GET", kDetailPath, FakeBackend::json(200, fresh));
    // Taken after load(), so that reads made by loading do not count towards the one expected
    // below.
    const int capabilityReads = m_backend.count("GET", kDetailCapabilitiesPath);
    runTaskVoid(model.acceptBrands());
    QCOMPARE(script.acceptOpened, opened);
    QCOMPARE(script.messages, messages);
    // The switch is read afresh before asking.
    QCOMPARE(m_backend.count("GET", kDetailCapabilitiesPath), capabilityReads + 1);
    QVERIFY(!model.busy());
}

void MarketplaceDetailModelTest::renders()
{
    m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailOrder("PLACED", "READY")));
    MarketplaceMonitoringDetailScreen::setPortFactoryForTesting([](QWidget *) { return DetailScript().port(); });
    // A 204 means no rider is assigned; the delivery panel still shows its rider label, which is
    // awaited further down.
    m_backend.on("GET", "/api/v1/admin/marketplace/orders/m1/delivery-assignment", FakeBackend::json(204, QByteArray()));
    auto window = std::make_unique<QWidget>();
    window->resize(1100, 900);
    auto *navigator = new AppNavigator(window.get());
    navigator->setGeometry(0, 0, 1100, 900);
    auto *screen = new MarketplaceMonitoringDetailScreen(QStringLiteral("m1"), MarketplaceOrderMonitoringService::instance());
    navigator->push(screen);
    window->show();
    // The screen loads asynchronously, so the first lookup has to retry. The checks after it rely
    // on the order being there by then.
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("marketplace-accept-panel")));
    QVERIFY(screen->findChild<MarketplaceMonitoringOrderCard *>());
    QVERIFY(screen->findChild<QWidget *>(QStringLiteral("marketplace-progression-panel")));
    // One brand is PLACED and the other READY, so they share no next step: the line explains the
    // wait and, as checked next, no action button exists.
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("marketplace-status-line"))->text(),
             QStringLiteral("All remaining brands must reach the next stage."));
    QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("marketplace-status-action")));
    // The delivery panel sends its own request and may fill in later than the rest of the page.
    QTRY_VERIFY(screen->findChild<QLabel *>(QStringLiteral("marketplace-delivery-rider")));
    // Runs the event loop a little longer, so that pending layout and painting are done before the
    // picture is taken.
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(window.get(), QStringLiteral("marketplace/order_detail")).isEmpty());
    window.reset();
}

KORVELIN_TEST(MarketplaceDetailModelTest)

namespace {

// The assignment is read with GET and replaced with PUT on this one path; withdrawing it has a
// path of its own.
const QByteArray kPanelAssignmentPath = "/api/v1/admin/marketplace/orders/m1/delivery-assignment";
const QByteArray kPanelRidersPath = "/api/v1/admin/marketplace/orders/m1/eligible-riders";
const QByteArray kPanelUnassignPath = "/api/v1/admin/marketplace/orders/m1/delivery-assignment/unassign";

// The pickups argument is one or more JSON objects joined by commas; the brackets are added here.
// Amounts are in minor units, so 125050 stands for 1,250.50. The lists of order ids are fixed and
// do not follow the pickups passed in.
QByteArray panelAssignment(bool active, const QByteArray &pickups)
{
    return R"({"assignmentId":"as1","marketplaceOrderId":"m1","riderId":"r1","riderName":"Ali Raza","status":"ACCEPTED","isActive":)"
        + QByteArray(active ? "true" : "false")
        + R"(,"note":"Ring twice","currency":"PKR","totalMinor":125050,"codAmountMinor":5,"codCollectedMinor":0,"collectibleCodMinor":-150,)"
          R"("deliveredOrderIds":[],"deliveryReadyOrderIds":["a1"],"pendingPickupOrderIds":["a2"],"pickups":[)"
        + pickups + "]}";
}

// The status and the pickup time are set independently, so a test can have a READY pickup that was
// already collected and see which of the two locks the panel.
QByteArray panelPickup(const QByteArray &id, const QByteArray &status, bool pickedUp, bool cancelled)
{
    return R"({"orderId":")" + id + R"(","assignmentId":"as1","brandName":"Grill","branchName":"Gulberg","orderStatus":")" + status
        + R"(","cancelled":)" + (cancelled ? "true" : "false") + R"(,"pickedUpAt":)"
        + (pickedUp ? QByteArray(R"("2025-03-05T09:30:00Z")") : QByteArray("null")) + "}";
}

// Stands in for the panel's dialogs and toasts. A test sets the choice and the hook before it runs
// the model, and reads the counter and the messages afterwards.
struct PanelScript {
    int riderAsked = 0;
    // Left unset, it means that the rider dialog was closed without a choice.
    std::optional<MarketplaceRiderChoice> choice;
    std::function<void()> whileChoosing;
    QStringList messages;

    MarketplaceDeliveryPanelPort port()
    {
        MarketplaceDeliveryPanelPort p;
        p.chooseRider = [this](QList<MarketplaceEligibleRider>, std::optional<MarketplaceDeliveryAssignment>) -> QCoro::Task<std::optional<MarketplaceRiderChoice>> {
            ++riderAsked;
            // The hook runs before the choice is returned, so the model's next read already sees
            // what the hook changed.
            if (whileChoosing)
                whileChoosing();
            co_return choice;
        };
        // An empty string is a reason that was given; an empty optional would mean that none was.
        p.withdrawalReason = []() -> QCoro::Task<std::optional<QString>> { co_return QString(); };
        // The kind of toast is put in front of the text, so one comparison covers both, as in
        // "AppToastType.info No eligible riders ...".
        p.message = [this](const QString &text, AppToastType type) { messages << appToastTypeText(type) + u' ' + text; };
        return p;
    }
};

} // namespace

// The whole-order delivery panel's model over the fake back end: its lock, its texts, and the
// reloads around each dialog.
class MarketplaceDeliveryPanelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void lock_data();
    void lock();

    void texts();

    void noRidersNoDialog();

    // A pickup that starts while the rider dialog is open stops the assignment before sending.
    void changeDuringDialogSendsNothing_data();
    void changeDuringDialogSendsNothing();

    void withdrawSendsEmptyReason();

    void renders();

private:
    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

void MarketplaceDeliveryPanelTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    AppMotion::setAnimationsEnabled(false);
}

void MarketplaceDeliveryPanelTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    AppLifecycle::instance().resetForTesting();
    m_session = std::make_unique<ServiceSession>();
    m_session->signIn();
}

void MarketplaceDeliveryPanelTest::cleanup()
{
    flush();
    m_session.reset();
    // The factory is a static setting, so the one from renders() would otherwise serve panels
    // created later.
    MarketplaceDeliveryPanel::setPortFactoryForTesting({});
    AppLifecycle::instance().resetForTesting();
    flush();
}

void MarketplaceDeliveryPanelTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Either the order's status or a single pickup is enough to lock the panel, and the rows try each
// cause by itself.
void MarketplaceDeliveryPanelTest::lock_data()
{
    QTest::addColumn<QString>("orderStatus");
    QTest::addColumn<QByteArray>("pickup");
    QTest::addColumn<bool>("locked");
    // clang-format off
    QTest::newRow("open, waiting")            << "IN_PROGRESS" << panelPickup("a1", "READY", false, false)      << false;
    // The pickup time locks the panel although the status still says READY.
    QTest::newRow("one picked up")            << "IN_PROGRESS" << panelPickup("a1", "READY", true, false)       << true;
    // A cancelled pickup is left out of the check, even with a pickup time.
    QTest::newRow("picked up but cancelled")  << "IN_PROGRESS" << panelPickup("a1", "READY", true, true)        << false;
    // The status locks the panel although no pickup time is set.
    QTest::newRow("dispatched pickup")        << "IN_PROGRESS" << panelPickup("a1", "DISPATCHED", false, false) << true;
    // The pickup is still waiting, so only the order's status can cause the lock here and in the
    // next row.
    QTest::newRow("order completed")          << "COMPLETED"   << panelPickup("a1", "READY", false, false)      << true;
    QTest::newRow("order failed")             << "FAILED"      << panelPickup("a1", "READY", false, false)      << true;
    QTest::newRow("lower-case is not closed") << "completed"   << panelPickup("a1", "READY", false, false)      << false;
    // clang-format on
}

void MarketplaceDeliveryPanelTest::lock()
{
    QFETCH(QString, orderStatus);
    QFETCH(QByteArray, pickup);
    QFETCH(bool, locked);
    m_backend.on("GET", kPanelAssignmentPath, FakeBackend::json(200, panelAssignment(true, pickup)));
    PanelScript script;
    MarketplaceDeliveryPanelModel model(QStringLiteral("m1"), orderStatus, script.port());
    QVERIFY(runTask(model.load()));
    QCOMPARE(model.locked(), locked);
    // A new status relocks at once, without a request.
    const int reads = m_backend.count("GET", kPanelAssignmentPath);
    // DELIVERED closes the order just as COMPLETED and FAILED do. Rows that were open change to
    // locked here; the others must stay locked.
    model.setOrderStatus(QStringLiteral("DELIVERED"));
    QVERIFY(model.locked());
    QCOMPARE(m_backend.count("GET", kPanelAssignmentPath), reads);
}

void MarketplaceDeliveryPanelTest::texts()
{
    // Minor units are divided by 100 and shown with two decimals and grouped thousands. Small
    // amounts are padded, so 5 gives 0.05, and a minus sign stands after the currency code.
    QCOMPARE(MarketplaceDeliveryPanelModel::money(QStringLiteral("PKR"), 125050), QStringLiteral("PKR 1,250.50"));
    QCOMPARE(MarketplaceDeliveryPanelModel::money(QStringLiteral("PKR"), 5), QStringLiteral("PKR 0.05"));
    QCOMPARE(MarketplaceDeliveryPanelModel::money(QStringLiteral("PKR"), -150), QStringLiteral("PKR -1.50"));
    QCOMPARE(MarketplaceDeliveryPanelModel::money(QStringLiteral("PKR"), 0), QStringLiteral("PKR 0.00"));
    QCOMPARE(MarketplaceDeliveryPanelModel::assignmentLine(std::nullopt), QStringLiteral("No rider assigned to this order."));
    // The helpers are static and work on a parsed assignment, so this test needs no route and no
    // model.
    const MarketplaceDeliveryAssignment a = MarketplaceDeliveryAssignment::fromMap(objectOf(panelAssignment(true, panelPickup("a1", "OUT_FOR_DELIVERY", false, false))));
    QCOMPARE(MarketplaceDeliveryPanelModel::assignmentLine(a), QStringLiteral("Ali Raza · ASSIGNED"));
    // Without a pickup time the raw status is shown, with its underscores turned into spaces.
    QCOMPARE(MarketplaceDeliveryPanelModel::pickupState(a.pickups.first()), QStringLiteral("OUT FOR DELIVERY"));
    // One copy is changed step by step and nothing is undone, so each check shows that the newest
    // fact outranks the earlier ones: collected over the raw status, delivered over collected,
    // cancelled over all of them.
    MarketplaceDeliveryPickup p = a.pickups.first();
    p.pickedUpAt = QDateTime::currentDateTimeUtc();
    QCOMPARE(MarketplaceDeliveryPanelModel::pickupState(p), QStringLiteral("Collected"));
    p.orderStatus = QStringLiteral("DELIVERED");
    QCOMPARE(MarketplaceDeliveryPanelModel::pickupState(p), QStringLiteral("Delivered"));
    p.cancelled = true;
    QCOMPARE(MarketplaceDeliveryPanelModel::pickupState(p), QStringLiteral("Cancelled"));
}

void MarketplaceDeliveryPanelTest::noRidersNoDialog()
{
    m_backend.on("GET", kPanelAssignmentPath, FakeBackend::json(204, QByteArray()));
    m_backend.on("GET", kPanelRidersPath, FakeBackend::json(200, "[]"));
    PanelScript script;
    MarketplaceDeliveryPanelModel model(QStringLiteral("m1"), QStringLiteral("IN_PROGRESS"), script.port());
    // Called without load() first, so chooseRider() has to work from a model that holds no
    // assignment yet.
    runTaskVoid(model.chooseRider());
    QCOMPARE(script.riderAsked, 0);
    // An empty list is reported as information, not as an error, and no empty dialog opens.
    QCOMPARE(script.messages, QStringList{"AppToastType.info No eligible riders are available for this order."});
    QVERIFY(!model.busy());
    QCOMPARE(model.assignment(), std::nullopt);
}

void MarketplaceDeliveryPanelTest::changeDuringDialogSendsNothing_data()
{
    QTest::addColumn<QByteArray>("afterDialog");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("unchanged") << panelAssignment(true, panelPickup("a1", "READY", false, false)) << 1
                               << QStringList{"AppToastType.success Rider assigned to the complete order."};
    // The change is dropped without a message, unlike in the order detail model, which says that
    // the order changed.
    QTest::newRow("pickup started") << panelAssignment(true, panelPickup("a1", "READY", true, false)) << 0 << QStringList{};
}

void MarketplaceDeliveryPanelTest::changeDuringDialogSendsNothing()
{
    QFETCH(QByteArray, afterDialog);
    QFETCH(int, sent);
    QFETCH(QStringList, messages);
    // Before the dialog the pickup is still waiting, so the panel is unlocked and the dialog may
    // open.
    m_backend.on("GET", kPanelAssignmentPath, FakeBackend::json(200, panelAssignment(true, panelPickup("a1", "READY", false, false))));
    m_backend.on("GET", kPanelRidersPath, FakeBackend::json(200, R"([{"id":"r2","fullName":"Bilal","status":"AVAILABLE","activeMarketplaceOrderCount":1}])"));
    m_backend.on("PUT", kPanelAssignmentPath, FakeBackend::json(200, panelAssignment(true, panelPickup("a1", "READY", false, false))));
    PanelScript script;
    // The choice names r2 while r1 holds the assignment, so this is a reassignment.
    script.choice = MarketplaceRiderChoice{QStringLiteral("r2"), QStringLiteral("Gate 2")};
    // Only the GET answer is swapped. Routes are kept by method as well as path, so the PUT on the
    // same path keeps its answer.
    script.whileChoosing = [&] { m_backend.on("GET", kPanelAssignmentPath, FakeBackend::json(200, afterDialog)); };
    MarketplaceDeliveryPanelModel model(QStringLiteral("m1"), QStringLiteral("IN_PROGRESS"), script.port());
    runTaskVoid(model.chooseRider());
    QCOMPARE(script.riderAsked, 1);
    QCOMPARE(m_backend.count("PUT", kPanelAssignmentPath), sent);
    if (sent)
        QCOMPARE(parsed(m_backend.requests().last().body), parsed(R"({"riderId":"r2","note":"Gate 2"})"));
    QCOMPARE(script.messages, messages);
    // The busy flag must be cleared on both ways out, or the panel would stay blocked after a
    // dropped change.
    QVERIFY(!model.busy());
}

void MarketplaceDeliveryPanelTest::withdrawSendsEmptyReason()
{
    m_backend.on("GET", kPanelAssignmentPath, FakeBackend::json(200, panelAssignment(true, panelPickup("a1", "READY", false, false))));
    m_backend.on("POST", kPanelUnassignPath, FakeBackend::json(200, panelAssignment(false, panelPickup("a1", "READY", false, false))));
    PanelScript script;
    MarketplaceDeliveryPanelModel model(QStringLiteral("m1"), QStringLiteral("IN_PROGRESS"), script.port());
    runTaskVoid(model.withdraw());
    QCOMPARE(m_backend.count("POST", kPanelUnassignPath), 1);
    // The empty reason is sent as "", not as null or left out. The POST also has to be the last
    // request, so no read follows it.
    QCOMPARE(parsed(m_backend.requests().last().body), parsed(R"({"reason":""})"));
    QCOMPARE(script.messages, QStringList{"AppToastType.success Delivery assignment withdrawn."});
    // Withdrawing keeps the assignment and marks it inactive, as the POST's answer says; the GET
    // route still reports an active one.
    QVERIFY(model.assignment() && !model.assignment()->isActive);
}

void MarketplaceDeliveryPanelTest::renders()
{
    // The first pickup is collected and the second still PREPARING; one collected pickup is enough
    // to lock the whole order.
    m_backend.on("GET", kPanelAssignmentPath, FakeBackend::json(200, panelAssignment(true, panelPickup("a1", "READY", true, false) + "," + panelPickup("a2", "PREPARING", false, false))));
    MarketplaceDeliveryPanel::setPortFactoryForTesting([](QWidget *) { return PanelScript().port(); });
    MarketplaceDeliveryPanel panel(QStringLiteral("m1"), QStringLiteral("IN_PROGRESS"));
    panel.resize(900, 380);
    panel.show();
    QTRY_VERIFY(panel.findChild<QLabel *>(QStringLiteral("marketplace-delivery-rider")));
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("marketplace-delivery-rider"))->text(), QStringLiteral("Ali Raza · ASSIGNED"));
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("marketplace-delivery-rule"))->text(),
             QStringLiteral("Delivery changes are locked after pickup, dispatch or order completion."));
    // A locked panel keeps its assign button but disables it, so the lookup must find the button.
    QVERIFY(!panel.findChild<QAbstractButton *>(QStringLiteral("marketplace-delivery-assign"))->isEnabled());
    // Gives the panel time to finish painting before the screenshot.
    QTest::qWait(30);
    QVERIFY(!saveScreenshot(&panel, QStringLiteral("marketplace/delivery_panel")).isEmpty());
}

KORVELIN_TEST(MarketplaceDeliveryPanelTest)
#include "marketplace_detail_test.moc"
