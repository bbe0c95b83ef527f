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

// Returns a new path by value each time, so callers can chain lit() and id() onto it without
// affecting one another.
ApiPath deliveries()
{
    return ApiPath("/api/v1/admin/deliveries");
}

// Root for rider accounts only. Statistics, eligibility, routes and timelines of riders hang under
// deliveries() in a "riders" part, so the two roots are not interchangeable.
ApiPath riders()
{
    return ApiPath("/api/v1/admin/riders");
}

// Statistics, route trails and the timeline all turn their instants into text here, which keeps
// one time format across the queries.
QString timeText(AdminApiService::Instant instant)
{
    return LocalTime::toIso8601Utc(instant);
}

// Trimming serves only the blank tests; ids are compared and later sent exactly as given.
bool validSettlement(const AdminApiService::CashSettlement &s)
{
    // An amount of 0, the struct's default, is refused too, so a settlement whose amount was never
    // filled in does not get through.
    if (s.riderId.trimmed().isEmpty() || s.branchId.trimmed().isEmpty() || s.orderIds.isEmpty()
        || s.amountMinor <= 0)
        return false;
    // Finds repeats in one pass: for "o1", "o2", "o1" the third id is already in the set and the
    // settlement is refused.
    QSet<QString> seen;
    for (const QString &id : s.orderIds) {
        if (id.trimmed().isEmpty() || seen.contains(id))
            return false;
        seen.insert(id);
    }
    return true;
}

// Runs before riderTimeline builds its query. The rider id, branch and cursor are not looked at
// here.
bool validTimeline(const AdminApiService::RiderTimelineQuery &q)
{
    // The order test is needed beside the span test, because a reversed range gives a negative
    // span that would slip under the maximum. Equal instants are refused. The limit is inclusive:
    // 31 * 24 = 744 hours exactly passes, anything longer does not.
    if (!(q.from < q.to) || q.to - q.from > AdminApiService::riderTimelineMaxSpan)
        return false;
    // Case-sensitive, so "ASC" is refused.
    if (q.sort != QLatin1String("asc") && q.sort != QLatin1String("desc"))
        return false;
    // One unknown type refuses the whole query instead of being dropped. An empty list passes, and
    // riderTimeline then leaves the filter out.
    for (const QString &type : q.eventTypes) {
        if (!isRiderTimelineEventType(type))
            return false;
    }
    return true;
}

} // namespace

// ---- Lists ---------------------------------------------------------------------------------

QCoro::Task<AdminDataPage> AdminDeliveryEndpoints::deliveryQueuePage(QString accessToken, DeliveryQueueQuery query)
{
    // The view goes in unchecked, while a blank branch or rider simply leaves that filter out.
    // Page and size are not range-checked here either.
    FormQuery form;
    form.add(u"view", query.view);
    addTrimmed(form, u"branchId", query.branchId);
    addTrimmed(form, u"riderId", query.riderId);
    form.add(u"page", QString::number(query.page));
    form.add(u"size", QString::number(query.pageSize));
    const EndpointRequest request{.path = deliveries().lit("queue"),
                                  .query = form,
                                  .what = QStringLiteral("Loading delivery queue"),
                                  .failureText = QStringLiteral("Failed to load delivery queue.")};
    co_return co_await sendForPage(accessToken, request);
}

QCoro::Task<AdminDataPage> AdminDeliveryEndpoints::listRidersPage(QString accessToken, std::optional<bool> active,
                                                                  QString branchId, int page, int pageSize)
{
    FormQuery form;
    addTrimmed(form, u"branchId", branchId);
    // Tests whether a filter was given, not its value: an empty optional adds nothing and so does
    // not narrow the list, while a contained false still sends "false". Testing *active here
    // instead would lose the inactive filter.
    if (active)
        form.add(u"active", *active ? u"true" : u"false");
    form.add(u"page", QString::number(page));
    form.add(u"size", QString::number(pageSize));
    const EndpointRequest request{.path = riders(),
                                  .query = form,
                                  .what = QStringLiteral("Loading riders"),
                                  .failureText = QStringLiteral("Failed to load riders.")};
    co_return co_await sendForPage(accessToken, request);
}

QCoro::Task<AdminDataPage> AdminDeliveryEndpoints::riderStatsListPage(QString accessToken, QString branchId, int page)
{
    // Range and page size are fixed, so callers can vary only the branch and the page. Other
    // ranges are available for one rider at a time through riderStats.
    FormQuery form;
    addTrimmed(form, u"branchId", branchId);
    form.add(u"range", u"TODAY");
    form.add(u"page", QString::number(page));
    form.add(u"size", u"20");
    const EndpointRequest request{.path = deliveries().lit("riders/stats"),
                                  .query = form,
                                  .what = QStringLiteral("Loading rider stats"),
                                  .failureText = QStringLiteral("Failed to load rider stats.")};
    co_return co_await sendForPage(accessToken, request);
}

QCoro::Task<AdminDataPage> AdminDeliveryEndpoints::cashCollectionsPage(QString accessToken, CashCollectionsQuery query)
{
    // Status and range are handed over as they are; choosing sensible values is up to the caller,
    // as the struct gives them no default beyond an empty string.
    FormQuery form;
    addTrimmed(form, u"branchId", query.branchId);
    form.add(u"status", query.status);
    form.add(u"range", query.range);
    addTrimmed(form, u"riderId", query.riderId);
    form.add(u"page", QString::number(query.page));
    form.add(u"size", QString::number(query.pageSize));
    const EndpointRequest request{.path = deliveries().lit("cash-collections"),
                                  .query = form,
                                  .what = QStringLiteral("Loading cash collections"),
                                  .failureText = QStringLiteral("Failed to load cash collections.")};
    co_return co_await sendForPage(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminDeliveryEndpoints::liveRiderMap(QString accessToken, QString branchId)
{
    // Each call makes one read; nothing here repeats it, so a caller that wants the map to stay
    // current has to call again.
    FormQuery form;
    addTrimmed(form, u"branchId", branchId);
    const EndpointRequest request{.path = deliveries().lit("map/live"),
                                  .query = form,
                                  .what = QStringLiteral("Loading live rider map"),
                                  .failureText = QStringLiteral("Failed to load live rider map.")};
    co_return co_await sendForList(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminDeliveryEndpoints::eligibleDeliveryRiders(QString accessToken, QString branchId,
                                                                              QString orderId)
{
    FormQuery form;
    // Added even when blank, unlike the branch filter of the other lists, which addTrimmed leaves
    // out. The order below stays optional.
    form.add(u"branchId", branchId.trimmed());
    addTrimmed(form, u"orderId", orderId);
    const EndpointRequest request{.path = deliveries().lit("riders/eligible"),
                                  .query = form,
                                  .what = QStringLiteral("Loading eligible riders"),
                                  .failureText = QStringLiteral("Failed to load eligible riders.")};
    co_return co_await sendForList(accessToken, request);
}

// ---- Rider accounts ------------------------------------------------------------------------

QCoro::Task<bj::object> AdminDeliveryEndpoints::getRider(QString accessToken, QString riderId)
{
    const EndpointRequest request{.path = riders().id(riderId),
                                  .what = QStringLiteral("Loading rider"),
                                  .failureText = QStringLiteral("Failed to load rider.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminDeliveryEndpoints::createRider(QString accessToken, bj::object rider)
{
    // The rider object is moved into the body without any check of its fields here. 201 is listed
    // beside 200 because a creation may be answered with either.
    const EndpointRequest request{.method = "POST",
                                  .path = riders(),
                                  .body = bj::value(std::move(rider)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Creating rider"),
                                  .failureText = QStringLiteral("Failed to create rider.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminDeliveryEndpoints::updateRider(QString accessToken, bj::object rider, QString riderId)
{
    // The path alone decides which rider is changed; the id is not copied into the body, nor
    // compared with one the caller may have put there.
    const EndpointRequest request{.method = "PUT",
                                  .path = riders().id(riderId),
                                  .body = bj::value(std::move(rider)),
                                  .what = QStringLiteral("Updating rider"),
                                  .failureText = QStringLiteral("Failed to update rider.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<void> AdminDeliveryEndpoints::deactivateRider(QString accessToken, QString riderId)
{
    const EndpointRequest request{.method = "DELETE",
                                  .path = riders().id(riderId),
                                  .accepted = {200, 204},
                                  .what = QStringLiteral("Deactivating rider"),
                                  .failureText = QStringLiteral("Failed to deactivate rider.")};
    // Uses send() rather than sendForObject() because a 204 answer has no body to read as an
    // object. The response is dropped, so success shows only in the task finishing without an
    // exception.
    co_await send(accessToken, request);
}

QCoro::Task<bj::object> AdminDeliveryEndpoints::assignRiderBranches(QString accessToken, QStringList branchIds,
                                                                    QString riderId)
{
    // The list goes out as given, even when empty; blanks and repeats are not filtered here.
    bj::object body;
    body["branchIds"] = stringArray(branchIds);
    const EndpointRequest request{.method = "PUT",
                                  .path = riders().id(riderId).lit("branches"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Assigning rider branches"),
                                  .failureText = QStringLiteral("Failed to assign rider branches.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Assignments ---------------------------------------------------------------------------

QCoro::Task<bj::object> AdminDeliveryEndpoints::assignDeliveries(QString accessToken, QStringList orderIds,
                                                                 QString riderId)
{
    // One request hands any number of orders to a single rider. Neither the rider nor the orders
    // are checked before sending, unlike in settleCashCollection.
    bj::object body;
    body["riderId"] = jstr(riderId);
    body["orderIds"] = stringArray(orderIds);
    const EndpointRequest request{.method = "POST",
                                  .path = deliveries().lit("assign"),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Assigning delivery"),
                                  .failureText = QStringLiteral("Failed to assign delivery.")};
    // The answer may be a list or an object, so the raw response is fetched and examined here
    // instead of going through sendForObject(). The response is also kept for its status, used at
    // the end.
    const HttpResponse response = co_await send(accessToken, request);
    bj::value answer = jsonAnyOrThrow(response);
    // Wraps a list so that callers get an object in either case. For example, [{"id": 1}, null,
    // {"id": 2}] becomes {"assignments": [{"id": 1}, {"id": 2}]}, and an empty list gives an empty
    // "assignments".
    if (answer.is_array()) {
        bj::array assignments;
        for (const bj::value &element : answer.get_array()) {
            // Elements that are not objects are skipped without an error, so the result can be
            // shorter than the list received.
            if (element.is_object())
                assignments.push_back(element);
        }
        bj::object wrapped;
        wrapped["assignments"] = std::move(assignments);
        co_return wrapped;
    }
    // Moves the object out of the local value instead of copying it, which is why answer is not
    // const; it must not be read after this.
    if (answer.is_object())
        co_return std::move(answer.get_object());
    // Reached for valid JSON that is neither list nor object, such as a bare number or string. The
    // status attached is the answer's own and can be a success such as 201, so callers cannot take
    // it as the sign of failure.
    throw AdminApiException(QStringLiteral("Unexpected server response format."), response.statusCode);
}

QCoro::Task<bj::object> AdminDeliveryEndpoints::reassignDeliveryOrder(QString accessToken, QString orderId,
                                                                      QString reason, QString riderId)
{
    // The order is named in the path and its new rider in the body. Reason and rider id are
    // neighbouring strings in the parameter list, in the opposite order to the body, so a swapped
    // call would compile.
    bj::object body;
    body["riderId"] = jstr(riderId);
    body["reason"] = jstr(reason);
    const EndpointRequest request{.method = "PUT",
                                  .path = deliveries().lit("orders").id(orderId).lit("reassign"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Reassigning order"),
                                  .failureText = QStringLiteral("Failed to reassign order.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminDeliveryEndpoints::unassignDeliveryOrder(QString accessToken, QString orderId,
                                                                      QString reason)
{
    // No rider is sent: the order in the path is enough to say which assignment ends.
    bj::object body;
    body["reason"] = jstr(reason);
    const EndpointRequest request{.method = "PUT",
                                  .path = deliveries().lit("orders").id(orderId).lit("unassign"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Unassigning order"),
                                  .failureText = QStringLiteral("Failed to unassign order.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminDeliveryEndpoints::deliveryAssignmentHistory(QString accessToken, QString orderId)
{
    // Takes no page or size, so the result is whatever list this single answer holds.
    const EndpointRequest request{.path = deliveries().lit("orders").id(orderId).lit("history"),
                                  .what = QStringLiteral("Loading assignment history"),
                                  .failureText = QStringLiteral("Failed to load assignment history.")};
    co_return co_await sendForList(accessToken, request);
}

// ---- Cash, statistics, trails and the timeline ---------------------------------------------

QCoro::Task<bj::object> AdminDeliveryEndpoints::settleCashCollection(QString accessToken, CashSettlement settlement)
{
    // Must stay ahead of the request, since a settlement records money. All failed checks share
    // one message, so the caller cannot tell from the exception which field was wrong.
    if (!validSettlement(settlement))
        throw AdminApiException(
            QStringLiteral("Select unique orders, a branch, a rider and a positive settlement amount."));
    // The rider is left out of the body because the path below carries it.
    bj::object body;
    body["branchId"] = jstr(settlement.branchId);
    body["orderIds"] = stringArray(settlement.orderIds);
    // Stays a 64-bit integer all the way, with no conversion to a decimal that could round: 1250
    // is sent as 1250.
    body["amountMinor"] = settlement.amountMinor;
    // A missing note and one made only of spaces are treated alike: the key is left out, not sent
    // empty. Otherwise "  paid  " goes out as "paid".
    if (settlement.note && !settlement.note->trimmed().isEmpty())
        body["note"] = jstr(settlement.note->trimmed());
    const EndpointRequest request{.method = "POST",
                                  .path = deliveries().lit("cash-collections").id(settlement.riderId).lit("settle"),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Settling cash collection"),
                                  .failureText = QStringLiteral("Failed to settle cash collection.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminDeliveryEndpoints::riderStats(QString accessToken, RiderStatsQuery query)
{
    // Range is always part of the query, even when explicit times are given; how the two combine
    // is not decided here.
    FormQuery form;
    addTrimmed(form, u"branchId", query.branchId);
    form.add(u"range", query.range);
    // Each bound is independent, so either may be sent alone, and their order is not checked.
    if (query.from)
        form.add(u"from", timeText(*query.from));
    if (query.to)
        form.add(u"to", timeText(*query.to));
    // The rider id sits between two fixed parts here, unlike the all-riders statistics path, which
    // has no id.
    const EndpointRequest request{.path = deliveries().lit("riders").id(query.riderId).lit("stats"),
                                  .query = form,
                                  .what = QStringLiteral("Loading rider stats"),
                                  .failureText = QStringLiteral("Failed to load rider stats.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<QList<bj::object>> AdminDeliveryEndpoints::riderRouteTrail(QString accessToken, Instant from,
                                                                       QString riderId, Instant to)
{
    // Both bounds are required and sent unchecked; riderTimelineMaxSpan is applied to the timeline
    // only. In the parameter list the rider id stands between the two instants, so mind the order
    // when calling.
    FormQuery form;
    form.add(u"from", timeText(from));
    form.add(u"to", timeText(to));
    const EndpointRequest request{.path = deliveries().lit("riders").id(riderId).lit("route"),
                                  .query = form,
                                  .what = QStringLiteral("Loading route trail"),
                                  .failureText = QStringLiteral("Failed to load route trail.")};
    co_return co_await sendForList(accessToken, request);
}

QCoro::Task<RiderTimelinePage> AdminDeliveryEndpoints::riderTimeline(QString accessToken, RiderTimelineQuery query)
{
    // The 400 here is set locally, so a caller that sees this status cannot conclude that the
    // server was reached. Handling for a rejected query can cover both cases.
    if (!validTimeline(query))
        throw AdminApiException(QStringLiteral("Invalid timeline filters."), 400);
    FormQuery form;
    form.add(u"from", timeText(query.from));
    form.add(u"to", timeText(query.to));
    // Only an empty branch is left out; the text is not trimmed, unlike the filters that go
    // through addTrimmed.
    if (query.branchId && !query.branchId->isEmpty())
        form.add(u"branchId", *query.branchId);
    // Several types travel in one comma-separated parameter: "A" and "B" become "A,B". With no
    // types the parameter is absent, not empty, which stands for all types.
    if (!query.eventTypes.isEmpty())
        form.add(u"types", query.eventTypes.join(u','));
    form.add(u"sort", query.sort);
    // The page size is fixed, and there is no page number: moving on through the timeline depends
    // on the cursor below.
    form.add(u"limit", u"50");
    // Only presence is tested, so a cursor that is present but empty is still added. Its content
    // is not interpreted here, just passed on as given.
    if (query.cursor)
        form.add(u"cursor", *query.cursor);
    // A timeline changes while it is read; a cached page would hide new events.
    HttpHeaders headers = authHeaders(accessToken);
    // Set on top of the authorisation headers, so it has to come after they are built and before
    // the request takes its copy.
    headers.set(QStringLiteral("Cache-Control"), QStringLiteral("no-store"));
    const EndpointRequest request{.path = deliveries().lit("riders").id(query.riderId).lit("timeline"),
                                  .query = form,
                                  .what = QStringLiteral("Loading rider activity"),
                                  .failureText = QStringLiteral("Failed to load rider activity."),
                                  .headers = headers};
    // The answer becomes a typed page rather than a plain object, so it is fetched raw and parsed
    // in the next step. Errors raised there are not caught or turned into AdminApiException, so
    // callers need to handle them separately.
    const HttpResponse response = co_await send(accessToken, request);
    co_return RiderTimelinePage::fromJson(jsonOrThrow(response));
}
