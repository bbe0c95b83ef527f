#pragma once

// The kind of a passing message. State models that draw nothing report their messages with
// one; AppFeedback shows them.

#include "app_export.h"

#include <QString>

// The kinds of passing message, in this order.
enum class AppToastType { info,
                          success,
                          warning,
                          error };

// "AppToastType." followed by the member name.
APP_EXPORT QString appToastTypeText(AppToastType type);
