#pragma once

#include "app_export.h"

#include <exception>

// True for failures worth retrying later: a time-out, a connection failure, or an error whose
// text names a network condition (host lookup, refused/reset/closed connection, broken
// handshake, ...). Never throws.
APP_EXPORT bool isRecoverableNetworkError(std::exception_ptr error);
APP_EXPORT bool isRecoverableNetworkError(const std::exception &error);
