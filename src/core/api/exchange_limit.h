#pragma once

#include "api/api_handler.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

// The answer of an exchange that AdminApiService has just started (sendWithAuthRetry and every
// verb helper over it), or TimeoutError once `limit` passes; then the network reply the exchange
// has open is aborted as well, so nothing keeps reading for a caller that has gone. Call it in
// the statement that starts the exchange: it takes the exchange's abort scope as it starts.
APP_EXPORT QCoro::Task<HttpResponse> limitExchange(QCoro::Task<HttpResponse> exchange,
                                                   std::chrono::milliseconds limit, QString what);
