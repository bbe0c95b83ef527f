#include "board_fixture.h"

#include "support/coro_test.h"

#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/desktop_live_order_alarm_service.h"
#include "services/live_order_alarm_service.h"
#include "services/new_order_monitor_service.h"
#include "services/order_alert_scope_service.h"
#include "services/restaurant_brand_service.h"
#include "services/whatsapp_receipt_service.h"
#include "utils/api_handler/api_handler.h"

#include <QUrlQuery>

namespace {

QByteArray listingKey(const QByteArray &bucket, int page)
{
    return bucket + '|' + QByteArray::number(page);
}

QString queryValue(const FakeBackend::RecordedRequest &request, const QString &name)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

BoardFixture::BoardFixture(const QString &role)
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
        const QByteArray key = listingKey(queryValue(request, QStringLiteral("bucket")).toLatin1(),
                                          queryValue(request, QStringLiteral("page")).toInt());
        FakeBackend::Reply reply = m_listings.value(key, FakeBackend::json(200, R"({"content":[]})"));
        reply.delayMs = std::max(reply.delayMs, m_delayMs);
        return reply;
    });
    backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));

    prefs.seed(BranchService::selectedBranchIdKey, kBoardBranch);
    prefs.seed(BranchService::selectedApiBranchIdKey, kBoardBranch);
    prefs.seed(BranchService::selectedBranchTenantIdKey, QStringLiteral("t-1"));
    prefs.seed(AdminSession::tenantIdKey, QStringLiteral("t-1"));
    prefs.seed(AdminSession::profileJsonKey,
               QStringLiteral("{\"uid\":\"u-1\",\"role\":\"%1\",\"restaurantId\":\"t-1\"}").arg(role));
    secrets.seed(AdminSession::accessTokenKey, QStringLiteral("tok-t-1"));
    if (runTask(AdminSession::instance().getValidAccessToken()) != QStringLiteral("tok-t-1"))
        qFatal("saved session was not restored");
    runTaskVoid(BranchService::instance().ensureSelectedBranchLoaded());
    if (BranchService::instance().selectedBranchIdForApi() != kBoardBranch)
        qFatal("saved branch was not restored");
}

BoardFixture::~BoardFixture()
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

void BoardFixture::resetServices()
{
    NewOrderMonitorService::instance().resetForTesting();
    DesktopLiveOrderAlarmService::instance().resetForTesting();
    LiveOrderAlarmService::instance().resetForTesting();
    OrderAlertScopeService::instance().resetForTesting();
    WhatsAppReceiptService::instance().resetForTesting();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
}

void BoardFixture::setStage(const QByteArray &bucket, const QByteArray &rowsJson, int page)
{
    setStageReply(bucket, FakeBackend::json(200, R"({"content":)" + rowsJson + "}"), page);
}

void BoardFixture::setStageReply(const QByteArray &bucket, FakeBackend::Reply reply, int page)
{
    m_listings.insert(listingKey(bucket, page), std::move(reply));
}

void BoardFixture::setDetails(const QString &orderId, FakeBackend::Reply reply)
{
    backend.on("GET", kOrdersPath + '/' + orderId.toUtf8(), std::move(reply));
}

void BoardFixture::setStatusReply(const QString &orderId, FakeBackend::Reply reply)
{
    backend.on("PUT", kOrdersPath + '/' + orderId.toUtf8() + "/status", std::move(reply));
}

int BoardFixture::listings(const QByteArray &bucket) const
{
    int n = 0;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.method == "GET" && request.path == kOrdersPath
            && queryValue(request, QStringLiteral("bucket")).toLatin1() == bucket) {
            ++n;
        }
    }
    return n;
}

int BoardFixture::statusRequests(const QString &orderId) const
{
    return backend.count("PUT", QByteArray(kOrdersPath + '/' + orderId.toUtf8() + "/status"));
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
    QByteArray text = "{\"id\":\"" + id.toUtf8() + "\",\"status\":\"" + status.toUtf8() + '"';
    if (!extra.isEmpty())
        text += ',' + extra;
    return text + '}';
}

QByteArray rows(std::initializer_list<QByteArray> items)
{
    QByteArrayList list(items);
    return '[' + list.join(',') + ']';
}

QByteArray numberedRows(const QString &prefix, int n, const QString &status)
{
    QByteArrayList list;
    for (int i = 1; i <= n; ++i)
        list.append(orderJson(prefix + QString::number(i), status));
    return '[' + list.join(',') + ']';
}
