/*
 * Decides whether a failure is a network condition, first by its exception type and then by the
 * wording of its message. The pointer overload only unpacks the exception; the reference overload
 * makes the decision.
 */
#include "api/network_error_classifier.h"

#include "api/admin_api_core.h"
#include "api/api_handler.h"
#include "utils/async/with_timeout.h"

#include <QString>

namespace {

bool textNamesNetworkFailure(const QString &text)
{
    // Entries must stay lower case: they are searched for in lowercased text, so one with a
    // capital would never match.
    static const char *const phrases[] = {
        "socketexception",
        "failed host lookup",
        "no address associated with hostname",
        "network is unreachable",
        "connection refused",
        "connection reset",
        "connection closed",
        "connection aborted",
        "connection timed out",
        "broken pipe",
        "handshakeexception",
        "xmlhttprequest error",
    };
    const QString lower = text.toLower();
    for (const char *phrase : phrases) {
        if (lower.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

} // namespace

bool isRecoverableNetworkError(const std::exception &error)
{
    if (dynamic_cast<const TimeoutError *>(&error))
        return true;
    // A failure of kind Other is not rejected here. It falls through to the text test, so
    // "Connection reset by peer" still counts.
    if (const auto *failure = dynamic_cast<const ConnectionFailure *>(&error);
        failure && failure->kind() != ConnectionFailure::Kind::Other)
        return true;
    return textNamesNetworkFailure(QString::fromUtf8(error.what()));
}

bool isRecoverableNetworkError(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so "no error" has to be answered
    // first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isRecoverableNetworkError(e);
    } catch (...) {
        // Something thrown that is not a std::exception has no message to examine and counts as
        // not recoverable.
        return false;
    }
}
