#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>

// What a download of an outside file came to; each caller words its own failures.
struct CredentialFreeDownload {
    bool replyGone = false; // the reply was deleted while it ran
    bool tooLarge = false;  // the announced or received size passed the cap; the reply was aborted
    QVariant status;        // the HTTP status; invalid when no answer arrived
    bool failed = false;    // the network layer reported an error
    QString errorString;
    QByteArray bytes;
};

// Fetches `url` over its own client: none of the API's headers, no cookies, no cache, at most
// five redirects that never drop from https to http, aborted past `maxBytes` or after
// `inactivityLimit` without data. `url` must already be checked to be http(s).
APP_EXPORT QCoro::Task<CredentialFreeDownload> downloadCredentialFree(QUrl url, qint64 maxBytes,
                                                                      std::chrono::milliseconds inactivityLimit);
