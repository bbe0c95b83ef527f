#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <optional>

// The menu and template editors read whole numbers from loosely typed records one way; they
// differ only in which blanks a text value may carry around its digits: any, ASCII ones only,
// or none.
enum class DraftIntBlanks {
    allowed,
    ascii,
    refused,
};

// An integer as it is; another finite number truncated toward zero while under 9.2e18 in size;
// text as a decimal integer with an optional sign. Nothing for a missing or null value or for
// anything else.
APP_EXPORT std::optional<qint64> draftIntOrNull(const bj::value *value,
                                                DraftIntBlanks blanks = DraftIntBlanks::allowed);
// draftIntOrNull(), else `fallback`.
APP_EXPORT qint64 draftInt(const bj::value *value, qint64 fallback, DraftIntBlanks blanks = DraftIntBlanks::allowed);
