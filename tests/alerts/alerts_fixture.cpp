#include "alerts_fixture.h"

#include "support/coro_test.h"

#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/desktop_live_order_alarm_service.h"
#include "services/live_order_alarm_service.h"
#include "services/new_order_monitor_service.h"
#include "services/order_alert_scope_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/api_handler/api_handler.h"

#include <QUrlQuery>

namespace {

QString branchOf(const FakeBackend::RecordedRequest &request)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("branchId"),
                                                                       QUrl::FullyDecoded);
}

} // namespace

AlertsFixture::AlertsFixture()
{
    if (!backend.start())
        qFatal("fake back end did not start");
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    PreferencesStore::setInstance(&prefs);
    SecureStore::setInstance(&secrets);
    Clock::setInstance(&clock);
    DesktopNotifier::setInstance(&notifier);
    AlarmPlayer::setFactory(FakeAlarmPlayer::factory(alarm));
    resetServices();
    backend.onRequest("GET", kOrdersPath, [this](const FakeBackend::RecordedRequest &request) {
        return m_orderReplies.value(branchOf(request), FakeBackend::json(200, R"({"content":[]})"));
    });
    setAccessibleBranches({});
}

AlertsFixture::~AlertsFixture()
{
    resetServices();
    AdminSession::instance().resetForTesting();
    AlarmPlayer::setFactory({});
    DesktopNotifier::setInstance(nullptr);
    Clock::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    PreferencesStore::setInstance(nullptr);
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void AlertsFixture::resetServices()
{
    NewOrderMonitorService::instance().resetForTesting();
    DesktopLiveOrderAlarmService::instance().resetForTesting();
    LiveOrderAlarmService::instance().resetForTesting();
    OrderAlertScopeService::instance().resetForTesting();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
}

void AlertsFixture::signIn(const QString &role, const QString &tenant)
{
    AdminSession::instance().resetForTesting();
    prefs.seed(AdminSession::tenantIdKey, tenant);
    prefs.seed(AdminSession::profileJsonKey,
               QStringLiteral(R"({"uid":"u-%1","role":"%1","restaurantId":"%2"})").arg(role, tenant));
    secrets.seed(AdminSession::accessTokenKey, QStringLiteral("tok-") + tenant);
    const std::optional<QString> token = runTask(AdminSession::instance().getValidAccessToken());
    if (token != QStringLiteral("tok-") + tenant)
        qFatal("saved session was not restored");
}

void AlertsFixture::signOut()
{
    AdminSession::instance().resetForTesting();
    runTaskVoid(secrets.remove(AdminSession::accessTokenKey));
    runTaskVoid(prefs.remove(AdminSession::profileJsonKey));
    runTaskVoid(prefs.remove(AdminSession::tenantIdKey));
    if (runTask(AdminSession::instance().getValidAccessToken()))
        qFatal("still signed in");
}

void AlertsFixture::setAccessibleBranches(const QByteArray &branchMapsJson)
{
    backend.on("GET", kAccessibleBranchesPath,
               FakeBackend::json(200, R"({"branches":[)" + branchMapsJson + "]}"));
}

void AlertsFixture::setOrders(const QString &branchId, const QByteArray &rowsJson)
{
    m_orderReplies.insert(branchId, FakeBackend::json(200, R"({"content":)" + rowsJson + "}"));
}

void AlertsFixture::setOrdersReply(const QString &branchId, FakeBackend::Reply reply)
{
    m_orderReplies.insert(branchId, std::move(reply));
}

int AlertsFixture::orderRequests(const QString &branchId) const
{
    int n = 0;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.path == kOrdersPath && branchOf(request) == branchId)
            ++n;
    }
    return n;
}

QByteArray branchJson(const QString &id, const QString &name, const QString &brandId, const QString &brandName)
{
    bj::object map;
    map["id"] = jval(id);
    map["name"] = jval(name);
    if (!brandId.isEmpty())
        map["brandId"] = jval(brandId);
    if (!brandName.isEmpty())
        map["brandName"] = jval(brandName);
    return writeJson(map);
}

QByteArray orderJson(const QString &id, const QString &status, const QByteArray &extra)
{
    QByteArray text = R"({"id":")" + id.toUtf8() + R"(","status":")" + status.toUtf8() + '"';
    if (!extra.isEmpty())
        text += ',' + extra;
    return text + '}';
}

QByteArray rows(std::initializer_list<QByteArray> items)
{
    QByteArray text = "[";
    bool first = true;
    for (const QByteArray &item : items) {
        if (!first)
            text += ',';
        text += item;
        first = false;
    }
    return text + ']';
}
