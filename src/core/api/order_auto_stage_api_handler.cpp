/*
 * Reads and writes the automatic order progression settings over REST. The public calls check
 * their ids and minutes first, build a path with a query or body, and send it through request(),
 * which adds the token and tenant, limits the time and insists on a JSON object. The models then
 * parse that object. Bad input therefore raises AdminApiException before anything is sent, while
 * an unusable answer raises MarketingFormatError.
 */
#include "api/order_auto_stage_api_handler.h"

#include "api/admin_api_service.h"
#include "models/marketing_format_error.h"
#include "utils/api_path.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/uuid_helper.h"

namespace {

const QByteArray kAutoStagePath = "/api/v1/admin/orders/auto-stage-settings";

} // namespace

std::optional<QString> validateStageTimeout(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Tested apart from the range so that text such as "abc" or an empty field gets the message
    // about whole numbers.
    if (!jsonread::isStrictIntegerText(trimmed))
        return QStringLiteral("Enter a whole number of minutes.");
    bool ok = false;
    const qint64 minutes = trimmed.toLongLong(&ok);
    // A digit string too long for 64 bits clears ok and is reported as out of range. The message
    // spells the bounds out, so it must change together with the constants.
    if (!ok || minutes < OrderAutoStageSetting::minTimeoutMinutes || minutes > OrderAutoStageSetting::maxTimeoutMinutes)
        return QStringLiteral("Enter between 1 and 1440 minutes.");
    return std::nullopt;
}

// Only a pointer to the service is kept, so the service must outlive this handler.
OrderAutoStageApiHandler::OrderAutoStageApiHandler(AdminApiService &api, TokenReader accessToken, TenantReader tenantId)
    : m_api(&api), m_accessToken(std::move(accessToken)), m_tenantId(std::move(tenantId))
{
}

bj::object OrderAutoStageApiHandler::payload(bool enabled, qint64 stageTimeoutMinutes)
{
    // The number is turned back into text so that typed and programmatic values pass the same
    // check: 1441 gives "1441" and is refused with the range message.
    if (const std::optional<QString> problem = validateStageTimeout(QString::number(stageTimeoutMinutes)))
        throw AdminApiException(*problem);
    bj::object body;
    body["enabled"] = enabled;
    body["stageTimeoutMinutes"] = stageTimeoutMinutes;
    return body;
}

QString OrderAutoStageApiHandler::id(const QString &value)
{
    // The trimmed text itself is returned, not a reformatted UUID, so the caller's spelling goes
    // into the request.
    const QString trimmed = value.trimmed();
    if (!UuidHelper::uuidOrNull(QStringView(trimmed)))
        throw AdminApiException(QStringLiteral("A valid branch or brand ID is required."));
    return trimmed;
}

QCoro::Task<bj::object> OrderAutoStageApiHandler::request(QString method, ApiPath path, std::optional<bj::object> body,
                                                          std::optional<FormQuery> query)
{
    // An unset reader and a blank token both end as an empty string and so as the 401 below,
    // before any exchange starts.
    const QString token = m_accessToken ? m_accessToken().trimmed() : QString();
    if (token.isEmpty())
        throw AdminApiException(signInAgainMessage, 401);
    AuthenticatedJsonRequest call;
    call.accessToken = token;
    call.method = method;
    call.path = std::move(path);
    call.query = std::move(query);
    if (body)
        call.body = bj::value(std::move(*body));
    call.fallbackError = QStringLiteral("Unable to load or save automatic order progression settings.");
    // A missing reader or a reader without a tenant gives an empty tenant id; the request is still
    // sent.
    call.tenantId = m_tenantId ? m_tenantId().value_or(QString()) : QString();
    // The exchange and its time limit are separate named tasks, and only the outer one is awaited,
    // so a reply slower than requestLimit ends in a TimeoutError.
    QCoro::Task<std::optional<bj::value>> sending = m_api->sendAuthenticatedJson(std::move(call));
    QCoro::Task<std::optional<bj::value>> limited = withTimeout(std::move(sending), requestLimit,
                                                                QStringLiteral("Automatic order progression"));
    const std::optional<bj::value> answer = co_await std::move(limited);
    // No value at all is treated like a JSON array or a number: the callers' parsers need an
    // object.
    if (!answer || !answer->is_object())
        throw MarketingFormatError(QStringLiteral("Invalid settings response."));
    co_return bj::object(answer->get_object());
}

QCoro::Task<OrderAutoStageSettingsList> OrderAutoStageApiHandler::list(std::optional<QString> brandId)
{
    // An absent brand and a blank one mean the same: no query is sent and the list is not
    // narrowed. Any other text must pass id().
    const QString brand = brandId.value_or(QString()).trimmed();
    std::optional<FormQuery> query;
    if (!brand.isEmpty()) {
        FormQuery form;
        form.add(u"brandId", id(brand));
        query = form;
    }
    QCoro::Task<bj::object> exchange = request(QStringLiteral("GET"), ApiPath(kAutoStagePath), std::nullopt, std::move(query));
    const bj::object answer = co_await std::move(exchange);
    co_return OrderAutoStageSettingsList::fromJson(bj::value(answer));
}

QCoro::Task<OrderAutoStageSetting> OrderAutoStageApiHandler::updateBranch(QString branchId, bool enabled,
                                                                          qint64 stageTimeoutMinutes)
{
    // Both checks run before the path is built, so a bad branch id or wait never reaches the
    // server.
    const QString branch = id(branchId);
    bj::object body = payload(enabled, stageTimeoutMinutes);
    ApiPath path(kAutoStagePath);
    path.lit("branches").id(branch);
    QCoro::Task<bj::object> exchange = request(QStringLiteral("PUT"), std::move(path), std::move(body), std::nullopt);
    const bj::object answer = co_await std::move(exchange);
    const OrderAutoStageSetting saved = OrderAutoStageSetting::fromJson(bj::value(answer));
    // Guards against showing another branch's record as the saved one. The write has already been
    // answered by now, so the message asks for a refresh before another try.
    if (saved.branchId() != branchId.trimmed())
        throw MarketingFormatError(QStringLiteral("The server returned a different branch. Refresh before retrying."));
    co_return saved;
}

QCoro::Task<OrderAutoStageBulkResult> OrderAutoStageApiHandler::updateAll(std::optional<QString> brandId, bool enabled,
                                                                          qint64 stageTimeoutMinutes)
{
    // Starts from the same two fields as a single-branch write, so both obey the same range.
    bj::object body = payload(enabled, stageTimeoutMinutes);
    body["applyToAllBranches"] = true;
    const QString brand = brandId.value_or(QString()).trimmed();
    // Without a brand the key is left out entirely rather than sent empty. A malformed brand
    // throws here, before the request, instead of widening the write to all brands.
    if (!brand.isEmpty())
        body["brandId"] = jstr(id(brand));
    ApiPath path(kAutoStagePath);
    path.lit("bulk");
    QCoro::Task<bj::object> exchange = request(QStringLiteral("PUT"), std::move(path), std::move(body), std::nullopt);
    const bj::object answer = co_await std::move(exchange);
    co_return OrderAutoStageBulkResult::fromJson(bj::value(answer));
}
