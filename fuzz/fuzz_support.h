#pragma once
// Shared by the fuzz targets: turns the fuzzer's bytes into the values the decoders take.

#include "utils/json/json.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace fuzz {

// The bytes as they arrive, without a copy.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input read as JSON, when it is an object.
inline std::optional<bj::object> object(const uint8_t *data, size_t size)
{
    std::optional<bj::value> v = parseJson(bytes(data, size));
    if (!v || !v->is_object())
        return std::nullopt;
    return std::move(v->as_object());
}

// A fault the sanitizers cannot see (a broken promise of the decoder): stop with a crash so
// libFuzzer keeps the input.
#define FUZZ_CHECK(cond)      \
    do {                      \
        if (!(cond))          \
            __builtin_trap(); \
    } while (0)

} // namespace fuzz
