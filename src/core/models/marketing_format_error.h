#pragma once

#include "app_export.h"

#include <QString>

#include <stdexcept>

// A form value or a reply of the customer-engagement features that cannot be used; the
// message is the one shown to the user, as it is.
class APP_EXPORT MarketingFormatError : public std::runtime_error
{
public:
    explicit MarketingFormatError(const QString &message);
    ~MarketingFormatError() override;

    QString message() const { return m_message; }

private:
    QString m_message;
};
