/*
 * Wraps a task in a second coroutine that awaits it and records the exception it may end with.
 */
#include "utils/async/detached.h"

#include "platform/error_recorder.h"

#include <QString>

namespace {
// Both parameters are taken by value so that they live in the coroutine frame after runDetached
// has returned.
QCoro::Task<void> guard(QCoro::Task<void> task, QString context)
{
    try {
        co_await task;
    } catch (...) {
        ErrorRecorder::instance().record(context, std::current_exception());
    }
}
} // namespace

void runDetached(QCoro::Task<void> task, const char *context)
{
    guard(std::move(task), QString::fromUtf8(context));
}
