// The ordered JSON layer and the lenient readers: any bytes in; a document that parses writes
// back to text that parses to the same value, and every reader answers without a fault.
#include "fuzz_support.h"

#include <cmath>

namespace {

void readAll(const bj::value &v, int depth)
{
    (void)jsonTextForm(v);
    (void)jsonread::text(&v);
    (void)jsonread::flexibleBool(&v);
    if (const auto n = jsonread::number(&v)) {
        FUZZ_CHECK(std::isfinite(*n));
        (void)jsonread::roundHalfAwayFromZero(*n);
    }
    if (v.is_double())
        (void)jsonread::roundHalfAwayFromZero(v.as_double());
    if (v.is_string())
        (void)jsonread::isStrictIntegerText(qstr(v.as_string()));
    (void)jsonread::unwrapData(&v);
    if (depth > 64)
        return;
    if (const bj::object *o = jsonread::asObject(&v)) {
        for (const auto &entry : *o) {
            FUZZ_CHECK(jsonread::field(&v, entry.key()) != nullptr);
            readAll(entry.value(), depth + 1);
        }
        (void)jsonread::firstPresent(&v, {"data", "content", "items", "id"});
    } else if (const bj::array *a = jsonread::asArray(&v)) {
        for (const bj::value &element : *a)
            readAll(element, depth + 1);
    }
}

bool finiteThroughout(const bj::value &v)
{
    if (v.is_double())
        return std::isfinite(v.as_double());
    if (v.is_object()) {
        for (const auto &entry : v.as_object())
            if (!finiteThroughout(entry.value()))
                return false;
    }
    if (v.is_array()) {
        for (const bj::value &element : v.as_array())
            if (!finiteThroughout(element))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);
    const std::optional<bj::value> parsed = parseJson(text);
    if (!parsed)
        return 0;
    readAll(*parsed, 0);

    QByteArray written;
    try {
        written = writeJson(*parsed);
    } catch (const JsonWriteError &) {
        FUZZ_CHECK(!finiteThroughout(*parsed)); // only non-finite numbers are refused
        return 0;
    }
    const std::optional<bj::value> again = parseJson(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *parsed);
    FUZZ_CHECK(writeJson(*again) == written);

    // Text in and out of Qt's strings keeps every character.
    if (parsed->is_string()) {
        const QString q = qstr(parsed->as_string());
        FUZZ_CHECK(jstr(q) == parsed->as_string());
    }
    return 0;
}
