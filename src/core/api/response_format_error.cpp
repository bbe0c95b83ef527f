/*
 * Defines the two response errors, whose messages are stored as UTF-8 and read back through
 * what().
 */
#include "api/response_format_error.h"

ResponseFormatError::ResponseFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// Defining the destructor here, not in the header, keeps the class's virtual table and type
// information in this library.
ResponseFormatError::~ResponseFormatError() = default;

ResponseTypeError::ResponseTypeError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

ResponseTypeError::~ResponseTypeError() = default;
