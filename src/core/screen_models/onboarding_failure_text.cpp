#include "screen_models/onboarding_failure_text.h"

#include "api/admin_api_service.h"

QString onboardingFailureText(std::exception_ptr error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Request failed.");
}
