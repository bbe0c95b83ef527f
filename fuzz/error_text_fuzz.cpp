// The text of an error answer: the message and field errors read from any body, for a plain
// error status and for the gateway status that has its own text.
#include "fuzz_support.h"
#include "api/admin_api_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HttpResponse response;
    response.bodyBytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int status : {400, 502}) {
        response.statusCode = status;
        const QString message = AdminApiService::extractErrorMessage(status, response.bodyBytes);
        FUZZ_CHECK(message == message.trimmed());
        const FieldErrors fields = AdminApiService::extractFieldErrors(response.bodyBytes);
        for (const auto &[name, text] : fields)
            FUZZ_CHECK(!name.isEmpty() && name == name.trimmed());
        try {
            AdminApiService::throwResponseError(response, QStringLiteral("Request failed."));
        } catch (const AdminApiException &e) {
            FUZZ_CHECK(!e.message().isEmpty());
            (void)e.what();
            (void)exceptionText(std::current_exception());
        }
    }
    return 0;
}
