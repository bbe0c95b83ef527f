/*
 * Exercises a scripted HTTP server over real sockets. A test registers answers on a FakeBackend,
 * sends requests with QNetworkAccessManager and compares both sides: the Answer the client
 * received and the request the server recorded. finish() joins the two by waiting for the reply
 * and copying out its result, so tests work with plain values and must not touch the reply
 * afterwards. The last test also writes raw bytes to a QTcpSocket, since pipelining needs exact
 * control over what is sent on one connection.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTcpSocket>
#include <QTest>

namespace {

// A copy of what the tests need from a reply, so it stays valid after the reply is deleted. The
// status stays 0 when no HTTP answer arrived, because an unset attribute converts to 0.
struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray reason;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    qint64 elapsedMs = 0;
};

// Takes over the reply: it waits for the end, copies the result and schedules the deletion. The
// clock starts here and not when the request was created, so the measured time can be slightly
// shorter than the real one.
QCoro::Task<Answer> awaitReply(QNetworkReply *reply)
{
    QElapsedTimer clock;
    clock.start();
    co_await reply;
    Answer a;
    a.error = reply->error();
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    // An aborted reply is already closed, and reading a closed device only produces a warning; the
    // body then stays empty.
    if (reply->isOpen())
        a.body = reply->readAll();
    a.headers = reply->rawHeaderPairs();
    a.elapsedMs = clock.elapsed();
    // Deferred because the reply may still be inside its own signal emission when the coroutine
    // resumes.
    reply->deleteLater();
    co_return a;
}

Answer finish(QNetworkReply *reply)
{
    return runTask(awaitReply(reply));
}

QNetworkRequest request(const QUrl &url)
{
    QNetworkRequest r(url);
    // A test that hangs would be worse than one that fails.
    r.setTransferTimeout(5000);
    return r;
}

// Compares names byte for byte, unlike RecordedRequest::header(), which ignores case. That lets a
// test check the recorded spelling as well as the order. Returns -1 when the name is absent.
qsizetype headerIndex(const FakeBackend::HeaderList &headers, QByteArrayView name)
{
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (headers[i].first == name)
            return i;
    }
    return -1;
}

} // namespace

class FakeBackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routing_data();
    void routing();
    void sequenceAndRecording();
    void multipartUpload();
    void timing();
    void https();
    void keepAliveAndPipelining();
};

void FakeBackendTest::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("escaped slash stays one segment") << QByteArray("GET") << QByteArray("/items/a%2Fb") << 200 << QByteArray("one item");
    // Together with the row above, this shows that matching uses the raw target: "%2F" stays
    // inside one segment, while a real slash makes a different path and gets the default 404.
    QTest::newRow("decoded slash is another path") << QByteArray("GET") << QByteArray("/items/a/b") << 404 << QByteArray(R"({"message":"Not found"})");
    QTest::newRow("path route ignores the query") << QByteArray("GET") << QByteArray("/items/a%2Fb?x=1") << 200 << QByteArray("one item");
    QTest::newRow("exact query wins") << QByteArray("GET") << QByteArray("/search?q=a+b&page=2") << 200 << QByteArray("page two");
    // The same two parameters in another order do not match the exact route, so a query is
    // compared as text and not as a set of parameters.
    QTest::newRow("other query falls back to the path") << QByteArray("GET") << QByteArray("/search?page=2&q=a+b") << 200 << QByteArray("any search");
    QTest::newRow("query-only route needs its query") << QByteArray("GET") << QByteArray("/only?k=v") << 200 << QByteArray("with k");
    QTest::newRow("query-only route, no query") << QByteArray("GET") << QByteArray("/only") << 404 << QByteArray(R"({"message":"Not found"})");
    QTest::newRow("method is part of the route") << QByteArray("DELETE") << QByteArray("/items/a%2Fb") << 404 << QByteArray(R"({"message":"Not found"})");
    QTest::newRow("later registration replaces") << QByteArray("PUT") << QByteArray("/items/a%2Fb") << 204 << QByteArray();
}

// Every row gets the same full set of routes, so a row tests which of the competing routes wins
// and not merely that one exists. PUT is registered twice, and its row expects the 204 of the
// second call.
void FakeBackendTest::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    FakeBackend backend;
    QVERIFY(backend.start());
    backend.on("GET", "/items/a%2Fb", {.body = "one item"});
    backend.on("GET", "/search?q=a+b&page=2", {.body = "page two"});
    backend.on("GET", "/search", {.body = "any search"});
    backend.on("GET", "/only?k=v", {.body = "with k"});
    backend.on("PUT", "/items/a%2Fb", {.status = 500});
    backend.on("PUT", "/items/a%2Fb", {.status = 204});

    QNetworkAccessManager nam;
    const Answer a = finish(nam.sendCustomRequest(request(backend.url(target)), method));
    QCOMPARE(a.status, status);
    QCOMPARE(a.body, body);
    // Unmatched requests are recorded too: the 404 rows also expect one entry here.
    QCOMPARE(backend.requests().size(), 1);
    const FakeBackend::RecordedRequest r = backend.requests().first();
    QCOMPARE(r.method, method);
    QCOMPARE(r.rawTarget, target);
    // Path and query are stored apart and undecoded, so joining them with '?' must give back the
    // target as sent. The two counts below show that a request can be looked up by bare path or by
    // full target.
    QCOMPARE(r.query.isEmpty() ? r.path : QByteArray(r.path + '?' + r.query), target);
    QCOMPARE(backend.count(method, r.path), 1);
    QCOMPARE(backend.count(method, target), 1);
}

void FakeBackendTest::sequenceAndRecording()
{
    FakeBackend backend;
    QVERIFY(backend.start());
    // The last answer of a sequence repeats: three POSTs get 201, 409 and 409. The first reply
    // sets no reason and is sent with the standard "Created", while the second brings its own
    // text.
    backend.onSequence("POST", "/api/v1/orders",
                       {FakeBackend::json(201, R"({"id":"o1"})"),
                        {.status = 409, .headers = {{"X-Reason", "duplicate"}}, .body = "taken", .reason = "Already There"}});
    int handled = 0;
    backend.onRequest("GET", "/echo", [&](const FakeBackend::RecordedRequest &r) {
        ++handled;
        return FakeBackend::Reply{.body = r.header("x-alpha") + "|" + r.query};
    });

    QNetworkAccessManager nam;
    QNetworkRequest post = request(backend.url("/api/v1/orders"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    post.setRawHeader("X-Zulu", "1");
    post.setRawHeader("x-alpha", "2");
    post.setRawHeader("X-Mid", "3");

    const Answer first = finish(nam.post(post, QByteArray(R"({"z":1,"a":2.0})")));
    QCOMPARE(first.status, 201);
    QCOMPARE(first.reason, QByteArray("Created"));
    QCOMPARE(first.body, QByteArray(R"({"id":"o1"})"));
    for (int i = 0; i < 2; ++i) {
        const Answer later = finish(nam.post(post, QByteArray("{}")));
        QCOMPARE(later.status, 409);
        QCOMPARE(later.reason, QByteArray("Already There"));
        QCOMPARE(later.body, QByteArray("taken"));
        QVERIFY(later.headers.contains(QNetworkReply::RawHeaderPair("X-Reason", "duplicate")));
    }

    const Answer echo = finish(nam.get(request(backend.url("/echo?x=%20y"))));
    // This GET is a fresh request without x-alpha, so the part before '|' is empty. The query
    // reaches the handler still escaped, as "%20y" and not as a space.
    QCOMPARE(echo.body, QByteArray("|x=%20y"));
    QCOMPARE(handled, 1);

    const QList<FakeBackend::RecordedRequest> all = backend.requests();
    QCOMPARE(all.size(), 4);
    QCOMPARE(backend.count("POST", "/api/v1/orders"), 3);
    QCOMPARE(backend.count("GET", "/echo"), 1);
    const FakeBackend::RecordedRequest &r = all.first();
    QCOMPARE(r.body, QByteArray(R"({"z":1,"a":2.0})")); // byte for byte
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    QCOMPARE(r.header("X-ALPHA"), QByteArray("2"));
    const qsizetype zulu = headerIndex(r.headers, "X-Zulu");
    const qsizetype alpha = headerIndex(r.headers, "x-alpha"); // original case kept
    const qsizetype mid = headerIndex(r.headers, "X-Mid");
    // Checking that the first index is not -1 is enough: the strict order below then forces the
    // other two to be found as well.
    QVERIFY(zulu >= 0);
    QVERIFY(zulu < alpha);
    QVERIFY(alpha < mid);

    // Counts come from the same record, so clearing it also resets them.
    backend.clearRequests();
    QCOMPARE(backend.requests().size(), 0);
    QCOMPARE(backend.count("POST", "/api/v1/orders"), 0);
}

void FakeBackendTest::multipartUpload()
{
    FakeBackend backend;
    QVERIFY(backend.start());
    backend.on("POST", "/upload", FakeBackend::json(200, "[]"));

    // Binary content holding CRLFs and a dash run, so a careless split on boundaries shows.
    QByteArray image;
    for (int i = 0; i < 256; ++i)
        image.append(char(i));
    // The image is now 274 bytes: all 256 byte values, including NUL, and 18 bytes that look like
    // a part delimiter. The upload must come back unchanged, so parts may be split at the real
    // boundary only.
    image += "\r\n--\r\n--boundary\r\n";

    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart note;
    note.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray(R"(form-data; name="note")"));
    note.setBody("hello; \"world\"");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray(R"(form-data; name="file"; filename="photo one.png")"));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("image/png"));
    file.setBody(image);
    multi->append(note);
    multi->append(file);

    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.post(request(backend.url("/upload")), multi);
    // The upload reads from the multipart object while it is being sent, so it must live as long
    // as the reply. As a child it is deleted together with it.
    multi->setParent(reply);
    const Answer a = finish(reply);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, QByteArray("[]"));

    QCOMPARE(backend.requests().size(), 1);
    const FakeBackend::RecordedRequest r = backend.requests().first();
    QVERIFY(r.header("Content-Type").startsWith("multipart/form-data"));
    QCOMPARE(r.parts.size(), 2);
    QCOMPARE(r.parts[0].name, QByteArray("note"));
    QCOMPARE(r.parts[0].fileName, QByteArray());
    QCOMPARE(r.parts[0].body, QByteArray("hello; \"world\""));
    QCOMPARE(r.parts[1].name, QByteArray("file"));
    QCOMPARE(r.parts[1].fileName, QByteArray("photo one.png"));
    QCOMPARE(r.parts[1].contentType, QByteArray("image/png"));
    QCOMPARE(r.parts[1].body, image);
}

void FakeBackendTest::timing()
{
    FakeBackend backend;
    QVERIFY(backend.start());
    backend.on("GET", "/slow", {.body = "late", .delayMs = 300});
    backend.on("GET", "/stall", {.body = "never", .stall = true});
    backend.on("GET", "/cut", FakeBackend::Reply{.body = QByteArray(4000, 'x'), .closeMidway = true});

    QNetworkAccessManager nam;

    const Answer slow = finish(nam.get(request(backend.url("/slow"))));
    QCOMPARE(slow.error, QNetworkReply::NoError);
    QCOMPARE(slow.body, QByteArray("late"));
    // The limit is 10 ms below the scripted 300 because the clock starts after the request was
    // issued and timers may fire a little early.
    QVERIFY2(slow.elapsedMs >= 290, qPrintable(QString::number(slow.elapsedMs)));

    // A stalled answer never comes: the client gives up on its own, and the request was seen.
    QNetworkReply *stalled = nam.get(request(backend.url("/stall")));
    // The reply is the context object, so the timer cannot call abort() on a deleted reply. It
    // fires well before the 5000 ms transfer timeout, which would also end in a cancelled reply.
    QTimer::singleShot(400, stalled, &QNetworkReply::abort);
    const Answer stall = finish(stalled);
    QCOMPARE(stall.error, QNetworkReply::OperationCanceledError);
    QVERIFY(stall.body.isEmpty());
    QVERIFY(stall.elapsedMs >= 390);
    QCOMPARE(backend.count("GET", "/stall"), 1);

    const Answer cut = finish(nam.get(request(backend.url("/cut"))));
    // The connection drops before the 4000 bytes are complete, so the client must report an error
    // and not pass off a short body as a whole one.
    QCOMPARE(cut.error, QNetworkReply::RemoteHostClosedError);
    QVERIFY(cut.body.size() < 4000);

    // The server is still fine after all that.
    const Answer again = finish(nam.get(request(backend.url("/slow"))));
    QCOMPARE(again.body, QByteArray("late"));
    QCOMPARE(backend.requests().size(), 4);
}

void FakeBackendTest::https()
{
    FakeBackend backend;
    QVERIFY(backend.startTls());
    QCOMPARE(backend.baseUrl().scheme(), QStringLiteral("https"));
    backend.on("GET", "/secure", FakeBackend::json(200, R"({"ok":true})"));

    QNetworkAccessManager nam;
    QNetworkRequest trusted = request(backend.url("/secure"));
    // The configuration belongs to this one request, so the second manager below starts without
    // it.
    trusted.setSslConfiguration(backend.clientTlsConfiguration());
    const Answer ok = finish(nam.get(trusted));
    QCOMPARE(ok.error, QNetworkReply::NoError);
    QCOMPARE(ok.body, QByteArray(R"({"ok":true})"));
    QCOMPARE(backend.count("GET", "/secure"), 1);

    // Without the injected configuration the test CA is unknown and the handshake must fail.
    QNetworkAccessManager plain;
    QNetworkReply *reply = plain.get(request(backend.url("/secure")));
    QList<QSslError> seen;
    // The slot records the errors but does not ignore them, so the handshake is still refused. The
    // list is filled while finish() runs, before the captured local goes out of scope.
    connect(reply, &QNetworkReply::sslErrors, this, [&](const QList<QSslError> &errors) { seen = errors; });
    const Answer refused = finish(reply);
    QCOMPARE(refused.error, QNetworkReply::SslHandshakeFailedError);
    QVERIFY(!seen.isEmpty());
    // Still 1: the refused client never got as far as sending its request.
    QCOMPARE(backend.count("GET", "/secure"), 1);
}

void FakeBackendTest::keepAliveAndPipelining()
{
    FakeBackend backend;
    QVERIFY(backend.start());
    backend.on("GET", "/a", {.body = "first", .delayMs = 150});
    backend.onRequest("POST", "/b", [](const FakeBackend::RecordedRequest &r) {
        return FakeBackend::Reply{.status = 201, .body = r.body};
    });
    backend.on("GET", "/c", {.body = "third"});

    // Sequential requests of one client reuse its connection, bodies framed correctly between them.
    QNetworkAccessManager nam;
    for (int i = 0; i < 4; ++i) {
        const QByteArray payload = "payload " + QByteArray::number(i);
        QNetworkRequest post = request(backend.url("/b"));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain"));
        const Answer a = finish(nam.post(post, payload));
        QCOMPARE(a.status, 201);
        QCOMPARE(a.body, payload);
    }
    QCOMPARE(finish(nam.get(request(backend.url("/c")))).body, QByteArray("third"));
    // Four POSTs and one GET. They must share one connection, which also shows that the end of
    // each body was found correctly, since the next request starts right behind it.
    QCOMPARE(backend.requests().size(), 5);
    for (const auto &r : backend.requests())
        QCOMPARE(r.connection, backend.requests().first().connection);
    QCOMPARE(backend.connectionCount(), 1);

    // Pipelined on one raw connection, one body chunked: answers keep request order even when
    // the first is delayed, and "Connection: close" ends the connection after its answer.
    backend.clearRequests();
    QTcpSocket socket;
    QByteArray raw;
    connect(&socket, &QIODevice::readyRead, this, [&] { raw += socket.readAll(); });
    socket.connectToHost(backend.baseUrl().host(), backend.port());
    // QTcpSocket buffers what is written while it is still connecting. The second request carries
    // chunks of 4 and 5 bytes, "Wiki" and "pedia", which join to 9 bytes; the ";ext=1" extension
    // is not part of the body. The fourth request follows "Connection: close" and must be left
    // unanswered.
    socket.write("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
                 "POST /b HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\nX-Trailer: t\r\n\r\n"
                 "GET /c HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                 "GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waits for the server to hang up while the event loop keeps running, so the lambda above can
    // collect the answers.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
    const qsizetype first = raw.indexOf("HTTP/1.1 200 OK\r\n");
    const qsizetype second = raw.indexOf("HTTP/1.1 201 Created\r\n");
    // The answers to /a and /c share a status line, so the last match is taken for /c. If one of
    // them were missing, both searches would find the same place and the order check would fail.
    const qsizetype third = raw.lastIndexOf("HTTP/1.1 200 OK\r\n");
    QVERIFY2(first == 0 && first < second && second < third, raw.constData());
    QVERIFY(raw.contains("Content-Length: 9\r\n\r\nWikipedia"));
    QVERIFY(raw.endsWith("Connection: close\r\n\r\nthird"));
    QCOMPARE(backend.requests().size(), 3); // nothing after "Connection: close" is taken
    QCOMPARE(backend.requests()[1].body, QByteArray("Wikipedia"));
    // A trailer sent after the last chunk is recorded among the request's headers.
    QCOMPARE(backend.requests()[1].header("X-Trailer"), QByteArray("t"));
    // Clearing the requests does not reset this count: it covers the manager's connection and the
    // raw socket.
    QCOMPARE(backend.connectionCount(), 2);
}

KORVELIN_TEST(FakeBackendTest)
#include "fake_backend_test.moc"
