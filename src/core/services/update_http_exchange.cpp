/*
 * Runs one HTTP GET at a time and lets coroutines wait on its progress under a time limit. get()
 * stores the reply in m_reply; waitForHead() and waitForFinished() state their condition as a
 * predicate, which waitFor() hands to awaitReply() to be tested on the reply's signals.
 * statusOrThrow() and throwIfFailed() dereference m_reply, so they belong after a get() and a
 * completed wait. A new get(), a timeout and the destructor all abandon the reply through
 * dropReply().
 */
#include "services/update_http_exchange.h"

#include "api/api_handler.h"
#include "api/network_failure.h"
#include "utils/async/outcome.h"
#include "utils/async/with_timeout.h"

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::minutes updateInactivityBackstop{3};

// Resumes once `ready` holds; it is asked again whenever the reply reports progress.
QCoro::Task<void> awaitReply(QPointer<QNetworkReply> reply, std::function<bool()> ready)
{
    // A reply that has already finished may emit nothing more, so a condition that holds now must
    // not wait for a signal.
    if (!reply || ready())
        co_return;
    auto signalled = std::make_shared<async_detail::Outcome<void>>();
    auto check = [signalled, ready] {
        if (ready())
            signalled->setValue();
    };
    const QMetaObject::Connection connections[] = {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, check),
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check),
        QObject::connect(reply, &QNetworkReply::finished, reply, check),
        QObject::connect(reply, &QObject::destroyed, [signalled] { signalled->setValue(); }),
    };
    co_await async_detail::waitCopy(signalled);
    // The reply usually outlives this wait, for example between head and body, and its later
    // signals must not run an old predicate.
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
}

} // namespace

UpdateHttpExchange::UpdateHttpExchange(QNetworkAccessManager *client)
    : m_client(client)
{
}

UpdateHttpExchange::~UpdateHttpExchange()
{
    dropReply();
    // The client may still be delivering a signal of the reply: delete it later.
    if (QNetworkAccessManager *client = m_client.release())
        client->deleteLater();
}

QNetworkReply *UpdateHttpExchange::get(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    dropReply();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Backstop only; the stated limits run on the clock.
    request.setTransferTimeout(int(std::chrono::milliseconds(updateInactivityBackstop).count()));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    m_reply = m_client->get(request);
    return m_reply;
}

void UpdateHttpExchange::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    // Cleared before abort(), which emits finished: code run by that signal already finds no
    // current reply.
    m_reply = nullptr;
    // Aborting finishes the reply, which also releases a wait still parked on it.
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

QCoro::Task<void> UpdateHttpExchange::waitFor(std::function<bool()> ready, std::chrono::milliseconds limit,
                                              QString what)
{
    try {
        auto limited = withTimeout(awaitReply(m_reply, std::move(ready)), limit, what);
        co_await std::move(limited);
    } catch (const TimeoutError &) {
        dropReply();
        throw;
    }
    // The predicates below count a finished or deleted reply as ready, so a reply dropped during
    // the wait ends it normally and is turned into an error here.
    if (!m_reply)
        throw ConnectionFailure(ConnectionFailure::Kind::ConnectionClosed, u"Connection aborted"_s);
}

QCoro::Task<void> UpdateHttpExchange::waitForHead(std::chrono::milliseconds limit, QString what)
{
    // The predicate holds its own guarded pointer because dropReply() clears m_reply while the
    // wait is still pending.
    QPointer<QNetworkReply> reply = m_reply;
    return waitFor(
        [reply] {
            return !reply || reply->isFinished()
                || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        },
        limit, std::move(what));
}

QCoro::Task<void> UpdateHttpExchange::waitForFinished(std::chrono::milliseconds limit, QString what)
{
    QPointer<QNetworkReply> reply = m_reply;
    return waitFor([reply] { return !reply || reply->isFinished(); }, limit, std::move(what));
}

int UpdateHttpExchange::statusOrThrow() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError code = m_reply->error();
    // Qt numbers network and proxy errors below 200 and HTTP content errors above. A refused
    // connection (1) throws, while a 404 (error 203) is returned as a status.
    if (!status.isValid() || (code != QNetworkReply::NoError && int(code) < 200))
        throw connectionFailureFor(code, m_reply->url(), m_reply->errorString());
    return status.toInt();
}

void UpdateHttpExchange::throwIfFailed() const
{
    // Catches a connection lost after the head arrived, when a valid status alone would look like
    // success.
    const QNetworkReply::NetworkError code = m_reply->error();
    if (code != QNetworkReply::NoError && int(code) < 200)
        throw connectionFailureFor(code, m_reply->url(), m_reply->errorString());
}
