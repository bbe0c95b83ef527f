#pragma once

// Small request helpers shared by the endpoint files of AdminApiService that are sent through
// startJsonExchange. Callers await the returned task from a named variable: GCC 12 destroys
// class-type temporaries of a co_await expression (a lambda turned into a std::function,
// headers, texts) twice.

#include "api/admin_api_service.h"
#include "api/response_format_error.h"
#include "api/exchange_limit.h"
#include "utils/async/with_timeout.h"

#include <initializer_list>

namespace adminexchange {

// One JSON exchange through the shared resend path, under its own limit. Not a coroutine.
inline QCoro::Task<HttpResponse> startJsonExchange(QByteArrayView method, const QUrl &url,
                                                   const HttpHeaders &headers,
                                                   const std::optional<bj::value> &body, const QString &what,
                                                   std::chrono::milliseconds limit
                                                   = AdminApiService::defaultRequestLimit)
{
    AdminApiService &api = AdminApiService::instance();
    // Encoded once, so a resend carries the very same text.
    std::optional<QByteArray> text;
    if (body)
        text = writeJson(*body);
    const ApiHandler transport = api.handler();
    const QString verb = QString::fromLatin1(method);
    AdminApiService::AttemptSender sendOnce = [transport, verb, url, text](HttpHeaders h) {
        return transport.request(verb, url, std::move(h), text);
    };
    QCoro::Task<HttpResponse> exchange = api.sendWithAuthRetry(headers, std::move(sendOnce));
    return limitExchange(std::move(exchange), limit, what);
}

inline QList<bj::object> objectsOf(const bj::array &list)
{
    QList<bj::object> objects;
    objects.reserve(static_cast<qsizetype>(list.size()));
    for (const bj::value &element : list) {
        if (const bj::object *obj = element.if_object())
            objects.append(*obj);
    }
    return objects;
}

// The body read with the plain decoder: no empty-body leniency, no AdminApiException. A body
// that is no JSON at all is a format error of its own, not the shared "Unexpected server
// response format.".
inline bj::value plainJson(const HttpResponse &response)
{
    std::optional<bj::value> parsed = parseJson(response.bodyBytes);
    if (!parsed)
        throw ResponseFormatError(QStringLiteral("The server answer is not valid JSON."));
    return std::move(*parsed);
}

// The objects of the list under `key`; none when that member is missing or no list.
inline QList<bj::object> objectsUnder(const bj::object &answer, std::string_view key)
{
    const bj::value *member = answer.if_contains(key);
    if (!member || !member->is_array())
        return {};
    return objectsOf(member->get_array());
}

inline bj::array stringArray(const QStringList &values)
{
    bj::array list;
    list.reserve(static_cast<std::size_t>(values.size()));
    for (const QString &value : values)
        list.emplace_back(jstr(value));
    return list;
}

// Adds the trimmed value when it is not blank.
inline void addTrimmed(FormQuery &query, QStringView name, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty())
        query.add(name, trimmed);
}

} // namespace adminexchange
