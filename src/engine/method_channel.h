#pragma once

#include "binary_messenger.h"
#include "encodable_value.h"
#include "engine_export.h"
#include "standard_codec.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// The answer to one incoming method call. Exactly one of the three answers is sent;
// later ones are ignored, and a result dropped unanswered replies "not implemented"
// so the caller is never left waiting.
class KORVELIN_ENGINE_EXPORT MethodResult
{
public:
    MethodResult(BinaryReply reply, const StandardMethodCodec *codec, QString description);
    ~MethodResult();
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    void success(const EncodableValue &value = {});
    void error(const QString &code, const QString &message, const EncodableValue &details = {});
    void notImplemented();

    bool isAnswered() const { return !m_reply; }

private:
    bool take(BinaryReply &reply);

    BinaryReply m_reply;
    const StandardMethodCodec *m_codec;
    QString m_description;
};

using MethodCallHandler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;
using MethodResponseCallback = std::function<void(const MethodResponse &response)>;

// A named channel on a messenger. The handler lives in the messenger, not in this
// object: destroying a channel leaves its handler answering, the way a platform
// channel keeps working after the object that opened it is gone.
class KORVELIN_ENGINE_EXPORT MethodChannel
{
public:
    MethodChannel(QString name, BinaryMessenger *messenger,
                  const StandardMethodCodec *codec = &StandardMethodCodec::instance());

    const QString &name() const { return m_name; }
    BinaryMessenger *messenger() const { return m_messenger; }

    // Sends the call; `onResponse` runs once from the event loop, never inside this
    // call. Without a messenger the answer is NotImplemented.
    void invokeMethod(const QString &method, const EncodableValue &arguments = {},
                      MethodResponseCallback onResponse = {}) const;

    // Replaces the handler of this channel's name; an empty handler removes it.
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    QString m_name;
    QPointer<BinaryMessenger> m_messenger;
    const StandardMethodCodec *m_codec;
};
