#pragma once

#include "app_export.h"

#include <QByteArray>

#include <memory>

class QNetworkReply;

// The body of a network reply, read as it arrives and cut off past a cap whatever the headers say:
// a declared length, chunks, or a body that is simply never ended.
//
// Qt's HTTP thread reads the socket as fast as the peer sends and queues every block for this
// thread; with no bound on that queue, an endless body outgrows any check made on readyRead (five
// endless answers reached about 300 MB before their aborts landed, several GB under the
// sanitizers). The reply's read buffer is therefore bounded, which makes the network side wait
// until this side has taken the bytes, and every block is counted as it is taken: at most the cap
// plus one buffer is ever held.
class APP_EXPORT CappedReplyBody
{
public:
    // How far the network side may run ahead of the reader.
    static constexpr qint64 readAheadBytes = 256 * 1024;

    // Starts reading `reply` (before its first byte); past `maxBytes`, declared or received, the
    // reply is aborted and tooLarge() holds. Lives as long as the reply's connections hold it.
    static std::shared_ptr<CappedReplyBody> attach(QNetworkReply *reply, qint64 maxBytes);

    bool tooLarge() const { return m_tooLarge; }
    qint64 maxBytes() const { return m_maxBytes; }
    // The whole body of a finished reply: what was taken so far and what it still holds. Empty
    // once the cap was passed.
    QByteArray take(QNetworkReply *reply);

private:
    explicit CappedReplyBody(qint64 maxBytes)
        : m_maxBytes(maxBytes)
    {
    }
    void refuseBeyond(QNetworkReply *reply, qint64 bytes);
    void read(QNetworkReply *reply);

    qint64 m_maxBytes;
    QByteArray m_bytes;
    bool m_tooLarge = false;
};
