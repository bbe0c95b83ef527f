/*
 * Runs one GET on a network manager made for that call alone and hands back the outcome as a
 * struct, with network failures in its fields rather than thrown. The capped body collects the
 * data while the coroutine waits for the reply to finish; the result is then read off the reply.
 */
#include "platform/credential_free_download.h"

#include "platform/capped_reply_body.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

QCoro::Task<CredentialFreeDownload> downloadCredentialFree(QUrl url, qint64 maxBytes,
                                                           std::chrono::milliseconds inactivityLimit)
{
    // Deleted later: the last step below may still run inside the reply's finished signal.
    std::shared_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager,
                                                   [](QNetworkAccessManager *m) { m->deleteLater(); });
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Manual keeps the manager from adding cookies to the request or storing those of the answer.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Qt counts this time from the last progress, so a slow but steady download may run longer;
    // zero turns the limit off.
    request.setTransferTimeout(int(inactivityLimit.count()));
    QPointer<QNetworkReply> reply = manager->get(request);
    const std::shared_ptr<CappedReplyBody> body = CappedReplyBody::attach(reply, maxBytes);

    // A reply that has already finished will not emit the signal again, and waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    const auto release = qScopeGuard([reply, manager] {
        if (reply)
            reply->deleteLater();
    });
    CredentialFreeDownload result;
    if (!reply) {
        result.replyGone = true;
        co_return result;
    }
    result.bytes = body->take(reply);
    // Read after take(), which may itself pass the cap with the last buffered bytes. An abort at
    // the cap also sets a network error, so tooLarge has to be tested before failed to tell the
    // two apart.
    result.tooLarge = body->tooLarge();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.failed = reply->error() != QNetworkReply::NoError;
    result.errorString = reply->errorString();
    co_return result;
}
