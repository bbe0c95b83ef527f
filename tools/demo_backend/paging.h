#pragma once

// The back end's paging: the "page" and "size" query parameters and the page answer.

#include "demo_json.h"

#include <QList>

namespace demo {

struct Paging {
    int page = 0;
    int size = 20;
};

// The page asked for, or the 400 answer in `refusal`.
std::optional<Paging> pagingOf(const QHash<QString, QString> &query, LoopbackHttpServer::Reply *refusal);

// One page of a listing in the back end's paging shape.
template<class Show>
bj::object pageOf(const QList<const bj::object *> &matching, Paging paging, Show show)
{
    bj::array content;
    const qsizetype first = qsizetype(paging.page) * paging.size;
    for (qsizetype i = first; i < matching.size() && i < first + paging.size; ++i)
        content.push_back(show(*matching[i]));
    bj::object answer;
    answer["content"] = std::move(content);
    answer["totalElements"] = matching.size();
    answer["totalPages"] = (matching.size() + paging.size - 1) / paging.size;
    answer["number"] = paging.page;
    answer["size"] = paging.size;
    return answer;
}

} // namespace demo
