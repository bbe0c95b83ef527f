#pragma once

#include "app_export.h"
#include "screen_models/customer_notifications/notification_delivery.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class AppTimer;

// The composer's state: the message, its delivery mode, the send through the broadcast service
// and, once sent, the push result followed every 3 s until it settles. An unconfirmed send
// locks the form into its retry mode (the stored message is re-sent as it is); a refusal
// leaves it editable. It sends only for the account that opened it.
class APP_EXPORT BroadcastComposerModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds watchInterval{3};
    static constexpr int titleLimit = 200;
    static constexpr int messageLimit = 2000;

    BroadcastComposerModel(std::optional<bj::object> pending, std::optional<bj::object> notification,
                           QObject *parent = nullptr);
    ~BroadcastComposerModel() override;

    QCoro::Task<void> send();
    // Follows a running push: re-fetches it 3 s later while it is "PENDING" or "SENDING".
    void watchResult(const bj::object &record);
    // The dialog closed: the watch ends and nothing changes state any more.
    void dispose();

    // Ignored while sending, in retry mode or after success.
    void setTitle(const QString &text);
    void setMessage(const QString &text);
    void setMode(const QString &mode);

    bool isResend() const { return m_resend; }
    bool isSending() const { return m_sending; }
    bool isRetry() const { return m_retry; }
    bool isEditable() const { return !m_sending && !m_retry && !m_result; }
    bool isWatching() const;
    const QString &title() const { return m_title; }
    const QString &message() const { return m_message; }
    const QString &mode() const { return m_mode; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<bj::object> &result() const { return m_result; }
    QString heading() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> fetchResult(bj::object previous);

    NotificationAccount m_account;
    bool m_resend = false;
    QString m_title;
    QString m_message;
    QString m_mode = QStringLiteral("BOTH");
    bool m_sending = false;
    bool m_retry = false;
    bool m_disposed = false;
    std::optional<QString> m_error;
    std::optional<bj::object> m_result;
    AppTimer *m_watch = nullptr;
};
