/*
 * Order, walk-in, customer and marketplace calls of the admin API are run against a fake HTTP
 * backend and checked from both ends. Tables of coroutine lambdas drive three of the tests: what
 * goes over the wire, what is refused before anything is sent, and how answers are decoded. The
 * fourth uses a fake clock to find the exact time limits of the two walk-in calls. One signed-in
 * session and one backend serve the whole run, while routes and recorded requests are cleared
 * before every row. Test data carries only an index, and each test builds its table again to fetch
 * the row.
 */
#include "support/coro_test.h"
#include "support/endpoint_table.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/admin_session.h"
#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/order_api_handler.h"
#include "api/response_format_error.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"

#include <QTest>

using namespace std::chrono;

namespace {

using Instant = AdminApiService::Instant;

// sendsRequests() expects this value in the X-TenantID header.
const QString kTenant = QStringLiteral("t-orders");
// Must have the form of a UUID: the rows show that a brand of any other form is left out of the
// query.
const QString kBrand = QStringLiteral("3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23");

// Fixture text is written in this file, so a parse failure is a mistake in the test and ends the
// run at once.
bj::object obj(const char *text)
{
    std::optional<bj::value> v = parseJson(QByteArray(text));
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", text);
    return v->get_object();
}

// Rows write id lists as "a|b|c": GCC rejects braced lists inside coroutine lambda bodies.
QStringList names(const char *joined)
{
    // Splitting an empty string would give a list with one empty id instead of an empty list.
    if (!*joined)
        return {};
    return QString::fromUtf8(joined).split(u'|');
}

// Ids count up from zero, so manyIds(3) is o0, o1, o2. idsBody() writes the same ids as JSON, and
// the two must stay in step for the row with 100 orders.
QStringList manyIds(int n)
{
    QStringList ids;
    for (int i = 0; i < n; ++i)
        ids.append(QStringLiteral("o%1").arg(i));
    return ids;
}

QByteArray idsBody(int n)
{
    QByteArray body = R"({"orderIds":[)";
    // The comma goes in front of each id but the first: n = 2 gives {"orderIds":["o0","o1"]}.
    for (int i = 0; i < n; ++i)
        body += (i ? ",\"o" : "\"o") + QByteArray::number(i) + '"';
    return body + "]}";
}

// Keeps the braced list out of the coroutine lambdas, as names() does.
QList<bj::object> objs(const char *a, const char *b)
{
    return {obj(a), obj(b)};
}

// Values are handed on exactly as given. Trimming the brand and dropping a scope name are the work
// of the method under test, so they must not be done here.
AdminApiService::AdminOrdersQuery ordersQuery(const char *branch, QString brand, const char *bucket,
                                              const char *time, int page, int size)
{
    AdminApiService::AdminOrdersQuery q;
    q.branchId = QString::fromUtf8(branch);
    q.brandId = brand;
    q.bucket = QString::fromUtf8(bucket);
    q.timeFilter = QString::fromUtf8(time);
    q.page = page;
    q.pageSize = size;
    return q;
}

// The page size is not set, so the rows' "size=20" checks the default of the query struct.
AdminApiService::AdminOrderHistoryQuery historyQuery(const char *branch, QString brand,
                                                     std::optional<QString> type, int page)
{
    AdminApiService::AdminOrderHistoryQuery q;
    q.branchId = QString::fromUtf8(branch);
    q.brandId = brand;
    q.orderType = type;
    q.page = page;
    return q;
}

// The initialiser is positional and all four values are strings, so a swapped pair would compile
// and show up only in the request.
AdminApiService::CustomerFlagInput flag(const char *orderId, const char *tag, const char *type, const char *note)
{
    return {QString::fromUtf8(orderId), QString::fromUtf8(tag), QString::fromUtf8(type), QString::fromUtf8(note)};
}

// Adds whole hours to midnight UTC: utc(2025, 3, 1, 19) is sent as 2025-03-01T19:00:00.000Z, with
// the colons escaped in the query.
Instant utc(int y, unsigned mo, unsigned d, int h)
{
    return Instant(sys_days(year_month_day{year{y}, month{mo}, day{d}})) + hours{h};
}

// Parsing and writing again removes differences in spacing, so two bodies are compared by content.
// Text that does not parse comes back inside a marker, which makes a failed comparison readable.
QByteArray normalised(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    return v ? writeJson(*v) : QByteArray("<not JSON: ") + json + '>';
}

// Routes are registered by path alone, so the query is cut off: "/a?page=0" gives "/a", and a
// target without a query is returned whole.
QByteArray pathOf(const QByteArray &target)
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

using Call = std::function<QCoro::Task<void>(AdminApiService &, QString)>;

// Rows fill this struct by position, so a new field belongs at the end and needs a default value;
// otherwise the existing rows would shift or have to be edited. The defaults of the last two
// fields suit most rows, which therefore leave them out.
struct EndpointCase {
    const char *name;
    Call call;
    QByteArray method;
    // Compared byte for byte, so the order of parameters and the escaping count. A blank becomes
    // "+" in the query ("b 1" to "b+1") but "%20" in the path ("o 1" to "o%201"), and a slash in
    // an id becomes "%2F", which keeps the id a single segment.
    QByteArray target; // raw path and query as they must arrive
    QByteArray body;   // expected JSON body; empty: none
    // Every status listed is tried in turn, each with a request of its own.
    QList<int> accepted;
    int refusedStatus; // a status the method must not accept
    // The message expected when the server's error page offers none that can be used.
    QString failureText;
    // Methods that return a list need "[]" here, as an object would make them throw on an accepted
    // status.
    QByteArray replyBody = "{}";
    // False means that the header must be missing altogether, as for the two history reads.
    bool jsonContentType = true;
};

// Blank text is not treated alike by all methods, and the rows pin down each case. A blank reason
// is left out of a status change, but cancelling a walk-in order sends it as "". An assignment
// without a note sends null, and one with a blank note sends "". Rows marked as going through the
// facade ignore the service they are given and call OrderApiHandler, with the same expectations on
// the wire.
QList<EndpointCase> endpointCases()
{
    // The brand as it stands in a target; hex digits and dashes need no escaping in a query.
    const QByteArray b = kBrand.toLatin1();
    // clang-format off
    return {
        // Branch orders.
        {"orders: full query in order, brand trimmed",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchAdminOrders(t, ordersQuery("b 1", QStringLiteral(" ") + kBrand + QStringLiteral(" "), "ACTIVE", "TODAY", 0, 25)); },
         "GET", "/api/v1/admin/orders?branchId=b+1&brandId=" + b + "&bucket=ACTIVE&time=TODAY&page=0&size=25", {}, {200}, 201, "Failed to load orders.", R"({"content":[]})"},
        {"orders: scope name is no brand, empty branch still sent",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchAdminOrders(t, ordersQuery("", QStringLiteral("ALL"), "DONE", "WEEK", 3, 20)); },
         "GET", "/api/v1/admin/orders?branchId=&bucket=DONE&time=WEEK&page=3&size=20", {}, {200}, 500, "Failed to load orders."},
        {"orders through the facade",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await OrderApiHandler::instance().fetchAdminOrders(t, ordersQuery("b1", QString(), "NEW", "ALL", 1, 50)); },
         "GET", "/api/v1/admin/orders?branchId=b1&bucket=NEW&time=ALL&page=1&size=50", {}, {200}, 404, "Failed to load orders."},
        {"order details, id one segment",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchAdminOrderDetails(t, QStringLiteral("o/1")); },
         "GET", "/api/v1/admin/orders/o%2F1", {}, {200}, 404, "Failed to load order details."},
        {"order details through the facade",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await OrderApiHandler::instance().fetchAdminOrderDetails(t, QStringLiteral("o1")); },
         "GET", "/api/v1/admin/orders/o1", {}, {200}, 500, "Failed to load order details."},
        {"status with reason trimmed, 201 refused",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateAdminOrderStatus(t, QStringLiteral("o1"), QStringLiteral("CANCEL"), QStringLiteral("  out of stock ")); },
         "PUT", "/api/v1/admin/orders/o1/status", R"({"action":"CANCEL","cancelReason":"out of stock"})", {200}, 201, "Failed to update order status."},
        {"status, blank reason left out, through the facade",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await OrderApiHandler::instance().updateAdminOrderStatus(t, QStringLiteral("o1"), QStringLiteral("ACCEPT"), QStringLiteral("   ")); },
         "PUT", "/api/v1/admin/orders/o1/status", R"({"action":"ACCEPT"})", {200}, 500, "Failed to update order status."},
        // Walk-in orders.
        {"history: type trimmed and upper-cased, no JSON content type",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchAdminOrderHistory(t, historyQuery("b1", kBrand, QStringLiteral(" dine_in "), 2)); },
         "GET", "/api/v1/admin/orders/history?branchId=b1&brandId=" + b + "&orderType=DINE_IN&page=2&size=20", {}, {200}, 500, "Failed to load order history.", "{}", false},
        {"history: blank type and non-UUID brand left out",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchAdminOrderHistory(t, historyQuery("b1", QStringLiteral("brand-1"), QStringLiteral("  "), 0)); },
         "GET", "/api/v1/admin/orders/history?branchId=b1&page=0&size=20", {}, {200}, 500, "Failed to load order history.", "{}", false},
        {"create walk-in order sent unchanged",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.createDineInOrder(t, obj(R"({"sourceOrderRef":"r1","items":[{"id":"i","qty":2.0}],"note":null})")); },
         "POST", "/api/v1/admin/orders/dine-in", R"({"sourceOrderRef":"r1","items":[{"id":"i","qty":2.0}],"note":null})", {200, 201}, 202, "Failed to create walk-in order."},
        {"sync queued walk-in orders",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.syncDineInOrders(t, objs(R"({"sourceOrderRef":"r1"})", R"({"sourceOrderRef":"r2","total":1})")); },
         "POST", "/api/v1/admin/orders/dine-in/sync", R"({"orders":[{"sourceOrderRef":"r1"},{"sourceOrderRef":"r2","total":1}]})", {200, 201}, 500, "Failed to sync walk-in orders."},
        {"edit walk-in order, 201 refused",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateAdminOrderFromHistory(t, QStringLiteral("o#1"), obj(R"({"items":[],"discount":null})")); },
         "PUT", "/api/v1/admin/orders/history/o%231", R"({"items":[],"discount":null})", {200}, 201, "Failed to update walk-in order."},
        {"cancel walk-in order always sends reason",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.cancelAdminOrderFromHistory(t, QStringLiteral("o1"), QStringLiteral("   ")); },
         "POST", "/api/v1/admin/orders/history/o1/cancel", R"({"reason":""})", {200}, 201, "Failed to cancel order."},
        // Customer history, analysis and flags.
        {"customer insights",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchCustomerInsights(t, QStringLiteral("o 1")); },
         "GET", "/api/v1/admin/orders/o%201/customer-insights", {}, {200}, 500, "Unable to load customer history."},
        {"customer analysis of a branch order",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchCustomerAnalysis(t, false, QStringLiteral("o1")); },
         "GET", "/api/v1/admin/orders/o1/customer-analysis", {}, {200}, 500, "Unable to load customer analysis."},
        {"customer analysis of a marketplace order",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchCustomerAnalysis(t, true, QStringLiteral("m+1")); },
         "GET", "/api/v1/admin/marketplace/orders/m%2B1/customer-analysis", {}, {200}, 500, "Unable to load customer analysis."},
        {"customer history batch",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchCustomerInsightsBatch(t, names("o1|o2")); },
         "POST", "/api/v1/admin/orders/customer-insights", R"({"orderIds":["o1","o2"]})", {200}, 201, "Unable to refresh customer history.", "[]"},
        {"customer history batch of exactly 100",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchCustomerInsightsBatch(t, manyIds(100)); },
         "POST", "/api/v1/admin/orders/customer-insights", idsBody(100), {200}, 500, "Unable to refresh customer history.", "[]"},
        {"customer flag: tag and note trimmed, type as given",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.upsertCustomerFlag(t, flag("o1", " VIP ", "positive ", "  ")); },
         "PUT", "/api/v1/admin/orders/o1/customer-flags", R"({"tag":"VIP","type":"positive ","note":""})", {200}, 201, "Unable to save customer flag."},
        {"remove customer flag, 200 refused",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.deleteCustomerFlag(t, QStringLiteral("o1"), QStringLiteral("f/1")); },
         "DELETE", "/api/v1/admin/orders/o1/customer-flags/f%2F1", {}, {204}, 200, "Unable to remove customer flag."},
        // Marketplace orders.
        {"marketplace list with both bounds in UTC",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceOrders(t, utc(2025, 3, 1, 19), 0, utc(2025, 3, 2, 19)); },
         "GET", "/api/v1/admin/marketplace/orders?page=0&size=20&from=2025-03-01T19%3A00%3A00.000Z&to=2025-03-02T19%3A00%3A00.000Z", {}, {200}, 500, "Unable to load marketplace orders."},
        {"marketplace list with only an upper bound",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceOrders(t, std::nullopt, 3, utc(2025, 3, 2, 19)); },
         "GET", "/api/v1/admin/marketplace/orders?page=3&size=20&to=2025-03-02T19%3A00%3A00.000Z", {}, {200}, 201, "Unable to load marketplace orders."},
        {"marketplace list without bounds",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceOrders(t, std::nullopt, 1, std::nullopt); },
         "GET", "/api/v1/admin/marketplace/orders?page=1&size=20", {}, {200}, 500, "Unable to load marketplace orders."},
        {"marketplace order",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceOrder(t, QStringLiteral("m?1")); },
         "GET", "/api/v1/admin/marketplace/orders/m%3F1", {}, {200}, 404, "Unable to load this marketplace order."},
        {"marketplace dispatch",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateMarketplaceOrderStatus(t, QStringLiteral("m1"), QStringLiteral("DISPATCH")); },
         "PUT", "/api/v1/admin/marketplace/orders/m1/status", R"({"action":"DISPATCH"})", {200}, 201, "Unable to update this marketplace order."},
        {"marketplace mark delivered",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateMarketplaceOrderStatus(t, QStringLiteral("m1"), QStringLiteral("MARK_DELIVERED")); },
         "PUT", "/api/v1/admin/marketplace/orders/m1/status", R"({"action":"MARK_DELIVERED"})", {200}, 500, "Unable to update this marketplace order."},
        {"delivery assignment read accepts 200 and 204",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceDeliveryAssignment(t, QStringLiteral("m1")); },
         "GET", "/api/v1/admin/marketplace/orders/m1/delivery-assignment", {}, {200, 204}, 404, "Unable to load delivery assignment."},
        {"assign without note sends null",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.assignMarketplaceDelivery(t, QStringLiteral("m1"), QStringLiteral("r1")); },
         "PUT", "/api/v1/admin/marketplace/orders/m1/delivery-assignment", R"({"riderId":"r1","note":null})", {200}, 201, "Unable to assign this marketplace order."},
        {"assign with blank note sends empty note",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.assignMarketplaceDelivery(t, QStringLiteral("m1"), QStringLiteral("r1"), QStringLiteral("  ")); },
         "PUT", "/api/v1/admin/marketplace/orders/m1/delivery-assignment", R"({"riderId":"r1","note":""})", {200}, 500, "Unable to assign this marketplace order."},
        {"withdraw assignment",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.unassignMarketplaceDelivery(t, QStringLiteral("m1"), QStringLiteral(" late ")); },
         "POST", "/api/v1/admin/marketplace/orders/m1/delivery-assignment/unassign", R"({"reason":"late"})", {200}, 201, "Unable to withdraw this assignment."},
        {"eligible riders",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceEligibleRiders(t, QStringLiteral("m1")); },
         "GET", "/api/v1/admin/marketplace/orders/m1/eligible-riders", {}, {200}, 500, "Unable to load eligible riders.", "[]"},
    };
    // clang-format on
}

// These rows need no route and no reply, because the call has to fail before a request is made.
struct Refusal {
    const char *name;
    Call call;
    QString message;
};

// The rows sit just outside the permitted ranges: 0 and 101 ids where 100 pass in endpointCases(),
// and a start equal to the end, so a date range must be strictly increasing. Actions are matched
// by exact case, hence "dispatch" is refused although "DISPATCH" is sent. The ids "." and ".." are
// refused since they are dot segments in a URL path, which can resolve to a different address.
QList<Refusal> refusals()
{
    // clang-format off
    return {
        {"batch of no ids",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchCustomerInsightsBatch(t, QStringList()); },
         "Choose between 1 and 100 orders."},
        {"batch of 101 ids",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchCustomerInsightsBatch(t, manyIds(101)); },
         "Choose between 1 and 100 orders."},
        {"marketplace list, from equal to to",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceOrders(t, utc(2025, 3, 1, 0), 0, utc(2025, 3, 1, 0)); },
         "Choose a valid date range and page size."},
        {"marketplace list, from after to",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceOrders(t, utc(2025, 3, 2, 0), 0, utc(2025, 3, 1, 0)); },
         "Choose a valid date range and page size."},
        {"marketplace list, negative page",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceOrders(t, std::nullopt, -1, std::nullopt); },
         "Choose a valid date range and page size."},
        {"whole-order action in lower case",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateMarketplaceOrderStatus(t, QStringLiteral("m1"), QStringLiteral("dispatch")); },
         "Unsupported whole-order action."},
        {"whole-order action not offered",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateMarketplaceOrderStatus(t, QStringLiteral("m1"), QStringLiteral("CANCEL")); },
         "Unsupported whole-order action."},
        {"order id '..'",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchAdminOrderDetails(t, QStringLiteral("..")); },
         "Invalid identifier."},
        {"flag id empty",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.deleteCustomerFlag(t, QStringLiteral("o1"), QString()); },
         "Invalid identifier."},
        {"marketplace order id '.'",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceEligibleRiders(t, QStringLiteral(".")); },
         "Invalid identifier."},
    };
    // clang-format on
}

// An outcome as text: a count, "none", "api:<message>[ status]", "format" or "type".
using Outcome = std::function<QCoro::Task<QString>(AdminApiService &, QString)>;

// One row is one canned reply and the text that the decoded result or the exception is turned
// into, so successes and failures can share a table.
struct DecodeCase {
    const char *name;
    Outcome call;
    // Has to be the path which the row's call requests, since the reply is registered only there.
    QByteArray path;
    FakeBackend::Reply reply;
    QString outcome;
};

QString count(qsizetype n)
{
    return QString::number(n);
}

// The methods differ in how strict they are. Order pages and rider lists skip entries that are not
// objects, so [{"id":"a"},3,null,{"id":"b"}] counts as 2, while a single 7 in a customer history
// batch makes the whole answer fail with "type". A missing, null or wrongly typed content gives an
// empty order list, but a bare list in place of the page object is an error.
QList<DecodeCase> decodeCases()
{
    const QByteArray batch = "/api/v1/admin/orders/customer-insights";
    const QByteArray riders = "/api/v1/admin/marketplace/orders/m1/eligible-riders";
    const QByteArray assignment = "/api/v1/admin/marketplace/orders/m1/delivery-assignment";
    // Gives the number of orders kept after decoding.
    const Outcome orders = [](AdminApiService &api, QString t) -> QCoro::Task<QString> { co_return count((co_await api.fetchAdminOrders(t, ordersQuery("b1", QString(), "NEW", "ALL", 0, 20))).size()); };
    // A single id is asked for, yet the row with two objects expects 2: the answer's length is not
    // checked against the request.
    const Outcome insights = [](AdminApiService &api, QString t) -> QCoro::Task<QString> { co_return count((co_await api.fetchCustomerInsightsBatch(t, names("o1"))).size()); };
    const Outcome eligible = [](AdminApiService &api, QString t) -> QCoro::Task<QString> { co_return count((co_await api.fetchMarketplaceEligibleRiders(t, QStringLiteral("m1"))).size()); };
    // A missing assignment gives "none" and a present one the number of its members, so
    // {"riderId":"r1","status":"ASSIGNED"} gives "2". An empty object would read "0" and so could
    // not be mistaken for no assignment.
    const Outcome assigned = [](AdminApiService &api, QString t) -> QCoro::Task<QString> {
        const std::optional<bj::object> a = co_await api.fetchMarketplaceDeliveryAssignment(t, QStringLiteral("m1"));
        co_return a ? count(qsizetype(a->size())) : QStringLiteral("none");
    };
    // Counts the members of the order object, so an empty body that decodes to an empty object
    // gives "0".
    const Outcome details = [](AdminApiService &api, QString t) -> QCoro::Task<QString> { co_return count(qsizetype((co_await api.fetchAdminOrderDetails(t, QStringLiteral("o1"))).size())); };
    const QByteArray ordersPath = "/api/v1/admin/orders";
    // clang-format off
    return {
        {"orders: objects of content, others skipped", orders, ordersPath, FakeBackend::json(200, R"({"content":[{"id":"a"},3,null,{"id":"b"}],"totalPages":1})"), "2"},
        {"orders: content missing", orders, ordersPath, FakeBackend::json(200, R"({"items":[{"id":"a"}]})"), "0"},
        {"orders: content null", orders, ordersPath, FakeBackend::json(200, R"({"content":null})"), "0"},
        {"orders: content an object", orders, ordersPath, FakeBackend::json(200, R"({"content":{"id":"a"}})"), "0"},
        {"orders: a list answer is no page", orders, ordersPath, FakeBackend::json(200, R"([{"id":"a"}])"), "api:Unexpected server response format. 200"},
        {"details: empty body is an empty object", details, "/api/v1/admin/orders/o1", FakeBackend::json(200, ""), "0"},
        {"batch: list of objects", insights, batch, FakeBackend::json(200, R"([{"orderId":"o1"},{"orderId":"o2"}])"), "2"},
        {"batch: object answer", insights, batch, FakeBackend::json(200, R"({"content":[]})"), "api:Unexpected customer history response."},
        {"batch: element not an object", insights, batch, FakeBackend::json(200, R"([{"orderId":"o1"},7])"), "type"},
        {"batch: not JSON", insights, batch, FakeBackend::json(200, "orders: none"), "format"},
        {"batch: empty body", insights, batch, FakeBackend::json(200, ""), "format"},
        {"riders: non-objects skipped", eligible, riders, FakeBackend::json(200, R"([{"id":"r1"},1,"r2"])"), "1"},
        {"riders: object answer", eligible, riders, FakeBackend::json(200, R"({"riders":[]})"), "api:Invalid eligible riders response."},
        {"riders: not JSON", eligible, riders, FakeBackend::json(200, "<html></html>"), "format"},
        {"assignment: 204 is no assignment", assigned, assignment, FakeBackend::json(204, ""), "none"},
        {"assignment: 200 object", assigned, assignment, FakeBackend::json(200, R"({"riderId":"r1","status":"ASSIGNED"})"), "2"},
        {"assignment: 404 through the error builder", assigned, assignment, FakeBackend::json(404, R"({"message":"No such order"})"), "api:No such order 404"},
    };
    // clang-format on
}

} // namespace

// The order of the set-up matters: the backend and session are made once in initTestCase(), and
// init() then wipes only what a row has added. The tests therefore must not sign out or stop the
// backend, since the rows after them rely on both.
class OrderEndpointsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sendsRequests_data();
    void sendsRequests();
    void refusesLocally_data();
    void refusesLocally();
    void decodesAnswers_data();
    void decodesAnswers();
    void timeLimits_data();
    void timeLimits();

private:
    // Shared by all rows; init() clears its routes and its record of requests.
    FakeBackend m_backend;
    // A pointer, so that the session can start after the base URL is set and end before the
    // service is reset.
    std::unique_ptr<moreapi::SignedInFixture> m_session;
    // Passed to every call and expected back in the Authorization header as a bearer token.
    QString m_token;
};

// The backend has to run before its address can be handed on, and the address is set before
// signing in so that it is in force from the first call.
void OrderEndpointsTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    m_session = std::make_unique<moreapi::SignedInFixture>();
    m_token = m_session->signIn(kTenant);
}

// Runs before every data row. The checks on the number of requests depend on starting from zero,
// and a route left by an earlier row could answer in place of the right one.
void OrderEndpointsTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
}

// The fake clock is a local of timeLimits(), so it is taken out here, which also covers rows that
// leave early through a failed check.
void OrderEndpointsTest::cleanup()
{
    Clock::setInstance(nullptr);
}

// Ends the session first, then resets the shared service and lifts the base URL override, so that
// tests run later in the same process do not inherit them.
void OrderEndpointsTest::cleanupTestCase()
{
    m_session.reset();
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Only the index is a column, because a struct holding a std::function would first have to be
// registered with Qt's meta-type system. This relies on endpointCases() returning its rows in the
// same order each time.
void OrderEndpointsTest::sendsRequests_data()
{
    QTest::addColumn<int>("index");
    const QList<EndpointCase> cases = endpointCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void OrderEndpointsTest::sendsRequests()
{
    QFETCH(int, index);
    const EndpointCase c = endpointCases().at(index);
    AdminApiService &api = AdminApiService::instance();
    // The backend matches on the path, while the full target with its query is compared further
    // down.
    const QByteArray path = pathOf(c.target);

    for (int status : c.accepted) {
        // Makes the count of one below hold for each accepted status and not for the sum of them.
        m_backend.clearRequests();
        // A 204 answer has no body by definition, so the row's replyBody is set aside for it.
        m_backend.on(c.method, path, FakeBackend::json(status, status == 204 ? QByteArray() : c.replyBody));
        // Without the catch an unexpected refusal would leave the test without saying which of the
        // accepted statuses caused it.
        try {
            runTaskVoid(c.call(api, m_token));
        } catch (const AdminApiException &e) {
            QFAIL(qPrintable(QStringLiteral("status %1 refused: %2").arg(status).arg(e.toString())));
        }
        const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
        // Exactly one request: a repeated or additional call would fail here even if its content
        // were right.
        QCOMPARE(sent.size(), 1);
        const FakeBackend::RecordedRequest &r = sent.first();
        QCOMPARE(r.method, c.method);
        QCOMPARE(r.rawTarget, c.target);
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer ") + m_token.toUtf8());
        QCOMPARE(r.header("X-TenantID"), kTenant.toUtf8());
        // Rows with jsonContentType expect the header even on a GET. A prefix is compared because
        // a charset may follow the type.
        if (c.jsonContentType)
            QVERIFY2(r.header("Content-Type").startsWith("application/json"), r.header("Content-Type").constData());
        else
            QCOMPARE(r.header("Content-Type"), QByteArray());
        // An empty expectation means that no body may be sent at all, which is not the same as
        // sending "{}".
        if (c.body.isEmpty())
            QVERIFY2(r.body.isEmpty(), r.body.constData());
        else
            QCOMPARE(normalised(r.body), normalised(c.body));
    }

    // Any other status is an error with the method's own text when the server gives none.
    m_backend.on(c.method, path, FakeBackend::Reply{c.refusedStatus, {{"Content-Type", "text/html"}}, "<html><body>Oops</body></html>"});
    // The refused status is often a success code, such as 201 for a status change, so the method
    // has to compare with its own list and not merely accept any 2xx.
    try {
        runTaskVoid(c.call(api, m_token));
        // QFAIL records the failure and returns from the function, so it does not end up in the
        // catch below.
        QFAIL("an unaccepted status passed");
    } catch (const AdminApiException &e) {
        // The HTML page must not show through in the message; the user gets the method's own
        // sentence.
        QCOMPARE(e.message(), c.failureText);
        // The status is kept in the exception even when the text comes from the method.
        QCOMPARE(e.statusCode(), std::optional<int>(c.refusedStatus));
    }
}

void OrderEndpointsTest::refusesLocally_data()
{
    QTest::addColumn<int>("index");
    const QList<Refusal> cases = refusals();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

// Calls the service with input it must turn down by itself, then makes sure that the backend has
// seen nothing.
void OrderEndpointsTest::refusesLocally()
{
    QFETCH(int, index);
    const Refusal c = refusals().at(index);
    try {
        runTaskVoid(c.call(AdminApiService::instance(), m_token));
        QFAIL("no refusal");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.message(), c.message);
        // No status, as there was no HTTP answer; this separates a local refusal from one by the
        // server.
        QCOMPARE(e.statusCode(), std::nullopt);
        QVERIFY(e.fieldErrors().isEmpty());
    }
    // Reached only after the exception was caught, so it proves that the check comes before the
    // sending and not after it.
    QCOMPARE(m_backend.requests().size(), 0);
}

void OrderEndpointsTest::decodesAnswers_data()
{
    QTest::addColumn<int>("index");
    const QList<DecodeCase> cases = decodeCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

// Each result, returned or thrown, is reduced to one string, and a single comparison at the end
// covers every row.
void OrderEndpointsTest::decodesAnswers()
{
    QFETCH(int, index);
    const DecodeCase c = decodeCases().at(index);
    // The reply is registered for GET here and for POST below, so a row need not name its method:
    // the history batch is a POST and the others are GETs. The handler captures its own copy of
    // the reply because it stays registered after this function has returned.
    m_backend.onRequest("GET", c.path, [reply = c.reply](const FakeBackend::RecordedRequest &) { return reply; });
    m_backend.onRequest("POST", c.path, [reply = c.reply](const FakeBackend::RecordedRequest &) { return reply; });
    QString outcome;
    try {
        outcome = runTask(c.call(AdminApiService::instance(), m_token));
    } catch (const AdminApiException &e) {
        // A status is added only if there is one. The 404 row thus reads "api:No such order 404",
        // while a 200 batch answer of the wrong shape reads "api:Unexpected customer history
        // response." without a number.
        outcome = QStringLiteral("api:") + e.message()
            + (e.statusCode() ? QStringLiteral(" %1").arg(*e.statusCode()) : QString());
    } catch (const ResponseFormatError &) {
        // The rows expect this for a body that is not JSON, including an empty one where a list is
        // needed.
        outcome = QStringLiteral("format");
    } catch (const ResponseTypeError &) {
        // Stands for valid JSON with an element of the wrong kind inside.
        outcome = QStringLiteral("type");
    }
    QCOMPARE(outcome, c.outcome);
}

// Each limit is enclosed by two rows: 45 seconds for the sync and 30 seconds for creating an
// order. Reaching the limit exactly already counts as a time-out, as the pair of 29,999 and 30,000
// ms shows.
void OrderEndpointsTest::timeLimits_data()
{
    QTest::addColumn<bool>("sync");
    QTest::addColumn<int>("waitedMs");
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("walk-in sync still waiting at 44 s") << true << 44'000 << false;
    QTest::newRow("walk-in sync times out at 45 s") << true << 45'000 << true;
    QTest::newRow("walk-in creation still waiting at 29.999 s") << false << 29'999 << false;
    QTest::newRow("walk-in creation times out at 30 s") << false << 30'000 << true;
}

void OrderEndpointsTest::timeLimits()
{
    QFETCH(bool, sync);
    QFETCH(int, waitedMs);
    QFETCH(bool, timesOut);
    // Declared before the task, so it is destroyed after it and a waiting call never outlives its
    // clock.
    FakeClock clock;
    // Installed before the call is made, since the time limit has to be measured on this clock
    // from the start.
    Clock::setInstance(&clock);
    const QByteArray path = sync ? "/api/v1/admin/orders/dine-in/sync" : "/api/v1/admin/orders/dine-in";
    FakeBackend::Reply reply = FakeBackend::json(201, R"({"status":"CREATED"})");
    // A stalled reply leaves the clock as the only thing that can end the wait. In the other rows
    // the real delay holds the answer back until the fake time has been moved, so the call is
    // still waiting at that moment.
    if (timesOut)
        reply.stall = true;
    else
        reply.delayMs = 300; // answers after the fake clock has moved on
    m_backend.on("POST", path, reply);

    AdminApiService &api = AdminApiService::instance();
    // A QCoro task starts running when the method is called, so the request goes out before
    // anything awaits the result.
    QCoro::Task<bj::object> task = sync ? api.syncDineInOrders(m_token, objs(R"({"sourceOrderRef":"r1"})", "{}"))
                                        : api.createDineInOrder(m_token, obj(R"({"sourceOrderRef":"r1"})"));
    // The call has to be under way before time moves. Advancing earlier could shift the clock
    // before the limit is set, and the limit would then count from the later time.
    QVERIFY(m_backend.waitForRequests(1));
    // Jumps in one step, so a row for 45 seconds does not take 45 seconds to run.
    clock.advance(milliseconds(waitedMs));
    try {
        // The task can only be moved, not copied, and runTask() drives it to its end, be that an
        // answer or an exception.
        const bj::object answer = runTask(std::move(task));
        // Both ways out check timesOut, so an answer where a time-out is due fails just as a
        // time-out that comes too early does.
        QVERIFY2(!timesOut, "no time-out");
        QCOMPARE(writeJson(answer), QByteArray(R"({"status":"CREATED"})"));
    } catch (const TimeoutError &) {
        QVERIFY2(timesOut, "timed out too early");
    }
}

// As a Q_OBJECT class in a .cpp file, the test needs the .moc include that follows for its
// meta-object code.
KORVELIN_TEST(OrderEndpointsTest)

#include "order_endpoints_test.moc"
