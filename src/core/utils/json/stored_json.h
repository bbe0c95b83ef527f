#pragma once

// The text a value is kept as in the preferences store. Parsed data always writes back, but a
// value the code or the user computed can hold a NaN or an infinity, which JSON cannot hold: that
// is a write that did not happen, reported as PreferencesWriteError for the key, so the callers'
// handling of a failed write covers it and nothing escapes to the event loop.

#include "platform/preferences_store.h"
#include "utils/json/json.h"

#include <QString>

inline QString storedJsonText(const QString &key, const bj::value &value)
{
    try {
        return QString::fromUtf8(writeJson(value));
    } catch (const JsonWriteError &e) {
        throw PreferencesWriteError(key, QString::fromUtf8(e.what()));
    }
}
