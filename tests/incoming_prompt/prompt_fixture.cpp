#include "prompt_fixture.h"

#include "support/coro_test.h"

#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/desktop_live_order_alarm_service.h"
#include "services/live_order_alarm_service.h"
#include "services/new_order_monitor_service.h"
#include "services/order_alert_scope_service.h"
#include "services/order_alert_settings_service.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "services/whatsapp_receipt_service.h"
#include "utils/api_handler/api_handler.h"

#include <QUrlQuery>

namespace {

QString queryValue(const FakeBackend::RecordedRequest &request, const QString &name)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

PromptFixture::PromptFixture(const QString &role, const QByteArray &profileExtra)
{
    if (!backend.start())
        qFatal("fake back end did not start");
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    PreferencesStore::setInstance(&prefs);
    SecureStore::setInstance(&secrets);
    Clock::setInstance(&clock);
    DesktopNotifier::setInstance(&notifier);
    UrlLauncher::setInstance(&launcher);
    AlarmPlayer::setFactory(FakeAlarmPlayer::factory(alarm));
    resetServices();
    backend.onRequest("GET", kOrdersPath, [this](const FakeBackend::RecordedRequest &request) {
        if (queryValue(request, QStringLiteral("bucket")) != u"NEW")
            return FakeBackend::json(200, R"({"content":[]})");
        const QByteArray list = m_waiting.value(queryValue(request, QStringLiteral("branchId")), "[]");
        return FakeBackend::json(200, R"({"content":)" + list + "}");
    });
    backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    backend.on("GET", "/api/v1/menu/branches/me",
               FakeBackend::json(200, "{\"branches\":[{\"id\":\"" + kBranchA.toUtf8()
                                          + "\",\"name\":\"Gulberg\"},{\"id\":\"" + kBranchB.toUtf8()
                                          + "\",\"name\":\"DHA\"},{\"id\":\"" + kBranchC.toUtf8()
                                          + "\",\"name\":\"Clifton\"}]}"));

    prefs.seed(BranchService::selectedBranchIdKey, kBranchA);
    prefs.seed(BranchService::selectedApiBranchIdKey, kBranchA);
    prefs.seed(BranchService::selectedBranchTenantIdKey, QStringLiteral("t-1"));
    prefs.seed(AdminSession::tenantIdKey, QStringLiteral("t-1"));
    QString profile = QStringLiteral("{\"uid\":\"u-1\",\"role\":\"%1\",\"restaurantId\":\"t-1\"").arg(role);
    if (!profileExtra.isEmpty())
        profile += QLatin1Char(',') + QString::fromUtf8(profileExtra);
    prefs.seed(AdminSession::profileJsonKey, profile + QLatin1Char('}'));
    secrets.seed(AdminSession::accessTokenKey, QStringLiteral("tok-t-1"));
    if (runTask(AdminSession::instance().getValidAccessToken()) != QStringLiteral("tok-t-1"))
        qFatal("saved session was not restored");
    runTaskVoid(BranchService::instance().ensureSelectedBranchLoaded());
    // The board shows its branches before it searches.
    runTaskVoid(BranchService::instance().refreshBranches());
    if (BranchService::instance().branches().size() != 3)
        qFatal("branches were not listed");
}

PromptFixture::~PromptFixture()
{
    resetServices();
    AdminSession::instance().resetForTesting();
    AlarmPlayer::setFactory({});
    UrlLauncher::setInstance(nullptr);
    DesktopNotifier::setInstance(nullptr);
    Clock::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    PreferencesStore::setInstance(nullptr);
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void PromptFixture::resetServices()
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

void PromptFixture::setWaiting(const QString &branchId, const QByteArray &rowsJson)
{
    m_waiting.insert(branchId, rowsJson);
}

void PromptFixture::setDetails(const QString &orderId, FakeBackend::Reply reply)
{
    backend.on("GET", kOrdersPath + '/' + orderId.toUtf8(), std::move(reply));
}

void PromptFixture::setStatusReply(const QString &orderId, FakeBackend::Reply reply)
{
    backend.on("PUT", kOrdersPath + '/' + orderId.toUtf8() + "/status", std::move(reply));
}

void PromptFixture::muteBranches(const QStringList &ids)
{
    prefs.seed(OrderAlertSettingsService::mutedBranchIdsKey,
               QStringLiteral("[\"") + ids.join(QStringLiteral("\",\"")) + QStringLiteral("\"]"));
}

QStringList PromptFixture::listedBranches() const
{
    QStringList ids;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.method == "GET" && request.path == kOrdersPath
            && queryValue(request, QStringLiteral("bucket")) == u"NEW") {
            ids.append(queryValue(request, QStringLiteral("branchId")));
        }
    }
    return ids;
}

QList<FakeBackend::RecordedRequest> PromptFixture::statusRequests(const QString &orderId) const
{
    QList<FakeBackend::RecordedRequest> out;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.method == "PUT" && request.path == kOrdersPath + '/' + orderId.toUtf8() + "/status")
            out.append(request);
    }
    return out;
}

QCoro::Task<QString> ScriptedPromptUi::showIncomingOrder(IncomingOrderPromptView view)
{
    const QString answer = results.at(std::min<qsizetype>(prompts.size(), results.size() - 1));
    prompts.append(view);
    co_return QString(answer);
}

QCoro::Task<bool> ScriptedPromptUi::reviewOnlinePayment(OnlinePaymentReviewRequest request)
{
    reviews.append(request);
    co_return bool(approve);
}

QCoro::Task<std::optional<QString>> ScriptedPromptUi::promptCancelReason()
{
    ++reasonsAsked;
    co_return std::optional<QString>(reason);
}

QStringList ScriptedPromptUi::promptedIds() const
{
    QStringList ids;
    for (const IncomingOrderPromptView &view : prompts)
        ids.append(view.orderId);
    return ids;
}

PromptBoard::PromptBoard()
{
    QObject::connect(&model, &LiveOrdersBoardModel::message, &model,
                     [this](const LiveOrderMessage &m) { messages.append(m); });
    model.start();
}

PromptBoard::~PromptBoard()
{
    prompt.dispose();
    model.dispose();
}

QStringList PromptBoard::messageTexts() const
{
    QStringList texts;
    for (const LiveOrderMessage &m : messages)
        texts.append(m.text);
    return texts;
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
    QByteArray text = "{\"id\":\"" + id.toUtf8() + '"';
    if (!status.isNull())
        text += ",\"status\":\"" + status.toUtf8() + '"';
    if (!extra.isEmpty())
        text += ',' + extra;
    return text + '}';
}

QByteArray rows(std::initializer_list<QByteArray> items)
{
    QByteArrayList list(items);
    return '[' + list.join(',') + ']';
}
