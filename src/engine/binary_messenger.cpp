/*
 * Queues messages on the event loop and passes them to the handler registered for their channel,
 * with a callback that carries the answer back. The handler is looked up at delivery and not when
 * sending, so one set or removed in between decides the outcome.
 */
#include "binary_messenger.h"

#include <QDebug>
#include <QTimer>

#include <memory>

BinaryMessenger::BinaryMessenger(QObject *parent)
    : QObject(parent) { }

BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    // `this` is the timer's context object, so destroying the messenger cancels the pending call
    // instead of running it on a dead object.
    QTimer::singleShot(0, this, [this, channel, message, reply = std::move(reply)]() mutable {
        deliver(channel, message, std::move(reply));
    });
}

void BinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool BinaryMessenger::hasMessageHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    // A handler answers at most once, even if it (or a plug-in) gets it wrong.
    auto answered = std::make_shared<bool>(false);
    // std::function copies its target when copied, so the flag is shared: all copies of this
    // wrapper then see the first answer.
    BinaryReply once = [channel, answered, reply = std::move(reply)](const QByteArray &answer) {
        if (*answered) {
            qWarning().noquote() << "Second reply on channel" << channel << "ignored";
            return;
        }
        *answered = true;
        // The flag is already set here, so a reply that re-enters the wrapper is ignored. Calling
        // an empty std::function would throw, hence the test.
        if (reply)
            reply(answer);
    };

    const auto handler = m_handlers.value(channel);
    if (!handler) {
        once(QByteArray());
        return;
    }
    // A copy: the handler may replace itself while it runs.
    handler(message, std::move(once));
}
