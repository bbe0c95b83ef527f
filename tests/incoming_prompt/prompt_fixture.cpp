#include "prompt_fixture.h"

#include "support/coro_test.h"

#include "services/branch_service.h"
#include "services/order_alert_settings_service.h"

#include <QCoroFuture>
#include <QUrlQuery>

namespace {

QString queryValue(const FakeBackend::RecordedRequest &request, const QString &name)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

// The replies are registered before the session is restored and the branches are fetched, because
// those steps may already send requests.
PromptFixture::PromptFixture(const QString &role, const QByteArray &profileExtra)
{
    UrlLauncher::setInstance(&launcher);
    // The waiting orders are looked up when a request arrives, so a later setWaiting() shows in
    // the next listing. A branch with nothing set answers an empty array, as does any bucket other
    // than NEW.
    backend.onRequest("GET", kOrdersPath, [this](const FakeBackend::RecordedRequest &request) {
        if (queryValue(request, QStringLiteral("bucket")) != u"NEW")
            return FakeBackend::json(200, R"({"content":[]})");
        const QByteArray list = m_waiting.value(queryValue(request, QStringLiteral("branchId")), "[]");
        return FakeBackend::json(200, R"({"content":)" + list + "}");
    });
    backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    backend.on("GET", "/api/v1/menu/branches/me",
               FakeBackend::json(200, "{\"branches\":[{\"id\":\"" + kBranchA.toUtf8() + "\",\"name\":\"Gulberg\"},{\"id\":\"" + kBranchB.toUtf8() + "\",\"name\":\"DHA\"},{\"id\":\"" + kBranchC.toUtf8() + "\",\"name\":\"Clifton\"}]}"));
    restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), profileExtra, kBranchA);
    // The board shows its branches before it searches.
    runTaskVoid(BranchService::instance().refreshBranches());
    // A failed check macro would merely return from the constructor and let the test run on, so a
    // broken setup aborts instead.
    if (BranchService::instance().branches().size() != 3)
        qFatal("branches were not listed");
}

PromptFixture::~PromptFixture()
{
    UrlLauncher::setInstance(nullptr);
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
    // The setting is stored as JSON text: the ids a and b become ["a","b"].
    prefs.seed(OrderAlertSettingsService::mutedBranchIdsKey,
               QStringLiteral("[\"") + ids.join(QStringLiteral("\",\"")) + QStringLiteral("\"]"));
}

// A branch listed twice appears twice, so tests can count repeated searches.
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
    // The number of prompts so far picks the answer, so this must run before the append. With two
    // results, prompts 1, 2 and 3 take indexes 0, 1 and 1. The list must not be empty.
    const QString answer = results.at(std::min<qsizetype>(prompts.size(), results.size() - 1));
    prompts.append(view);
    // The prompt is already recorded here, so a test can see it while it is still unanswered.
    if (hold) {
        m_held = std::make_shared<QPromise<void>>();
        m_held->start();
        QFuture<void> answered = m_held->future();
        co_await answered;
    }
    co_return QString(answer);
}

void ScriptedPromptUi::release()
{
    // The member is cleared before finishing, so that a prompt opened as a consequence can store
    // its own promise without losing it. Without a held prompt nothing happens.
    if (const std::shared_ptr<QPromise<void>> held = std::exchange(m_held, nullptr))
        held->finish();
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
    // Connected before the start, so messages sent while starting are recorded too.
    QObject::connect(&model, &LiveOrdersBoardModel::message, &model,
                     [this](const LiveOrderMessage &m) { messages.append(m); });
    model.start();
}

PromptBoard::~PromptBoard()
{
    // The prompt works on the model, so it is disposed first. Both calls run while the message
    // list still exists.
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
