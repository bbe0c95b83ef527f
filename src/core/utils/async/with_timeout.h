#pragma once

#include "app_export.h"
#include "platform/clock.h"
#include "utils/async/outcome.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <stdexcept>

// The awaited operation did not finish within its limit. what() is "<operation> timed out".
class APP_EXPORT TimeoutError : public std::runtime_error
{
public:
    explicit TimeoutError(const QString &operation = {},
                          std::chrono::milliseconds limit = std::chrono::milliseconds{0});
    ~TimeoutError() override;

    QString operation() const { return m_operation; }
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    QString m_operation;
    std::chrono::milliseconds m_limit;
};

namespace async_detail {

// Feeds the operation's outcome into `outcome` unless the limit has already settled it;
// a late value or exception is dropped here.
template<class T>
QCoro::Task<void> relayInto(QCoro::Task<T> op, std::shared_ptr<Outcome<T>> outcome)
{
    std::exception_ptr error;
    std::optional<Stored<T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await op;
            value.emplace();
        } else {
            value.emplace(co_await op);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        outcome->setError(error);
    else if constexpr (std::is_void_v<T>)
        outcome->setValue();
    else
        outcome->setValue(std::move(*value));
}

// Stops and releases the limit's timer when the waiting coroutine ends (the timer may be
// the very sender whose timeout is resuming it, hence deleteLater).
class APP_EXPORT TimerRelease
{
public:
    explicit TimerRelease(AppTimer *timer)
        : m_timer(timer) { }
    ~TimerRelease();
    TimerRelease(const TimerRelease &) = delete;
    TimerRelease &operator=(const TimerRelease &) = delete;

private:
    QPointer<AppTimer> m_timer;
};

} // namespace async_detail

// The value of `op`, or TimeoutError once `limit` passes on Clock::instance()'s timers.
// The operation is not aborted: it runs on detached and its late result or exception is
// dropped. To abort, catch TimeoutError and cancel the underlying work (e.g. the reply).
template<class T>
QCoro::Task<T> withTimeout(QCoro::Task<T> op, std::chrono::milliseconds limit, QString what = {})
{
    auto outcome = std::make_shared<async_detail::Outcome<T>>();
    async_detail::relayInto<T>(std::move(op), outcome);
    AppTimer *timer = nullptr;
    if (!outcome->isSettled()) {
        timer = Clock::instance().createTimer(nullptr);
        timer->setSingleShot(true);
        QObject::connect(timer, &AppTimer::timeout, timer, [outcome, what, limit] {
            outcome->setError(std::make_exception_ptr(TimeoutError(what, limit)));
        });
        timer->start(limit);
    }
    async_detail::TimerRelease release(timer);
    co_return co_await async_detail::waitMove(outcome);
}
