/*
 * Feeds hand-written buffers straight to the server's static request parser, with no socket
 * involved. Each row gives the bytes received so far and the expected verdict: parsed, incomplete
 * or malformed. For a parsed request the body and the number of bytes taken are compared as well.
 */
#include "support/test_registry.h"

#include "loopback_http/loopback_http_server.h"

#include <QTest>

using Result = LoopbackHttpServer::ParseResult;

// The loopback server's request framing, byte by byte: how much of a connection's buffer one
// request takes, including sizes that a sum with the buffer position would overflow.
class LoopbackRequestParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framing_data();
    void framing();
};

void LoopbackRequestParserTest::framing_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("consumed");

    const QByteArray head = "POST /a HTTP/1.1\r\nContent-Length: ";
    // The head with its blank line is 39 bytes and the body 3, so 42 are taken and the "GET" of
    // the next request stays in the buffer.
    QTest::newRow("length, complete") << head + "3\r\n\r\nabcGET" << int(Result::Parsed) << QByteArray("abc") << 42;
    QTest::newRow("length, body still arriving") << head + "5\r\n\r\nabc" << int(Result::Incomplete) << QByteArray() << 0;
    QTest::newRow("length at the top of the range")
        << head + "9223372036854775807\r\n\r\nabc" << int(Result::Incomplete) << QByteArray() << 0;
    QTest::newRow("negative length") << head + "-1\r\n\r\n"
                                     << int(Result::Malformed) << QByteArray() << 0;

    const QByteArray chunked = "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 48 bytes of head and 13 of chunk framing and data make 61.
    QTest::newRow("chunks, complete") << chunked + "3\r\nabc\r\n0\r\n\r\n"
                                      << int(Result::Parsed)
                                      << QByteArray("abc") << 61;
    QTest::newRow("chunk still arriving") << chunked + "5\r\nabc" << int(Result::Incomplete) << QByteArray() << 0;
    QTest::newRow("chunk size at the top of the range")
        << chunked + "7fffffffffffffff\r\nabc" << int(Result::Incomplete) << QByteArray() << 0;
    // This size still fits in 64 bits, but adding 2 for the CRLF after the chunk would overflow.
    QTest::newRow("chunk size one below the top")
        << chunked + "7ffffffffffffffe\r\nabc" << int(Result::Incomplete) << QByteArray() << 0;
}

void LoopbackRequestParserTest::framing()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, result);
    QFETCH(QByteArray, body);
    QFETCH(int, consumed);
    LoopbackHttpServer::RecordedRequest request;
    qsizetype taken = 0;
    bool expectContinue = false;
    QCOMPARE(int(LoopbackHttpServer::parseRequest(buffer, &request, &taken, &expectContinue)), result);
    // Other verdicts leave body and consumed unchecked; their values in those rows are fillers.
    if (result == int(Result::Parsed)) {
        QCOMPARE(request.body, body);
        QCOMPARE(taken, qsizetype(consumed));
    }
}

KORVELIN_TEST(LoopbackRequestParserTest)
#include "loopback_request_parser_test.moc"
