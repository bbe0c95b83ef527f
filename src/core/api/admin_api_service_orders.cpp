// Branch orders, walk-in orders and their history, customer history and flags, and the
// orders placed through the shared marketplace with their delivery assignment.

#include "api/admin_api_service.h"
#include "api/exchange_limit.h"

#include "api/response_format_error.h"
#include "api/admin_api_exchange.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/local_time.h"
#include "utils/helper/uuid_helper.h"

#include <initializer_list>

using namespace adminexchange;

namespace {

// One JSON exchange through the shared resend path, under its own limit. Not a coroutine, and
// callers await the returned task from a named variable: GCC 12 destroys class-type temporaries
// of a co_await expression (a lambda turned into a std::function, headers, texts) twice.
QCoro::Task<HttpResponse> startExchange(QByteArrayView method, const QUrl &url, const HttpHeaders &headers,
                                        const std::optional<bj::value> &body, const QString &what,
                                        std::chrono::milliseconds limit = AdminApiService::defaultRequestLimit)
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

void addBrandFilter(FormQuery &query, const std::optional<QString> &brandId)
{
    if (const std::optional<QString> uuid = UuidHelper::uuidOrNull(brandId))
        query.add(u"brandId", *uuid);
}

ApiPath ordersRoot()
{
    return ApiPath("/api/v1/admin/orders");
}

ApiPath marketplaceOrder(const QString &orderId)
{
    return ApiPath("/api/v1/admin/marketplace/orders").id(orderId);
}

} // namespace

// ---- Branch orders -------------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchAdminOrders(QString accessToken, AdminOrdersQuery query)
{
    FormQuery form;
    form.add(u"branchId", query.branchId);
    addBrandFilter(form, query.brandId);
    form.add(u"bucket", query.bucket);
    form.add(u"time", query.timeFilter);
    form.add(u"page", QString::number(query.page));
    form.add(u"size", QString::number(query.pageSize));
    const QUrl url = uri(ordersRoot(), form);
    QCoro::Task<HttpResponse> exchange = startExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                       QStringLiteral("Loading orders"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load orders."));
    const bj::object answer = jsonOrThrow(response);
    const bj::value *content = answer.if_contains("content");
    if (!content || !content->is_array())
        co_return QList<bj::object>{};
    co_return objectsOf(content->get_array());
}

QCoro::Task<bj::object> AdminApiService::fetchAdminOrderDetails(QString accessToken, QString orderId)
{
    const QUrl url = uri(ordersRoot().id(orderId));
    QCoro::Task<HttpResponse> exchange = startExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                       QStringLiteral("Loading order details"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load order details."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateAdminOrderStatus(QString accessToken, QString orderId,
                                                                QString action,
                                                                std::optional<QString> cancelReason)
{
    const QUrl url = uri(ordersRoot().id(orderId).lit("status"));
    bj::object body;
    body["action"] = jstr(action);
    if (cancelReason && !cancelReason->trimmed().isEmpty())
        body["cancelReason"] = jstr(cancelReason->trimmed());
    QCoro::Task<HttpResponse> exchange = startExchange("PUT", url, authHeaders(accessToken), bj::value(std::move(body)),
                                                       QStringLiteral("Updating order status"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update order status."));
    co_return jsonOrThrow(response);
}

// ---- Walk-in orders ------------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchAdminOrderHistory(QString accessToken, AdminOrderHistoryQuery query)
{
    FormQuery form;
    form.add(u"branchId", query.branchId);
    addBrandFilter(form, query.brandId);
    if (query.orderType && !query.orderType->trimmed().isEmpty())
        form.add(u"orderType", query.orderType->trimmed().toUpper());
    form.add(u"page", QString::number(query.page));
    form.add(u"size", u"20");
    const QUrl url = uri(ordersRoot().lit("history"), form);
    QCoro::Task<HttpResponse> exchange = startExchange("GET", url, authHeaders(accessToken, {}, false), std::nullopt,
                                                       QStringLiteral("Loading order history"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load order history."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::createDineInOrder(QString accessToken, bj::object order)
{
    const QUrl url = uri(ordersRoot().lit("dine-in"));
    QCoro::Task<HttpResponse> exchange = startExchange("POST", url, authHeaders(accessToken), bj::value(std::move(order)),
                                                       QStringLiteral("Creating walk-in order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to create walk-in order."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::syncDineInOrders(QString accessToken, QList<bj::object> orders)
{
    const QUrl url = uri(ordersRoot().lit("dine-in/sync"));
    bj::array list;
    list.reserve(static_cast<std::size_t>(orders.size()));
    for (bj::object &order : orders)
        list.emplace_back(std::move(order));
    bj::object body;
    body["orders"] = std::move(list);
    QCoro::Task<HttpResponse> exchange = startExchange("POST", url, authHeaders(accessToken), bj::value(std::move(body)),
                                                       QStringLiteral("Syncing walk-in orders"), dineInSyncLimit);
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to sync walk-in orders."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateAdminOrderFromHistory(QString accessToken, QString orderId,
                                                                     bj::object changes)
{
    const QUrl url = uri(ordersRoot().lit("history").id(orderId));
    QCoro::Task<HttpResponse> exchange = startExchange("PUT", url, authHeaders(accessToken), bj::value(std::move(changes)),
                                                       QStringLiteral("Updating walk-in order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update walk-in order."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::cancelAdminOrderFromHistory(QString accessToken, QString orderId,
                                                                     QString reason)
{
    const QUrl url = uri(ordersRoot().lit("history").id(orderId).lit("cancel"));
    bj::object body;
    body["reason"] = jstr(reason.trimmed());
    QCoro::Task<HttpResponse> exchange = startExchange("POST", url, authHeaders(accessToken), bj::value(std::move(body)),
                                                       QStringLiteral("Cancelling order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to cancel order."));
    co_return jsonOrThrow(response);
}

// ---- Customer history, analysis and flags --------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchCustomerInsights(QString accessToken, QString orderId)
{
    const QUrl url = uri(ordersRoot().id(orderId).lit("customer-insights"));
    QCoro::Task<HttpResponse> exchange = startExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                       QStringLiteral("Loading customer history"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load customer history."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::fetchCustomerAnalysis(QString accessToken, bool marketplace,
                                                               QString orderId)
{
    const ApiPath path = marketplace ? marketplaceOrder(orderId).lit("customer-analysis")
                                     : ordersRoot().id(orderId).lit("customer-analysis");
    const QUrl url = uri(path);
    QCoro::Task<HttpResponse> exchange = startExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                       QStringLiteral("Loading customer analysis"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load customer analysis."));
    co_return jsonOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchCustomerInsightsBatch(QString accessToken,
                                                                           QStringList orderIds)
{
    if (orderIds.isEmpty() || orderIds.size() > 100)
        throw AdminApiException(QStringLiteral("Choose between 1 and 100 orders."));
    const QUrl url = uri(ordersRoot().lit("customer-insights"));
    bj::array ids;
    for (const QString &id : orderIds)
        ids.emplace_back(jstr(id));
    bj::object body;
    body["orderIds"] = std::move(ids);
    QCoro::Task<HttpResponse> exchange = startExchange("POST", url, authHeaders(accessToken), bj::value(std::move(body)),
                                                       QStringLiteral("Refreshing customer history"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to refresh customer history."));
    const bj::value answer = plainJson(response);
    if (!answer.is_array())
        throw AdminApiException(QStringLiteral("Unexpected customer history response."));
    QList<bj::object> insights;
    for (const bj::value &element : answer.get_array()) {
        if (!element.is_object())
            throw ResponseTypeError(QStringLiteral("Customer history entries must be objects."));
        insights.append(element.get_object());
    }
    co_return insights;
}

QCoro::Task<bj::object> AdminApiService::upsertCustomerFlag(QString accessToken, CustomerFlagInput flag)
{
    const QUrl url = uri(ordersRoot().id(flag.orderId).lit("customer-flags"));
    bj::object body;
    body["tag"] = jstr(flag.tag.trimmed());
    body["type"] = jstr(flag.type);
    body["note"] = jstr(flag.note.trimmed());
    QCoro::Task<HttpResponse> exchange = startExchange("PUT", url, authHeaders(accessToken), bj::value(std::move(body)),
                                                       QStringLiteral("Saving customer flag"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to save customer flag."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteCustomerFlag(QString accessToken, QString orderId, QString flagId)
{
    const QUrl url = uri(ordersRoot().id(orderId).lit("customer-flags").id(flagId));
    QCoro::Task<HttpResponse> exchange = startExchange("DELETE", url, authHeaders(accessToken), std::nullopt,
                                                       QStringLiteral("Removing customer flag"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204}, QStringLiteral("Unable to remove customer flag."));
}

// ---- Marketplace orders --------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchMarketplaceOrders(QString accessToken, std::optional<Instant> from,
                                                                int page, std::optional<Instant> to)
{
    if (page < 0 || (from && to && !(*from < *to)))
        throw AdminApiException(QStringLiteral("Choose a valid date range and page size."));
    FormQuery form;
    form.add(u"page", QString::number(page));
    form.add(u"size", u"20");
    if (from)
        form.add(u"from", LocalTime::toIso8601Utc(*from));
    if (to)
        form.add(u"to", LocalTime::toIso8601Utc(*to));
    const QUrl url = uri(ApiPath("/api/v1/admin/marketplace/orders"), form);
    QCoro::Task<HttpResponse> exchange = startExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                       QStringLiteral("Loading marketplace orders"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load marketplace orders."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::fetchMarketplaceOrder(QString accessToken, QString orderId)
{
    const QUrl url = uri(marketplaceOrder(orderId));
    QCoro::Task<HttpResponse> exchange = startExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                       QStringLiteral("Loading marketplace order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load this marketplace order."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateMarketplaceOrderStatus(QString accessToken, QString orderId,
                                                                      QString action)
{
    if (action != QLatin1String("DISPATCH") && action != QLatin1String("MARK_DELIVERED"))
        throw AdminApiException(QStringLiteral("Unsupported whole-order action."));
    const QUrl url = uri(marketplaceOrder(orderId).lit("status"));
    bj::object body;
    body["action"] = jstr(action);
    QCoro::Task<HttpResponse> exchange = startExchange("PUT", url, authHeaders(accessToken), bj::value(std::move(body)),
                                                       QStringLiteral("Updating marketplace order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to update this marketplace order."));
    co_return jsonOrThrow(response);
}

QCoro::Task<std::optional<bj::object>> AdminApiService::fetchMarketplaceDeliveryAssignment(QString accessToken,
                                                                                           QString orderId)
{
    const QUrl url = uri(marketplaceOrder(orderId).lit("delivery-assignment"));
    QCoro::Task<HttpResponse> exchange = startExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                       QStringLiteral("Loading delivery assignment"));
    const HttpResponse response = co_await std::move(exchange);
    if (response.statusCode == 204)
        co_return std::nullopt;
    requireStatus(response, {200}, QStringLiteral("Unable to load delivery assignment."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::assignMarketplaceDelivery(QString accessToken, QString orderId,
                                                                   QString riderId, std::optional<QString> note)
{
    const QUrl url = uri(marketplaceOrder(orderId).lit("delivery-assignment"));
    bj::object body;
    body["riderId"] = jstr(riderId);
    if (note)
        body["note"] = jstr(note->trimmed());
    else
        body["note"] = nullptr;
    QCoro::Task<HttpResponse> exchange = startExchange("PUT", url, authHeaders(accessToken), bj::value(std::move(body)),
                                                       QStringLiteral("Assigning marketplace delivery"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to assign this marketplace order."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::unassignMarketplaceDelivery(QString accessToken, QString orderId,
                                                                     QString reason)
{
    const QUrl url = uri(marketplaceOrder(orderId).lit("delivery-assignment/unassign"));
    bj::object body;
    body["reason"] = jstr(reason.trimmed());
    QCoro::Task<HttpResponse> exchange = startExchange("POST", url, authHeaders(accessToken), bj::value(std::move(body)),
                                                       QStringLiteral("Withdrawing marketplace delivery"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to withdraw this assignment."));
    co_return jsonOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchMarketplaceEligibleRiders(QString accessToken,
                                                                               QString orderId)
{
    const QUrl url = uri(marketplaceOrder(orderId).lit("eligible-riders"));
    QCoro::Task<HttpResponse> exchange = startExchange("GET", url, authHeaders(accessToken), std::nullopt,
                                                       QStringLiteral("Loading eligible riders"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load eligible riders."));
    const bj::value answer = plainJson(response);
    if (!answer.is_array())
        throw AdminApiException(QStringLiteral("Invalid eligible riders response."));
    co_return objectsOf(answer.get_array());
}
