/*
 * Drives a password reset in three steps: username, one-time code, new password. A code request
 * that returns a masked phone starts the countdown and opens the code step. There the code is
 * checked only for its form; it goes to the server together with the new password in the last
 * step. Both server calls share one busy flag and run as static coroutines over a guarded pointer,
 * because the model may be gone when the reply arrives. A 429 reply puts the name into m_blocked,
 * while goToUsernameStep() drops the state tied to the current code.
 */
#include "screen_models/sign_in/password_reset_model.h"

#include "api/admin_api_service_auth.h"
#include "api/authentication_api_handler.h"
#include "platform/clock.h"
#include "services/admin_session.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace {

const QString kExpiredCode = u"This code has expired. Request a new code."_s;
const QString kInvalidCode = u"The code is invalid or expired. Try again or request a new code."_s;
const QString kPasswordRules = u"Use 8–72 characters and no more than 72 UTF-8 bytes."_s;
const QString kMismatch = u"Passwords do not match."_s;
const QString kResetRequestFailed = u"Could not request a verification code. Check your connection and try again."_s;
const QString kResetFailed = u"Could not reset the password. Check your connection and try again."_s;

bool hasField(const FieldErrors &errors, const QString &name)
{
    return std::any_of(errors.begin(), errors.end(), [&](const auto &pair) { return pair.first == name; });
}

} // namespace

// ---- Validation ------------------------------------------------------------------------

std::optional<QString> StaffPasswordResetValidation::usernameError(const QString &username)
{
    const QString trimmed = username.trimmed();
    if (trimmed.isEmpty())
        return u"Enter your staff username."_s;
    if (trimmed.size() > maxUsernameLength)
        return u"Username must not exceed 255 characters."_s;
    return std::nullopt;
}

// The code is tested as typed, without trimming, so a leading space fails. \A and \z span the
// whole text; a closing $ would also let a trailing line break through. [0-9] keeps out the digits
// of other scripts.
std::optional<QString> StaffPasswordResetValidation::otpError(const QString &code)
{
    static const QRegularExpression sixDigits(u"\\A[0-9]{6}\\z"_s);
    if (!sixDigits.match(code).hasMatch())
        return u"Enter the six-digit verification code."_s;
    return std::nullopt;
}

// Length is counted in code points, not in QString's UTF-16 units, so an emoji outside the basic
// plane counts once. The byte limit is a separate test: 19 such emoji pass as 19 characters but
// take 76 bytes in UTF-8 and are refused.
std::optional<QString> StaffPasswordResetValidation::passwordError(const QString &password)
{
    const qsizetype codePoints = password.toUcs4().size();
    if (codePoints < minPasswordLength || codePoints > maxPasswordLength)
        return u"Password must contain 8 to 72 characters."_s;
    if (password.toUtf8().size() > maxPasswordBytes)
        return u"Password must not exceed 72 UTF-8 bytes."_s;
    return std::nullopt;
}

// ---- PasswordResetModel ----------------------------------------------------------------

PasswordResetModel::PasswordResetModel(const QString &initialUserName, QObject *parent)
    : QObject(parent), m_usernameText(initialUserName.trimmed())
{
}

PasswordResetModel::~PasswordResetModel()
{
    // The code and the passwords do not outlive the screen.
    m_otpText.clear();
    m_newPassword.clear();
    m_confirmation.clear();
}

// Drops only the errors of the step on screen. The password step clears both of its errors,
// because a mismatch depends on both fields and an edit to either may resolve it.
void PasswordResetModel::clearCurrentStepErrors()
{
    switch (m_step) {
    case PasswordResetStep::username:
        m_usernameError.reset();
        break;
    case PasswordResetStep::otp:
        m_otpError.reset();
        break;
    case PasswordResetStep::password:
        m_newPasswordError.reset();
        m_confirmationError.reset();
        break;
    }
}

// The slot is one of the model's own text members, passed by reference, so every setter stores the
// text, clears stale errors and announces the change in the same order.
void PasswordResetModel::editText(QString &slot, const QString &text)
{
    slot = text;
    clearCurrentStepErrors();
    Q_EMIT changed();
}

void PasswordResetModel::setUsernameText(const QString &text)
{
    editText(m_usernameText, text);
}

void PasswordResetModel::setOtpText(const QString &text)
{
    editText(m_otpText, text);
}

void PasswordResetModel::setNewPassword(const QString &text)
{
    editText(m_newPassword, text);
}

void PasswordResetModel::setConfirmation(const QString &text)
{
    editText(m_confirmation, text);
}

qint64 PasswordResetModel::secondsUntil(const std::optional<system_clock::time_point> &when) const
{
    if (!when)
        return 0;
    const auto left = duration_cast<seconds>(*when - Clock::instance().now()).count();
    return std::max<qint64>(0, left);
}

qint64 PasswordResetModel::remainingSeconds() const
{
    return secondsUntil(m_codeExpiry);
}

qint64 PasswordResetModel::resendWaitSeconds() const
{
    return secondsUntil(m_resendAt);
}

bool PasswordResetModel::isOtpExpired() const
{
    // Without the first test, a model that has no code yet would count as expired, since its
    // remaining time is 0 too.
    return m_codeExpiry && remainingSeconds() == 0;
}

QString PasswordResetModel::formattedCountdown() const
{
    const qint64 s = remainingSeconds();
    // Both parts are padded to two digits: 125 seconds left shows as 02:05.
    return u"%1:%2"_s.arg((s / 60) % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Once a code has been requested, the name it was requested for decides, not the text in the
// field. Going back to the username step drops that name, so another account can then be tried.
bool PasswordResetModel::retryBlocked() const
{
    const QString name = m_requestedUserName ? *m_requestedUserName : username();
    return m_blocked.contains(name.toLower());
}

bool PasswordResetModel::canRequestCode() const
{
    return !m_busy && !retryBlocked() && !StaffPasswordResetValidation::usernameError(username());
}

bool PasswordResetModel::canContinueFromOtp() const
{
    return !m_busy && !m_limitReached && !isOtpExpired() && !StaffPasswordResetValidation::otpError(m_otpText);
}

bool PasswordResetModel::canResetPassword() const
{
    return !m_busy && !m_limitReached && !isOtpExpired()
        && !StaffPasswordResetValidation::passwordError(m_newPassword) && m_confirmation == m_newPassword;
}

QString PasswordResetModel::resendLabel() const
{
    if (retryBlocked())
        return u"Limit reached"_s;
    const qint64 wait = resendWaitSeconds();
    if (wait < 1)
        return u"Resend code"_s;
    return u"Resend in %1s"_s.arg(wait);
}

bool PasswordResetModel::canResend() const
{
    return !m_busy && !retryBlocked() && resendWaitSeconds() == 0;
}

bool PasswordResetModel::isCountdownRunning() const
{
    return m_timer && m_timer->isActive();
}

// Restarts both deadlines from the same instant. A lifetime of zero or less from the server falls
// back to the default one.
void PasswordResetModel::startCountdown(qint64 secondsValue)
{
    // A resend comes here while the earlier timer still ticks; without this call two timers would
    // announce changes.
    stopCountdown();
    const auto now = Clock::instance().now();
    m_codeExpiry = now + (secondsValue > 0 ? seconds(secondsValue) : seconds(defaultCodeLifetime));
    m_resendAt = now + resendWait;
    m_timer = Clock::instance().createTimer(this);
    // The tick only makes listeners read again. The remaining time is worked out from the clock on
    // each read, so a late or lost tick does not make the countdown drift.
    connect(m_timer, &AppTimer::timeout, this, &PasswordResetModel::changed);
    m_timer->start(seconds(1));
}

void PasswordResetModel::stopCountdown()
{
    if (m_timer) {
        m_timer->stop();
        // This can run inside a slot of the timer's own timeout, so the timer must not be deleted
        // on the spot. Setting the pointer to null makes a second call harmless.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void PasswordResetModel::showError(const QString &text)
{
    Q_EMIT message(text, MessageKind::error);
}

// The order of the tests decides which text wins. A server fault hides the server's own words, and
// a 409 shows the phone number advice even when the reply has a message. A 429 uses the fixed text
// only when the reply's message is blank. An error without a status counts as 0 and matches none
// of the status tests.
QString PasswordResetModel::apiErrorMessage(const AdminApiException &error)
{
    const int status = error.statusCode().value_or(0);
    if (status >= 500)
        return u"Password reset is temporarily unavailable. Try again later."_s;
    if (error.message().toLower().startsWith(u"malformed json"_s))
        return u"Check your username, verification code, and password, then try again."_s;
    if (status == 409)
        return u"This staff account needs a valid WhatsApp phone number. Contact your administrator to update the "
               u"staff profile."_s;
    if (!error.message().trimmed().isEmpty())
        return error.message();
    if (status == 429)
        return u"The daily verification-code limit has been reached. Try again tomorrow."_s;
    return u"The password-reset request could not be completed."_s;
}

void PasswordResetModel::showApiError(const AdminApiException &error)
{
    showError(apiErrorMessage(error));
}

QCoro::Task<void> PasswordResetModel::requestCode(bool resend)
{
    return runRequestCode(QPointer<PasswordResetModel>(this), resend);
}

QCoro::Task<void> PasswordResetModel::runRequestCode(QPointer<PasswordResetModel> self, bool resend)
{
    if (!self || self->m_busy || self->retryBlocked())
        co_return;
    // A resend goes to the name of the earlier request, even if the username text has changed
    // since.
    const QString name = resend && self->m_requestedUserName ? *self->m_requestedUserName : self->username();
    if (const std::optional<QString> error = StaffPasswordResetValidation::usernameError(name)) {
        self->m_usernameError = error;
        Q_EMIT self->changed();
        co_return;
    }
    if (resend && self->resendWaitSeconds() >= 1)
        co_return;

    self->m_busy = true;
    Q_EMIT self->changed();
    std::optional<StaffPasswordResetRequestResponse> answer;
    std::optional<AdminApiException> apiError;
    bool otherError = false;
    try {
        answer = co_await AuthenticationApiHandler::instance().requestStaffPasswordResetOtp(name);
    } catch (const AdminApiException &e) {
        // The error is kept in a variable so that the model's existence can be tested once, below,
        // for every outcome.
        apiError = e;
    } catch (...) {
        otherError = true;
    }
    if (!self)
        co_return;

    if (answer) {
        // Without a masked phone there is no destination to show, so the flow stays at, or returns
        // to, the username step and passes on the server's message as plain information.
        if (!answer->maskedPhone) {
            self->goToUsernameStep();
            Q_EMIT self->message(answer->message, MessageKind::info);
        } else {
            // From here on, blocking, resending and the final confirmation all use this name.
            self->m_requestedUserName = name;
            self->m_destination = answer->maskedPhone;
            // Digits typed for an earlier code must not be left in the field when a new one is
            // sent.
            self->m_otpText.clear();
            self->m_otpError.reset();
            self->startCountdown(answer->expiresInSeconds);
            self->m_step = PasswordResetStep::otp;
            Q_EMIT self->fieldsReset();
            Q_EMIT self->message(u"OTP sent to "_s + *answer->maskedPhone,
                                 MessageKind::success);
        }
    } else if (apiError) {
        // Names are stored in lower case because retryBlocked() looks them up that way: a limit
        // hit as "Desk1" also blocks "desk1".
        if (apiError->statusCode() == 429)
            self->m_blocked.insert(name.toLower());
        self->showApiError(*apiError);
    } else if (otherError) {
        self->showError(kResetRequestFailed);
    }
    if (self) {
        self->m_busy = false;
        Q_EMIT self->changed();
    }
}

void PasswordResetModel::continueFromOtp()
{
    // Expiry comes before the form check, so a user with an expired code is told to request a new
    // one instead of to correct the digits.
    if (m_codeExpiry && remainingSeconds() == 0) {
        m_otpError = kExpiredCode;
        Q_EMIT changed();
        return;
    }
    if (const std::optional<QString> error = StaffPasswordResetValidation::otpError(m_otpText)) {
        m_otpError = error;
        Q_EMIT changed();
        return;
    }
    Q_EMIT keyboardDismissRequested();
    m_step = PasswordResetStep::password;
    Q_EMIT changed();
    Q_EMIT scrollToTopRequested();
}

QCoro::Task<void> PasswordResetModel::resetPassword()
{
    return runResetPassword(QPointer<PasswordResetModel>(this));
}

// Checks expiry, then the two password fields, then the requested name, and only then raises the
// busy flag; each early return therefore leaves the flag untouched.
QCoro::Task<void> PasswordResetModel::runResetPassword(QPointer<PasswordResetModel> self)
{
    if (!self || self->m_busy || self->m_limitReached)
        co_return;
    if (self->isOtpExpired()) {
        // The code step is where a new code can be requested. The typed passwords are kept for the
        // return.
        self->m_step = PasswordResetStep::otp;
        self->m_otpError = kExpiredCode;
        Q_EMIT self->changed();
        Q_EMIT self->scrollToTopRequested();
        co_return;
    }
    const std::optional<QString> passwordError = StaffPasswordResetValidation::passwordError(self->m_newPassword);
    const std::optional<QString> confirmationError = self->m_confirmation == self->m_newPassword ? std::nullopt : std::optional<QString>(kMismatch);
    if (passwordError || confirmationError) {
        // Both results are stored together, so both fields can show an error at once, and a field
        // that is now right loses its old one.
        self->m_newPasswordError = passwordError;
        self->m_confirmationError = confirmationError;
        Q_EMIT self->changed();
        co_return;
    }
    // The request below dereferences this name, so it must be set by then.
    if (!self->m_requestedUserName) {
        self->goToUsernameStep();
        co_return;
    }

    self->m_busy = true;
    Q_EMIT self->changed();
    std::optional<StaffPasswordResetConfirmResponse> answer;
    std::optional<AdminApiException> apiError;
    bool otherError = false;
    try {
        StaffPasswordResetConfirmRequest request;
        request.newPassword = self->m_newPassword;
        request.otp = self->m_otpText;
        request.username = *self->m_requestedUserName;
        answer = co_await AuthenticationApiHandler::instance().confirmStaffPasswordReset(std::move(request));
        // Success is announced only after the local session has been cleared as well, hence the
        // shared try block.
        co_await AdminSession::instance().clearLocalSessionAfterPasswordReset();
    } catch (const AdminApiException &e) {
        apiError = e;
        // The answer may already be set when clearing the session throws; dropping it keeps the
        // success branch from running.
        answer.reset();
    } catch (...) {
        otherError = true;
        answer.reset();
    }
    if (!self)
        co_return;

    if (answer && !apiError && !otherError) {
        Q_EMIT self->message(answer->message,
                             MessageKind::lingeringSuccess);
        self->m_otpText.clear();
        self->m_newPassword.clear();
        self->m_confirmation.clear();
        // The texts and the busy flag are settled before the signals below, so their listeners
        // read the final state. resetCompleted goes last.
        self->m_busy = false;
        Q_EMIT self->fieldsReset();
        Q_EMIT self->changed();
        Q_EMIT self->resetCompleted();
        co_return;
    }
    if (apiError) {
        const FieldErrors &fields = apiError->fieldErrors();
        if (apiError->statusCode() == 429) {
            // Blocks further confirmations until goToUsernameStep() lifts it; the entry in
            // m_blocked outlasts that step.
            self->m_limitReached = true;
            self->m_blocked.insert(self->m_requestedUserName.value_or(QString()).toLower());
        }
        // The field shows the fixed rules, not the server's wording. If the reply does not name
        // the field, an older error is cleared.
        self->m_newPasswordError = hasField(fields, u"newPassword"_s) ? std::optional<QString>(kPasswordRules) : std::nullopt;
        // The message text is searched too, so a refusal that mentions the code without naming the
        // field still leads back to the code step.
        if (hasField(fields, u"otp"_s) || apiError->message().toLower().contains(u"otp"_s)) {
            self->m_otpError = kInvalidCode;
            self->m_newPassword.clear();
            self->m_confirmation.clear();
            self->m_step = PasswordResetStep::otp;
        }
        Q_EMIT self->fieldsReset();
        Q_EMIT self->changed();
        // Must follow the code handling above, because this step change wins over it and clears
        // the errors just set. The message is sent afterwards and still reaches the user.
        if (hasField(fields, u"username"_s))
            self->goToUsernameStep();
        self->showApiError(*apiError);
    } else {
        self->showError(kResetFailed);
    }
    if (self) {
        self->m_busy = false;
        Q_EMIT self->changed();
    }
}

// Going back from the password step keeps the code and its countdown, so the user can continue
// without a new request. Going back from the code step discards both. While a request runs, the
// call is ignored, so the step cannot change under it.
void PasswordResetModel::goBack()
{
    if (m_busy)
        return;
    switch (m_step) {
    case PasswordResetStep::password:
        m_newPassword.clear();
        m_confirmation.clear();
        m_newPasswordError.reset();
        m_confirmationError.reset();
        m_step = PasswordResetStep::otp;
        Q_EMIT fieldsReset();
        Q_EMIT changed();
        Q_EMIT scrollToTopRequested();
        break;
    case PasswordResetStep::otp:
        goToUsernameStep();
        break;
    case PasswordResetStep::username:
        Q_EMIT closeRequested();
        break;
    }
}

// Forgets everything that belongs to the requested code, including the limit flag, but keeps the
// username text, its error and the blocked names. The countdown stops first, so that no tick
// follows for a code that is gone.
void PasswordResetModel::goToUsernameStep()
{
    stopCountdown();
    Q_EMIT keyboardDismissRequested();
    m_step = PasswordResetStep::username;
    m_requestedUserName.reset();
    m_destination.reset();
    m_otpText.clear();
    m_newPassword.clear();
    m_confirmation.clear();
    m_otpError.reset();
    m_newPasswordError.reset();
    m_confirmationError.reset();
    m_limitReached = false;
    m_codeExpiry.reset();
    m_resendAt.reset();
    Q_EMIT fieldsReset();
    Q_EMIT changed();
    Q_EMIT scrollToTopRequested();
}
