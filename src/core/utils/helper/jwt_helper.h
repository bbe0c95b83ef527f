#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Reads claims from an access token's payload. The signature is not checked here: the
// back end does that; the console only needs the expiry and the tenant for its own use.
class APP_EXPORT JwtHelper
{
public:
    // "exp" (number: integer part; text: an integer) above 0 → that instant, in local time.
    static std::optional<QDateTime> expiresAtFromJwt(const QString &token);
    // "tenantId" in text form; empty when the claim, or the payload, is missing or null.
    static QString tenantIdFromJwt(const QString &token);
    // The decoded payload object (second segment, base64url with padding added); nothing on any failure.
    static std::optional<bj::object> payload(const QString &token);
};
