#pragma once

#include "engine_export.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// Answers one message. Call it once; an empty reply means "nobody handles this".
using BinaryReply = std::function<void(const QByteArray &reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

// In-process message bus between the application library and the runner. Messages are
// delivered from the event loop, never inside `send`, so a caller has always finished
// its own bookkeeping before the handler (and possibly the reply) runs. Everything
// happens on the GUI thread.
class KORVELIN_ENGINE_EXPORT BinaryMessenger : public QObject
{
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    // A channel without a handler at delivery time answers with the empty reply.
    // `reply` may be empty when the sender does not care about the answer. Messages
    // still queued when the messenger is destroyed are dropped unanswered.
    void send(const QString &channel, const QByteArray &message, BinaryReply reply = {});

    // Replaces the channel's handler; an empty handler removes it.
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler);
    bool hasMessageHandler(const QString &channel) const;

private:
    void deliver(const QString &channel, const QByteArray &message, BinaryReply reply);

    QHash<QString, BinaryMessageHandler> m_handlers;
};
