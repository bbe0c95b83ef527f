#pragma once

#include "engine/encodable_value.h"

// The runner's channels take their arguments as a map keyed by texts only; anything else is
// refused before a member is read.
inline bool isTextKeyedMap(const EncodableValue &arguments)
{
    if (!arguments.isMap())
        return false;
    for (const auto &entry : arguments.toMap()) {
        if (!entry.first.isString())
            return false;
    }
    return true;
}
