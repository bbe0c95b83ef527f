/*
 * Carries method calls and their answers as bytes over the binary messenger. An outgoing call is
 * encoded and sent, and its answer is decoded for the callback; an incoming message is decoded and
 * given to the handler with a MethodResult that owns the reply. Holding that reply function is
 * also the state: once it has been taken, the call counts as answered.
 */
#include "method_channel.h"

#include <QDebug>
#include <QTimer>

MethodResult::MethodResult(BinaryReply reply, const StandardMethodCodec *codec, QString description)
    : m_reply(std::move(reply)), m_codec(codec), m_description(std::move(description))
{
    // An empty reply would read as already answered, so a no-op takes its place and the first
    // answer is not reported as a second.
    if (!m_reply)
        m_reply = [](const QByteArray &) {};
}

MethodResult::~MethodResult()
{
    BinaryReply reply;
    // After an answer there is nothing left to take, so an answered result is destroyed silently.
    if (take(reply)) {
        qWarning().noquote() << m_description << "was dropped without an answer";
        reply(QByteArray());
    }
}

bool MethodResult::take(BinaryReply &reply)
{
    if (!m_reply)
        return false;
    reply = std::move(m_reply);
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly.
    // This happens before the caller runs the reply, so code called from there already sees the
    // result as answered.
    m_reply = nullptr;
    return true;
}

void MethodResult::success(const EncodableValue &value)
{
    BinaryReply reply;
    if (take(reply))
        reply(m_codec->encodeSuccessEnvelope(value));
    else
        qWarning().noquote() << m_description << "answered twice";
}

void MethodResult::error(const QString &code, const QString &message, const EncodableValue &details)
{
    BinaryReply reply;
    if (take(reply))
        reply(m_codec->encodeErrorEnvelope(code, message, details));
    else
        qWarning().noquote() << m_description << "answered twice";
}

void MethodResult::notImplemented()
{
    BinaryReply reply;
    // Empty bytes, not an envelope, say "not implemented".
    if (take(reply))
        reply(QByteArray());
    else
        qWarning().noquote() << m_description << "answered twice";
}

MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger, const StandardMethodCodec *codec)
    : m_name(std::move(name)), m_messenger(messenger), m_codec(codec)
{
}

void MethodChannel::invokeMethod(const QString &method, const EncodableValue &arguments,
                                 MethodResponseCallback onResponse) const
{
    BinaryReply reply;
    if (onResponse) {
        // Captures the codec and callback but not `this`, so the channel may be gone when the
        // answer arrives; the codec must still exist.
        reply = [codec = m_codec, onResponse = std::move(onResponse)](const QByteArray &answer) {
            onResponse(codec->decodeEnvelope(answer));
        };
    }
    if (!m_messenger) {
        // Posted rather than called directly, so the callback stays outside this call here too.
        if (reply)
            QTimer::singleShot(0, [reply] { reply(QByteArray()); });
        return;
    }
    m_messenger->send(m_name, m_codec->encodeMethodCall(MethodCall{method, arguments}), std::move(reply));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!m_messenger)
        return;
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    // The handler outlives the channel object inside the messenger, so it carries its own copy of
    // the name and the codec pointer.
    m_messenger->setMessageHandler(
        m_name, [name = m_name, codec = m_codec, handler = std::move(handler)](const QByteArray &message, BinaryReply reply) {
            const auto call = codec->decodeMethodCall(message);
            // A message that cannot be decoded does not reach the handler, but it is still
            // answered so the sender is not left waiting.
            if (!call) {
                qWarning().noquote() << "Undecodable method call on channel" << name;
                reply(QByteArray());
                return;
            }
            handler(*call, std::make_unique<MethodResult>(std::move(reply), codec, QStringLiteral("Call of %1 on %2").arg(call->method, name)));
        });
}
