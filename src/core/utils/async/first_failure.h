#pragma once

#include <QCoroTask>

#include <exception>
#include <utility>
#include <vector>

// Requests started together are awaited one after another (QCoro has no whenAll), each to its
// end so that none is left running unobserved; the first failure in that order is the one to
// report. This keeps it, so a load reads "await each, then rethrow the first".
class FirstFailure
{
public:
    // Awaits `task` and assigns its value to `target`; a failure leaves `target` as it was.
    template<class T, class Target>
    QCoro::Task<void> into(QCoro::Task<T> task, Target &target)
    {
        try {
            target = co_await std::move(task);
        } catch (...) {
            keep(std::current_exception());
        }
    }

    // Awaits every task in order, their values unused.
    template<class T>
    QCoro::Task<void> settleAll(std::vector<QCoro::Task<T>> &tasks)
    {
        for (QCoro::Task<T> &task : tasks) {
            try {
                co_await std::move(task);
            } catch (...) {
                keep(std::current_exception());
            }
        }
    }

    void keep(std::exception_ptr failure)
    {
        if (!m_first)
            m_first = std::move(failure);
    }
    const std::exception_ptr &first() const { return m_first; }
    void rethrowIfAny() const
    {
        if (m_first)
            std::rethrow_exception(m_first);
    }

private:
    std::exception_ptr m_first;
};
