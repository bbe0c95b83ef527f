#pragma once

// Internal building block of the async helpers: one value-or-exception that any number
// of coroutines can wait for. Single-threaded (the thread that owns the event loop).

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace async_detail {

template<class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template<class T>
class Outcome
{
public:
    bool isSettled() const { return m_settled; }

    // The first outcome wins; later ones return false and are dropped. Waiters resume
    // in the order they started waiting, synchronously, inside this call.
    template<class... Args>
    bool setValue(Args &&...args)
    {
        if (m_settled)
            return false;
        m_value.emplace(std::forward<Args>(args)...);
        settle();
        return true;
    }

    bool setError(std::exception_ptr error)
    {
        if (m_settled)
            return false;
        m_error = std::move(error);
        settle();
        return true;
    }

    // Awaiter handing each waiter a copy of the value (or rethrowing the exception).
    // With `moveOut` the value is moved to the waiter instead: only for a single waiter.
    class Awaiter
    {
    public:
        Awaiter(std::shared_ptr<Outcome> outcome, bool moveOut)
            : m_outcome(std::move(outcome)), m_moveOut(moveOut)
        {
        }
        bool await_ready() const noexcept { return m_outcome->m_settled; }
        void await_suspend(std::coroutine_handle<> waiter) { m_outcome->m_waiters.push_back(waiter); }
        T await_resume()
        {
            if (m_outcome->m_error)
                std::rethrow_exception(m_outcome->m_error);
            if constexpr (!std::is_void_v<T>) {
                if (m_moveOut)
                    return std::move(*m_outcome->m_value);
                return *m_outcome->m_value;
            }
        }

    private:
        std::shared_ptr<Outcome> m_outcome;
        bool m_moveOut;
    };

private:
    void settle()
    {
        m_settled = true;
        // A resumed waiter may run arbitrary code, even drop the last reference to this
        // object: after the loop starts, only the local list is touched.
        std::vector<std::coroutine_handle<>> waiters;
        waiters.swap(m_waiters);
        for (auto waiter : waiters)
            waiter.resume();
    }

    bool m_settled = false;
    std::optional<Stored<T>> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

template<class T>
typename Outcome<T>::Awaiter waitCopy(std::shared_ptr<Outcome<T>> outcome)
{
    return typename Outcome<T>::Awaiter(std::move(outcome), false);
}

template<class T>
typename Outcome<T>::Awaiter waitMove(std::shared_ptr<Outcome<T>> outcome)
{
    return typename Outcome<T>::Awaiter(std::move(outcome), true);
}

} // namespace async_detail
