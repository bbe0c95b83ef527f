// Delivery dispatch: the queue, riders and their accounts, statistics, the live map,
// assignments, cash collected by riders and its settlement, route trails and the activity
// timeline.

#include "api/admin_api_service.h"

#include "models/rider_timeline_page.h"
#include "api/admin_api_exchange.h"
#include "utils/helper/local_time.h"

#include <QSet>

using namespace adminexchange;

namespace {

ApiPath deliveries()
{
    return ApiPath("/api/v1/admin/deliveries");
}

ApiPath riders()
{
    return ApiPath("/api/v1/admin/riders");
}

QString timeText(AdminApiService::Instant instant)
{
    return LocalTime::toIso8601Utc(instant);
}

bool validSettlement(const AdminApiService::CashSettlement &s)
{
    if (s.riderId.trimmed().isEmpty() || s.branchId.trimmed().isEmpty() || s.orderIds.isEmpty()
        || s.amountMinor <= 0)
        return false;
    QSet<QString> seen;
    for (const QString &id : s.orderIds) {
        if (id.trimmed().isEmpty() || seen.contains(id))
            return false;
        seen.insert(id);
    }
    return true;
}

bool validTimeline(const AdminApiService::RiderTimelineQuery &q)
{
    if (!(q.from < q.to) || q.to - q.from > AdminApiService::riderTimelineMaxSpan)
        return false;
    if (q.sort != QLatin1String("asc") && q.sort != QLatin1String("desc"))
        return false;
    for (const QString &type : q.eventTypes) {
        if (!isRiderTimelineEventType(type))
            return false;
    }
    return true;
}

} // namespace

// ---- Lists ---------------------------------------------------------------------------------

QCoro::Task<AdminDataPage> AdminApiService::deliveryQueuePage(QString accessToken, DeliveryQueueQuery query)
{
    FormQuery form;
    form.add(u"view", query.view);
    addTrimmed(form, u"branchId", query.branchId);
    addTrimmed(form, u"riderId", query.riderId);
    form.add(u"page", QString::number(query.page));
    form.add(u"size", QString::number(query.pageSize));
    const QUrl url = uri(deliveries().lit("queue"), form);
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading delivery queue"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load delivery queue."));
    co_return jsonPageOrThrow(response);
}

QCoro::Task<AdminDataPage> AdminApiService::listRidersPage(QString accessToken, std::optional<bool> active,
                                                           QString branchId, int page, int pageSize)
{
    FormQuery form;
    addTrimmed(form, u"branchId", branchId);
    if (active)
        form.add(u"active", *active ? u"true" : u"false");
    form.add(u"page", QString::number(page));
    form.add(u"size", QString::number(pageSize));
    const QUrl url = uri(riders(), form);
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading riders"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load riders."));
    co_return jsonPageOrThrow(response);
}

QCoro::Task<AdminDataPage> AdminApiService::riderStatsListPage(QString accessToken, QString branchId, int page)
{
    FormQuery form;
    addTrimmed(form, u"branchId", branchId);
    form.add(u"range", u"TODAY");
    form.add(u"page", QString::number(page));
    form.add(u"size", u"20");
    const QUrl url = uri(deliveries().lit("riders/stats"), form);
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading rider stats"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load rider stats."));
    co_return jsonPageOrThrow(response);
}

QCoro::Task<AdminDataPage> AdminApiService::cashCollectionsPage(QString accessToken, CashCollectionsQuery query)
{
    FormQuery form;
    addTrimmed(form, u"branchId", query.branchId);
    form.add(u"status", query.status);
    form.add(u"range", query.range);
    addTrimmed(form, u"riderId", query.riderId);
    form.add(u"page", QString::number(query.page));
    form.add(u"size", QString::number(query.pageSize));
    const QUrl url = uri(deliveries().lit("cash-collections"), form);
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading cash collections"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load cash collections."));
    co_return jsonPageOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::liveRiderMap(QString accessToken, QString branchId)
{
    FormQuery form;
    addTrimmed(form, u"branchId", branchId);
    const QUrl url = uri(deliveries().lit("map/live"), form);
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading live rider map"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load live rider map."));
    co_return jsonListOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::eligibleDeliveryRiders(QString accessToken, QString branchId,
                                                                       QString orderId)
{
    FormQuery form;
    form.add(u"branchId", branchId.trimmed());
    addTrimmed(form, u"orderId", orderId);
    const QUrl url = uri(deliveries().lit("riders/eligible"), form);
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading eligible riders"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load eligible riders."));
    co_return jsonListOrThrow(response);
}

// ---- Rider accounts ------------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::getRider(QString accessToken, QString riderId)
{
    const QUrl url = uri(riders().id(riderId));
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading rider"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load rider."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::createRider(QString accessToken, bj::object rider)
{
    const QUrl url = uri(riders());
    QCoro::Task<HttpResponse> exchange = exchangeFor("POST", url, accessToken, bj::value(std::move(rider)),
                                                     QStringLiteral("Creating rider"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to create rider."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateRider(QString accessToken, bj::object rider, QString riderId)
{
    const QUrl url = uri(riders().id(riderId));
    QCoro::Task<HttpResponse> exchange = exchangeFor("PUT", url, accessToken, bj::value(std::move(rider)),
                                                     QStringLiteral("Updating rider"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update rider."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deactivateRider(QString accessToken, QString riderId)
{
    const QUrl url = uri(riders().id(riderId));
    QCoro::Task<HttpResponse> exchange = exchangeFor("DELETE", url, accessToken, std::nullopt,
                                                     QStringLiteral("Deactivating rider"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 204}, QStringLiteral("Failed to deactivate rider."));
}

QCoro::Task<bj::object> AdminApiService::assignRiderBranches(QString accessToken, QStringList branchIds,
                                                             QString riderId)
{
    const QUrl url = uri(riders().id(riderId).lit("branches"));
    bj::object body;
    body["branchIds"] = stringArray(branchIds);
    QCoro::Task<HttpResponse> exchange = exchangeFor("PUT", url, accessToken, bj::value(std::move(body)),
                                                     QStringLiteral("Assigning rider branches"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to assign rider branches."));
    co_return jsonOrThrow(response);
}

// ---- Assignments ---------------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::assignDeliveries(QString accessToken, QStringList orderIds,
                                                          QString riderId)
{
    const QUrl url = uri(deliveries().lit("assign"));
    bj::object body;
    body["riderId"] = jstr(riderId);
    body["orderIds"] = stringArray(orderIds);
    QCoro::Task<HttpResponse> exchange = exchangeFor("POST", url, accessToken, bj::value(std::move(body)),
                                                     QStringLiteral("Assigning delivery"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to assign delivery."));
    bj::value answer = jsonAnyOrThrow(response);
    if (answer.is_array()) {
        bj::array assignments;
        for (const bj::value &element : answer.get_array()) {
            if (element.is_object())
                assignments.push_back(element);
        }
        bj::object wrapped;
        wrapped["assignments"] = std::move(assignments);
        co_return wrapped;
    }
    if (answer.is_object())
        co_return std::move(answer.get_object());
    throw AdminApiException(QStringLiteral("Unexpected server response format."), response.statusCode);
}

QCoro::Task<bj::object> AdminApiService::reassignDeliveryOrder(QString accessToken, QString orderId,
                                                               QString reason, QString riderId)
{
    const QUrl url = uri(deliveries().lit("orders").id(orderId).lit("reassign"));
    bj::object body;
    body["riderId"] = jstr(riderId);
    body["reason"] = jstr(reason);
    QCoro::Task<HttpResponse> exchange = exchangeFor("PUT", url, accessToken, bj::value(std::move(body)),
                                                     QStringLiteral("Reassigning order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to reassign order."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::unassignDeliveryOrder(QString accessToken, QString orderId,
                                                               QString reason)
{
    const QUrl url = uri(deliveries().lit("orders").id(orderId).lit("unassign"));
    bj::object body;
    body["reason"] = jstr(reason);
    QCoro::Task<HttpResponse> exchange = exchangeFor("PUT", url, accessToken, bj::value(std::move(body)),
                                                     QStringLiteral("Unassigning order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to unassign order."));
    co_return jsonOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::deliveryAssignmentHistory(QString accessToken, QString orderId)
{
    const QUrl url = uri(deliveries().lit("orders").id(orderId).lit("history"));
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading assignment history"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load assignment history."));
    co_return jsonListOrThrow(response);
}

// ---- Cash, statistics, trails and the timeline ---------------------------------------------

QCoro::Task<bj::object> AdminApiService::settleCashCollection(QString accessToken, CashSettlement settlement)
{
    if (!validSettlement(settlement))
        throw AdminApiException(
            QStringLiteral("Select unique orders, a branch, a rider and a positive settlement amount."));
    const QUrl url = uri(deliveries().lit("cash-collections").id(settlement.riderId).lit("settle"));
    bj::object body;
    body["branchId"] = jstr(settlement.branchId);
    body["orderIds"] = stringArray(settlement.orderIds);
    body["amountMinor"] = settlement.amountMinor;
    if (settlement.note && !settlement.note->trimmed().isEmpty())
        body["note"] = jstr(settlement.note->trimmed());
    QCoro::Task<HttpResponse> exchange = exchangeFor("POST", url, accessToken, bj::value(std::move(body)),
                                                     QStringLiteral("Settling cash collection"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to settle cash collection."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::riderStats(QString accessToken, RiderStatsQuery query)
{
    FormQuery form;
    addTrimmed(form, u"branchId", query.branchId);
    form.add(u"range", query.range);
    if (query.from)
        form.add(u"from", timeText(*query.from));
    if (query.to)
        form.add(u"to", timeText(*query.to));
    const QUrl url = uri(deliveries().lit("riders").id(query.riderId).lit("stats"), form);
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading rider stats"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load rider stats."));
    co_return jsonOrThrow(response);
}

QCoro::Task<QList<bj::object>> AdminApiService::riderRouteTrail(QString accessToken, Instant from,
                                                                QString riderId, Instant to)
{
    FormQuery form;
    form.add(u"from", timeText(from));
    form.add(u"to", timeText(to));
    const QUrl url = uri(deliveries().lit("riders").id(riderId).lit("route"), form);
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading route trail"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load route trail."));
    co_return jsonListOrThrow(response);
}

QCoro::Task<RiderTimelinePage> AdminApiService::riderTimeline(QString accessToken, RiderTimelineQuery query)
{
    if (!validTimeline(query))
        throw AdminApiException(QStringLiteral("Invalid timeline filters."), 400);
    FormQuery form;
    form.add(u"from", timeText(query.from));
    form.add(u"to", timeText(query.to));
    if (query.branchId && !query.branchId->isEmpty())
        form.add(u"branchId", *query.branchId);
    if (!query.eventTypes.isEmpty())
        form.add(u"types", query.eventTypes.join(u','));
    form.add(u"sort", query.sort);
    form.add(u"limit", u"50");
    if (query.cursor)
        form.add(u"cursor", *query.cursor);
    const QUrl url = uri(deliveries().lit("riders").id(query.riderId).lit("timeline"), form);
    // A timeline changes while it is read; a cached page would hide new events.
    HttpHeaders headers = authHeaders(accessToken);
    headers.set(QStringLiteral("Cache-Control"), QStringLiteral("no-store"));
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, headers, std::nullopt,
                                                           QStringLiteral("Loading rider activity"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load rider activity."));
    co_return RiderTimelinePage::fromJson(jsonOrThrow(response));
}
