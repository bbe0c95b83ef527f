/*
 * Puts a time limit on HTTP exchanges and aborts them when it runs out. limitExchange wraps an
 * exchange already created and lets TimeoutError through; sendServiceExchange starts the request
 * itself and turns timeouts and connection failures into AdminApiException with the texts its
 * caller supplied.
 */
#include "api/exchange_limit.h"

#include "api/admin_api_core.h"
#include "utils/async/abort_scope.h"
#include "utils/async/with_timeout.h"

#include <memory>
#include <optional>

QCoro::Task<HttpResponse> limitExchange(QCoro::Task<HttpResponse> exchange, std::chrono::milliseconds limit,
                                        QString what)
{
    // Taken before the first suspension, while the offer is still the exchange's own.
    const std::shared_ptr<AbortScope> scope = AbortScope::takeOffered();
    try {
        auto limited = withTimeout(std::move(exchange), limit, std::move(what));
        co_return co_await std::move(limited);
    } catch (const TimeoutError &) {
        // There may have been no scope on offer; then the timeout is only passed on.
        if (scope)
            scope->abort();
        throw;
    }
}

QCoro::Task<HttpResponse> sendServiceExchange(ServiceExchange exchange)
{
    auto scope = std::make_shared<AbortScope>();
    try {
        // Held in an optional so the task can be created inside the block below yet outlive it.
        std::optional<QCoro::Task<HttpResponse>> sending;
        {
            // The scope is entered only while the request is being started; enter is destroyed
            // before the co_await, so it does not stay in place while this coroutine is suspended.
            AbortScope::Enter enter(scope);
            sending.emplace(exchange.handler.request(exchange.method, exchange.target, exchange.headers, exchange.body));
        }
        QCoro::Task<HttpResponse> limited = withTimeout(std::move(*sending), exchange.limit, exchange.what);
        co_return co_await std::move(limited);
    } catch (const TimeoutError &) {
        scope->abort();
        throw AdminApiException(exchange.timedOutText);
    } catch (const ConnectionFailure &) {
        throw AdminApiException(exchange.connectionText);
    }
}
