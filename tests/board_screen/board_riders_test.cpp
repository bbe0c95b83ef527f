#include "board_fixture.h"
#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/live_orders/live_order_actions.h"
#include "screens/live_orders/live_order_card.h"
#include "screens/live_orders/live_order_stage_chip.h"
#include "screen_models/live_orders/live_order_status_machine.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "screens/live_orders_screen.h"
#include "widgets/app_feedback.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"
#include "navigation/app_navigator.h"
#include "navigation/app_dialog.h"
#include "widgets/delivery_progress_confirmation_dialog.h"
#include "theme/form_factor.h"
#include "screens/live_orders/incoming_order_dialog.h"
#include "screen_models/live_orders/live_orders_incoming_prompt.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <memory>

// The board's own rider neighbours (the screen builds them when given none), driven through the
// cards against the back end: the rider assignment cache, the active-rider probe and the rider
// check of a dispatch.

namespace {

const QByteArray kRiders = "/api/v1/admin/riders";
const QByteArray kEligible = "/api/v1/admin/deliveries/riders/eligible";

QByteArray historyPath(const QString &orderId)
{
    return "/api/v1/admin/deliveries/orders/" + orderId.toUtf8() + "/history";
}

QByteArray marketplacePath(const QString &marketplaceId)
{
    return "/api/v1/admin/marketplace/orders/" + marketplaceId.toUtf8() + "/delivery-assignment";
}

// A ready delivery order with detailed items (so the board fetches no details of its own).
QByteArray readyOrder(const QString &id, const QByteArray &extra = {})
{
    QByteArray more = "\"orderNumber\":\"7" + id.right(1).toUtf8()
        + "\",\"orderType\":\"DELIVERY\",\"total\":1850,\"paymentMethod\":\"cash\","
          "\"createdAt\":\"2023-12-31T23:40:00Z\","
          "\"customerAddressLine\":\"House 12, Street 4, DHA Phase 5, Lahore\","
          "\"items\":[{\"name\":\"Chicken Karahi\",\"quantity\":2,\"unitPrice\":650},"
          "{\"name\":\"Garlic Naan\",\"quantity\":4,\"unitPrice\":60}]";
    if (!extra.isEmpty())
        more += ',' + extra;
    return orderJson(id, QStringLiteral("READY"), more);
}

// One assignment per entry: {assignmentId, riderId, newStatus}.
QByteArray history(std::initializer_list<std::array<const char *, 3>> entries)
{
    QByteArrayList list;
    for (const auto &[assignment, rider, status] : entries) {
        list << QByteArray("{\"assignmentId\":\"") + assignment + "\",\"riderId\":\"" + rider
                + "\",\"newStatus\":\"" + status + "\",\"createdAt\":\"2023-12-31T23:50:00Z\"}";
    }
    return '[' + list.join(',') + ']';
}

QByteArray assignedTo(const char *riderId)
{
    return history({{"a1", riderId, "ASSIGNED"}});
}

FakeBackend::Reply probeAnswer(int activeRiders)
{
    return FakeBackend::json(200, activeRiders ? "{\"content\":[{\"id\":\"rid-1\"}],\"totalElements\":1}" : "{\"content\":[],\"totalElements\":0}");
}

// A signed-in tenant owner's board in a window with a navigator (the rider check's
// confirmation and the rider picker open on it), the ready stage open. Riders "rid-1"
// (" Ali Raza ") and "rid-2" ("Bilal Khan") exist; the probe finds an active rider unless
// told otherwise before open().
struct RiderBoard {
    explicit RiderBoard(const QString &refreshToken = {})
        : f(QStringLiteral("TENANT_OWNER"), refreshToken)
    {
        f.backend.on("GET", kRiders, probeAnswer(1));
        f.backend.on("GET", kRiders + "/rid-1", FakeBackend::json(200, "{\"id\":\"rid-1\",\"fullName\":\" Ali Raza \"}"));
        f.backend.on("GET", kRiders + "/rid-2", FakeBackend::json(200, "{\"id\":\"rid-2\",\"fullName\":\"Bilal Khan\"}"));
    }

    void open()
    {
        FormFactorRules::setForced(FormFactor::desktop);
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        navigator = new AppNavigator(window.get());
        navigator->setGeometry(QRect(0, 0, 1400, 900));
        screen = new LiveOrdersScreen;
        QObject::connect(screen->board(), &LiveOrdersBoardModel::message, screen,
                         [this](const LiveOrderMessage &m) { messages << m.text; });
        navigator->push(screen);
        window->show();
        QTest::mouseClick(screen->findChild<LiveOrderStageChip *>(QStringLiteral("live-orders-stage-ready")),
                          Qt::LeftButton);
    }

    ~RiderBoard()
    {
        window.reset();
        FormFactorRules::setForced(std::nullopt);
        AppFeedback::resetForTesting();
    }

    LiveOrderCard *card(const QString &id) const { return screen->grid()->card(id); }
    QPushButton *primary(const QString &id) const
    {
        LiveOrderCard *c = card(id);
        return c ? c->findChild<QPushButton *>(QStringLiteral("order-card-primary")) : nullptr;
    }
    QString primaryText(const QString &id) const
    {
        QPushButton *b = primary(id);
        return b ? b->text() : QStringLiteral("<none>");
    }
    QString riderText(const QString &id, const char *part) const
    {
        LiveOrderCard *c = card(id);
        QLabel *l = c ? c->findChild<QLabel *>(QString::fromLatin1(part)) : nullptr;
        return l ? l->text() : QStringLiteral("<none>");
    }
    int histories(const QString &orderId) const { return f.backend.count("GET", historyPath(orderId)); }
    template<class T>
    T *dialog(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    BoardFixture f;
    std::unique_ptr<QWidget> window;
    AppNavigator *navigator = nullptr;
    LiveOrdersScreen *screen = nullptr;
    QStringList messages;
};

} // namespace

class BoardRidersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }

    // The card shows the rider the back end names; an answer is reused for 45 s by the board's
    // own refreshes, and the 45 s rider tick asks again regardless.
    void riderShownAndReusedFor45Seconds()
    {
        RiderBoard b;
        b.f.setStage("READY", rows({readyOrder("r1")}));
        b.f.backend.on("GET", historyPath("r1"), FakeBackend::json(200, assignedTo("rid-1")));
        b.f.backend.on("GET", historyPath("r2"), FakeBackend::json(200, "[]"));
        b.open();

        QTRY_COMPARE(b.riderText("r1", "rider-progress-name"), QStringLiteral("Ali Raza"));
        QCOMPARE(b.riderText("r1", "rider-progress-text"), QStringLiteral("Waiting for rider pickup"));
        QCOMPARE(b.primaryText("r1"), QStringLiteral("Dispatch"));
        QVERIFY(b.card("r1")->findChild<QPushButton *>(QStringLiteral("order-card-call-rider")));
        QCOMPARE(b.histories("r1"), 1);
        QCOMPARE(b.f.backend.count("GET", QByteArray(kRiders + "/rid-1")), 1);
        QVERIFY(!saveScreenshot(b.card("r1"), QStringLiteral("board_screen/rider_card")).isEmpty());

        // The stream's refresh 30 s on: the new order is asked for, the known one is not.
        b.f.setStage("READY", rows({readyOrder("r1"), readyOrder("r2")}));
        b.f.clock.advance(std::chrono::seconds(30));
        QTRY_COMPARE(b.primaryText("r2"), QStringLiteral("Assign to rider"));
        QCOMPARE(b.histories("r2"), 1);
        QCOMPARE(b.histories("r1"), 1);

        // 46 s after r1's answer (wall clock only, so no timer fires), coming back to the stage
        // asks for r1 again but not for r2, answered 16 s ago.
        b.f.clock.setNow(b.f.clock.now() + std::chrono::seconds(16));
        QTest::mouseClick(b.screen->findChild<LiveOrderStageChip *>(QStringLiteral("live-orders-stage-preparing")),
                          Qt::LeftButton);
        QTest::mouseClick(b.screen->findChild<LiveOrderStageChip *>(QStringLiteral("live-orders-stage-ready")),
                          Qt::LeftButton);
        QTRY_COMPARE(b.histories("r1"), 2);
        QTRY_COMPARE(b.primaryText("r1"), QStringLiteral("Dispatch"));
        QCOMPARE(b.histories("r2"), 1);
        // The name is known by now: the rider is not looked up again.
        QCOMPARE(b.f.backend.count("GET", QByteArray(kRiders + "/rid-1")), 1);

        // The 45 s rider tick forces a check of every tracked order and probes again.
        const int probes = b.f.backend.count("GET", kRiders);
        b.f.clock.advance(std::chrono::seconds(15));
        QTRY_COMPARE(b.histories("r2"), 2);
        QTRY_COMPARE(b.histories("r1"), 3);
        QTRY_VERIFY(b.f.backend.count("GET", kRiders) > probes);
    }

    // A ready order known to have no rider: the primary follows the active-rider probe.
    void noRiderPrimaryFollowsTheProbe_data()
    {
        QTest::addColumn<int>("probeStatus");
        QTest::addColumn<int>("activeRiders");
        QTest::addColumn<QString>("label");
        QTest::newRow("active rider: assign") << 200 << 1 << "Assign to rider";
        QTest::newRow("no active rider: plain dispatch") << 200 << 0 << "Dispatch";
        QTest::newRow("probe failed: retry") << 500 << 0 << "Retry rider check";
    }
    void noRiderPrimaryFollowsTheProbe()
    {
        QFETCH(int, probeStatus);
        QFETCH(int, activeRiders);
        RiderBoard b;
        b.f.setStage("READY", rows({readyOrder("r1")}));
        b.f.backend.on("GET", historyPath("r1"), FakeBackend::json(200, "[]"));
        b.f.backend.on("GET", kRiders, probeStatus == 200 ? probeAnswer(activeRiders) : FakeBackend::json(probeStatus, "{\"message\":\"down\"}"));
        b.f.setDetails("r1", FakeBackend::json(200, readyOrder("r1")));
        b.f.setStatusReply("r1", FakeBackend::json(200, "{\"status\":\"DISPATCHED\"}"));
        b.open();

        QFETCH(QString, label);
        QTRY_COMPARE(b.primaryText("r1"), label);
        QVERIFY(b.primary("r1")->isEnabled());
        // No rider: no notice.
        QVERIFY(!b.card("r1")->findChild<QWidget *>(QStringLiteral("rider-progress-r1")));
        const int probes = b.f.backend.count("GET", kRiders);
        QTest::mouseClick(b.primary("r1"), Qt::LeftButton);

        if (probeStatus != 200) {
            // The press runs the probe again; its answer turns the button into assigning.
            b.f.backend.on("GET", kRiders, probeAnswer(1));
            QTRY_COMPARE(b.f.backend.count("GET", kRiders), probes + 1);
            QTRY_COMPARE(b.primaryText("r1"), QStringLiteral("Assign to rider"));
            QCOMPARE(b.f.statusRequests("r1"), 0);
        } else if (activeRiders) {
            // The picker opens for this order and branch; closing it sends nothing.
            QTRY_VERIFY(b.dialog<AppDialog>("eligible-rider-picker"));
            QTRY_COMPARE(b.f.backend.count("GET", QByteArray(kEligible + "?branchId=" + kBoardBranch.toUtf8() + "&orderId=r1")), 1);
            QCOMPARE(b.dialog<QLabel>("eligible-rider-picker-subtitle")->text(), QStringLiteral("Choose a rider for order #71."));
            QTest::mouseClick(b.dialog<QWidget>("eligible-rider-picker-cancel"), Qt::LeftButton);
            QTRY_VERIFY(b.primary("r1") && b.primary("r1")->isEnabled());
            QCOMPARE(b.f.statusRequests("r1"), 0);
            QVERIFY(b.messages.isEmpty());
        } else {
            // The dispatch still checks the rider (forced) and the order, then goes out.
            QTRY_COMPARE(b.f.statusRequests("r1"), 1);
            QCOMPARE(b.histories("r1"), 2);
            QVERIFY(!b.dialog<QWidget>("delivery-progress-confirmation-dialog"));
        }
    }

    // Marketplace assignments refused with 403 fall back to the branch history; a history
    // without a rider then leaves the refusal standing, shown as a failed check.
    void marketplaceRefusalFallsBackToHistory_data()
    {
        QTest::addColumn<int>("marketplaceStatus");
        QTest::addColumn<QByteArray>("marketplaceBody");
        QTest::addColumn<QByteArray>("historyBody");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<int>("histories");
        const QByteArray refused = "{\"message\":\"Forbidden\"}";
        QTest::newRow("403, history names the rider")
            << 403 << refused << assignedTo("rid-2") << "Waiting for rider pickup"
            << "Bilal Khan"
            << "Dispatch" << 1;
        QTest::newRow("403, history without rider")
            << 403 << refused << QByteArray("[]") << "Could not check rider assignment"
            << "<none>"
            << "<none>" << 1;
        QTest::newRow("marketplace names the rider: no history asked")
            << 200 << QByteArray("{\"riderId\":\"rid-2\",\"riderName\":\" Bilal \",\"status\":\"ASSIGNED\",\"isActive\":true}")
            << assignedTo("rid-1") << "Waiting for rider pickup"
            << "Bilal"
            << "Dispatch" << 0;
        QTest::newRow("other refusal is not covered by the history")
            << 500 << refused << assignedTo("rid-2") << "Could not check rider assignment"
            << "<none>"
            << "<none>" << 0;
    }
    void marketplaceRefusalFallsBackToHistory()
    {
        QFETCH(int, marketplaceStatus);
        QFETCH(QByteArray, marketplaceBody);
        QFETCH(QByteArray, historyBody);
        RiderBoard b;
        b.f.setStage("READY", rows({readyOrder("r1", "\"marketplaceOrderId\":\"m-1\"")}));
        b.f.backend.on("GET", marketplacePath("m-1"), FakeBackend::json(marketplaceStatus, marketplaceBody));
        b.f.backend.on("GET", historyPath("r1"), FakeBackend::json(200, historyBody));
        b.open();

        QFETCH(QString, notice);
        QTRY_COMPARE(b.riderText("r1", "rider-progress-text"), notice);
        QTEST(b.riderText("r1", "rider-progress-name"), "name");
        QTEST(b.primaryText("r1"), "primary");
        QTEST(b.histories("r1"), "histories");
        QCOMPARE(b.f.backend.count("GET", marketplacePath("m-1")), 1);

        if (notice == u"Could not check rider assignment") {
            // The retry asks again, forced, and a later answer clears the failure.
            b.f.backend.on("GET", marketplacePath("m-1"),
                           FakeBackend::json(200, "{\"riderId\":\"rid-1\",\"status\":\"ASSIGNED\",\"isActive\":true}"));
            QTest::mouseClick(b.card("r1")->findChild<QPushButton *>(QStringLiteral("order-card-retry-rider")),
                              Qt::LeftButton);
            QTRY_COMPARE(b.riderText("r1", "rider-progress-name"), QStringLiteral("Ali Raza"));
            QCOMPARE(b.f.backend.count("GET", marketplacePath("m-1")), 2);
            QCOMPARE(b.primaryText("r1"), QStringLiteral("Dispatch"));
        }
    }

    // The card shows rider "rid-1"; by the time Dispatch is pressed the server's history says
    // otherwise. The forced check decides what is sent.
    void dispatchChecksTheServersRider_data()
    {
        QTest::addColumn<QByteArray>("serverHistory");
        QTest::addColumn<QString>("confirmRider"); // the rider the confirmation names; empty: none asked
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("another rider, declined") << assignedTo("rid-2") << "Bilal Khan" << false << 0 << "";
        QTest::newRow("another rider, confirmed") << assignedTo("rid-2") << "Bilal Khan" << true << 1 << "Dispatch";
        QTest::newRow("two current riders")
            << history({{"a1", "rid-1", "ASSIGNED"}, {"a2", "rid-2", "ASSIGNED"}}) << "" << false << 0
            << "Unable to confirm rider assignment.";
        QTest::newRow("rider taken off: goes out without one") << QByteArray("[]") << "" << false << 1 << "Dispatch";
    }
    void dispatchChecksTheServersRider()
    {
        QFETCH(QByteArray, serverHistory);
        QFETCH(QString, confirmRider);
        QFETCH(bool, confirm);
        RiderBoard b;
        b.f.setStage("READY", rows({readyOrder("r1")}));
        b.f.backend.on("GET", historyPath("r1"), FakeBackend::json(200, assignedTo("rid-1")));
        b.f.setDetails("r1", FakeBackend::json(200, readyOrder("r1")));
        b.f.setStatusReply("r1", FakeBackend::json(200, "{\"status\":\"DISPATCHED\"}"));
        b.open();
        QTRY_COMPARE(b.riderText("r1", "rider-progress-name"), QStringLiteral("Ali Raza"));
        QTRY_COMPARE(b.primaryText("r1"), QStringLiteral("Dispatch"));

        b.f.backend.on("GET", historyPath("r1"), FakeBackend::json(200, serverHistory));
        // Emitted when the order's action starts and when it ends.
        QSignalSpy actionOrders(b.screen->actions(), &LiveOrderActions::actionOrdersChanged);
        QTest::mouseClick(b.primary("r1"), Qt::LeftButton);
        QTRY_COMPARE(b.histories("r1"), 2);

        if (!confirmRider.isEmpty()) {
            QTRY_VERIFY(b.dialog<DeliveryProgressConfirmationDialog>("delivery-progress-confirmation-dialog"));
            auto *dialog = b.dialog<DeliveryProgressConfirmationDialog>("delivery-progress-confirmation-dialog");
            QVERIFY(dialog->isDispatch());
            QCOMPARE(dialog->riderName(), confirmRider);
            // Meanwhile the card already shows the server's rider.
            QCOMPARE(b.riderText("r1", "rider-progress-name"), confirmRider);
            QTest::mouseClick(dialog->findChild<QWidget *>(confirm ? QStringLiteral("confirm-rider-status")
                                                                   : QStringLiteral("cancel-delivery-progress")),
                              Qt::LeftButton);
        }
        QFETCH(int, sent);
        QFETCH(QString, message);
        if (sent) {
            QTRY_COMPARE(b.f.statusRequests("r1"), sent);
            QTRY_COMPARE(b.messages, QStringList{message});
        } else {
            QTRY_COMPARE(actionOrders.count(), 2);
            QVERIFY(b.screen->actions()->actionOrderIds().isEmpty());
            QTRY_COMPARE(b.messages, message.isEmpty() ? QStringList() : QStringList{message});
            QCOMPARE(b.f.statusRequests("r1"), 0);
            QCOMPARE(b.f.backend.count("GET", QByteArray(kOrdersPath + "/r1")), 0);
        }
    }
    // The New Order prompt arrives over the open confirmation: whichever is answered first,
    // the confirmed dispatch still goes out.
    void confirmationSurvivesThePromptOnTop_data()
    {
        QTest::addColumn<QString>("promptButton");
        QTest::addColumn<bool>("promptSends");
        QTest::addColumn<bool>("tokenRenewed"); // the access token is renewed while both are open
        QTest::newRow("prompt accepted first") << "incoming-order-primary" << true << false;
        QTest::newRow("prompt closed first") << "incoming-order-close" << false << false;
        QTest::newRow("prompt accepted, token renewed") << "incoming-order-primary" << true << true;
        QTest::newRow("prompt closed, token renewed") << "incoming-order-close" << false << true;
    }
    void confirmationSurvivesThePromptOnTop()
    {
        QFETCH(QString, promptButton);
        QFETCH(bool, promptSends);
        QFETCH(bool, tokenRenewed);
        RiderBoard b(QStringLiteral("ref-1"));
        // The same account comes back with the renewed token.
        b.f.backend.on("POST", "/api/v1/auth/staff/refresh",
                       FakeBackend::json(200, R"({"accessToken":"tok-2","refreshToken":"ref-2","expiresIn":900,)"
                                              R"("user":{"id":"u-1","role":"TENANT_OWNER"}})"));
        b.f.setStage("READY", rows({readyOrder("r1")}));
        b.f.backend.on("GET", historyPath("r1"), FakeBackend::json(200, assignedTo("rid-1")));
        b.f.setDetails("r1", FakeBackend::json(200, readyOrder("r1")));
        b.f.setStatusReply("r1", FakeBackend::json(200, "{\"status\":\"DISPATCHED\"}"));
        b.f.setDetails("p1", FakeBackend::json(200, orderJson("p1", "PLACED", "\"orderNumber\":\"K-7\"")));
        b.f.setStatusReply("p1", FakeBackend::json(200, orderJson("p1", "ACCEPTED")));
        b.open();
        QTRY_COMPARE(b.primaryText("r1"), QStringLiteral("Dispatch"));
        QTest::mouseClick(b.primary("r1"), Qt::LeftButton);
        QTRY_VERIFY(b.dialog<DeliveryProgressConfirmationDialog>("delivery-progress-confirmation-dialog"));
        auto *confirmation = b.dialog<DeliveryProgressConfirmationDialog>("delivery-progress-confirmation-dialog");

        // A new order comes in; the next search puts the prompt over the confirmation.
        b.f.setStage("NEW", rows({orderJson("p1", "PLACED", "\"orderNumber\":\"K-7\"")}));
        b.f.clock.advance(LiveOrdersIncomingPrompt::checkInterval);
        QTRY_VERIFY(b.dialog<IncomingOrderDialog>("incoming-order-dialog"));
        QVERIFY(confirmation->isOpen());
        if (tokenRenewed) {
            const std::optional<QString> renewed = runTask(AdminSession::instance().refreshAccessTokenForUnauthorized(QStringLiteral("tok-t-1")));
            QCOMPARE(renewed, std::optional<QString>(QStringLiteral("tok-2")));
        }
        QTest::mouseClick(b.dialog<IncomingOrderDialog>("incoming-order-dialog")->findChild<QWidget *>(promptButton),
                          Qt::LeftButton);
        QTRY_VERIFY(!b.dialog<IncomingOrderDialog>("incoming-order-dialog"));
        if (promptSends)
            QTRY_COMPARE(b.f.statusRequests("p1"), 1);

        QVERIFY(confirmation->isOpen());
        QTest::mouseClick(confirmation->findChild<QWidget *>(QStringLiteral("confirm-rider-status")),
                          Qt::LeftButton);
        QTRY_COMPARE(b.f.statusRequests("r1"), 1);
        QTRY_VERIFY(b.messages.contains(QStringLiteral("Dispatch")));
    }
    // The branch changes while the confirmation waits: nothing goes out, and the user is told.
    void confirmedAcrossABranchChangeSaysItWasNotSent()
    {
        RiderBoard b;
        b.f.setStage("READY", rows({readyOrder("r1")}));
        b.f.backend.on("GET", historyPath("r1"), FakeBackend::json(200, assignedTo("rid-1")));
        b.f.setDetails("r1", FakeBackend::json(200, readyOrder("r1")));
        b.f.setStatusReply("r1", FakeBackend::json(200, "{\"status\":\"DISPATCHED\"}"));
        b.open();
        QTRY_COMPARE(b.primaryText("r1"), QStringLiteral("Dispatch"));
        QTest::mouseClick(b.primary("r1"), Qt::LeftButton);
        QTRY_VERIFY(b.dialog<DeliveryProgressConfirmationDialog>("delivery-progress-confirmation-dialog"));
        auto *confirmation = b.dialog<DeliveryProgressConfirmationDialog>("delivery-progress-confirmation-dialog");
        BranchService::instance().setSelectedBranchIdForApi(kBranchB);
        QTest::mouseClick(confirmation->findChild<QWidget *>(QStringLiteral("confirm-rider-status")),
                          Qt::LeftButton);
        QTRY_COMPARE(b.messages,
                     QStringList{QStringLiteral("Not sent: the account or branch changed meanwhile. Please try again.")});
        QCOMPARE(b.f.statusRequests("r1"), 0);
    }
};

KORVELIN_TEST(BoardRidersTest)
#include "board_riders_test.moc"
