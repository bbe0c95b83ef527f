#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

// Calls or messages a rider through the desktop's URL launcher (UrlLauncher::instance()).
class APP_EXPORT RiderContactLauncher
{
public:
    // The number to dial: white space, parentheses and hyphens removed; a leading "00" becomes
    // "+"; an 11-digit number starting with 0 becomes "+92" and the digits after the 0; 7 to 15
    // digits not starting with 0 (after an optional "+") get a leading "+". Anything else: none.
    static std::optional<QString> normalizedPhone(const QString &phone);

    // Opens a "tel" link; false when the number is unusable or nothing opened it.
    static QCoro::Task<bool> call(QString phone);
    // Opens the messenger's own "send" link with the digits; when nothing handles it, the
    // public click-to-chat web link. False when the number is unusable or both fail.
    static QCoro::Task<bool> whatsapp(QString phone);
};
