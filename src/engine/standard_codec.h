#pragma once

#include "encodable_value.h"
#include "engine_export.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The standard binary message codec. Every value starts with a type byte; text, byte
// arrays, lists and maps carry a size prefix (one byte below 254, else 254 + uint16 or
// 255 + uint32, little-endian); a double is aligned to 8 bytes from the start of the
// message. Decoding never trusts the input: any truncation, unknown type byte, invalid
// UTF-8, excessive nesting or trailing garbage makes the whole decode fail.
class KORVELIN_ENGINE_EXPORT StandardMessageCodec
{
public:
    static const StandardMessageCodec &instance();

    QByteArray encode(const EncodableValue &value) const;
    std::optional<EncodableValue> decode(const QByteArray &message) const;

    // Building blocks for the method codec: values written back to back in one buffer.
    void writeValue(QByteArray &buffer, const EncodableValue &value) const;
    // Reads one value at `position` and advances it; nullopt on malformed input.
    std::optional<EncodableValue> readValue(const QByteArray &buffer, qsizetype &position) const;
};

struct KORVELIN_ENGINE_EXPORT MethodCall {
    QString method;
    EncodableValue arguments;
};

// What the caller of a method receives.
struct KORVELIN_ENGINE_EXPORT MethodResponse {
    enum class Kind {
        Success,        // `value` holds the answer (null for "no value")
        Error,          // `errorCode`, `errorMessage`, `errorDetails`
        NotImplemented, // nobody handles the channel or the method
        InvalidReply,   // the reply could not be decoded
    };

    Kind kind = Kind::NotImplemented;
    EncodableValue value;
    QString errorCode;
    QString errorMessage;
    EncodableValue errorDetails;

    static MethodResponse success(EncodableValue value = {});
    static MethodResponse error(QString code, QString message, EncodableValue details = {});
    static MethodResponse notImplemented();
    static MethodResponse invalidReply();
};

// Method calls and their envelopes. A call is the method name followed by its
// arguments; a success envelope is 0 + value, an error envelope 1 + code + message +
// details; "not implemented" is the empty reply.
class KORVELIN_ENGINE_EXPORT StandardMethodCodec
{
public:
    static const StandardMethodCodec &instance();

    QByteArray encodeMethodCall(const MethodCall &call) const;
    std::optional<MethodCall> decodeMethodCall(const QByteArray &message) const;

    QByteArray encodeSuccessEnvelope(const EncodableValue &value = {}) const;
    QByteArray encodeErrorEnvelope(const QString &code, const QString &message,
                                   const EncodableValue &details = {}) const;
    // The empty reply decodes as NotImplemented; malformed bytes as InvalidReply.
    MethodResponse decodeEnvelope(const QByteArray &reply) const;
};
