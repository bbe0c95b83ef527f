#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

template<class T>
class SharedResult;

// Sends one notification to every customer of the signed-in tenant, never twice by accident:
// the message and its request id are stored (one intent per account) before the POST, a
// retry of the same message re-sends the stored body unchanged, and only a success or a
// definite refusal (400, 403, 404, 422) forgets it. While an intent is stored, any other
// message is refused without a request.
class APP_EXPORT BroadcastNotificationService
{
public:
    static const QString signInMessage;
    static const QString retrySavedMessage;
    static const QString accountChangedMessage;

    static BroadcastNotificationService &instance();

    // The stored intent of the signed-in account; a stored text that is no JSON object
    // counts as none (the next send replaces it).
    QCoro::Task<std::optional<bj::object>> pending();
    // Raises MarketingFormatError with the first failing rule's message.
    static void validate(const QString &title, const QString &text, const QString &deliveryMode);
    // The server's broadcast record. Overlapping sends of one account share one request.
    QCoro::Task<bj::object> sendMessage(QString title, QString text, QString deliveryMode);
    static QString newRequestId();

    // "broadcast-intent-v1:<tenant>:<uid>" for the signed-in account ("null" for a missing part).
    static QString intentKey();

private:
    BroadcastNotificationService();

    QCoro::Task<bj::object> flight(QString key, QString title, QString text, QString deliveryMode);
    QCoro::Task<bj::object> send(QString title, QString text, QString deliveryMode);

    QHash<QString, std::shared_ptr<SharedResult<bj::object>>> m_sends;
};
