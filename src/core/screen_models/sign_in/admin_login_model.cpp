/*
 * Runs one sign-in attempt at a time for the login screen. login() copies the typed id and
 * password into a static coroutine, which checks them, asks the session for a tenant hint, sends
 * the request and hands the reply to the session before signedIn goes out. The busy flag goes up
 * only once the checks pass and comes down last, after success and failure alike.
 */
#include "screen_models/sign_in/admin_login_model.h"

#include "api/admin_api_service_auth.h"
#include "api/authentication_api_handler.h"
#include "services/admin_session.h"

using namespace Qt::StringLiterals;

namespace {

const QString kLoginPrompt = u"Enter User ID and password."_s;
const QString kLoginFailed = u"Login failed."_s;

} // namespace

// ---- AdminLoginModel -------------------------------------------------------------------

void AdminLoginModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

QCoro::Task<void> AdminLoginModel::login()
{
    return run(QPointer<AdminLoginModel>(this), m_userId, m_password);
}

QCoro::Task<void> AdminLoginModel::run(QPointer<AdminLoginModel> self, QString userId, QString password)
{
    if (!self || self->m_busy)
        co_return;
    const QString identifier = userId.trimmed();
    // The trimmed password serves only this test; the typed one is sent.
    if (identifier.isEmpty() || password.trimmed().isEmpty()) {
        Q_EMIT self->message(kLoginPrompt, false);
        co_return;
    }
    self->setBusy(true);
    std::optional<QString> failure;
    try {
        AdminSession &session = AdminSession::instance();
        const std::optional<QString> hint = co_await session.tenantHintForLogin();
        StaffLoginRequest request;
        request.identifier = identifier;
        request.password = password;
        request.tenantHint = hint;
        AdminAuthResponse response = co_await AuthenticationApiHandler::instance().login(std::move(request));
        co_await session.signInWithApi(std::move(response));
        // The screen may be destroyed during an await, so the guarded pointer is tested again.
        if (!self)
            co_return;
        Q_EMIT self->signedIn();
    } catch (const AdminApiException &e) {
        failure = e.message().trimmed().isEmpty() ? kLoginFailed : e.message();
    } catch (const std::exception &e) {
        failure = u"Login failed: "_s + QString::fromUtf8(e.what());
    } catch (...) {
        failure = kLoginFailed;
    }
    // A slot connected to signedIn or message may delete the model, so both remaining steps test
    // the pointer anew.
    if (self && failure)
        Q_EMIT self->message(*failure, true);
    if (self)
        self->setBusy(false);
}
