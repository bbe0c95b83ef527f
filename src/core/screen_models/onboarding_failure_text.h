#pragma once

#include "app_export.h"

#include <QString>

#include <exception>

// A caught failure as the brand, branch and account pages show it: an API error with a status
// as "[status] message", any other API error its message, anything else its own description.
APP_EXPORT QString onboardingFailureText(std::exception_ptr error);
