#pragma once

#include "app_export.h"
#include "api/admin_api_service_auth.h"

#include <QCoroTask>
#include <QString>

// The sign-in, token and password-reset calls as the login screen, the password-recovery
// screen and the session reach them. Stateless: each member forwards to AdminApiService.
class APP_EXPORT AuthenticationApiHandler
{
public:
    static AuthenticationApiHandler &instance();

    QCoro::Task<AdminAuthResponse> login(StaffLoginRequest request);
    QCoro::Task<AdminAuthResponse> refresh(QString refreshToken);
    QCoro::Task<void> logout(QString refreshToken);
    QCoro::Task<StaffPasswordResetRequestResponse> requestStaffPasswordResetOtp(QString username);
    QCoro::Task<StaffPasswordResetConfirmResponse> confirmStaffPasswordReset(StaffPasswordResetConfirmRequest request);

private:
    AuthenticationApiHandler() = default;
};
