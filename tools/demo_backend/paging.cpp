/*
 * Reads the page and size of a listing request, taking 0 and 20 when they are absent.
 */
#include "paging.h"

namespace demo {

std::optional<Paging> pagingOf(const QHash<QString, QString> &query, LoopbackHttpServer::Reply *refusal)
{
    bool pageOk = true;
    bool sizeOk = true;
    Paging paging;
    paging.page = query.value(QStringLiteral("page"), QStringLiteral("0")).toInt(&pageOk);
    paging.size = query.value(QStringLiteral("size"), QStringLiteral("20")).toInt(&sizeOk);
    // A parameter that is present but empty or not a number fails toInt and is refused too.
    if (!pageOk || !sizeOk || paging.page < 0 || paging.size < 1 || paging.size > 500) {
        *refusal = message(400, QStringLiteral("page must be 0 or more and size between 1 and 500."));
        return std::nullopt;
    }
    return paging;
}

} // namespace demo
