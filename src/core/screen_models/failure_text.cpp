/*
 * Turns a captured exception into display text or an HTTP status by rethrowing it and letting the
 * catch clauses tell an API error from the rest.
 */
#include "screen_models/failure_text.h"

#include "api/admin_api_core.h"

QString requestFailureText(std::exception_ptr error)
{
    return exceptionText(error, QStringLiteral("Request failed."));
}

QString apiMessageText(std::exception_ptr error, const QString &fallback)
{
    // std::rethrow_exception() needs a non-null pointer, so "no failure" leaves here.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        return e.message();
    } catch (...) {
    }
    return exceptionText(error, fallback);
}

std::optional<int> apiStatusOf(std::exception_ptr error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        return e.statusCode();
    } catch (...) {
    }
    return std::nullopt;
}
