#pragma once

#include "app_export.h"

#include <QString>

// Takes secrets out of a text meant for a person or a log file: a bearer credential, the value
// of a named secret ("password=…", "otp: …", "\"refreshToken\":\"…\""), anything shaped like a
// signed token, and the query of every http(s) address (where links carry codes and tokens).
class APP_EXPORT SecretScrubber
{
public:
    static QString scrub(const QString &text);
};
