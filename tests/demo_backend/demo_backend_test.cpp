/*
 * Checks the demo back end from the console's side: tokens, order lists and steps, marketplace
 * orders, riders and cash, then the real session and its services. The first process issues
 * 3-second tokens and is used without a session refresher, so 401s reach the tests; the last tests
 * move to a second one with 900-second tokens through useSessionBackend. What a test writes stays
 * for those after it, so the slot order matters, and some tests own an order or restore what they
 * changed. m_baseUrl names the process that debug requests reach.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "services/delivery_management_service.h"
#include "services/delivery_overview_snapshot.h"
#include "services/delivery_queue_snapshot.h"
#include "widgets/eligible_rider_picker.h"
#include "models/admin_profile.h"
#include "models/admin_role.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "screen_models/live_orders/live_order_maps.h"
#include "screen_models/live_orders/live_order_rider_assignments.h"
#include "services/admin_session.h"
#include "models/analytics_filter.h"
#include "services/advanced_analytics_service.h"
#include "services/branch_service.h"
#include "services/order_receipt_service.h"
#include "services/order_service.h"
#include "services/restaurant_brand_service.h"
#include "services/restaurant_info.h"
#include "services/tenant_capabilities_service.h"
#include "models/admin_marketplace_order.h"
#include "models/marketplace_delivery_assignment.h"
#include "services/marketplace_item_details.h"
#include "screen_models/walk_in/walk_in_records.h"
#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/category_api_handler.h"
#include "api/menu_api_handler.h"
#include "models/admin_menu_sync.h"
#include "utils/json/json.h"

#include <QScopeGuard>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QTimeZone>

namespace {

// More seed facts the checks rely on (tools/demo_backend/seed/).
const QString kFirstBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
// As a brand filter on Gulberg's NEW list this must give no orders, since the ones seeded there
// belong elsewhere.
const QString kOtherBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");
// "PLACED" at Model Town; only the status test moves it.
const QString kModelTownPlacedOrder = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000015");
// "READY" delivery order at Model Town; only the rider test moves it.
const QString kModelTownReadyOrder = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000017");
// "DISPATCHED" at Model Town, on its way with the seed's rider.
const QString kModelTownDispatchedOrder = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000018");
// Model Town's riders: on shift, and off shift.
const QString kOnShiftRider = QStringLiteral("5d6e7f80-9a1b-4c2d-8e3f-500000000004");
const QString kOffShiftRider = QStringLiteral("5d6e7f80-9a1b-4c2d-8e3f-500000000003");
// Short enough for one test to wait it out. In return, a test on the first process has to finish
// its authorised calls within 3 seconds of signing in, or sign in again.
constexpr int kTokenLifetimeSeconds = 3;

int statusOf(const AdminApiException &e)
{
    // An exception without a status becomes -1, which equals no HTTP status, so a comparison with
    // the expected code fails plainly.
    return e.statusCode().value_or(-1);
}

QString textAt(const bj::object &object, std::string_view key)
{
    // jsonread::field works on a value, so the object is copied into one that lives as long as
    // this call.
    const bj::value holder(object);
    return jsonread::text(jsonread::field(&holder, key));
}

// The real session with its real brand, branch and capability services; alarms, push and
// notifications stay quiet, as they have no part in what the back end serves.
class ScopeOnlyFanOut : public SessionFanOut
{
public:
    void resetAdvancedAnalyticsSession() override { }
    void resetNewOrderMonitor() override { }
    // These coroutines finish without waiting on anything, so a sign-in that awaits them goes
    // straight on. The answer is false whatever is passed in.
    QCoro::Task<bool> effectiveRingingEnabled(bool) override { co_return false; }
    QCoro::Task<void> setPushOrderAlertsEnabled(bool) override { co_return; }
    QCoro::Task<void> setAlarmEnabled(bool) override { co_return; }
    void refreshAlarmNow() override { }
    QCoro::Task<void> subscribePushToOrders(QString, QString) override { co_return; }
    QCoro::Task<void> unsubscribePush() override { co_return; }
    QCoro::Task<void> syncPushDeviceToken(QString) override { co_return; }
    void clearPushSessionBinding() override { }
    void resetMenuWarmup() override { }
    QCoro::Task<void> clearSavedMenuCatalogs() override { co_return; }
};

// Services keep the stores and the fan-out past this test's end: they live as long as the process.
MemoryPreferencesStore &testPreferences()
{
    static auto *store = new MemoryPreferencesStore;
    return *store;
}

MemorySecureStore &testSecrets()
{
    static auto *store = new MemorySecureStore;
    return *store;
}

ScopeOnlyFanOut &testFanOut()
{
    static auto *fanOut = new ScopeOnlyFanOut;
    return *fanOut;
}

} // namespace

// The demo back end as a separate program on a free port, driven through the console's own
// AdminApiService over real HTTP.
class DemoBackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test runs the private slots in the order they are declared here, whatever the order of
    // the definitions below. A slot ending in _data fills the rows for the slot of the same name,
    // which then runs once for each row.
    void signsIn_data();
    void signsIn();
    void expiredTokenIsRefreshedOnceAndLogoutEndsTheSession();
    void listsOrdersByStageAndWindow_data();
    void listsOrdersByStageAndWindow();
    void statusChangesStickAndArriveWithTheSessionHeaders();
    void unknownEndpointsAnswer404WithAMessage_data();
    void unknownEndpointsAnswer404WithAMessage();
    void newOrdersArriveAsPlacedInTheNextBranch();
    void paymentsAreOnesTheConsoleNamesWithAnOnlineProof();
    void receiptOrdersCarryOptionsChargesAndAMarketplaceOrder();
    void marketplaceOrdersAreListedAcceptedMovedAndGivenARider();
    void dispatcherWorksWithTheRidersOfItsBranch();
    void deliveryListsReadAsConsistentSnapshots();
    void ridersAreDeactivatedReactivatedAndSettleTheirCash();
    void aManagersBranchWriteKeepsTheRidersOtherBranches();
    // Last: they install the session, whose refresher then answers 401s.
    void sessionSignInLoadsItsScopeFromServedEndpoints();
    // Doesn't call useSessionBackend itself: it runs against whichever process m_baseUrl names by
    // then, which is the second one when the session test ran before it.
    void theMenuSyncsAndItemsMoveInBulk();
    void analyticsAnswersEveryView();
    void readyOrderGoesToARiderThenOnThroughDispatchAndDelivery();

private:
    void useSessionBackend();
    QList<bj::object> failedRequests();
    AdminAuthResponse signIn(const QString &user);
    QList<bj::object> loggedRequests();
    QUrl debugUrl(const char *path) const;

    // Serves every test before the session ones, so orders added and riders moved by one of them
    // are seen by the next.
    DemoBackendProcess m_backend;
    // Tokens that outlive the session's refresh margin, as a real back end issues them.
    DemoBackendProcess m_sessionBackend;
    // Address of the process in use. It changes when useSessionBackend starts the second process,
    // and ApiHandler's base URL has to change with it; otherwise debugUrl would read the request
    // log of one process while the API calls go to the other.
    QString m_baseUrl;
};

// Starts the program on a free port; empty when it did not come up, else its base URL.
QString startDemoBackend(DemoBackendProcess &process, int tokenLifetimeSeconds)
{
    // The new-order interval is 0 here because the tests compare exact order counts; extra orders
    // are asked for through the debug endpoint instead.
    const QString url = process.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                      {QStringLiteral("--token-lifetime"), QString::number(tokenLifetimeSeconds),
                                       QStringLiteral("--new-order-interval"), QStringLiteral("0")});
    // A process that has an address but whose banner lacks the manager's role or password counts
    // as not started, so callers only have to test for an empty string.
    if (!process.banner().contains("BRANCH_MANAGER") || !process.banner().contains("demo-manager"))
        return {};
    return url;
}

void DemoBackendTest::initTestCase()
{
    m_baseUrl = startDemoBackend(m_backend, kTokenLifetimeSeconds);
    QVERIFY2(!m_baseUrl.isEmpty(), "the demo back end did not start");
    // The console's own rule for base URLs must accept the address before it is put to use.
    QVERIFY(ApiHandler::baseUrlProblem(m_baseUrl).isEmpty());
    ApiHandler::setBaseUrlForTesting(QUrl(m_baseUrl));
    ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
    AdminApiService::instance().resetForTesting(); // no session refresher: 401s reach the test
}

void DemoBackendTest::cleanupTestCase()
{
    // The session and its fan-out are let go first and the address is cleared next. The processes
    // stop last, so the settings no longer point at them by then.
    AdminSession::instance().resetForTesting();
    AdminSession::instance().setFanOut(nullptr);
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    m_backend.stop();
    m_sessionBackend.stop();
}

// Relies on the seed's rule that the password is "demo-" followed by the user name, as in manager
// and demo-manager. A refused sign-in throws, so the calling test fails there.
AdminAuthResponse DemoBackendTest::signIn(const QString &user)
{
    StaffLoginRequest request{user, QStringLiteral("demo-") + user, std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request)));
}

QUrl DemoBackendTest::debugUrl(const char *path) const
{
    return QUrl(m_baseUrl + QLatin1String(path));
}

// Reads the request log of the process that m_baseUrl names, without a token. An answer other than
// 200 and a body without a list both give an empty result, so a test that loops over the entries
// should check first that there are some. Entries that are not objects are skipped, and the order
// of the log is kept.
QList<bj::object> DemoBackendTest::loggedRequests()
{
    const HttpResponse answer = runTask(ApiHandler().get(debugUrl("/__demo/requests"), HttpHeaders()));
    if (answer.statusCode != 200)
        return {};
    const std::optional<bj::value> parsed = parseJson(answer.bodyBytes);
    const bj::value *list = parsed ? jsonread::field(&*parsed, "requests") : nullptr;
    QList<bj::object> out;
    if (const bj::array *entries = jsonread::asArray(list)) {
        for (const bj::value &entry : *entries) {
            if (entry.is_object())
                out.append(entry.get_object());
        }
    }
    return out;
}

void DemoBackendTest::signsIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("role"); // empty: refused
    QTest::addColumn<QString>("primaryBranch");

    // The owner belongs to no single branch. The profile's branch is then absent, and the test
    // reads it as an empty string to match this column.
    QTest::newRow("owner") << "owner"
                           << "demo-owner"
                           << "TENANT_OWNER"
                           << "";
    // The user may be given as an e-mail address in mixed case and must lead to the same role and
    // branch as the manager's account.
    QTest::newRow("branch manager by e-mail, any case")
        << "Manager@Demo.Korvelin.Example"
        << "demo-manager"
        << "BRANCH_MANAGER" << kDemoGulberg;
    QTest::newRow("dispatcher") << "dispatcher"
                                << "demo-dispatcher"
                                << "DISPATCHER" << kDemoGulberg;
    QTest::newRow("rider") << "rider"
                           << "demo-rider"
                           << "RIDER" << kDemoGulberg;
    // The password is a valid one, but of another account, so this row shows that it is checked
    // against the user named.
    QTest::newRow("wrong password") << "manager"
                                    << "demo-owner"
                                    << ""
                                    << "";
    QTest::newRow("unknown user") << "nobody"
                                  << "demo-nobody"
                                  << ""
                                  << "";
}

void DemoBackendTest::signsIn()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, role);
    QFETCH(QString, primaryBranch);

    StaffLoginRequest request{user, password, std::nullopt};
    // Rows with no role must be refused. Both get the same message, so the answer doesn't tell an
    // unknown user from a wrong password.
    if (role.isEmpty()) {
        try {
            runTask(AdminApiService::instance().login(std::move(request)));
            QFAIL("signed in with wrong credentials");
        } catch (const AdminApiException &e) {
            QCOMPARE(statusOf(e), 401);
            QCOMPARE(e.message(), QStringLiteral("Invalid user name or password."));
        }
        return;
    }
    // A successful row is checked in two steps: the raw token fields first, then the profile that
    // the console builds from the tenant in the token and the user object.
    const AdminAuthResponse auth = runTask(AdminApiService::instance().login(std::move(request)));
    QVERIFY(!auth.refreshToken.isEmpty());
    QCOMPARE(auth.expiresIn, qint64(kTokenLifetimeSeconds));
    // The console reads the tenant from the token's claim and the profile from the user object.
    QCOMPARE(auth.tokenTenantId, kDemoTenant);
    const AdminProfile profile = AdminProfile::fromApiUser(auth.tokenTenantId, auth.user);
    QCOMPARE(adminRoleApiText(profile.role()), role);
    QCOMPARE(profile.branchId().value_or(QString()), primaryBranch);
    QCOMPARE(profile.restaurantName(), QStringLiteral("Korvelin Demo Foods"));
}

void DemoBackendTest::expiredTokenIsRefreshedOnceAndLogoutEndsTheSession()
{
    AdminApiService &api = AdminApiService::instance();
    const AdminAuthResponse first = signIn(QStringLiteral("manager"));
    QCOMPARE(runTask(api.fetchAccessibleBranches(first.accessToken)).size(), 2);

    // Waits 3 × 1000 + 200 = 3200 ms. The token was issued before the wait began, so it is past
    // its 3 seconds by then.
    QTest::qWait(kTokenLifetimeSeconds * 1000 + 200);
    try {
        runTask(api.fetchAccessibleBranches(first.accessToken));
        QFAIL("an expired access token was accepted");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 401);
        QCOMPARE(e.message(), QStringLiteral("The access token has expired."));
    }

    // The refresh token has to outlive the access token. The refresh is called by hand, because
    // initTestCase left the service without a refresher that would have hidden the 401 above.
    const AdminAuthResponse second = runTask(api.refresh(first.refreshToken));
    // Both tokens are replaced, so a client has to store the new refresh token as well as the new
    // access token.
    QVERIFY(second.accessToken != first.accessToken);
    QVERIFY(second.refreshToken != first.refreshToken);
    QCOMPARE(second.tokenTenantId, kDemoTenant);
    QCOMPARE(runTask(api.fetchAccessibleBranches(second.accessToken)).size(), 2);

    // A refresh token works once.
    try {
        runTask(api.refresh(first.refreshToken));
        QFAIL("a used refresh token was accepted again");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 401);
    }

    // Only the refresh token is handed over, yet the access token of the same session has to stop
    // working too.
    runTaskVoid(api.logout(second.refreshToken));
    try {
        // This has to run while the second access token is younger than 3 seconds; later on its
        // age alone would explain the 401.
        runTask(api.fetchAccessibleBranches(second.accessToken));
        QFAIL("an access token outlived its sign-out");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 401);
    }
    try {
        runTask(api.refresh(second.refreshToken));
        QFAIL("a refresh token outlived its sign-out");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 401);
    }
}

void DemoBackendTest::listsOrdersByStageAndWindow_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("window");
    // Minutes since the seed's orders of that stage were placed, "|"-separated.
    QTest::addColumn<QString>("ages");
    QTest::addColumn<int>("refusal"); // 0: listed

    // Shared by the three delivered rows; the window decides how many count. ALL gives all 13.
    // WEEK allows 7 × 1440 = 10080 minutes, which leaves out 14400, 16029, 22457, 42098 and 48703
    // and gives 8. DAY depends on the time at which the test runs.
    const QString delivered = QStringLiteral("75|120|4320|14400|248|247|3454|5206|6506|16029|22457|42098|48703");
    // The exact count of three holds only while nothing has been added to Gulberg. The test for
    // new orders puts one there, so this one has to run before it.
    QTest::newRow("new: placed and accepted") << "manager" << kDemoGulberg << ""
                                              << "NEW"
                                              << "ALL"
                                              << "2|6|11" << 0;
    QTest::newRow("preparing") << "manager" << kDemoGulberg << ""
                               << "PREPARING"
                               << "ALL"
                               << "18|22" << 0;
    QTest::newRow("ready") << "manager" << kDemoGulberg << ""
                           << "READY"
                           << "ALL"
                           << "31|35" << 0;
    QTest::newRow("dispatched") << "dispatcher" << kDemoGulberg << ""
                                << "DISPATCHED"
                                << "ALL"
                                << "44" << 0;
    QTest::newRow("delivered today") << "manager" << kDemoGulberg << ""
                                     << "DELIVERED"
                                     << "DAY" << delivered << 0;
    QTest::newRow("delivered this week") << "manager" << kDemoGulberg << ""
                                         << "DELIVERED"
                                         << "WEEK" << delivered << 0;
    QTest::newRow("delivered ever") << "owner" << kDemoGulberg << ""
                                    << "DELIVERED"
                                    << "ALL" << delivered << 0;
    QTest::newRow("cancelled and rejected") << "manager" << kDemoGulberg << ""
                                            << "CANCELLED"
                                            << "ALL"
                                            << "95|2880|1790|12449|28399" << 0;
    // No ages and no refusal: a filter that matches nothing gives an empty list, not an error.
    QTest::newRow("another brand's orders") << "manager" << kDemoGulberg << kOtherBrand << "NEW"
                                            << "ALL"
                                            << "" << 0;
    // The branch exists, but the dispatcher isn't assigned to it, so the answer is 403 and not an
    // empty list.
    QTest::newRow("a branch the user may not see") << "dispatcher" << kDemoModelTown << ""
                                                   << "NEW"
                                                   << "ALL"
                                                   << "" << 403;
    QTest::newRow("unknown stage") << "manager" << kDemoGulberg << ""
                                   << "LATER"
                                   << "ALL"
                                   << "" << 400;
}

void DemoBackendTest::listsOrdersByStageAndWindow()
{
    QFETCH(QString, user);
    QFETCH(QString, branch);
    QFETCH(QString, brand);
    QFETCH(QString, bucket);
    QFETCH(QString, window);
    QFETCH(QString, ages);
    QFETCH(int, refusal);

    // Each row signs in for itself, since a token from an earlier row could have passed its 3
    // seconds.
    const AdminAuthResponse auth = signIn(user);
    AdminApiService::AdminOrdersQuery query;
    query.branchId = branch;
    // The filter stays unset for rows without a brand; the brand column is empty there and is not
    // meant as a value to search for.
    if (!brand.isEmpty())
        query.brandId = brand;
    query.bucket = bucket;
    query.timeFilter = window;
    // Far above the longest list expected here, 13 orders, so a single page holds everything and
    // its size can be compared directly.
    query.pageSize = 200;
    QList<bj::object> orders;
    // One column covers both outcomes. An answer is right only when the refusal is 0; an exception
    // is right only when its status equals the column, and a row that expects 0 fails on any
    // exception.
    try {
        orders = runTask(AdminApiService::instance().fetchAdminOrders(auth.accessToken, query));
        QCOMPARE(refusal, 0);
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), refusal);
        return;
    }

    // The day is the tenant's (Asia/Karachi); the week is the last seven days.
    const QTimeZone zone("Asia/Karachi");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int expected = 0;
    for (const QString &age : ages.split(u'|', Qt::SkipEmptyParts)) {
        const qint64 minutes = age.toLongLong();
        const QDateTime placed = now.addSecs(-60 * minutes);
        // DAY compares calendar dates in Karachi, not a span of 24 hours. At 00:50 there, an order
        // placed 75 minutes ago dates from 23:35 the day before and isn't counted. For WEEK the
        // nearest ages are 6506 and 14400 minutes, far enough from the limit of 10080 that the
        // seconds the test takes don't matter.
        if (window == u"ALL" || (window == u"WEEK" && minutes <= 7 * 1440)
            || (window == u"DAY" && placed.toTimeZone(zone).date() == now.toTimeZone(zone).date()))
            ++expected;
    }
    QCOMPARE(orders.size(), expected);
    for (const bj::object &order : std::as_const(orders)) {
        QCOMPARE(textAt(order, "branchId"), branch);
        // Every listed order sits in the requested stage by the console's own reading.
        const std::optional<AdminOrderBucket> stage = bucketForStatus(textAt(order, "status"));
        QVERIFY(stage);
        QCOMPARE(apiValue(*stage), bucket);
        QVERIFY(!textAt(order, "orderNumber").isEmpty());
        QCOMPARE(OrderService::orderTotal(order) > 0, true);
    }
}

void DemoBackendTest::statusChangesStickAndArriveWithTheSessionHeaders()
{
    AdminApiService &api = AdminApiService::instance();
    const AdminAuthResponse auth = signIn(QStringLiteral("manager"));
    const QString id = kModelTownPlacedOrder;

    // A step to send, the status it must lead to and the board stage that must then list the
    // order. The stage isn't the status: an ACCEPTED order still belongs to NEW.
    struct Move {
        const char *action;
        const char *status;
        const char *bucket;
    };
    // The steps build on each other from PLACED to READY, so they can't be swapped or run on an
    // order in another state.
    const Move moves[] = {{"ACCEPT", "ACCEPTED", "NEW"},
                          {"START_COOKING", "PREPARING", "PREPARING"},
                          {"MARK_READY", "READY", "READY"}};
    // Each step is read back in three ways: the answer to the change, the order's details and the
    // stage's list. An answer that wasn't stored would pass the first check alone.
    for (const Move &move : moves) {
        const bj::object answer = runTask(api.updateAdminOrderStatus(auth.accessToken, id, QString::fromLatin1(move.action)));
        QCOMPARE(textAt(answer, "status"), QString::fromLatin1(move.status));
        const bj::object details = runTask(api.fetchAdminOrderDetails(auth.accessToken, id));
        QCOMPARE(textAt(details, "status"), QString::fromLatin1(move.status));

        AdminApiService::AdminOrdersQuery query;
        query.branchId = kDemoModelTown;
        query.bucket = QString::fromLatin1(move.bucket);
        query.timeFilter = QStringLiteral("ALL");
        query.pageSize = 200;
        const QList<bj::object> listed = runTask(api.fetchAdminOrders(auth.accessToken, query));
        QVERIFY2(std::any_of(listed.cbegin(), listed.cend(), [&id](const bj::object &o) { return textAt(o, "id") == id; }),
                 move.bucket);
    }

    // A step that does not follow the current stage is refused and changes nothing.
    try {
        runTask(api.updateAdminOrderStatus(auth.accessToken, id, QStringLiteral("ACCEPT")));
        QFAIL("accepted an order that is ready");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 409);
    }
    // The reason goes out with spaces around it and is stored as "Out of stock". An order that is
    // already READY can still be cancelled.
    const bj::object cancelled = runTask(
        api.updateAdminOrderStatus(auth.accessToken, id, QStringLiteral("CANCEL"), QStringLiteral("  Out of stock ")));
    QCOMPARE(textAt(cancelled, "status"), QStringLiteral("CANCELLED"));
    const bj::object details = runTask(api.fetchAdminOrderDetails(auth.accessToken, id));
    QCOMPARE(textAt(details, "status"), QStringLiteral("CANCELLED"));
    QCOMPARE(textAt(details, "cancelReason"), QStringLiteral("Out of stock"));

    // The back end's log shows each change as sent, with the session's headers.
    const QByteArray statusPath = "/api/v1/admin/orders/" + id.toLatin1() + "/status";
    QStringList actions;
    QList<qint64> statuses;
    // The log also holds other requests, among them those of earlier tests. Method and path pick
    // out the changes of this one order, which no other test here moves.
    for (const bj::object &entry : loggedRequests()) {
        if (textAt(entry, "method") != u"PUT" || textAt(entry, "path") != QLatin1String(statusPath))
            continue;
        // Header names are lower-cased because their case carries no meaning in HTTP, so the
        // look-ups below don't depend on how the client wrote them.
        QMap<QString, QString> headers;
        const bj::value holder(entry);
        for (const bj::value &header : *jsonread::asArray(jsonread::field(&holder, "headers"))) {
            headers.insert(textAt(header.get_object(), "name").toLower(), textAt(header.get_object(), "value"));
        }
        QCOMPARE(headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer ") + auth.accessToken);
        QCOMPARE(headers.value(QStringLiteral("x-tenantid")), kDemoTenant);
        QVERIFY(headers.value(QStringLiteral("content-type")).startsWith(QLatin1String("application/json")));
        const std::optional<bj::value> body = parseJson(textAt(entry, "body").toUtf8());
        QVERIFY(body && body->is_object());
        actions.append(textAt(body->get_object(), "action"));
        statuses.append(entry.at("status").to_number<qint64>());
    }
    // Five entries in the order sent. The refused second ACCEPT is logged as well, with its 409 in
    // fourth place.
    QCOMPARE(actions, QStringList({"ACCEPT", "START_COOKING", "MARK_READY", "ACCEPT", "CANCEL"}));
    QCOMPARE(statuses, QList<qint64>({200, 200, 200, 409, 200}));
}

void DemoBackendTest::unknownEndpointsAnswer404WithAMessage_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown path") << "GET"
                                  << "/api/v1/admin/no-such-endpoint"
                                  << "No endpoint GET /api/v1/admin/no-such-endpoint.";
    // The path exists for other methods, yet the answer is 404 with the same wording as for an
    // unknown path, not 405.
    QTest::newRow("known path, other method") << "DELETE"
                                              << "/api/v1/menu/brands"
                                              << "No endpoint DELETE /api/v1/menu/brands.";
    // Here the endpoint exists and the id is well formed but names no order, so the message comes
    // from the order look-up.
    QTest::newRow("unknown order") << "GET"
                                   << "/api/v1/admin/orders/4b1d0c2e-5a6f-4e7d-8c9b-0a1b2c3d4e5f"
                                   << "Order not found.";
}

void DemoBackendTest::unknownEndpointsAnswer404WithAMessage()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, message);

    const AdminAuthResponse auth = signIn(QStringLiteral("owner"));
    // A hand-built request lets a row name a method and path for which AdminApiService needs no
    // function, while still sending the token. The owner's role is used so that a missing right
    // doesn't answer in place of the 404.
    AuthenticatedJsonRequest request;
    request.accessToken = auth.accessToken;
    request.method = method;
    request.path = ApiPath(QByteArrayView(path.toLatin1()));
    try {
        runTask(AdminApiService::instance().sendAuthenticatedJson(std::move(request)));
        QFAIL("an unknown endpoint answered");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 404);
        QCOMPARE(e.message(), message);
    }
}

void DemoBackendTest::newOrdersArriveAsPlacedInTheNextBranch()
{
    // The timer's new orders come from the same place; the debug endpoint adds one at once.
    const HttpResponse added = runTask(ApiHandler().request(QStringLiteral("POST"), debugUrl("/__demo/orders"), HttpHeaders()));
    // The debug endpoint takes no token, which is why the request goes out with empty headers and
    // comes before the sign-in.
    QCOMPARE(added.statusCode, 201);
    const std::optional<bj::value> answer = parseJson(added.bodyBytes);
    QVERIFY(answer && answer->is_object());
    const QString id = textAt(answer->get_object(), "id");

    AdminApiService &api = AdminApiService::instance();
    const AdminAuthResponse auth = signIn(QStringLiteral("manager"));
    const bj::object order = runTask(api.fetchAdminOrderDetails(auth.accessToken, id));
    QCOMPARE(textAt(order, "status"), QStringLiteral("PLACED"));
    // True only for the first order added to this process, as the cycle moves on with each one. A
    // test that adds orders before this one would change the branch.
    QCOMPARE(textAt(order, "branchId"), kDemoGulberg); // first of the seed's branch cycle
    QVERIFY(OrderService::orderTotal(order) > 0);

    AdminApiService::AdminOrdersQuery query;
    query.branchId = kDemoGulberg;
    query.bucket = QStringLiteral("NEW");
    query.timeFilter = QStringLiteral("ALL");
    query.pageSize = 200;
    const QList<bj::object> listed = runTask(api.fetchAdminOrders(auth.accessToken, query));
    QVERIFY(!listed.isEmpty());
    QCOMPARE(textAt(listed.first(), "id"), id); // newest first
}

// Every order's payment reads as the board names it, and one waiting order paid online carries
// a proof image the payment review can show.
void DemoBackendTest::paymentsAreOnesTheConsoleNamesWithAnOnlineProof()
{
    // Two more orders join the seeded ones, so generated orders go through the payment checks too.
    // When the whole class runs, they are the second and third to be added.
    runTask(ApiHandler().request(QStringLiteral("POST"), debugUrl("/__demo/orders"), HttpHeaders()));
    runTask(ApiHandler().request(QStringLiteral("POST"), debugUrl("/__demo/orders"), HttpHeaders()));
    AdminApiService &api = AdminApiService::instance();
    const AdminAuthResponse auth = signIn(QStringLiteral("owner"));
    const QStringList labels{QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("Online Payment")};
    QString proof;
    // The owner reads all three branches. No stage is set in the query, so the loop picks out the
    // PLACED orders itself.
    for (const QString &branch : {kDemoGulberg, kDemoModelTown, kDemoClifton}) {
        AdminApiService::AdminOrdersQuery query;
        query.branchId = branch;
        query.timeFilter = QStringLiteral("ALL");
        query.pageSize = 200;
        for (const bj::object &order : runTask(api.fetchAdminOrders(auth.accessToken, query))) {
            const QString method = textAt(order, "paymentMethod");
            QVERIFY2(labels.contains(LiveOrderMaps::paymentMethodLabel(method)), qPrintable(method));
            // Each match replaces the one before, so the image fetched below is that of the last
            // waiting online order found.
            if (LiveOrderMaps::isOnlinePaymentMethod(method) && textAt(order, "status") == u"PLACED")
                proof = LiveOrderMaps::paymentScreenshotUrl(order);
        }
    }
    QVERIFY(!proof.isEmpty());
    // Fetched as the review fetches it: no credentials.
    const HttpResponse image = runTask(ApiHandler().get(QUrl(proof), HttpHeaders()));
    QCOMPARE(image.statusCode, 200);
    // A 200 alone could carry any body; decoding it proves that the review would have a picture to
    // show.
    QVERIFY(!QImage::fromData(image.bodyBytes).isNull());
}

// The seed orders that receipts are tried with read as the receipts read them, and the
// marketplace order behind two of them is whole for the owner only.
void DemoBackendTest::receiptOrdersCarryOptionsChargesAndAMarketplaceOrder()
{
    AdminApiService &api = AdminApiService::instance();
    const AdminAuthResponse owner = signIn(QStringLiteral("owner"));
    const bj::object order = runTask(api.fetchAdminOrderDetails(owner.accessToken, QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000003")));
    const OrderReceiptData receipt = OrderReceiptService::fromOrder(order, {});
    QCOMPARE(receipt.items.size(), 3);
    // Each kind of selection takes a line of its own, and an extra ordered twice is written once
    // with its quantity, as in "Raita x2".
    QCOMPARE(receipt.items[0].selections, QStringLiteral("Size: Family\nAdd-ons: Raita x2, Salad\nNote: Less spicy"));
    QCOMPARE(receipt.items[1].discountPercent, 10);
    QCOMPARE(receipt.phone, QStringLiteral("+92 321 4000003"));
    QVERIFY(!receipt.notes.isEmpty());
    QStringList rows;
    for (const BillSummaryRow &row : receipt.billRows)
        rows << OrderReceiptService::billRowAmount(row);
    // Checked before the total, which reads the rows at index 0, 1 and 2.
    QCOMPARE(rows.size(), 3);
    // The first two rows are charges and are added; the third is taken off. Its amount is held as
    // a positive number, so the sign comes from its place in this sum.
    QCOMPARE(receipt.total, receipt.subtotal + receipt.deliveryFee - receipt.discount + receipt.billRows[0].amount + receipt.billRows[1].amount - receipt.billRows[2].amount);

    // One of the branch orders that make up a marketplace order. It is reached from the member to
    // the whole, and the whole must lead back to the same order id and number.
    const bj::object member = runTask(api.fetchAdminOrderDetails(owner.accessToken, QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000022")));
    const QString marketplaceId = textAt(member, "marketplaceOrderId");
    QVERIFY(!marketplaceId.isEmpty());
    const AdminMarketplaceOrder whole = AdminMarketplaceOrder::fromMap(runTask(api.fetchMarketplaceOrder(owner.accessToken, marketplaceId)));
    QCOMPARE(whole.scope, QStringLiteral("TENANT"));
    QCOMPARE(whole.brands.size(), 2);
    QCOMPARE(whole.brands[1].fulfillments.first().orderId, textAt(member, "id"));
    QCOMPARE(whole.brands[1].fulfillments.first().orderNumber, 1022);

    const AdminAuthResponse manager = signIn(QStringLiteral("manager"));
    // The same id read by the manager gives another view of the order: the scope is ASSIGNED and
    // only one of the two brands is left.
    const AdminMarketplaceOrder part = AdminMarketplaceOrder::fromMap(runTask(api.fetchMarketplaceOrder(manager.accessToken, marketplaceId)));
    QCOMPARE(part.scope, QStringLiteral("ASSIGNED"));
    QCOMPARE(part.brands.size(), 1);
}

// The marketplace orders as the monitor reads them: pages newest first with the branch options
// merged in, the owner's whole orders and a manager's part, acceptance on the brands' behalf,
// the whole-order steps and the one rider of an order.
void DemoBackendTest::marketplaceOrdersAreListedAcceptedMovedAndGivenARider()
{
    // Merging fifty-five orders' lines takes longer than the shared back end's 3 s tokens live on a
    // slow (sanitizer) build, so this walk has a back end of its own.
    DemoBackendProcess ownBackend;
    // Tokens of 900 seconds last for the whole walk, so one sign-in for each user is enough. The
    // first process and its orders aren't touched by the writes below.
    const QString ownUrl = startDemoBackend(ownBackend, 900);
    QVERIFY2(!ownUrl.isEmpty(), "the demo back end did not start");
    ApiHandler::setBaseUrlForTesting(QUrl(ownUrl));
    // Puts the shared address back on every way out, including the early return of a failed check.
    // It is declared after the process, so it runs before the process object is destroyed.
    // m_baseUrl isn't changed here, so debugUrl would still reach the shared process.
    const auto sharedBackendAgain = qScopeGuard([this] { ApiHandler::setBaseUrlForTesting(QUrl(m_baseUrl)); });
    AdminApiService &api = AdminApiService::instance();
    const AdminAuthResponse owner = signIn(QStringLiteral("owner"));
    const AdminAuthResponse manager = signIn(QStringLiteral("manager"));
    // The lookup keeps its own copy of the token and fetches the service anew on each call, so the
    // loader's tasks don't depend on this function's variables.
    const MarketplaceBranchOrderLookup lookup = [token = owner.accessToken](QString id) {
        return AdminApiService::instance().fetchAdminOrderDetails(token, std::move(id));
    };

    QList<AdminMarketplaceOrder> all;
    for (int page = 0; page < 3; ++page) {
        const bj::object answer = runTask(api.fetchMarketplaceOrders(owner.accessToken, std::nullopt, page, std::nullopt));
        QList<bj::object> content;
        for (const bj::value &order : answer.at("content").as_array())
            content.append(order.as_object());
        // A copy of the page in which only the content is replaced, so the page totals checked
        // below are still the back end's own. The branch orders' details have to be merged in
        // before the page is parsed, because the model is built from the merged content.
        bj::object merged = answer;
        bj::array list;
        for (const bj::object &order : runTask(loadMarketplaceOrdersItemDetails(content, lookup)))
            list.push_back(order);
        merged["content"] = std::move(list);
        const AdminMarketplaceOrderPage read = AdminMarketplaceOrderPage::fromMap(merged);
        QCOMPARE(read.totalElements, 55);
        QCOMPARE(read.totalPages, 3);
        all.append(read.orders);
    }
    QCOMPARE(all.size(), 55);
    // Set once one line in the 55 orders has options. Many lines have none, so it isn't asked of
    // each of them.
    bool optionsArrived = false;
    QSet<QString> titles;
    // Every bill adds up, the whole order's and each brand's are the sums of their parts, and a
    // branch order shows the number and total the board shows for it. Cards are titled by the
    // start of the order's id, so no two orders share it.
    const auto addsUp = [](const MarketplaceMonitoringBill &bill) {
        // Compared without tolerance, so the parts of a bill have to give its total exactly.
        return bill.subtotal + bill.deliveryFee - bill.discount == bill.total;
    };
    for (qsizetype i = 0; i < all.size(); ++i) {
        QCOMPARE(all[i].scope, QStringLiteral("TENANT"));
        // The test for the first index comes first, so no element before the start is read. Equal
        // times are allowed.
        QVERIFY(i == 0 || all[i - 1].createdAt >= all[i].createdAt);
        // Eight characters are the first group of the id. The set drops repeats, so its size
        // equals the number of orders only when no two share a title.
        titles.insert(all[i].id.left(8));
        QVERIFY2(addsUp(all[i].bill), qPrintable(all[i].id));
        // The sums are built from the bottom up. Line totals must give a branch order's subtotal,
        // before delivery fee and discount; the totals of branch orders must give the brand's
        // total, and those of the brands the total of the whole order.
        double ordered = 0;
        for (const MarketplaceMonitoringBrand &brand : all[i].brands) {
            QVERIFY2(addsUp(brand.bill), qPrintable(all[i].id));
            double branded = 0;
            for (const MarketplaceMonitoringFulfillment &f : brand.fulfillments) {
                QVERIFY2(addsUp(f.bill), qPrintable(f.orderId));
                branded += f.bill.total;
                double lines = 0;
                for (const MarketplaceMonitoringItem &item : f.items) {
                    optionsArrived = optionsArrived || !item.selections.isEmpty();
                    lines += item.lineTotal;
                }
                QCOMPARE(lines, f.bill.subtotal);
                // Only the newest three orders are compared with the board's own record, as each
                // branch order costs another request.
                if (i < 3) {
                    const bj::object branchOrder = runTask(lookup(f.orderId));
                    QCOMPARE(textAt(branchOrder, "orderNumber"), QString::number(f.orderNumber));
                    QCOMPARE(branchOrder.at("total").to_number<double>(), f.bill.total);
                    QCOMPARE(textAt(branchOrder, "status"), f.status);
                }
            }
            QCOMPARE(branded, brand.bill.total);
            ordered += branded;
        }
        QCOMPARE(ordered, all[i].bill.total);
    }
    QCOMPARE(titles.size(), all.size());
    QVERIFY(optionsArrived);
    QVERIFY(all.constLast().createdAt < QDateTime::currentDateTimeUtc().addDays(-50));
    // A day's window holds only that day's orders.
    const auto since = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now() - std::chrono::hours(24));
    const bj::object today = runTask(api.fetchMarketplaceOrders(owner.accessToken, since, 0, std::nullopt));
    // More than 10 and fewer than 20 of the 55 orders fall within 24 hours, so a window that was
    // ignored would fail here.
    QVERIFY(today.at("totalElements").as_int64() >= 11 && today.at("totalElements").as_int64() < 20);

    // The manager of one brand sees the mixed orders as their own part.
    const bj::object managed = runTask(api.fetchMarketplaceOrders(manager.accessToken, std::nullopt, 0, std::nullopt));
    const AdminMarketplaceOrder part = AdminMarketplaceOrder::fromMap(managed.at("content").as_array().at(0).as_object());
    QCOMPARE(part.scope, QStringLiteral("ASSIGNED"));
    QCOMPARE(part.brands.size(), 1);

    // Accepting the waiting pickups on the brands' behalf; nothing waits the second time.
    const AdminMarketplaceOrder waiting = *std::find_if(all.cbegin(), all.cend(), [](const AdminMarketplaceOrder &o) {
        // Takes the first order that still waits for a brand. It must have two brands, because the
        // manager's refusal below needs an order of which the manager has only a part.
        return !o.pendingBrands().isEmpty() && o.brands.size() == 2;
    });
    QStringList brandIds;
    for (const MarketplaceMonitoringBrand &brand : waiting.pendingBrands())
        brandIds << brand.brandId;
    bj::object answer = runTask(api.acceptMarketplaceBrands(owner.accessToken, brandIds, waiting.id));
    // The order inside the answer gets its branch details in the same way as the list did, before
    // the model reads it.
    answer["order"] = runTask(loadMarketplaceItemDetails(answer.at("order").as_object(), lookup));
    const MarketplaceBrandAcceptance accepted = MarketplaceBrandAcceptance::fromMap(answer);
    QCOMPARE(accepted.newlyAcceptedBrandIds, brandIds);
    QVERIFY(accepted.order.pendingBrands().isEmpty());
    // The acceptance has to reach the branch order itself, which the restaurant's board shows, and
    // not only the marketplace view of it.
    const QString pickup = waiting.pendingBrands().first().fulfillments.first().orderId;
    QCOMPARE(textAt(runTask(api.fetchAdminOrderDetails(owner.accessToken, pickup)), "status"), QStringLiteral("ACCEPTED"));
    // With nothing left to accept, the answer is a 409 and not an acceptance with an empty list.
    try {
        runTask(api.acceptMarketplaceBrands(owner.accessToken, brandIds, waiting.id));
        QFAIL("accepted twice");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 409);
    }
    try {
        // The brand has been accepted by now, which alone would give the 409 seen above. The 403
        // shows that the manager's right to act is checked before the state of the order.
        runTask(api.acceptMarketplaceBrands(manager.accessToken, {brandIds.first()}, waiting.id));
        QFAIL("a manager of part of the order accepted for it");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 403);
    }

    // The whole order moves on only when that step is due.
    const AdminMarketplaceOrder ready = *std::find_if(all.cbegin(), all.cend(), [](const AdminMarketplaceOrder &o) {
        // Searches the orders as they were read at the start. The acceptance above isn't reflected
        // in them, so this must be an order that was already due for dispatch then.
        return o.nextDeliveryAction() == QStringLiteral("DISPATCH");
    });
    QVERIFY(ready.nextDeliveryAction());
    const AdminMarketplaceOrder dispatched
        = AdminMarketplaceOrder::fromMap(runTask(loadMarketplaceItemDetails(
            runTask(api.updateMarketplaceOrderStatus(owner.accessToken, ready.id, QStringLiteral("DISPATCH"))), lookup)));
    // One DISPATCH leaves the delivery as the next step, which is why sending the same step again
    // below is refused with 409.
    QCOMPARE(dispatched.nextDeliveryAction().value_or(QString()), QStringLiteral("MARK_DELIVERED"));
    try {
        runTask(api.updateMarketplaceOrderStatus(owner.accessToken, ready.id, QStringLiteral("DISPATCH")));
        QFAIL("dispatched twice");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 409);
    }

    // One rider for the whole order.
    QVERIFY(!runTask(api.fetchMarketplaceDeliveryAssignment(owner.accessToken, ready.id)));
    const QList<bj::object> riders = runTask(api.fetchMarketplaceEligibleRiders(owner.accessToken, ready.id));
    QVERIFY(!riders.isEmpty());
    const MarketplaceEligibleRider rider = MarketplaceEligibleRider::fromMap(riders.first());
    const MarketplaceDeliveryAssignment given = MarketplaceDeliveryAssignment::fromMap(
        runTask(api.assignMarketplaceDelivery(owner.accessToken, ready.id, rider.id, QStringLiteral(" Gate 2 "))));
    QCOMPARE(given.riderId, rider.id);
    // The order was dispatched before it had a rider. The new assignment therefore reads ASSIGNED
    // while its delivery has already started.
    QCOMPARE(given.displayStatus(), QStringLiteral("ASSIGNED"));
    QVERIFY(given.hasStartedDelivery());
    QCOMPARE(given.note.value_or(QString()), QStringLiteral("Gate 2"));
    const std::optional<bj::object> held = runTask(api.fetchMarketplaceDeliveryAssignment(owner.accessToken, ready.id));
    QVERIFY(held && MarketplaceDeliveryAssignment::fromMap(*held).isActive);
    // Reads the first rider of the list again, so it depends on the assignment not changing the
    // order of the list.
    QCOMPARE(MarketplaceEligibleRider::fromMap(runTask(api.fetchMarketplaceEligibleRiders(owner.accessToken, ready.id)).first())
                 .activeMarketplaceOrderCount,
             1);
    const MarketplaceDeliveryAssignment withdrawn = MarketplaceDeliveryAssignment::fromMap(
        runTask(api.unassignMarketplaceDelivery(owner.accessToken, ready.id, QStringLiteral("Rider unwell"))));
    // Withdrawing returns the assignment as inactive; after that the order has none at all, the
    // same answer as before a rider was given.
    QVERIFY(!withdrawn.isActive);
    QVERIFY(!runTask(api.fetchMarketplaceDeliveryAssignment(owner.accessToken, ready.id)));
}

// A dispatcher hands out deliveries: it sees the riders of its own branch and who may take an
// order there, as a branch manager does; another branch's riders stay out of its reach.
void DemoBackendTest::dispatcherWorksWithTheRidersOfItsBranch()
{
    AdminApiService &api = AdminApiService::instance();
    const AdminAuthResponse auth = signIn(QStringLiteral("dispatcher"));
    const AdminDataPage riders = runTask(api.listRidersPage(auth.accessToken, true, kDemoGulberg, 0, 20));
    QVERIFY(!riders.items.isEmpty());
    // No order is named, so the question is who could take a delivery in the branch at large. The
    // list can also hold riders who are not eligible, hence the look at each one's flag.
    const QList<bj::object> eligible = runTask(api.eligibleDeliveryRiders(auth.accessToken, kDemoGulberg, QString()));
    QVERIFY(std::any_of(eligible.cbegin(), eligible.cend(),
                        [](const bj::object &rider) { return textAt(rider, "eligible") == u"true"; }));
    try {
        runTask(api.listRidersPage(auth.accessToken, true, kDemoModelTown, 0, 20));
        QFAIL("another branch's riders were listed");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 403);
    }
}

void DemoBackendTest::deliveryListsReadAsConsistentSnapshots()
{
    AdminApiService &api = AdminApiService::instance();
    const QString token = signIn(QStringLiteral("owner")).accessToken;
    // Builds a reader for one view and page size that takes only the page number, the form in
    // which the snapshots ask for their pages. The token and view are copied into it, so it stays
    // usable after the loop variable has moved on. No branch is set: the owner reads the queue of
    // the whole tenant.
    const auto queueReader = [&api, token](QString view, int size) {
        return [&api, token, view, size](int page) {
            AdminApiService::DeliveryQueueQuery query;
            query.page = page;
            query.pageSize = size;
            query.view = view;
            return api.deliveryQueuePage(token, query);
        };
    };
    // Every view of the tenant's queue reads page by page without tearing; weeks of finished
    // deliveries fill several pages.
    qsizetype completed = 0;
    for (const QString &view : {QStringLiteral("UNASSIGNED"), QStringLiteral("ASSIGNED"), QStringLiteral("COMPLETED"),
                                QStringLiteral("CANCELLED")}) {
        const DeliveryQueueSnapshot snapshot
            = runTask(DeliveryQueueSnapshot::load([] { return true; }, queueReader(view, 20)));
        QVERIFY2(!snapshot.orders().isEmpty(), qPrintable(view));
        if (view == u"COMPLETED")
            completed = snapshot.orders().size();
    }
    // More orders than one page of 20 holds, so the load must have joined at least two pages.
    QVERIFY(completed > 20);

    const DeliveryOverviewSnapshot::PageReader riders = [&api, token](int page) {
        return api.listRidersPage(token, true, QString(), page, 100);
    };
    // Only cash still owed is read, over the full range of dates, as it is what the overview sums
    // up as pending.
    const DeliveryOverviewSnapshot::PageReader cash = [&api, token](int page) {
        AdminApiService::CashCollectionsQuery query;
        query.page = page;
        query.pageSize = 100;
        query.range = QStringLiteral("ALL");
        query.status = QStringLiteral("PENDING");
        return api.cashCollectionsPage(token, query);
    };
    const DeliveryOverviewSnapshot overview
        = runTask(DeliveryOverviewSnapshot::load(queueReader(QStringLiteral("ASSIGNED"), 100), cash, riders));
    QVERIFY(overview.pendingCodMinor() > 0);
    QVERIFY(!overview.activeAssignmentsByRider().isEmpty());
    const QList<bj::object> live = runTask(api.liveRiderMap(token, kDemoGulberg));
    QVERIFY(!live.isEmpty());
    const QList<bj::object> merged = overview.withLiveLocations(live);
    // Position and workload come from different sources, the live map and the queue. A single row
    // that has both proves that they were joined on the same rider. The key is tested before the
    // count is read.
    QVERIFY(std::any_of(merged.cbegin(), merged.cend(), [](const bj::object &row) {
        return row.contains("latitude") && row.at("activeAssignmentCount").as_int64() > 0;
    }));
    const AdminDataPage stats = runTask(api.riderStatsListPage(token, kDemoGulberg, 0));
    QVERIFY(!stats.items.isEmpty());
    AdminApiService::CashCollectionsQuery settledQuery;
    settledQuery.range = QStringLiteral("ALL");
    settledQuery.status = QStringLiteral("SETTLED");
    const AdminDataPage settled = runTask(api.cashCollectionsPage(token, settledQuery));
    QVERIFY(settled.totalElements > 0);
}

// A rider leaves the books and comes back on a branch; cash is handed in in part, then the rest.
void DemoBackendTest::ridersAreDeactivatedReactivatedAndSettleTheirCash()
{
    AdminApiService &api = AdminApiService::instance();
    const QString token = signIn(QStringLiteral("owner")).accessToken;
    // Kept as the pattern for the later queries: they copy it and change the rider or the status,
    // so branch and range stay the same throughout.
    AdminApiService::CashCollectionsQuery pendingQuery;
    pendingQuery.branchId = kDemoGulberg;
    pendingQuery.range = QStringLiteral("ALL");
    pendingQuery.status = QStringLiteral("PENDING");
    const AdminDataPage before = runTask(api.cashCollectionsPage(token, pendingQuery));
    // The part payment below has to end inside a second order, so a rider who owes for at least
    // two is needed. The end check must come before the iterator is read.
    const auto withTwo = std::find_if(before.items.cbegin(), before.items.cend(),
                                      [](const bj::object &row) { return row.at("orders").as_array().size() >= 2; });
    QVERIFY(withTwo != before.items.cend());
    const bj::object balance = *withTwo;
    const QString riderId = textAt(balance, "riderId");
    const bj::array orders = balance.at("orders").as_array();
    const QString first = textAt(orders.at(0).as_object(), "orderId");
    const QString second = textAt(orders.at(1).as_object(), "orderId");
    // Amounts are whole numbers in minor units. Both are taken before any payment and serve as the
    // base for all the sums that follow.
    const qint64 firstOwed = orders.at(0).as_object().at("codAmountMinor").as_int64();
    const qint64 secondOwed = orders.at(1).as_object().at("codAmountMinor").as_int64();

    // Too much is refused; a part pays the first order and some of the second.
    AdminApiService::CashSettlement settlement;
    settlement.branchId = kDemoGulberg;
    settlement.riderId = riderId;
    settlement.orderIds = {first, second};
    // One minor unit above what the two orders owe together. The refusal must not book anything,
    // or the remainder checked after the next payment would be wrong.
    settlement.amountMinor = firstOwed + secondOwed + 1;
    try {
        runTask(api.settleCashCollection(token, settlement));
        QFAIL("more than the balance was taken");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 400);
    }
    settlement.amountMinor = firstOwed + 100;
    settlement.note = QStringLiteral("Part of the shift's cash");
    const bj::object receipt = runTask(api.settleCashCollection(token, settlement));
    // The payment covers the orders in the sequence given. If 150000 and 90000 are owed, 150100 is
    // handed in: the first order is paid, the second gets 100, and 89900 remain. The second order
    // has to owe more than 100 for this to work.
    QCOMPARE(receipt.at("remainingMinor").as_int64(), secondOwed - 100);
    // Gives what the second order still owes, -1 when the first is met before it and so is still
    // unpaid, and none when neither is pending any longer.
    const auto owedNow = [&]() -> std::optional<qint64> {
        AdminApiService::CashCollectionsQuery query = pendingQuery;
        query.riderId = riderId;
        for (const bj::object &row : runTask(api.cashCollectionsPage(token, query)).items) {
            for (const bj::value &entry : row.at("orders").as_array()) {
                if (textAt(entry.as_object(), "orderId") == second)
                    return entry.as_object().at("codAmountMinor").as_int64();
                if (textAt(entry.as_object(), "orderId") == first)
                    return -1;
            }
        }
        return std::nullopt;
    };
    QCOMPARE(owedNow(), std::optional<qint64>(secondOwed - 100));
    settlement.orderIds = {second};
    settlement.amountMinor = secondOwed - 100;
    // The note belongs to the first payment only; without the reset it would be sent with the
    // second one as well.
    settlement.note.reset();
    runTask(api.settleCashCollection(token, settlement));
    QCOMPARE(owedNow(), std::nullopt);
    AdminApiService::CashCollectionsQuery settledQuery = pendingQuery;
    settledQuery.status = QStringLiteral("SETTLED");
    settledQuery.riderId = riderId;
    const AdminDataPage settled = runTask(api.cashCollectionsPage(token, settledQuery));
    // Looks for the first payment by the id on its receipt. Its amount and note must still be
    // those of that payment, although a second one has followed for the same rider.
    QVERIFY(std::any_of(settled.items.cbegin(), settled.items.cend(), [&](const bj::object &row) {
        return textAt(row, "settlementId") == textAt(receipt, "settlementId")
            && row.at("settledAmountMinor").as_int64() == firstOwed + 100 && textAt(row, "note") == u"Part of the shift's cash";
    }));

    // Deactivated riders leave the branch list; reactivated on a branch they come back.
    const AdminDataPage active = runTask(api.listRidersPage(token, true, kDemoGulberg, 0, 100));
    QString idle;
    for (const bj::object &rider : active.items) {
        // Riders out on a delivery are passed over. The loop doesn't stop at a match, so the last
        // free rider is taken.
        if (textAt(rider, "status") != u"ON_DELIVERY")
            idle = textAt(rider, "id");
    }
    QVERIFY(!idle.isEmpty());
    runTask(api.deactivateRider(token, idle));
    // Looks for the chosen rider in a list filtered by active state and branch. An empty branch
    // searches the whole tenant, which is needed once the rider has left the branch's list.
    const auto listed = [&](std::optional<bool> isActive, const QString &branch) {
        const AdminDataPage page = runTask(api.listRidersPage(token, isActive, branch, 0, 100));
        return std::any_of(page.items.cbegin(), page.items.cend(),
                           [&idle](const bj::object &rider) { return textAt(rider, "id") == idle; });
    };
    QVERIFY(!listed(true, kDemoGulberg));
    QVERIFY(listed(false, QString()));
    bj::object activation;
    activation["isActive"] = true;
    // Two separate calls: the first only makes the rider active again, the second says where.
    // Naming Model Town alone replaces the former branch, so the rider must not show up at
    // Gulberg. This change is left in place for the tests that follow.
    runTask(api.updateRider(token, activation, idle));
    runTask(api.assignRiderBranches(token, {kDemoModelTown}, idle));
    QVERIFY(listed(true, kDemoModelTown));
    QVERIFY(!listed(true, kDemoGulberg));
}

// A manager replaces a rider's branches among their own only: the rider's branch outside
// their reach stays linked, and naming it is refused.
void DemoBackendTest::aManagersBranchWriteKeepsTheRidersOtherBranches()
{
    AdminApiService &api = AdminApiService::instance();
    const QString owner = signIn(QStringLiteral("owner")).accessToken;
    const QString manager = signIn(QStringLiteral("manager")).accessToken;
    const QString imran = QStringLiteral("5d6e7f80-9a1b-4c2d-8e3f-500000000002");
    const auto branchesOf = [&](const bj::object &rider) {
        QStringList ids;
        for (const bj::value &id : rider.at("branchIds").as_array())
            ids << jsonread::text(&id);
        return ids;
    };
    // The owner sets up the case: two branches within the manager's reach and one, Clifton,
    // outside it.
    runTask(api.assignRiderBranches(owner, {kDemoGulberg, kDemoModelTown, kDemoClifton}, imran));
    const bj::object written = runTask(api.assignRiderBranches(manager, {kDemoGulberg}, imran));
    // The manager named Gulberg only. Model Town is theirs and is dropped, Clifton isn't theirs
    // and stays, so the rider has Clifton and Gulberg.
    QCOMPARE(branchesOf(written), (QStringList{kDemoClifton, kDemoGulberg}));
    QCOMPARE(branchesOf(runTask(api.getRider(owner, imran))), (QStringList{kDemoClifton, kDemoGulberg}));
    try {
        // Clifton is already linked to the rider, so the list would change nothing there; naming
        // it is refused all the same.
        runTask(api.assignRiderBranches(manager, {kDemoGulberg, kDemoClifton}, imran));
        QFAIL("a branch outside the manager's reach was written");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 403);
    }
    // As the seed has him, for the tests after this one.
    const bj::object restored = runTask(api.assignRiderBranches(owner, {kDemoGulberg, kDemoModelTown}, imran));
    QCOMPARE(branchesOf(restored), (QStringList{kDemoGulberg, kDemoModelTown}));
}

void DemoBackendTest::useSessionBackend()
{
    // Only the first caller starts the process. The later tests share it, so what one of them
    // writes is still there for the next.
    if (!m_sessionBackend.isRunning()) {
        m_baseUrl = startDemoBackend(m_sessionBackend, 900);
        // A failed check returns from this helper but not from the test that called it, which is
        // why the callers ask for currentTestFailed right after the call.
        QVERIFY2(!m_baseUrl.isEmpty(), "the demo back end did not start");
        ApiHandler::setBaseUrlForTesting(QUrl(m_baseUrl));
    }
    // The session is reset and given its fan-out again for each test, so a sign-in doesn't build
    // on the one before. The two stores are set first, which keeps the session's saved data in
    // memory and off the machine's own settings.
    PreferencesStore::setInstance(&testPreferences());
    SecureStore::setInstance(&testSecrets());
    AdminSession::instance().resetForTesting();
    AdminSession::instance().setFanOut(&testFanOut());
    // Empties the request log, so that loggedRequests and failedRequests report only what the
    // calling test sends from here on.
    runTask(ApiHandler().request(QStringLiteral("DELETE"), debugUrl("/__demo/requests"), HttpHeaders()));
}

QList<bj::object> DemoBackendTest::failedRequests()
{
    QList<bj::object> failed;
    for (const bj::object &entry : loggedRequests()) {
        if (entry.at("status").to_number<qint64>() >= 400)
            failed.append(entry);
    }
    return failed;
}

void DemoBackendTest::sessionSignInLoadsItsScopeFromServedEndpoints()
{
    useSessionBackend();
    if (QTest::currentTestFailed())
        return;
    AdminSession &session = AdminSession::instance();

    const AdminAuthResponse auth = signIn(QStringLiteral("owner"));
    runTaskVoid(session.signInWithApi(auth), 30000);

    QVERIFY(session.isSignedIn());
    QCOMPARE(session.tenantId().value_or(QString()), kDemoTenant);
    QCOMPARE(RestaurantInfo::instance().restaurantName(), QStringLiteral("Korvelin Demo Foods"));
    const std::optional<TenantCapabilities> capabilities = TenantCapabilitiesService::instance().current();
    QVERIFY(capabilities);
    // The capabilities name the default brand, and the brand and branch checks below follow from
    // it: that brand is selected, and only its branches are listed.
    QCOMPARE(capabilities->defaultBrandId.value_or(QString()), kFirstBrand);
    // Both brands are listed (and kept after the load); the branches are the default brand's.
    QCOMPARE(RestaurantBrandService::instance().brands().size(), 2);
    QCOMPARE(RestaurantBrandService::instance().selectedBrandIdForApi().value_or(QString()), kFirstBrand);
    QCOMPARE(BranchService::instance().branches().size(), 2);
    QCOMPARE(BranchService::instance().selectedBranchIdForApi().value_or(QString()), kDemoGulberg);

    // Everything the sign-in road asked for was served.
    const QList<bj::object> requests = loggedRequests();
    // Makes sure that the log was read and holds something; with an empty list the loop below
    // would pass without a check.
    QVERIFY(requests.size() > 3);
    for (const bj::object &entry : requests) {
        const qint64 status = entry.at("status").to_number<qint64>();
        QVERIFY2(status < 400, qPrintable(textAt(entry, "method") + u' ' + textAt(entry, "target") + u' ' + QString::number(status)));
    }

    // Another staff member signs in in the same process, as after a sign-out: the scope the
    // first session held is let go cleanly (this once freed shared text twice).
    session.resetForTesting();
    // The same order as in useSessionBackend: the reset first, then the fan-out. Without it the
    // second sign-in would run with no fan-out of this test's choosing.
    session.setFanOut(&testFanOut());
    const AdminAuthResponse managerAuth = signIn(QStringLiteral("manager"));
    runTaskVoid(session.signInWithApi(managerAuth), 30000);
    QVERIFY(session.isSignedIn());
    QCOMPARE(session.tenantId().value_or(QString()), kDemoTenant);
    QVERIFY(BranchService::instance().selectedBranchIdForApi().has_value());
}

void DemoBackendTest::analyticsAnswersEveryView()
{
    useSessionBackend();
    if (QTest::currentTestFailed())
        return;
    AdminSession &session = AdminSession::instance();
    const AdminAuthResponse manager = signIn(QStringLiteral("manager"));
    // A manager's question names a branch; the back end refuses one that does not.
    try {
        // Sent with the manager's token directly, with an empty query and before a session is
        // signed in, so nothing can add a branch to it on the way.
        runTask(AdminApiService::instance().fetchAdvancedAnalytics(manager.accessToken, QStringLiteral("summary"), FormQuery()));
        QFAIL("a manager's question without a branch was answered");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.statusCode(), std::optional<int>(400));
    }

    const AdminAuthResponse auth = signIn(QStringLiteral("owner"));
    // The service below is handed no token, so the owner has to be signed in through the session
    // before it is asked anything.
    runTaskVoid(session.signInWithApi(auth), 30000);
    AdvancedAnalyticsService service;
    for (AnalyticsEndpoint endpoint : allAnalyticsEndpoints()) {
        // Starts from the filter's defaults. The bucket is added for every view, whether or not
        // its result is divided by time.
        OrderedMap<QString, QString> query = AnalyticsFilter().toQuery();
        query.insert(QStringLiteral("bucket"), QStringLiteral("WEEK"));
        const AnalyticsResponse answer = runTask(service.fetch(endpoint, query));
        QCOMPARE(answer.meta.tenantId, kDemoTenant);
        QCOMPARE(answer.meta.currency, QStringLiteral("PKR"));
        // The default range is 30 days with both ends counted, which makes a difference of 29, as
        // from 1 to 30 June.
        QCOMPARE(analyticsParseDate(answer.meta.fromDate)->daysTo(*analyticsParseDate(answer.meta.toDate)), 29);
        // The shared fields are checked for every view, the content for three of them: summary
        // must have revenue, heatmap exactly 7 × 24 = 168 rows, so hours without orders have a row
        // too, and items at least one row.
        if (endpoint == AnalyticsEndpoint::summary)
            QVERIFY(answer.data.record("current").count("revenueMinor") > 0);
        if (endpoint == AnalyticsEndpoint::heatmap)
            QCOMPARE(answer.rows.size(), 7 * 24);
        if (endpoint == AnalyticsEndpoint::items)
            QVERIFY(!answer.data.rows("rows").isEmpty());
    }
}

void DemoBackendTest::readyOrderGoesToARiderThenOnThroughDispatchAndDelivery()
{
    useSessionBackend();
    if (QTest::currentTestFailed())
        return;
    const AdminAuthResponse auth = signIn(QStringLiteral("manager"));
    runTaskVoid(AdminSession::instance().signInWithApi(auth), 30000);
    QVERIFY(AdminSession::instance().isSignedIn());
    DeliveryManagementService &delivery = DeliveryManagementService::instance();
    OrderService &orders = OrderService::instance();

    // The board's probe finds a rider, so a ready delivery card offers "Assign to rider".
    const AdminDataPage probe = runTask(delivery.listRidersPage(true, QString(), 0, 1));
    // The probe asks for a page of one, so exactly one rider comes back however many there are.
    // The board only needs to know that somebody could take an order.
    QCOMPARE(probe.items.size(), 1);

    // The board's own assignment cache: history first, the rider's record for the name.
    LiveOrderRiderAssignments assignments;
    const LiveOrderRiderOrder ready = LiveOrderRiderOrder::fromRow(bj::object{{"id", jstr(kModelTownReadyOrder)}}, std::nullopt);
    // Asked again after each change below, and each time the answer has to show the new state. A
    // result kept from an earlier check would fail the test.
    const auto current = [&assignments, &ready] { return runTask(assignments.check(ready, true)); };
    // The optional holds an empty assignment: the check was made and the order has no rider. That
    // differs from an optional without a value.
    QCOMPARE(current(), std::optional<LiveOrderRiderAssignment>(LiveOrderRiderAssignment{}));
    const LiveOrderRiderOrder onItsWay
        = LiveOrderRiderOrder::fromRow(bj::object{{"id", jstr(kModelTownDispatchedOrder)}}, std::nullopt);
    QCOMPARE(runTask(assignments.check(onItsWay, true)),
             std::optional<LiveOrderRiderAssignment>(LiveOrderRiderAssignment{kOnShiftRider, "Kashif Mehmood"}));

    // The picker's list: the branch's riders, the one off shift shown but not selectable.
    QHash<QString, EligibleRiderChoice> choices;
    for (const bj::object &rider : runTask(delivery.eligibleRiders(kDemoModelTown, kModelTownReadyOrder))) {
        const EligibleRiderChoice choice = EligibleRiderChoice::fromMap(rider);
        choices.insert(choice.riderId, choice);
    }
    // value() gives a default choice for an unknown rider. The rider off shift is therefore looked
    // up with contains first, so that a missing one can't pass as merely not selectable.
    QVERIFY(choices.value(kOnShiftRider).selectable());
    QVERIFY(!choices.value(kOnShiftRider).phone.isEmpty());
    QVERIFY(choices.contains(kOffShiftRider));
    QVERIFY(!choices.value(kOffShiftRider).selectable());
    QCOMPARE(choices.value(kOffShiftRider).ineligibleReason, QStringLiteral("Off shift"));

    // Giving the order to the rider on shift sticks; a second assignment is refused.
    const bj::object answer = runTask(delivery.assignDeliveries({kModelTownReadyOrder}, kOnShiftRider));
    const bj::value holder(answer);
    const bj::array *given = jsonread::asArray(jsonread::field(&holder, "assignments"));
    // Guards the reads at index 0 below. One order was sent, so one assignment must come back.
    QVERIFY(given && given->size() == 1);
    QCOMPARE(textAt(given->at(0).get_object(), "orderId"), kModelTownReadyOrder);
    QCOMPARE(textAt(given->at(0).get_object(), "riderName"), QStringLiteral("Kashif Mehmood"));
    const LiveOrderRiderAssignment kashif{kOnShiftRider, QStringLiteral("Kashif Mehmood")};
    QCOMPARE(current(), std::optional<LiveOrderRiderAssignment>(kashif));
    try {
        // The same rider is named again, so the refusal is about the order already being assigned
        // and not about a change of rider.
        runTask(delivery.assignDeliveries({kModelTownReadyOrder}, kOnShiftRider));
        QFAIL("an assigned order was assigned again");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 409);
    }

    // Unassigning frees the order with the reason on record; only an assigned order can be
    // unassigned; the rider then takes it again.
    runTask(delivery.unassignOrder(kModelTownReadyOrder, QStringLiteral("Wrong rider")));
    QCOMPARE(current(), std::optional<LiveOrderRiderAssignment>(LiveOrderRiderAssignment{}));
    const QList<bj::object> events = runTask(delivery.history(kModelTownReadyOrder));
    // One event for the assignment and one for its end; the refused second attempt leaves none.
    // The newest is last in the list.
    QCOMPARE(events.size(), 2);
    QCOMPARE(textAt(events.last(), "eventType"), QStringLiteral("UNASSIGNED"));
    QCOMPARE(textAt(events.last(), "previousStatus"), QStringLiteral("ASSIGNED"));
    QCOMPARE(textAt(events.last(), "reason"), QStringLiteral("Wrong rider"));
    QVERIFY(!textAt(events.last(), "actorRole").isEmpty());
    try {
        runTask(delivery.unassignOrder(kModelTownReadyOrder, QString()));
        QFAIL("an unassigned order was unassigned again");
    } catch (const AdminApiException &e) {
        QCOMPARE(statusOf(e), 409);
    }
    // Assigning works again after the unassignment, and the steps below need the order to have a
    // rider when it is dispatched.
    runTask(delivery.assignDeliveries({kModelTownReadyOrder}, kOnShiftRider));
    QCOMPARE(current(), std::optional<LiveOrderRiderAssignment>(kashif));

    // The rider keeps the order through dispatch and lets go of it once it is delivered.
    std::optional<bj::object> moved = runTask(orders.updateOrderAction(QStringLiteral("DISPATCH"), kModelTownReadyOrder));
    QVERIFY(moved);
    QCOMPARE(textAt(*moved, "status"), QStringLiteral("DISPATCHED"));
    QCOMPARE(current(), std::optional<LiveOrderRiderAssignment>(kashif));
    moved = runTask(orders.updateOrderAction(QStringLiteral("MARK_DELIVERED"), kModelTownReadyOrder));
    QVERIFY(moved);
    QCOMPARE(textAt(*moved, "status"), QStringLiteral("DELIVERED"));
    // The assignment ends with the delivery: the check gives the same empty result as before a
    // rider was ever given.
    QCOMPARE(current(), std::optional<LiveOrderRiderAssignment>(LiveOrderRiderAssignment{}));
    const std::optional<bj::object> details = runTask(orders.fetchOrderDetails(kModelTownReadyOrder));
    QVERIFY(details);
    QCOMPARE(textAt(*details, "status"), QStringLiteral("DELIVERED"));

    // The header's opening hours: Model Town has a lunch and a dinner period and rests on Sundays.
    const bj::object hours = runTask(BranchService::instance().getBranchActiveHours(kDemoModelTown, true));
    const bj::value hoursHolder(hours);
    // A day with two periods still has a start of its own, here that of lunch, while the periods
    // themselves are under "slots".
    QCOMPARE(jsonread::text(jsonread::field(jsonread::field(&hoursHolder, "mon"), "start")), QStringLiteral("12:00"));
    QCOMPARE(jsonread::asArray(jsonread::field(jsonread::field(&hoursHolder, "mon"), "slots"))->size(), std::size_t(2));
    QCOMPARE(jsonread::field(jsonread::field(&hoursHolder, "sun"), "off")->as_bool(), true);

    // Only the refused second assignment and the refused second unassignment failed.
    const QList<bj::object> failed = failedRequests();
    // Exact, because the log was emptied when this test began: a call anywhere on this road that
    // failed unnoticed would add a third entry. The first is the second assignment and the last
    // the second unassignment, in the order they were sent.
    QCOMPARE(failed.size(), 2);
    QCOMPARE(textAt(failed.first(), "path"), QStringLiteral("/api/v1/admin/deliveries/assign"));
    QCOMPARE(textAt(failed.last(), "path"),
             QStringLiteral("/api/v1/admin/deliveries/orders/") + kModelTownReadyOrder + QStringLiteral("/unassign"));
}

KORVELIN_TEST(DemoBackendTest)

// The seeded menu of one brand arrives through the delta sync with its pictures; moving two
// items into another category is confirmed item by item, and the next delta carries exactly
// those two.
void DemoBackendTest::theMenuSyncsAndItemsMoveInBulk()
{
    const QString brand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
    const AdminAuthResponse auth = signIn(QStringLiteral("owner"));
    AdminApiService &api = AdminApiService::instance();
    const AdminMenuSync first = runTask(api.fetchMenuItemsSync(auth.accessToken, {std::nullopt, brand}));
    // Without a cursor the sync gives the brand's whole menu, and the cursor that comes with it is
    // where the delta at the end starts.
    QCOMPARE(first.items.size(), 120);
    QVERIFY(first.cursor.has_value());
    const QString picture = jsonread::text(first.items.first().if_contains("imageUrl"));
    // The back end writes picture addresses with its own host and port, so they can be fetched as
    // they are. The port differs from run to run, hence the comparison with m_baseUrl.
    QVERIFY(picture.startsWith(m_baseUrl + QStringLiteral("/files/menu-images/")));
    const HttpResponse png = runTask(ApiHandler().get(QUrl(picture), HttpHeaders()));
    QCOMPARE(png.statusCode, 200);
    QVERIFY(QImage::fromData(png.bodyBytes, "PNG").width() > 0);

    // Lists leave most items' option data out; the item's own answer has all of it.
    const auto karahi = std::find_if(first.items.cbegin(), first.items.cend(), [](const bj::object &item) {
        return jsonread::text(item.if_contains("name")) == u"Chicken Karahi";
    });
    QVERIFY(karahi != first.items.cend());
    // The list item must lack the option data, or the fetch by id below would prove nothing.
    QVERIFY(!karahi->contains("variationGroups"));
    const bj::object full = runTask(MenuApiHandler::instance().fetchMenuItemById(
        auth.accessToken, {std::nullopt, brand}, jsonread::text(karahi->if_contains("id"))));
    const walkin::WalkInMenuItem configurable = walkin::WalkInMenuItem::fromMap(full);
    // Parsed with the walk-in order model, so the check covers what that screen can offer and not
    // only what was sent.
    QCOMPARE(configurable.optionGroups.size(), 3);
    QCOMPARE(configurable.optionGroups.last().options.size(), 2); // one extra is unavailable

    const QList<bj::object> categories = runTask(api.fetchCategories(auth.accessToken, brand, true));
    QCOMPARE(categories.size(), 9); // the tenth is inactive
    const QString destination = jsonread::text(categories.at(1).if_contains("id"));
    const QList<bj::object> subcategories = runTask(CategoryApiHandler::instance().fetchSubcategories(auth.accessToken, destination, false));
    QCOMPARE(subcategories.size(), 2);

    BulkItemMoveRequest request;
    // The first two items of the list. Their order in the request matters at the end, where the
    // delta is compared with this same list.
    request.itemIds = {jsonread::text(first.items.at(0).if_contains("id")), jsonread::text(first.items.at(1).if_contains("id"))};
    request.categoryId = destination;
    // Takes the items out of their subcategory as well; the result must then show none.
    request.clearSubcategory = true;
    const BulkItemMoveResult moved = runTask(MenuApiHandler::instance().bulkMoveItems(auth.accessToken, request));
    QCOMPARE(moved.movedItemCount, 2);
    QCOMPARE(moved.items.at(1).categoryId, destination);
    QCOMPARE(moved.items.at(1).subcategoryId, std::nullopt);

    const AdminMenuSync delta = runTask(api.fetchMenuItemsSync(auth.accessToken, {std::nullopt, brand}, first.cursor));
    QStringList ids;
    for (const bj::object &item : delta.items)
        ids.append(jsonread::text(item.if_contains("id")));
    // Compares ids, order and number at once: a third item in the delta, a missing one or the two
    // swapped would all fail.
    QCOMPARE(ids, request.itemIds);
}

#include "demo_backend_test.moc"
