// One page of the menu sync as the sync loop reads it (the page, its continuation and its
// checkpoint time), each item's discount schedule as the editors fill and resend it, and the
// paged-list decoders that other listings share.
#include "fuzz_support.h"
#include "models/admin_menu_sync.h"
#include "models/discount_schedule_controller.h"
#include "api/admin_api_service.h"
#include "utils/helper/local_time.h"

#include <cstring>

namespace {

// A refusal is a format error with a message; a recurrence that is written reads back as itself.
void menuSyncFuzzSchedule(const bj::object &item)
{
    DiscountScheduleController controller;
    try {
        controller.hydrate(item);
        const bj::object payload = controller.payload({.creating = true});
        if (const bj::value *written = payload.if_contains("discountRecurrence"); written && written->is_object()) {
            const std::optional<DiscountRecurrence> again = DiscountRecurrence::fromMap(written);
            FUZZ_CHECK(again && again->toMap() == written->as_object());
        }
    } catch (const DiscountRecurrenceFormatError &error) {
        FUZZ_CHECK(std::strlen(error.what()) > 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HttpResponse response;
    response.statusCode = 200;
    response.bodyBytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const bj::value decoded = AdminApiService::jsonAnyOrThrow(response);
        if (const bj::object *answer = decoded.if_object()) {
            if (const bj::value *inner = answer->if_contains("data"); inner && inner->is_object())
                answer = &inner->as_object();
            try {
                const AdminMenuSyncPage page = readMenuSyncPage(*answer);
                for (const auto &[id, item] : page.items) {
                    FUZZ_CHECK(!id.trimmed().isEmpty() && item.contains("id"));
                    menuSyncFuzzSchedule(item);
                }
                for (const QString &id : page.deletedIds)
                    FUZZ_CHECK(!id.isEmpty());
            } catch (const AdminApiException &) {
            }
            if (const bj::value *until = answer->if_contains("syncUntil"); until && until->is_string()) {
                if (const auto parsed = LocalTime::parseIso8601(qstr(until->as_string()))) {
                    (void)parsed->instant();
                    (void)parsed->toDisplayDateTime();
                }
            }
        }
        const AdminDataPage page = AdminApiService::jsonPageOrThrow(response);
        (void)page;
        (void)AdminApiService::jsonListOrThrow(response);
    } catch (const AdminApiException &) {
    }
    return 0;
}
