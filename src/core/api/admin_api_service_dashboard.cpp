// The home dashboard's summary and charts, the advanced analytics views and customer reviews.

#include "api/admin_api_service.h"

#include "api/admin_api_exchange.h"

using namespace adminexchange;

namespace {

ApiPath dashboardPath(QByteArrayView chart)
{
    return ApiPath("/api/v1/admin/dashboard").lit(chart);
}

FormQuery chartQuery(const QString &branchId, const QString &orderView, const QString &period)
{
    FormQuery query;
    query.add(u"period", period);
    query.add(u"branchId", branchId);
    query.add(u"orderView", orderView);
    return query;
}

QCoro::Task<QList<bj::object>> fetchChart(QString accessToken, QByteArrayView chart, FormQuery query,
                                          QString what, QString failureText)
{
    AdminApiService &api = AdminApiService::instance();
    const QUrl url = api.uri(dashboardPath(chart), query);
    const HttpHeaders headers = api.authHeaders(accessToken, {}, false);
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, headers, std::nullopt, what);
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, failureText);
    co_return objectsUnder(AdminApiService::jsonOrThrow(response), "data");
}

bool isAnalyticsEndpoint(const QString &name)
{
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

QCoro::Task<bj::object> AdminApiService::fetchDashboardSummary(QString accessToken, QString branchId,
                                                               QString orderView)
{
    FormQuery query;
    query.add(u"branchId", branchId);
    query.add(u"orderView", orderView);
    const QUrl url = uri(dashboardPath("summary"), query);
    const HttpHeaders headers = authHeaders(accessToken, {}, false);
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, headers, std::nullopt,
                                                           QStringLiteral("Loading dashboard summary"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load dashboard summary."));
    co_return jsonOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchRevenueHeatmap(QString accessToken, QString branchId,
                                                                    QString orderView, QString period)
{
    QCoro::Task<QList<bj::object>> call = fetchChart(std::move(accessToken), "revenue-heatmap", chartQuery(branchId, orderView, period),
                                                     QStringLiteral("Loading revenue heatmap"), QStringLiteral("Failed to load revenue heatmap."));
    co_return co_await std::move(call);
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchTopSellers(QString accessToken, QString branchId,
                                                                QString orderView, QString period)
{
    QCoro::Task<QList<bj::object>> call = fetchChart(std::move(accessToken), "top-sellers", chartQuery(branchId, orderView, period),
                                                     QStringLiteral("Loading top sellers"), QStringLiteral("Failed to load top sellers."));
    co_return co_await std::move(call);
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchSalesByCategory(QString accessToken, QString branchId,
                                                                     QString orderView, QString period)
{
    QCoro::Task<QList<bj::object>> call = fetchChart(std::move(accessToken), "sales-by-category", chartQuery(branchId, orderView, period),
                                                     QStringLiteral("Loading sales by category"),
                                                     QStringLiteral("Failed to load sales by category."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::fetchAdvancedAnalytics(QString accessToken, QString endpoint,
                                                                FormQuery query)
{
    if (!isAnalyticsEndpoint(endpoint))
        throw InvalidArgumentError(QStringLiteral("endpoint"), QStringLiteral("Unknown analytics endpoint"), endpoint);
    const QUrl url = uri(ApiPath("/api/v1/admin/analytics/advanced").id(endpoint), query);
    // The caller checks the answer's tenant against the session instead.
    HttpHeaders headers = authHeaders(accessToken, {}, false);
    headers.remove(u"X-TenantID");
    headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, headers, std::nullopt,
                                                           QStringLiteral("Loading advanced analytics"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load advanced analytics."));
    co_return jsonOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchAdminReviews(QString accessToken, QString branchId)
{
    FormQuery query;
    query.add(u"page", u"0");
    query.add(u"size", u"50");
    const QUrl url = uri(ApiPath("/api/v1/admin/reviews/branches").id(branchId), query);
    const HttpHeaders headers = authHeaders(accessToken);
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, headers, std::nullopt,
                                                           QStringLiteral("Loading reviews"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load reviews."));
    co_return objectsUnder(jsonOrThrow(response), "content");
}

QCoro::Task<bj::object> AdminApiService::updateReviewPublications(QString accessToken, bool isPublic,
                                                                  QStringList reviewIds)
{
    QStringList cleaned;
    for (const QString &id : std::as_const(reviewIds)) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !cleaned.contains(trimmed))
            cleaned.append(trimmed);
    }
    if (cleaned.isEmpty() || cleaned.size() > 100)
        throw AdminApiException(QStringLiteral("Select between 1 and 100 reviews to update."));
    const QUrl url = uri(ApiPath("/api/v1/admin/reviews/publication"));
    bj::object body;
    body["reviewIds"] = stringArray(cleaned);
    body["isPublic"] = isPublic;
    const HttpHeaders headers = authHeaders(accessToken);
    QCoro::Task<HttpResponse> exchange = startJsonExchange("PUT", url, headers, bj::value(std::move(body)),
                                                           QStringLiteral("Updating review publication"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update review publication."));
    co_return jsonOrThrow(response);
}
