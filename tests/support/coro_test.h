#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

// Drives a coroutine to completion from a test function: spins a local event loop until the
// task finishes, returns its value or rethrows its exception. A task still running after
// timeoutMs throws std::runtime_error, which fails the test; the task keeps running detached
// and must not touch test locals after that.
namespace testing_support::detail {

template<class T>
struct RunState {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    QPointer<QEventLoop> loop;
};

// The task and the state are parameters, so they live in this coroutine's frame.
template<class T>
QCoro::Task<void> awaitInto(QCoro::Task<T> task, std::shared_ptr<RunState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

template<class T>
std::shared_ptr<RunState<T>> runToEnd(QCoro::Task<T> task, int timeoutMs)
{
    auto state = std::make_shared<RunState<T>>();
    QEventLoop loop;
    state->loop = &loop;
    // The wrapper starts eagerly and frees itself when it finishes, even after a timeout.
    awaitInto<T>(std::move(task), state);
    if (!state->done) {
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
        loop.exec();
    }
    state->loop = nullptr;
    if (!state->done)
        throw std::runtime_error("runTask: the task did not finish within " + std::to_string(timeoutMs) + " ms");
    if (state->error)
        std::rethrow_exception(state->error);
    return state;
}

} // namespace testing_support::detail

template<class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto state = testing_support::detail::runToEnd<T>(std::move(task), timeoutMs);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

inline void runTaskVoid(QCoro::Task<void> task, int timeoutMs = 10000)
{
    testing_support::detail::runToEnd<void>(std::move(task), timeoutMs);
}
