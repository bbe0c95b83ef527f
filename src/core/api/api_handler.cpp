/*
 * Sends HTTP requests through Qt and hands back the complete answer, or throws a typed error when
 * there is none. A call checks the base address, turns its headers into a QNetworkRequest, starts
 * it in an Exchange that owns client, reply and upload body, attaches the size-capped reader with
 * watch(), and then awaits the end in a coroutine. responseOf() finally decides between an
 * HttpResponse and an exception. GETs run under a time limit; writes use a body that cannot be
 * rewound. Base address, tenant and TLS overrides are process-wide and shared by all handlers.
 */
#include "api/api_handler.h"
#include "api/network_failure.h"

#include "platform/capped_reply_body.h"
#include "platform/connectivity_watch.h"
#include "utils/async/abort_scope.h"
#include "utils/async/outcome.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/jwt_helper.h"
#include "utils/json/json.h"

#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QtConcurrent>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace std::chrono_literals;

// ---- HttpHeaders -----------------------------------------------------------------------

HttpHeaders::HttpHeaders(std::initializer_list<QPair<QString, QString>> entries)
{
    // Goes through set(), so names that differ in case alone collapse and the last value wins:
    // {"Accept","a"} followed by {"accept","b"} leaves one entry, "Accept" with "b".
    for (const auto &entry : entries)
        set(entry.first, entry.second);
}

// Linear search ignoring case, as HTTP header names require. Returns -1 when the name is absent;
// set() and value() rely on that.
qsizetype HttpHeaders::indexOf(QStringView name) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Replacing keeps the entry's position and its first spelling; a new name is appended. This keeps
// names unique within the list.
void HttpHeaders::set(const QString &name, const QString &value)
{
    const qsizetype i = indexOf(name);
    if (i >= 0)
        m_entries[i].second = value;
    else
        m_entries.append({name, value});
}

void HttpHeaders::remove(QStringView name)
{
    m_entries.removeIf([name](const QPair<QString, QString> &entry) {
        return entry.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// An absent header gives nullopt, while a header set to an empty string gives that empty string.
std::optional<QString> HttpHeaders::value(QStringView name) const
{
    const qsizetype i = indexOf(name);
    if (i < 0)
        return std::nullopt;
    return m_entries.at(i).second;
}

// ---- HttpResponse, MultipartRequest ----------------------------------------------------

QString HttpResponse::body() const
{
    // Decodes the bytes again on each call; bytes that are not valid UTF-8 turn into replacement
    // characters. Keep the result when it is needed more than once.
    return QString::fromUtf8(bodyBytes);
}

// Returns the first match. A missing header and one with an empty value both give an empty array,
// so the two cannot be told apart here.
QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// The missing file name makes multipartBody() write the part without a filename parameter, as a
// plain form field.
void MultipartRequest::addJsonPart(const QByteArray &name, const QByteArray &jsonText)
{
    parts.append({name, std::nullopt, QByteArrayLiteral("application/json; charset=utf-8"), jsonText});
}

void MultipartRequest::addFilePart(const QByteArray &name, const QByteArray &bytes, const QString &fileName,
                                   const QByteArray &contentType)
{
    parts.append({name, fileName, contentType, bytes});
}

// ---- Errors ----------------------------------------------------------------------------

ConnectionFailure::ConnectionFailure(Kind kind, const QString &text)
    : std::runtime_error(text.toStdString()), m_kind(kind)
{
}

// The three-argument arg() fills all places in one pass, so a "%1" inside the message or value is
// not expanded. For branchId, "must be a UUID" and "x" the text is: Invalid argument (branchId):
// must be a UUID: "x".
InvalidArgumentError::InvalidArgumentError(const QString &argumentName, const QString &message,
                                           const QString &value)
    : std::invalid_argument(
        (QStringLiteral("Invalid argument (%1): %2: \"%3\"").arg(argumentName, message, value)).toStdString()),
      m_argumentName(argumentName), m_message(message), m_value(value)
{
}

// The text names the header and leaves its value out, since that value may be an access token.
UnsafeHeaderValueError::UnsafeHeaderValueError(const QString &headerName)
    : std::invalid_argument(
        QStringLiteral("The value of the header %1 holds a control character").arg(headerName).toStdString())
{
}

// Whole megabytes, rounded down by the integer division: a limit of 1,572,864 bytes is shown as 1
// MB. The exact figure stays in m_limitBytes.
AnswerTooLargeError::AnswerTooLargeError(qint64 limitBytes)
    : std::runtime_error(QStringLiteral("The server's answer is larger than %1 MB and was not read.")
                             .arg(limitBytes / (1024 * 1024))
                             .toStdString()),
      m_limitBytes(limitBytes)
{
}

// ---- Build settings and overrides ------------------------------------------------------

namespace {

// Handed to Qt in milliseconds by buildRequest(), so 180000. It counts time without any transfer,
// not the total length of an exchange.
constexpr std::chrono::minutes inactivityBackstop{3};

// Process-wide settings behind the static functions of ApiHandler. An empty optional means "not
// overridden", so lookups fall through to the next source.
struct TransportSettings {
    std::optional<QUrl> baseUrlOverride;
    std::optional<QString> tenantOverride;
    std::optional<QSslConfiguration> tls;
    // Set on the first lookup even if the variable was empty, so the environment is consulted
    // once.
    bool environmentRead = false;
    std::optional<QString> environmentBaseUrl;
};

// A function-local static is built on first use, so static objects in other places can call this
// during start-up without depending on initialization order.
TransportSettings &settings()
{
    static TransportSettings s;
    return s;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // setAddress() does not take the bracketed form, so [::1] is reduced to ::1 first.
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    QHostAddress address;
    return address.setAddress(bare) && address.isLoopback();
}

// Compares scheme, host and port, with a missing port replaced by the scheme's default: https
// without a port equals https on 443, but differs from http on the same host. buildRequest()
// relies on this to decide whether credentials may go along.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// Headers whose values identify the account; they only ever go to the API's own origin.
bool isCredentialHeader(const QString &name)
{
    return name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("X-TenantID"), Qt::CaseInsensitive) == 0;
}

// Translates Qt's error codes into the coarser kinds of ConnectionFailure. The proxy variants
// share the kind of their direct counterpart and differ in the text alone.
ConnectionFailure failureFor(QNetworkReply::NetworkError code, const QUrl &url, const QString &errorString)
{
    using K = ConnectionFailure::Kind;
    switch (code) {
    case QNetworkReply::HostNotFoundError:
        return {K::HostLookup, QStringLiteral("Failed host lookup: '%1'").arg(url.host())};
    case QNetworkReply::ProxyNotFoundError:
        return {K::HostLookup, QStringLiteral("Failed host lookup: proxy not found")};
    case QNetworkReply::ConnectionRefusedError:
        return {K::ConnectionRefused, QStringLiteral("Connection refused")};
    case QNetworkReply::ProxyConnectionRefusedError:
        return {K::ConnectionRefused, QStringLiteral("Connection refused by the proxy")};
    case QNetworkReply::RemoteHostClosedError:
        return {K::ConnectionClosed, QStringLiteral("Connection closed before the answer was complete")};
    case QNetworkReply::ContentReSendError:
        // Only a write ends this way: the server closed the connection after the request went
        // out and before any answer, and the body refused to be sent a second time.
        return {K::ConnectionClosed,
                QStringLiteral("Connection closed before any answer; the request may have reached the server")};
    case QNetworkReply::ProxyConnectionClosedError:
        return {K::ConnectionClosed, QStringLiteral("Connection closed by the proxy")};
    case QNetworkReply::SslHandshakeFailedError:
        return {K::Handshake, QStringLiteral("HandshakeException: %1").arg(errorString)};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return {K::TimedOut, QStringLiteral("Connection timed out")};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return {K::NetworkUnreachable, QStringLiteral("Network is unreachable")};
    // Qt reports this code for a reply that was aborted on our side. An abort by the size cap does
    // not get here, because responseOf() tests for that first.
    case QNetworkReply::OperationCanceledError:
        return {K::ConnectionClosed, QStringLiteral("Connection aborted")};
    // Also reached with NoError, when a reply finished without any status line.
    default:
        return {K::Other, QStringLiteral("Network request failed: %1").arg(errorString)};
    }
}

// A request body Qt can read once only. Qt 6.4's HTTP/1.1 channel sends a request again by
// itself when the connection closes after the request went out and before any answer byte, for
// every method, with or without a body, whatever the request's attributes or "Connection"
// header. It rewinds the body for that; this one refuses to rewind, so a write ends with
// ContentReSendError instead and reaches the server at most once. Sequential, so Qt does not copy
// it into a rewindable buffer of its own (with DoNotBufferUploadDataAttribute and a declared
// length).
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        // Qt reads from an open device, so the body opens itself; QIODevice::ReadOnly is enough
        // because writeData() refuses.
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_bytes.size(); }
    // Adds what QIODevice has already buffered to what is left in m_bytes. With 100 bytes, 60
    // taken and 10 of those still buffered, the result is 50.
    qint64 bytesAvailable() const override { return m_bytes.size() - m_pos + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    // Copies at most what is left and moves on. Ten bytes read in blocks of 4 come out as 4, 4 and
    // 2, then 0.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, m_bytes.size() - m_pos);
        std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

// Owns one single-use client and its reply; both go when the last holder lets go.
struct Exchange {
    // A separate manager per exchange, so no connection or cookie state carries over from one
    // request to the next.
    std::unique_ptr<QNetworkAccessManager> manager{new QNetworkAccessManager};
    // A QPointer, because the reply is a QObject that Qt may delete first; it then reads as null
    // and the destructor skips it.
    QPointer<QNetworkReply> reply;
    // sendCustomRequest() does not take ownership of the device, so it is kept here for as long as
    // the reply may read from it.
    std::unique_ptr<QIODevice> upload;
    qint64 answerByteLimit = ApiHandler::defaultAnswerByteLimit;
    // Set by watch(). responseOf() uses it without a null check, so watch() has to run before the
    // exchange is awaited.
    std::shared_ptr<CappedReplyBody> body;
    // The request went to the API's own origin: its answers show the back end is reachable.
    bool apiTarget = false;

    ~Exchange()
    {
        if (reply) {
            // Before abort(), since aborting emits signals, and none of them may reach a receiver
            // while this object is being torn down.
            reply->disconnect();
            if (!reply->isFinished())
                reply->abort();
            reply->deleteLater();
        }
        // The manager may still be delivering the reply's last signal: delete it later too, and
        // the body it may still read from with it.
        if (QNetworkAccessManager *m = manager.release())
            m->deleteLater();
        if (QIODevice *device = upload.release())
            device->deleteLater();
    }

    void abort()
    {
        // A finished reply is left alone, so a late time limit does no harm to an answer that is
        // already complete.
        if (reply && !reply->isFinished())
            reply->abort();
    }

    // Sends a write's body so that Qt cannot send it a second time (OneShotBody).
    void sendOnce(QNetworkRequest request, const QByteArray &method, QByteArray bytes)
    {
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        // Stored in the exchange before the raw pointer is passed on, so the device outlives this
        // function.
        upload = std::make_unique<OneShotBody>(std::move(bytes));
        reply = manager->sendCustomRequest(request, method, upload.get());
    }

    // Reads the answer as it arrives, aborting it past the size cap whatever its headers say, and
    // lets the time limit of the caller's scope abort the reply.
    void watch(const std::shared_ptr<Exchange> &self)
    {
        // The scope's callback holds a weak pointer. A strong one would keep client and reply
        // alive for as long as the scope lasts.
        const std::weak_ptr<Exchange> weak = self;
        // Needs an existing reply, so watch() comes after get() or sendOnce().
        body = CappedReplyBody::attach(reply, answerByteLimit);
        if (const std::shared_ptr<AbortScope> scope = AbortScope::current()) {
            scope->add([weak] {
                if (const std::shared_ptr<Exchange> exchange = weak.lock())
                    exchange->abort();
            });
        }
    }
};

// Turns a finished reply into a response or an exception. The order of the checks matters: size
// cap, then transport failure, then the status. A 404 or 500 is an ordinary response here, left to
// the caller to judge.
HttpResponse responseOf(QNetworkReply *reply, const Exchange &exchange)
{
    // Tested first because passing the cap aborts the reply, which would otherwise be reported as
    // an aborted connection.
    if (exchange.body->tooLarge())
        throw AnswerTooLargeError(exchange.answerByteLimit);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError code = reply->error();
    // 4xx/5xx also set error(); a transport-level code (below 200) means the exchange itself broke,
    // even when a status line had arrived (an answer cut short).
    const bool transportFailure = code != QNetworkReply::NoError && int(code) < 200;
    // A 404 sets error 203 and passes; a connection closed midway sets 2 and throws even after a
    // 200. ContentReSendError is 205, above the bound, but arrives without a status and so throws
    // through the first condition.
    if (!status.isValid() || transportFailure)
        throw failureFor(code, reply->url(), reply->errorString());
    HttpResponse response;
    response.statusCode = status.toInt();
    if (exchange.apiTarget)
        BackendContact::instance().noteAnswer(response.statusCode);
    response.headers = reply->rawHeaderPairs();
    response.bodyBytes = exchange.body->take(reply);
    return response;
}

// Runs on a pool thread, so it takes the bytes by value; QByteArray shares its data with an atomic
// count, and no reference to the response crosses threads.
std::optional<bj::value> parsedOffThread(QByteArray bytes)
{
    return parseJson(bytes);
}

// Holds its own reference to the exchange, so reply and client stay alive while it is suspended,
// even when the caller has stopped waiting.
QCoro::Task<HttpResponse> awaitFinished(std::shared_ptr<Exchange> exchange)
{
    QNetworkReply *reply = exchange->reply;
    // Awaiting the signal of a reply that has already finished would wait forever, as it is
    // emitted once.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    HttpResponse response = responseOf(reply, *exchange);
    // Large answers are parsed on another thread to keep the calling one responsive. Below the
    // threshold parsedBody stays a null pointer, which differs from a pointer to an empty
    // optional: the first means not parsed here, the second that the parse gave no value.
    if (response.bodyBytes.size() >= ApiHandler::offThreadParseBytes) {
        QFuture<std::optional<bj::value>> parsing = QtConcurrent::run(parsedOffThread, response.bodyBytes);
        std::optional<bj::value> parsed = co_await parsing;
        response.parsedBody = std::make_shared<const std::optional<bj::value>>(std::move(parsed));
    }
    co_return response;
}

// Resolves once the answer's headers arrived or the reply ended, whichever comes first.
QCoro::Task<void> awaitAnswerBegins(std::shared_ptr<Exchange> exchange)
{
    // Shared with both lambdas, so it remains valid for a signal whichever side ends first.
    auto begun = std::make_shared<async_detail::Outcome<void>>();
    QNetworkReply *reply = exchange->reply;
    // Covers a reply that got ahead of this call; its signals would not come again.
    if (reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        co_return;
    }
    QMetaObject::Connection a = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                                                 [begun] { begun->setValue(); });
    // A connection that fails before any header emits finished without metaDataChanged being
    // guaranteed, so both signals are needed.
    QMetaObject::Connection b = QObject::connect(reply, &QNetworkReply::finished, reply,
                                                 [begun] { begun->setValue(); });
    co_await async_detail::waitCopy(begun);
    QObject::disconnect(a);
    QObject::disconnect(b);
}

// Checks all headers before building anything, so a refused value means nothing is sent. hasBody
// influences just the charset added to a JSON content type. The origin of the API is passed in to
// filter credential headers.
QNetworkRequest buildRequest(const QUrl &url, const HttpHeaders &headers, const QUrl &apiOrigin, bool hasBody)
{
    // Values come from tokens and server answers; a CR/LF in one would add headers to the request.
    for (const auto &[name, value] : headers.entries()) {
        // The name is percent-encoded for the message, as it may itself hold the control character
        // that caused the refusal.
        if (!ApiHandler::isSafeHeaderValue(value) || !ApiHandler::isSafeHeaderValue(name))
            throw UnsafeHeaderValueError(QString::fromLatin1(name.toUtf8().toPercentEncoding()));
    }
    QNetworkRequest request(url);
    // Redirects would carry the credential headers wherever the server points; an API
    // redirect is answered as the status it is.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Backstop only: the stated limits run on the Clock (withTimeout). This frees a connection
    // that went silent after its caller's limit gave up on it.
    request.setTransferTimeout(int(std::chrono::milliseconds(inactivityBackstop).count()));
    if (settings().tls && url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(*settings().tls);
    const bool apiTarget = sameOrigin(url, apiOrigin);
    for (const auto &[name, value] : headers.entries()) {
        // The header is dropped silently and the request still goes out, so a call to another host
        // arrives there without token and tenant.
        if (!apiTarget && isCredentialHeader(name))
            continue;
        // "application/json" on a request with a body becomes "application/json; charset=utf-8". A
        // value that already has parameters does not match and is sent unchanged.
        QString sent = value;
        if (hasBody && name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0
            && sent.trimmed().compare(QLatin1String("application/json"), Qt::CaseInsensitive) == 0) {
            sent = sent.trimmed() + QStringLiteral("; charset=utf-8");
        }
        request.setRawHeader(name.toLatin1(), sent.toUtf8());
    }
    return request;
}

// A boundary found in no part's bytes, so no part can end early.
QByteArray multipartBoundary(const QList<MultipartPart> &parts)
{
    // Draws 128 random bits per try and starts over if the text occurs in a part. The prefix of 9
    // characters and at most 32 hex digits give 41 at most, within the 70 that multipart allows.
    for (;;) {
        quint64 random[2];
        QRandomGenerator::system()->fillRange(random);
        const QByteArray boundary = "korvelin-" + QByteArray::number(random[0], 16) + QByteArray::number(random[1], 16);
        const bool used = std::any_of(parts.cbegin(), parts.cend(), [&boundary](const MultipartPart &part) {
            return part.body.contains(boundary) || part.name.contains(boundary);
        });
        if (!used)
            return boundary;
    }
}

// multipart/form-data as one block of bytes: QHttpMultiPart's own body rewinds, so Qt would send
// an upload a second time by itself (OneShotBody).
QByteArray multipartBody(const QList<MultipartPart> &parts, const QByteArray &boundary)
{
    // Writes, for each part, the delimiter line, its headers, a blank line and the bytes; the
    // final delimiter ends in two more dashes. The boundary must be the one announced in the
    // Content-Type header.
    QByteArray out;
    for (const MultipartPart &part : parts) {
        out += "--" + boundary + "\r\n";
        QByteArray disposition = "form-data; name=\"" + part.name + '"';
        if (part.fileName) {
            QByteArray fileName = part.fileName->toUtf8();
            // A quote would end the quoted name early and a line break would start a new header
            // line: a"b.png is written as a%22b.png, and CR and LF are dropped.
            fileName.replace('"', "%22").replace('\r', "").replace('\n', "");
            disposition += "; filename=\"" + fileName + '"';
        }
        out += "Content-Disposition: " + disposition + "\r\n";
        if (!part.contentType.isEmpty())
            out += "Content-Type: " + part.contentType + "\r\n";
        out += "\r\n" + part.body + "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

} // namespace

// Gives other sources access to failureFor(), which has internal linkage, so that they report the
// same kinds and texts.
ConnectionFailure connectionFailureFor(QNetworkReply::NetworkError code, const QUrl &url, const QString &errorString)
{
    return failureFor(code, url, errorString);
}

// ---- ApiHandler ------------------------------------------------------------------------

ApiHandler::ApiHandler(const QString &baseUrl)
{
    // A blank address means the default. The address is not validated here; request() and
    // sendMultipart() do that before they send.
    m_baseUrl = baseUrl.trimmed();
    if (m_baseUrl.isEmpty())
        m_baseUrl = defaultApiBaseUrl();
}

// Order of precedence: the override, then the environment variable, then the address set at build
// time.
QString ApiHandler::defaultApiBaseUrl()
{
    TransportSettings &s = settings();
    if (s.baseUrlOverride)
        return QString::fromUtf8(s.baseUrlOverride->toEncoded()).trimmed();
    // Later changes to the variable are not noticed during the life of the process.
    if (!s.environmentRead) {
        s.environmentRead = true;
        const QString fromEnvironment = qEnvironmentVariable("KORVELIN_API_BASE_URL").trimmed();
        if (!fromEnvironment.isEmpty())
            s.environmentBaseUrl = fromEnvironment;
    }
    if (s.environmentBaseUrl)
        return *s.environmentBaseUrl;
    return QStringLiteral(KORVELIN_API_BASE_URL).trimmed();
}

QString ApiHandler::defaultTenantId()
{
    if (settings().tenantOverride)
        return settings().tenantOverride->trimmed();
    return QStringLiteral(KORVELIN_DEFAULT_TENANT_ID).trimmed();
}

// nullopt removes the override. Handlers that exist already keep the address they copied at
// construction, so set it before creating them.
void ApiHandler::setBaseUrlForTesting(std::optional<QUrl> url)
{
    settings().baseUrlOverride = std::move(url);
}

void ApiHandler::setDefaultTenantIdForTesting(std::optional<QString> tenantId)
{
    settings().tenantOverride = std::move(tenantId);
}

// Read by buildRequest() for each https request, so it also affects handlers that exist already.
void ApiHandler::setTlsConfigurationForTesting(std::optional<QSslConfiguration> config)
{
    settings().tls = std::move(config);
}

std::optional<QSslConfiguration> ApiHandler::tlsConfigurationForTesting()
{
    return settings().tls;
}

// Refuses the ranges 0x00 to 0x1F and 0x7F to 0x9F, so tab is refused along with CR and LF. An
// empty value passes.
bool ApiHandler::isSafeHeaderValue(QStringView value)
{
    return std::none_of(value.begin(), value.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7f && u <= 0x9f);
    });
}

// An empty result means the address is usable; otherwise it is the text for the user. Plain http
// passes for a loopback host alone.
QString ApiHandler::baseUrlProblem(const QString &baseUrl)
{
    const QUrl url(baseUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The server address is not a valid URL.");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return {};
    return QStringLiteral("The server address must use https.");
}

// Joins base and path as encoded bytes, so escapes already in the path are not encoded twice. One
// trailing slash of the base is cut, and the path is expected to bring its own leading one.
QUrl ApiHandler::uri(QByteArrayView encodedPath, const std::optional<FormQuery> &query) const
{
    QByteArray base = m_baseUrl.toUtf8();
    if (base.endsWith('/'))
        base.chop(1);
    QByteArray target = base + encodedPath.toByteArray();
    // No query leaves the path's own one in place; a given query replaces it. With an empty query,
    // "/a?x=1" becomes "/a".
    if (query) {
        const qsizetype q = target.indexOf('?');
        if (q >= 0)
            target.truncate(q);
        if (!query->isEmpty())
            target += '?' + query->encoded();
    }
    return QUrl::fromEncoded(target, QUrl::StrictMode);
}

// Accepts both spellings of the claim and yields an empty string when the token has no readable
// payload or neither key, so resolveTenantId() can go on to the default.
QString ApiHandler::tenantClaimOf(const QString &accessToken)
{
    const auto claims = JwtHelper::payload(accessToken);
    if (!claims)
        return {};
    const bj::value holder(*claims);
    const bj::value *claim = jsonread::firstPresent(&holder, {"tenantId", "tenantID"});
    return claim ? jsonTextForm(*claim).trimmed() : QString();
}

// The explicit id wins, then the token's claim, then the default. Each is trimmed, so a blank one
// counts as absent.
QString ApiHandler::resolveTenantId(const QString &accessToken, const QString &explicitTenantId)
{
    const QString given = explicitTenantId.trimmed();
    if (!given.isEmpty())
        return given;
    const QString claim = tenantClaimOf(accessToken);
    if (!claim.isEmpty())
        return claim;
    return defaultTenantId();
}

HttpHeaders ApiHandler::authHeaders(const QString &accessToken, const QString &tenantId, bool json) const
{
    HttpHeaders headers;
    headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken);
    const QString tenant = resolveTenantId(accessToken, tenantId);
    // With no tenant from any source the header is left out, not sent empty.
    if (!tenant.isEmpty())
        headers.set(QStringLiteral("X-TenantID"), tenant);
    if (json)
        headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return headers;
}

// Common path of all verbs. Being a coroutine, it delivers its exceptions when the task is
// awaited, including those for a bad verb, address or header.
QCoro::Task<HttpResponse> ApiHandler::request(QString method, QUrl uri, HttpHeaders headers,
                                              std::optional<QByteArray> body) const
{
    static const QStringList verbs{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                   QStringLiteral("PATCH"), QStringLiteral("DELETE")};
    // The comparison is case-sensitive: "get" is refused.
    if (!verbs.contains(method))
        throw UnsupportedOperationError(QString(QStringLiteral("Unsupported HTTP method: ") + method).toStdString());
    const QString problem = baseUrlProblem(m_baseUrl);
    if (!problem.isEmpty())
        throw InsecureBaseUrlError(problem.toStdString());

    const bool isGet = method == QLatin1String("GET");
    // A body passed with GET is ignored.
    const bool sendsBody = !isGet && body.has_value();
    const QNetworkRequest request = buildRequest(uri, headers, QUrl(m_baseUrl), sendsBody);

    auto exchange = std::make_shared<Exchange>();
    exchange->answerByteLimit = m_answerByteLimit;
    exchange->apiTarget = sameOrigin(uri, QUrl(m_baseUrl));
    // A write without a body also goes through sendOnce(), with zero bytes, so that it too has a
    // body Qt cannot rewind.
    if (isGet)
        exchange->reply = exchange->manager->get(request);
    else
        exchange->sendOnce(request, method.toLatin1(), sendsBody ? *body : QByteArray());
    exchange->watch(exchange);
    // Tasks start in their own statements: GCC 12 destroys some temporaries of a co_await
    // expression twice.
    if (!isGet) {
        // Writes get no time limit here; what bounds them is the caller's abort scope and the
        // inactivity backstop.
        auto finished = awaitFinished(exchange);
        co_return co_await std::move(finished);
    }
    try {
        auto limited = withTimeout(awaitFinished(exchange), m_getLimit, QStringLiteral("GET request"));
        co_return co_await std::move(limited);
    } catch (const TimeoutError &) {
        // Giving up on the wait does not stop the transfer, because awaitFinished() still holds
        // the exchange. The explicit abort ends it.
        exchange->abort();
        throw;
    }
}

QCoro::Task<HttpResponse> ApiHandler::get(QUrl uri, HttpHeaders headers) const
{
    return request(QStringLiteral("GET"), std::move(uri), std::move(headers));
}

QCoro::Task<HttpResponse> ApiHandler::post(QUrl uri, HttpHeaders headers, std::optional<QByteArray> body) const
{
    return request(QStringLiteral("POST"), std::move(uri), std::move(headers), std::move(body));
}

QCoro::Task<HttpResponse> ApiHandler::put(QUrl uri, HttpHeaders headers, std::optional<QByteArray> body) const
{
    return request(QStringLiteral("PUT"), std::move(uri), std::move(headers), std::move(body));
}

QCoro::Task<HttpResponse> ApiHandler::patch(QUrl uri, HttpHeaders headers, std::optional<QByteArray> body) const
{
    return request(QStringLiteral("PATCH"), std::move(uri), std::move(headers), std::move(body));
}

QCoro::Task<HttpResponse> ApiHandler::deleteRequest(QUrl uri, HttpHeaders headers,
                                                    std::optional<QByteArray> body) const
{
    return request(QStringLiteral("DELETE"), std::move(uri), std::move(headers), std::move(body));
}

// Sends form parts as one upload and waits in two stages: first, under a limit, for the answer to
// begin, then for its end.
QCoro::Task<HttpResponse> ApiHandler::sendMultipart(MultipartRequest multipart) const
{
    const QString problem = baseUrlProblem(m_baseUrl);
    if (!problem.isEmpty())
        throw InsecureBaseUrlError(problem.toStdString());

    auto exchange = std::make_shared<Exchange>();
    // Chosen once and used for both the header and the body, which have to agree.
    const QByteArray boundary = multipartBoundary(multipart.parts);
    // The encoding sets its own content type with the boundary.
    HttpHeaders headers = multipart.headers;
    // A caller's Content-Type would lack the boundary and leave the server unable to split the
    // parts.
    headers.remove(u"Content-Type");
    QNetworkRequest request = buildRequest(multipart.url, headers, QUrl(m_baseUrl), false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
    exchange->answerByteLimit = m_answerByteLimit;
    exchange->apiTarget = sameOrigin(multipart.url, QUrl(m_baseUrl));
    exchange->sendOnce(request, multipart.method, multipartBody(multipart.parts, boundary));
    exchange->watch(exchange);

    try {
        // The limit covers sending the parts and waiting for the first headers. Reading the rest
        // of the answer is not counted against it.
        auto begins = withTimeout(awaitAnswerBegins(exchange), multipartAttemptLimit, QStringLiteral("Upload"));
        co_await std::move(begins);
    } catch (const TimeoutError &) {
        exchange->abort();
        throw;
    }
    // The reply may have finished during the first stage; awaitFinished() checks for that before
    // waiting on the signal.
    auto finished = awaitFinished(exchange);
    co_return co_await std::move(finished);
}
