#include "journey.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "runner/main_app_window.h"
#include "screens/live_orders/live_order_stage_chip.h"
#include "screens/walk_in/walk_in_menu_list.h"
#include "services/admin_session.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>

namespace {

// More seed facts (tools/demo_backend/seed/).
// Gulberg's "New" stage: two orders waiting for acceptance (KD-1001 the newest) and one accepted.
const QString kNewestPlaced = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000001");
const QString kOlderPlaced = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000002");
const QString kAccepted = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000003");
// Model Town's one waiting order, placed between Gulberg's two.
const QString kModelTownPlaced = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000015");
const QString kModelTownPlacedNumber = QStringLiteral("KD-1015");

// Gulberg's delivery order out with rider Ali Raza.
const QString kOutForDelivery = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000008");

constexpr int kWait = Journey::wait;
// The open board looks for waiting orders every 30 s.
constexpr int kPromptWait = 45000;

QPushButton *primaryButton(const QWidget *card)
{
    return card ? card->findChild<QPushButton *>(QStringLiteral("order-card-primary")) : nullptr;
}

QString primaryText(const QWidget *card)
{
    const QPushButton *primary = primaryButton(card);
    return primary ? primary->text() : QString();
}

QString textAt(const bj::object &object, std::string_view key)
{
    return Journey::textAt(object, key);
}

} // namespace

// The main road end to end (see Journey): sign in as the branch manager, open the live orders
// board, accept the newest waiting order in the "New Order" prompt the board puts up, pick the
// branch, take the order on to ready with the cards' buttons, take a pickup order at the counter
// and sign out. The back end's request log shows what arrived.
class MainRoadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    // Ordered steps on one running console.
    void signInAsTheBranchManager();
    void theMenuIsCachedWithItsPictures();
    void openTheBoardWithTheSeededOrders();
    void acceptTheNewestOrderInThePrompt();
    void pickTheBranch();
    void takeTheAcceptedOrderToReady();
    void statusChangesArrivedWithTheSessionHeaders();
    void markDeliveredSurvivesThePromptOnTop();
    void aPickupOrderTakenAtTheCounterIsInTheHistory();
    void signOutThroughTheDrawer();

private:
    QWidget *root() const { return m_j.root(); }
    QWidget *card(const QString &orderId) const;
    void clickStage(const QString &member);
    void pressPrimary(const QString &orderId, const QString &label);
    QWidget *prompt(const QString &orderNumber) const;
    void answerPrompt(const QString &orderNumber, const QString &button);

    Journey m_j;
};

void MainRoadTest::initTestCase()
{
    QVERIFY(m_j.start(QStringLiteral("main-road"), QSize(1280, 800)));
    // As a run against the demo back end does: the environment names the base URL, read on first use.
    QCOMPARE(ApiHandler::defaultApiBaseUrl(), m_j.baseUrl());
    QCOMPARE(ApiHandler::defaultTenantId(), kDemoTenant);
}

QWidget *MainRoadTest::card(const QString &orderId) const
{
    return m_j.shown(QStringLiteral("live-order-card-") + orderId);
}

void MainRoadTest::clickStage(const QString &member)
{
    auto *chip = m_j.shown<QAbstractButton>(QStringLiteral("live-orders-stage-") + member);
    QVERIFY2(chip, qPrintable(member));
    QTest::mouseClick(chip, Qt::LeftButton);
}

// Waits until the order's card offers `label` on an enabled primary button, presses it, and
// waits for the board's confirmation of that step.
void MainRoadTest::pressPrimary(const QString &orderId, const QString &label)
{
    const auto offered = [&] {
        const QPushButton *primary = primaryButton(card(orderId));
        return primary && primary->isEnabled() && primary->text() == label;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(offered(), qPrintable(label + QStringLiteral(" / shown: ") + primaryText(card(orderId))),
                              kWait);
    QTest::mouseClick(primaryButton(card(orderId)), Qt::LeftButton);
    m_j.waitForToast(label);
}

// The "New Order" prompt on screen for that order, or null.
QWidget *MainRoadTest::prompt(const QString &orderNumber) const
{
    const QList<QWidget *> dialogs = root()->findChildren<QWidget *>(QStringLiteral("incoming-order-dialog"));
    for (QWidget *dialog : dialogs) {
        const auto *number = dialog->findChild<QLabel *>(QStringLiteral("incoming-order-number"));
        if (dialog->isVisible() && number && number->text() == u'#' + orderNumber)
            return dialog;
    }
    return nullptr;
}

// Waits for the prompt of that order and presses one of its buttons.
void MainRoadTest::answerPrompt(const QString &orderNumber, const QString &button)
{
    QTRY_VERIFY2_WITH_TIMEOUT(prompt(orderNumber), qPrintable(orderNumber), kWait);
    auto *pressed = prompt(orderNumber)->findChild<QAbstractButton *>(button);
    QVERIFY2(pressed && pressed->isEnabled(), qPrintable(button));
    QTest::mouseClick(pressed, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(!prompt(orderNumber), qPrintable(orderNumber), kWait);
}

void MainRoadTest::signInAsTheBranchManager()
{
    // The gate then shows the manager's home page.
    JOURNEY_STEP(m_j.signIn(QStringLiteral("manager"), QStringLiteral("demo-manager"), QStringLiteral("dashboard-screen")));
    QVERIFY(!m_j.shown(QStringLiteral("admin-login-screen")));
    AdminSession &session = AdminSession::instance();
    QVERIFY(session.isSignedIn());
    QCOMPARE(session.tenantId().value_or(QString()), kDemoTenant);
    // The tokens are kept in the secure store, never in the preferences.
    const QString token = session.accessToken().value_or(QString());
    QVERIFY(!token.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(Journey::secrets().values().value(AdminSession::accessTokenKey), token, kWait);
    QVERIFY(!runTask(Journey::preferences().containsKey(AdminSession::accessTokenKey)));
}

// After the sign-in the menu is prepared in the background: the delta sync fills the catalog
// cache file of the manager's scope, and the item pictures are fetched one by one into the
// menu image folder.
void MainRoadTest::theMenuIsCachedWithItsPictures()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const auto cacheFiles = [&](const QString &folder) {
        return QDir(data + folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    };
    // On a starved machine the first pass can miss the sign-in step's limit; the catalog then
    // tries again on its 30 s tick, which is the behaviour being checked, so wait past one tick.
    constexpr int kCatalogWait = 45000;
    QTRY_VERIFY_WITH_TIMEOUT(!cacheFiles(QStringLiteral("/admin_menu_catalog_v1/items")).isEmpty(), kCatalogWait);
    QTRY_VERIFY_WITH_TIMEOUT(!cacheFiles(QStringLiteral("/admin_menu_catalog_v1/categories")).isEmpty(), kCatalogWait);
    const auto pictureRequests = [this] {
        int count = 0;
        for (const bj::object &entry : m_j.requests()) {
            if (textAt(entry, "target").startsWith(QLatin1String("/files/menu-images/")))
                ++count;
        }
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pictureRequests() >= 10, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(QDir(data + QStringLiteral("/admin_menu_images_v1")).entryList(QDir::Files).size() > 10, kWait);
}

void MainRoadTest::pickTheBranch()
{
    QWidget *switcher = m_j.shown(QStringLiteral("branch-header-switcher"));
    QVERIFY(switcher);
    // The manager's two branches are listed before the switcher may change them.
    QTRY_VERIFY_WITH_TIMEOUT(switcher->accessibleName().startsWith(QLatin1String("Change branch.")), kWait);
    QTest::mouseClick(switcher, Qt::LeftButton);

    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("branch-select-screen")));
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("branch-card-") + kDemoModelTown), kWait);
    QWidget *gulberg = m_j.shown(QStringLiteral("branch-card-") + kDemoGulberg);
    QVERIFY(gulberg);
    QVERIFY(!m_j.shown(QStringLiteral("branch-card-") + kDemoClifton)); // another brand's branch
    QTest::mouseClick(gulberg, Qt::LeftButton);

    // Back on the board, which shows Gulberg's orders.
    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("live-orders-screen")));
    QVERIFY(!m_j.shown(QStringLiteral("branch-select-screen")));
    switcher = m_j.shown(QStringLiteral("branch-header-switcher"));
    QVERIFY(switcher);
    QVERIFY(switcher->accessibleName().contains(QLatin1String("Gulberg")));
    QTRY_VERIFY_WITH_TIMEOUT(card(kNewestPlaced), kWait);
}

void MainRoadTest::openTheBoardWithTheSeededOrders()
{
    JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-liveOrders"), QStringLiteral("live-orders-screen")));
    // The "New" stage holds Gulberg's two waiting orders and its accepted one.
    QTRY_VERIFY_WITH_TIMEOUT(card(kNewestPlaced) && card(kOlderPlaced) && card(kAccepted), kWait);
    QCOMPARE(primaryText(card(kNewestPlaced)), QStringLiteral("Accept"));
    QCOMPARE(primaryText(card(kAccepted)), QStringLiteral("Start Cooking"));

    // The open board looks for waiting orders at once and puts the newest in front of the user.
    QTRY_VERIFY_WITH_TIMEOUT(prompt(QStringLiteral("KD-1001")), kWait);
    auto *accept = prompt(QStringLiteral("KD-1001"))->findChild<QAbstractButton *>(QStringLiteral("incoming-order-primary"));
    QVERIFY(accept);
    QCOMPARE(accept->text(), QStringLiteral("Accept"));
    JOURNEY_STEP(m_j.look(QStringLiteral("live-orders-new-order-prompt")));
}

void MainRoadTest::acceptTheNewestOrderInThePrompt()
{
    m_j.clearRequests();
    answerPrompt(QStringLiteral("KD-1001"), QStringLiteral("incoming-order-primary"));
    if (QTest::currentTestFailed())
        return;
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Order #KD-1001 accepted.")));

    // The next waiting orders follow, newest first, across the manager's branches. Another
    // branch's order accepted here moves on in its own branch and never shows on this board.
    answerPrompt(kModelTownPlacedNumber, QStringLiteral("incoming-order-primary"));
    if (QTest::currentTestFailed())
        return;
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Order #") + kModelTownPlacedNumber + QStringLiteral(" accepted.")));
    QVERIFY(!card(kModelTownPlaced));
    // Closing a prompt leaves its order on the board for later.
    answerPrompt(QStringLiteral("KD-1002"), QStringLiteral("incoming-order-close"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_j.shown(QStringLiteral("incoming-order-dialog")));
    QVERIFY(!card(kModelTownPlaced));

    // Accepted orders stay in the "New" stage, ready to start cooking.
    QTRY_COMPARE_WITH_TIMEOUT(primaryText(card(kNewestPlaced)), QStringLiteral("Start Cooking"), kWait);
    QCOMPARE(primaryText(card(kOlderPlaced)), QStringLiteral("Accept"));
    JOURNEY_STEP(m_j.look(QStringLiteral("live-orders-board")));
}

void MainRoadTest::takeTheAcceptedOrderToReady()
{
    // Each press waits for the board's confirmation, as a user would before looking elsewhere:
    // a stage opened while the change is still on its way lists the order where it was.
    pressPrimary(kNewestPlaced, QStringLiteral("Start Cooking"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!card(kNewestPlaced));

    clickStage(QStringLiteral("preparing"));
    pressPrimary(kNewestPlaced, QStringLiteral("Mark Ready"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!card(kNewestPlaced));

    clickStage(QStringLiteral("ready"));
    // Drawn once the chip shows the stage, the card's own buttons are up and the stage's
    // fade-in has ended.
    const auto drawn = [this] {
        const auto *chip = m_j.shown<LiveOrderStageChip>(QStringLiteral("live-orders-stage-ready"));
        const QWidget *ready = card(kNewestPlaced);
        const QWidget *details = Journey::shownIn(ready, QStringLiteral("order-card-details"));
        const QWidget *content = m_j.shown(QStringLiteral("live-orders-stage-content"));
        return chip && chip->isSelected() && details && content && !content->graphicsEffect();
    };
    QTRY_VERIFY_WITH_TIMEOUT(drawn(), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("live-orders-ready")));
}

void MainRoadTest::statusChangesArrivedWithTheSessionHeaders()
{
    const QString token = AdminSession::instance().accessToken().value_or(QString());
    QVERIFY(!token.isEmpty());
    const QString statusPath = QStringLiteral("/api/v1/admin/orders/") + kNewestPlaced + QStringLiteral("/status");

    QStringList actions;
    for (const bj::object &entry : m_j.requests()) {
        if (textAt(entry, "method") != u"PUT" || textAt(entry, "path") != statusPath)
            continue;
        QMap<QString, QString> headers;
        const bj::value holder(entry);
        for (const bj::value &header : *jsonread::asArray(jsonread::field(&holder, "headers")))
            headers.insert(textAt(header.get_object(), "name").toLower(), textAt(header.get_object(), "value"));
        QCOMPARE(headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer ") + token);
        QCOMPARE(headers.value(QStringLiteral("x-tenantid")), kDemoTenant);
        QVERIFY(headers.value(QStringLiteral("content-type")).startsWith(QLatin1String("application/json")));
        QCOMPARE(entry.at("status").to_number<qint64>(), qint64(200));
        const std::optional<bj::value> body = parseJson(textAt(entry, "body").toUtf8());
        QVERIFY(body && body->is_object());
        actions.append(textAt(body->get_object(), "action"));
    }
    QCOMPARE(actions, QStringList({"ACCEPT", "START_COOKING", "MARK_READY"}));

    // The change stuck: the back end now holds the order as ready.
    const bj::object order = runTask(AdminApiService::instance().fetchAdminOrderDetails(token, kNewestPlaced));
    QCOMPARE(textAt(order, "status"), QStringLiteral("READY"));
}

void MainRoadTest::markDeliveredSurvivesThePromptOnTop()
{
    m_j.clearRequests();
    clickStage(QStringLiteral("dispatched"));
    const auto offered = [this] {
        const QPushButton *primary = primaryButton(card(kOutForDelivery));
        return primary && primary->isEnabled() && primary->text() == u"Mark Delivered";
    };
    const auto stageCount = [this](const QString &member) {
        const auto *chip = m_j.shown<LiveOrderStageChip>(QStringLiteral("live-orders-stage-") + member);
        return chip ? chip->count() : -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(offered(), kWait);
    const int dispatchedBefore = stageCount(QStringLiteral("dispatched"));
    const int deliveredBefore = stageCount(QStringLiteral("delivered"));
    QVERIFY(dispatchedBefore >= 1 && deliveredBefore >= 0);
    QTest::mouseClick(primaryButton(card(kOutForDelivery)), Qt::LeftButton);
    // The order has a rider: the press asks first.
    const QString confirmationName = QStringLiteral("delivery-progress-confirmation-dialog");
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(confirmationName), kWait);
    QPointer<QWidget> confirmation = m_j.shown(confirmationName);

    // A new order comes in; the board's next search puts its prompt over the confirmation.
    runTask(ApiHandler().request(QStringLiteral("POST"), QUrl(m_j.baseUrl() + QStringLiteral("/__demo/orders")),
                                 HttpHeaders()));
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("incoming-order-dialog")), kPromptWait);
    // The access token is renewed meanwhile, as the prompt's own requests do once it runs out.
    AdminSession &session = AdminSession::instance();
    const QString before = session.accessToken().value_or(QString());
    const std::optional<QString> renewed = runTask(session.refreshAccessTokenForUnauthorized(before));
    QVERIFY(renewed && !renewed->isEmpty() && *renewed != before);

    // The prompt is closed for later; the confirmation under it is still waiting and goes out.
    auto *close = m_j.shown(QStringLiteral("incoming-order-dialog"))
                      ->findChild<QAbstractButton *>(QStringLiteral("incoming-order-close"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("incoming-order-dialog")), kWait);
    QVERIFY(confirmation && confirmation->isVisible());
    auto *confirm = confirmation->findChild<QAbstractButton *>(QStringLiteral("confirm-rider-status"));
    QVERIFY(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Mark Delivered")));
    // The card left the out-for-delivery stage as the press went out, and one order moved
    // from that stage's count to the delivered one.
    QVERIFY(!card(kOutForDelivery));
    QTRY_COMPARE_WITH_TIMEOUT(stageCount(QStringLiteral("dispatched")), dispatchedBefore - 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(stageCount(QStringLiteral("delivered")), deliveredBefore + 1, kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("live-orders-delivered")));

    const QString statusPath = QStringLiteral("/api/v1/admin/orders/") + kOutForDelivery + QStringLiteral("/status");
    QStringList sent;
    for (const bj::object &entry : m_j.requests()) {
        if (textAt(entry, "method") == u"PUT" && textAt(entry, "path") == statusPath
            && entry.at("status").to_number<qint64>() == 200) {
            const std::optional<bj::value> body = parseJson(textAt(entry, "body").toUtf8());
            QVERIFY(body && body->is_object());
            sent.append(textAt(body->get_object(), "action"));
        }
    }
    QCOMPARE(sent, QStringList{QStringLiteral("MARK_DELIVERED")});
}

// At the counter: a pickup order of one item, composed in the walk-in screen, created on the
// back end, and the newest card of the walk-in history's pickup list.
void MainRoadTest::aPickupOrderTakenAtTheCounterIsInTheHistory()
{
    JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-walkInOrder"), QStringLiteral("walk-in-order-screen")));
    // Wide enough for the basket beside the menu.
    const QSize before = m_j.window()->size();
    m_j.resize(QSize(1600, 900));
    const auto restore = qScopeGuard([this, before] { m_j.resize(before); });
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("walk-in-cart")), kWait);
    const auto menu = [this] { return m_j.shown<WalkInMenuView>(QStringLiteral("walk-in-menu")); };
    QTRY_VERIFY_WITH_TIMEOUT(menu() && menu()->menuModel()->itemCount() > 0, kWait);
    auto *search = m_j.shown<QLineEdit>(QStringLiteral("walk-in-search"));
    QVERIFY(search);
    QTest::keyClicks(search, QStringLiteral("Mango Lassi"));
    QTRY_VERIFY_WITH_TIMEOUT(menu()->menuModel()->itemCount() > 0
                                 && menu()->menuModel()->item(0).name == u"Mango Lassi",
                             kWait);
    QRect card;
    const auto cardShown = [&] {
        card = menu()->cardRect(0);
        return !card.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(cardShown(), kWait);
    QTest::mouseClick(menu()->viewport(), Qt::LeftButton, {}, card.center());

    // The item's details arrive and its configurator adds one.
    const auto add = [this] {
        auto *button = m_j.shown<QAbstractButton>(QStringLiteral("walk-in-config-submit"));
        return button && button->isEnabled() ? button : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(add(), kWait);
    QTest::mouseClick(add(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("walk-in-configurator")), kWait);

    QWidget *cart = m_j.shown(QStringLiteral("walk-in-cart"));
    QVERIFY(cart);
    QTRY_VERIFY2_WITH_TIMEOUT(cart->findChild<QLabel *>(QStringLiteral("walk-in-cart-subtitle"))->text() == u"1 items",
                              qPrintable(m_j.lastToast()), kWait);
    QTest::mouseClick(cart->findChild<QAbstractButton *>(QStringLiteral("walk-in-type-TAKEAWAY")), Qt::LeftButton);
    auto *phone = cart->findChild<QLineEdit *>(QStringLiteral("walk-in-phone"));
    QVERIFY(phone && phone->isVisible());
    QTest::keyClicks(phone, QStringLiteral("0300 7654321"));
    auto *create = cart->findChild<QAbstractButton *>(QStringLiteral("walk-in-submit"));
    QVERIFY(create && create->isEnabled());
    QCOMPARE(create->text(), QStringLiteral("Create Pickup"));
    QTest::mouseClick(create, Qt::LeftButton);
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Pickup order created.")));
    JOURNEY_STEP(m_j.look(QStringLiteral("walk-in-created")));

    // The history opens on the pickup list, newest first.
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-history-button")));
    const auto newest = [this]() -> QWidget * {
        QWidget *history = m_j.shown(QStringLiteral("walk-in-history"));
        const QList<QWidget *> cards = history ? history->findChildren<QWidget *>(QStringLiteral("walk-in-history-card"))
                                               : QList<QWidget *>();
        return cards.isEmpty() ? nullptr : cards.first();
    };
    QTRY_VERIFY_WITH_TIMEOUT(newest(), kWait);
    QStringList texts;
    for (const QLabel *label : newest()->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY2(texts.join(u'|').contains(QLatin1String("Mango Lassi")), qPrintable(texts.join(u'|')));
    JOURNEY_STEP(m_j.look(QStringLiteral("walk-in-history")));
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-history-close")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("walk-in-history")));

    // The back end holds it as a pickup order with the customer's phone.
    QString sentType;
    for (const bj::object &entry : m_j.requests()) {
        if (textAt(entry, "method") == u"POST" && textAt(entry, "path") == u"/api/v1/admin/orders/dine-in"
            && entry.at("status").to_number<qint64>() < 300) {
            const std::optional<bj::value> body = parseJson(textAt(entry, "body").toUtf8());
            QVERIFY(body && body->is_object());
            sentType = textAt(body->get_object(), "orderType");
            QCOMPARE(textAt(body->get_object(), "customerPhone"), QStringLiteral("0300 7654321"));
        }
    }
    QCOMPARE(sentType, QStringLiteral("TAKEAWAY"));
}

void MainRoadTest::signOutThroughTheDrawer()
{
    JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-logout"), QStringLiteral("admin-login-screen")));
    QVERIFY(!m_j.shown(QStringLiteral("live-orders-screen")));
    AdminSession &session = AdminSession::instance();
    QVERIFY(!session.isSignedIn());
    QVERIFY(session.isSignedOut());
    QVERIFY(!session.accessToken());
    // The saved session is gone from both stores, and the back end heard of the sign-out.
    QTRY_COMPARE_WITH_TIMEOUT(m_j.sessionKeysLeft(), QStringList(), kWait);
    QCOMPARE(runTask(Journey::preferences().getBool(AdminSession::signedOutMarkerKey)), std::optional<bool>(true));
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            const QList<bj::object> requests = m_j.requests();
            return std::any_of(requests.cbegin(), requests.cend(), [](const bj::object &entry) {
                return textAt(entry, "method") == u"POST" && textAt(entry, "path") == u"/api/v1/auth/staff/logout"
                    && entry.at("status").to_number<qint64>() < 300;
            });
        }(),
        kWait);
}

KORVELIN_TEST(MainRoadTest)

#include "main_road_test.moc"
