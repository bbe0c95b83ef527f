// The loopback HTTP server's request parser, fed a connection's bytes: every request it takes
// consumes part of the buffer, so the loop ends; a malformed or incomplete one stops it.
#include "fuzz_support.h"
#include "loopback_http/loopback_http_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray buffer(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int requests = 0; requests < 64; ++requests) {
        LoopbackHttpServer::RecordedRequest request;
        qsizetype consumed = 0;
        bool expectContinue = false;
        const auto result = LoopbackHttpServer::parseRequest(buffer, &request, &consumed, &expectContinue);
        if (result != LoopbackHttpServer::ParseResult::Parsed)
            break;
        FUZZ_CHECK(consumed > 0 && consumed <= buffer.size());
        FUZZ_CHECK(request.rawTarget == request.path + (request.query.isNull() && !request.rawTarget.contains('?') ? QByteArray() : "?" + request.query));
        (void)request.header("Content-Type");
        buffer.remove(0, consumed);
    }
    return 0;
}
