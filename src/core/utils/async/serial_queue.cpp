#include "utils/async/serial_queue.h"

#include "utils/async/outcome.h"

#include <deque>

struct SerialWriteQueue::State {
    struct Item {
        Step step;
        std::shared_ptr<async_detail::Outcome<void>> outcome;
    };
    std::deque<Item> items;
    bool running = false;     // a pump is draining the queue
    bool stepRunning = false; // ...and is inside a step right now
};

namespace {

// Drains the queue; the state it holds keeps it going if the queue object goes away.
QCoro::Task<void> pump(std::shared_ptr<SerialWriteQueue::State> state)
{
    state->running = true;
    while (!state->items.empty()) {
        auto item = std::move(state->items.front());
        state->items.pop_front();
        std::exception_ptr error;
        state->stepRunning = true;
        try {
            co_await item.step();
        } catch (...) {
            error = std::current_exception();
        }
        state->stepRunning = false;
        if (error)
            item.outcome->setError(error);
        else
            item.outcome->setValue();
    }
    state->running = false;
}

} // namespace

SerialWriteQueue::SerialWriteQueue()
    : m_state(std::make_shared<State>()) { }

SerialWriteQueue::~SerialWriteQueue() = default;

QCoro::Task<void> SerialWriteQueue::enqueue(Step step)
{
    auto outcome = std::make_shared<async_detail::Outcome<void>>();
    m_state->items.push_back({std::move(step), outcome});
    if (!m_state->running)
        pump(m_state);
    co_await async_detail::waitMove(outcome);
}

int SerialWriteQueue::pendingCount() const
{
    return int(m_state->items.size()) + (m_state->stepRunning ? 1 : 0);
}
