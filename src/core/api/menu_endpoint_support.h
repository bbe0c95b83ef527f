#pragma once

// Shared by the menu endpoint files of AdminApiService (categories, items, option templates).

#include "api/admin_api_core.h"
#include "api/admin_api_exchange.h"
#include "api/exchange_limit.h"
#include "utils/async/with_timeout.h"

#include <initializer_list>
#include <string_view>

namespace menu_endpoint {

// Exchanges are started in a statement of their own and awaited by name: GCC 12 may destroy
// temporaries of a co_await operand twice, so no argument is built inside a co_await.
// The same entities as adminexchange's, so files that use both namespaces see no ambiguity.
using adminexchange::objectsOf;

[[noreturn]] inline void refuse(const QString &message)
{
    throw AdminApiException(message);
}

inline bj::array jsonArray(const QList<bj::object> &objects)
{
    bj::array out;
    out.reserve(std::size_t(objects.size()));
    for (const bj::object &o : objects)
        out.push_back(o);
    return out;
}

} // namespace menu_endpoint
