// The home dashboard's summary and charts, the advanced analytics views and customer reviews.

#include "api/admin_api_service.h"

#include "api/admin_api_exchange.h"

using namespace adminexchange;

namespace {

// Callers pass fixed chart names, which go in through lit(); values known only at run time, such
// as the endpoint and branch id further down, go through id() instead.
ApiPath dashboardPath(QByteArrayView chart)
{
    return ApiPath("/api/v1/admin/dashboard").lit(chart);
}

// A chart read; the answer's "data" objects are the chart.
EndpointRequest chartRequest(QByteArrayView chart, const QString &branchId, const QString &orderView,
                             const QString &period, QString what, QString failureText)
{
    // Period, branch and order view are added as the caller gave them; nothing is trimmed or
    // checked here. They are adjacent parameters of the same type, as are the two texts after
    // them, so swapped arguments would still compile.
    FormQuery query;
    query.add(u"period", period);
    query.add(u"branchId", branchId);
    query.add(u"orderView", orderView);
    // Designated initialisers must follow the declaration order of EndpointRequest, and members
    // left out take their defaults. No method is named here, so the struct's default applies, as
    // in the other reads.
    return EndpointRequest{.path = dashboardPath(chart),
                           .query = query,
                           .what = std::move(what),
                           .failureText = std::move(failureText),
                           .jsonContentType = false};
}

// Guards fetchAdvancedAnalytics, where the name becomes part of the path. The match is exact and
// case-sensitive: "items" passes, "Items" and "items " do not. A new view has to be added here
// before it can be requested.
bool isAnalyticsEndpoint(const QString &name)
{
    // Built on the first call and only read after that, so later checks allocate nothing.
    static const QStringList names{
        QStringLiteral("summary"),
        QStringLiteral("revenue-trend"),
        QStringLiteral("breakdown"),
        QStringLiteral("heatmap"),
        QStringLiteral("items"),
        QStringLiteral("categories"),
        QStringLiteral("catalog-trend"),
        QStringLiteral("customers"),
        QStringLiteral("operations"),
    };
    return names.contains(name);
}

} // namespace

// Does without chartRequest because the summary takes no period and returns the whole answer
// instead of a list inside it. The parameters are taken by value, here and in the other
// coroutines, so that they live in the coroutine frame while the request is awaited; references
// could dangle.
QCoro::Task<bj::object> AdminDashboardEndpoints::fetchDashboardSummary(QString accessToken, QString branchId,
                                                                       QString orderView)
{
    FormQuery query;
    query.add(u"branchId", branchId);
    query.add(u"orderView", orderView);
    const EndpointRequest request{.path = dashboardPath("summary"),
                                  .query = query,
                                  .what = QStringLiteral("Loading dashboard summary"),
                                  .failureText = QStringLiteral("Failed to load dashboard summary."),
                                  .jsonContentType = false};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminDashboardEndpoints::fetchRevenueHeatmap(QString accessToken, QString branchId,
                                                                            QString orderView, QString period)
{
    const EndpointRequest request = chartRequest("revenue-heatmap", branchId, orderView, period, QStringLiteral("Loading revenue heatmap"),
                                                 QStringLiteral("Failed to load revenue heatmap."));
    co_return co_await sendForListUnder(accessToken, request, "data");
}

QCoro::Task<QList<bj::object>> AdminDashboardEndpoints::fetchTopSellers(QString accessToken, QString branchId,
                                                                        QString orderView, QString period)
{
    const EndpointRequest request = chartRequest("top-sellers", branchId, orderView, period, QStringLiteral("Loading top sellers"),
                                                 QStringLiteral("Failed to load top sellers."));
    co_return co_await sendForListUnder(accessToken, request, "data");
}

QCoro::Task<QList<bj::object>> AdminDashboardEndpoints::fetchSalesByCategory(QString accessToken, QString branchId,
                                                                             QString orderView, QString period)
{
    const EndpointRequest request = chartRequest("sales-by-category", branchId, orderView, period, QStringLiteral("Loading sales by category"),
                                                 QStringLiteral("Failed to load sales by category."));
    co_return co_await sendForListUnder(accessToken, request, "data");
}

QCoro::Task<bj::object> AdminDashboardEndpoints::fetchAdvancedAnalytics(QString accessToken, QString endpoint,
                                                                        FormQuery query)
{
    // Comes before any header or path is built, so an unknown name never reaches the network. As
    // this is a coroutine, the exception is kept in the task and surfaces when the caller awaits
    // it, not at the call itself.
    if (!isAnalyticsEndpoint(endpoint))
        throw InvalidArgumentError(QStringLiteral("endpoint"), QStringLiteral("Unknown analytics endpoint"), endpoint);
    // The caller checks the answer's tenant against the session instead.
    HttpHeaders headers = authHeaders(accessToken, {}, false);
    // Has to follow authHeaders(), since it edits the set that call returned.
    headers.remove(u"X-TenantID");
    headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    // By now the endpoint is one of the nine listed names.
    const EndpointRequest request{.path = ApiPath("/api/v1/admin/analytics/advanced").id(endpoint),
                                  .query = query,
                                  .what = QStringLiteral("Loading advanced analytics"),
                                  .failureText = QStringLiteral("Unable to load advanced analytics."),
                                  .headers = headers};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminDashboardEndpoints::fetchAdminReviews(QString accessToken, QString branchId)
{
    // Paging is fixed, so reviews beyond the first 50 are not returned, and taking only "content"
    // drops whatever paging details surround it.
    FormQuery query;
    query.add(u"page", u"0");
    query.add(u"size", u"50");
    const EndpointRequest request{.path = ApiPath("/api/v1/admin/reviews/branches").id(branchId),
                                  .query = query,
                                  .what = QStringLiteral("Loading reviews"),
                                  .failureText = QStringLiteral("Failed to load reviews.")};
    co_return co_await sendForListUnder(accessToken, request, "content");
}

QCoro::Task<bj::object> AdminDashboardEndpoints::updateReviewPublications(QString accessToken, bool isPublic,
                                                                          QStringList reviewIds)
{
    // Given " r1 ", "", "r2" and "r1", this ends as "r1", "r2": the blank is skipped and the
    // second "r1" is found already present once trimmed.
    QStringList cleaned;
    // as_const keeps the loop from detaching, and so copying, a list whose data is shared.
    for (const QString &id : std::as_const(reviewIds)) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !cleaned.contains(trimmed))
            cleaned.append(trimmed);
    }
    // Counts the cleaned list, not the input: 120 ids of which 30 are repeats leave 90 and pass,
    // while a list of blanks leaves 0 and is refused.
    if (cleaned.isEmpty() || cleaned.size() > 100)
        throw AdminApiException(QStringLiteral("Select between 1 and 100 reviews to update."));
    // One flag covers the whole batch, so publishing some reviews and hiding others takes two
    // calls.
    bj::object body;
    body["reviewIds"] = stringArray(cleaned);
    body["isPublic"] = isPublic;
    const EndpointRequest request{.method = "PUT",
                                  .path = ApiPath("/api/v1/admin/reviews/publication"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating review publication"),
                                  .failureText = QStringLiteral("Failed to update review publication.")};
    co_return co_await sendForObject(accessToken, request);
}
