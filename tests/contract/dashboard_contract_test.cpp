/*
 * Checks the dashboard, advanced analytics and review endpoints by passing their answers through
 * the readers the console uses. Each row fetches through an API handler or service, turns the
 * answer into figures or records, and notes in the Probe whatever is missing or contradictory. The
 * analytics rows share two helpers, one for the query and one for the keys that each record must
 * hold. Sales checks depend on the date and time of the run, because the demo's sales follow the
 * clock. A failed check does not stop a body, so later steps must cope with empty lists.
 */
#include "contract/contract.h"
#include "support/test_registry.h"

#include "api/dashboard_api_handler.h"
#include "api/review_api_handler.h"
#include "models/advanced_analytics.h"
#include "models/analytics_filter.h"
#include "screen_models/dashboard/dashboard_figures.h"
#include "screen_models/feedback/feedback_screen_model.h"
#include "services/advanced_analytics_service.h"

#include <QTest>

using namespace contract;

namespace {

// Gives every analytics row the same query, the default filter with daily buckets, so the rows
// differ only in the endpoint. The heat map row relies on getting 7 * 24 = 168 records from it, so
// hours without sales must be present too.
AnalyticsResponse dashboardContractAnalytics(Probe &p, AnalyticsEndpoint endpoint)
{
    OrderedMap<QString, QString> query = AnalyticsFilter().toQuery();
    query.insert(QStringLiteral("bucket"), QStringLiteral("DAY"));
    AdvancedAnalyticsService service;
    // The task runs to its end inside this call, so the local service outlives the coroutine that
    // uses it.
    return p.run(service.fetch(endpoint, query));
}

// A list of records each holding the keys a view reads.
void dashboardContractRows(Probe &p, const QList<AnalyticsRecord> &rows, const QString &what, std::initializer_list<std::string_view> texts,
                           std::initializer_list<std::string_view> numbers)
{
    // An empty list has to be reported here, because the loops below would pass over it without
    // finding anything.
    p.some(rows, what);
    for (const AnalyticsRecord &row : rows) {
        // A text of blanks alone counts as empty, since the Probe trims it. The key's length is
        // passed along because a string_view need not end in a null character.
        for (std::string_view key : texts)
            p.text(row.text(key), what + u' ' + QString::fromLatin1(key.data(), qsizetype(key.size())));
        // Only a missing number is a problem; a 0 passes, as a bucket or label may have no sales.
        for (std::string_view key : numbers)
            p.check(row.number(key).has_value(), what + QStringLiteral(" without ") + QString::fromLatin1(key.data(), qsizetype(key.size())));
    }
}

} // namespace

// The dashboard's cards, every view of advanced analytics and the reviews.
class DashboardContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // Called once to build the table and again for each row that runs, so it must not depend on
    // anything that changes between calls. The lambdas capture nothing and get all they need from
    // the Probe.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("fetchDashboardSummary"), Role::manager,
             [](Probe &p) {
                 const bj::object summary = p.run(DashboardApiHandler::instance().fetchDashboardSummary(p.token(), kDemoGulberg, QStringLiteral("ALL")));
                 // The demo's sales follow the clock, so just after midnight the day holds none yet:
                 // today's figures must agree with the day's hours, and show once there are orders.
                 const QList<bj::object> hours = p.run(DashboardApiHandler::instance().fetchRevenueHeatmap(
                     p.token(), kDemoGulberg, QStringLiteral("ALL"), DashboardRevenue::info(RevenueRange::today).period));
                 // Read as at the day's end: the demo's day is Karachi's, this machine's clock may be behind it.
                 const RevenueResult day = DashboardRevenue::buildResult(
                     RevenueRange::today, hours, QDateTime(QDate::currentDate(), QTime(23, 59)));
                 // Adding 50 before dividing by 100 rounds to the nearest rupee, halves upwards:
                 // 12,349 paisa give 123 and 12,350 give 124. Without it the division would cut
                 // off the paisa and could end one rupee below the total of the hours.
                 const qint64 revenue = DashboardSummary::toInt(summary.if_contains("revenueTodayMinor"));
                 const qint64 orders = DashboardSummary::toInt(summary.if_contains("ordersToday"));
                 // The hours are shown in whole rupees, the summary counts paisa.
                 p.same((revenue + 50) / 100, day.total, QStringLiteral("revenue today against the day's hours"));
                 // Looks in one direction only: revenue needs orders. Zero revenue with 3 orders
                 // passes here and is caught by the opposite check below.
                 p.check(revenue == 0 || orders > 0, QStringLiteral("revenue today without orders"));
                 const QList<DashboardSummary::Tile> tiles = DashboardSummary::tiles(summary);
                 // The number of tiles is fixed, so four are expected even on a day without
                 // orders.
                 p.same(int(tiles.size()), 4, QStringLiteral("tiles"));
                 // Before the first order of the day the tiles may rightly show "--". Afterwards
                 // only the first two must hold a value; the row accepts "--" in the other two at
                 // any time.
                 if (orders > 0) {
                     p.check(revenue > 0, QStringLiteral("orders today without revenue"));
                     for (const DashboardSummary::Tile &tile : tiles.mid(0, 2))
                         p.check(tile.value != u"--", tile.title + QStringLiteral(" shows nothing"));
                 }
             }},
            {QStringLiteral("fetchRevenueHeatmap"), Role::manager,
             [](Probe &p) {
                 // One row covers the three ranges, and the range's name in each message tells
                 // which of them failed.
                 for (RevenueRange range : {RevenueRange::today, RevenueRange::week, RevenueRange::month}) {
                     const QList<bj::object> rows = p.run(DashboardApiHandler::instance().fetchRevenueHeatmap(
                         p.token(), kDemoGulberg, QStringLiteral("ALL"), DashboardRevenue::info(range).period));
                     const RevenueResult result = DashboardRevenue::buildResult(range, rows, QDateTime::currentDateTime());
                     // Points are required even when nothing was sold, so a range without sales
                     // must still give a series to draw.
                     p.some(result.points, DashboardRevenue::info(range).name + QStringLiteral(" points"));
                     // A range holds sales once it holds a whole past day: today may not have
                     // begun its sales yet (see the summary row), nor a week on its Monday.
                     const QDate date = QDate::currentDate();
                     // dayOfWeek() counts from Monday as 1. On a Tuesday that is the 1st, the week
                     // already holds a past day and is checked, while the month is not; on a
                     // Monday the 15th it is the other way round.
                     const bool pastDay = (range == RevenueRange::week && date.dayOfWeek() > 1)
                         || (range == RevenueRange::month && date.day() > 1);
                     // Today never gets here, as pastDay is set only for the week and the month.
                     // Its total is compared with the summary in the row above.
                     if (pastDay)
                         p.check(result.total > 0, DashboardRevenue::info(range).name + QStringLiteral(" revenue"));
                 }
             }},
            {QStringLiteral("fetchSalesByCategory"), Role::manager,
             [](Probe &p) {
                 const QList<bj::object> rows = p.run(DashboardApiHandler::instance().fetchSalesByCategory(
                     p.token(), kDemoGulberg, QStringLiteral("ALL"), DashboardInsights::info(RevenueRange::week).period));
                 const SalesByCategoryResult result = DashboardInsights::buildSalesByCategory(rows);
                 p.some(result.rows, QStringLiteral("categories"));
                 // Categories that are listed but add up to nothing would pass the check before,
                 // so the total is tested as well.
                 p.check(result.total > 0, QStringLiteral("no sales"));
                 for (const CategoryRow &row : result.rows)
                     p.text(row.name, QStringLiteral("category name"));
             }},
            {QStringLiteral("fetchTopSellers"), Role::manager,
             [](Probe &p) {
                 const QList<bj::object> rows = p.run(DashboardApiHandler::instance().fetchTopSellers(
                     p.token(), kDemoGulberg, QStringLiteral("ALL"), DashboardInsights::info(RevenueRange::week).period));
                 const QList<TopSellerRow> sellers = DashboardInsights::buildTopSellers(rows);
                 p.some(sellers, QStringLiteral("top sellers"));
                 for (const TopSellerRow &row : sellers) {
                     p.text(row.name, QStringLiteral("seller name"));
                     // Both figures must be above zero, so a seller with units but no revenue
                     // fails too. The message starts with the seller's name, which is why an empty
                     // name is reported separately.
                     p.check(row.units > 0 && row.revenue > 0, row.name + QStringLiteral(" sold nothing"));
                 }
             }},
            {QStringLiteral("fetchAdvancedAnalytics summary"), Role::owner,
             [](Probe &p) {
                 const AnalyticsResponse answer = dashboardContractAnalytics(p, AnalyticsEndpoint::summary);
                 const AnalyticsRecord current = answer.data.record("current");
                 const AnalyticsRecord change = answer.data.record("change");
                 // A missing figure reads as 0 and so fails like a real zero.
                 p.check(current.number("revenueMinor").value_or(0) > 0, QStringLiteral("no current revenue"));
                 p.check(current.number("fulfillmentOrders").value_or(0) > 0, QStringLiteral("no current fulfillments"));
                 // Presence is enough here, so an average of 0 passes, unlike the two totals
                 // above.
                 p.check(current.number("averageCheckoutValueMinor").has_value(), QStringLiteral("no average checkout"));
                 // The seed has no earlier period, so the changes may be null; the record is there.
                 p.check(!change.isEmpty(), QStringLiteral("no change record"));
             }},
            {QStringLiteral("fetchAdvancedAnalytics revenue-trend"), Role::owner,
             [](Probe &p) { dashboardContractRows(p, dashboardContractAnalytics(p, AnalyticsEndpoint::revenueTrend).rows, QStringLiteral("trend"), {"bucket"}, {"revenueMinor"}); }},
            {QStringLiteral("fetchAdvancedAnalytics breakdown"), Role::owner,
             [](Probe &p) { dashboardContractRows(p, dashboardContractAnalytics(p, AnalyticsEndpoint::breakdown).rows, QStringLiteral("breakdown"), {"label"}, {"revenueMinor", "fulfillmentOrders"}); }},
            {QStringLiteral("fetchAdvancedAnalytics heatmap"), Role::owner,
             [](Probe &p) { p.same(int(dashboardContractAnalytics(p, AnalyticsEndpoint::heatmap).rows.size()), 7 * 24, QStringLiteral("heat map cells")); }},
            {QStringLiteral("fetchAdvancedAnalytics items"), Role::owner,
             [](Probe &p) {
                 const AnalyticsResponse answer = dashboardContractAnalytics(p, AnalyticsEndpoint::items);
                 // The records sit under a key inside the data map, beside the total count, and
                 // not in the answer's own list as for the trend and breakdown rows.
                 dashboardContractRows(p, answer.data.rows("rows"), QStringLiteral("items"), {"itemName", "categoryName"}, {"units", "lineSalesMinor"});
                 p.check(answer.data.number("totalElements").value_or(0) > 0, QStringLiteral("no item count"));
             }},
            {QStringLiteral("fetchAdvancedAnalytics categories"), Role::owner,
             [](Probe &p) { dashboardContractRows(p, dashboardContractAnalytics(p, AnalyticsEndpoint::categories).rows, QStringLiteral("categories"), {"categoryName"}, {"units", "salesSharePct"}); }},
            {QStringLiteral("fetchAdvancedAnalytics catalog-trend"), Role::owner,
             [](Probe &p) { dashboardContractRows(p, dashboardContractAnalytics(p, AnalyticsEndpoint::catalogTrend).rows, QStringLiteral("catalog trend"), {"bucket"}, {"units"}); }},
            {QStringLiteral("fetchAdvancedAnalytics customers"), Role::owner,
             [](Probe &p) {
                 const AnalyticsResponse answer = dashboardContractAnalytics(p, AnalyticsEndpoint::customers);
                 p.check(answer.data.number("customers").value_or(0) > 0, QStringLiteral("no customers"));
                 // The frequency groups need a key and a count, but a group with 0 customers is
                 // accepted.
                 dashboardContractRows(p, answer.data.rows("frequency"), QStringLiteral("frequency"), {"key"}, {"customers"});
             }},
            {QStringLiteral("fetchAdvancedAnalytics operations"), Role::owner,
             [](Probe &p) {
                 const AnalyticsResponse answer = dashboardContractAnalytics(p, AnalyticsEndpoint::operations);
                 dashboardContractRows(p, answer.data.rows("statuses"), QStringLiteral("statuses"), {"status"}, {"fulfillmentOrders"});
                 // Only the presence of the record is tested; the times in it are not looked at.
                 p.check(!answer.data.record("acceptance").isEmpty(), QStringLiteral("no acceptance times"));
             }},
            {QStringLiteral("analytics filter options"), Role::owner,
             [](Probe &p) {
                 // One service serves all three calls. Each is run to its end before the next, so
                 // the object outlives their tasks.
                 AdvancedAnalyticsService service;
                 const AnalyticsScopeOptions scopes = p.run(service.scopes());
                 // The counts are exact, not minimums: a branch or brand added to what the owner
                 // can filter by fails this row until the numbers here follow.
                 p.same(int(scopes.branches.size()), 3, QStringLiteral("branches to filter by"));
                 p.same(int(scopes.brands.size()), 2, QStringLiteral("brands to filter by"));
                 // Both lists take the same checks, so they are joined into one temporary list,
                 // which the loop keeps alive while it runs.
                 for (const AnalyticsRecord &record : scopes.branches + scopes.brands) {
                     p.check(record.id("id").has_value(), QStringLiteral("an option without an id"));
                     p.text(record.text("name"), QStringLiteral("option name"));
                 }
                 const QList<AnalyticsRecord> categories = p.run(service.categories(kPotBrand));
                 p.some(categories, QStringLiteral("categories to filter by"));
                 for (const AnalyticsRecord &record : categories)
                     p.text(record.text("name"), QStringLiteral("category name"));
                 // first() must not be called on an empty list. Without categories, or without an
                 // id in the first, the row goes on with an empty string, and the earlier finding
                 // stays on record.
                 const std::optional<QString> first = categories.isEmpty() ? std::nullopt : categories.first().id("id");
                 const QList<AnalyticsRecord> subcategories = p.run(service.subcategories(first.value_or(QString())));
                 // Only the first category is followed, so the row relies on that one having
                 // subcategories; a new order in the answer can change the outcome.
                 p.some(subcategories, QStringLiteral("subcategories to filter by"));
                 for (const AnalyticsRecord &record : subcategories)
                     p.text(record.text("name"), QStringLiteral("subcategory name"));
             }},
            {QStringLiteral("fetchAdminReviews"), Role::manager,
             [](Probe &p) {
                 const QList<bj::object> reviews = p.run(ReviewApiHandler::instance().fetchAdminReviews(p.token(), kDemoGulberg));
                 p.some(reviews, QStringLiteral("reviews"));
                 for (const bj::object &review : reviews) {
                     p.text(feedback::reviewId(review), QStringLiteral("review id"));
                     // A missing rating and one of zero are not told apart: whatever the reader
                     // gives must be above 0.
                     p.check(feedback::overall(review) > 0, QStringLiteral("review without a rating"));
                 }
             }},
            {QStringLiteral("updateReviewPublications"), Role::manager,
             [](Probe &p) {
                 // Fetches the reviews itself instead of relying on the row above, so it can also
                 // be run alone.
                 const QList<bj::object> reviews = p.run(ReviewApiHandler::instance().fetchAdminReviews(p.token(), kDemoGulberg));
                 p.some(reviews, QStringLiteral("reviews"));
                 // The empty list is already noted as a problem; returning keeps first() below
                 // from being called on it.
                 if (reviews.isEmpty())
                     return;
                 const bj::object &review = reviews.first();
                 // Sends back the state the review already has, so the write path is exercised
                 // without changing what other rows read. The result is not inspected: a refusal
                 // surfaces as an exception, which the caller turns into a problem.
                 p.run(ReviewApiHandler::instance().updatePublications(p.token(), feedback::isPublic(review), {feedback::reviewId(review)}));
             }},
        };
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file,
// not in a header; without it the class's meta-object code would be missing.
KORVELIN_TEST(DashboardContractTest)
#include "dashboard_contract_test.moc"
