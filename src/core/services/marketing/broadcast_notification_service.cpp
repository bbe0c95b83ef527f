/*
 * Turns a message into a stored intent, posts it and clears the intent once the outcome is
 * certain. sendMessage trims and validates, then goes through the SharedResult kept in m_sends
 * under the account's key; flight wraps send and takes that entry out when it ends. send reads or
 * builds the intent, writes it to PreferencesStore, checks that the account is unchanged and only
 * then posts through CustomerEngagementService. The store write must come before the POST, because
 * an unconfirmed attempt can be repeated only with the request id it left there.
 */
#include "services/marketing/broadcast_notification_service.h"
#include "platform/preference_keys.h"

#include "api/admin_api_core.h"
#include "api/service_endpoints.h"
#include "models/marketing_format_error.h"
#include "platform/preferences_store.h"
#include "services/admin_session.h"
#include "services/marketing/customer_engagement_service.h"
#include "utils/async/shared_result.h"
#include "utils/helper/random_uuid.h"
#include "utils/json/stored_json.h"

const QString BroadcastNotificationService::signInMessage = QStringLiteral("Sign in as an owner or manager.");
const QString BroadcastNotificationService::retrySavedMessage = QStringLiteral("Retry the saved notification first. Its delivery has not been confirmed.");
const QString BroadcastNotificationService::accountChangedMessage = QStringLiteral("Your account changed.");

namespace {

std::optional<bj::object> broadcastIntentFromText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    std::optional<bj::value> parsed = parseJson(text->toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(parsed->get_object());
}

// A missing or non-string member reads as an empty string. A validated message has no empty part,
// so a stored intent that lacks one does not match it in send.
QString broadcastMember(const bj::object &intent, std::string_view key)
{
    const auto it = intent.find(key);
    if (it == intent.end() || !it->value().is_string())
        return QString();
    return qstr(it->value().get_string());
}

} // namespace

BroadcastNotificationService::BroadcastNotificationService() = default;

BroadcastNotificationService &BroadcastNotificationService::instance()
{
    static BroadcastNotificationService service;
    return service;
}

QString BroadcastNotificationService::intentKey()
{
    const AdminAccount account = AdminSession::instance().account();
    return PreferenceKeys::broadcastIntent.key() + account.tenantId.value_or(QStringLiteral("null")) + u':' + account.uid.value_or(QStringLiteral("null"));
}

QString BroadcastNotificationService::newRequestId()
{
    return randomUuidV4();
}

QCoro::Task<std::optional<bj::object>> BroadcastNotificationService::pending()
{
    const std::optional<QString> stored = co_await PreferencesStore::instance().getString(intentKey());
    co_return broadcastIntentFromText(stored);
}

void BroadcastNotificationService::validate(const QString &title, const QString &text, const QString &deliveryMode)
{
    const QString t = title.trimmed();
    const QString m = text.trimmed();
    if (t.isEmpty() || t.size() > 200 || m.isEmpty() || m.size() > 2000)
        throw MarketingFormatError(
            QStringLiteral("Enter a title (up to 200 characters) and message (up to 2000 characters)."));
    // Bytes are checked apart from characters: 2000 Cyrillic letters pass the length rule but take
    // 4000 UTF-8 bytes and are refused here.
    if ((t + m).toUtf8().size() > 3000)
        throw MarketingFormatError(
            QStringLiteral("Title and message together exceed 3000 UTF-8 bytes. Shorten the message."));
    if (deliveryMode != QLatin1String("BOTH") && deliveryMode != QLatin1String("PUSH_ONLY") && deliveryMode != QLatin1String("INBOX_ONLY"))
        throw MarketingFormatError(QStringLiteral("Choose a delivery channel."));
}

QCoro::Task<bj::object> BroadcastNotificationService::sendMessage(QString title, QString text, QString deliveryMode)
{
    // Trimmed before anything is stored or compared, so a retry with stray outer spaces still
    // equals the saved text.
    const QString trimmedTitle = title.trimmed();
    const QString trimmedText = text.trimmed();
    validate(trimmedTitle, trimmedText, deliveryMode);
    const QString key = intentKey();
    const std::shared_ptr<SharedResult<bj::object>> shared = flightUnder(m_sends, key);
    auto start = [this, key, trimmedTitle, trimmedText, deliveryMode]() {
        return flight(key, trimmedTitle, trimmedText, deliveryMode);
    };
    QCoro::Task<bj::object> joined = shared->run(start);
    co_return co_await std::move(joined);
}

QCoro::Task<bj::object> BroadcastNotificationService::flight(QString key, QString title, QString text,
                                                             QString deliveryMode)
{
    try {
        QCoro::Task<bj::object> sending = send(title, text, deliveryMode);
        bj::object record = co_await std::move(sending);
        m_sends.remove(key);
        co_return record;
    } catch (...) {
        // Removed on failure as well as on success; an entry left behind would give later sends a
        // flight that has already ended.
        m_sends.remove(key);
        throw;
    }
}

QCoro::Task<bj::object> BroadcastNotificationService::send(QString title, QString text, QString deliveryMode)
{
    // Snapshot for the comparison after the store calls, since the session may change while they
    // are awaited.
    const AdminAccount account = AdminSession::instance().account();
    const auto profile = AdminSession::instance().profile();
    if (!account.tenantId || !account.uid || !profile || (profile->role() != AdminRole::tenantOwner && profile->role() != AdminRole::branchManager))
        throw AdminApiException(signInMessage);
    const QString key = intentKey();
    PreferencesStore &store = PreferencesStore::instance();

    const std::optional<QString> storedText = co_await store.getString(key);
    std::optional<bj::object> stored = broadcastIntentFromText(storedText);
    QByteArray intentText;
    bj::object intent;
    if (stored) {
        // Re-sent as stored: the same text, the same request id.
        intent = std::move(*stored);
        // The stored text itself is kept for the write below, not a new serialisation of the
        // parsed object.
        intentText = storedText->toUtf8();
    } else {
        intent["title"] = jstr(title);
        intent["text"] = jstr(text);
        intent["deliveryMode"] = jstr(deliveryMode);
        intent["requestId"] = jstr(newRequestId());
        intentText = storedJsonText(key, intent).toUtf8();
    }
    if (broadcastMember(intent, "title") != title || broadcastMember(intent, "text") != text || broadcastMember(intent, "deliveryMode") != deliveryMode)
        throw AdminApiException(retrySavedMessage);

    // If this write throws, nothing is posted.
    co_await store.setString(key, QString::fromUtf8(intentText));
    // Without this check the POST could go out under another account's token. The intent stays
    // under the old account's key.
    if (AdminSession::instance().account() != account)
        throw AdminApiException(accountChangedMessage);

    std::exception_ptr refusal;
    try {
        QCoro::Task<bj::object> post = CustomerEngagementService::instance().object(
            QStringLiteral("POST"), ServiceEndpoints::notificationBroadcast(), intent);
        bj::object record = co_await std::move(post);
        co_await store.remove(key);
        co_return record;
    } catch (const AdminApiException &e) {
        // An exception without a status gives 0, which is rethrown with the intent kept, as is a
        // 500: the server may have acted on the request.
        const int status = e.statusCode().value_or(0);
        if (status != 400 && status != 403 && status != 404 && status != 422)
            throw;
        // C++ forbids co_await inside a catch handler, so the exception is held here, the intent
        // is removed after the block, and the same exception is then rethrown.
        refusal = std::current_exception();
    }
    // A definite refusal: the server will never act on this intent.
    co_await store.remove(key);
    std::rethrow_exception(refusal);
}
