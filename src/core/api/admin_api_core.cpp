/*
 * Sends the admin API's HTTP requests and turns the answers into JSON values or exceptions. Both
 * request paths, sendJson and send, wrap the transport call in a function that can be run again
 * and pass it to sendWithAuthRetry, which repeats it once with a new token after a 401. The answer
 * then goes through a status check, where throwResponseError builds an exception from the body,
 * and through a decoder for the expected shape. A decoder that cannot use a body reports it with
 * the same exception type, so callers handle one kind of failure for both.
 */
#include "api/admin_api_core.h"
#include "api/exchange_limit.h"
#include "utils/async/abort_scope.h"

#include "api/admin_api_exchange.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/checked_count.h"
#include "utils/helper/jwt_helper.h"
#include "utils/helper/uuid_helper.h"

#include <QRegularExpression>

#include <cmath>

using namespace std::chrono_literals;
using adminexchange::objectsOf;

namespace {

const QString unexpectedFormat = QStringLiteral("Unexpected server response format.");

// A member "in its text form": strings as they are, scalars as JSON writes them, objects and
// lists as their JSON text; null gives "".
QString memberText(const bj::value &v)
{
    if (v.is_null())
        return {};
    if (v.is_object() || v.is_array())
        return QString::fromUtf8(writeJson(v));
    return jsonTextForm(v);
}

// Turns one entry of an "errors" object into display text. Lists are read recursively and joined
// by line feeds, so ["a", ["b", 3], null] gives "a", "b" and "3" on three lines. Blank strings,
// nulls and objects yield no message, and so does a list without usable elements.
std::optional<QString> fieldMessage(const bj::value &v)
{
    if (v.is_string()) {
        const QString text = qstr(v.as_string()).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    if (v.is_number() || v.is_bool())
        return jsonTextForm(v);
    if (v.is_array()) {
        QStringList parts;
        for (const bj::value &element : v.as_array()) {
            if (auto message = fieldMessage(element); message && !message->isEmpty())
                parts.append(*message);
        }
        if (parts.isEmpty())
            return std::nullopt;
        return parts.join(QLatin1Char('\n'));
    }
    return std::nullopt;
}

QByteArray bodyText(const std::optional<bj::value> &body)
{
    return body ? writeJson(*body) : QByteArray();
}

} // namespace

// Reads the tokens, the lifetime and the user from a sign-in answer. The tenant comes from inside
// the access token, not from a member of the answer. An expiresIn that is missing or not a number
// becomes 0, while the text "3600" is accepted as 3600.
AdminAuthResponse AdminApiCore::readAuthResponse(const bj::object &answer, int status)
{
    const bj::value holder(answer);
    AdminAuthResponse auth;
    auth.accessToken = jsonread::text(jsonread::field(&holder, "accessToken"));
    auth.refreshToken = jsonread::text(jsonread::field(&holder, "refreshToken"));
    auth.expiresIn = integerOf(jsonread::field(&holder, "expiresIn")).value_or(0);
    if (const bj::object *user = jsonread::asObject(jsonread::field(&holder, "user")))
        auth.user = *user;
    auth.tokenTenantId = JwtHelper::tenantIdFromJwt(auth.accessToken);
    // Both travel in headers of every later request and are kept for the next start: a control
    // character in either (a CR/LF adds headers) makes the whole answer unusable.
    for (const QString *sent : {&auth.accessToken, &auth.tokenTenantId}) {
        if (!ApiHandler::isSafeHeaderValue(*sent))
            throw AdminApiException(unexpectedFormat, status);
    }
    return auth;
}

std::optional<qint64> AdminApiCore::integerOf(const bj::value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->as_int64();
    // An unsigned value above the signed range is held at the largest qint64 instead of wrapping
    // to a negative number.
    if (v->is_uint64())
        return v->as_uint64() > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                            : qint64(v->as_uint64());
    if (v->is_double()) {
        const double d = std::trunc(v->as_double());
        // Converting a double outside the qint64 range is undefined in C++, so the bound sits a
        // little below 2^63, about 9.22e18. Infinities and NaN are refused as well.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    if (v->is_string()) {
        static const QRegularExpression integerText(QStringLiteral("\\A[+-]?[0-9]+\\z"));
        const QString text = qstr(v->as_string()).trimmed();
        if (!integerText.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok);
        // A string of digits too long for 64 bits passes the pattern but fails here, and counts as
        // no number.
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// ---- AdminApiException -----------------------------------------------------------------

AdminApiException::AdminApiException(QString message, std::optional<int> statusCode, FieldErrors fieldErrors)
    : m_message(std::move(message)), m_statusCode(statusCode), m_fieldErrors(std::move(fieldErrors))
{
    // The UTF-8 form is built once and kept. toString reads the message and the status, so this
    // has to wait until both are initialised.
    m_what = toString().toUtf8();
}

QString AdminApiException::fieldError(const QString &field) const
{
    // The name must match exactly. extractFieldErrors stores trimmed names, so a name with spaces
    // around it finds nothing; an unknown field gives an empty string.
    for (const auto &[name, message] : m_fieldErrors) {
        if (name == field)
            return message;
    }
    return {};
}

QString exceptionText(std::exception_ptr error, const QString &fallback)
{
    if (!error)
        return {};
    // Rethrowing is the way to get at the type behind an exception_ptr. The fallback is used only
    // for something thrown that is neither of the two types above it; a null pointer gives an
    // empty text.
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return fallback;
    }
}

QString AdminApiException::toString() const
{
    // Status 404 with "Not found" reads "[404] Not found". The message is inserted last, so a "%1"
    // inside it is not taken for a placeholder.
    if (m_statusCode)
        return QStringLiteral("[%1] %2").arg(*m_statusCode).arg(m_message);
    return m_message;
}

// ---- Configuration ---------------------------------------------------------------------

QString AdminApiCore::configurationError() const
{
    return ApiHandler::baseUrlProblem(handler().baseUrl());
}

// An empty function switches the resend off: sendWithAuthRetry then hands a 401 straight back.
void AdminApiCore::setUnauthorizedRefresher(UnauthorizedRefresher refresher)
{
    m_refresher = std::move(refresher);
}

void AdminApiCore::resetForTesting()
{
    m_refresher = nullptr;
}

std::optional<QString> AdminApiCore::uuidOrNull(const QString &value)
{
    return UuidHelper::uuidOrNull(QStringView(value));
}

// ---- URI, headers, sending -------------------------------------------------------------

QUrl AdminApiCore::uri(const ApiPath &path, const std::optional<FormQuery> &query) const
{
    // A path that is not valid stops here, before anything is sent, so the exception carries no
    // status code.
    if (!path.isValid())
        throw AdminApiException(QStringLiteral("Invalid identifier."));
    return handler().uri(path.encoded(), query);
}

HttpHeaders AdminApiCore::authHeaders(const QString &accessToken, const QString &tenantId, bool json) const
{
    return handler().authHeaders(accessToken, tenantId, json);
}

QCoro::Task<HttpResponse> AdminApiCore::sendJson(QByteArray method, QUrl uri, HttpHeaders headers,
                                                 std::optional<bj::value> body)
{
    // Encoded once, so a resend carries the very same text.
    std::optional<QByteArray> text;
    // The text stays unset when there is no body, which keeps "no body" apart from an empty one.
    if (body)
        text = bodyText(body);
    // Copied into the sender, so the first attempt and the resend use the same transport.
    const ApiHandler transport = handler();
    const QString verb = QString::fromLatin1(method);
    // The sender is a named local and the task is started in its own statement: GCC 12 destroys a
    // lambda temporary inside a co_await expression twice.
    AttemptSender sendOnce = [transport, verb, uri, text](HttpHeaders h) {
        return transport.request(verb, uri, std::move(h), text);
    };
    auto task = sendWithAuthRetry(std::move(headers), std::move(sendOnce));
    co_return co_await std::move(task);
}

// The verb functions only pass their arguments on to sendJson and return its task. They do not
// check the status, so a caller receives error answers as ordinary responses.
QCoro::Task<HttpResponse> AdminApiCore::get(QUrl uri, HttpHeaders headers)
{
    return sendJson("GET", std::move(uri), std::move(headers), std::nullopt);
}

QCoro::Task<HttpResponse> AdminApiCore::post(QUrl uri, HttpHeaders headers, std::optional<bj::value> body)
{
    return sendJson("POST", std::move(uri), std::move(headers), std::move(body));
}

QCoro::Task<HttpResponse> AdminApiCore::put(QUrl uri, HttpHeaders headers, std::optional<bj::value> body)
{
    return sendJson("PUT", std::move(uri), std::move(headers), std::move(body));
}

QCoro::Task<HttpResponse> AdminApiCore::patch(QUrl uri, HttpHeaders headers, std::optional<bj::value> body)
{
    return sendJson("PATCH", std::move(uri), std::move(headers), std::move(body));
}

QCoro::Task<HttpResponse> AdminApiCore::deleteRequest(QUrl uri, HttpHeaders headers,
                                                      std::optional<bj::value> body)
{
    return sendJson("DELETE", std::move(uri), std::move(headers), std::move(body));
}

// Takes a builder instead of a finished request, because the headers are part of the multipart
// request and a resend needs a new Authorization value among them.
QCoro::Task<HttpResponse> AdminApiCore::sendMultipart(MultipartBuilder builder, HttpHeaders headers)
{
    const ApiHandler transport = handler();
    AttemptSender sendOnce = [transport, builder](HttpHeaders h) {
        // A fresh copy of the headers and a fresh request for every attempt.
        return transport.sendMultipart(builder(HttpHeaders(h)));
    };
    auto task = sendWithAuthRetry(std::move(headers), std::move(sendOnce));
    co_return co_await std::move(task);
}

// Runs a described endpoint call from address to status check. The parameters are taken by value
// because the coroutine still reads the request after its wait, when the caller's own object may
// be gone. An invalid path is reported through the task, like every other failure.
QCoro::Task<HttpResponse> AdminApiCore::send(QString accessToken, EndpointRequest request)
{
    const QUrl target = uri(request.path, request.query);
    const bool upload = request.upload.has_value();
    // Headers given in the request replace the built ones entirely, and the access token is then
    // not used. An upload never asks for the JSON content type, since its body is multipart.
    const HttpHeaders headers = request.headers ? *request.headers
                                                : authHeaders(accessToken, {}, request.jsonContentType && !upload);
    // Each exchange starts in a statement of its own and is awaited by name: GCC 12 destroys
    // some temporaries of a co_await expression twice.
    std::optional<QCoro::Task<HttpResponse>> exchange;
    // An upload is recognised by the list being set, not by its length, so an empty list still
    // sends a multipart request with just the data part. The request's limit is read in the other
    // branch only.
    if (upload) {
        const QByteArray method = request.method;
        // The data part is always written; without a body it holds an empty object.
        const bj::value data = request.body ? *request.body : bj::value(bj::object());
        const QList<UploadPart> files = *request.upload;
        const MultipartBuilder build = [method, target, data, files](const HttpHeaders &h) {
            MultipartRequest multipart = multipartWithJsonData(method, target, h, data);
            for (const UploadPart &file : files)
                multipart.addFilePart(file.fieldName, file.bytes, file.fileName, file.contentType);
            return multipart;
        };
        exchange.emplace(sendMultipart(build, headers));
    } else {
        // Encoded once, so a resend carries the very same text.
        std::optional<QByteArray> text;
        if (request.body)
            text = writeJson(*request.body);
        const ApiHandler transport = handler();
        const QString verb = QString::fromLatin1(request.method);
        const AttemptSender sendOnce = [transport, verb, target, text](HttpHeaders h) {
            return transport.request(verb, target, std::move(h), text);
        };
        // Started in this statement, so the limit takes this exchange's abort scope.
        exchange.emplace(limitExchange(sendWithAuthRetry(headers, sendOnce), request.limit, request.what));
    }
    HttpResponse response = co_await std::move(*exchange);
    // Success is whatever the request lists as accepted, so even a 2xx status outside that list
    // throws.
    if (!request.accepted.contains(response.statusCode))
        throwResponseError(response, request.failureText);
    co_return response;
}

// This and the next three functions differ only in the decoder used after send. The status has
// been checked by then, so the decoders deal with the body alone.
QCoro::Task<bj::object> AdminApiCore::sendForObject(QString accessToken, EndpointRequest request)
{
    QCoro::Task<HttpResponse> exchange = send(std::move(accessToken), std::move(request));
    const HttpResponse response = co_await std::move(exchange);
    co_return jsonOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiCore::sendForList(QString accessToken, EndpointRequest request)
{
    QCoro::Task<HttpResponse> exchange = send(std::move(accessToken), std::move(request));
    const HttpResponse response = co_await std::move(exchange);
    co_return jsonListOrThrow(response);
}

QCoro::Task<AdminDataPage> AdminApiCore::sendForPage(QString accessToken, EndpointRequest request)
{
    QCoro::Task<HttpResponse> exchange = send(std::move(accessToken), std::move(request));
    const HttpResponse response = co_await std::move(exchange);
    co_return jsonPageOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiCore::sendForListUnder(QString accessToken, EndpointRequest request,
                                                              std::string_view key)
{
    QCoro::Task<HttpResponse> exchange = send(std::move(accessToken), std::move(request));
    const HttpResponse response = co_await std::move(exchange);
    co_return adminexchange::objectsUnder(jsonOrThrow(response), key);
}

// Turns the form's file entries into parts ready to send. Entries with a blank field name or no
// bytes are skipped, so the result can be shorter than the input or empty. The content type is
// taken from the final name, after the default has been filled in.
QList<UploadPart> AdminApiCore::uploadParts(const QList<AdminMultipartFilePart> &files)
{
    QList<UploadPart> parts;
    for (const AdminMultipartFilePart &part : files) {
        const QString field = part.fieldName.trimmed();
        if (field.isEmpty() || part.imageBytes.isEmpty())
            continue;
        QString fileName = part.imageFileName.trimmed();
        if (fileName.isEmpty())
            fileName = QStringLiteral("image.png");
        parts.append({field.toUtf8(), part.imageBytes, fileName, multipartContentTypeForFileName(fileName)});
    }
    return parts;
}

QCoro::Task<HttpResponse> AdminApiCore::sendWithAuthRetry(HttpHeaders headers, AttemptSender sendOnce)
{
    // Both attempts start inside one abort scope, which is offered to the limit the caller sets
    // on this exchange (limitExchange): when it passes, whichever reply is open is aborted.
    std::shared_ptr<AbortScope> scope = AbortScope::current();
    if (!scope)
        scope = std::make_shared<AbortScope>();
    // Every task below starts in its own statement, never inside the co_await expression:
    // GCC 12 destroys some temporaries of a co_await expression twice.
    std::optional<QCoro::Task<HttpResponse>> firstAttempt;
    {
        const AbortScope::Enter entered(scope);
        firstAttempt.emplace(sendOnce(headers));
    }
    // Offered before the first wait. The caller sets its limit right after starting this task, and
    // by then the scope has to be available.
    AbortScope::offer(scope);
    HttpResponse first = co_await std::move(*firstAttempt);
    if (first.statusCode != 401)
        co_return first;
    // A request that carried no Authorization header gains nothing from a new token, so its 401 is
    // final.
    const qsizetype authIndex = headers.indexOf(u"authorization");
    if (authIndex < 0)
        co_return first;

    QString staleToken;
    const QString authValue = headers.entries().at(authIndex).second.trimmed();
    // "Bearer " is 7 characters long, so "Bearer abc" yields "abc". For any other scheme the stale
    // token stays empty, and the refresher is still called with that.
    if (authValue.size() > 7 && authValue.left(7).toLower() == QLatin1String("bearer "))
        staleToken = authValue.mid(7).trimmed();

    if (!m_refresher)
        co_return first;
    std::optional<QString> fresh;
    // A refresher that throws is treated like one that finds no token: the caller gets the
    // server's own 401 instead of an error from the refresh.
    try {
        // Copy: the refresher may be replaced while this request waits.
        const UnauthorizedRefresher refresher = m_refresher;
        auto refreshing = refresher(staleToken);
        fresh = co_await std::move(refreshing);
    } catch (...) {
        co_return first;
    }
    if (!fresh || fresh->trimmed().isEmpty())
        co_return first;

    // Only the value at authIndex changes; the index still holds because this is an unaltered
    // copy. The other headers go out as they did the first time.
    HttpHeaders retried = headers;
    retried.entries()[authIndex].second = QStringLiteral("Bearer ") + fresh->trimmed();
    std::optional<QCoro::Task<HttpResponse>> resend;
    {
        // Entered again, because the first Enter ended with its block. Without it the resend would
        // start outside the scope and the limit could not abort it.
        const AbortScope::Enter entered(scope);
        resend.emplace(sendOnce(retried));
    }
    // The second answer is returned whatever its status. Another 401 does not start another
    // refresh, so there is no loop.
    co_return co_await std::move(*resend);
}

// ---- Error answers ---------------------------------------------------------------------

QString AdminApiCore::extractErrorMessage(int statusCode, const QByteArray &body)
{
    // A 502 gets a fixed text and its body is not read.
    if (statusCode == 502)
        return QStringLiteral("Service unavailable. Please try again shortly.");
    if (const auto parsed = parseJson(body); parsed && parsed->is_object()) {
        const bj::object &object = parsed->as_object();
        // The first key with non-blank text wins, so {"message": " ", "detail": "Busy"} gives
        // "Busy". A null member counts as blank and the search moves on.
        for (const char *key : {"message", "detail", "error"}) {
            const auto it = object.find(key);
            if (it == object.end())
                continue;
            const QString text = memberText(it->value()).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    // Reached for plain text, and also for JSON without a usable member, whose raw text is then
    // the message.
    const QString text = QString::fromUtf8(body).trimmed();
    if (text.isEmpty())
        return {};
    const QString lower = text.toLower();
    // An HTML page is no message for a user. The empty result makes throwResponseError fall back
    // to the caller's own text.
    if (lower.contains(QLatin1String("<!doctype html")) || lower.contains(QLatin1String("<html"))
        || lower.contains(QLatin1String("<body")))
        return {};
    return text;
}

// Reads the "errors" object into name and message pairs, in the order the parser lists them.
// {"errors": {"name": ["too short", "taken"]}} gives one pair, "name" with both messages on
// separate lines. A body of any other shape gives an empty list, so this can be called on every
// error answer.
FieldErrors AdminApiCore::extractFieldErrors(const QByteArray &body)
{
    FieldErrors out;
    const auto parsed = parseJson(body);
    if (!parsed || !parsed->is_object())
        return out;
    const auto errors = parsed->as_object().find("errors");
    if (errors == parsed->as_object().end() || !errors->value().is_object())
        return out;
    for (const auto &entry : errors->value().as_object()) {
        const QString key = qstr(entry.key()).trimmed();
        if (key.isEmpty())
            continue;
        const auto message = fieldMessage(entry.value());
        if (!message)
            continue;
        // Keys equal after trimming: the later message wins at the first position.
        auto existing = std::find_if(out.begin(), out.end(), [&](const auto &p) { return p.first == key; });
        if (existing != out.end())
            existing->second = *message;
        else
            out.append({key, *message});
    }
    return out;
}

// Throws in every case, so callers need no return after it. The failure text is used only when the
// body offers no message.
void AdminApiCore::throwResponseError(const HttpResponse &response, const QString &failureText)
{
    const QString extracted = extractErrorMessage(response.statusCode, response.bodyBytes);
    throw AdminApiException(extracted.isEmpty() ? failureText : extracted, response.statusCode,
                            extractFieldErrors(response.bodyBytes));
}

// ---- Decoders --------------------------------------------------------------------------

bj::value AdminApiCore::jsonAnyOrThrow(const HttpResponse &response)
{
    // An empty body counts as an empty object. jsonOrThrow therefore accepts it, and the list and
    // page decoders return empty results.
    if (response.bodyBytes.trimmed().isEmpty())
        return bj::object();
    // Parsed by the transport off the UI thread when the body was large.
    auto parsed = response.parsedBody ? *response.parsedBody : parseJson(response.bodyBytes);
    if (!parsed)
        throw AdminApiException(unexpectedFormat, response.statusCode);
    return std::move(*parsed);
}

bj::object AdminApiCore::jsonOrThrow(const HttpResponse &response)
{
    bj::value value = jsonAnyOrThrow(response);
    if (!value.is_object())
        throw AdminApiException(unexpectedFormat, response.statusCode);
    // Moved out of the local value, which spares a copy of the whole tree.
    return std::move(value.as_object());
}

QList<bj::object> AdminApiCore::jsonListOrThrow(const HttpResponse &response)
{
    const bj::value value = jsonAnyOrThrow(response);
    if (value.is_array())
        return objectsOf(value.as_array());
    // A scalar gives an empty list; only a body that is not JSON throws here.
    if (!value.is_object())
        return {};
    const bj::value *found = jsonread::firstPresent(
        &value, {"content", "items", "settings", "rules", "data", "paymentMethods", "charges", "riders", "assignments", "deliveries", "orders", "workload", "riderWorkload", "performance", "cashCollections", "points", "trail"});
    // One member is picked from the names above. If it is not a list the result is empty, and no
    // further name is tried.
    if (const bj::array *list = jsonread::asArray(found))
        return objectsOf(*list);
    return {};
}

AdminDataPage AdminApiCore::jsonPageOrThrow(const HttpResponse &response)
{
    const bj::value value = jsonAnyOrThrow(response);
    AdminDataPage page;
    // A bare list is treated as one complete page: three items give size 3, total 3 and one page,
    // and an empty list gives zero pages.
    if (value.is_array()) {
        page.items = objectsOf(value.as_array());
        page.totalElements = page.size = page.items.size();
        page.totalPages = page.items.isEmpty() ? 0 : 1;
        return page;
    }
    if (!value.is_object())
        return page;
    const bj::value *found = jsonread::firstPresent(&value, {"content", "riders", "orders", "cashCollections", "data"});
    if (const bj::array *list = jsonread::asArray(found))
        page.items = objectsOf(*list);
    const qint64 count = page.items.size();
    // Missing counters are filled from the items received. With 5 items and only "totalElements":
    // 42 given, the size becomes 5 and the page count is worked out from 42 and 5.
    page.size = integerOf(jsonread::field(&value, "size")).value_or(count);
    page.totalElements = integerOf(jsonread::field(&value, "totalElements")).value_or(count);
    // A page count sent by the server is taken as it is. Otherwise it is computed, and where that
    // gives no result a page with items counts as one and an empty one as zero.
    if (const auto pages = integerOf(jsonread::field(&value, "totalPages")))
        page.totalPages = *pages;
    else
        page.totalPages = checked::pageCount(page.totalElements, page.size).value_or(count > 0 ? 1 : 0);
    page.number = integerOf(jsonread::field(&value, "number")).value_or(0);
    return page;
}

// ---- Null stripping, multipart ---------------------------------------------------------

std::optional<bj::value> AdminApiCore::stripNullJsonValues(const std::optional<bj::value> &value)
{
    // Nulls are removed at every depth, but containers they leave empty stay: {"a": null, "b":
    // {"c": null}, "d": [1, null, 2]} becomes {"b": {}, "d": [1, 2]}. Elements after a removed one
    // move up, so positions in a list are not kept. No value at all comes back only when the input
    // itself is missing or null.
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_object()) {
        bj::object out;
        for (const auto &entry : value->as_object()) {
            if (auto stripped = stripNullJsonValues(entry.value()))
                out[entry.key()] = std::move(*stripped);
        }
        return bj::value(std::move(out));
    }
    if (value->is_array()) {
        bj::array out;
        for (const bj::value &element : value->as_array()) {
            if (auto stripped = stripNullJsonValues(element))
                out.push_back(std::move(*stripped));
        }
        return bj::value(std::move(out));
    }
    return value;
}

bj::object AdminApiCore::stripNullJsonMap(const bj::object &map)
{
    // An object comes back as an object, so a map holding nothing but nulls gives an empty map.
    auto stripped = stripNullJsonValues(bj::value(map));
    if (!stripped || !stripped->is_object())
        return {};
    return std::move(stripped->as_object());
}

// Starts the request with its JSON part, named "data". The file parts are added to the returned
// request afterwards, by send or by addMultipartFileParts.
MultipartRequest AdminApiCore::multipartWithJsonData(const QByteArray &method, const QUrl &uri,
                                                     const HttpHeaders &headers, const bj::value &data)
{
    MultipartRequest request;
    request.method = method;
    request.url = uri;
    request.headers = headers;
    request.addJsonPart("data", writeJson(data));
    return request;
}

void AdminApiCore::addMultipartFileParts(MultipartRequest &request, const QList<AdminMultipartFilePart> &parts)
{
    // Going through uploadParts applies the same skipping, default name and content type as an
    // upload made with send.
    for (const UploadPart &part : uploadParts(parts))
        request.addFilePart(part.fieldName, part.bytes, part.fileName, part.contentType);
}

// Decides by the ending alone, in any letter case, so "photo.JPG" gives image/jpeg; the bytes are
// not examined. Other endings count as PNG, which agrees with the default name in uploadParts.
QByteArray AdminApiCore::multipartContentTypeForFileName(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return "image/jpeg";
    if (lower.endsWith(QLatin1String(".webp")))
        return "image/webp";
    if (lower.endsWith(QLatin1String(".gif")))
        return "image/gif";
    return "image/png";
}

// ---- Generic authenticated call --------------------------------------------------------

QCoro::Task<std::optional<bj::value>> AdminApiCore::sendAuthenticatedJson(AuthenticatedJsonRequest request)
{
    const QUrl target = uri(request.path, request.query);
    const HttpHeaders headers = authHeaders(request.accessToken, request.tenantId, true);
    // " patch " becomes "PATCH" before the check. An unsupported verb throws before anything is
    // sent and is reported as the caller wrote it.
    const QString method = request.method.trimmed().toUpper();
    static const QStringList verbs{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                   QStringLiteral("PATCH"), QStringLiteral("DELETE")};
    if (!verbs.contains(method))
        throw InvalidArgumentError(QStringLiteral("method"), QStringLiteral("Unsupported HTTP method"), request.method);

    std::optional<bj::value> body;
    // A body given along with GET is dropped without an error.
    if (method != QLatin1String("GET"))
        body = request.body;
    auto sending = sendJson(method.toLatin1(), target, headers, std::move(body));
    const HttpResponse response = co_await std::move(sending);
    if (!request.successStatuses.contains(response.statusCode))
        throwResponseError(response, request.fallbackError);
    // Must come before the decoder, which would turn an empty body into an empty object. This way
    // a caller can tell "no content" from an answer of {}.
    if (response.statusCode == 204 || response.bodyBytes.trimmed().isEmpty())
        co_return std::nullopt;
    co_return jsonAnyOrThrow(response);
}
