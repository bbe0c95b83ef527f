#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Kit: the "await the action, keep its error's text for a notice" block that action buttons
// wrote around each request.

// Starts and awaits the action; nothing when it finished, else the text of the back end's error
// or of any other std::exception it threw, on starting or later. Anything else still propagates.
APP_EXPORT QCoro::Task<std::optional<QString>> kitFailureOf(std::function<QCoro::Task<void>()> start);
