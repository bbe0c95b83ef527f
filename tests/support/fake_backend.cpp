#include "fake_backend.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <exception>

// The TLS material is compiled into this static library; without an explicit reference the
// linker would drop the resource's object file.
static void initFakeBackendResources()
{
    Q_INIT_RESOURCE(fake_backend);
}

namespace {

using HeaderList = FakeBackend::HeaderList;

QByteArray routeKey(QByteArrayView method, QByteArrayView pattern)
{
    return method.toByteArray() + ' ' + pattern.toByteArray();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

QByteArray headerValue(const HeaderList &headers, QByteArrayView name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool hasHeader(const HeaderList &headers, QByteArrayView name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Comma-separated tokens of a header such as Connection or Transfer-Encoding, lower-cased.
QList<QByteArray> headerTokens(const HeaderList &headers, QByteArrayView name)
{
    QList<QByteArray> tokens;
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &t : h.second.split(','))
            tokens.append(t.trimmed().toLower());
    }
    return tokens;
}

// "form-data; name=\"a;b\"; filename=x" → main value and parameters (names lower-cased,
// quoted strings unescaped).
struct HeaderParams {
    QByteArray value;
    QList<QPair<QByteArray, QByteArray>> params;

    QByteArray param(QByteArrayView name, bool *found = nullptr) const
    {
        for (const auto &p : params) {
            if (p.first == name) {
                if (found)
                    *found = true;
                return p.second;
            }
        }
        if (found)
            *found = false;
        return {};
    }
};

HeaderParams parseHeaderParams(const QByteArray &text)
{
    HeaderParams out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    qsizetype semi = text.indexOf(';');
    out.value = (semi < 0 ? text : text.left(semi)).trimmed();
    if (semi < 0)
        return out;
    i = semi + 1;
    while (i < n) {
        skipSpace();
        qsizetype nameStart = i;
        while (i < n && text[i] != '=' && text[i] != ';')
            ++i;
        QByteArray name = text.mid(nameStart, i - nameStart).trimmed().toLower();
        QByteArray value;
        if (i < n && text[i] == '=') {
            ++i;
            skipSpace();
            if (i < n && text[i] == '"') {
                ++i;
                while (i < n && text[i] != '"') {
                    if (text[i] == '\\' && i + 1 < n)
                        ++i;
                    value.append(text[i]);
                    ++i;
                }
                if (i < n)
                    ++i; // closing quote
                while (i < n && text[i] != ';')
                    ++i;
            } else {
                qsizetype valueStart = i;
                while (i < n && text[i] != ';')
                    ++i;
                value = text.mid(valueStart, i - valueStart).trimmed();
            }
        }
        if (i < n && text[i] == ';')
            ++i;
        if (!name.isEmpty())
            out.params.emplaceBack(name, value);
    }
    return out;
}

// Header block lines ("Name: value"), with obsolete folded continuation lines joined.
bool parseHeaderLines(const QList<QByteArray> &lines, HeaderList *headers)
{
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if ((line[0] == ' ' || line[0] == '\t') && !headers->isEmpty()) {
            headers->last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = line.left(colon);
        if (name.contains(' ') || name.contains('\t'))
            return false;
        headers->emplaceBack(name, line.mid(colon + 1).trimmed());
    }
    return true;
}

QList<FakeBackend::MultipartPart> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    QList<FakeBackend::MultipartPart> parts;
    const HeaderParams type = parseHeaderParams(contentType);
    if (!type.value.toLower().startsWith("multipart/"))
        return parts;
    const QByteArray boundary = type.param("boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    const QByteArray innerDelimiter = "\r\n" + delimiter;

    qsizetype pos;
    if (body.startsWith(delimiter)) {
        pos = delimiter.size();
    } else {
        const qsizetype first = body.indexOf(innerDelimiter);
        if (first < 0)
            return parts;
        pos = first + innerDelimiter.size();
    }
    for (;;) {
        if (body.mid(pos, 2) == "--")
            break; // close delimiter
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos; // transport padding
        if (body.mid(pos, 2) != "\r\n")
            break; // malformed
        pos += 2;
        const qsizetype end = body.indexOf(innerDelimiter, pos);
        if (end < 0)
            break; // truncated: no closing delimiter
        const QByteArray content = body.mid(pos, end - pos);
        pos = end + innerDelimiter.size();

        FakeBackend::MultipartPart part;
        qsizetype headerEnd;
        qsizetype bodyStart;
        if (content.startsWith("\r\n")) {
            headerEnd = 0;
            bodyStart = 2;
        } else {
            headerEnd = content.indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                headerEnd = content.size();
                bodyStart = content.size();
            } else {
                bodyStart = headerEnd + 4;
            }
        }
        parseHeaderLines(content.left(headerEnd).split('\n'), &part.headers);
        part.body = content.mid(bodyStart);
        part.contentType = headerValue(part.headers, "Content-Type");
        const HeaderParams disposition = parseHeaderParams(headerValue(part.headers, "Content-Disposition"));
        part.name = disposition.param("name");
        bool hasFileName = false;
        part.fileName = disposition.param("filename", &hasFileName);
        if (!hasFileName) {
            // RFC 5987 form: charset'language'percent-encoded
            const QByteArray extended = disposition.param("filename*", &hasFileName);
            if (hasFileName) {
                const qsizetype quote = extended.indexOf('\'', extended.indexOf('\'') + 1);
                part.fileName = QByteArray::fromPercentEncoding(extended.mid(quote + 1));
            }
        }
        parts.append(part);
    }
    return parts;
}

} // namespace

QByteArray FakeBackend::RecordedRequest::header(QByteArrayView name) const
{
    return headerValue(headers, name);
}

// One accepted connection: parses requests as they arrive and answers them strictly in order,
// so a delayed or stalled answer holds back the ones behind it, as HTTP/1.1 requires.
class FakeBackend::Connection : public QObject
{
public:
    Connection(FakeBackend *backend, QTcpSocket *socket, int serial)
        : QObject(backend)
        , m_backend(backend)
        , m_socket(socket)
        , m_serial(serial)
    {
        m_socket->setParent(this);
        QObject::connect(m_socket, &QIODevice::readyRead, this, &Connection::readRequests);
        QObject::connect(m_socket, &QAbstractSocket::disconnected, this, &Connection::finish);
        QObject::connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                finish();
        });
        // Data may have arrived before the socket was handed over (TLS handshake, queued accept).
        QTimer::singleShot(0, this, &Connection::readRequests);
    }

    void closeNow()
    {
        m_socket->abort();
        finish();
    }

private:
    struct Pending {
        Reply reply;
        bool ready = false;
        bool headOnly = false;
        bool closeAfter = false;
    };

    enum class ParseResult { Incomplete, Parsed, Malformed };

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_backend->m_connections.removeOne(this);
        deleteLater();
    }

    void readRequests()
    {
        if (m_finished || m_closing)
            return;
        m_buffer.append(m_socket->readAll());
        for (;;) {
            RecordedRequest request;
            qsizetype consumed = 0;
            bool expectContinue = false;
            const ParseResult result = parseOne(&request, &consumed, &expectContinue);
            if (result == ParseResult::Incomplete) {
                if (expectContinue && !m_continueSent && m_queue.empty()) {
                    m_continueSent = true;
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
            if (result == ParseResult::Malformed) {
                auto bad = std::make_shared<Pending>();
                bad->reply = FakeBackend::json(400, R"({"message":"Malformed request"})");
                bad->ready = true;
                bad->closeAfter = true;
                m_queue.push_back(bad);
                m_closing = true;
                m_buffer.clear();
                flush();
                return;
            }
            m_buffer.remove(0, consumed);
            m_continueSent = false;
            request.connection = m_serial;
            handle(request);
            if (m_finished || m_closing)
                return;
        }
    }

    ParseResult parseOne(RecordedRequest *request, qsizetype *consumed, bool *expectContinue)
    {
        // Tolerate stray empty lines between requests.
        while (m_buffer.startsWith("\r\n"))
            m_buffer.remove(0, 2);
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return ParseResult::Incomplete;
        QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        QByteArray requestLine = lines.takeFirst();
        if (requestLine.endsWith('\r'))
            requestLine.chop(1);
        const QList<QByteArray> fields = requestLine.split(' ');
        if (fields.size() != 3 || fields[0].isEmpty() || fields[1].isEmpty() || !fields[2].startsWith("HTTP/"))
            return ParseResult::Malformed;
        request->method = fields[0];
        request->rawTarget = fields[1];
        request->httpVersion = fields[2];
        const qsizetype question = request->rawTarget.indexOf('?');
        request->path = question < 0 ? request->rawTarget : request->rawTarget.left(question);
        request->query = question < 0 ? QByteArray() : request->rawTarget.mid(question + 1);
        if (!parseHeaderLines(lines, &request->headers))
            return ParseResult::Malformed;

        *expectContinue = request->header("Expect").toLower() == "100-continue";
        qsizetype pos = headEnd + 4;
        const QList<QByteArray> codings = headerTokens(request->headers, "Transfer-Encoding");
        if (!codings.isEmpty()) {
            if (codings.last() != "chunked")
                return ParseResult::Malformed;
            // chunk-size [; ext] CRLF data CRLF ... 0 CRLF [trailers] CRLF
            QByteArray body;
            for (;;) {
                const qsizetype lineEnd = m_buffer.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    return ParseResult::Incomplete;
                QByteArray sizeText = m_buffer.mid(pos, lineEnd - pos);
                const qsizetype semi = sizeText.indexOf(';');
                if (semi >= 0)
                    sizeText.truncate(semi);
                bool ok = false;
                const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0)
                    return ParseResult::Malformed;
                pos = lineEnd + 2;
                if (size == 0) {
                    if (m_buffer.mid(pos, 2) == "\r\n") {
                        pos += 2;
                    } else {
                        const qsizetype trailerEnd = m_buffer.indexOf("\r\n\r\n", pos);
                        if (trailerEnd < 0)
                            return ParseResult::Incomplete;
                        if (!parseHeaderLines(m_buffer.mid(pos, trailerEnd - pos).split('\n'), &request->headers))
                            return ParseResult::Malformed;
                        pos = trailerEnd + 4;
                    }
                    break;
                }
                if (m_buffer.size() < pos + size + 2)
                    return ParseResult::Incomplete;
                body.append(m_buffer.constData() + pos, size);
                if (m_buffer.mid(pos + size, 2) != "\r\n")
                    return ParseResult::Malformed;
                pos += size + 2;
            }
            request->body = body;
        } else if (hasHeader(request->headers, "Content-Length")) {
            const QByteArray text = request->header("Content-Length");
            bool ok = false;
            const qlonglong length = text.toLongLong(&ok);
            if (!ok || length < 0 || text.startsWith('+'))
                return ParseResult::Malformed;
            if (m_buffer.size() < pos + length)
                return ParseResult::Incomplete;
            request->body = m_buffer.mid(pos, length);
            pos += length;
        }
        request->parts = parseMultipart(request->header("Content-Type"), request->body);
        *consumed = pos;
        return ParseResult::Parsed;
    }

    void handle(const RecordedRequest &request)
    {
        m_backend->record(request);
        if (m_finished)
            return;
        auto pending = std::make_shared<Pending>();
        pending->reply = m_backend->answer(request);
        pending->headOnly = request.method == "HEAD";
        const QList<QByteArray> connectionTokens = headerTokens(request.headers, "Connection");
        pending->closeAfter = request.httpVersion == "HTTP/1.0" ? !connectionTokens.contains("keep-alive")
                                                                  : connectionTokens.contains("close");
        if (headerTokens(pending->reply.headers, "Connection").contains("close"))
            pending->closeAfter = true;
        if (pending->closeAfter || pending->reply.closeMidway)
            m_closing = true; // nothing after this one will be answered
        m_queue.push_back(pending);
        if (pending->reply.stall)
            return;
        if (pending->reply.delayMs > 0) {
            QTimer::singleShot(pending->reply.delayMs, this, [this, pending] {
                pending->ready = true;
                flush();
            });
        } else {
            pending->ready = true;
            flush();
        }
    }

    void flush()
    {
        while (!m_finished && !m_queue.empty() && m_queue.front()->ready) {
            const std::shared_ptr<Pending> pending = m_queue.front();
            m_queue.pop_front();
            write(*pending);
            if (pending->closeAfter || pending->reply.closeMidway) {
                m_queue.clear();
                m_socket->disconnectFromHost();
                return;
            }
        }
    }

    void write(const Pending &pending)
    {
        const Reply &reply = pending.reply;
        const bool bodyless = (reply.status >= 100 && reply.status < 200) || reply.status == 204 || reply.status == 304;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                         + (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason) + "\r\n";
        for (const auto &h : reply.headers)
            out += h.first + ": " + h.second + "\r\n";
        QByteArray body = bodyless ? QByteArray() : reply.body;
        qsizetype declared = body.size();
        if (reply.closeMidway) {
            // Promise more than is sent, so the client cannot take the cut answer as complete.
            declared = std::max<qsizetype>(body.size(), 2);
            body.truncate(body.size() / 2);
        }
        const bool framed = hasHeader(reply.headers, "Content-Length") || hasHeader(reply.headers, "Transfer-Encoding");
        if (!bodyless && !framed)
            out += "Content-Length: " + QByteArray::number(declared) + "\r\n";
        if (pending.closeAfter && !hasHeader(reply.headers, "Connection"))
            out += "Connection: close\r\n";
        out += "\r\n";
        if (!pending.headOnly)
            out += body;
        m_socket->write(out);
    }

    FakeBackend *m_backend;
    QTcpSocket *m_socket;
    int m_serial;
    QByteArray m_buffer;
    std::deque<std::shared_ptr<Pending>> m_queue;
    bool m_closing = false;
    bool m_finished = false;
    bool m_continueSent = false;
};

FakeBackend::FakeBackend(QObject *parent)
    : QObject(parent)
{
}

FakeBackend::~FakeBackend()
{
    stop();
}

bool FakeBackend::start()
{
    return listen(std::make_unique<QTcpServer>(), false);
}

bool FakeBackend::startTls()
{
    initFakeBackendResources();
    auto readResource = [](const QString &name) {
        QFile file(QStringLiteral(":/fake_backend/tls/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readResource(QStringLiteral("server.pem")), QSsl::Pem);
    const QSslKey key(readResource(QStringLiteral("server.key")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (chain.isEmpty() || key.isNull()) {
        qWarning("FakeBackend: the test certificate or key could not be loaded");
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(config);
    return listen(std::move(server), true);
}

bool FakeBackend::listen(std::unique_ptr<QTcpServer> server, bool tls)
{
    if (m_server)
        return false;
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        qWarning("FakeBackend: cannot listen: %s", qPrintable(server->errorString()));
        return false;
    }
    m_server = std::move(server);
    m_tls = tls;
    // A TLS server queues a socket only once its handshake is done; which of the two signals
    // announces it differs between the plain and the TLS server, so take both.
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeBackend::takePendingConnections);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeBackend::takePendingConnections);
    return true;
}

void FakeBackend::takePendingConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        m_connections.append(new Connection(this, socket, ++m_connectionSerial));
    }
}

void FakeBackend::stop()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    const QList<Connection *> open = m_connections;
    for (Connection *c : open)
        c->closeNow();
    m_connections.clear();
}

bool FakeBackend::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 FakeBackend::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl FakeBackend::baseUrl() const
{
    QUrl url;
    url.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

QUrl FakeBackend::url(QByteArrayView rawPathAndQuery) const
{
    return QUrl::fromEncoded(baseUrl().toEncoded() + rawPathAndQuery.toByteArray(), QUrl::StrictMode);
}

QSslCertificate FakeBackend::testCaCertificate()
{
    initFakeBackendResources();
    QFile file(QStringLiteral(":/fake_backend/tls/ca.pem"));
    if (!file.open(QIODevice::ReadOnly))
        return QSslCertificate();
    const QList<QSslCertificate> certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QSslConfiguration FakeBackend::clientTlsConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({testCaCertificate()});
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

QUrl FakeBackend::closedPortUrl()
{
    QTcpServer probe;
    quint16 port = 0;
    if (probe.listen(QHostAddress::LocalHost, 0)) {
        port = probe.serverPort();
        probe.close();
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    return url;
}

FakeBackend::Reply FakeBackend::json(int status, QByteArray body)
{
    Reply reply;
    reply.status = status;
    reply.headers.emplaceBack("Content-Type", "application/json");
    reply.body = std::move(body);
    return reply;
}

FakeBackend::Reply FakeBackend::redirect(int status, QByteArray location)
{
    Reply reply;
    reply.status = status;
    reply.headers.emplaceBack("Location", std::move(location));
    return reply;
}

void FakeBackend::on(QByteArray method, QByteArray rawPathOrTarget, Reply reply)
{
    onSequence(std::move(method), std::move(rawPathOrTarget), {std::move(reply)});
}

void FakeBackend::onSequence(QByteArray method, QByteArray rawPathOrTarget, QList<Reply> replies)
{
    Route route;
    route.replies = std::move(replies);
    m_routes.insert(routeKey(method, rawPathOrTarget), std::move(route));
}

void FakeBackend::onRequest(QByteArray method, QByteArray rawPathOrTarget, Handler handler)
{
    Route route;
    route.handler = std::move(handler);
    m_routes.insert(routeKey(method, rawPathOrTarget), std::move(route));
}

void FakeBackend::clearRoutes()
{
    m_routes.clear();
}

FakeBackend::Reply FakeBackend::answer(const RecordedRequest &request)
{
    auto it = m_routes.find(routeKey(request.method, request.rawTarget));
    if (it == m_routes.end())
        it = m_routes.find(routeKey(request.method, request.path));
    if (it == m_routes.end() || (!it->handler && it->replies.isEmpty()))
        return json(404, R"({"message":"Not found"})");
    if (it->handler) {
        const Handler handler = it->handler; // the handler may re-register its own route
        try {
            return handler(request);
        } catch (...) {
            return json(500, R"({"message":"Handler failed"})");
        }
    }
    const int index = std::min<int>(it->next, int(it->replies.size()) - 1);
    it->next = index + 1;
    return it->replies.at(index);
}

void FakeBackend::record(const RecordedRequest &request)
{
    m_requests.append(request);
    Q_EMIT requestRecorded(int(m_requests.size()) - 1);
}

QList<FakeBackend::RecordedRequest> FakeBackend::requests() const
{
    return m_requests;
}

int FakeBackend::count(QByteArrayView method, QByteArrayView pathOrTarget) const
{
    const bool byTarget = pathOrTarget.contains('?');
    int n = 0;
    for (const RecordedRequest &r : m_requests) {
        if (QByteArrayView(r.method) == method && QByteArrayView(byTarget ? r.rawTarget : r.path) == pathOrTarget)
            ++n;
    }
    return n;
}

void FakeBackend::clearRequests()
{
    m_requests.clear();
}

bool FakeBackend::waitForRequests(int n, int timeoutMs)
{
    if (m_requests.size() >= n)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &FakeBackend::requestRecorded, &loop, [&] {
        if (m_requests.size() >= n)
            loop.quit();
    });
    deadline.start(timeoutMs);
    loop.exec();
    return m_requests.size() >= n;
}

int FakeBackend::connectionCount() const
{
    return m_connectionSerial;
}
