#include "api/exchange_limit.h"

#include "utils/async/abort_scope.h"
#include "utils/async/with_timeout.h"

QCoro::Task<HttpResponse> limitExchange(QCoro::Task<HttpResponse> exchange, std::chrono::milliseconds limit,
                                        QString what)
{
    // Taken before the first suspension, while the offer is still the exchange's own.
    const std::shared_ptr<AbortScope> scope = AbortScope::takeOffered();
    try {
        auto limited = withTimeout(std::move(exchange), limit, std::move(what));
        co_return co_await std::move(limited);
    } catch (const TimeoutError &) {
        if (scope)
            scope->abort();
        throw;
    }
}
