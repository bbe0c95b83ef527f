/*
 * Builds the timeout error's message and releases the timer behind a limit.
 */
#include "utils/async/with_timeout.h"

namespace {
QString timeoutText(const QString &operation)
{
    // An empty operation name gives "Operation timed out".
    return (operation.isEmpty() ? QStringLiteral("Operation") : operation) + QStringLiteral(" timed out");
}
} // namespace

TimeoutError::TimeoutError(const QString &operation, std::chrono::milliseconds limit)
    : std::runtime_error(timeoutText(operation).toStdString()), m_operation(operation), m_limit(limit)
{
}

TimeoutError::~TimeoutError() = default;

namespace async_detail {

TimerRelease::~TimerRelease()
{
    // Null when the operation settled before a timer was needed, or when the timer was already
    // deleted elsewhere.
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
}

} // namespace async_detail
