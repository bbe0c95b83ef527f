#pragma once

#include "app_export.h"

#include <QCoroTask>

#include <type_traits>

// Lets a started coroutine run on with nobody awaiting it. An exception it ends with goes
// to ErrorRecorder under `context` instead of vanishing (an un-awaited Task drops it) or
// reaching the event loop.
APP_EXPORT void runDetached(QCoro::Task<void> task, const char *context);

template<class T>
requires(!std::is_void_v<T>) void runDetached(QCoro::Task<T> task, const char *context)
{
    auto discardValue = [](QCoro::Task<T> t) -> QCoro::Task<void> { co_await t; };
    runDetached(discardValue(std::move(task)), context);
}
