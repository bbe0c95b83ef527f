// Staff sign-in, token refresh, sign-out, password reset and the version check.

#include "api/admin_api_service.h"

#include "utils/helper/jwt_helper.h"

namespace {

// Used when the answer is readable JSON but its members are unusable. The text equals the one the
// shared decoders throw, so callers see a single message for both cases.
const QString authUnexpectedFormat = QStringLiteral("Unexpected server response format.");

// Headers for the calls made without an access token. They carry no authorization header, so a 401
// to one of these calls is reported as it is and does not start a refresh and resend; a rejected
// token refresh therefore can't trigger another refresh.
HttpHeaders authJsonHeaders()
{
    return HttpHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
}

} // namespace

// ---- Authentication and version --------------------------------------------------------

QString AdminAuthEndpoints::loginConnectionFailureMessage(const QString &failureText)
{
    // Lower-cased once, so the needles below must be written in lower case to match.
    const QString text = failureText.toLower();
    const auto containsAny = [&text](std::initializer_list<const char *> needles) {
        for (const char *needle : needles) {
            if (text.contains(QLatin1String(needle)))
                return true;
        }
        return false;
    };
    // The first matching group wins, so the order decides mixed texts: "TLS handshake timed out"
    // gives the secure connection advice here and never reaches the timeout test.
    if (containsAny({"handshake", "certificate", "tls", "ssl"}))
        return QStringLiteral("Secure connection failed. Check this PC date/time, Windows updates, proxy/VPN, "
                              "antivirus HTTPS scanning, and certificate trust.");
    if (containsAny({"failed host lookup", "nodename", "dns"}))
        return QStringLiteral("Could not find the server. Check DNS, internet connection, VPN/proxy, or firewall "
                              "on this PC.");
    if (containsAny({"timed out", "timeout"}))
        return QStringLiteral("Login request timed out. Check internet, firewall, VPN/proxy, or API availability "
                              "on this PC.");
    if (containsAny({"connection refused", "connection reset", "connection closed"}))
        return QStringLiteral("Network connection was blocked or interrupted. Check firewall, antivirus, "
                              "VPN/proxy, and API access on this PC.");
    // Also the result for an empty text, which loginAttempt passes when the failure is not a
    // std::exception.
    return QStringLiteral("Login network request failed. Check internet, firewall, VPN/proxy, DNS, and API "
                          "access on this PC.");
}

// One sign-in request, with the tenant header only when a tenant is given. An error answer keeps
// its HTTP status, while a transport failure becomes an AdminApiException without one; login
// relies on that difference to decide whether a second attempt makes sense.
QCoro::Task<AdminAuthResponse> AdminAuthEndpoints::loginAttempt(QString identifier, QString password,
                                                                QString tenantHeader)
{
    HttpHeaders headers = authJsonHeaders();
    if (!tenantHeader.isEmpty())
        headers.set(QStringLiteral("X-TenantID"), tenantHeader);
    bj::object body;
    body["identifier"] = jstr(identifier);
    body["secret"] = jstr(password);

    const EndpointRequest request{.method = "POST",
                                  .path = ApiPath("/api/v1/auth/staff/login"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Login request"),
                                  .failureText = QStringLiteral("Login failed."),
                                  .headers = headers};
    HttpResponse response;
    try {
        QCoro::Task<HttpResponse> exchange = send(QString(), request);
        response = co_await std::move(exchange);
    } catch (const AdminApiException &) {
        // Rethrown untouched, ahead of the std::exception handler that would otherwise catch it
        // too and replace its status and message with connection advice.
        throw;
    } catch (const std::exception &e) {
        throw AdminApiException(loginConnectionFailureMessage(QString::fromUtf8(e.what())));
    } catch (...) {
        throw AdminApiException(loginConnectionFailureMessage(QString()));
    }
    const AdminAuthResponse auth = readAuthResponse(jsonOrThrow(response), response.statusCode);
    // Both tokens are required for a session. The exception has no status, so login passes it on
    // instead of trying again with a tenant.
    if (auth.accessToken.isEmpty() || auth.refreshToken.isEmpty())
        throw AdminApiException(QStringLiteral("Invalid login response from server."));
    co_return auth;
}

// Tries without a tenant first and repeats once with the fallback tenant if the server refuses
// with 400, 401 or 403. If the second attempt fails too, its error is the one the caller gets.
QCoro::Task<AdminAuthResponse> AdminAuthEndpoints::login(StaffLoginRequest request)
{
    // Only the identifier is trimmed; the password goes out exactly as typed, since blanks can be
    // part of it.
    const QString identifier = request.identifier.trimmed();
    QString fallbackTenant = request.tenantHint ? request.tenantHint->trimmed() : QString();
    if (fallbackTenant.isEmpty())
        fallbackTenant = ApiHandler::defaultTenantId();

    // A co_await is not allowed inside a catch handler, so the handler only records the decision
    // and the second attempt runs after it.
    bool retryWithTenant = false;
    try {
        auto first = loginAttempt(identifier, request.password, QString());
        co_return co_await std::move(first);
    } catch (const AdminApiException &e) {
        // An error without a status counts as 0 and is rethrown: a timeout or a failed connection
        // is not repeated. A 403 with the hint " 12 " leads to a second attempt with X-TenantID
        // 12, and a 500 leads to none.
        const int status = e.statusCode().value_or(0);
        if ((status == 400 || status == 401 || status == 403) && !fallbackTenant.isEmpty())
            retryWithTenant = true;
        else
            throw;
    }
    Q_ASSERT(retryWithTenant);
    auto second = loginAttempt(identifier, request.password, fallbackTenant);
    co_return co_await std::move(second);
}

QCoro::Task<AdminAuthResponse> AdminAuthEndpoints::refresh(QString refreshToken)
{
    bj::object body;
    body["refreshToken"] = jstr(refreshToken);
    const EndpointRequest request{.method = "POST",
                                  .path = ApiPath("/api/v1/auth/staff/refresh"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Token refresh"),
                                  .failureText = QStringLiteral("Token refresh failed."),
                                  .headers = authJsonHeaders()};
    QCoro::Task<HttpResponse> exchange = send(QString(), request);
    const HttpResponse response = co_await std::move(exchange);
    AdminAuthResponse auth = readAuthResponse(jsonOrThrow(response), response.statusCode);
    // The answer may leave out the refresh token, in which case the one just used stays valid for
    // the caller: an answer with " " and a sent token "abc " yields "abc".
    auth.refreshToken = auth.refreshToken.trimmed();
    if (auth.refreshToken.isEmpty())
        auth.refreshToken = refreshToken.trimmed();
    if (auth.accessToken.isEmpty() || auth.refreshToken.isEmpty())
        throw AdminApiException(QStringLiteral("Invalid refresh response from server."));
    co_return auth;
}

QCoro::Task<void> AdminAuthEndpoints::logout(QString refreshToken)
{
    bj::object body;
    body["refreshToken"] = jstr(refreshToken);
    // The answer is not decoded, so a 204 without a body is as good as a 200; other statuses throw
    // from send.
    const EndpointRequest request{.method = "POST",
                                  .path = ApiPath("/api/v1/auth/staff/logout"),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 204},
                                  .what = QStringLiteral("Logout"),
                                  .failureText = QStringLiteral("Logout failed."),
                                  .headers = authJsonHeaders()};
    QCoro::Task<HttpResponse> exchange = send(QString(), request);
    co_await std::move(exchange);
}

QCoro::Task<StaffPasswordResetRequestResponse> AdminAuthEndpoints::requestStaffPasswordResetOtp(QString username)
{
    bj::object body;
    body["username"] = jstr(username.trimmed());
    // Only 202 is accepted here, so even a 200 ends in an exception.
    const EndpointRequest request{.method = "POST",
                                  .path = ApiPath("/api/v1/auth/staff/password-reset/request"),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {202},
                                  .what = QStringLiteral("Password reset request"),
                                  .failureText = QStringLiteral("Unable to send the verification code."),
                                  .headers = authJsonHeaders()};
    QCoro::Task<HttpResponse> exchange = send(QString(), request);
    const HttpResponse response = co_await std::move(exchange);
    const bj::value answer(jsonOrThrow(response));

    StaffPasswordResetRequestResponse result;
    result.message = jsonread::text(jsonread::field(&answer, "message")).trimmed();
    // A number or decimal text is taken, with fractions cut off: 300.9 gives 300. A missing or
    // unreadable value becomes 0, which the check below refuses, as it does 0.5.
    result.expiresInSeconds = integerOf(jsonread::field(&answer, "expiresInSeconds")).value_or(0);
    bool phoneAcceptable = true;
    // The phone is optional: absent or null leaves the field empty. When present it must be a
    // non-blank string, so 5 or "  " makes the whole answer unacceptable.
    if (const bj::value *phone = jsonread::field(&answer, "maskedPhone"); phone && !phone->is_null()) {
        if (phone->is_string() && !qstr(phone->as_string()).trimmed().isEmpty())
            result.maskedPhone = qstr(phone->as_string());
        else
            phoneAcceptable = false;
    }
    if (result.message.isEmpty() || result.expiresInSeconds <= 0 || !phoneAcceptable)
        throw AdminApiException(authUnexpectedFormat, response.statusCode);
    co_return result;
}

QCoro::Task<StaffPasswordResetConfirmResponse>
AdminAuthEndpoints::confirmStaffPasswordReset(StaffPasswordResetConfirmRequest request)
{
    bj::object body;
    // Trimmed as in the code request, so both steps name the same user; the code and the new
    // password are sent unchanged.
    body["username"] = jstr(request.username.trimmed());
    body["otp"] = jstr(request.otp);
    body["newPassword"] = jstr(request.newPassword);
    const EndpointRequest endpoint{.method = "POST",
                                   .path = ApiPath("/api/v1/auth/staff/password-reset/confirm"),
                                   .body = bj::value(std::move(body)),
                                   .what = QStringLiteral("Password reset"),
                                   .failureText = QStringLiteral("Unable to reset the password."),
                                   .headers = authJsonHeaders()};
    QCoro::Task<HttpResponse> exchange = send(QString(), endpoint);
    const HttpResponse response = co_await std::move(exchange);
    const bj::value answer(jsonOrThrow(response));
    const QString message = jsonread::text(jsonread::field(&answer, "message")).trimmed();
    if (message.isEmpty())
        throw AdminApiException(authUnexpectedFormat, response.statusCode);
    co_return StaffPasswordResetConfirmResponse{message};
}

// Needs no access token. The tenant header comes from the argument, else from the configured
// default, and is left out when both are blank.
QCoro::Task<bj::object> AdminAuthEndpoints::fetchAdminAppVersionInfo(std::optional<QString> tenantId)
{
    HttpHeaders headers{{QStringLiteral("Accept"), QStringLiteral("application/json")}};
    QString tenant = tenantId ? tenantId->trimmed() : QString();
    if (tenant.isEmpty())
        tenant = ApiHandler::defaultTenantId();
    if (!tenant.isEmpty())
        headers.set(QStringLiteral("X-TenantID"), tenant);
    // No method is set, so the request is a GET.
    const EndpointRequest request{.path = ApiPath("/api/v1/app-versions/admin"),
                                  .what = QStringLiteral("Version check"),
                                  .failureText = QStringLiteral("Failed to load app version."),
                                  .headers = headers};
    QCoro::Task<HttpResponse> exchange = send(QString(), request);
    const HttpResponse response = co_await std::move(exchange);
    bj::object answer = jsonOrThrow(response);
    // The member must be present, but null is allowed: {"minimumVersion": null} passes and the
    // caller has to handle it, while {} or a number such as 3 throws.
    const auto it = answer.find("minimumVersion");
    if (it == answer.end() || !(it->value().is_null() || it->value().is_string()))
        throw AdminApiException(QStringLiteral("Invalid app version response."));
    co_return answer;
}
