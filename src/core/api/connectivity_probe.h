#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <optional>

// The exchange behind the back-end probe. It must measure the back end, not the console: the
// request goes out and its answer is read on a thread of the probe's own, over a connection of
// its own, so neither the console's other requests nor a UI thread busy with a large answer can
// hold it up. The time limit runs on the clock's timers; when it comes round, whatever the
// probe's thread has read by then decides, however late the UI thread gets to it.
class APP_EXPORT ConnectivityProbe
{
public:
    // The status code of the answer to a GET of `url`, sent without headers of its own; nothing
    // when no answer began within `limit` or the exchange failed. Redirects are not followed and
    // the body is never read. `tls` applies to an https URL.
    static QCoro::Task<std::optional<int>> answerStatus(QUrl url, std::chrono::milliseconds limit,
                                                        std::optional<QSslConfiguration> tls = std::nullopt);

    // Ends every exchange still waited for, at once and as one without an answer: the window that
    // asked has gone, and what it started must not outlive it.
    static void abandonAll();

    // How many answers the probe's thread has read since the program started; safe from any
    // thread (tests wait on it while they keep the UI thread busy).
    static int answersRead();
};
