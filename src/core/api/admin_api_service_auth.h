#pragma once

// Staff sign-in, token refresh, sign-out, password reset and the version check
// (definitions in admin_api_service_auth.cpp). These go without an access token.

#include "api/admin_api_core.h"

struct APP_EXPORT StaffLoginRequest {
    QString identifier;
    QString password;
    std::optional<QString> tenantHint;
};

struct APP_EXPORT StaffPasswordResetRequestResponse {
    QString message;
    std::optional<QString> maskedPhone;
    qint64 expiresInSeconds = 0;
};

struct APP_EXPORT StaffPasswordResetConfirmRequest {
    QString username;
    QString otp;
    QString newPassword;
};

struct APP_EXPORT StaffPasswordResetConfirmResponse {
    QString message;
};

class APP_EXPORT AdminAuthEndpoints : public virtual AdminApiCore
{
public:
    // Login maps connection failures and time-outs to an AdminApiException without status.
    QCoro::Task<AdminAuthResponse> login(StaffLoginRequest request);
    QCoro::Task<AdminAuthResponse> refresh(QString refreshToken);
    QCoro::Task<void> logout(QString refreshToken);
    QCoro::Task<StaffPasswordResetRequestResponse> requestStaffPasswordResetOtp(QString username);
    QCoro::Task<StaffPasswordResetConfirmResponse> confirmStaffPasswordReset(StaffPasswordResetConfirmRequest request);
    QCoro::Task<bj::object> fetchAdminAppVersionInfo(std::optional<QString> tenantId);

    // The login message for a failure that produced no answer, chosen from its text.
    static QString loginConnectionFailureMessage(const QString &failureText);

private:
    QCoro::Task<AdminAuthResponse> loginAttempt(QString identifier, QString password, QString tenantHeader);

protected:
    AdminAuthEndpoints() = default;
};
