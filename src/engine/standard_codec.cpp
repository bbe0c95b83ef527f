/*
 * Turns EncodableValue trees into bytes and back, and frames method calls and replies in the same
 * format. Writing recurses through writeValue, which appends to a buffer the caller owns; reading
 * recurses through Reader, which moves a position it holds by reference. Double padding is counted
 * from the start of the buffer, so values that share a message must be written to and read from
 * one buffer, in the same order. Malformed input travels up as nullopt, and the whole-message
 * decoders also refuse leftover bytes before handing out a result.
 */
#include "standard_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace {

// These numbers are the wire format shared by writeValue and Reader::value, so renumbering one
// breaks messages exchanged with any peer that keeps the old number. Values without an entry here,
// such as 5 or 9, make the reader fail.
enum TypeByte : quint8 {
    NullTag = 0,
    TrueTag = 1,
    FalseTag = 2,
    Int32Tag = 3,
    Int64Tag = 4,
    DoubleTag = 6,
    StringTag = 7,
    BytesTag = 8,
    ListTag = 12,
    MapTag = 13,
};

// First byte of a non-empty reply; it decides how many values follow, one for success and three
// for an error.
enum EnvelopeByte : quint8 {
    SuccessEnvelope = 0,
    ErrorEnvelope = 1,
};

// Deep enough for any real message, shallow enough that hostile nesting cannot
// exhaust the stack of the recursive reader.
constexpr int maxNestingDepth = 256;

template<typename T>
void appendLittleEndian(QByteArray &buffer, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    buffer.append(bytes, sizeof(T));
}

// 254 and 255 are markers, so a size fits in the single byte up to 253. In hex, 253 gives FD, 254
// gives FE FE 00, and 65536 gives FF 00 00 01 00.
void writeSize(QByteArray &buffer, qsizetype size)
{
    if (size < 254) {
        buffer.append(char(size));
    } else if (size <= 0xffff) {
        buffer.append(char(254));
        appendLittleEndian<quint16>(buffer, quint16(size));
    } else {
        buffer.append(char(255));
        appendLittleEndian<quint32>(buffer, quint32(size));
    }
}

// Pads with zeros until the next byte falls on a multiple of the alignment, counted from the start
// of the buffer. With one byte written and an alignment of 8, seven zeros follow and the next
// write lands at offset 8.
void writeAlignment(QByteArray &buffer, int alignment)
{
    while (buffer.size() % alignment != 0)
        buffer.append('\0');
}

// Bounds-checked cursor over a message. It keeps references to both the buffer and the position,
// so both must outlive it. A failed read may leave the position partway through a value, which is
// why readValue gives it a private copy.
class Reader
{
public:
    Reader(const QByteArray &buffer, qsizetype &position)
        : m_buffer(buffer), m_position(position) { }

    // Stays at zero or above because readValue checks the starting position and each read tests
    // the remaining length before advancing.
    qsizetype remaining() const { return m_buffer.size() - m_position; }

    std::optional<quint8> byte()
    {
        if (remaining() < 1)
            return std::nullopt;
        return quint8(m_buffer.at(m_position++));
    }

    template<typename T>
    std::optional<T> littleEndian()
    {
        // The cast keeps the comparison signed; sizeof alone would pull the other side into
        // unsigned arithmetic.
        if (remaining() < qsizetype(sizeof(T)))
            return std::nullopt;
        const T value = qFromLittleEndian<T>(m_buffer.constData() + m_position);
        m_position += sizeof(T);
        return value;
    }

    std::optional<QByteArray> bytes(qsizetype count)
    {
        // Comparing with what remains, instead of adding count to the position, leaves no sum that
        // could overflow.
        if (count < 0 || remaining() < count)
            return std::nullopt;
        QByteArray out = m_buffer.mid(m_position, count);
        m_position += count;
        return out;
    }

    bool align(int alignment)
    {
        // The outer modulo turns a full step into no padding: position 9 gives 8 - 1 = 7 and moves
        // to 16, while position 16 gives 8 - 0 = 8, reduced to 0. The skipped bytes are not
        // inspected.
        const qsizetype padding = (alignment - m_position % alignment) % alignment;
        if (remaining() < padding)
            return false;
        m_position += padding;
        return true;
    }

    // Inverse of writeSize: the bytes FE 2C 01 give 300. A longer form holding a small number is
    // accepted too.
    std::optional<qsizetype> size()
    {
        const auto first = byte();
        if (!first)
            return std::nullopt;
        if (*first < 254)
            return qsizetype(*first);
        if (*first == 254) {
            const auto v = littleEndian<quint16>();
            return v ? std::optional<qsizetype>(*v) : std::nullopt;
        }
        const auto v = littleEndian<quint32>();
        return v ? std::optional<qsizetype>(qsizetype(*v)) : std::nullopt;
    }

    // Reads a tag, then its payload, calling itself for the members of lists and maps. Depth
    // counts the containers around the value: the root is 0, a value inside 256 nested lists is
    // still read, and one level deeper fails. A failure in any member discards the containers
    // built so far.
    std::optional<EncodableValue> value(int depth)
    {
        if (depth > maxNestingDepth)
            return std::nullopt;
        const auto tag = byte();
        if (!tag)
            return std::nullopt;
        switch (*tag) {
        case NullTag:
            return EncodableValue();
        case TrueTag:
            return EncodableValue(true);
        case FalseTag:
            return EncodableValue(false);
        case Int32Tag: {
            const auto v = littleEndian<qint32>();
            return v ? std::optional<EncodableValue>(EncodableValue(*v)) : std::nullopt;
        }
        case Int64Tag: {
            const auto v = littleEndian<qint64>();
            return v ? std::optional<EncodableValue>(EncodableValue(*v)) : std::nullopt;
        }
        case DoubleTag: {
            // The padding sits between the tag and the number, matching the order in writeValue.
            if (!align(8))
                return std::nullopt;
            const auto bits = littleEndian<quint64>();
            if (!bits)
                return std::nullopt;
            // Byte order is settled on the integer first; memcpy then moves the bit pattern into
            // the double without a numeric conversion.
            double d;
            std::memcpy(&d, &*bits, sizeof d);
            return EncodableValue(d);
        }
        case StringTag: {
            const auto n = size();
            const auto raw = n ? bytes(*n) : std::nullopt;
            if (!raw)
                return std::nullopt;
            // Stateless makes a sequence cut off at the end count as an error instead of being
            // held back for a next chunk.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            // The explicit QString matters: decode returns a proxy that converts on assignment, so
            // hasError has a meaningful answer only after this line.
            QString text = decoder.decode(*raw);
            if (decoder.hasError())
                return std::nullopt;
            return EncodableValue(text);
        }
        case BytesTag: {
            const auto n = size();
            const auto raw = n ? bytes(*n) : std::nullopt;
            return raw ? std::optional<EncodableValue>(EncodableValue(*raw)) : std::nullopt;
        }
        case ListTag: {
            const auto n = size();
            // Every element takes at least one byte: a larger count is a lie, and
            // reserving for it would let a few bytes allocate gigabytes.
            if (!n || *n > remaining())
                return std::nullopt;
            EncodableList list;
            list.reserve(size_t(*n));
            for (qsizetype i = 0; i < *n; ++i) {
                auto item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                list.push_back(std::move(*item));
            }
            return EncodableValue(std::move(list));
        }
        case MapTag: {
            const auto n = size();
            // An entry needs at least two bytes, a tag for the key and one for the value, so 10
            // remaining bytes allow at most 5 entries.
            if (!n || *n > remaining() / 2)
                return std::nullopt;
            EncodableMap map;
            map.reserve(size_t(*n));
            for (qsizetype i = 0; i < *n; ++i) {
                auto key = value(depth + 1);
                if (!key)
                    return std::nullopt;
                auto item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                // Entries are appended in message order and keys may be of any type; callers that
                // need text keys check that themselves, as isTextKeyedMap does.
                map.emplace_back(std::move(*key), std::move(*item));
            }
            return EncodableValue(std::move(map));
        }
        default:
            // An unknown tag says nothing about its payload's length, so there is no way to skip
            // it and carry on.
            return std::nullopt;
        }
    }

private:
    const QByteArray &m_buffer;
    qsizetype &m_position;
};

} // namespace

const StandardMessageCodec &StandardMessageCodec::instance()
{
    static const StandardMessageCodec codec;
    return codec;
}

QByteArray StandardMessageCodec::encode(const EncodableValue &value) const
{
    QByteArray buffer;
    writeValue(buffer, value);
    return buffer;
}

// Requires exactly one value: the single byte 00 decodes to null, while 00 00 fails on the
// leftover byte and an empty message fails for want of a tag.
std::optional<EncodableValue> StandardMessageCodec::decode(const QByteArray &message) const
{
    qsizetype position = 0;
    auto value = readValue(message, position);
    if (!value || position != message.size())
        return std::nullopt;
    return value;
}

// Appends to whatever the buffer already holds, recursing for members. A list of true and the
// 32-bit integer 5 becomes 0C 02 01 03 05 00 00 00 in hex: tag, count, then each member with its
// own tag.
void StandardMessageCodec::writeValue(QByteArray &buffer, const EncodableValue &value) const
{
    using Type = EncodableValue::Type;
    switch (value.type()) {
    case Type::Null:
        buffer.append(char(NullTag));
        break;
    case Type::Bool:
        buffer.append(char(value.toBool() ? TrueTag : FalseTag));
        break;
    case Type::Int32:
        buffer.append(char(Int32Tag));
        appendLittleEndian<qint32>(buffer, value.toInt32());
        break;
    case Type::Int64:
        buffer.append(char(Int64Tag));
        appendLittleEndian<qint64>(buffer, value.toInt64());
        break;
    case Type::Double: {
        buffer.append(char(DoubleTag));
        writeAlignment(buffer, 8);
        const double d = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        appendLittleEndian<quint64>(buffer, bits);
        break;
    }
    case Type::String: {
        buffer.append(char(StringTag));
        // Converted before the size is written because the prefix counts UTF-8 bytes, not
        // characters: a lone "é" gets the prefix 2.
        const QByteArray utf8 = value.toString().toUtf8();
        writeSize(buffer, utf8.size());
        buffer.append(utf8);
        break;
    }
    case Type::Bytes: {
        buffer.append(char(BytesTag));
        const QByteArray bytes = value.toBytes();
        writeSize(buffer, bytes.size());
        buffer.append(bytes);
        break;
    }
    case Type::List:
        buffer.append(char(ListTag));
        writeSize(buffer, qsizetype(value.toList().size()));
        for (const auto &item : value.toList())
            writeValue(buffer, item);
        break;
    case Type::Map:
        buffer.append(char(MapTag));
        // The count is of pairs, so the reader takes two values for each unit.
        writeSize(buffer, qsizetype(value.toMap().size()));
        for (const auto &[key, item] : value.toMap()) {
            writeValue(buffer, key);
            writeValue(buffer, item);
        }
        break;
    }
}

std::optional<EncodableValue> StandardMessageCodec::readValue(const QByteArray &buffer,
                                                              qsizetype &position) const
{
    // A position equal to the buffer size passes here and then fails in Reader when no tag byte is
    // left.
    if (position < 0 || position > buffer.size())
        return std::nullopt;
    // Reader advances this copy even when it fails later, so the caller's position moves only
    // after a complete value.
    qsizetype cursor = position;
    Reader reader(buffer, cursor);
    auto value = reader.value(0);
    if (value)
        position = cursor;
    return value;
}

MethodResponse MethodResponse::success(EncodableValue value)
{
    MethodResponse response;
    response.kind = Kind::Success;
    response.value = std::move(value);
    return response;
}

MethodResponse MethodResponse::error(QString code, QString message, EncodableValue details)
{
    MethodResponse response;
    response.kind = Kind::Error;
    response.errorCode = std::move(code);
    response.errorMessage = std::move(message);
    response.errorDetails = std::move(details);
    return response;
}

MethodResponse MethodResponse::notImplemented()
{
    // Relies on the default of kind in the struct being NotImplemented; changing that default
    // changes this result.
    return MethodResponse();
}

MethodResponse MethodResponse::invalidReply()
{
    MethodResponse response;
    response.kind = Kind::InvalidReply;
    return response;
}

const StandardMethodCodec &StandardMethodCodec::instance()
{
    static const StandardMethodCodec codec;
    return codec;
}

// Both values go into one buffer so that padding accounts for the name. With the method "a" (07 01
// 61) and a double as argument, the tag lands at offset 3, four zeros follow, and the number
// starts at 8.
QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call) const
{
    const auto &codec = StandardMessageCodec::instance();
    QByteArray buffer;
    codec.writeValue(buffer, EncodableValue(call.method));
    codec.writeValue(buffer, call.arguments);
    return buffer;
}

// The position carries over from the name to the arguments. Arguments must be present even when
// there are none to pass: null still takes its one tag byte.
std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray &message) const
{
    const auto &codec = StandardMessageCodec::instance();
    qsizetype position = 0;
    const auto method = codec.readValue(message, position);
    if (!method || !method->isString())
        return std::nullopt;
    auto arguments = codec.readValue(message, position);
    if (!arguments || position != message.size())
        return std::nullopt;
    return MethodCall{method->toString(), std::move(*arguments)};
}

// The envelope byte counts towards alignment, so a double's tag at offset 1 is followed by six
// zeros. A null value still yields two bytes, which keeps it distinct from the empty "not
// implemented" reply.
QByteArray StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &value) const
{
    QByteArray buffer;
    buffer.append(char(SuccessEnvelope));
    StandardMessageCodec::instance().writeValue(buffer, value);
    return buffer;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                    const EncodableValue &details) const
{
    const auto &codec = StandardMessageCodec::instance();
    QByteArray buffer;
    buffer.append(char(ErrorEnvelope));
    codec.writeValue(buffer, EncodableValue(code));
    codec.writeValue(buffer, EncodableValue(message));
    // Written even when null, since decodeEnvelope expects three values after the envelope byte.
    codec.writeValue(buffer, details);
    return buffer;
}

MethodResponse StandardMethodCodec::decodeEnvelope(const QByteArray &reply) const
{
    if (reply.isEmpty())
        return MethodResponse::notImplemented();
    const auto &codec = StandardMessageCodec::instance();
    // Starts past the envelope byte but keeps passing the whole reply; cutting that byte off would
    // shift the offsets and misplace the padding before doubles.
    qsizetype position = 1;
    switch (quint8(reply.at(0))) {
    case SuccessEnvelope: {
        auto value = codec.readValue(reply, position);
        if (!value || position != reply.size())
            return MethodResponse::invalidReply();
        return MethodResponse::success(std::move(*value));
    }
    case ErrorEnvelope: {
        const auto code = codec.readValue(reply, position);
        if (!code || !code->isString())
            return MethodResponse::invalidReply();
        const auto message = codec.readValue(reply, position);
        // The message may be null, unlike the code, which has to be a text.
        if (!message || !(message->isString() || message->isNull()))
            return MethodResponse::invalidReply();
        auto details = codec.readValue(reply, position);
        if (!details || position != reply.size())
            return MethodResponse::invalidReply();
        return MethodResponse::error(code->toString(), message->toString(), std::move(*details));
    }
    default:
        return MethodResponse::invalidReply();
    }
}
