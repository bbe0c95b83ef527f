/*
 * Keeps starting and awaiting the action inside one try block, so a throw at either point ends up
 * as text.
 */
#include "widgets/kit/kit_failure.h"

#include "api/admin_api_core.h"

QCoro::Task<std::optional<QString>> kitFailureOf(std::function<QCoro::Task<void>()> start)
{
    std::optional<QString> failure;
    try {
        QCoro::Task<void> running = start();
        co_await std::move(running);
    } catch (const AdminApiException &e) {
        failure = e.toString();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    co_return failure;
}
