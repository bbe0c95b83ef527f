#pragma once

#include "utils/async/outcome.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

// Single flight: the first run() starts the operation, every run() made while it is in
// flight joins it, and each caller gets its own copy of the value or the same exception.
// The operation belongs to this layer, not to a caller: a caller that stops waiting
// neither cancels it nor breaks the others, and destroying the SharedResult lets a running
// operation finish for those already waiting. The slot is cleared before the waiters
// resume, so a run() from a waiter's continuation starts afresh. GUI thread only.
template<class T>
class SharedResult
{
public:
    using Start = std::function<QCoro::Task<T>()>;

    SharedResult()
        : m_slot(std::make_shared<Slot>()) { }
    SharedResult(const SharedResult &) = delete;
    SharedResult &operator=(const SharedResult &) = delete;

    // `start` is called only when nothing is in flight.
    QCoro::Task<T> run(Start start)
    {
        std::shared_ptr<Flight> flight = m_slot->current;
        if (!flight) {
            flight = std::make_shared<Flight>();
            m_slot->current = flight;
            drive(m_slot, flight, std::move(start));
        }
        co_return co_await async_detail::waitCopy(flight);
    }

    bool isRunning() const { return m_slot->current != nullptr; }

private:
    using Flight = async_detail::Outcome<T>;
    struct Slot {
        std::shared_ptr<Flight> current;
    };

    static QCoro::Task<void> drive(std::shared_ptr<Slot> slot, std::shared_ptr<Flight> flight,
                                   Start start)
    {
        std::exception_ptr error;
        std::optional<async_detail::Stored<T>> value;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await start();
                value.emplace();
            } else {
                value.emplace(co_await start());
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (slot->current == flight)
            slot->current.reset();
        if (error)
            flight->setError(error);
        else if constexpr (std::is_void_v<T>)
            flight->setValue();
        else
            flight->setValue(std::move(*value));
    }

    std::shared_ptr<Slot> m_slot;
};

// The flight kept under `key`, added on first use, so that requests for one key join one
// operation. The caller keeps the returned pointer: the table may drop the entry meanwhile.
template<class T>
std::shared_ptr<SharedResult<T>> flightUnder(QHash<QString, std::shared_ptr<SharedResult<T>>> &flights,
                                             const QString &key)
{
    std::shared_ptr<SharedResult<T>> flight = flights.value(key);
    if (!flight) {
        flight = std::make_shared<SharedResult<T>>();
        flights.insert(key, flight);
    }
    return flight;
}
