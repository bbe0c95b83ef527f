#pragma once

#include "app_export.h"
#include "api/api_handler.h"

#include <QNetworkReply>

// The failure for a reply that ended without an HTTP answer, by its network error code, with
// the same texts the transport uses.
APP_EXPORT ConnectionFailure connectionFailureFor(QNetworkReply::NetworkError code, const QUrl &url,
                                                  const QString &errorString);
