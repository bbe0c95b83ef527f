#pragma once

#include "app_export.h"

#include <QByteArrayView>

#include <chrono>
#include <optional>

// The date of an HTTP header ("Date", "Last-Modified"). Qt's RFC 2822 reader refuses the
// preferred HTTP form, so the three forms a server may send are read here, always as UTC:
//   "Sun, 06 Nov 1994 08:49:37 GMT"   (RFC 1123, the preferred form)
//   "Sunday, 06-Nov-94 08:49:37 GMT"  (RFC 850; a two-digit year more than 50 years ahead
//                                      of now counts as the century before)
//   "Sun Nov  6 08:49:37 1994"        (C asctime)
class APP_EXPORT HttpDate
{
public:
    // nullopt for anything else, including impossible dates such as 31 February.
    static std::optional<std::chrono::sys_seconds> parse(QByteArrayView text);
};
