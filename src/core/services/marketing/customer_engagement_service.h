#pragma once

#include "app_export.h"
#include "utils/api_path.h"
#include "utils/async/serial_queue.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

template<class T>
class SharedResult;

// The gateway of the customer-engagement endpoints. Every call is bound to the account
// (tenant and profile uid) that was signed in when it started: an account change while the
// token is fetched fails the call before sending, one while the call is out drops the reply.
// Preset sends are duplicate-safe: the request id (and the delivery mode) are stored before
// the POST and re-sent unchanged until a send of that preset succeeds. The form checks are
// static and raise MarketingFormatError with the message to show.
class APP_EXPORT CustomerEngagementService
{
public:
    static constexpr std::chrono::seconds requestLimit{30};

    static const QString signInAgainMessage;
    static const QString accountChangedReopenMessage;
    static const QString accountChangedMessage;
    static const QString originalChannelsMessage;

    static CustomerEngagementService &instance();

    // `path` is relative to ServiceEndpoints::engagementRoot() (no leading slash), ids added with ApiPath::id.
    // Nothing for 204 or a blank body, else the reply of any shape.
    QCoro::Task<std::optional<bj::value>> request(QString method, ApiPath path,
                                                  std::optional<bj::object> body = std::nullopt,
                                                  std::optional<FormQuery> query = std::nullopt);
    // The same call; the reply must be an object (ResponseTypeError otherwise, also when empty).
    QCoro::Task<bj::object> object(QString method, ApiPath path, std::optional<bj::object> body = std::nullopt,
                                   std::optional<FormQuery> query = std::nullopt);

    // Without a value: the branch's headline; with one: replaces it.
    QCoro::Task<bj::object> headline(QString branchId, std::optional<bj::object> value = std::nullopt);
    // No minimum clears the brand's estimate whatever the maximum.
    QCoro::Task<bj::object> preparation(QString brandId, std::optional<qint64> minMinutes,
                                        std::optional<qint64> maxMinutes);

    // Headline texts saved on this device for the signed-in tenant, most recent first.
    QCoro::Task<QStringList> localHeadlines();
    QCoro::Task<void> saveLocalHeadline(QString text, bool remove = false);

    // Sends a preset now. Overlapping sends of one preset by one account share one request.
    QCoro::Task<bj::object> sendPreset(QString presetId, std::optional<QString> deliveryMode);
    // The delivery mode of an unconfirmed send of the preset, if any.
    QCoro::Task<std::optional<QString>> pendingPresetMode(QString presetId);

    static void validateMeta(const bj::object &settings);
    static void validatePreset(const bj::object &preset);
    static void validateHeadline(const QString &text, const std::optional<QDateTime> &start,
                                 const std::optional<QDateTime> &end);
    // "" when nothing was typed, else "+" and the digits.
    static QString normalizeWhatsApp(const QString &number);

    // "notification-send-v1:<tenant>:<uid>:<presetId>" for the signed-in account.
    static QString presetIntentKey(const std::optional<QString> &tenantId, const std::optional<QString> &uid,
                                   const QString &presetId);
    static QString headlinesKey(const std::optional<QString> &tenantId);

private:
    CustomerEngagementService();

    QCoro::Task<bj::object> presetFlight(QString presetId, QString tenantId, QString uid, QString key,
                                         std::optional<QString> deliveryMode);
    QCoro::Task<bj::object> sendPresetOnce(QString presetId, QString tenantId, QString uid, QString key,
                                           std::optional<QString> deliveryMode);

    QHash<QString, std::shared_ptr<SharedResult<bj::object>>> m_presetSends;
    SerialWriteQueue m_headlineWrites;
};
