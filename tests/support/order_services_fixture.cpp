/*
 * Swaps the process-wide stores, clock, notifier and alarm players for the fixture's own fakes,
 * points the API at a loopback server, and undoes all of it on destruction. Sign-in goes through
 * the real code: values are seeded into the fake stores first, then the session and branch
 * services load them. The free functions below build JSON text and objects for tests. The replaced
 * instances are shared by the process, so two fixtures alive at once would displace each other's
 * fakes.
 */
#include "order_services_fixture.h"

#include "support/coro_test.h"

#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/desktop_live_order_alarm_service.h"
#include "services/live_order_alarm_service.h"
#include "services/new_order_monitor_service.h"
#include "services/order_alert_scope_service.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "services/whatsapp_receipt_service.h"
#include "api/api_handler.h"

OrderServicesFixture::OrderServicesFixture()
{
    if (!backend.start())
        qFatal("fake back end did not start");
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    PreferencesStore::setInstance(&prefs);
    SecureStore::setInstance(&secrets);
    Clock::setInstance(&clock);
    DesktopNotifier::setInstance(&notifier);
    AlarmPlayer::setFactory(FakeAlarmPlayer::factory(alarm));
    // Comes last, so that a service touching a store, the clock or a player during its reset meets
    // the fakes.
    resetServices();
}

OrderServicesFixture::~OrderServicesFixture()
{
    // The members die after this body, so the services are reset while the fakes still exist and
    // the shared pointers are cleared before their targets go.
    resetServices();
    AdminSession::instance().resetForTesting();
    AlarmPlayer::setFactory({});
    DesktopNotifier::setInstance(nullptr);
    Clock::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    PreferencesStore::setInstance(nullptr);
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Leaves AdminSession, the stores and the clock alone, so a call in mid-test keeps the sign-in.
void OrderServicesFixture::resetServices()
{
    NewOrderMonitorService::instance().resetForTesting();
    DesktopLiveOrderAlarmService::instance().resetForTesting();
    LiveOrderAlarmService::instance().resetForTesting();
    OrderAlertScopeService::instance().resetForTesting();
    WhatsAppReceiptService::instance().resetForTesting();
    TenantCapabilitiesService::instance().resetForTesting();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
}

void OrderServicesFixture::restoreSession(const QString &uid, const QString &role, const QString &tenant,
                                          const QByteArray &profileExtra, const QString &selectedBranchId)
{
    if (!selectedBranchId.isEmpty()) {
        prefs.seed(BranchService::selectedBranchIdKey, selectedBranchId);
        prefs.seed(BranchService::selectedApiBranchIdKey, selectedBranchId);
        prefs.seed(BranchService::selectedBranchTenantIdKey, tenant);
    }
    prefs.seed(AdminSession::tenantIdKey, tenant);
    // The closing brace waits until the extra members are in. Values go in unescaped, so a quote
    // in one breaks the JSON.
    QString profile = QStringLiteral("{\"uid\":\"%1\",\"role\":\"%2\",\"restaurantId\":\"%3\"").arg(uid, role, tenant);
    if (!profileExtra.isEmpty())
        profile += QLatin1Char(',') + QString::fromUtf8(profileExtra);
    prefs.seed(AdminSession::profileJsonKey, profile + QLatin1Char('}'));
    const QString token = QStringLiteral("tok-") + tenant;
    secrets.seed(AdminSession::accessTokenKey, token);
    // Seeding has to be finished here, as this call loads the session; tenant "t-1" must give
    // "tok-t-1".
    if (runTask(AdminSession::instance().getValidAccessToken()) != token)
        qFatal("saved session was not restored");
    if (selectedBranchId.isEmpty())
        return;
    runTaskVoid(BranchService::instance().ensureSelectedBranchLoaded());
    if (BranchService::instance().selectedBranchIdForApi() != selectedBranchId)
        qFatal("saved branch was not restored");
}

bj::object obj(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", json.constData());
    return v->get_object();
}

QByteArray orderJson(const QString &id, const QString &status, const QByteArray &extra)
{
    // Only a null status is left out; an empty one is written as "status":"".
    QByteArray text = "{\"id\":\"" + id.toUtf8() + '"';
    if (!status.isNull())
        text += ",\"status\":\"" + status.toUtf8() + '"';
    if (!extra.isEmpty())
        text += ',' + extra;
    return text + '}';
}

QByteArray rows(std::initializer_list<QByteArray> items)
{
    // No items give "[]".
    QByteArrayList list(items);
    return '[' + list.join(',') + ']';
}
