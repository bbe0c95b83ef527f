#include "platform/credential_free_download.h"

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
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(int(inactivityLimit.count()));
    QPointer<QNetworkReply> reply = manager->get(request);
    auto tooLarge = std::make_shared<bool>(false);
    const auto checkSize = [reply, maxBytes, tooLarge](qint64 size) {
        if (size > maxBytes && reply && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checkSize] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            checkSize(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [checkSize](qint64 received, qint64) { checkSize(received); });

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
    result.tooLarge = *tooLarge;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.failed = reply->error() != QNetworkReply::NoError;
    result.errorString = reply->errorString();
    if (!result.tooLarge)
        result.bytes = reply->readAll();
    co_return result;
}
