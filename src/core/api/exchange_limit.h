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

// One request of a service that keeps its own whole limit and its own failure words (catalog
// transfers, data exports), so both send it the same way.
struct APP_EXPORT ServiceExchange {
    ApiHandler handler; // on the service's base URL, with its per-attempt limits
    QString method;
    QUrl target;
    HttpHeaders headers;
    std::optional<QByteArray> body;
    std::chrono::milliseconds limit{0};
    QString what;           // names the exchange in its TimeoutError
    QString timedOutText;   // the AdminApiException once the limit passes
    QString connectionText; // the AdminApiException of a lost connection
};

// The answer of the request, of any status. It starts in an abort scope of its own, so the open
// reply is aborted when the limit passes.
APP_EXPORT QCoro::Task<HttpResponse> sendServiceExchange(ServiceExchange exchange);
