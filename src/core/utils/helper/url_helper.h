#pragma once

#include "app_export.h"

#include <QString>

class APP_EXPORT UrlHelper
{
public:
    // True when the text parses as a URI whose scheme, in lower case, is exactly "http" or
    // "https"; a host is not required.
    static bool isHttpUrl(const QString &text);
};
