/*
 * Runs an HTTP server on the local host, plain or TLS, whose replies come from a handler and can
 * be delayed, stalled, cut short or endless. An accepted socket gets a Connection, which buffers
 * bytes until parseRequest finds a whole request, emits requestReceived, asks answer() for the
 * reply and queues it until its turn. Connections sit in m_connections and take themselves out
 * when they finish; stop() ends the listener first and then the connections still open.
 */
#include "loopback_http_server.h"

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <exception>

namespace {

using HeaderList = LoopbackHttpServer::HeaderList;

// Used when a reply brings no reason of its own. A code not listed gets "Unknown", so the status
// line keeps all its parts.
QByteArray phraseOf(int status)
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

// Names match in any letter case and the first match wins. A missing header and an empty one both
// give an empty value; hasHeader tells them apart.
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
    // Repeated headers are merged in order, so "close" is found in whichever Connection line it
    // stands, and the last transfer coding is the last of them all.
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

    // The first of repeated parameters wins. `name` has to be in lower case, as the stored names
    // are. `found` tells filename="" from no filename at all.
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

// In the example above, the text before the first semicolon gives "form-data"; then name becomes
// a;b, because a quoted value runs to its closing quote, semicolons included, and filename becomes
// x.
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
        // A name without "=" ends at the semicolon and is kept with an empty value.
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
                    // The character after a backslash is taken as it is, so an escaped quote does
                    // not end the string.
                    if (text[i] == '\\' && i + 1 < n)
                        ++i;
                    value.append(text[i]);
                    ++i;
                }
                if (i < n)
                    ++i; // closing quote
                // Whatever stands between the closing quote and the next semicolon is dropped.
                while (i < n && text[i] != ';')
                    ++i;
            } else {
                qsizetype valueStart = i;
                while (i < n && text[i] != ';')
                    ++i;
                value = text.mid(valueStart, i - valueStart).trimmed();
            }
        }
        // Stepping over the semicolon moves each pass forward, even over an empty parameter as in
        // ";;".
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
    // Works on a copy of each line, which may still end in "\r" because callers split at "\n". On
    // a bad line the headers read so far stay in the list: parseRequest rejects the request, while
    // parseMultipart carries on with what it got.
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // At the very start there is no header to continue, so such a line goes on to the checks
        // below, which refuse it.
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

// Gives no parts when the type is not multipart or names no boundary. When the body breaks off or
// is malformed, the parts completed before that point are still returned.
QList<LoopbackHttpServer::MultipartPart> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    QList<LoopbackHttpServer::MultipartPart> parts;
    const HeaderParams type = parseHeaderParams(contentType);
    if (!type.value.toLower().startsWith("multipart/"))
        return parts;
    const QByteArray boundary = type.param("boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    // The line break in front of a delimiter belongs to the delimiter and must not end up in the
    // part's body.
    const QByteArray innerDelimiter = "\r\n" + delimiter;

    qsizetype pos;
    // The first delimiter may open the body or follow a preamble, which is skipped.
    if (body.startsWith(delimiter)) {
        pos = delimiter.size();
    } else {
        const qsizetype first = body.indexOf(innerDelimiter);
        if (first < 0)
            return parts;
        pos = first + innerDelimiter.size();
    }
    // With boundary X, "--X\r\nA: b\r\n\r\nhi\r\n--X--" starts at pos 3. The line break moves it
    // to 5, the next delimiter is found at 15, and the ten bytes between split into the header "A:
    // b" and the body "hi". pos is then 20, where "--" ends the loop.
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

        LoopbackHttpServer::MultipartPart part;
        qsizetype headerEnd;
        qsizetype bodyStart;
        // A part without headers starts with its blank line; the line break before it was already
        // consumed with the delimiter.
        if (content.startsWith("\r\n")) {
            headerEnd = 0;
            bodyStart = 2;
        } else {
            headerEnd = content.indexOf("\r\n\r\n");
            // Without a blank line everything is taken as headers and the body stays empty.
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
                // In UTF-8''na%C3%AFve.txt the text after the second apostrophe is decoded to raw
                // bytes; the charset name is not applied. With fewer than two apostrophes the
                // search gives -1 and the whole value is decoded.
                const qsizetype quote = extended.indexOf('\'', extended.indexOf('\'') + 1);
                part.fileName = QByteArray::fromPercentEncoding(extended.mid(quote + 1));
            }
        }
        parts.append(part);
    }
    return parts;
}

} // namespace

QByteArray LoopbackHttpServer::RecordedRequest::header(QByteArrayView name) const
{
    return headerValue(headers, name);
}

// One accepted connection: parses requests as they arrive and answers them strictly in order,
// so a delayed or stalled answer holds back the ones behind it, as HTTP/1.1 requires.
class LoopbackHttpServer::Connection : public QObject
{
public:
    Connection(LoopbackHttpServer *server, QTcpSocket *socket, int serial)
        : QObject(server), m_server(server), m_socket(socket), m_serial(serial)
    {
        // Qt creates the socket as a child of the listening server. Taking it over keeps stop()
        // from deleting it together with the listener and ties its life to this connection.
        m_socket->setParent(this);
        QObject::connect(m_socket, &QIODevice::readyRead, this, &Connection::readRequests);
        QObject::connect(m_socket, &QAbstractSocket::disconnected, this, &Connection::finish);
        // An error is final only when it leaves the socket unconnected. The disconnected signal
        // may report the same end, which finish() allows for.
        QObject::connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                finish();
        });
        // Data may have arrived before the socket was handed over (TLS handshake, queued accept).
        QTimer::singleShot(0, this, &Connection::readRequests);
    }

    // abort() drops unsent data and may itself emit disconnected and so run finish(); the second
    // call then returns at once.
    void closeNow()
    {
        m_socket->abort();
        finish();
    }

private:
    // A reply waiting for its turn. It is shared because the queue and a delay timer may both hold
    // it.
    struct Pending {
        Reply reply;
        // Stays false for a stalled reply, which is how that reply blocks the queue for good.
        bool ready = false;
        bool headOnly = false;
        bool closeAfter = false;
    };

    // Runs from the socket's signals and from inside this object's own methods, which go on to
    // read m_finished, so the object is deleted later and not on the spot.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_server->m_connections.removeOne(this);
        deleteLater();
    }

    void readRequests()
    {
        if (m_finished || m_closing)
            return;
        m_buffer.append(m_socket->readAll());
        // One read may bring several requests or part of one. An incomplete one stays in m_buffer
        // and is parsed again from its start when more arrives.
        for (;;) {
            RecordedRequest request;
            qsizetype consumed = 0;
            bool expectContinue = false;
            const ParseResult result = parseRequest(m_buffer, &request, &consumed, &expectContinue);
            if (result == ParseResult::Incomplete) {
                // Sent once per request, and only with no earlier answer waiting, which it would
                // otherwise overtake.
                if (expectContinue && !m_continueSent && m_queue.empty()) {
                    m_continueSent = true;
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
            if (result == ParseResult::Malformed) {
                // After a malformed request there is no telling where the next one starts, so this
                // 400 is the last answer. It goes through the queue so that earlier answers still
                // leave first.
                auto bad = std::make_shared<Pending>();
                bad->reply = LoopbackHttpServer::json(400, R"({"message":"Malformed request"})");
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
            // handle() may have ended the connection or queued its last answer; what is left in
            // the buffer is then not looked at.
            if (m_finished || m_closing)
                return;
        }
    }

    void handle(const RecordedRequest &request)
    {
        // A slot may stop the server, which finishes this connection. The delayed deletion keeps
        // the object alive for the check that follows.
        Q_EMIT m_server->requestReceived(request);
        if (m_finished)
            return;
        auto pending = std::make_shared<Pending>();
        pending->reply = m_server->answer(request);
        pending->headOnly = request.method == "HEAD";
        const QList<QByteArray> connectionTokens = headerTokens(request.headers, "Connection");
        // HTTP/1.0 closes unless the client asks for keep-alive; other versions stay open unless
        // it asks for close.
        pending->closeAfter = request.httpVersion == "HTTP/1.0" ? !connectionTokens.contains("keep-alive")
                                                                : connectionTokens.contains("close");
        if (headerTokens(pending->reply.headers, "Connection").contains("close"))
            pending->closeAfter = true;
        // A HEAD request for an endless answer gets the head alone, so its connection can carry
        // on.
        if (pending->closeAfter || pending->reply.closeMidway || pending->reply.closeWithoutAnswer
            || (pending->reply.endless && !pending->headOnly))
            m_closing = true; // nothing after this one will be answered
        // Queued before it is ready, to hold its place during a delay or a stall. Requests behind
        // it are still read and handed to the handler; only their answers wait.
        m_queue.push_back(pending);
        if (pending->reply.stall)
            return;
        if (pending->reply.delayMs > 0) {
            // With `this` as context the timer is dropped if the connection is deleted first.
            QTimer::singleShot(pending->reply.delayMs, this, [this, pending] {
                pending->ready = true;
                flush();
            });
        } else {
            pending->ready = true;
            flush();
        }
    }

    // If request A is delayed by 500 ms and B is ready at once, B's flush stops at A; when A's
    // timer fires, both are written in one go.
    void flush()
    {
        while (!m_finished && !m_queue.empty() && m_queue.front()->ready) {
            const std::shared_ptr<Pending> pending = m_queue.front();
            m_queue.pop_front();
            if (!pending->reply.closeWithoutAnswer)
                write(*pending);
            if (pending->reply.endless && !pending->headOnly) {
                m_queue.clear();
                stream(pending->reply);
                return;
            }
            if (pending->closeAfter || pending->reply.closeMidway || pending->reply.closeWithoutAnswer) {
                m_queue.clear();
                // Lets what was already written go out before the socket closes, unlike the
                // abort() in closeNow().
                m_socket->disconnectFromHost();
                return;
            }
        }
    }

    void write(const Pending &pending)
    {
        const Reply &reply = pending.reply;
        // HTTP allows no body with these statuses, so no length is added for them either.
        const bool bodyless = (reply.status >= 100 && reply.status < 200) || reply.status == 204 || reply.status == 304;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
            + (reply.reason.isEmpty() ? LoopbackHttpServer::reasonPhrase(reply.status) : reply.reason) + "\r\n";
        for (const auto &h : reply.headers)
            out += h.first + ": " + h.second + "\r\n";
        QByteArray body = bodyless || reply.endless ? QByteArray() : reply.body;
        qsizetype declared = body.size();
        if (reply.closeMidway) {
            // Promise more than is sent, so the client cannot take the cut answer as complete.
            declared = std::max<qsizetype>(body.size(), 2);
            // A body of 10 bytes is announced as 10 and cut to 5; an empty or one-byte body is
            // announced as 2 and nothing of it is sent.
            body.truncate(body.size() / 2);
        }
        // A reply that brings its own framing header keeps it, which lets a handler announce a
        // length that differs from its body.
        const bool framed = hasHeader(reply.headers, "Content-Length") || hasHeader(reply.headers, "Transfer-Encoding");
        if (!bodyless && !framed)
            out += reply.endless ? QByteArray("Transfer-Encoding: chunked\r\n")
                                 : "Content-Length: " + QByteArray::number(declared) + "\r\n";
        if (pending.closeAfter && !hasHeader(reply.headers, "Connection"))
            out += "Connection: close\r\n";
        out += "\r\n";
        // The answer to HEAD has the headers, with the length of the body that is held back here.
        if (!pending.headOnly)
            out += body;
        m_socket->write(out);
    }

    // Keeps the endless answer going: a little ahead of what the socket has sent, never more, so
    // the pace is the client's.
    void stream(const Reply &reply)
    {
        const QByteArray block = reply.body.isEmpty() ? QByteArray(64 * 1024, ' ') : reply.body;
        const bool chunked = headerTokens(reply.headers, "Transfer-Encoding").contains("chunked")
            || !hasHeader(reply.headers, "Content-Length");
        // A chunk is its size in hexadecimal, a line break, the data and a line break; the default
        // block of 65536 bytes is headed "10000". It is built once and sent again and again, and
        // the zero-size chunk that would end the answer is not written.
        m_streamBlock = chunked ? QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n" : block;
        m_streamPayload = block.size();
        // Connected only here, so pump() runs for endless answers alone, each time the socket has
        // sent something.
        QObject::connect(m_socket, &QIODevice::bytesWritten, this, &Connection::pump);
        pump();
    }

    void pump()
    {
        constexpr qint64 ahead = 256 * 1024;
        // The default block with its 9 bytes of framing takes 65545 bytes, so four of them, 262180
        // bytes, reach the mark of 262144 and the loop waits for the socket to send.
        while (!m_finished && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < ahead) {
            m_socket->write(m_streamBlock);
            // Counts data handed to the socket, without the chunk framing; it does not show what
            // the client has received.
            m_server->m_streamedBytes += m_streamPayload;
        }
    }

    LoopbackHttpServer *m_server;
    QTcpSocket *m_socket;
    int m_serial;
    QByteArray m_streamBlock;
    qint64 m_streamPayload = 0;
    // Bytes received that do not yet form a whole request.
    QByteArray m_buffer;
    std::deque<std::shared_ptr<Pending>> m_queue;
    // Set once the last answer is queued: no more input is read, but the queue still drains.
    bool m_closing = false;
    bool m_finished = false;
    bool m_continueSent = false;
};

// Reads at most one request from the front of the buffer. Apart from stray empty lines nothing is
// removed here, so an Incomplete result can be tried again with more bytes. `consumed` is set only
// on Parsed and counts from the buffer's start after those lines are gone.
LoopbackHttpServer::ParseResult LoopbackHttpServer::parseRequest(QByteArray &buffer, RecordedRequest *request,
                                                                 qsizetype *consumed, bool *expectContinue)
{
    // Tolerate stray empty lines between requests.
    while (buffer.startsWith("\r\n"))
        buffer.remove(0, 2);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return ParseResult::Incomplete;
    QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    QByteArray requestLine = lines.takeFirst();
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);
    const QList<QByteArray> fields = requestLine.split(' ');
    if (fields.size() != 3 || fields[0].isEmpty() || fields[1].isEmpty() || !fields[2].startsWith("HTTP/"))
        return ParseResult::Malformed;
    request->method = fields[0];
    request->rawTarget = fields[1];
    request->httpVersion = fields[2];
    // Only the first "?" splits the target, and nothing is percent-decoded: /a?b=1?c gives the
    // path /a and the query b=1?c.
    const qsizetype question = request->rawTarget.indexOf('?');
    request->path = question < 0 ? request->rawTarget : request->rawTarget.left(question);
    request->query = question < 0 ? QByteArray() : request->rawTarget.mid(question + 1);
    if (!parseHeaderLines(lines, &request->headers))
        return ParseResult::Malformed;

    *expectContinue = request->header("Expect").toLower() == "100-continue";
    // The Expect header was looked at before the body, so even an Incomplete result tells the
    // caller that the client is waiting for a go-ahead.
    qsizetype pos = headEnd + 4;
    const QList<QByteArray> codings = headerTokens(request->headers, "Transfer-Encoding");
    if (!codings.isEmpty()) {
        // The end of the body can be found only if chunked is the last coding; codings before it
        // are not undone. This branch comes before Content-Length, so a transfer coding wins when
        // both are present.
        if (codings.last() != "chunked")
            return ParseResult::Malformed;
        // chunk-size [; ext] CRLF data CRLF ... 0 CRLF [trailers] CRLF
        QByteArray body;
        // For "5\r\nhello\r\n0\r\n\r\n", counted from the body's start, the first size line ends
        // at 1, the data starts at 3 and the next size line at 10. The size 0 there leads to the
        // final line break, and the body ends at 15.
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return ParseResult::Incomplete;
            QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
            const qsizetype semi = sizeText.indexOf(';');
            if (semi >= 0)
                sizeText.truncate(semi);
            bool ok = false;
            // Sizes are hexadecimal, and the extension was cut off above: "1a;x" gives 26.
            const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return ParseResult::Malformed;
            pos = lineEnd + 2;
            if (size == 0) {
                // A line break right after the zero chunk means no trailers; otherwise the
                // trailers run to the next blank line and join the request's headers.
                if (buffer.mid(pos, 2) == "\r\n") {
                    pos += 2;
                } else {
                    const qsizetype trailerEnd = buffer.indexOf("\r\n\r\n", pos);
                    if (trailerEnd < 0)
                        return ParseResult::Incomplete;
                    if (!parseHeaderLines(buffer.mid(pos, trailerEnd - pos).split('\n'), &request->headers))
                        return ParseResult::Malformed;
                    pos = trailerEnd + 4;
                }
                break;
            }
            // Compared as what is left, so a chunk size near the top of the range cannot overflow.
            if (size > buffer.size() - pos - 2)
                return ParseResult::Incomplete;
            body.append(buffer.constData() + pos, size);
            if (buffer.mid(pos + size, 2) != "\r\n")
                return ParseResult::Malformed;
            pos += size + 2;
        }
        request->body = body;
    } else if (hasHeader(request->headers, "Content-Length")) {
        const QByteArray text = request->header("Content-Length");
        bool ok = false;
        const qlonglong length = text.toLongLong(&ok);
        // toLongLong accepts a leading plus, but a Content-Length consists of digits only.
        if (!ok || length < 0 || text.startsWith('+'))
            return ParseResult::Malformed;
        // Waits for the whole body. A request with neither header has no body and ends with its
        // head.
        if (length > buffer.size() - pos)
            return ParseResult::Incomplete;
        request->body = buffer.mid(pos, length);
        pos += length;
    }
    request->parts = parseMultipart(request->header("Content-Type"), request->body);
    *consumed = pos;
    return ParseResult::Parsed;
}

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
{
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Done here because QObject deletes its children only after m_connections is gone, and
    // finish() still needs that list.
    stop();
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

bool LoopbackHttpServer::listen(quint16 port)
{
    // Port 0 lets the system choose a free port, which port() then reports.
    return start(std::make_unique<QTcpServer>(), false, port);
}

bool LoopbackHttpServer::listenTls(const QSslConfiguration &configuration, quint16 port)
{
    auto server = std::make_unique<QSslServer>();
    // Set before listening starts, so the first client already meets this configuration.
    server->setSslConfiguration(configuration);
    return start(std::move(server), true, port);
}

bool LoopbackHttpServer::start(std::unique_ptr<QTcpServer> server, bool tls, quint16 port)
{
    // One listener at a time: stop() has to come before another start.
    if (m_server)
        return false;
    if (!server->listen(QHostAddress::LocalHost, port)) {
        qWarning("LoopbackHttpServer: cannot listen: %s", qPrintable(server->errorString()));
        return false;
    }
    // Stored only after listening has succeeded, so a failed start leaves the object stopped and
    // it can be tried again.
    m_server = std::move(server);
    m_tls = tls;
    // A TLS server queues a socket only once its handshake is done; which of the two signals
    // announces it differs between the plain and the TLS server, so take both.
    connect(m_server.get(), &QTcpServer::newConnection, this, &LoopbackHttpServer::takePendingConnections);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &LoopbackHttpServer::takePendingConnections);
    return true;
}

void LoopbackHttpServer::takePendingConnections()
{
    // Where both signals announce the same socket, the first call drains the queue and the second
    // finds nothing.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // The connection deletes itself through finish(), or goes with this object as its child.
        // Serials are not reset by stop(), so they stay distinct after a restart.
        m_connections.append(new Connection(this, socket, ++m_connectionSerial));
    }
}

void LoopbackHttpServer::stop()
{
    if (m_server) {
        // The listener goes first, so no new connection can arrive while the open ones are being
        // closed.
        m_server->close();
        m_server.reset();
    }
    // Looped over as a copy, because closeNow() makes each connection remove itself from
    // m_connections.
    const QList<Connection *> open = m_connections;
    for (Connection *c : open)
        c->closeNow();
    m_connections.clear();
}

bool LoopbackHttpServer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    // 0 means that nothing is listening.
    return m_server ? m_server->serverPort() : 0;
}

// The body is sent as given; it is not checked to be valid JSON.
LoopbackHttpServer::Reply LoopbackHttpServer::json(int status, QByteArray body)
{
    Reply reply;
    reply.status = status;
    reply.headers.emplaceBack("Content-Type", "application/json");
    reply.body = std::move(body);
    return reply;
}

QByteArray LoopbackHttpServer::reasonPhrase(int status)
{
    return phraseOf(status);
}

LoopbackHttpServer::Reply LoopbackHttpServer::answer(const RecordedRequest &request)
{
    if (!m_handler)
        return json(404, R"({"message":"Not found"})");
    const Handler handler = m_handler; // the handler may replace itself
    try {
        // An exception from the handler becomes a 500 here and does not travel up into Qt's event
        // loop, which cannot take it.
        return handler(request);
    } catch (...) {
        return json(500, R"({"message":"Handler failed"})");
    }
}
