#pragma once

#include "app_export.h"

#include <QString>

#include <stdexcept>

// An answer body that is not JSON at all, from an endpoint that reads its body with the plain
// decoder instead of the shared one (which would raise AdminApiException instead).
class APP_EXPORT ResponseFormatError : public std::runtime_error
{
public:
    explicit ResponseFormatError(const QString &message);
    ~ResponseFormatError() override;
};

// A JSON answer holding a value of the wrong kind where the endpoint requires one kind.
class APP_EXPORT ResponseTypeError : public std::runtime_error
{
public:
    explicit ResponseTypeError(const QString &message);
    ~ResponseTypeError() override;
};
