#include "platform/capped_reply_body.h"

#include <QNetworkReply>
#include <QNetworkRequest>

std::shared_ptr<CappedReplyBody> CappedReplyBody::attach(QNetworkReply *reply, qint64 maxBytes)
{
    std::shared_ptr<CappedReplyBody> body(new CappedReplyBody(maxBytes));
    reply->setReadBufferSize(readAheadBytes);
    // The connections hold the body; it holds nothing of the reply, so the two part cleanly.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [body, reply] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid())
            body->refuseBeyond(reply, declared.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [body, reply] { body->read(reply); });
    return body;
}

void CappedReplyBody::refuseBeyond(QNetworkReply *reply, qint64 bytes)
{
    if (m_tooLarge || bytes <= m_maxBytes)
        return;
    m_tooLarge = true;
    m_bytes = QByteArray();
    if (!reply->isFinished())
        reply->abort();
}

void CappedReplyBody::read(QNetworkReply *reply)
{
    if (m_tooLarge)
        return;
    // Taking the bytes frees the read buffer, which lets the network side go on.
    m_bytes += reply->readAll();
    refuseBeyond(reply, m_bytes.size());
}

QByteArray CappedReplyBody::take(QNetworkReply *reply)
{
    read(reply);
    if (m_tooLarge)
        return {};
    return std::exchange(m_bytes, QByteArray());
}
