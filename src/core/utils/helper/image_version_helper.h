#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>

// The version token of a record's image: it changes whenever the image may have changed, so
// a versioned link (withImageVersionToken) and the image cache key follow the new image.
class APP_EXPORT ImageVersionHelper
{
public:
    // From the first of "imageUpdatedAt", "updatedAt", "createdAt" that is present and not
    // null: an integer as its decimal text, another number truncated toward zero, a readable
    // time as epoch milliseconds, unreadable text trimmed. "" when there is none, or for any
    // other kind of value.
    static QString tokenFromMap(const bj::object &record);
};
