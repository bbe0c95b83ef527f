// The dashboard's answers as its cards read them (summary tiles, revenue rows laid out for each
// range, sales by category, top sellers) and the promotional offer and its editor metadata.
#include "fuzz_support.h"
#include "models/promotional_offer.h"
#include "screen_models/dashboard/dashboard_figures.h"

#include <cmath>

namespace {

// Runs one fuzzed JSON object through the dashboard's tile, revenue, category and seller
// calculations and through the offer readers, trapping when a result breaks a bound. The entry
// point hands the whole object to the figure checks and the offer checks, then gives the offer
// checks each row gathered from the object's arrays. Gathering goes one level deep: objects
// directly inside an array member are copied out whatever the key, and other elements are dropped.
// Results cast to void are computed only so that a sanitizer or an escaping exception can show a
// fault.
QList<bj::object> dashboardOffersFuzzRows(const bj::object &map)
{
    QList<bj::object> rows;
    for (const auto &entry : map)
        if (entry.value().is_array())
            for (const bj::value &element : entry.value().get_array())
                if (element.is_object())
                    rows.append(element.get_object());
    return rows;
}

void dashboardOffersFuzzFigures(const bj::object &map)
{
    for (const auto &entry : map) {
        (void)DashboardSummary::toInt(&entry.value());
        (void)DashboardSummary::toDouble(&entry.value());
        (void)DashboardSummary::pctText(&entry.value());
        (void)DashboardSummary::pctColor(&entry.value(), true);
    }
    // Four tiles must come back whatever the members hold, even for an empty object.
    FUZZ_CHECK(DashboardSummary::tiles(map).size() == 4);

    QList<bj::object> rows = dashboardOffersFuzzRows(map);
    // The map joins its own rows, so an input without arrays still gives the calculations one row
    // to read.
    rows.append(map);
    // The clock is fixed so the same bytes give the same result on any day and a saved input can
    // be replayed.
    const QDateTime now(QDate(2026, 3, 4), QTime(13, 30));
    for (const RevenueRange range : {RevenueRange::today, RevenueRange::week, RevenueRange::month}) {
        const RevenueResult result = DashboardRevenue::buildResult(range, rows, now);
        const double top = DashboardRevenue::yMax(result.points);
        // The axis top must be finite and at least 1 even when the result has no points, because
        // the step is derived from it next.
        FUZZ_CHECK(std::isfinite(top) && top >= 1);
        FUZZ_CHECK(std::isfinite(DashboardRevenue::yStep(top)));
        const int count = int(result.points.size());
        for (int i = 0; i < count; ++i) {
            (void)DashboardRevenue::shouldShowLabel(range, i, count);
            (void)DashboardRevenue::axisLabel(range, result.points[i].label, true);
        }
        (void)DashboardRevenue::chartWidth(range, count, 800);
    }

    const SalesByCategoryResult sales = DashboardInsights::buildSalesByCategory(rows);
    // Starting at 1 leaves empty and single-row lists unchecked. Ties are allowed: revenues 5, 5,
    // 3 pass, while 3, 5 traps.
    for (qsizetype i = 1; i < sales.rows.size(); ++i)
        FUZZ_CHECK(sales.rows[i - 1].revenue >= sales.rows[i].revenue);
    for (const CategoryRow &row : sales.rows)
        (void)DashboardInsights::sharePercent(row.revenue, sales.total);
    const QList<TopSellerRow> sellers = DashboardInsights::buildTopSellers(rows);
    FUZZ_CHECK(sellers.size() <= 10);
    for (const TopSellerRow &row : sellers)
        (void)DashboardInsights::unitsChangeText(row.unitsChange);
}

void dashboardOffersFuzzOffer(const bj::object &map)
{
    const PromotionalOffer offer = PromotionalOffer::fromMap(map);
    (void)offer.effectiveScope();
    (void)promotionalMoneyText(offer.minSubtotalMinor);
    if (offer.maxDiscountMinor)
        (void)promotionalMoneyText(*offer.maxDiscountMinor);
    // A missing date is fine, but a date that is present must be valid.
    if (offer.startsAt)
        FUZZ_CHECK(offer.startsAt->isValid());
    if (offer.endsAt)
        FUZZ_CHECK(offer.endsAt->isValid());
    const PromotionalOfferMetadata metadata = PromotionalOfferMetadata::fromMap(map);
    (void)metadata;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::object> map = fuzz::object(data, size);
    if (!map)
        return 0;
    dashboardOffersFuzzFigures(*map);
    dashboardOffersFuzzOffer(*map);
    for (const bj::object &row : dashboardOffersFuzzRows(*map))
        dashboardOffersFuzzOffer(row);
    return 0;
}
