/*
 * Passes sign-in, token refresh, logout and password-reset calls through one shared handler to
 * AdminApiService, whose task each of them returns unchanged.
 */
#include "api/authentication_api_handler.h"
#include "api/admin_api_service.h"

AuthenticationApiHandler &AuthenticationApiHandler::instance()
{
    // Built on the first call; every later call returns this same object.
    static AuthenticationApiHandler handler;
    return handler;
}

QCoro::Task<AdminAuthResponse> AuthenticationApiHandler::login(StaffLoginRequest request)
{
    // There is no co_await here, so no second coroutine is created: the caller awaits the
    // service's own task. The request ends with this call, hence the move.
    return AdminApiService::instance().login(std::move(request));
}

QCoro::Task<AdminAuthResponse> AuthenticationApiHandler::refresh(QString refreshToken)
{
    return AdminApiService::instance().refresh(std::move(refreshToken));
}

QCoro::Task<void> AuthenticationApiHandler::logout(QString refreshToken)
{
    return AdminApiService::instance().logout(std::move(refreshToken));
}

QCoro::Task<StaffPasswordResetRequestResponse> AuthenticationApiHandler::requestStaffPasswordResetOtp(QString username)
{
    return AdminApiService::instance().requestStaffPasswordResetOtp(std::move(username));
}

QCoro::Task<StaffPasswordResetConfirmResponse>
AuthenticationApiHandler::confirmStaffPasswordReset(StaffPasswordResetConfirmRequest request)
{
    return AdminApiService::instance().confirmStaffPasswordReset(std::move(request));
}
