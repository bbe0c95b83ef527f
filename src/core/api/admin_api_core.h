#pragma once

// The shared core of the REST client: the transport, the one send path of the endpoint methods,
// error answers and decoders. The endpoint methods live in one class per area
// (admin_api_service_<area>.h), each over this core; AdminApiService (admin_api_service.h), the
// header callers include, joins them.
//
// Endpoint methods share one shape: the access token comes first; the method describes its
// request (an EndpointRequest: verb, ApiPath, query, body, accepted statuses, limit, failure
// text) and hands it to send, which builds the URI (ids percent-encoded, refused ids never
// sent), runs the whole exchange under the limit (30 s for most), and turns a status outside the
// accepted set into an AdminApiException with the method's own failure text. Most methods hand
// their request to sendForObject, sendForList, sendForPage or sendForListUnder, which decode the
// answer too; the others decode it with one of the decoders below.

#include "app_export.h"
#include "api/api_handler.h"
#include "utils/api_path.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

// Field name → message, in the answer's order.
using FieldErrors = QList<QPair<QString, QString>>;

// An HTTP error answer, an unreadable answer, or a request refused before sending.
class APP_EXPORT AdminApiException : public std::exception
{
public:
    explicit AdminApiException(QString message, std::optional<int> statusCode = std::nullopt,
                               FieldErrors fieldErrors = {});

    const QString &message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }
    const FieldErrors &fieldErrors() const { return m_fieldErrors; }
    // The message of one field, empty when none.
    QString fieldError(const QString &field) const;

    // "[status] message" with a status, else the message alone.
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    FieldErrors m_fieldErrors;
    QByteArray m_what;
};

// The readable text of a caught failure: an API error's message, any other exception's
// what(), else `fallback`; empty when there is no failure.
APP_EXPORT QString exceptionText(std::exception_ptr error, const QString &fallback = QString());

// One page of a paged list.
struct APP_EXPORT AdminDataPage {
    QList<bj::object> items;
    qint64 totalElements = 0;
    qint64 totalPages = 0;
    qint64 number = 0; // zero-based page index
    qint64 size = 0;
};

// An extra file of a multipart upload.
struct APP_EXPORT AdminMultipartFilePart {
    QString fieldName;
    QByteArray imageBytes;
    QString imageFileName;
};

// The generic authenticated call for features whose endpoints have no method of their own.
struct APP_EXPORT AuthenticatedJsonRequest {
    QString accessToken;
    QString method;                   // trimmed and upper-cased before use
    ApiPath path{QByteArrayView("")}; // ids added with ApiPath::id
    std::optional<FormQuery> query;
    std::optional<bj::value> body;
    QString fallbackError = QStringLiteral("Request failed.");
    QSet<int> successStatuses{200};
    QString tenantId; // "X-TenantID" before the token's claim
};

// The answer of a login or a token refresh.
struct APP_EXPORT AdminAuthResponse {
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0; // seconds; 0 when the answer gave none
    bj::object user;
    QString tokenTenantId;
};

// One file of an upload, sent as it is.
struct APP_EXPORT UploadPart {
    QByteArray fieldName;
    QByteArray bytes;
    QString fileName;
    QByteArray contentType;
};

struct EndpointRequest;

class APP_EXPORT AdminApiCore
{
public:
    // Limit of a whole exchange (resend included) for most endpoint methods.
    static constexpr std::chrono::seconds defaultRequestLimit{30};

    // Takes the access token a request was sent with (may be empty); yields a new token or nothing.
    using UnauthorizedRefresher = std::function<QCoro::Task<std::optional<QString>>(QString staleToken)>;
    // Sends one attempt with the given headers.
    using AttemptSender = std::function<QCoro::Task<HttpResponse>(HttpHeaders headers)>;
    // Builds a new, unsent multipart request carrying the given headers.
    using MultipartBuilder = std::function<MultipartRequest(const HttpHeaders &headers)>;

    // A point in time as the endpoints send it (UTC, microseconds).
    using Instant = std::chrono::sys_time<std::chrono::microseconds>;

    // The transport on the current base URL.
    ApiHandler handler() const { return ApiHandler(); }
    // Why the configured base URL is refused (see ApiHandler::baseUrlProblem); empty when usable.
    // The shell checks this at start and refuses to run with an insecure back end address.
    QString configurationError() const;

    void setUnauthorizedRefresher(UnauthorizedRefresher refresher);
    bool hasUnauthorizedRefresher() const { return static_cast<bool>(m_refresher); }

    // Generic authenticated JSON call: nothing for 204 or an empty body, else any JSON value.
    // An unsupported method throws InvalidArgumentError("method", "Unsupported HTTP method", method).
    QCoro::Task<std::optional<bj::value>> sendAuthenticatedJson(AuthenticatedJsonRequest request);

    // URI for a path; a path holding a refused id throws AdminApiException("Invalid identifier.")
    // without status, so nothing is sent.
    QUrl uri(const ApiPath &path, const std::optional<FormQuery> &query = std::nullopt) const;
    HttpHeaders authHeaders(const QString &accessToken, const QString &tenantId = {}, bool json = true) const;

    // One JSON request through sendWithAuthRetry. A body is JSON-encoded once (writeJson) and
    // the same text is sent again on a resend.
    QCoro::Task<HttpResponse> get(QUrl uri, HttpHeaders headers);
    QCoro::Task<HttpResponse> post(QUrl uri, HttpHeaders headers, std::optional<bj::value> body);
    QCoro::Task<HttpResponse> put(QUrl uri, HttpHeaders headers, std::optional<bj::value> body = std::nullopt);
    QCoro::Task<HttpResponse> patch(QUrl uri, HttpHeaders headers, std::optional<bj::value> body);
    QCoro::Task<HttpResponse> deleteRequest(QUrl uri, HttpHeaders headers,
                                            std::optional<bj::value> body = std::nullopt);
    // A multipart request through sendWithAuthRetry; the builder runs once per attempt.
    QCoro::Task<HttpResponse> sendMultipart(MultipartBuilder builder, HttpHeaders headers);
    // The one send path of the endpoint methods: builds the URI (a refused id throws
    // "Invalid identifier." without a request), sends with the token's headers through
    // sendWithAuthRetry under the request's limit (limitExchange, which aborts the open reply),
    // and throws throwResponseError with the request's failure text for a status outside its
    // accepted set. Yields the accepted answer for the method to decode.
    QCoro::Task<HttpResponse> send(QString accessToken, EndpointRequest request);
    // send, then the accepted answer decoded with jsonOrThrow, jsonListOrThrow or jsonPageOrThrow:
    // the three answers most endpoints give, so their methods are the request and one call.
    QCoro::Task<bj::object> sendForObject(QString accessToken, EndpointRequest request);
    QCoro::Task<QList<bj::object>> sendForList(QString accessToken, EndpointRequest request);
    QCoro::Task<AdminDataPage> sendForPage(QString accessToken, EndpointRequest request);
    // send, then the objects of the answer object's `key` list (a literal); none when that is no list.
    QCoro::Task<QList<bj::object>> sendForListUnder(QString accessToken, EndpointRequest request, std::string_view key);
    // The parts of an upload's option images: blank field names and empty files left out, a
    // blank file name becomes "image.png", the content type follows the file name.
    static QList<UploadPart> uploadParts(const QList<AdminMultipartFilePart> &files);
    // Sends once; a 401 to a request carrying an authorization header gets one refresh through
    // the installed refresher and one resend with a copy of the headers. Never a third attempt.
    QCoro::Task<HttpResponse> sendWithAuthRetry(HttpHeaders headers, AttemptSender sendOnce);

    // Throws the AdminApiException of an error answer; the failure text applies when the
    // answer carries no readable message.
    [[noreturn]] static void throwResponseError(const HttpResponse &response, const QString &failureText);
    static QString extractErrorMessage(int statusCode, const QByteArray &body);
    static FieldErrors extractFieldErrors(const QByteArray &body);

    // Decoders. An unreadable body throws AdminApiException("Unexpected server response format.")
    // with the answer's status.
    static bj::value jsonAnyOrThrow(const HttpResponse &response);
    static bj::object jsonOrThrow(const HttpResponse &response);
    static QList<bj::object> jsonListOrThrow(const HttpResponse &response);
    static AdminDataPage jsonPageOrThrow(const HttpResponse &response);
    // The tokens, lifetime and user of a login or refresh answer; missing members stay empty.
    // `status` goes into the refusal of an answer whose token could inject headers.
    static AdminAuthResponse readAuthResponse(const bj::object &answer, int status = 200);

    // Nulls removed recursively (absent for a null value); empty objects and lists are kept.
    static std::optional<bj::value> stripNullJsonValues(const std::optional<bj::value> &value);
    static bj::object stripNullJsonMap(const bj::object &map);

    // A multipart request whose first part is "data" holding the JSON body.
    static MultipartRequest multipartWithJsonData(const QByteArray &method, const QUrl &uri,
                                                  const HttpHeaders &headers, const bj::value &data);
    static void addMultipartFileParts(MultipartRequest &request, const QList<AdminMultipartFilePart> &parts);
    static QByteArray multipartContentTypeForFileName(const QString &fileName);

    // A trimmed UUID (versions 1-5) or nothing.
    static std::optional<QString> uuidOrNull(const QString &value);

    // Test hook: forget the installed refresher.
    void resetForTesting();

protected:
    AdminApiCore() = default;

    // A whole number from a JSON number (truncated) or from decimal text; nothing otherwise.
    static std::optional<qint64> integerOf(const bj::value *v);

private:
    QCoro::Task<HttpResponse> sendJson(QByteArray method, QUrl uri, HttpHeaders headers,
                                       std::optional<bj::value> body);

    UnauthorizedRefresher m_refresher;
};

// What one endpoint method sends and which answers it takes; AdminApiCore::send does the rest.
// Written as a named local with designated initializers, never inside a co_await expression.
struct APP_EXPORT EndpointRequest {
    QByteArray method = "GET";
    ApiPath path{QByteArrayView("")}; // ids added with ApiPath::id
    std::optional<FormQuery> query;
    // The JSON body; of an upload, its "data" part.
    std::optional<bj::value> body;
    QList<int> accepted{200};
    // Names the exchange in the TimeoutError of its limit.
    QString what;
    // The error text when an answer outside `accepted` carries no readable message.
    QString failureText;
    // The whole exchange, a resend after a 401 included.
    std::chrono::milliseconds limit = AdminApiCore::defaultRequestLimit;
    // Set: sent as multipart ("data", then these files) under the transport's own per-attempt
    // limit only, and never with the JSON content type.
    std::optional<QList<UploadPart>> upload;
    bool jsonContentType = true;
    // Set: sent with exactly these headers instead of the access token's.
    std::optional<HttpHeaders> headers;
};
