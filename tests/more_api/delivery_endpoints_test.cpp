/*
 * Checks the delivery, rider, cash settlement and timeline calls of AdminApiService: the requests
 * they send, the input they refuse and what they make of the server's answer. Small builders fill
 * the query structs, and table functions combine them with coroutine lambdas and expected results.
 * DeliveryEndpointsTest passes the request and refusal tables to its base class and runs the
 * decoding table itself. There an answer is put on the inherited m_backend, the call runs, and its
 * result or exception is reduced to one string for comparison.
 */
#include "support/endpoint_table.h"
#include "api/admin_api_service.h"

#include "support/test_registry.h"

#include "models/rider_timeline_page.h"

using namespace moreapi;
using namespace std::chrono;

namespace {

using Instant = AdminApiService::Instant;

// Gives the instant h hours after midnight UTC of the date: utc(2025, 3, 1, 19) is
// 2025-03-01T19:00:00Z. The hours are added without a range check, so 24 would mean midnight of
// the next day. Year and month have to be valid, or the result is unspecified.
Instant utc(int y, unsigned mo, unsigned d, int h)
{
    return Instant(sys_days(year_month_day{year{y}, month{mo}, day{d}})) + hours{h};
}

// Branch and rider go in untouched, since the request rows need their spaces to reach the service:
// " b1 " must come out as b1, and a blank rider must leave the parameter out. The fixed page and
// size must appear as page=2&size=30.
AdminApiService::DeliveryQueueQuery queue(const char *branch, const char *rider, const char *view)
{
    AdminApiService::DeliveryQueueQuery q;
    q.branchId = QString::fromUtf8(branch);
    q.page = 2;
    q.riderId = QString::fromUtf8(rider);
    q.pageSize = 30;
    q.view = QString::fromUtf8(view);
    return q;
}

// The order of these assignments has no effect on the URL, where the service writes branchId,
// status, range, riderId, page and size.
AdminApiService::CashCollectionsQuery cash(const char *branch, const char *rider)
{
    AdminApiService::CashCollectionsQuery q;
    q.branchId = QString::fromUtf8(branch);
    q.page = 1;
    q.range = QStringLiteral("WEEK");
    q.riderId = QString::fromUtf8(rider);
    q.pageSize = 25;
    q.status = QStringLiteral("PENDING");
    return q;
}

// The defaults are valid, so a refusal row can spoil one value at a time. The rider ends up in the
// path and the other values in the JSON body. The default branch keeps its outer spaces there, in
// contrast to the queue call, which trims it.
AdminApiService::CashSettlement settlement(const char *orders, qint64 amount, std::optional<QString> note,
                                           const char *branch = " b1 ", const char *rider = "r1")
{
    AdminApiService::CashSettlement s;
    s.amountMinor = amount;
    s.branchId = QString::fromUtf8(branch);
    s.note = note;
    s.orderIds = names(orders);
    s.riderId = QString::fromUtf8(rider);
    return s;
}

// Without bounds the range stays CUSTOM and the URL merely lacks from and to. The space in the
// rider id must become r%201 because it is in the path, whereas a space in a query value is
// written as a plus sign.
AdminApiService::RiderStatsQuery stats(std::optional<Instant> from, std::optional<Instant> to)
{
    AdminApiService::RiderStatsQuery q;
    q.branchId = QStringLiteral(" b1 ");
    q.from = from;
    q.range = QStringLiteral("CUSTOM");
    q.riderId = QStringLiteral("r 1");
    q.to = to;
    return q;
}

// For the branch, nullopt and an empty string both leave the parameter out, while " b1" is sent
// untrimmed as +b1. An empty types string drops that parameter too, and several types are joined
// with an encoded comma. No limit is set here, yet the expected URLs carry limit=50.
AdminApiService::RiderTimelineQuery timeline(Instant from, Instant to, const char *sort, const char *types,
                                             std::optional<QString> branch = std::nullopt,
                                             std::optional<QString> cursor = std::nullopt)
{
    AdminApiService::RiderTimelineQuery q;
    q.branchId = branch;
    q.cursor = cursor;
    q.from = from;
    // The slash must be encoded as r%2F1, or the id would split into two path segments.
    q.riderId = QStringLiteral("r/1");
    q.sort = QString::fromUtf8(sort);
    q.to = to;
    q.eventTypes = names(types);
    return q;
}

// An empty page that the paged calls can decode, for rows that are about the request and not the
// content.
const QByteArray kPage = R"({"content":[],"totalElements":0,"totalPages":0,"number":0,"size":20})";
const QByteArray kTimeline = R"({"items":[],"nextCursor":null,"hasMore":false})";
// Instants as they appear in a query, with milliseconds and encoded colons. The two match
// utc(2025, 3, 1, 19) and utc(2025, 4, 1, 19), exactly 31 days apart because March has 31 days.
const QByteArray kMarch1 = "2025-03-01T19%3A00%3A00.000Z";
const QByteArray kApril1 = "2025-04-01T19%3A00%3A00.000Z";

// Blank handling differs by call and has to be kept apart: the queue drops a blank branch, the
// eligible riders call still sends branchId= for an empty one, and settling sends the branch with
// its spaces. A 2xx status alone is not enough either: creating a rider accepts 200 and 201 but
// not 202, and updating one accepts only 200. Where a call takes several ids or texts, the row
// gives them different values, so swapped arguments show up in the URL or body.
QList<EndpointCase> deliveryCases()
{
    // Common start of the timeline targets. Its from is fixed, so rows that use it have to begin
    // at utc(2025, 3, 1, 19).
    const QByteArray tl = "/api/v1/admin/deliveries/riders/r%2F1/timeline?from=" + kMarch1;
    // clang-format off
    return {
        {"queue: view first, blank rider left out",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.deliveryQueuePage(t, queue(" b1 ", "  ", "ACTIVE")); },
         "GET", "/api/v1/admin/deliveries/queue?view=ACTIVE&branchId=b1&page=2&size=30", {}, {200}, 201, "Failed to load delivery queue.", kPage},
        {"queue: rider trimmed, blank branch left out",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.deliveryQueuePage(t, queue("", " r1 ", "ALL")); },
         "GET", "/api/v1/admin/deliveries/queue?view=ALL&riderId=r1&page=2&size=30", {}, {200}, 500, "Failed to load delivery queue.", kPage},
        {"riders without active filter",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.listRidersPage(t, std::nullopt, QStringLiteral(" b1 "), 0, 50); },
         "GET", "/api/v1/admin/riders?branchId=b1&page=0&size=50", {}, {200}, 500, "Failed to load riders.", kPage},
        {"riders with active false",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.listRidersPage(t, false, QString(), 1, 20); },
         "GET", "/api/v1/admin/riders?active=false&page=1&size=20", {}, {200}, 404, "Failed to load riders.", kPage},
        {"rider stats list: today, 20 a page",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderStatsListPage(t, QStringLiteral("b1"), 3); },
         "GET", "/api/v1/admin/deliveries/riders/stats?branchId=b1&range=TODAY&page=3&size=20", {}, {200}, 500, "Failed to load rider stats.", kPage},
        {"cash collections in order",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.cashCollectionsPage(t, cash(" b1 ", " r1 ")); },
         "GET", "/api/v1/admin/deliveries/cash-collections?branchId=b1&status=PENDING&range=WEEK&riderId=r1&page=1&size=25", {}, {200}, 500, "Failed to load cash collections.", kPage},
        {"live map, blank branch left out",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.liveRiderMap(t, QStringLiteral("   ")); },
         "GET", "/api/v1/admin/deliveries/map/live", {}, {200}, 500, "Failed to load live rider map.", "[]"},
        {"eligible riders: blank order id, branch always sent trimmed",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.eligibleDeliveryRiders(t, QStringLiteral(" b1 "), QStringLiteral("  ")); },
         "GET", "/api/v1/admin/deliveries/riders/eligible?branchId=b1", {}, {200}, 500, "Failed to load eligible riders.", "[]"},
        {"eligible riders for an order, empty branch still sent",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.eligibleDeliveryRiders(t, QString(), QStringLiteral(" o1 ")); },
         "GET", "/api/v1/admin/deliveries/riders/eligible?branchId=&orderId=o1", {}, {200}, 500, "Failed to load eligible riders.", "[]"},
        {"rider, id one segment",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.getRider(t, QStringLiteral("r/1")); },
         "GET", "/api/v1/admin/riders/r%2F1", {}, {200}, 404, "Failed to load rider."},
        {"create rider",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.createRider(t, obj(R"({"name":"A","phone":null})")); },
         "POST", "/api/v1/admin/riders", R"({"name":"A","phone":null})", {200, 201}, 202, "Failed to create rider."},
        {"update rider, 201 refused",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateRider(t, obj(R"({"name":"B"})"), QStringLiteral("r1")); },
         "PUT", "/api/v1/admin/riders/r1", R"({"name":"B"})", {200}, 201, "Failed to update rider."},
        {"deactivate rider accepts 200 and 204",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.deactivateRider(t, QStringLiteral("r1")); },
         "DELETE", "/api/v1/admin/riders/r1", {}, {200, 204}, 202, "Failed to deactivate rider."},
        {"rider branches",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.assignRiderBranches(t, names("b1|b2"), QStringLiteral("r1")); },
         "PUT", "/api/v1/admin/riders/r1/branches", R"({"branchIds":["b1","b2"]})", {200}, 201, "Failed to assign rider branches."},
        {"assign deliveries",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.assignDeliveries(t, names("o1|o2"), QStringLiteral("r1")); },
         "POST", "/api/v1/admin/deliveries/assign", R"({"riderId":"r1","orderIds":["o1","o2"]})", {200, 201}, 202, "Failed to assign delivery."},
        {"reassign order",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.reassignDeliveryOrder(t, QStringLiteral("o#1"), QStringLiteral("late"), QStringLiteral("r2")); },
         "PUT", "/api/v1/admin/deliveries/orders/o%231/reassign", R"({"riderId":"r2","reason":"late"})", {200}, 201, "Failed to reassign order."},
        {"unassign order, reason not trimmed",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.unassignDeliveryOrder(t, QStringLiteral("o1"), QStringLiteral(" busy ")); },
         "PUT", "/api/v1/admin/deliveries/orders/o1/unassign", R"({"reason":" busy "})", {200}, 500, "Failed to unassign order."},
        {"assignment history",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.deliveryAssignmentHistory(t, QStringLiteral("o1")); },
         "GET", "/api/v1/admin/deliveries/orders/o1/history", {}, {200}, 500, "Failed to load assignment history.", "[]"},
        {"settle: ids and branch as given, note trimmed",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.settleCashCollection(t, settlement("A|B", 1, QStringLiteral(" paid "))); },
         "POST", "/api/v1/admin/deliveries/cash-collections/r1/settle", R"({"branchId":" b1 ","orderIds":["A","B"],"amountMinor":1,"note":"paid"})", {200, 201}, 202, "Failed to settle cash collection."},
        {"settle: blank note left out",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.settleCashCollection(t, settlement("A", 250000, QStringLiteral("  "))); },
         "POST", "/api/v1/admin/deliveries/cash-collections/r1/settle", R"({"branchId":" b1 ","orderIds":["A"],"amountMinor":250000})", {200, 201}, 500, "Failed to settle cash collection."},
        {"rider stats with both bounds",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderStats(t, stats(utc(2025, 3, 1, 19), utc(2025, 4, 1, 19))); },
         "GET", "/api/v1/admin/deliveries/riders/r%201/stats?branchId=b1&range=CUSTOM&from=" + kMarch1 + "&to=" + kApril1, {}, {200}, 500, "Failed to load rider stats."},
        {"rider stats without bounds",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderStats(t, stats(std::nullopt, std::nullopt)); },
         "GET", "/api/v1/admin/deliveries/riders/r%201/stats?branchId=b1&range=CUSTOM", {}, {200}, 201, "Failed to load rider stats."},
        {"route trail",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderRouteTrail(t, utc(2025, 3, 1, 19), QStringLiteral("r1"), utc(2025, 4, 1, 19)); },
         "GET", "/api/v1/admin/deliveries/riders/r1/route?from=" + kMarch1 + "&to=" + kApril1, {}, {200}, 500, "Failed to load route trail.", "[]"},
        {"timeline: exactly 31 days, minimal query",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderTimeline(t, timeline(utc(2025, 3, 1, 19), utc(2025, 4, 1, 19), "desc", "")); },
         "GET", tl + "&to=" + kApril1 + "&sort=desc&limit=50", {}, {200}, 500, "Failed to load rider activity.", kTimeline, Headers::NoStore},
        {"timeline: full query in order, branch not trimmed",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderTimeline(t, timeline(utc(2025, 3, 1, 19), utc(2025, 3, 2, 19), "asc", "SHIFT_STARTED|ORDER_DELIVERED", QStringLiteral(" b1"), QStringLiteral("c+1"))); },
         "GET", tl + "&to=2025-03-02T19%3A00%3A00.000Z&branchId=+b1&types=SHIFT_STARTED%2CORDER_DELIVERED&sort=asc&limit=50&cursor=c%2B1", {}, {200}, 201, "Failed to load rider activity.", kTimeline, Headers::NoStore},
        {"timeline: empty branch left out",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderTimeline(t, timeline(utc(2025, 3, 1, 19), utc(2025, 3, 2, 19), "asc", "", QString())); },
         "GET", tl + "&to=2025-03-02T19%3A00%3A00.000Z&sort=asc&limit=50", {}, {200}, 500, "Failed to load rider activity.", kTimeline, Headers::NoStore},
    };
    // clang-format on
}

// Each settlement row breaks one rule and keeps the rest valid, so a dropped rule would let its
// row through. A timeline of exactly 31 days is accepted in the request table, but one microsecond
// more is refused here. The URL text shows only milliseconds, so the check has to compare the
// instants themselves. Encoding leaves a dot unchanged, so the rider id '.' cannot be kept as a
// plain segment the way r/1 can.
QList<Refusal> deliveryRefusals()
{
    // One message covers all the settlement rules, so the row name and not the text tells which
    // rule is tested.
    const QString settle = QStringLiteral("Select unique orders, a branch, a rider and a positive settlement amount.");
    // The timeline rows pair this text with 400, which the other refusals here leave out.
    const QString filters = QStringLiteral("Invalid timeline filters.");
    // clang-format off
    return {
        {"settle: repeated order", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.settleCashCollection(t, settlement("A|A", 1, std::nullopt)); }, settle},
        {"settle: zero amount", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.settleCashCollection(t, settlement("A|B", 0, std::nullopt)); }, settle},
        {"settle: blank order id", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.settleCashCollection(t, settlement("A|  ", 1, std::nullopt)); }, settle},
        {"settle: no orders", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.settleCashCollection(t, settlement("", 1, std::nullopt)); }, settle},
        {"settle: blank branch", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.settleCashCollection(t, settlement("A", 1, std::nullopt, "  ")); }, settle},
        {"settle: blank rider", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.settleCashCollection(t, settlement("A", 1, std::nullopt, "b1", " ")); }, settle},
        {"timeline: 31 days and 1 microsecond", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderTimeline(t, timeline(utc(2025, 3, 1, 19), utc(2025, 4, 1, 19) + microseconds(1), "asc", "")); }, filters, 400},
        {"timeline: to equal to from", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderTimeline(t, timeline(utc(2025, 3, 1, 19), utc(2025, 3, 1, 19), "asc", "")); }, filters, 400},
        {"timeline: sort in capitals", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderTimeline(t, timeline(utc(2025, 3, 1, 19), utc(2025, 3, 2, 19), "ASC", "")); }, filters, 400},
        {"timeline: unknown event type", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.riderTimeline(t, timeline(utc(2025, 3, 1, 19), utc(2025, 3, 2, 19), "asc", "GPS_LOCATION|ORDER_CANCELLED")); }, filters, 400},
        {"rider id '.'", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.getRider(t, QStringLiteral(".")); }, QStringLiteral("Invalid identifier.")},
    };
    // clang-format on
}

using Outcome = std::function<QCoro::Task<QString>(AdminApiService &, QString)>;

// One canned answer and what the call makes of it. call turns the decoded value into text, while
// outcome holds either that text or a marker for an exception: "type", or a string starting with
// "api:" or "format:".
struct DecodeCase {
    const char *name;
    Outcome call;
    QByteArray method;
    // Encoded as it is sent, but without the query string.
    QByteArray path;
    FakeBackend::Reply reply;
    QString outcome;
};

// The cursor is filled in last: each arg call replaces the lowest numbered marker left in the
// string, so a percent sign and digit inside a cursor cannot be taken for a marker. An absent
// cursor reads none, as in "0 more=no cursor=none".
QString describe(const RiderTimelinePage &page)
{
    return QStringLiteral("%1 more=%2 cursor=%3")
        .arg(page.entries().size())
        .arg(page.hasMore() ? u"yes" : u"no")
        .arg(page.nextCursor().value_or(QStringLiteral("none")));
}

// A bare list of assignments is wrapped in an object and its entry 7, not an object, is dropped; a
// trail may sit under trail or points. Timelines are read strictly: a missing items list or
// hasMore given as text is a type error. When hasMore is true, an empty or absent cursor is a
// format error, as there would be no way to ask for the next page.
QList<DecodeCase> decodeCases()
{
    // The result is written back to JSON, so the expected text has to match the exact form
    // writeJson gives.
    const Outcome assign = [](AdminApiService &api, QString t) -> QCoro::Task<QString> { co_return QString::fromUtf8(writeJson(co_await api.assignDeliveries(t, names("o1"), QStringLiteral("r1")))); };
    const Outcome trail = [](AdminApiService &api, QString t) -> QCoro::Task<QString> { co_return QString::number((co_await api.riderRouteTrail(t, utc(2025, 3, 1, 0), QStringLiteral("r1"), utc(2025, 3, 2, 0))).size()); };
    // The span has to satisfy the filter rules even though the answer is canned, or the call would
    // be refused before any decoding.
    const Outcome page = [](AdminApiService &api, QString t) -> QCoro::Task<QString> { co_return describe(co_await api.riderTimeline(t, timeline(utc(2025, 3, 1, 0), utc(2025, 3, 2, 0), "asc", ""))); };
    const QByteArray a = "/api/v1/admin/deliveries/assign";
    const QByteArray r = "/api/v1/admin/deliveries/riders/r1/route";
    const QByteArray tl = "/api/v1/admin/deliveries/riders/r%2F1/timeline";
    // clang-format off
    return {
        {"assign: bare list wrapped", assign, "POST", a, FakeBackend::json(201, R"([{"orderId":"o1"},7])"), R"({"assignments":[{"orderId":"o1"}]})"},
        {"assign: object unchanged", assign, "POST", a, FakeBackend::json(200, R"({"assigned":1})"), R"({"assigned":1})"},
        {"assign: empty body is an empty object", assign, "POST", a, FakeBackend::json(200, ""), "{}"},
        {"assign: a JSON string", assign, "POST", a, FakeBackend::json(201, R"("done")"), "api:Unexpected server response format. 201"},
        {"trail wrapped under trail", trail, "GET", r, FakeBackend::json(200, R"({"trail":[{"lat":1},{"lat":2}]})"), "2"},
        {"trail wrapped under points", trail, "GET", r, FakeBackend::json(200, R"({"points":[{"lat":1}]})"), "1"},
        {"timeline page with cursor", page, "GET", tl, FakeBackend::json(200, R"({"items":[{"id":"e1","type":"SHIFT_STARTED","riderId":"r1","source":"RIDER_APP","correlationId":"","occurredAt":"2025-03-01T05:00:00Z","recordedAt":"2025-03-01T05:00:00Z","causalOrder":1},{"id":"e2","type":"SHIFT_STARTED","riderId":"r1","source":"RIDER_APP","correlationId":"","occurredAt":"2025-03-01T05:00:00Z","recordedAt":"2025-03-01T05:00:00Z","causalOrder":1}],"nextCursor":"c2","hasMore":true})"), "2 more=yes cursor=c2"},
        {"timeline last page", page, "GET", tl, FakeBackend::json(200, R"({"items":[],"nextCursor":null,"hasMore":false})"), "0 more=no cursor=none"},
        {"timeline: more pages without cursor", page, "GET", tl, FakeBackend::json(200, R"({"items":[],"nextCursor":"","hasMore":true})"), "format:Missing timeline cursor."},
        {"timeline: more pages, cursor missing", page, "GET", tl, FakeBackend::json(200, R"({"items":[],"hasMore":true})"), "format:Missing timeline cursor."},
        {"timeline: hasMore as text", page, "GET", tl, FakeBackend::json(200, R"({"items":[],"hasMore":"false"})"), "type"},
        {"timeline: item not an object", page, "GET", tl, FakeBackend::json(200, R"({"items":[1],"hasMore":false})"), "type"},
        {"timeline: items missing", page, "GET", tl, FakeBackend::json(200, R"({"hasMore":false})"), "type"},
    };
    // clang-format on
}

} // namespace

// The overrides build their tables afresh at each call, so a change to one returned list cannot
// reach another.
class DeliveryEndpointsTest : public EndpointTableTest
{
    Q_OBJECT
protected:
    QList<EndpointCase> cases() const override { return deliveryCases(); }
    QList<Refusal> refusalCases() const override { return deliveryRefusals(); }

private Q_SLOTS:
    // Qt Test pairs this with decodesAnswers through the _data suffix and runs that slot once per
    // row, so the two names have to change together.
    void decodesAnswers_data()
    {
        // Column name and type must match the QFETCH in decodesAnswers. An index means the same
        // row there only as long as decodeCases returns its rows in a fixed order.
        QTest::addColumn<int>("index");
        const QList<DecodeCase> cases = decodeCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    void decodesAnswers()
    {
        QFETCH(int, index);
        // Copied out, as the list is a temporary that ends with this statement.
        const DecodeCase c = decodeCases().at(index);
        // The answer has to be registered first, since the call below fetches it while it runs.
        m_backend.on(c.method, c.path, c.reply);
        QString outcome;
        try {
            outcome = runTask(c.call(AdminApiService::instance(), m_token));
        } catch (const AdminApiException &e) {
            // The optional is tested for being present, not for being non-zero. With a status the
            // text ends in it, as in "api:Unexpected server response format. 201". The brackets
            // are needed because + binds tighter than the conditional operator.
            outcome = QStringLiteral("api:") + e.message()
                + (e.statusCode() ? QStringLiteral(" %1").arg(*e.statusCode()) : QString());
        } catch (const RiderTimelineFormatError &e) {
            // The message is kept, so a row can tell which format rule failed.
            outcome = QStringLiteral("format:") + QString::fromUtf8(e.what());
        } catch (const RiderTimelineTypeError &) {
            // Type errors are compared by kind alone, so their wording can change without breaking
            // the rows.
            outcome = QStringLiteral("type");
        }
        QCOMPARE(outcome, c.outcome);
    }
};

// As the class lives in a .cpp, the .moc include below must stay for its meta-object code to be
// built.
KORVELIN_TEST(DeliveryEndpointsTest)

#include "delivery_endpoints_test.moc"
