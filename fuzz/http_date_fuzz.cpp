// The HTTP date parser: any header value in; a date that parses is a real calendar date and
// writing it back in the preferred form reads as the same instant.
#include "fuzz_support.h"
#include "utils/helper/http_date.h"

#include <chrono>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace std::chrono;
    const std::optional<sys_seconds> parsed = HttpDate::parse(fuzz::bytes(data, size));
    if (!parsed)
        return 0;
    const sys_days day = floor<days>(*parsed);
    const year_month_day ymd(day);
    FUZZ_CHECK(ymd.ok());
    if (int(ymd.year()) < 1 || int(ymd.year()) > 9999)
        return 0;
    static const char *const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const hh_mm_ss<seconds> time(*parsed - day);
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s, %02u %s %04d %02lld:%02lld:%02lld GMT",
                                weekdays[weekday(day).c_encoding()], unsigned(ymd.day()),
                                months[unsigned(ymd.month()) - 1], int(ymd.year()),
                                (long long)time.hours().count(), (long long)time.minutes().count(),
                                (long long)time.seconds().count());
    const std::optional<sys_seconds> again = HttpDate::parse(QByteArrayView(text, n));
    FUZZ_CHECK(again && *again == *parsed);
    return 0;
}
