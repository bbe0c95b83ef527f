#pragma once

// Small answer and body helpers shared by the endpoint files of AdminApiService.

#include "api/admin_api_core.h"
#include "api/response_format_error.h"

#include <initializer_list>

namespace adminexchange {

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
