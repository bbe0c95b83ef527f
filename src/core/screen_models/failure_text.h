#pragma once

#include "app_export.h"

#include <QString>

#include <exception>
#include <optional>

// The two texts screens give a failed request, so each screen names its rule instead of
// spelling out the catch ladder again.

// exceptionText() with "Request failed." for a throw that is no exception: an API error as
// "[status] message", any other exception its what(); empty when there is no failure.
APP_EXPORT QString requestFailureText(std::exception_ptr error);

// An API error's message without its status, any other exception's what(), else `fallback`;
// empty when there is no failure.
APP_EXPORT QString apiMessageText(std::exception_ptr error, const QString &fallback = QString());

// The HTTP status of an API error; nothing for any other failure or none.
APP_EXPORT std::optional<int> apiStatusOf(std::exception_ptr error);
