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

// Sends the value returned by uuidOrNull, not the caller's own text. When that yields nothing,
// whether the brand is unset or not a UUID, the parameter is left out without an error and the
// listing is simply not narrowed by brand.
void addBrandFilter(FormQuery &query, const std::optional<QString> &brandId)
{
    if (const std::optional<QString> uuid = UuidHelper::uuidOrNull(brandId))
        query.add(u"brandId", *uuid);
}

// Builds a new path by value on each call, so a caller can chain lit and id onto it without
// touching another request's path. For example ordersRoot().id(x).lit("status") gives
// /api/v1/admin/orders/x/status.
ApiPath ordersRoot()
{
    return ApiPath("/api/v1/admin/orders");
}

// Base for the calls about one marketplace order. The id is already appended, so the marketplace
// listing, which has none, spells out its own path.
ApiPath marketplaceOrder(const QString &orderId)
{
    return ApiPath("/api/v1/admin/marketplace/orders").id(orderId);
}

} // namespace

// ---- Branch orders -------------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminOrderEndpoints::fetchAdminOrders(QString accessToken, AdminOrdersQuery query)
{
    // Branch, bucket and time go out exactly as given; only the brand passes through a check
    // first.
    FormQuery form;
    form.add(u"branchId", query.branchId);
    addBrandFilter(form, query.brandId);
    form.add(u"bucket", query.bucket);
    form.add(u"time", query.timeFilter);
    form.add(u"page", QString::number(query.page));
    form.add(u"size", QString::number(query.pageSize));
    const EndpointRequest request{.path = ordersRoot(),
                                  .query = form,
                                  .what = QStringLiteral("Loading orders"),
                                  .failureText = QStringLiteral("Failed to load orders.")};
    // Uses send rather than sendForObject because the rows have to be taken out of the answer.
    // Whatever else the answer holds beside "content" is dropped, so callers get no totals or page
    // data from here.
    const HttpResponse response = co_await send(accessToken, request);
    bj::object answer = jsonOrThrow(response);
    // if_contains gives a null pointer for a missing key. A missing "content" and one that is not
    // an array therefore both end as an empty list, which the caller cannot tell from a page
    // without orders. The kind check must also come before get_array, which presumes an array.
    bj::value *content = answer.if_contains("content");
    if (!content || !content->is_array())
        co_return QList<bj::object>{};
    // The answer belongs to this call alone: its rows move out rather than being copied, which
    // for a listing of 200 orders polled by the board was a good part of taking it in.
    bj::array &list = content->get_array();
    QList<bj::object> rows;
    // Reserves for the largest possible result. Elements that are not objects are skipped, so an
    // array of three with one null in it reserves three places and returns two rows.
    rows.reserve(qsizetype(list.size()));
    // The loop variable must stay a non-const reference: through a const one, std::move would
    // quietly fall back to copying each row.
    for (bj::value &row : list) {
        if (row.is_object())
            rows.append(std::move(row.get_object()));
    }
    co_return rows;
}

QCoro::Task<bj::object> AdminOrderEndpoints::fetchAdminOrderDetails(QString accessToken, QString orderId)
{
    const EndpointRequest request{.path = ordersRoot().id(orderId),
                                  .what = QStringLiteral("Loading order details"),
                                  .failureText = QStringLiteral("Failed to load order details.")};
    // Awaiting here, rather than handing on the inner task, keeps this coroutine's frame alive,
    // and with it the request and the by-value parameters, until the answer has arrived. The other
    // methods rely on the same thing.
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminOrderEndpoints::updateAdminOrderStatus(QString accessToken, QString orderId,
                                                                    QString action,
                                                                    std::optional<QString> cancelReason)
{
    bj::object body;
    // The action is passed on unchecked, so refusing an unknown one is left to the server;
    // updateMarketplaceOrderStatus, by contrast, checks its action locally.
    body["action"] = jstr(action);
    // A blank reason leaves the key out altogether instead of sending empty text: "  " sends just
    // the action, while " Out of stock " sends "Out of stock".
    if (cancelReason && !cancelReason->trimmed().isEmpty())
        body["cancelReason"] = jstr(cancelReason->trimmed());
    const EndpointRequest request{.method = "PUT",
                                  .path = ordersRoot().id(orderId).lit("status"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating order status"),
                                  .failureText = QStringLiteral("Failed to update order status.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Walk-in orders ------------------------------------------------------------------------

QCoro::Task<bj::object> AdminOrderEndpoints::fetchAdminOrderHistory(QString accessToken, AdminOrderHistoryQuery query)
{
    FormQuery form;
    form.add(u"branchId", query.branchId);
    addBrandFilter(form, query.brandId);
    // Trimmed and upper-cased before sending, so " dine_in " goes out as "DINE_IN". An unset or
    // blank type adds no parameter and so no filter.
    if (query.orderType && !query.orderType->trimmed().isEmpty())
        form.add(u"orderType", query.orderType->trimmed().toUpper());
    form.add(u"page", QString::number(query.page));
    // Fixed page size, so the page number is the caller's sole control over paging. Code that
    // works out offsets from a page must use the same 20.
    form.add(u"size", u"20");
    // Turns jsonContentType off for this request, which carries a query and no body. The answer is
    // returned whole, unlike fetchAdminOrders, so any paging data in it reaches the caller.
    const EndpointRequest request{.path = ordersRoot().lit("history"),
                                  .query = form,
                                  .what = QStringLiteral("Loading order history"),
                                  .failureText = QStringLiteral("Failed to load order history."),
                                  .jsonContentType = false};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminOrderEndpoints::createDineInOrder(QString accessToken, bj::object order)
{
    // The order becomes the body as it stands, with no local checks. It is moved in, so the
    // parameter must not be read after this point. Both 200 and 201 count as success.
    const EndpointRequest request{.method = "POST",
                                  .path = ordersRoot().lit("dine-in"),
                                  .body = bj::value(std::move(order)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Creating walk-in order"),
                                  .failureText = QStringLiteral("Failed to create walk-in order.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminOrderEndpoints::syncDineInOrders(QString accessToken, QList<bj::object> orders)
{
    bj::array list;
    list.reserve(static_cast<std::size_t>(orders.size()));
    // The list is a by-value parameter, so its orders can be moved out. Should it still share data
    // with the caller's list, the non-const loop detaches it first and the caller's orders stay
    // intact.
    for (bj::object &order : orders)
        list.emplace_back(std::move(order));
    bj::object body;
    // The whole batch travels in one request under "orders", in the order given. An empty list is
    // not refused here and sends an empty array.
    body["orders"] = std::move(list);
    // Sets dineInSyncLimit for this exchange in place of the default limit that the single-order
    // calls keep. The one answer object covers the whole batch, so results for individual orders
    // have to be read out of it by the caller.
    const EndpointRequest request{.method = "POST",
                                  .path = ordersRoot().lit("dine-in/sync"),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Syncing walk-in orders"),
                                  .failureText = QStringLiteral("Failed to sync walk-in orders."),
                                  .limit = dineInSyncLimit};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminOrderEndpoints::updateAdminOrderFromHistory(QString accessToken, QString orderId,
                                                                         bj::object changes)
{
    // Here the id follows "history", giving /api/v1/admin/orders/history/x, whereas a status
    // update puts it directly after the root. The changes are sent untouched, without being merged
    // with the stored order.
    const EndpointRequest request{.method = "PUT",
                                  .path = ordersRoot().lit("history").id(orderId),
                                  .body = bj::value(std::move(changes)),
                                  .what = QStringLiteral("Updating walk-in order"),
                                  .failureText = QStringLiteral("Failed to update walk-in order.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminOrderEndpoints::cancelAdminOrderFromHistory(QString accessToken, QString orderId,
                                                                         QString reason)
{
    bj::object body;
    // The reason is trimmed but its key is always present: "  " is sent as empty text.
    // updateAdminOrderStatus treats a blank reason differently and omits it.
    body["reason"] = jstr(reason.trimmed());
    const EndpointRequest request{.method = "POST",
                                  .path = ordersRoot().lit("history").id(orderId).lit("cancel"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Cancelling order"),
                                  .failureText = QStringLiteral("Failed to cancel order.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Customer history, analysis and flags --------------------------------------------------

QCoro::Task<bj::object> AdminOrderEndpoints::fetchCustomerInsights(QString accessToken, QString orderId)
{
    // The customer is addressed through one of their orders, so no customer id is needed. The
    // batch variant uses the same last segment without an order id and lists the ids in its body.
    const EndpointRequest request{.path = ordersRoot().id(orderId).lit("customer-insights"),
                                  .what = QStringLiteral("Loading customer history"),
                                  .failureText = QStringLiteral("Unable to load customer history.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminOrderEndpoints::fetchCustomerAnalysis(QString accessToken, bool marketplace,
                                                                   QString orderId)
{
    // Both kinds of order share the last segment and differ in the base path alone. The flag must
    // match where the order id came from, since nothing here can tell the two kinds of id apart.
    const ApiPath path = marketplace ? marketplaceOrder(orderId).lit("customer-analysis")
                                     : ordersRoot().id(orderId).lit("customer-analysis");
    const EndpointRequest request{.path = path,
                                  .what = QStringLiteral("Loading customer analysis"),
                                  .failureText = QStringLiteral("Unable to load customer analysis.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminOrderEndpoints::fetchCustomerInsightsBatch(QString accessToken,
                                                                               QStringList orderIds)
{
    // Refused before any request goes out: 0 and 101 ids fail, 1 and 100 pass. As this is a
    // coroutine, the exception reaches the caller when the task is awaited, not at the call
    // itself.
    if (orderIds.isEmpty() || orderIds.size() > 100)
        throw AdminApiException(QStringLiteral("Choose between 1 and 100 orders."));
    bj::array ids;
    // Ids keep their order and are neither checked nor stripped of duplicates; a repeated id also
    // counts towards the limit of 100.
    for (const QString &id : orderIds)
        ids.emplace_back(jstr(id));
    bj::object body;
    body["orderIds"] = std::move(ids);
    const EndpointRequest request{.method = "POST",
                                  .path = ordersRoot().lit("customer-insights"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Refreshing customer history"),
                                  .failureText = QStringLiteral("Unable to refresh customer history.")};
    const HttpResponse response = co_await send(accessToken, request);
    // The expected answer is a bare array, so sendForObject does not fit and the kind is checked
    // here.
    const bj::value answer = plainJson(response);
    if (!answer.is_array())
        throw AdminApiException(QStringLiteral("Unexpected customer history response."));
    QList<bj::object> insights;
    // Stricter than fetchAdminOrders: a single element that is not an object fails the whole call,
    // and the entries gathered so far are discarded. It throws ResponseTypeError, while an answer
    // that is no array at all throws AdminApiException.
    for (const bj::value &element : answer.get_array()) {
        if (!element.is_object())
            throw ResponseTypeError(QStringLiteral("Customer history entries must be objects."));
        // The answer is const, so each entry is copied rather than moved out.
        insights.append(element.get_object());
    }
    co_return insights;
}

QCoro::Task<bj::object> AdminOrderEndpoints::upsertCustomerFlag(QString accessToken, CustomerFlagInput flag)
{
    // Tag and note are trimmed, the type is sent as given. The note is always included, so an
    // empty one arrives as empty text rather than a missing key. The order id goes into the path
    // and not the body.
    bj::object body;
    body["tag"] = jstr(flag.tag.trimmed());
    body["type"] = jstr(flag.type);
    body["note"] = jstr(flag.note.trimmed());
    const EndpointRequest request{.method = "PUT",
                                  .path = ordersRoot().id(flag.orderId).lit("customer-flags"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Saving customer flag"),
                                  .failureText = QStringLiteral("Unable to save customer flag.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<void> AdminOrderEndpoints::deleteCustomerFlag(QString accessToken, QString orderId, QString flagId)
{
    // Just 204 is listed as accepted. The response is dropped and the method returns nothing, so
    // an exception is the caller's one sign that the removal failed.
    const EndpointRequest request{.method = "DELETE",
                                  .path = ordersRoot().id(orderId).lit("customer-flags").id(flagId),
                                  .accepted = {204},
                                  .what = QStringLiteral("Removing customer flag"),
                                  .failureText = QStringLiteral("Unable to remove customer flag.")};
    co_await send(accessToken, request);
}

// ---- Marketplace orders --------------------------------------------------------------------

QCoro::Task<bj::object> AdminOrderEndpoints::fetchMarketplaceOrders(QString accessToken, std::optional<Instant> from,
                                                                    int page, std::optional<Instant> to)
{
    // Page 0 is allowed. The dates are compared when both are given, and from must be strictly
    // earlier: 10:00 to 10:00 is refused, while 10:00 with no end passes. A single bound is
    // accepted as it is.
    if (page < 0 || (from && to && !(*from < *to)))
        throw AdminApiException(QStringLiteral("Choose a valid date range and page size."));
    FormQuery form;
    form.add(u"page", QString::number(page));
    form.add(u"size", u"20");
    // Each bound is written as UTC, so the range does not depend on the time zone of this machine.
    // A missing bound adds no parameter, leaving that side without a limit.
    if (from)
        form.add(u"from", LocalTime::toIso8601Utc(*from));
    if (to)
        form.add(u"to", LocalTime::toIso8601Utc(*to));
    const EndpointRequest request{.path = ApiPath("/api/v1/admin/marketplace/orders"),
                                  .query = form,
                                  .what = QStringLiteral("Loading marketplace orders"),
                                  .failureText = QStringLiteral("Unable to load marketplace orders.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminOrderEndpoints::fetchMarketplaceOrder(QString accessToken, QString orderId)
{
    const EndpointRequest request{.path = marketplaceOrder(orderId),
                                  .what = QStringLiteral("Loading marketplace order"),
                                  .failureText = QStringLiteral("Unable to load this marketplace order.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminOrderEndpoints::updateMarketplaceOrderStatus(QString accessToken, QString orderId,
                                                                          QString action)
{
    // An exact, case-sensitive match made before any request is sent: "dispatch" or "DISPATCH "
    // with a trailing space is refused. A new whole-order action has to be added here before it
    // can be used.
    if (action != QLatin1String("DISPATCH") && action != QLatin1String("MARK_DELIVERED"))
        throw AdminApiException(QStringLiteral("Unsupported whole-order action."));
    bj::object body;
    body["action"] = jstr(action);
    const EndpointRequest request{.method = "PUT",
                                  .path = marketplaceOrder(orderId).lit("status"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating marketplace order"),
                                  .failureText = QStringLiteral("Unable to update this marketplace order.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<std::optional<bj::object>> AdminOrderEndpoints::fetchMarketplaceDeliveryAssignment(QString accessToken,
                                                                                               QString orderId)
{
    // Accepts 204 besides 200, because an order without an assignment is a normal result and not a
    // failure.
    const EndpointRequest request{.path = marketplaceOrder(orderId).lit("delivery-assignment"),
                                  .accepted = {200, 204},
                                  .what = QStringLiteral("Loading delivery assignment"),
                                  .failureText = QStringLiteral("Unable to load delivery assignment.")};
    const HttpResponse response = co_await send(accessToken, request);
    // Has to run before the JSON step, since a 204 response has no body to parse. The caller gets
    // nullopt for "no assignment", distinct from an assignment object that happens to be empty.
    if (response.statusCode == 204)
        co_return std::nullopt;
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminOrderEndpoints::assignMarketplaceDelivery(QString accessToken, QString orderId,
                                                                       QString riderId, std::optional<QString> note)
{
    bj::object body;
    body["riderId"] = jstr(riderId);
    // The key is always sent. No note becomes JSON null, while a note of only spaces becomes empty
    // text, so the server can tell the two apart.
    if (note)
        body["note"] = jstr(note->trimmed());
    else
        body["note"] = nullptr;
    const EndpointRequest request{.method = "PUT",
                                  .path = marketplaceOrder(orderId).lit("delivery-assignment"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Assigning marketplace delivery"),
                                  .failureText = QStringLiteral("Unable to assign this marketplace order.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminOrderEndpoints::unassignMarketplaceDelivery(QString accessToken, QString orderId,
                                                                         QString reason)
{
    bj::object body;
    // The reason is trimmed and sent even when that leaves it empty; requiring one is up to the
    // caller or the server.
    body["reason"] = jstr(reason.trimmed());
    // Withdrawing is a POST to its own "unassign" path rather than a DELETE on the assignment,
    // which leaves room for the reason in the body.
    const EndpointRequest request{.method = "POST",
                                  .path = marketplaceOrder(orderId).lit("delivery-assignment/unassign"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Withdrawing marketplace delivery"),
                                  .failureText = QStringLiteral("Unable to withdraw this assignment.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminOrderEndpoints::fetchMarketplaceEligibleRiders(QString accessToken,
                                                                                   QString orderId)
{
    const EndpointRequest request{.path = marketplaceOrder(orderId).lit("eligible-riders"),
                                  .what = QStringLiteral("Loading eligible riders"),
                                  .failureText = QStringLiteral("Unable to load eligible riders.")};
    const HttpResponse response = co_await send(accessToken, request);
    const bj::value answer = plainJson(response);
    // Must precede get_array, which presumes an array. Anything else, an object wrapping the list
    // included, is an error here and not an empty result, so "no riders" always means the server
    // sent an array. What happens to elements that are not objects is decided in objectsOf.
    if (!answer.is_array())
        throw AdminApiException(QStringLiteral("Invalid eligible riders response."));
    co_return objectsOf(answer.get_array());
}
