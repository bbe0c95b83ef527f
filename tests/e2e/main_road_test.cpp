#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "platform/alarm_player.h"
#include "platform/desktop_notifier.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/url_launcher.h"
#include "runner/main_app_window.h"
#include "screens/live_orders/live_order_stage_chip.h"
#include "screens/walk_in/walk_in_menu_list.h"
#include "services/admin_session.h"
#include "widgets/app_toast.h"
#include "services/update_service.h"
#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "utils/json/json.h"

#include <QAbstractButton>
#include <QDir>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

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

constexpr int kWait = 15000;
// The open board looks for waiting orders every 30 s.
constexpr int kPromptWait = 45000;

QString textAt(const bj::object &object, std::string_view key)
{
    const bj::value holder(object);
    return jsonread::text(jsonread::field(&holder, key));
}

// The visible widget of that name under `root`; pages being replaced linger hidden until deleted.
template<class T = QWidget>
T *shown(const QWidget *root, const QString &name)
{
    if (!root)
        return nullptr;
    const QList<T *> found = root->findChildren<T *>(name);
    for (T *widget : found) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

QPushButton *primaryButton(const QWidget *card)
{
    return card ? card->findChild<QPushButton *>(QStringLiteral("order-card-primary")) : nullptr;
}

QString primaryText(const QWidget *card)
{
    const QPushButton *primary = primaryButton(card);
    return primary ? primary->text() : QString();
}

// The stores outlive the test object: services keep using them until the process ends.
SqlitePreferencesStore *g_preferences = nullptr;
MemorySecureStore *g_secrets = nullptr;
FakeDesktopNotifier *g_notifier = nullptr;
FakeUrlLauncher *g_launcher = nullptr;

} // namespace

// The main road end to end: the demo back end as its own program on a free port, and the
// console's own window and root built as main() builds them, driven only through its widgets:
// sign in as the branch manager, open the live orders board, accept the newest waiting order
// in the "New Order" prompt the board puts up, pick the branch, take the order on to ready
// with the cards' buttons, and sign out. The back end's request log shows what arrived.
//
// Replaced, because CI has no such platform service: the desktop keyring (a memory secure
// store), the sound device (a fake alarm player), the notification server (a fake notifier)
// and the system URL handler (a recording launcher). The update manifest lives on the
// internet, so its address is left empty; the version endpoint is still asked.
class MainRoadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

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
    QWidget *root() const { return m_window.get(); }
    QList<bj::object> loggedRequests();
    QWidget *card(const QString &orderId) const;
    void clickStage(const QString &member);
    void clickInDrawer(const QString &name);
    void pressPrimary(const QString &orderId, const QString &label);
    void waitForPage(const QString &name);
    void waitForToast(const QString &message);
    QWidget *prompt(const QString &orderNumber) const;
    void answerPrompt(const QString &orderNumber, const QString &button);
    QStringList sessionKeysLeft();

    DemoBackendProcess m_backend;
    QString m_baseUrl;
    QTemporaryDir m_dataDir;
    std::unique_ptr<MainAppWindow> m_window;
    bool m_stepFailed = false;
};

void MainRoadTest::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    m_baseUrl = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                {QStringLiteral("--new-order-interval"), QStringLiteral("0")}, kWait);
    QVERIFY2(!m_baseUrl.isEmpty(), m_backend.banner().constData());
    QVERIFY(m_backend.banner().contains("manager") && m_backend.banner().contains("demo-manager"));

    // As a run against the demo back end does: the environment names the base URL, read on first use.
    qputenv("KORVELIN_API_BASE_URL", m_baseUrl.toUtf8());
    QCOMPARE(ApiHandler::defaultApiBaseUrl(), m_baseUrl);
    QCOMPARE(ApiHandler::defaultTenantId(), kDemoTenant);

    g_preferences = new SqlitePreferencesStore(m_dataDir.filePath(QStringLiteral("preferences.sqlite3")));
    QVERIFY2(g_preferences->isOpen(), qPrintable(g_preferences->openError()));
    PreferencesStore::setInstance(g_preferences);
    g_secrets = new MemorySecureStore;
    SecureStore::setInstance(g_secrets);
    g_notifier = new FakeDesktopNotifier;
    DesktopNotifier::setInstance(g_notifier);
    g_launcher = new FakeUrlLauncher;
    UrlLauncher::setInstance(g_launcher);
    AlarmPlayer::setFactory(FakeAlarmPlayer::factory(std::make_shared<FakeAlarmLog>()));
    UpdateService::TestEnvironment update;
    update.manifestUrl = QString();
    UpdateService::instance().setTestEnvironment(std::move(update));

    m_window = std::make_unique<MainAppWindow>();
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void MainRoadTest::init()
{
    if (m_stepFailed)
        QSKIP("an earlier step of the road failed");
}

void MainRoadTest::cleanup()
{
    if (!QTest::currentTestFailed())
        return;
    m_stepFailed = true;
    // What the console showed and what the back end heard, for the CI log.
    saveScreenshot(root(), QStringLiteral("e2e/failed-") + QString::fromLatin1(QTest::currentTestFunction()));
    try {
        for (const bj::object &entry : loggedRequests()) {
            std::fprintf(stderr, "  %s %s -> %lld\n", qPrintable(textAt(entry, "method")),
                         qPrintable(textAt(entry, "target")),
                         static_cast<long long>(entry.at("status").to_number<qint64>()));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "  the back end's request log could not be read: %s\n", e.what());
    }
}

void MainRoadTest::cleanupTestCase()
{
    // Deleted rather than closed: closing saves the window geometry in the settings that the
    // runner's own tests use.
    m_window.reset();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    m_backend.stop();
}

QList<bj::object> MainRoadTest::loggedRequests()
{
    const HttpResponse answer = runTask(ApiHandler().get(QUrl(m_baseUrl + QStringLiteral("/__demo/requests")), HttpHeaders()));
    if (answer.statusCode != 200)
        return {};
    const std::optional<bj::value> parsed = parseJson(answer.bodyBytes);
    QList<bj::object> out;
    if (const bj::array *entries = jsonread::asArray(parsed ? jsonread::field(&*parsed, "requests") : nullptr)) {
        for (const bj::value &entry : *entries) {
            if (entry.is_object())
                out.append(entry.get_object());
        }
    }
    return out;
}

QWidget *MainRoadTest::card(const QString &orderId) const
{
    return shown(root(), QStringLiteral("live-order-card-") + orderId);
}

void MainRoadTest::clickStage(const QString &member)
{
    auto *chip = shown<QAbstractButton>(root(), QStringLiteral("live-orders-stage-") + member);
    QVERIFY2(chip, qPrintable(member));
    QTest::mouseClick(chip, Qt::LeftButton);
}

// Clicks an entry of the page's navigation: the side panel, or the drawer its menu button opens
// where the window is too small for the panel.
void MainRoadTest::clickInDrawer(const QString &name)
{
    // A resized window builds its side panel anew.
    QTRY_VERIFY2_WITH_TIMEOUT(shown<QAbstractButton>(root(), name)
                                  || shown<QAbstractButton>(root(), QStringLiteral("admin-drawer-button")),
                              qPrintable(name), kWait);
    if (!shown<QAbstractButton>(root(), name)) {
        auto *menu = shown<QAbstractButton>(root(), QStringLiteral("admin-drawer-button"));
        QVERIFY2(menu, qPrintable(name));
        QTest::mouseClick(menu, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(shown<QAbstractButton>(root(), name), qPrintable(name), kWait);
    }
    QTest::mouseClick(shown<QAbstractButton>(root(), name), Qt::LeftButton);
}

// Waits until the page is shown and the navigator's transition to it has ended: a user clicks
// on what stands still, and a screenshot shows the page rather than a cross-fade.
void MainRoadTest::waitForPage(const QString &name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(shown(root(), name), qPrintable(name), kWait);
    const auto settled = [this] {
        const auto *navigator = root()->findChild<AppNavigator *>();
        return navigator && !navigator->isTransitionRunning();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(settled(), qPrintable(name), kWait);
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
    waitForToast(label);
}

void MainRoadTest::waitForToast(const QString &message)
{
    const auto shownNow = [&] {
        const auto *toast = shown<AppToastView>(root(), QStringLiteral("app-toast"));
        return toast && toast->message() == message;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(shownNow(), qPrintable(message), kWait);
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

// Session keys still held by either store.
QStringList MainRoadTest::sessionKeysLeft()
{
    QStringList left;
    const QHash<QString, QString> secrets = g_secrets->values();
    for (const QString &key : AdminSession::sessionKeys()) {
        if (secrets.contains(key) || runTask(g_preferences->containsKey(key)))
            left.append(key);
    }
    return left;
}

void MainRoadTest::signInAsTheBranchManager()
{
    waitForPage(QStringLiteral("admin-login-screen"));
    if (QTest::currentTestFailed())
        return;
    auto *user = shown<QLineEdit>(root(), QStringLiteral("admin-login-user-id-field"));
    auto *password = shown<QLineEdit>(root(), QStringLiteral("admin-login-password-field"));
    auto *signIn = shown<QAbstractButton>(root(), QStringLiteral("admin-login-sign-in-button"));
    QVERIFY(user && password && signIn);
    QTest::keyClicks(user, QStringLiteral("manager"));
    QTest::keyClicks(password, QStringLiteral("demo-manager"));
    QTest::mouseClick(signIn, Qt::LeftButton);

    // The gate then shows the manager's home page.
    waitForPage(QStringLiteral("dashboard-screen"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!shown(root(), QStringLiteral("admin-login-screen")));
    AdminSession &session = AdminSession::instance();
    QVERIFY(session.isSignedIn());
    QCOMPARE(session.tenantId().value_or(QString()), kDemoTenant);
    // The tokens are kept in the secure store, never in the preferences.
    const QString token = session.accessToken().value_or(QString());
    QVERIFY(!token.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(g_secrets->values().value(AdminSession::accessTokenKey), token, kWait);
    QVERIFY(!runTask(g_preferences->containsKey(AdminSession::accessTokenKey)));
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
        for (const bj::object &entry : loggedRequests()) {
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
    QWidget *switcher = shown(root(), QStringLiteral("branch-header-switcher"));
    QVERIFY(switcher);
    // The manager's two branches are listed before the switcher may change them.
    QTRY_VERIFY_WITH_TIMEOUT(switcher->accessibleName().startsWith(QLatin1String("Change branch.")), kWait);
    QTest::mouseClick(switcher, Qt::LeftButton);

    waitForPage(QStringLiteral("branch-select-screen"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(shown(root(), QStringLiteral("branch-card-") + kDemoModelTown), kWait);
    QWidget *gulberg = shown(root(), QStringLiteral("branch-card-") + kDemoGulberg);
    QVERIFY(gulberg);
    QVERIFY(!shown(root(), QStringLiteral("branch-card-") + kDemoClifton)); // another brand's branch
    QTest::mouseClick(gulberg, Qt::LeftButton);

    // Back on the board, which shows Gulberg's orders.
    waitForPage(QStringLiteral("live-orders-screen"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!shown(root(), QStringLiteral("branch-select-screen")));
    switcher = shown(root(), QStringLiteral("branch-header-switcher"));
    QVERIFY(switcher);
    QVERIFY(switcher->accessibleName().contains(QLatin1String("Gulberg")));
    QTRY_VERIFY_WITH_TIMEOUT(card(kNewestPlaced), kWait);
}

void MainRoadTest::openTheBoardWithTheSeededOrders()
{
    clickInDrawer(QStringLiteral("drawer-item-liveOrders"));
    if (QTest::currentTestFailed())
        return;

    waitForPage(QStringLiteral("live-orders-screen"));
    if (QTest::currentTestFailed())
        return;
    // The "New" stage holds Gulberg's two waiting orders and its accepted one.
    QTRY_VERIFY_WITH_TIMEOUT(card(kNewestPlaced) && card(kOlderPlaced) && card(kAccepted), kWait);
    QCOMPARE(primaryText(card(kNewestPlaced)), QStringLiteral("Accept"));
    QCOMPARE(primaryText(card(kAccepted)), QStringLiteral("Start Cooking"));

    // The open board looks for waiting orders at once and puts the newest in front of the user.
    QTRY_VERIFY_WITH_TIMEOUT(prompt(QStringLiteral("KD-1001")), kWait);
    auto *accept = prompt(QStringLiteral("KD-1001"))->findChild<QAbstractButton *>(QStringLiteral("incoming-order-primary"));
    QVERIFY(accept);
    QCOMPARE(accept->text(), QStringLiteral("Accept"));
    QVERIFY(!saveScreenshot(root(), QStringLiteral("e2e/live-orders-new-order-prompt")).isEmpty());
}

void MainRoadTest::acceptTheNewestOrderInThePrompt()
{
    runTask(ApiHandler().request(QStringLiteral("DELETE"), QUrl(m_baseUrl + QStringLiteral("/__demo/requests")),
                                 HttpHeaders()));
    answerPrompt(QStringLiteral("KD-1001"), QStringLiteral("incoming-order-primary"));
    if (QTest::currentTestFailed())
        return;
    waitForToast(QStringLiteral("Order #KD-1001 accepted."));
    if (QTest::currentTestFailed())
        return;

    // The next waiting orders follow, newest first, across the manager's branches. Another
    // branch's order accepted here moves on in its own branch and never shows on this board.
    answerPrompt(kModelTownPlacedNumber, QStringLiteral("incoming-order-primary"));
    if (QTest::currentTestFailed())
        return;
    waitForToast(QStringLiteral("Order #") + kModelTownPlacedNumber + QStringLiteral(" accepted."));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!card(kModelTownPlaced));
    // Closing a prompt leaves its order on the board for later.
    answerPrompt(QStringLiteral("KD-1002"), QStringLiteral("incoming-order-close"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!shown(root(), QStringLiteral("incoming-order-dialog")));
    QVERIFY(!card(kModelTownPlaced));

    // Accepted orders stay in the "New" stage, ready to start cooking.
    QTRY_COMPARE_WITH_TIMEOUT(primaryText(card(kNewestPlaced)), QStringLiteral("Start Cooking"), kWait);
    QCOMPARE(primaryText(card(kOlderPlaced)), QStringLiteral("Accept"));
    QVERIFY(!saveScreenshot(root(), QStringLiteral("e2e/live-orders-board")).isEmpty());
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
        const auto *chip = shown<LiveOrderStageChip>(root(), QStringLiteral("live-orders-stage-ready"));
        const QWidget *ready = card(kNewestPlaced);
        const QWidget *details = ready ? shown(ready, QStringLiteral("order-card-details")) : nullptr;
        const QWidget *content = shown(root(), QStringLiteral("live-orders-stage-content"));
        return chip && chip->isSelected() && details && content && !content->graphicsEffect();
    };
    QTRY_VERIFY_WITH_TIMEOUT(drawn(), kWait);
    QVERIFY(!saveScreenshot(root(), QStringLiteral("e2e/live-orders-ready")).isEmpty());
}

void MainRoadTest::statusChangesArrivedWithTheSessionHeaders()
{
    const QString token = AdminSession::instance().accessToken().value_or(QString());
    QVERIFY(!token.isEmpty());
    const QString statusPath = QStringLiteral("/api/v1/admin/orders/") + kNewestPlaced + QStringLiteral("/status");

    QStringList actions;
    for (const bj::object &entry : loggedRequests()) {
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
    runTask(ApiHandler().request(QStringLiteral("DELETE"), QUrl(m_baseUrl + QStringLiteral("/__demo/requests")),
                                 HttpHeaders()));
    clickStage(QStringLiteral("dispatched"));
    const auto offered = [this] {
        const QPushButton *primary = primaryButton(card(kOutForDelivery));
        return primary && primary->isEnabled() && primary->text() == u"Mark Delivered";
    };
    QTRY_VERIFY_WITH_TIMEOUT(offered(), kWait);
    QTest::mouseClick(primaryButton(card(kOutForDelivery)), Qt::LeftButton);
    // The order has a rider: the press asks first.
    const QString confirmationName = QStringLiteral("delivery-progress-confirmation-dialog");
    QTRY_VERIFY_WITH_TIMEOUT(shown(root(), confirmationName), kWait);
    QPointer<QWidget> confirmation = shown(root(), confirmationName);

    // A new order comes in; the board's next search puts its prompt over the confirmation.
    runTask(ApiHandler().request(QStringLiteral("POST"), QUrl(m_baseUrl + QStringLiteral("/__demo/orders")),
                                 HttpHeaders()));
    QTRY_VERIFY_WITH_TIMEOUT(shown(root(), QStringLiteral("incoming-order-dialog")), kPromptWait);
    // The access token is renewed meanwhile, as the prompt's own requests do once it runs out.
    AdminSession &session = AdminSession::instance();
    const QString before = session.accessToken().value_or(QString());
    const std::optional<QString> renewed = runTask(session.refreshAccessTokenForUnauthorized(before));
    QVERIFY(renewed && !renewed->isEmpty() && *renewed != before);

    // The prompt is closed for later; the confirmation under it is still waiting and goes out.
    auto *close = shown(root(), QStringLiteral("incoming-order-dialog"))
                      ->findChild<QAbstractButton *>(QStringLiteral("incoming-order-close"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(root(), QStringLiteral("incoming-order-dialog")), kWait);
    QVERIFY(confirmation && confirmation->isVisible());
    auto *confirm = confirmation->findChild<QAbstractButton *>(QStringLiteral("confirm-rider-status"));
    QVERIFY(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    waitForToast(QStringLiteral("Mark Delivered"));
    if (QTest::currentTestFailed())
        return;

    const QString statusPath = QStringLiteral("/api/v1/admin/orders/") + kOutForDelivery + QStringLiteral("/status");
    QStringList sent;
    for (const bj::object &entry : loggedRequests()) {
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
    clickInDrawer(QStringLiteral("drawer-item-walkInOrder"));
    if (QTest::currentTestFailed())
        return;
    waitForPage(QStringLiteral("walk-in-order-screen"));
    if (QTest::currentTestFailed())
        return;
    // Wide enough for the basket beside the menu.
    const QSize before = m_window->size();
    m_window->resize(1600, 900);
    const auto restore = qScopeGuard([this, before] { m_window->resize(before); });
    QTRY_VERIFY_WITH_TIMEOUT(shown(root(), QStringLiteral("walk-in-cart")), kWait);
    const auto menu = [this] { return shown<WalkInMenuView>(root(), QStringLiteral("walk-in-menu")); };
    QTRY_VERIFY_WITH_TIMEOUT(menu() && menu()->menuModel()->itemCount() > 0, kWait);
    auto *search = shown<QLineEdit>(root(), QStringLiteral("walk-in-search"));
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
        auto *button = shown<QAbstractButton>(root(), QStringLiteral("walk-in-config-submit"));
        return button && button->isEnabled() ? button : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(add(), kWait);
    QTest::mouseClick(add(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(root(), QStringLiteral("walk-in-configurator")), kWait);

    QWidget *cart = shown(root(), QStringLiteral("walk-in-cart"));
    QVERIFY(cart);
    const auto lastToast = [this] {
        const auto *toast = shown<AppToastView>(root(), QStringLiteral("app-toast"));
        return toast ? toast->message() : QString();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(cart->findChild<QLabel *>(QStringLiteral("walk-in-cart-subtitle"))->text() == u"1 items",
                              qPrintable(lastToast()), kWait);
    QTest::mouseClick(cart->findChild<QAbstractButton *>(QStringLiteral("walk-in-type-TAKEAWAY")), Qt::LeftButton);
    auto *phone = cart->findChild<QLineEdit *>(QStringLiteral("walk-in-phone"));
    QVERIFY(phone && phone->isVisible());
    QTest::keyClicks(phone, QStringLiteral("0300 7654321"));
    auto *create = cart->findChild<QAbstractButton *>(QStringLiteral("walk-in-submit"));
    QVERIFY(create && create->isEnabled());
    QCOMPARE(create->text(), QStringLiteral("Create Pickup"));
    QTest::mouseClick(create, Qt::LeftButton);
    waitForToast(QStringLiteral("Pickup order created."));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!saveScreenshot(root(), QStringLiteral("e2e/walk-in-created")).isEmpty());

    // The history opens on the pickup list, newest first.
    QTest::mouseClick(shown<QAbstractButton>(root(), QStringLiteral("walk-in-history-button")), Qt::LeftButton);
    const auto newest = [this]() -> QWidget * {
        QWidget *history = shown(root(), QStringLiteral("walk-in-history"));
        const QList<QWidget *> cards = history ? history->findChildren<QWidget *>(QStringLiteral("walk-in-history-card"))
                                               : QList<QWidget *>();
        return cards.isEmpty() ? nullptr : cards.first();
    };
    QTRY_VERIFY_WITH_TIMEOUT(newest(), kWait);
    QStringList texts;
    for (const QLabel *label : newest()->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY2(texts.join(u'|').contains(QLatin1String("Mango Lassi")), qPrintable(texts.join(u'|')));
    QVERIFY(!saveScreenshot(root(), QStringLiteral("e2e/walk-in-history")).isEmpty());
    QTest::mouseClick(shown<QAbstractButton>(root(), QStringLiteral("walk-in-history-close")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(root(), QStringLiteral("walk-in-history")), kWait);

    // The back end holds it as a pickup order with the customer's phone.
    QString sentType;
    for (const bj::object &entry : loggedRequests()) {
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
    clickInDrawer(QStringLiteral("drawer-logout"));
    if (QTest::currentTestFailed())
        return;

    waitForPage(QStringLiteral("admin-login-screen"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!shown(root(), QStringLiteral("live-orders-screen")));
    AdminSession &session = AdminSession::instance();
    QVERIFY(!session.isSignedIn());
    QVERIFY(session.isSignedOut());
    QVERIFY(!session.accessToken());
    // The saved session is gone from both stores, and the back end heard of the sign-out.
    QTRY_COMPARE_WITH_TIMEOUT(sessionKeysLeft(), QStringList(), kWait);
    QCOMPARE(runTask(g_preferences->getBool(AdminSession::signedOutMarkerKey)), std::optional<bool>(true));
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            const QList<bj::object> requests = loggedRequests();
            return std::any_of(requests.cbegin(), requests.cend(), [](const bj::object &entry) {
                return textAt(entry, "method") == u"POST" && textAt(entry, "path") == u"/api/v1/auth/staff/logout"
                    && entry.at("status").to_number<qint64>() < 300;
            });
        }(),
        kWait);
}

KORVELIN_TEST(MainRoadTest)

#include "main_road_test.moc"
