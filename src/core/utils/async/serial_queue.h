#pragma once

#include "app_export.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// Runs steps one at a time in the order they were enqueued. Each enqueue() completes when
// its own step has, with that step's exception if it failed; a failed step never holds up
// the ones behind it. Put a whole read-modify-write in one step so concurrent updates of
// the same data cannot interleave. Steps already queued still run if the queue is
// destroyed. GUI thread only.
class APP_EXPORT SerialWriteQueue
{
public:
    using Step = std::function<QCoro::Task<void>()>;

    SerialWriteQueue();
    ~SerialWriteQueue();
    SerialWriteQueue(const SerialWriteQueue &) = delete;
    SerialWriteQueue &operator=(const SerialWriteQueue &) = delete;

    QCoro::Task<void> enqueue(Step step);
    // Steps queued or running.
    int pendingCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
