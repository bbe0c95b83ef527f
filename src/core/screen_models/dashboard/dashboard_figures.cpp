/*
 * Computes the numbers, texts, colours and chart measures of a dashboard from JSON rows, without
 * fetching or drawing. DashboardSummary builds the headline tiles, DashboardRevenue sorts revenue
 * rows into hours or calendar days and sizes the chart, and DashboardInsights prepares category
 * sales and top sellers. Unreadable numbers mostly become 0, so a damaged member does not stop the
 * rest from showing. Amounts arrive partly in minor units: the summary formats them as such, while
 * the revenue and insight builders round to whole units before adding up.
 */
#include "screen_models/dashboard/dashboard_figures.h"

#include "utils/helper/checked_count.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/helper/pkr_money.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// Minor units to whole units, halves away from zero. The remainder decides the rounding, so the
// largest amounts round too instead of overflowing.
qint64 dashboardWholeUnits(qint64 minor)
{
    // The remainder takes the sign of the amount, so both directions need a test: 150 gives 1 + 1
    // = 2, 149 gives 1, and -150 gives -1 - 1 = -2.
    const qint64 rest = minor % 100;
    return minor / 100 + (rest >= 50 ? 1 : rest <= -50 ? -1
                                                       : 0);
}

// A number's text or a string's, for the readers that read "anything else" as text.
std::optional<double> dashboardRealOf(const bj::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_int64() || value->is_uint64() || value->is_double()) {
        const double d = value->to_number<double>();
        // NaN and infinity count as no value, so callers can compare and round without checking.
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    return NumberHelper::parseReal(jsonread::text(value).trimmed());
}

} // namespace

// ---- Summary ------------------------------------------------------------------------------

qint64 DashboardSummary::toInt(const bj::value *value)
{
    if (!value)
        return 0;
    // Strings and booleans are read as integer text here, with 0 when the text does not parse;
    // other values go to NumberHelper.
    if (value->is_string() || value->is_bool())
        return NumberHelper::parseInteger(jsonread::text(value)).value_or(0);
    return NumberHelper::toInt(value, 0);
}

double DashboardSummary::toDouble(const bj::value *value)
{
    return dashboardRealOf(value).value_or(0);
}

QString DashboardSummary::money(qint64 minor)
{
    // Expects minor units, unlike the money() of DashboardRevenue and DashboardInsights, which
    // print the amount they are given.
    return QStringLiteral("PKR ") + NumberHelper::groupedMinor(minor);
}

QString DashboardSummary::compactNumber(qint64 value)
{
    return NumberHelper::compact(double(value));
}

QString DashboardSummary::pctText(const bj::value *value)
{
    const std::optional<double> real = dashboardRealOf(value);
    // An unreadable change shows the same text as no change, and pctColor() gives it the same
    // grey.
    if (!real)
        return QStringLiteral("+0%");
    // The sign comes from the value, so -0.4 reads "-0%".
    const qint64 magnitude = jsonread::roundHalfAwayFromZero(std::fabs(*real)).value_or(0);
    return (*real >= 0 ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(magnitude)
        + QLatin1Char('%');
}

QRgb DashboardSummary::pctColor(const bj::value *value, bool inverse)
{
    // Works on the unrounded value: 0.4 reads "+0%" but is still coloured as a rise.
    const double real = dashboardRealOf(value).value_or(0);
    if (real == 0)
        return grey;
    const bool up = real > 0;
    // `inverse` is for figures where growth is bad. A rise of 5 is green normally and red when
    // inverted; a fall of 5 is the reverse.
    return up != inverse ? green : red;
}

QList<DashboardSummary::Tile> DashboardSummary::tiles(const bj::object &summary)
{
    auto member = [&summary](std::string_view key) -> const bj::value * {
        return summary.if_contains(bj::string_view(key.data(), key.size()));
    };
    // Zero, negative or missing satisfaction is shown as "--" rather than as a rating.
    const double satisfaction = toDouble(member("satisfactionAvg"));
    QString satisfactionText = QStringLiteral("--");
    if (satisfaction > 0) {
        // One decimal is shown even for whole ratings: if the formatted text is a bare "4", it
        // becomes "4.0".
        satisfactionText = PkrMoney::majorText(satisfaction, 1);
        if (!satisfactionText.contains(QLatin1Char('.')))
            satisfactionText += QStringLiteral(".0");
    }
    // The order here is the order of the returned tiles. Satisfaction has no change figure and
    // gets a fixed neutral one; Cancelled passes `inverse`, since more cancellations are bad.
    return {
        {QStringLiteral("Total Revenue"), money(toInt(member("revenueTodayMinor"))),
         pctText(member("revenueDeltaPct")), pctColor(member("revenueDeltaPct"))},
        {QStringLiteral("Orders Today"), compactNumber(toInt(member("ordersToday"))), pctText(member("ordersDeltaPct")),
         pctColor(member("ordersDeltaPct"))},
        {QStringLiteral("Satisfaction"), satisfactionText, QStringLiteral("+0%"), grey},
        {QStringLiteral("Cancelled"), compactNumber(toInt(member("cancelledToday"))),
         pctText(member("cancelledDeltaPct")), pctColor(member("cancelledDeltaPct"), true)},
    };
}

QString DashboardSummary::cacheKey(const QString &branchId, const QString &orderView)
{
    // The branch is trimmed, so the same id with stray spaces shares one cache entry.
    return branchId.trimmed() + QLatin1Char('|') + orderView;
}

const QList<DashboardSummary::OrderView> &DashboardSummary::orderViews()
{
    static const QList<OrderView> views{
        {QStringLiteral("ALL"), QStringLiteral("All")},
        {QStringLiteral("ONLINE"), QStringLiteral("Online")},
        {QStringLiteral("DELIVERY"), QStringLiteral("Delivery")},
        {QStringLiteral("TAKEAWAY"), QStringLiteral("Takeaway")},
        {QStringLiteral("DINE_IN"), QStringLiteral("Dine-in")},
    };
    return views;
}

// ---- Revenue ------------------------------------------------------------------------------

DashboardRevenue::RangeInfo DashboardRevenue::info(RevenueRange range)
{
    // The number closing each entry is the width per point that chartWidth() multiplies by the
    // point count. Month is returned after the switch so that every path yields a value.
    switch (range) {
    case RevenueRange::today:
        return {QStringLiteral("Today"), QStringLiteral("TODAY"), QStringLiteral("Delivered revenue by hour for today."),
                QStringLiteral("Today's total"), QStringLiteral("today"), 44};
    case RevenueRange::week:
        return {QStringLiteral("Week"), QStringLiteral("WEEK"),
                QStringLiteral("Daily delivered revenue from Monday to today."), QStringLiteral("This week"),
                QStringLiteral("week"), 82};
    case RevenueRange::month: break;
    }
    return {QStringLiteral("Month"), QStringLiteral("MONTH"),
            QStringLiteral("Daily delivered revenue from the first of the month to today."),
            QStringLiteral("This month"), QStringLiteral("month"), 48};
}

QString DashboardRevenue::money(qint64 amount)
{
    return QStringLiteral("PKR ") + QString::number(amount);
}

namespace {

// The revenue card's own whole-number reader: an integer, a truncated number, whole-number
// text, else 0.
qint64 revenueToInt(const bj::value *value)
{
    return DashboardSummary::toInt(value);
}

} // namespace

qint64 DashboardRevenue::revenueFromRow(const bj::object &row)
{
    // The lookup takes a bj::value, so the row is copied into one. `raw` points into that copy,
    // which must stay alive until the value is read.
    const bj::value wrapped(row);
    const bj::value *raw = jsonread::firstPresent(&wrapped, {"revenueMinor", "totalRevenueMinor", "revenue", "total"});
    const qint64 value = revenueToInt(raw);
    // The unit follows from the member names of the row, not from the key that supplied the value.
    // With "revenueMinor" 12550 the result is 126 whole units; a row holding just "revenue" 12550
    // stays 12550.
    const bool minor = std::any_of(row.begin(), row.end(), [](const bj::key_value_pair &member) {
        return qstr(member.key()).toLower().contains(QStringLiteral("minor"));
    });
    return minor ? dashboardWholeUnits(value) : value;
}

namespace {

// The day a week or month row belongs to: a date (or a time without a zone) as written, an
// instant on the clock `now` is read on. So 19:30Z on 1 March counts on 2 March for a business
// in Karachi, whatever zone this computer is set to.
std::optional<QDate> revenueRowDay(const bj::value *value, const QDateTime &now)
{
    const std::optional<QDateTime> when = value ? LocalTime::parse(value) : std::nullopt;
    if (!when)
        return std::nullopt;
    // Only a `now` with an explicit time zone triggers the conversion. Otherwise the date comes
    // from the parsed value as it stands.
    if (now.timeSpec() == Qt::TimeZone) {
        const std::optional<LocalTime::IsoDateTime> written = LocalTime::parseIso8601(jsonread::text(value).trimmed());
        if (written && written->isInstant())
            return when->toTimeZone(now.timeZone()).date();
    }
    return when->date();
}

} // namespace

QString DashboardRevenue::hourLabel(int hour)
{
    // Hours 0 and 12 both leave remainder 0 and must read 12: 0 is "12AM", 12 is "12PM", 13 is
    // "1PM".
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return QString::number(twelve) + (hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

RevenueResult DashboardRevenue::buildResult(RevenueRange range, const QList<bj::object> &rows, const QDateTime &now)
{
    // Today yields hourly points up to the current hour; week and month yield one point per
    // calendar day up to today. In both cases x counts from 0 at the first point and the total
    // sums exactly the plotted values.
    RevenueResult result;
    result.label = info(range).totalLabel;
    if (range == RevenueRange::today) {
        qint64 hours[24] = {};
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const bj::value wrapped(rows[i]);
            const bj::value *hourValue = jsonread::field(&wrapped, "hour");
            // A row without a readable hour takes its position in the list as the hour, so a plain
            // list of 24 values works too.
            qint64 hour = i;
            if (hourValue && !hourValue->is_null()) {
                if (hourValue->is_int64() || hourValue->is_uint64() || hourValue->is_double())
                    hour = NumberHelper::toInt(hourValue, i);
                else
                    hour = NumberHelper::parseInteger(jsonread::text(hourValue)).value_or(i);
            }
            // Hours outside the day land in the nearest end slot, 24 in slot 23 for instance,
            // which keeps the array index in range. Rows for the same hour add up.
            qint64 &slot = hours[std::clamp<qint64>(hour, 0, 23)];
            slot = checked::addClamped(slot, revenueFromRow(rows[i]));
        }
        const int last = std::clamp(now.time().hour(), 0, 23);
        // The chart starts at the first hour with revenue. With none so far it starts at the
        // current hour and shows a single zero point.
        int first = last;
        for (int h = 0; h <= last; ++h) {
            if (hours[h] > 0) {
                first = h;
                break;
            }
        }
        // With 500 at hour 9, 200 at hour 11 and the time 12:30, the points run from 9AM to 12PM
        // with x from 0 to 3 and a total of 700. Later hours are neither plotted nor counted.
        for (int h = first; h <= last; ++h) {
            result.points.append({double(h - first), double(hours[h]), hourLabel(h)});
            result.total = checked::addClamped(result.total, hours[h]);
        }
        return result;
    }

    const QDate today = now.date();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Wednesday goes back 1 - 3 = -2 days
    // to Monday.
    const QDate firstDay = range == RevenueRange::week ? today.addDays(1 - today.dayOfWeek())
                                                       : QDate(today.year(), today.month(), 1);
    // Calendar days, so a week with a clock change keeps seven.
    const qint64 days = firstDay.daysTo(today) + 1;
    // One slot per day, filled with zeros, so days without a row still get a point.
    QList<qint64> byDay(days, 0);
    bool anyDated = false;
    QList<qint64> undated;
    for (const bj::object &row : rows) {
        const bj::value wrapped(row);
        const bj::value *dateValue = jsonread::firstPresent(
            &wrapped, {"date", "day", "bucket", "bucketDate", "periodStart", "timestamp", "label"});
        const std::optional<QDate> day = revenueRowDay(dateValue, now);
        const qint64 revenue = revenueFromRow(row);
        if (!day) {
            undated.append(revenue);
            continue;
        }
        const qint64 index = firstDay.daysTo(*day);
        // Rows dated before the period or after today are left out entirely; they do not count as
        // undated either.
        if (index < 0 || index >= days)
            continue;
        byDay[index] = checked::addClamped(byDay[index], revenue);
        anyDated = true;
    }
    // Undated rows serve only when no dated row fell inside the period, because the two cannot be
    // lined up. They fill the days in order from the first: on a Wednesday, 100, 200, 300, 400
    // give Monday 100, Tuesday 200, Wednesday 300, and the fourth is dropped.
    if (!anyDated) {
        for (qint64 i = 0; i < std::min<qint64>(days, undated.size()); ++i)
            byDay[i] = undated[i];
    }
    // axisLabel() cuts the week label at its comma, so the comma in this pattern must stay.
    const QString pattern = range == RevenueRange::week ? QStringLiteral("E, d MMM") : QStringLiteral("d MMM");
    for (qint64 i = 0; i < days; ++i) {
        const QDate date = firstDay.addDays(i);
        result.points.append({double(i), double(byDay[i]), LocalTime::formatPattern(QDateTime(date, QTime(0, 0)), pattern)});
        result.total = checked::addClamped(result.total, byDay[i]);
    }
    return result;
}

QString DashboardRevenue::cacheKey(const QString &branchId, const QString &orderView, RevenueRange range,
                                   const QDate &today)
{
    // Today's date is part of the key because the result runs up to today; after midnight the old
    // entry no longer matches.
    return QStringList{QStringLiteral("calendar-daily-v2"), branchId, orderView, info(range).name,
                       QStringLiteral("%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day())}
        .join(QLatin1Char('|'));
}

double DashboardRevenue::yMax(const QList<RevenuePoint> &points)
{
    double m = 0;
    for (const RevenuePoint &point : points)
        m = std::max(m, point.value);
    // The factor leaves room above the highest point, so a peak of 1000 gives 1550. The floor of 1
    // keeps the axis from collapsing when there are no points or no positive ones.
    return std::max(1.0, 1.55 * m);
}

double DashboardRevenue::yStep(double yMax)
{
    // About five steps for large scales and four for small ones, rounded up to whole amounts: 1550
    // gives 310, 800 gives 200. Since yMax() is at least 1, its result never leads to a step of 0.
    return yMax > 1000 ? std::ceil(yMax / 5) : std::ceil(yMax / 4);
}

bool DashboardRevenue::shouldShowLabel(RevenueRange range, int index, int count)
{
    if (range == RevenueRange::week || count <= 8)
        return true;
    if (range == RevenueRange::today)
        return index % 2 == 0;
    // A month beyond eight days labels every third day plus the last. With 30 points that is 0, 3,
    // up to 27, and then 29, so the final gap is shorter.
    return index == 0 || index == count - 1 || index % 3 == 0;
}

double DashboardRevenue::lineWidth(RevenueRange range, int count)
{
    // A week has at most seven points, so it gets the thickest line whatever the day.
    if (count <= 8)
        return 4;
    return range == RevenueRange::today ? 3.5 : 3;
}

bool DashboardRevenue::showDots(RevenueRange range, int count)
{
    // A single point draws no line, so it needs its dot to be visible in any range.
    return count <= 1 || (range == RevenueRange::today && count <= 8);
}

double DashboardRevenue::chartWidth(RevenueRange range, int count, double available)
{
    // The points may demand more than the available width: seven week points need 7 * 82 = 574
    // even when 360 is available. With few points the chart fills the available width, held
    // between 320 and 1200.
    return std::max(count * info(range).widthPerPoint, std::clamp(available, 320.0, 1200.0));
}

QString DashboardRevenue::axisLabel(RevenueRange range, const QString &label, bool phone)
{
    // "Mon, 3 Mar" becomes "Mon" on a phone; other ranges have no comma and keep their label.
    if (range == RevenueRange::week && phone)
        return label.section(QLatin1Char(','), 0, 0);
    return label;
}

double DashboardRevenue::bottomBand(RevenueRange range)
{
    // Must agree with turnedLabels(): the week's upright labels get by with less height than the
    // turned ones of the other ranges.
    return range == RevenueRange::week ? 38 : 52;
}

bool DashboardRevenue::turnedLabels(RevenueRange range)
{
    return range != RevenueRange::week;
}

// ---- Sales by category and top sellers ----------------------------------------------------

DashboardInsights::RangeInfo DashboardInsights::info(RevenueRange range)
{
    // The subtitles speak of the last 7 and 30 days, unlike DashboardRevenue, whose week starts on
    // Monday and month on the first.
    switch (range) {
    case RevenueRange::today:
        return {QStringLiteral("Today"), QStringLiteral("TODAY"), QStringLiteral("today"),
                QStringLiteral("Today's category split."), QStringLiteral("Top Sellers Today"),
                QStringLiteral("No sales today yet.")};
    case RevenueRange::week:
        return {QStringLiteral("Week"), QStringLiteral("WEEK"), QStringLiteral("week"),
                QStringLiteral("Last 7 days category split."), QStringLiteral("Top Sellers This Week"),
                QStringLiteral("No sales this week yet.")};
    case RevenueRange::month: break;
    }
    return {QStringLiteral("Month"), QStringLiteral("MONTH"), QStringLiteral("month"),
            QStringLiteral("Last 30 days category split."), QStringLiteral("Top Sellers This Month"),
            QStringLiteral("No sales this month yet.")};
}

QString DashboardInsights::money(qint64 amount)
{
    return QStringLiteral("PKR ") + QString::number(amount);
}

namespace {

// The insight cards' whole numbers: a number truncated, else decimal integer text, else 0.
qint64 insightsWhole(const bj::value *value)
{
    if (!value)
        return 0;
    if (value->is_int64() || value->is_uint64() || value->is_double())
        return NumberHelper::toInt(value, 0);
    return NumberHelper::parseInteger(jsonread::text(value)).value_or(0);
}

QString insightsName(const bj::object &row, bj::string_view key)
{
    const bj::value *value = row.if_contains(key);
    const QString name = value ? jsonread::text(value).trimmed() : QString();
    // Missing and blank names both become "Unknown", so no row appears without a label.
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

qint64 insightsRevenue(const bj::object &row)
{
    return dashboardWholeUnits(insightsWhole(row.if_contains("revenueMinor")));
}

} // namespace

SalesByCategoryResult DashboardInsights::buildSalesByCategory(const QList<bj::object> &rows)
{
    SalesByCategoryResult result;
    for (const bj::object &row : rows) {
        CategoryRow category{insightsName(row, "categoryName"), insightsRevenue(row),
                             insightsWhole(row.if_contains("units"))};
        // The test applies after rounding to whole units: 49 minor units become 0 and the category
        // is dropped, 50 become 1 and it stays.
        if (category.revenue <= 0)
            continue;
        result.rows.append(category);
        // Sums the kept rows only, so the total matches the categories listed.
        result.total = checked::addClamped(result.total, category.revenue);
    }
    // Equal revenues keep the back end's order.
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const CategoryRow &a, const CategoryRow &b) { return a.revenue > b.revenue; });
    return result;
}

QList<TopSellerRow> DashboardInsights::buildTopSellers(const QList<bj::object> &rows)
{
    QList<TopSellerRow> sellers;
    // Takes the first ten rows in the order received, without sorting, and keeps those with zero
    // revenue.
    for (qsizetype i = 0; i < std::min<qsizetype>(10, rows.size()); ++i) {
        const bj::object &row = rows[i];
        const bj::value *delta = row.if_contains("unitsDeltaPct");
        qint64 change = 0;
        // A numeric change is rounded with halves away from zero, so 12.5 becomes 13. Text has to
        // parse as an integer, otherwise the change stays 0.
        if (delta && (delta->is_int64() || delta->is_uint64() || delta->is_double()))
            change = jsonread::roundHalfAwayFromZero(delta->to_number<double>()).value_or(0);
        else if (delta)
            change = NumberHelper::parseInteger(jsonread::text(delta)).value_or(0);
        sellers.append({insightsName(row, "itemName"), insightsWhole(row.if_contains("units")), insightsRevenue(row),
                        change});
    }
    return sellers;
}

QString DashboardInsights::unitsChangeText(qint64 change)
{
    // Negative numbers bring their own minus sign, so only the plus is added: -3 gives "-3%", 0
    // gives "+0%".
    return (change >= 0 ? QStringLiteral("+") : QString()) + QString::number(change) + QLatin1Char('%');
}

QString DashboardInsights::cacheKey(const QString &branchId, const QString &orderView, RevenueRange range)
{
    return branchId + QLatin1Char('|') + orderView + QLatin1Char('|') + info(range).name;
}

qint64 DashboardInsights::sharePercent(qint64 part, qint64 total)
{
    // Guards the division when there are no sales.
    if (total <= 0)
        return 0;
    // Multiplying as double avoids overflowing qint64 for large amounts. Shares are rounded one by
    // one and need not add up to 100: three equal parts give 33 each.
    return jsonread::roundHalfAwayFromZero(double(part) * 100.0 / double(total)).value_or(0);
}
