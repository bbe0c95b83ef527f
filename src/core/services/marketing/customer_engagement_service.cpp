/*
 * Carries the customer engagement calls, keeps local headlines and unfinished preset sends in
 * PreferencesStore, and checks marketing forms. Network calls here go through request, which ties
 * each one to the account that started it; object adds the demand for a JSON object, and headline,
 * preparation and sendPresetOnce build on that. sendPreset shares overlapping sends through
 * m_presetSends, while a stored request id and mode let a later call repeat an unconfirmed send.
 * Headline writes pass through the m_headlineWrites queue. The form checks touch no stored state
 * and report the first broken rule as a MarketingFormatError.
 */
#include "services/marketing/customer_engagement_service.h"
#include "platform/preference_keys.h"

#include "api/admin_api_service.h"
#include "api/response_format_error.h"
#include "api/service_endpoints.h"
#include "models/marketing_format_error.h"
#include "platform/preferences_store.h"
#include "services/admin_session.h"
#include "utils/async/shared_result.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/random_uuid.h"

#include <QRegularExpression>

const QString CustomerEngagementService::signInAgainMessage = QStringLiteral("Please sign in again.");
const QString CustomerEngagementService::accountChangedReopenMessage = QStringLiteral("Your account changed. Reopen this page.");
const QString CustomerEngagementService::accountChangedMessage = QStringLiteral("Your account changed.");
const QString CustomerEngagementService::originalChannelsMessage = QStringLiteral("Retry using the original delivery channels. A previous send has not been confirmed.");

namespace {

QString engagementKeyPart(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

// The text a form value is checked as: null and absent as empty, strings as they are.
QString engagementFieldText(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->value().is_null())
        return QString();
    const bj::value &v = it->value();
    // Objects and arrays become their JSON text instead of an empty string, so an array under
    // "pixelId" fails the digit check and is not taken for a blank field.
    if (v.is_object() || v.is_array())
        return QString::fromUtf8(writeJson(v));
    return jsonread::text(&v);
}

// Only a JSON true counts; an absent key, the string "true" and the number 1 all read as false.
bool engagementIsTrue(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it != map.end() && it->value().is_bool() && it->value().get_bool();
}

// Works on the text because 32 digits do not fit a 64-bit integer. "007" passes, while "000", "-5"
// and an empty string fail.
bool engagementPositiveDigits(const QString &value)
{
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,32}\\z"));
    static const QRegularExpression zeros(QStringLiteral("\\A0+\\z"));
    return digits.match(value).hasMatch() && !zeros.match(value).hasMatch();
}

} // namespace

CustomerEngagementService::CustomerEngagementService() = default;

CustomerEngagementService &CustomerEngagementService::instance()
{
    static CustomerEngagementService service;
    return service;
}

QString CustomerEngagementService::presetIntentKey(const std::optional<QString> &tenantId,
                                                   const std::optional<QString> &uid, const QString &presetId)
{
    // Tenant t1, user u1 and preset p9 give the preference prefix followed by "t1:u1:p9". The
    // delivery mode is kept beside it under the same key plus ":mode".
    return PreferenceKeys::notificationSend.key() + engagementKeyPart(tenantId) + u':' + engagementKeyPart(uid) + u':' + presetId;
}

QString CustomerEngagementService::headlinesKey(const std::optional<QString> &tenantId)
{
    return PreferenceKeys::headlinePresets.key() + engagementKeyPart(tenantId);
}

// ---- Calls -----------------------------------------------------------------------------

QCoro::Task<std::optional<bj::value>> CustomerEngagementService::request(QString method, ApiPath path,
                                                                         std::optional<bj::object> body,
                                                                         std::optional<FormQuery> query)
{
    if (!path.isValid())
        throw AdminApiException(QStringLiteral("Invalid identifier."));
    // The account is compared with this snapshot after both awaits below, since a sign-out or a
    // switch can happen during either.
    const AdminAccount before = AdminSession::instance().account();
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(signInAgainMessage);
    // The token may belong to whoever is signed in now, so a changed account stops the call before
    // anything is sent.
    if (AdminSession::instance().account() != before)
        throw AdminApiException(signInAgainMessage);

    AuthenticatedJsonRequest call;
    call.accessToken = *token;
    call.method = method;
    call.path = ServiceEndpoints::engagementRoot().lit(path.encoded());
    call.query = std::move(query);
    if (body)
        call.body = bj::value(std::move(*body));
    call.successStatuses = {200, 201, 202, 204};
    QCoro::Task<std::optional<bj::value>> sending = AdminApiService::instance().sendAuthenticatedJson(std::move(call));
    // The limit covers the HTTP call only; the wait for the token above is not counted.
    QCoro::Task<std::optional<bj::value>> limited = withTimeout(std::move(sending), requestLimit, QStringLiteral("Customer engagement request"));
    std::optional<bj::value> answer = co_await std::move(limited);
    // The answer belongs to the earlier account and is dropped. The server may already have
    // carried out the call, so this exception does not mean that nothing happened.
    if (AdminSession::instance().account() != before)
        throw AdminApiException(accountChangedReopenMessage);
    co_return answer;
}

QCoro::Task<bj::object> CustomerEngagementService::object(QString method, ApiPath path,
                                                          std::optional<bj::object> body,
                                                          std::optional<FormQuery> query)
{
    QCoro::Task<std::optional<bj::value>> call = request(std::move(method), std::move(path), std::move(body),
                                                         std::move(query));
    const std::optional<bj::value> answer = co_await std::move(call);
    // request can return no value, and a JSON array or string is no use to callers that read
    // members. In a preset send this exception leaves the stored request id in place.
    if (!answer || !answer->is_object())
        throw ResponseTypeError(QStringLiteral("Expected a JSON object in the reply."));
    co_return answer->get_object();
}

QCoro::Task<bj::object> CustomerEngagementService::headline(QString branchId, std::optional<bj::object> value)
{
    ApiPath path = ServiceEndpoints::branchHeadline(branchId);
    // A value means write and no value means read. The method must be chosen before value is moved
    // into the call below.
    const QString method = value ? QStringLiteral("PUT") : QStringLiteral("GET");
    QCoro::Task<bj::object> call = object(method, std::move(path), std::move(value));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> CustomerEngagementService::preparation(QString brandId, std::optional<qint64> minMinutes,
                                                               std::optional<qint64> maxMinutes)
{
    bj::object body;
    if (minMinutes) {
        // The minimum needs no upper test of its own, because it may not exceed a maximum that is
        // capped at 1440. 10 to 20 passes; 20 to 10, 0 to 15 and a minimum without a maximum are
        // refused. The test for a missing maximum must stay ahead of the comparisons that
        // dereference it.
        if (*minMinutes < 1 || !maxMinutes || *maxMinutes < *minMinutes || *maxMinutes > 1440)
            throw MarketingFormatError(QStringLiteral("Use a preparation range between 1 and 1440 minutes."));
        bj::object range;
        range["minMinutes"] = *minMinutes;
        range["maxMinutes"] = *maxMinutes;
        body["standardPreparationTime"] = std::move(range);
    } else {
        // Without a minimum the member is sent as an explicit null, not left out, whatever
        // maxMinutes holds.
        body["standardPreparationTime"] = nullptr;
    }
    ApiPath path = ServiceEndpoints::brandPreparationTime(brandId);
    QCoro::Task<bj::object> call = object(QStringLiteral("PUT"), std::move(path), std::move(body));
    co_return co_await std::move(call);
}

// ---- Local headlines ---------------------------------------------------------------------

QCoro::Task<QStringList> CustomerEngagementService::localHeadlines()
{
    const QString key = headlinesKey(AdminSession::instance().tenantId());
    const std::optional<QStringList> stored = co_await PreferencesStore::instance().getStringList(key);
    co_return stored.value_or(QStringList());
}

QCoro::Task<void> CustomerEngagementService::saveLocalHeadline(QString text, bool remove)
{
    // Taken before the step is queued, so a write that runs later still goes to the list of the
    // tenant signed in at the time of the call.
    const QString key = headlinesKey(AdminSession::instance().tenantId());
    // The whole read-modify-write is one queued step, so overlapping saves both land.
    auto step = [key, text, remove]() -> QCoro::Task<void> {
        PreferencesStore &store = PreferencesStore::instance();
        const std::optional<QStringList> stored = co_await store.getStringList(key);
        QStringList list = stored.value_or(QStringList());
        // Removing first keeps a headline that is saved again from appearing twice and moves it to
        // the front: saving "B" into A, B gives B, A.
        list.removeOne(text);
        const QString trimmed = text.trimmed();
        if (!remove && !trimmed.isEmpty())
            list.prepend(trimmed);
        co_await store.setStringList(key, list);
    };
    QCoro::Task<void> queued = m_headlineWrites.enqueue(step);
    co_await std::move(queued);
}

// ---- Preset sends ------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> CustomerEngagementService::pendingPresetMode(QString presetId)
{
    const AdminAccount account = AdminSession::instance().account();
    // No value has two meanings here: nothing is pending, or the pending send was started without
    // a mode.
    const QString key = presetIntentKey(account.tenantId, account.uid, presetId) + QStringLiteral(":mode");
    co_return co_await PreferencesStore::instance().getString(key);
}

QCoro::Task<bj::object> CustomerEngagementService::sendPreset(QString presetId, std::optional<QString> deliveryMode)
{
    const AdminAccount account = AdminSession::instance().account();
    // Both parts are required because the key would otherwise contain "null" and not name one
    // account.
    if (!account.tenantId || !account.uid)
        throw AdminApiException(signInAgainMessage);
    const QString key = presetIntentKey(account.tenantId, account.uid, presetId);

    // The key includes the preset, so different presets can be sent side by side while overlapping
    // sends of one preset share a flight.
    const std::shared_ptr<SharedResult<bj::object>> flight = flightUnder(m_presetSends, key);
    const QString tenantId = *account.tenantId;
    const QString uid = *account.uid;
    auto start = [this, presetId, tenantId, uid, key, deliveryMode]() {
        return presetFlight(presetId, tenantId, uid, key, deliveryMode);
    };
    QCoro::Task<bj::object> shared = flight->run(start);
    co_return co_await std::move(shared);
}

QCoro::Task<bj::object> CustomerEngagementService::presetFlight(QString presetId, QString tenantId, QString uid,
                                                                QString key, std::optional<QString> deliveryMode)
{
    try {
        QCoro::Task<bj::object> send = sendPresetOnce(presetId, tenantId, uid, key, deliveryMode);
        bj::object reply = co_await std::move(send);
        m_presetSends.remove(key);
        co_return reply;
    } catch (...) {
        // The entry must go on failure too, or a retry would find the finished flight instead of
        // starting a new one.
        m_presetSends.remove(key);
        throw;
    }
}

QCoro::Task<bj::object> CustomerEngagementService::sendPresetOnce(QString presetId, QString tenantId, QString uid,
                                                                  QString key, std::optional<QString> deliveryMode)
{
    PreferencesStore &store = PreferencesStore::instance();
    const QString modeKey = key + QStringLiteral(":mode");
    // An id found here belongs to an earlier send that never reached the removals at the end. It
    // is used again, so the repeat carries the same requestId.
    std::optional<QString> requestId = co_await store.getString(key);
    std::optional<QString> mode = deliveryMode;
    if (requestId) {
        const std::optional<QString> storedMode = co_await store.getString(modeKey);
        // An attempt stored without a mode is repeated without one, whatever the caller asked for.
        // Otherwise the modes must agree: stored "BOTH" with "BOTH" goes on, while "PUSH_ONLY" or
        // no mode at all is refused.
        if (!storedMode)
            mode.reset();
        if (storedMode != mode)
            throw AdminApiException(originalChannelsMessage);
    } else {
        requestId = randomUuidV4();
        // Mode first, then the id: an id on disk always has its mode beside it.
        if (mode)
            co_await store.setString(modeKey, *mode);
        else
            co_await store.remove(modeKey);
        // The mode key has been set or cleared by now. A mode left from an interrupted send would
        // otherwise be paired with this new id.
        co_await store.setString(key, *requestId);
    }
    // request takes its own snapshot only when it starts, so it cannot notice a switch made during
    // the store calls above. This comparison with the values captured in sendPreset covers that
    // gap.
    const AdminAccount now = AdminSession::instance().account();
    if (now.tenantId != tenantId || now.uid != uid)
        throw AdminApiException(accountChangedMessage);

    bj::object body;
    body["requestId"] = jstr(*requestId);
    if (mode)
        body["deliveryMode"] = jstr(*mode);
    ApiPath path = ServiceEndpoints::notificationPresetSend(presetId);
    QCoro::Task<bj::object> post = object(QStringLiteral("POST"), std::move(path), std::move(body));
    bj::object reply = co_await std::move(post);
    // Reached only after a JSON object came back; an exception skips both removals and the next
    // call reuses the id. The id goes first: a stop between the two leaves a lone mode, which the
    // next send overwrites or clears. In the other order a lone id would read as a send without a
    // mode.
    co_await store.remove(key);
    co_await store.remove(modeKey);
    co_return reply;
}

// ---- Form checks -------------------------------------------------------------------------

void CustomerEngagementService::validateMeta(const bj::object &settings)
{
    static constexpr std::string_view idKeys[] = {"pixelId", "appId", "businessId", "adAccountId"};
    for (const std::string_view key : idKeys) {
        QString value = engagementFieldText(settings, key).trimmed();
        // "act_123" is checked as "123". Only this local copy is cut; the settings keep the
        // prefix.
        if (key == "adAccountId" && value.startsWith(QLatin1String("act_")))
            value = value.mid(4);
        // Blank ids pass at this point; the ones that tracking needs are demanded further down,
        // once it is enabled.
        if (!value.isEmpty() && !engagementPositiveDigits(value))
            throw MarketingFormatError(QStringLiteral("Enter a valid %1 using positive digits.")
                                           .arg(QString::fromLatin1(key.data(), qsizetype(key.size()))));
    }
    // Checked ahead of the "enabled" test, so a malformed token is refused even while tracking is
    // switched off.
    const QString token = engagementFieldText(settings, "appClientToken").trimmed();
    static const QRegularExpression tokenShape(QStringLiteral("\\A[A-Za-z0-9_-]{8,255}\\z"));
    if (!token.isEmpty() && !tokenShape.match(token).hasMatch())
        throw MarketingFormatError(
            QStringLiteral("Enter the Meta app client token (8–255 letters, digits, underscores or hyphens)."));
    if (!engagementIsTrue(settings, "enabled"))
        return;
    const bool website = engagementIsTrue(settings, "websiteEnabled");
    const bool mobile = engagementIsTrue(settings, "mobileAppEnabled");
    if (!website && !mobile)
        throw MarketingFormatError(QStringLiteral("Select at least one platform."));
    // Only an explicit empty list is refused; a missing or non-array "enabledActions" passes.
    const auto actions = settings.find("enabledActions");
    if (actions != settings.end() && actions->value().is_array() && actions->value().get_array().empty())
        throw MarketingFormatError(QStringLiteral("Select at least one tracking action."));
    if (website && engagementFieldText(settings, "pixelId").trimmed().isEmpty())
        throw MarketingFormatError(QStringLiteral("Website tracking requires a Pixel ID."));
    // The shapes were checked above, so only presence is left to test. With both platforms on, the
    // Pixel ID, App ID and token are all needed.
    if (mobile && (engagementFieldText(settings, "appId").trimmed().isEmpty() || token.isEmpty()))
        throw MarketingFormatError(QStringLiteral("Mobile tracking requires an App ID and client token."));
}

void CustomerEngagementService::validatePreset(const bj::object &preset)
{
    struct Limit {
        std::string_view key;
        int limit;
    };
    // Checked in this order, so a preset with several bad fields reports the name first. Sizes are
    // UTF-16 units, in which most emoji count as two.
    static constexpr Limit limits[] = {{"name", 100}, {"title", 200}, {"text", 2000}};
    for (const Limit &field : limits) {
        const QString value = engagementFieldText(preset, field.key).trimmed();
        if (value.isEmpty() || value.size() > field.limit)
            throw MarketingFormatError(QStringLiteral("%1 is required (maximum %2 characters).")
                                           .arg(QString::fromLatin1(field.key.data(), qsizetype(field.key.size())))
                                           .arg(field.limit));
    }
    // Uses the texts as they stand in the preset, outer spaces included, unlike the trimmed
    // lengths above. 200 plus 2000 ASCII characters make 2200 bytes and pass; 2000 characters of
    // three bytes each make 6000 and fail.
    const QString combined = engagementFieldText(preset, "title") + engagementFieldText(preset, "text");
    if (combined.toUtf8().size() > 3000)
        throw MarketingFormatError(QStringLiteral("Title and message together must fit within 3000 UTF-8 bytes."));

    const auto scheduleIt = preset.find("schedule");
    // A preset whose schedule is absent, null or not an object is accepted as unscheduled.
    if (scheduleIt == preset.end() || !scheduleIt->value().is_object())
        return;
    const bj::object &schedule = scheduleIt->value().get_object();
    // Takes 00:00 to 23:59 with two-digit hours, so "9:30" and "24:00" fail. The \z anchor also
    // refuses a trailing newline, which $ would let through.
    static const QRegularExpression timeShape(QStringLiteral("\\A(?:[01][0-9]|2[0-3]):[0-5][0-9]\\z"));
    if (!timeShape.match(engagementFieldText(schedule, "time")).hasMatch())
        throw MarketingFormatError(QStringLiteral("Choose a valid time."));

    static const QStringList weekDays{QStringLiteral("MONDAY"), QStringLiteral("TUESDAY"),
                                      QStringLiteral("WEDNESDAY"), QStringLiteral("THURSDAY"),
                                      QStringLiteral("FRIDAY"), QStringLiteral("SATURDAY"),
                                      QStringLiteral("SUNDAY")};
    bool daysValid = true;
    QStringList days;
    const auto daysIt = schedule.find("daysOfWeek");
    if (daysIt != schedule.end() && daysIt->value().is_array()) {
        // One unknown name or non-string entry spoils the whole list. Repeated days collapse, so
        // MONDAY twice counts as one day and satisfies WEEKLY.
        for (const bj::value &day : daysIt->value().get_array()) {
            const QString name = day.is_string() ? qstr(day.get_string()) : QString();
            if (!weekDays.contains(name))
                daysValid = false;
            else if (!days.contains(name))
                days.append(name);
        }
    }
    const QString frequency = engagementFieldText(schedule, "frequency");
    // Starts false so that a missing or unknown frequency is refused. DAILY must come without
    // days, which a missing "daysOfWeek" also satisfies.
    bool countValid = false;
    if (frequency == QLatin1String("DAILY"))
        countValid = days.isEmpty();
    else if (frequency == QLatin1String("WEEKLY"))
        countValid = days.size() == 1;
    else if (frequency == QLatin1String("SELECTED_DAYS"))
        countValid = !days.isEmpty();
    if (!daysValid || !countValid)
        throw MarketingFormatError(QStringLiteral("Select one day for weekly, or one or more for selected days."));
}

void CustomerEngagementService::validateHeadline(const QString &text, const std::optional<QDateTime> &start,
                                                 const std::optional<QDateTime> &end)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() > 500)
        throw MarketingFormatError(QStringLiteral("Headline must be at most 500 characters."));
    // A blank headline is valid only when both dates are absent.
    if (trimmed.isEmpty() && (start || end))
        throw MarketingFormatError(QStringLiteral("Enter a headline or clear its dates."));
    // Equal times are refused as well. A start or an end on its own passes, leaving the other side
    // open.
    if (start && end && !(*end > *start))
        throw MarketingFormatError(QStringLiteral("End time must be after start time."));
}

// Returns an empty string for blank input, otherwise "+" and the bare digits: "(92) 300-1234567"
// becomes "+923001234567".
QString CustomerEngagementService::normalizeWhatsApp(const QString &number)
{
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return QString();
    static const QRegularExpression shape(QStringLiteral("\\A\\+?[0-9 ()\\-]+\\z"));
    // The pattern allows a plus only at the front and no letters, so the loop below has nothing
    // but separators to drop.
    if (trimmed.size() > 50 || !shape.match(trimmed).hasMatch())
        throw MarketingFormatError(QStringLiteral("Enter an international WhatsApp number, such as +923001234567."));
    QString digits;
    for (const QChar c : trimmed) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    // Counted after the separators are gone. "00923001234567" has an acceptable 14 digits but is
    // refused for its leading zero, so a 00 dialling prefix is not accepted in place of the plus.
    if (digits.size() < 8 || digits.size() > 15 || digits.startsWith(u'0'))
        throw MarketingFormatError(QStringLiteral("Use a country code and 8–15 digits, without a leading zero."));
    return u'+' + digits;
}
