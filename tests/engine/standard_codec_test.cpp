/*
 * Checks the standard message and method codecs from both sides: values they must carry unchanged
 * and byte strings they must refuse. Values go through encode, decode and encode again, while
 * hand-written or shortened messages go straight to decode and have to yield an empty optional.
 * The method codec tests build on the same values, adding a call's name and arguments or a reply's
 * envelope. The `_data` slots supply the rows for the slot of the same name, and the small
 * builders at the top keep nested values readable.
 */
#include "support/test_registry.h"

#include "engine/standard_codec.h"
#include "support/test_metatypes.h"

#include <QTest>

#include <limits>

namespace {

// Reads up to the terminating zero, so a text with an embedded U+0000 would be cut there.
QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// Takes pairs rather than a keyed container, so a test can write entries in a chosen order and
// repeat a key.
EncodableValue mapOf(std::initializer_list<std::pair<EncodableValue, EncodableValue>> entries)
{
    return EncodableValue(EncodableMap(entries));
}

EncodableValue listOf(std::initializer_list<EncodableValue> items)
{
    return EncodableValue(EncodableList(items));
}

// A message that exercises every type, alignment after odd offsets and nesting.
EncodableValue richValue()
{
    // The keys are deliberately mixed: text, a number, a list and a boolean. 1 << 40 does not fit
    // in 32 bits, and the last character needs a surrogate pair in UTF-16 and four bytes in UTF-8.
    // The explicit length on the byte array keeps its leading zero, which would otherwise end the
    // C string at once.
    return mapOf({
        {text(u"z"), qint32(1)},
        {text(u"a"), 2.0},
        {qint32(7), listOf({text(u"x"), 1.5, QByteArray("\x00\x01", 2), EncodableValue()})},
        {listOf({true, qint64(1) << 40}), mapOf({{false, text(u"Ünïcødé 𝄞")}})},
    });
}

} // namespace

class StandardCodecTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void malformedMessageRejected_data();
    void malformedMessageRejected();
    void everyTruncationRejected();
    void methodCallRoundTrip();
    void envelopes_data();
    void envelopes();
};

void StandardCodecTest::roundTrip_data()
{
    QTest::addColumn<EncodableValue>("value");

    QTest::newRow("null") << EncodableValue();
    QTest::newRow("true") << EncodableValue(true);
    QTest::newRow("false") << EncodableValue(false);
    QTest::newRow("int32 zero") << EncodableValue(qint32(0));
    QTest::newRow("int32 min") << EncodableValue(std::numeric_limits<qint32>::min());
    QTest::newRow("int32 max") << EncodableValue(std::numeric_limits<qint32>::max());
    // If 5 came back as an int32, the encoding of the decoded value would differ from the first
    // one, so the width is checked along with the number.
    QTest::newRow("small int64 stays int64") << EncodableValue(qint64(5));
    QTest::newRow("int64 min") << EncodableValue(std::numeric_limits<qint64>::min());
    QTest::newRow("int64 max") << EncodableValue(std::numeric_limits<qint64>::max());
    QTest::newRow("whole double stays double") << EncodableValue(24.0);
    QTest::newRow("double fraction") << EncodableValue(-0.1);
    // The smallest positive double survives only if all its bits are carried; any rounding or
    // flush to zero loses it.
    QTest::newRow("double tiny") << EncodableValue(std::numeric_limits<double>::denorm_min());
    QTest::newRow("double infinity") << EncodableValue(std::numeric_limits<double>::infinity());
    // QString treats a null string and an empty one as equal, so either may come back here.
    QTest::newRow("empty text") << EncodableValue(QString());
    QTest::newRow("unicode text") << EncodableValue(text(u"Karachi — 12:00 ✓ 𝄞"));
    // These four lengths sit on both sides of the size field's steps: 253 is the last that fits in
    // one byte, 254 the first in the two-byte form, 65535 the last there and 65536 the first
    // beyond it.
    QTest::newRow("text 253 bytes") << EncodableValue(QString(253, u'a'));
    QTest::newRow("text 254 bytes") << EncodableValue(QString(254, u'b'));
    QTest::newRow("text 65535 bytes") << EncodableValue(QString(65535, u'c'));
    QTest::newRow("text 65536 bytes") << EncodableValue(QString(65536, u'd'));
    QTest::newRow("empty bytes") << EncodableValue(QByteArray());
    QTest::newRow("binary bytes") << EncodableValue(QByteArray("\x00\xff\x07\x00", 4));
    QTest::newRow("empty list") << EncodableValue(EncodableList());
    // Doubles are aligned to 8 bytes from the start of the message. With one-byte tags and sizes,
    // the three values here start at offsets 8, 24 and 40, after 0, 6 and 4 bytes of padding.
    QTest::newRow("doubles after odd offsets")
        << listOf({text(u"abc"), 1.25, true, 2.5, QByteArray("x"), -3.75});
    QTest::newRow("empty map") << EncodableValue(EncodableMap());
    QTest::newRow("map keeps insertion order")
        << mapOf({{text(u"z"), qint32(1)}, {text(u"a"), 2.0}, {text(u"m"), EncodableValue()}});
    QTest::newRow("nested ordered maps with non-text keys") << richValue();
    // Both entries under the key 1 have to come back, in this order.
    QTest::newRow("map with duplicate keys kept as sent")
        << mapOf({{qint32(1), text(u"first")}, {qint32(1), text(u"second")}});
    // 300 items take the count past one byte, so lists are tried with the two-byte size too. The
    // parentheses select the count-and-value constructor.
    QTest::newRow("long list") << EncodableValue(EncodableList(300, EncodableValue(qint32(9))));
}

void StandardCodecTest::roundTrip()
{
    QFETCH(EncodableValue, value);
    const auto &codec = StandardMessageCodec::instance();
    const QByteArray encoded = codec.encode(value);
    const auto decoded = codec.decode(encoded);
    // Has to come before the dereference below: a failed QVERIFY leaves the function, so an empty
    // optional is not read.
    QVERIFY(decoded.has_value());
    QVERIFY2(*decoded == value, qPrintable(debugText(*decoded) + u" != " + debugText(value)));
    // The same value, wherever it sits in the buffer, decodes the same.
    QCOMPARE(codec.encode(*decoded), encoded);
}

// Explicit lengths are needed because many of these messages contain zero bytes, where a plain C
// string would end.
void StandardCodecTest::malformedMessageRejected_data()
{
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown type byte") << QByteArray("\x05", 1);
    QTest::newRow("int32 cut short") << QByteArray("\x03\x01\x00", 3);
    QTest::newRow("int64 cut short") << QByteArray("\x04\x01\x00\x00\x00\x00\x00\x00", 8);
    // The tag is followed by seven bytes of padding up to offset 8, where the message ends before
    // the value.
    QTest::newRow("double without its bytes") << QByteArray("\x06\x00\x00\x00\x00\x00\x00\x00", 8);
    // Claims five bytes and has three. The literal is split because a, b and c are hex digits and
    // would be swallowed by the escape before them.
    QTest::newRow("text longer than the message") << QByteArray("\x07\x05"
                                                                "abc",
                                                                5);
    // 0xc3 opens a two-byte sequence, but 0x28 is no continuation byte.
    QTest::newRow("text with invalid UTF-8") << QByteArray("\x07\x02\xc3\x28", 4);
    QTest::newRow("two-byte size cut short") << QByteArray("\x07\xfe\x01", 3);
    // The count claims over four billion items with a single byte left, so it must be weighed
    // against the remaining bytes before room is reserved for it.
    QTest::newRow("huge list count") << QByteArray("\x0c\xff\xff\xff\xff\xff\x00", 7);
    QTest::newRow("huge map count") << QByteArray("\x0d\xff\xff\xff\xff\x7f\x00\x00", 8);
    QTest::newRow("map missing its last value") << QByteArray("\x0d\x01\x00", 3);
    // The first byte is already a complete null; the second must make the whole message invalid.
    QTest::newRow("trailing bytes") << QByteArray("\x00\x00", 2);
    // 100000 lists, each holding the next, around one null. The message is well formed, so it
    // takes a limit on depth to refuse it.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep.append("\x0c\x01", 2);
    deep.append('\0');
    QTest::newRow("nesting deep enough to exhaust the stack") << deep;
}

void StandardCodecTest::malformedMessageRejected()
{
    QFETCH(QByteArray, message);
    QVERIFY(!StandardMessageCodec::instance().decode(message).has_value());
}

// Tries each length from 0 up to one byte short of the whole, so cuts fall inside tags, sizes,
// padding and values alike. The failing length is printed.
void StandardCodecTest::everyTruncationRejected()
{
    const auto &codec = StandardMessageCodec::instance();
    const QByteArray encoded = codec.encode(richValue());
    for (qsizetype length = 0; length < encoded.size(); ++length)
        QVERIFY2(!codec.decode(encoded.left(length)).has_value(), qPrintable(QString::number(length)));
}

void StandardCodecTest::methodCallRoundTrip()
{
    const auto &codec = StandardMethodCodec::instance();
    const MethodCall call{QStringLiteral("openInstaller"), richValue()};
    const auto decoded = codec.decodeMethodCall(codec.encodeMethodCall(call));
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->method, call.method);
    QVERIFY(decoded->arguments == call.arguments);

    // The method name must be text, and nothing may follow the arguments.
    const auto &messages = StandardMessageCodec::instance();
    // Two encoded values in a row have the layout of a call, so the integer in the place of the
    // name is the one thing wrong here.
    QVERIFY(!codec.decodeMethodCall(messages.encode(EncodableValue(qint32(1))) + messages.encode({}))
                 .has_value());
    // The added zero byte would itself decode as a null value, so the decoder has to notice that
    // input is left over.
    QVERIFY(!codec.decodeMethodCall(codec.encodeMethodCall(call) + '\0').has_value());
    QVERIFY(!codec.decodeMethodCall(QByteArray()).has_value());
}

// Each row lists every field of the expected response, so a field that does not belong to the kind
// must stay empty or null.
void StandardCodecTest::envelopes_data()
{
    const auto &codec = StandardMethodCodec::instance();
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<MethodResponse::Kind>("kind");
    QTest::addColumn<EncodableValue>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<EncodableValue>("details");

    QTest::newRow("success without value") << codec.encodeSuccessEnvelope() << MethodResponse::Kind::Success
                                           << EncodableValue() << QString() << QString() << EncodableValue();
    QTest::newRow("success with value")
        << codec.encodeSuccessEnvelope(richValue()) << MethodResponse::Kind::Success << richValue() << QString()
        << QString() << EncodableValue();
    QTest::newRow("error without details")
        << codec.encodeErrorEnvelope(QStringLiteral("invalid_arguments"),
                                     QStringLiteral("A non-empty title is required."))
        << MethodResponse::Kind::Error << EncodableValue() << QStringLiteral("invalid_arguments")
        << QStringLiteral("A non-empty title is required.") << EncodableValue();
    QTest::newRow("error with details")
        << codec.encodeErrorEnvelope(QStringLiteral("x"), QString(), richValue()) << MethodResponse::Kind::Error
        << EncodableValue() << QStringLiteral("x") << QString() << richValue();
    // No bytes at all is a meaningful answer of its own, kept apart from the damaged replies
    // below.
    QTest::newRow("empty reply is not implemented")
        << QByteArray() << MethodResponse::Kind::NotImplemented << EncodableValue() << QString() << QString()
        << EncodableValue();
    QTest::newRow("unknown envelope") << QByteArray("\x02\x00", 2) << MethodResponse::Kind::InvalidReply
                                      << EncodableValue() << QString() << QString() << EncodableValue();
    QTest::newRow("success cut short") << QByteArray("\x00", 1) << MethodResponse::Kind::InvalidReply
                                       << EncodableValue() << QString() << QString() << EncodableValue();
    QTest::newRow("error code not text")
        << QByteArray("\x01\x00\x00\x00", 4) << MethodResponse::Kind::InvalidReply << EncodableValue()
        << QString() << QString() << EncodableValue();
    // Code and message are complete, but details must be present even when they are null.
    QTest::newRow("error envelope missing its details")
        << QByteArray("\x01\x07\x01x\x07\x01y", 7) << MethodResponse::Kind::InvalidReply << EncodableValue()
        << QString() << QString() << EncodableValue();
    // The explicit QByteArray turns the result of `+` into the column's type even where Qt's
    // string builder makes it a temporary expression.
    QTest::newRow("trailing bytes after success")
        << QByteArray(codec.encodeSuccessEnvelope(true) + '\0') << MethodResponse::Kind::InvalidReply << EncodableValue()
        << QString() << QString() << EncodableValue();
}

void StandardCodecTest::envelopes()
{
    QFETCH(QByteArray, reply);
    QFETCH(MethodResponse::Kind, kind);
    QFETCH(EncodableValue, value);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(EncodableValue, details);

    const MethodResponse response = StandardMethodCodec::instance().decodeEnvelope(reply);
    QCOMPARE(response.kind, kind);
    QVERIFY2(response.value == value, qPrintable(debugText(response.value)));
    QCOMPARE(response.errorCode, code);
    QCOMPARE(response.errorMessage, message);
    QVERIFY2(response.errorDetails == details, qPrintable(debugText(response.errorDetails)));
}

// The class has Q_OBJECT inside a .cpp file, so its moc output is included below, after the
// definition.
KORVELIN_TEST(StandardCodecTest)
#include "standard_codec_test.moc"
