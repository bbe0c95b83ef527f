/*
 * Keeps the message twice: as std::string for what(), as QString for message().
 */
#include "models/marketing_format_error.h"

MarketingFormatError::MarketingFormatError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

MarketingFormatError::~MarketingFormatError() = default;
