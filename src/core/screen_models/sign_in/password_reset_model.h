#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

class AdminApiException;
class AppTimer;

// The input rules of password recovery; each answers an error text, or nothing when the
// input is acceptable.
class APP_EXPORT StaffPasswordResetValidation
{
public:
    static constexpr int maxUsernameLength = 255; // UTF-16 code units, trimmed
    static constexpr int minPasswordLength = 8;   // code points
    static constexpr int maxPasswordLength = 72;  // code points
    static constexpr int maxPasswordBytes = 72;   // UTF-8

    static std::optional<QString> usernameError(const QString &username);
    // Exactly six ASCII digits, nothing else (not trimmed).
    static std::optional<QString> otpError(const QString &code);
    // Not trimmed: surrounding spaces count.
    static std::optional<QString> passwordError(const QString &password);
};

enum class PasswordResetStep { username,
                               otp,
                               password };

// The state and flows of the three recovery steps, without widgets: name the user, enter the
// six-digit code sent through WhatsApp, choose a new password. Times come from Clock, so the
// countdown follows a fake clock in tests.
class APP_EXPORT PasswordResetModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds defaultCodeLifetime{900};
    static constexpr std::chrono::seconds resendWait{30};
    static constexpr std::chrono::milliseconds errorToastDuration{4000};

    // How a message shows: a lingering one stays errorToastDuration; an error's text may carry
    // an answer's own words and is cleaned before it shows.
    enum class MessageKind { info,
                             success,
                             lingeringSuccess,
                             error };

    explicit PasswordResetModel(const QString &initialUserName, QObject *parent = nullptr);
    ~PasswordResetModel() override;

    // Field contents. Setting one is a user edit: it clears the current step's errors.
    QString usernameText() const { return m_usernameText; }
    QString otpText() const { return m_otpText; }
    QString newPassword() const { return m_newPassword; }
    QString confirmation() const { return m_confirmation; }
    void setUsernameText(const QString &text);
    void setOtpText(const QString &text);
    void setNewPassword(const QString &text);
    void setConfirmation(const QString &text);

    PasswordResetStep step() const { return m_step; }
    int stepNumber() const { return int(m_step) + 1; }
    bool isBusy() const { return m_busy; }
    bool isLimitReached() const { return m_limitReached; }
    std::optional<QString> requestedUserName() const { return m_requestedUserName; }
    std::optional<QString> destination() const { return m_destination; }
    std::optional<QString> usernameError() const { return m_usernameError; }
    std::optional<QString> otpError() const { return m_otpError; }
    std::optional<QString> newPasswordError() const { return m_newPasswordError; }
    std::optional<QString> confirmationError() const { return m_confirmationError; }
    const QSet<QString> &blockedUserNames() const { return m_blocked; }
    bool isCountdownRunning() const;

    // Derived values.
    QString username() const { return m_usernameText.trimmed(); }
    qint64 remainingSeconds() const;
    qint64 resendWaitSeconds() const;
    bool isOtpExpired() const;
    QString formattedCountdown() const;
    bool retryBlocked() const;
    bool canRequestCode() const;
    bool canContinueFromOtp() const;
    bool canResetPassword() const;
    // "Limit reached", "Resend code" or "Resend in Ns".
    QString resendLabel() const;
    bool canResend() const;

    // Flows. Each checks busy first, so at most one request runs.
    QCoro::Task<void> requestCode(bool resend = false);
    void continueFromOtp();
    QCoro::Task<void> resetPassword();
    // One step back; from step 1 asks to close the screen.
    void goBack();
    void goToUsernameStep();

    // The message for an API failure of either request.
    static QString apiErrorMessage(const AdminApiException &error);

Q_SIGNALS:
    // Anything shown changed (also every countdown tick).
    void changed();
    // The model emptied or replaced field contents: the view shows the model's texts again.
    void fieldsReset();
    void message(const QString &text, PasswordResetModel::MessageKind kind);
    void scrollToTopRequested();
    // A step changes: the typing focus goes before the new step shows.
    void keyboardDismissRequested();
    void closeRequested();
    // The password was reset: back to the sign-in screen.
    void resetCompleted();

private:
    static QCoro::Task<void> runRequestCode(QPointer<PasswordResetModel> self, bool resend);
    static QCoro::Task<void> runResetPassword(QPointer<PasswordResetModel> self);
    void startCountdown(qint64 seconds);
    void stopCountdown();
    void clearCurrentStepErrors();
    // Takes a field's new text: the errors of the step shown go.
    void editText(QString &slot, const QString &text);
    void showError(const QString &text);
    void showApiError(const AdminApiException &error);
    qint64 secondsUntil(const std::optional<std::chrono::system_clock::time_point> &when) const;

    QString m_usernameText;
    QString m_otpText;
    QString m_newPassword;
    QString m_confirmation;
    PasswordResetStep m_step = PasswordResetStep::username;
    AppTimer *m_timer = nullptr;
    std::optional<std::chrono::system_clock::time_point> m_codeExpiry;
    std::optional<std::chrono::system_clock::time_point> m_resendAt;
    std::optional<QString> m_requestedUserName;
    std::optional<QString> m_destination;
    std::optional<QString> m_usernameError;
    std::optional<QString> m_otpError;
    std::optional<QString> m_newPasswordError;
    std::optional<QString> m_confirmationError;
    bool m_busy = false;
    QSet<QString> m_blocked;
    bool m_limitReached = false;
};
