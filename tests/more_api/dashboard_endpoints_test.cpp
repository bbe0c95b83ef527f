/*
 * Checks the HTTP requests sent by the dashboard, analytics and review calls, the arguments they
 * refuse and the way their answers are decoded. Free functions build tables whose rows pair a
 * coroutine lambda with the result it must give. DashboardEndpointsTest hands the request and
 * refusal tables to its base class and walks the decoding table in its own slots. Those slots
 * share the inherited m_backend and m_token, and a canned answer has to be on m_backend before the
 * call that fetches it runs.
 */
#include "support/endpoint_table.h"
#include "api/admin_api_service.h"

#include "support/test_registry.h"

#include "api/dashboard_api_handler.h"
#include "api/review_api_handler.h"

using namespace moreapi;

namespace {

// Ids repeat with period distinct: manyIds(100, 150) gives r0 to r99 and then r0 to r49 again, so
// 150 entries hold 100 different ids. Because of the modulo, distinct must not be zero when total
// is positive.
QStringList manyIds(int distinct, int total)
{
    QStringList ids;
    for (int i = 0; i < total; ++i)
        ids.append(QStringLiteral("r%1").arg(i % distinct));
    return ids;
}

// Builds the exact bytes of a publication request, without spaces: reviewBody(2, true) is
// {"reviewIds":["r0","r1"],"isPublic":true}. The ascending ids also pin down that the first
// occurrence of an id keeps its place when repeats are dropped.
QByteArray reviewBody(int n, bool isPublic)
{
    QByteArray body = R"({"reviewIds":[)";
    for (int i = 0; i < n; ++i)
        body += (i ? ",\"r" : "\"r") + QByteArray::number(i) + '"';
    return body + "],\"isPublic\":" + (isPublic ? "true" : "false") + '}';
}

// With to ahead of from, a URL with sorted parameters would not match the expected one.
FormQuery analyticsQuery()
{
    FormQuery q;
    q.add(u"to", u"2025-03-02");
    q.add(u"from", u"2025-03-01");
    q.add(u"branchId", u"b 1");
    return q;
}

// A row gives the call, method, target, body and accepted statuses, then a status outside that set
// with the message expected for it. Rows that use a handler's instance() ignore the service
// argument but need it to fit the common signature. The last row may send 150 ids because the
// limit applies after repeats are dropped, here to 100.
QList<EndpointCase> dashboardCases()
{
    // clang-format off
    return {
        {"summary through the facade",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await DashboardApiHandler::instance().fetchDashboardSummary(t, QStringLiteral("b 1"), QStringLiteral("ALL")); },
         "GET", "/api/v1/admin/dashboard/summary?branchId=b+1&orderView=ALL", {}, {200}, 201, "Failed to load dashboard summary.", "{}", Headers::NoJson},
        {"revenue heatmap: period first",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await DashboardApiHandler::instance().fetchRevenueHeatmap(t, QStringLiteral("b1"), QStringLiteral("MARKETPLACE"), QStringLiteral("WEEK")); },
         "GET", "/api/v1/admin/dashboard/revenue-heatmap?period=WEEK&branchId=b1&orderView=MARKETPLACE", {}, {200}, 500, "Failed to load revenue heatmap.", "{}", Headers::NoJson},
        {"top sellers",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await DashboardApiHandler::instance().fetchTopSellers(t, QStringLiteral("b1"), QStringLiteral("ALL"), QStringLiteral("TODAY")); },
         "GET", "/api/v1/admin/dashboard/top-sellers?period=TODAY&branchId=b1&orderView=ALL", {}, {200}, 404, "Failed to load top sellers.", "{}", Headers::NoJson},
        {"sales by category",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await DashboardApiHandler::instance().fetchSalesByCategory(t, QStringLiteral("b1"), QStringLiteral("ALL"), QStringLiteral("MONTH")); },
         "GET", "/api/v1/admin/dashboard/sales-by-category?period=MONTH&branchId=b1&orderView=ALL", {}, {200}, 500, "Failed to load sales by category.", "{}", Headers::NoJson},
        {"analytics: caller's query in order, no tenant header",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchAdvancedAnalytics(t, QStringLiteral("revenue-trend"), analyticsQuery()); },
         "GET", "/api/v1/admin/analytics/advanced/revenue-trend?to=2025-03-02&from=2025-03-01&branchId=b+1", {}, {200}, 403, "Unable to load advanced analytics.", "{}", Headers::NoTenantAcceptJson},
        {"analytics without query",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchAdvancedAnalytics(t, QStringLiteral("operations"), FormQuery()); },
         "GET", "/api/v1/admin/analytics/advanced/operations", {}, {200}, 500, "Unable to load advanced analytics.", "{}", Headers::NoTenantAcceptJson},
        {"reviews: always page 0 of 50, id one segment",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await ReviewApiHandler::instance().fetchAdminReviews(t, QStringLiteral("b/1")); },
         "GET", "/api/v1/admin/reviews/branches/b%2F1?page=0&size=50", {}, {200}, 500, "Failed to load reviews."},
        {"publication: ids trimmed, blanks and repeats dropped",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await ReviewApiHandler::instance().updatePublications(t, true, names(" a |a||b")); },
         "PUT", "/api/v1/admin/reviews/publication", R"({"reviewIds":["a","b"],"isPublic":true})", {200}, 201, "Failed to update review publication."},
        {"publication: 150 ids of which 100 distinct",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateReviewPublications(t, false, manyIds(100, 150)); },
         "PUT", "/api/v1/admin/reviews/publication", reviewBody(100, false), {200}, 500, "Failed to update review publication."},
    };
    // clang-format on
}

// Covers both ends of the 1 to 100 limit: 101 different ids are too many, and a list of blanks
// counts as zero ids. Percent-encoding leaves dots as they are, so unlike b/1 the branch '..'
// could not be sent as a plain segment.
QList<Refusal> dashboardRefusals()
{
    // clang-format off
    return {
        {"publication of 101 distinct ids",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateReviewPublications(t, true, manyIds(101, 101)); },
         "Select between 1 and 100 reviews to update."},
        {"publication of blanks only",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateReviewPublications(t, true, names(" |")); },
         "Select between 1 and 100 reviews to update."},
        {"reviews of branch '..'",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchAdminReviews(t, QStringLiteral("..")); },
         "Invalid identifier."},
    };
    // clang-format on
}

using Outcome = std::function<QCoro::Task<QString>(AdminApiService &, QString)>;

// A row without an id becomes "?" and so still shows up in the result, while an empty list gives
// an empty string.
QString ids(const QList<bj::object> &rows)
{
    QStringList out;
    for (const bj::object &row : rows)
        out.append(row.contains("id") ? jsonTextForm(row.at("id")) : QStringLiteral("?"));
    return out.join(u',');
}

struct DashboardDecodeCase {
    const char *name;
    Outcome call;
    QByteArray path;
    QByteArray reply;
    QString outcome;
};

// Charts are read from data and reviews from content. If that list is missing there are simply no
// rows, but a chart answer that is not an object raises an error.
QList<DashboardDecodeCase> dashboardDecodeCases()
{
    // These lambdas capture nothing. Captures of a coroutine lambda live in the closure and not in
    // the coroutine frame, so they could dangle while the task is suspended.
    const Outcome heatmap = [](AdminApiService &api, QString t) -> QCoro::Task<QString> { co_return ids(co_await api.fetchRevenueHeatmap(t, QStringLiteral("b1"), QStringLiteral("ALL"), QStringLiteral("TODAY"))); };
    const Outcome reviews = [](AdminApiService &api, QString t) -> QCoro::Task<QString> { co_return ids(co_await api.fetchAdminReviews(t, QStringLiteral("b1"))); };
    const QByteArray h = "/api/v1/admin/dashboard/revenue-heatmap";
    const QByteArray r = "/api/v1/admin/reviews/branches/b1";
    // clang-format off
    return {
        {"chart: objects of data, others skipped", heatmap, h, R"({"data":[{"id":1},2,null,{"id":3}]})", "1,3"},
        {"chart: no data", heatmap, h, R"({"rows":[{"id":1}]})", ""},
        {"chart: data not a list", heatmap, h, R"({"data":{"id":1}})", ""},
        {"chart: list answer is no object", heatmap, h, R"([{"id":1}])", "api:Unexpected server response format."},
        {"reviews: objects of content", reviews, r, R"({"content":[{"id":"a"},"b",{"id":"c"}],"totalElements":3})", "a,c"},
        {"reviews: content missing", reviews, r, R"({"data":[{"id":"a"}]})", ""},
    };
    // clang-format on
}

} // namespace

class DashboardEndpointsTest : public EndpointTableTest
{
    Q_OBJECT
protected:
    QList<EndpointCase> cases() const override { return dashboardCases(); }
    QList<Refusal> refusalCases() const override { return dashboardRefusals(); }

private Q_SLOTS:
    // Endpoint names are exact: a near miss is a programming error and never reaches the server.
    void refusesUnknownAnalyticsEndpoint_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("capital letter") << QStringLiteral("Summary");
        QTest::newRow("unknown") << QStringLiteral("revenue");
        QTest::newRow("path climbing") << QStringLiteral("../summary");
    }
    void refusesUnknownAnalyticsEndpoint()
    {
        QFETCH(QString, endpoint);
        try {
            runTask(AdminApiService::instance().fetchAdvancedAnalytics(m_token, endpoint, FormQuery()));
            // QFAIL returns from the slot, so the request count below is checked only after a
            // refusal.
            QFAIL("no refusal");
        } catch (const InvalidArgumentError &e) {
            QCOMPARE(e.argumentName(), QStringLiteral("endpoint"));
            QCOMPARE(e.message(), QStringLiteral("Unknown analytics endpoint"));
            QCOMPARE(e.value(), endpoint);
        }
        QCOMPARE(m_backend.requests().size(), 0);
    }

    void decodesAnswers_data()
    {
        // Only the position goes through the QTest table. The test slot builds the list again, so
        // dashboardDecodeCases must return the same rows in the same order at each call.
        QTest::addColumn<int>("index");
        const QList<DashboardDecodeCase> cases = dashboardDecodeCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    void decodesAnswers()
    {
        QFETCH(int, index);
        const DashboardDecodeCase c = dashboardDecodeCases().at(index);
        m_backend.on("GET", c.path, FakeBackend::json(200, c.reply));
        QString outcome;
        try {
            outcome = runTask(c.call(AdminApiService::instance(), m_token));
        } catch (const AdminApiException &e) {
            // Turning the error into text lets one comparison cover both success and failure.
            outcome = QStringLiteral("api:") + e.message();
        }
        QCOMPARE(outcome, c.outcome);
    }
};

// The Q_OBJECT class is declared in a .cpp, so the moc output has to be included below, or its
// meta-object code would be missing at link time.
KORVELIN_TEST(DashboardEndpointsTest)

#include "dashboard_endpoints_test.moc"
