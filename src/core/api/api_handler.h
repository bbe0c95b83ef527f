#pragma once

// The HTTP layer under every back-end call: one base URL, header building (bearer token and
// tenant header, only ever sent to that base URL's origin), single-use clients, per-attempt
// time limits and the project's own network error types.

#include "app_export.h"
#include "utils/api_path.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace boost::json {
class value;
}

// Request headers in the order they were set. Names are looked up without regard to case,
// as HTTP does; setting an existing name (any case) replaces its value under the stored name.
class APP_EXPORT HttpHeaders
{
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<QPair<QString, QString>> entries);

    void set(const QString &name, const QString &value);
    void remove(QStringView name);
    // Index of the first entry whose lower-case name equals name's lower-case form; -1 if none.
    qsizetype indexOf(QStringView name) const;
    bool contains(QStringView name) const { return indexOf(name) >= 0; }
    std::optional<QString> value(QStringView name) const;

    const QList<QPair<QString, QString>> &entries() const { return m_entries; }
    QList<QPair<QString, QString>> &entries() { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    friend bool operator==(const HttpHeaders &a, const HttpHeaders &b) { return a.m_entries == b.m_entries; }

private:
    QList<QPair<QString, QString>> m_entries;
};

// One complete HTTP answer.
struct APP_EXPORT HttpResponse {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray bodyBytes;
    // A large body is parsed as JSON off the UI thread as it arrives: the result (nothing when
    // it is not JSON) is kept here for the decoders. Null when the body was left for them to parse.
    std::shared_ptr<const std::optional<boost::json::value>> parsedBody;

    // The body as UTF-8 text.
    QString body() const;
    // First header of that name (any case); empty when absent.
    QByteArray header(QByteArrayView name) const;
};

// One part of a multipart/form-data request.
struct APP_EXPORT MultipartPart {
    QByteArray name;
    std::optional<QString> fileName; // absent: a plain form field
    QByteArray contentType;
    QByteArray body;
};

// A multipart request as plain data; the transport encodes it afresh for every attempt it makes
// (a resend after a refreshed token).
struct APP_EXPORT MultipartRequest {
    QByteArray method; // "POST", "PUT", ...
    QUrl url;
    HttpHeaders headers;
    QList<MultipartPart> parts;

    // A part holding JSON text, content type "application/json; charset=utf-8", no file name.
    void addJsonPart(const QByteArray &name, const QByteArray &jsonText);
    void addFilePart(const QByteArray &name, const QByteArray &bytes, const QString &fileName,
                     const QByteArray &contentType);
};

// A failure to reach the server or to complete the exchange (no HTTP answer). The texts hold
// the phrases that the recoverability check and the login messages look for.
class APP_EXPORT ConnectionFailure : public std::runtime_error
{
public:
    enum class Kind {
        HostLookup,         // "Failed host lookup: <host>"
        ConnectionRefused,  // "Connection refused"
        ConnectionClosed,   // "Connection closed ..."
        Handshake,          // "HandshakeException: ..."
        NetworkUnreachable, // "Network is unreachable"
        TimedOut,           // "Connection timed out"
        Other,
    };

    ConnectionFailure(Kind kind, const QString &text);

    Kind kind() const { return m_kind; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// A method that the transport does not send (programming error, never shown to users).
class APP_EXPORT UnsupportedOperationError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// A call made with an argument it cannot use (programming error).
class APP_EXPORT InvalidArgumentError : public std::invalid_argument
{
public:
    InvalidArgumentError(const QString &argumentName, const QString &message, const QString &value);

    QString argumentName() const { return m_argumentName; }
    QString message() const { return m_message; }
    QString value() const { return m_value; }

private:
    QString m_argumentName;
    QString m_message;
    QString m_value;
};

// A header value that holds a control character (CR, LF, NUL, ...): it could split the header and add
// others of the sender's choosing, so nothing is sent. The text names the header, never its value.
class APP_EXPORT UnsafeHeaderValueError : public std::invalid_argument
{
public:
    explicit UnsafeHeaderValueError(const QString &headerName);
};

// The answer was larger than the transport reads (its declared length or what arrived, counted as
// it arrives, chunked or not); the reply was aborted and nothing of it is used.
class APP_EXPORT AnswerTooLargeError : public std::runtime_error
{
public:
    explicit AnswerTooLargeError(qint64 limitBytes);
    qint64 limitBytes() const { return m_limitBytes; }

private:
    qint64 m_limitBytes;
};

// The configured base URL may not carry credentials (not https and not a loopback host).
class APP_EXPORT InsecureBaseUrlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class APP_EXPORT ApiHandler
{
public:
    static constexpr std::chrono::seconds getAttemptLimit{30};
    static constexpr std::chrono::seconds multipartAttemptLimit{60};
    // The most an answer may hold before it is aborted (AnswerTooLargeError). A page of 200
    // orders with their items is about 2 MB; this leaves room for the largest listings while a
    // runaway or endless answer stops long before it can exhaust memory.
    static constexpr qint64 defaultAnswerByteLimit = 16 * 1024 * 1024;
    // From this size on a body is parsed off the UI thread: parsing it would hold the UI for
    // milliseconds, and a 50 MB field on every poll kept it three quarters busy.
    static constexpr qint64 offThreadParseBytes = 1024 * 1024;

    // Trims the base URL; a blank one is replaced by defaultApiBaseUrl().
    explicit ApiHandler(const QString &baseUrl = {});

    const QString &baseUrl() const { return m_baseUrl; }

    // The answer size this handler reads; endpoints whose data can be larger raise it on their copy.
    qint64 answerByteLimit() const { return m_answerByteLimit; }
    void setAnswerByteLimit(qint64 bytes) { m_answerByteLimit = bytes; }
    // The limit of one GET attempt; a caller that sets a longer limit of its own on the whole
    // exchange raises it on its copy, so the caller's limit decides.
    std::chrono::milliseconds getLimit() const { return m_getLimit; }
    void setGetLimit(std::chrono::milliseconds limit) { m_getLimit = limit; }

    // Base URL (one trailing '/' dropped) joined with the encoded path; a given query replaces
    // any query of the path, form-encoded in its own order.
    QUrl uri(QByteArrayView encodedPath, const std::optional<FormQuery> &query = std::nullopt) const;

    // "Authorization", then "X-TenantID" (when one resolves), then "Content-Type" when json.
    HttpHeaders authHeaders(const QString &accessToken, const QString &tenantId = {}, bool json = true) const;

    // One attempt. The method must be exactly GET, POST, PUT, PATCH or DELETE, else
    // UnsupportedOperationError. A body is sent with every verb but GET, as UTF-8 with
    // "charset=utf-8" added to a JSON content type. GET has getLimit() (30 s unless raised; TimeoutError);
    // the other verbs none here. No HTTP status is an error at this level. Every answer is read
    // as it arrives and aborted past answerByteLimit() (AnswerTooLargeError), whatever its headers
    // say. A write reaches the server at most once: Qt never sends it again by itself, so a
    // connection closed before any answer fails it with ConnectionFailure (ConnectionClosed), whose
    // outcome is unknown; a GET may be sent once more by Qt then.
    QCoro::Task<HttpResponse> request(QString method, QUrl uri, HttpHeaders headers,
                                      std::optional<QByteArray> body = std::nullopt) const;
    QCoro::Task<HttpResponse> get(QUrl uri, HttpHeaders headers) const;
    QCoro::Task<HttpResponse> post(QUrl uri, HttpHeaders headers, std::optional<QByteArray> body) const;
    QCoro::Task<HttpResponse> put(QUrl uri, HttpHeaders headers, std::optional<QByteArray> body) const;
    QCoro::Task<HttpResponse> patch(QUrl uri, HttpHeaders headers, std::optional<QByteArray> body) const;
    QCoro::Task<HttpResponse> deleteRequest(QUrl uri, HttpHeaders headers,
                                            std::optional<QByteArray> body = std::nullopt) const;

    // One multipart attempt: 60 s until the answer begins, then the body without a limit; like
    // any write, never sent a second time by Qt.
    QCoro::Task<HttpResponse> sendMultipart(MultipartRequest request) const;

    // The tenant for "X-TenantID": the explicit one, else the token's "tenantId"/"tenantID"
    // claim, else defaultTenantId(); all trimmed, empty when none.
    static QString resolveTenantId(const QString &accessToken, const QString &explicitTenantId);
    // The token's "tenantId" (else "tenantID") claim in text form, trimmed; empty on any failure.
    static QString tenantClaimOf(const QString &accessToken);

    // True when the text holds no control character (below U+0020, or U+007F..U+009F) and can
    // travel as a header value as it is.
    static bool isSafeHeaderValue(QStringView value);

    // Build settings, with the overrides below applied.
    static QString defaultApiBaseUrl();
    static QString defaultTenantId();

    // Why this base URL must not be used (not https and not a loopback host, or unusable); empty when fine.
    static QString baseUrlProblem(const QString &baseUrl);

    // The environment variable KORVELIN_API_BASE_URL, when set, replaces the built-in base URL
    // (demo and end-to-end runs); it is read on first use.
    static void setBaseUrlForTesting(std::optional<QUrl> url);
    static void setDefaultTenantIdForTesting(std::optional<QString> tenantId);
    // TLS settings for requests to the base URL (tests trust their own CA this way).
    static void setTlsConfigurationForTesting(std::optional<QSslConfiguration> config);
    // Those settings, for the back-end probe's own connection; nothing in the running program.
    static std::optional<QSslConfiguration> tlsConfigurationForTesting();

private:
    QString m_baseUrl;
    qint64 m_answerByteLimit = defaultAnswerByteLimit;
    std::chrono::milliseconds m_getLimit = getAttemptLimit;
};
