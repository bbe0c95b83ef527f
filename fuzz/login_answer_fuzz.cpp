// The login and refresh answers: the body as the transport hands it over, through the same
// decoders the session uses, then the token's claims the console reads.
#include "fuzz_support.h"
#include "api/admin_api_service.h"
#include "utils/helper/jwt_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HttpResponse response;
    response.statusCode = 200;
    response.bodyBytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const AdminAuthResponse auth = AdminApiService::readAuthResponse(AdminApiService::jsonOrThrow(response));
        (void)JwtHelper::expiresAtFromJwt(auth.accessToken);
        (void)JwtHelper::payload(auth.refreshToken);
    } catch (const AdminApiException &) {
    }
    // The bytes as a token of their own: three dot-separated base64url parts.
    const QString token = QString::fromUtf8(response.bodyBytes);
    (void)JwtHelper::payload(token);
    (void)JwtHelper::tenantIdFromJwt(token);
    (void)JwtHelper::expiresAtFromJwt(token);
    return 0;
}
