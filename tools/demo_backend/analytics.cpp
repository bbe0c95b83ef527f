/*
 * Answers the signed-in analytics requests of the demo backend with figures worked out on each
 * call from the sales history and the open orders. One handler serves every endpoint: it settles
 * which branches and dates may be read, then sorts the matching sales into the current period, the
 * equally long period before it, and everything earlier. The branch for the requested endpoint
 * reduces those lists to JSON, and a shared block of period details is wrapped around the result.
 * The small functions ahead of the handler do the rounding, filtering and grouping, and derive
 * figures the sales do not carry.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace demo;

void DemoBackend::addAnalyticsRoutes()
{
    // Each name here needs a matching branch in advancedAnalytics. Its last branch has no test of
    // its own, so a name added here alone would be answered with the operations figures.
    for (const char *endpoint : {"summary", "revenue-trend", "breakdown", "heatmap", "items", "categories",
                                 "catalog-trend", "customers", "operations"}) {
        const QString name = QString::fromLatin1(endpoint);
        // The name is captured by value because the loop variable is gone by the time a request
        // arrives. The handler also holds this, so it must not run after the backend is destroyed.
        addRoute("GET", {"admin", "analytics", "advanced", endpoint}, Access::signedIn,
                 [this, name](const Call &call) { return advancedAnalytics(*call.account, call.query, name); });
    }
}

namespace {

// Percent change with one decimal; null when there is nothing to compare with.
bj::value analyticsDemoChange(double now, double before)
{
    if (before <= 0)
        return nullptr;
    // Scaling by 1000 before rounding and by 10 after it keeps one decimal: from 120 to 130 is
    // 0.0833, which becomes 83 and then 8.3.
    return std::round((now - before) / before * 1000.0) / 10.0;
}

// Share of a whole in percent with one decimal: 1 of 3 gives 33.3. An empty whole gives 0.0 and
// not null, unlike the percent change above.
double analyticsDemoShare(double part, double whole)
{
    return whole > 0 ? std::round(part / whole * 1000.0) / 10.0 : 0.0;
}

// Translates the source named in the query into the one stored on sales. Empty and ALL let
// everything through, CUSTOMER_APP selects ONLINE, and any other text selects WALK_IN.
bool analyticsDemoSource(const QString &orderSource, const QString &source)
{
    if (orderSource.isEmpty() || orderSource == u"ALL")
        return true;
    return orderSource == u"CUSTOMER_APP" ? source == u"ONLINE" : source == u"WALK_IN";
}

// Applied here to open orders, whose type is the only thing tested. ONLINE means everything except
// DINE_IN, TAKEAWAY covers two stored types, and any other view must equal the type exactly.
bool analyticsDemoView(const QString &orderView, const QString &orderType)
{
    if (orderView.isEmpty() || orderView == u"ALL")
        return true;
    if (orderView == u"ONLINE")
        return orderType != u"DINE_IN";
    if (orderView == u"TAKEAWAY")
        return orderType == u"PICKUP" || orderType == u"TAKEAWAY";
    return orderType == orderView;
}

// Names a bucket by its first day in ISO form, so the text order of the keys is also their date
// order. An unknown bucket name falls back to single days.
QString analyticsDemoBucket(const QDate &day, const QString &bucket)
{
    // Qt numbers Monday as 1 and Sunday as 7, so a Wednesday moves by 1 - 3 = -2 days to its
    // Monday. The first week of a period can therefore be labelled with a day before the period
    // starts.
    if (bucket == u"WEEK")
        return day.addDays(1 - day.dayOfWeek()).toString(Qt::ISODate);
    if (bucket == u"MONTH")
        return QDate(day.year(), day.month(), 1).toString(Qt::ISODate);
    return day.toString(Qt::ISODate);
}

// A stable id for sales of dishes the brand's menu does not list.
QString analyticsDemoId(const QString &text)
{
    // Called without a seed, qHash uses its default of zero and not a random one, so equal titles
    // give equal ids. The remainder keeps the id to eight digits or fewer.
    return QString::number(qHash(text) % 100000000u);
}

// The demo's sales carry no timings, customers or rider ratings: each is spread from the
// moment of the sale, the same on every request.
quint32 analyticsDemoSpread(const QDateTime &at, quint32 salt)
{
    // The multiplication wraps at 32 bits and happens before the shift, which drops the seven
    // lowest bits and leaves a value below 2^25. Different salts give unrelated series for the
    // same moment, while two sales in the same second share a value for the same salt.
    return (quint32(at.toSecsSinceEpoch()) ^ salt) * 2654435761u >> 7;
}

// Summarises durations as count, average, median and 90th percentile. The list is taken by value
// because it is sorted here, which leaves the caller's list in its own order.
bj::object analyticsDemoTiming(QList<double> minutes)
{
    bj::object timing;
    timing["samples"] = qint64(minutes.size());
    // Without samples the figures are null, so a reader can tell "nothing measured" from zero
    // minutes. Returning here also keeps the division and the indexing below away from an empty
    // list.
    if (minutes.isEmpty()) {
        timing["averageMinutes"] = nullptr;
        timing["medianMinutes"] = nullptr;
        timing["p90Minutes"] = nullptr;
        return timing;
    }
    std::sort(minutes.begin(), minutes.end());
    double sum = 0;
    for (double m : std::as_const(minutes))
        sum += m;
    const auto round2 = [](double v) { return std::round(v * 100.0) / 100.0; };
    timing["averageMinutes"] = round2(sum / double(minutes.size()));
    // With an even count this takes the upper of the two middle values, not their mean: four
    // samples use index 2.
    timing["medianMinutes"] = round2(minutes[minutes.size() / 2]);
    // The index is nine tenths of the count, rounded down: 20 samples use index 18, ten use index
    // 9, which is the largest, and a single sample uses index 0.
    timing["p90Minutes"] = round2(minutes[std::min<qsizetype>(minutes.size() - 1, minutes.size() * 9 / 10)]);
    return timing;
}

// Gives five rows from 5 stars down to 1, with a zero count where no review has that rating.
bj::array analyticsDemoRatings(const QList<int> &ratings)
{
    bj::array rows;
    for (int stars = 5; stars >= 1; --stars)
        rows.push_back(bj::object{{"rating", stars}, {"reviews", qint64(ratings.count(stars))}});
    return rows;
}

// Mean with two decimals, so 5, 4 and 4 give 4.33. No ratings give null, since zero would read as
// a very bad score.
bj::value analyticsDemoAverage(const QList<int> &ratings)
{
    if (ratings.isEmpty())
        return nullptr;
    double sum = 0;
    for (int r : ratings)
        sum += r;
    return std::round(sum / double(ratings.size()) * 100.0) / 100.0;
}

} // namespace

// Works in a fixed order: access and period checks first, then the lookups and filters, then the
// endpoint's own figures, and last the period details. The lambdas defined on the way capture
// local state by reference, so they are valid only within this call.
LoopbackHttpServer::Reply DemoBackend::advancedAnalytics(const StaffAccount &account, const Query &query,
                                                         const QString &endpoint) const
{
    const QString branchId = query.value(QStringLiteral("branchId"));
    const QString brandId = query.value(QStringLiteral("brandId"));
    QStringList branches;
    if (branchId.isEmpty()) {
        // An account tied to certain branches must name one. Leaving the branch out means every
        // branch, or every branch of the given brand, and that is kept for accounts without such a
        // list.
        if (!account.branchIds.isEmpty())
            return message(400, QStringLiteral("Select an assigned branch to view analytics."));
        for (const bj::object &branch : m_branches) {
            if (brandId.isEmpty() || textOf(branch, "brandId") == brandId)
                branches.append(textOf(branch, "id"));
        }
    } else {
        // Once a branch is named, the brand in the query plays no part in the choice of branches.
        if (!canSeeBranch(account, branchId))
            return message(403, QStringLiteral("You cannot see this branch."));
        branches.append(branchId);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Days are counted in the business time zone. Near midnight the UTC date can be a day off,
    // which would move sales and open orders into the wrong period.
    const QDate today = now.toTimeZone(m_timeZone).date();
    QDate from = QDate::fromString(query.value(QStringLiteral("fromDate")), Qt::ISODate);
    QDate to = QDate::fromString(query.value(QStringLiteral("toDate")), Qt::ISODate);
    // The dates are used only as a pair. If either is missing or unreadable, both are replaced by
    // the last 30 days, today included.
    if (!from.isValid() || !to.isValid()) {
        to = today;
        from = today.addDays(-29);
    }
    // Both ends belong to the period, so a distance of 365 days is the longest allowed and covers
    // 366 days.
    if (from > to || from.daysTo(to) > 365)
        return message(400, QStringLiteral("Choose a period of 366 days or fewer."));
    // The inclusive length also places the previous period: a 30-day period is compared with the
    // 30 days that end the day before it starts.
    const qint64 days = from.daysTo(to) + 1;
    const QDate previousFrom = from.addDays(-days);
    // The sales history is a few weeks long: a period before it has nothing to compare with.
    const bool comparable = !m_salesHistory.isEmpty() && m_salesHistory.first().at.toTimeZone(m_timeZone).date() <= previousFrom;
    // Every change figure goes through here. When the history does not reach back to the start of
    // the previous period, the result is null even if some earlier sales exist, because a partly
    // covered period would exaggerate growth. The check takes the first history entry as the
    // oldest, so it depends on the history being in time order.
    const auto changeOf = [comparable](double now, double before) { return comparable ? analyticsDemoChange(now, before) : bj::value(nullptr); };
    const QString orderView = query.value(QStringLiteral("orderView"));
    const QString orderSource = query.value(QStringLiteral("orderSource"));
    const QString categoryId = query.value(QStringLiteral("categoryId"));
    const QString subcategoryId = query.value(QStringLiteral("subcategoryId"));
    const QString itemId = query.value(QStringLiteral("itemId"));
    const QString bucket = query.value(QStringLiteral("bucket"), QStringLiteral("DAY"));
    // Money is reported per currency, never converted: the demo sells in rupees only.
    const QString currency = query.value(QStringLiteral("currency")).trimmed().toUpper();
    // Another currency is not an error. Its sales and open orders are all skipped, so the answer
    // keeps its normal shape with zero or empty figures.
    const bool inCurrency = currency.isEmpty() || currency == u"PKR";

    // Sales lines named as the branch's brand lists them in the one menu, so the category and
    // item ids are the ones the menu screens and the category choice use.
    struct Named {
        QString itemId, itemName, categoryId, categoryName, subcategoryId, subcategoryName;
    };
    struct CategoryNames {
        QString name;
        QHash<QString, QString> subcategories; // id → name
    };
    QHash<QString, CategoryNames> categoryNames;
    for (const bj::object &category : m_menuCategories) {
        CategoryNames &names = categoryNames[textOf(category, "id")];
        names.name = textOf(category, "name");
        // if_contains returns a null pointer for a missing key, so a category without a list of
        // subcategories simply contributes none.
        if (const bj::value *subs = category.if_contains("subcategories"); subs && subs->is_array()) {
            for (const bj::value &sub : subs->get_array()) {
                if (sub.is_object())
                    names.subcategories.insert(textOf(sub.get_object(), "id"), textOf(sub.get_object(), "name"));
            }
        }
    }
    QHash<QString, QHash<QString, Named>> menuByBrand;
    for (const bj::object &item : m_menuItems) {
        QHash<QString, Named> &menu = menuByBrand[textOf(item, "brandId")];
        const QString name = textOf(item, "name");
        // Sales lines are matched by title, so a brand's menu holds one entry per name, and the
        // first item with that name wins.
        if (menu.contains(name))
            continue;
        const QString category = textOf(item, "categoryId");
        const QString sub = textOf(item, "subcategoryId");
        // value() returns empty names for a category id that is not listed, so the item is still
        // entered with its ids.
        const CategoryNames names = categoryNames.value(category);
        menu.insert(name, {textOf(item, "id"), name, category, names.name, sub, names.subcategories.value(sub)});
    }
    QHash<QString, QString> brandOfBranch;
    QHash<QString, QString> branchNames;
    for (const bj::object &branch : m_branches) {
        brandOfBranch.insert(textOf(branch, "id"), textOf(branch, "brandId"));
        branchNames.insert(textOf(branch, "id"), textOf(branch, "name"));
    }
    QHash<QString, QString> brandNames;
    for (const bj::object &brand : m_brands)
        brandNames.insert(textOf(brand, "id"), textOf(brand, "name"));
    const auto named = [&](const Sale &sale, const SaleLine &line) {
        // The branch leads to the brand and the brand to its menu, so the same title sold by two
        // brands resolves to each brand's own item.
        const QHash<QString, Named> &menu = menuByBrand[brandOfBranch.value(sale.branchId)];
        if (const auto it = menu.constFind(line.title); it != menu.constEnd())
            return *it;
        // A dish missing from the menu still counts. It gets ids made from its title and category
        // text, and an empty subcategory, which means a subcategory filter leaves it out.
        return Named{analyticsDemoId(line.title), line.title, analyticsDemoId(line.category), line.category, {}, {}};
    };
    // An empty filter matches every line, and filters that are set must all match.
    const auto lineMatches = [&](const Named &line) {
        return (categoryId.isEmpty() || line.categoryId == categoryId)
            && (subcategoryId.isEmpty() || line.subcategoryId == subcategoryId) && (itemId.isEmpty() || line.itemId == itemId);
    };

    // The lists are filled branch by branch, so with several branches they are not in time order
    // overall. Code that reads them must group by date itself.
    QList<Sale> current;
    QList<Sale> previous;
    QList<Sale> earlier; // everything before the period, for returning customers
    for (const QString &branch : std::as_const(branches)) {
        for (const Sale &sale : dashboardSales(branch, orderView)) {
            // The order view has already been handed to dashboardSales, which leaves the source
            // and the currency to test here.
            if (!inCurrency || !analyticsDemoSource(orderSource, sale.source))
                continue;
            const QDate day = sale.at.toTimeZone(m_timeZone).date();
            if (day >= from && day <= to)
                current.append(sale);
            else if (day < from)
                earlier.append(sale);
            // This is a separate test because the previous period is also part of the earlier
            // sales, so such a sale goes into both lists.
            if (day >= previousFrom && day < from)
                previous.append(sale);
        }
    }
    // Orders still under way count as active fulfillments of a period that reaches today.
    QMap<QString, qint64> activeByStatus;
    if (inCurrency && to >= today) {
        for (const bj::object &order : m_orders) {
            const QString status = textOf(order, "status");
            const QString type = textOf(order, "orderType");
            // The source of an open order is derived from its type, so that the source filter can
            // treat it like a sale.
            const QString source = type == u"DINE_IN" ? QStringLiteral("WALK_IN") : QStringLiteral("ONLINE");
            // Finished orders are left out, because this count is for work still under way. The
            // branch list built above also carries the access check over to open orders.
            if (!branches.contains(textOf(order, "branchId")) || status == u"DELIVERED" || status == u"CANCELLED"
                || status == u"REJECTED" || !analyticsDemoView(orderView, type) || !analyticsDemoSource(orderSource, source))
                continue;
            // An order belongs to the period in which it was placed, by local date, whatever its
            // present status.
            const QDate placed = parseIso(textOf(order, "createdAt")).toTimeZone(m_timeZone).date();
            if (placed >= from && placed <= to)
                ++activeByStatus[status];
        }
    }
    qint64 active = 0;
    for (qint64 count : std::as_const(activeByStatus))
        active += count;

    struct Totals {
        qint64 revenue = 0, delivered = 0, cancelled = 0, units = 0;
    };
    const auto totalsOf = [](const QList<Sale> &sales) {
        Totals t;
        for (const Sale &sale : sales) {
            // A cancelled sale adds to the cancelled count and nothing else, so revenue and units
            // cover delivered sales only.
            if (sale.cancelled) {
                ++t.cancelled;
                continue;
            }
            ++t.delivered;
            t.revenue += sale.totalMinor;
            for (const SaleLine &line : sale.lines)
                t.units += line.quantity;
        }
        return t;
    };
    // Sums for one item or one category. For a category, the item fields of the name are just
    // those of the last line added, so only the category fields are meaningful.
    struct Tally {
        Named name;
        qint64 units = 0, sales = 0, unitsBefore = 0, salesBefore = 0;
    };
    // Delivered item lines of the period (and the one before), by item or by category.
    const auto tallyLines = [&](bool byItem, bool filtered) {
        QMap<QString, Tally> tallies;
        const auto add = [&](const QList<Sale> &sales, bool before) {
            for (const Sale &sale : sales) {
                if (sale.cancelled)
                    continue;
                for (const SaleLine &line : sale.lines) {
                    const Named name = named(sale, line);
                    if (filtered && !lineMatches(name))
                        continue;
                    // An item or category sold only in the previous period gets no row. This
                    // depends on the current sales having been added first; in the opposite order,
                    // no earlier figure would be recorded.
                    if (before && !tallies.contains(byItem ? name.itemId : name.categoryId))
                        continue;
                    Tally &tally = tallies[byItem ? name.itemId : name.categoryId];
                    tally.name = name;
                    (before ? tally.unitsBefore : tally.units) += line.quantity;
                    (before ? tally.salesBefore : tally.sales) += line.quantity * line.unitPriceMinor;
                }
            }
        };
        add(current, false);
        add(previous, true);
        // The map hands out its values ordered by id, and the stable sorts of the callers keep
        // that order among equal figures.
        return tallies.values();
    };

    bj::value data;
    if (endpoint == u"summary") {
        const Totals now = totalsOf(current);
        const Totals before = totalsOf(previous);
        // Orders under way count as fulfillments now, while the previous period has none to add.
        // With 90 delivered, 6 cancelled and 4 active, the completion rate is 90.0 and the
        // cancellation rate 6.0.
        const qint64 fulfillments = now.delivered + now.cancelled + active;
        const qint64 fulfillmentsBefore = before.delivered + before.cancelled;
        // Integer division drops fractions of a minor unit, and the test avoids dividing by zero
        // when nothing was delivered.
        const qint64 average = now.delivered > 0 ? now.revenue / now.delivered : 0;
        const qint64 averageBefore = before.delivered > 0 ? before.revenue / before.delivered : 0;
        // Prices include 5 % GST.
        const qint64 tax = qint64(std::llround(double(now.revenue) * 5.0 / 105.0));
        bj::object figures;
        figures["revenueMinor"] = now.revenue;
        figures["fulfillmentOrders"] = fulfillments;
        figures["checkoutOrders"] = now.delivered;
        figures["averageCheckoutValueMinor"] = average;
        figures["unitsSold"] = now.units;
        figures["completionRatePct"] = analyticsDemoShare(double(now.delivered), double(fulfillments));
        figures["cancellationRatePct"] = analyticsDemoShare(double(now.cancelled), double(fulfillments));
        figures["activeFulfillments"] = active;
        // Prices contain the tax, so it is 5/105 of revenue: 10500 holds 500 of tax and 10000 net.
        // Subtracting the rounded tax makes the two parts add up to the revenue exactly.
        figures["merchandiseNetMinor"] = now.revenue - tax;
        figures["deliveryFeesMinor"] = 0;
        figures["taxMinor"] = tax;
        figures["otherAdjustmentsMinor"] = 0;
        figures["discountMinor"] = 0;
        figures["averageFulfillmentValueMinor"] = average;
        bj::object change;
        change["revenuePct"] = changeOf(double(now.revenue), double(before.revenue));
        change["fulfillmentOrdersPct"] = changeOf(double(fulfillments), double(fulfillmentsBefore));
        change["averageCheckoutValuePct"] = changeOf(double(average), double(averageBefore));
        bj::object summary;
        summary["current"] = std::move(figures);
        summary["change"] = std::move(change);
        data = std::move(summary);
    } else if (endpoint == u"revenue-trend" || endpoint == u"catalog-trend") {
        const bool catalog = endpoint == u"catalog-trend";
        // The delivered field has two meanings: delivered orders for the revenue trend, and units
        // sold for the catalog trend.
        struct Cell {
            qint64 money = 0, delivered = 0, all = 0;
        };
        QMap<QString, Cell> buckets;
        // Every bucket is created before counting, so days without sales appear as zero rows. Days
        // of the same week or month insert the same key again, which is harmless only while the
        // cells are still empty.
        for (QDate d = from; d <= to; d = d.addDays(1))
            buckets.insert(analyticsDemoBucket(d, bucket), {});
        for (const Sale &sale : std::as_const(current)) {
            Cell &cell = buckets[analyticsDemoBucket(sale.at.toTimeZone(m_timeZone).date(), bucket)];
            ++cell.all;
            if (sale.cancelled)
                continue;
            // The revenue trend takes whole order totals and ignores the category and item
            // filters. The catalog trend adds up the single lines that pass them.
            if (!catalog) {
                cell.money += sale.totalMinor;
                ++cell.delivered;
                continue;
            }
            for (const SaleLine &line : sale.lines) {
                if (lineMatches(named(sale, line))) {
                    cell.money += line.quantity * line.unitPriceMinor;
                    cell.delivered += line.quantity;
                }
            }
        }
        bj::array rows;
        for (auto it = buckets.cbegin(); it != buckets.cend(); ++it) {
            bj::object row;
            row["bucket"] = js(it.key());
            if (catalog) {
                row["units"] = it.value().delivered;
                row["lineSalesMinor"] = it.value().money;
            } else {
                row["revenueMinor"] = it.value().money;
                row["fulfillmentOrders"] = it.value().all;
                row["checkoutOrders"] = it.value().delivered;
            }
            rows.push_back(std::move(row));
        }
        data = std::move(rows);
    } else if (endpoint == u"breakdown") {
        const QString dimension = query.value(QStringLiteral("dimension"), QStringLiteral("BRANCH"));
        struct Group {
            qint64 revenue = 0, fulfillments = 0, checkouts = 0;
        };
        QMap<QString, Group> groups;
        for (const Sale &sale : std::as_const(current)) {
            // An unknown dimension groups by branch, with the id standing in for a missing name.
            // Sales carry no payment method: those not made online count as cash, and online ones
            // are split by the spread value, with a remainder of 0 out of 3 meaning transfer.
            QString key;
            if (dimension == u"BRAND")
                key = brandNames.value(brandOfBranch.value(sale.branchId));
            else if (dimension == u"ORDER_TYPE")
                key = sale.orderType;
            else if (dimension == u"ORDER_SOURCE")
                key = sale.source == u"ONLINE" ? QStringLiteral("CUSTOMER_APP") : QStringLiteral("STAFF_DINE_IN");
            else if (dimension == u"STATUS")
                key = sale.cancelled ? QStringLiteral("CANCELLED") : QStringLiteral("DELIVERED");
            else if (dimension == u"PAYMENT_METHOD")
                key = sale.source != u"ONLINE"                  ? QStringLiteral("CASH")
                    : analyticsDemoSpread(sale.at, 11) % 3 == 0 ? QStringLiteral("ONLINE_TRANSFER")
                                                                : QStringLiteral("CASH_ON_DELIVERY");
            else
                key = branchNames.value(sale.branchId, sale.branchId);
            Group &group = groups[key];
            ++group.fulfillments;
            if (!sale.cancelled) {
                group.revenue += sale.totalMinor;
                ++group.checkouts;
            }
        }
        const double total = double(totalsOf(current).revenue);
        QList<std::pair<QString, Group>> ranked;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            ranked.append({it.key(), it.value()});
        // Highest revenue first. Groups with equal revenue stay in the alphabetical order of their
        // keys, which the map provided.
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.second.revenue > b.second.revenue; });
        bj::array rows;
        for (const auto &[key, group] : std::as_const(ranked)) {
            bj::object row;
            row["key"] = js(key);
            row["label"] = js(key);
            row["revenueMinor"] = group.revenue;
            row["fulfillmentOrders"] = group.fulfillments;
            row["checkoutOrders"] = group.checkouts;
            row["revenueSharePct"] = analyticsDemoShare(double(group.revenue), total);
            rows.push_back(std::move(row));
        }
        data = std::move(rows);
    } else if (endpoint == u"heatmap") {
        // Indexed by weekday, hour and figure, where figure 0 is revenue, 1 is all sales and 2 is
        // delivered sales. The initialiser zeroes all of it, so the 168 rows are complete even
        // without sales.
        qint64 cells[7][24][3] = {};
        for (const Sale &sale : std::as_const(current)) {
            const QDateTime at = sale.at.toTimeZone(m_timeZone);
            // Qt's weekday runs from 1 to 7, so it is lowered by one for the index and raised
            // again when the rows are written. Day and hour are both local time.
            qint64 *cell = cells[at.date().dayOfWeek() - 1][at.time().hour()];
            ++cell[1];
            if (!sale.cancelled) {
                cell[0] += sale.totalMinor;
                ++cell[2];
            }
        }
        bj::array rows;
        for (int d = 0; d < 7; ++d) {
            for (int h = 0; h < 24; ++h) {
                bj::object row;
                row["dayOfWeek"] = d + 1;
                row["hour"] = h;
                row["revenueMinor"] = cells[d][h][0];
                row["fulfillmentOrders"] = cells[d][h][1];
                row["checkoutOrders"] = cells[d][h][2];
                rows.push_back(std::move(row));
            }
        }
        data = std::move(rows);
    } else if (endpoint == u"categories") {
        // Neither grouped by item nor filtered, so each share is measured against all delivered
        // line sales of the period.
        QList<Tally> tallies = tallyLines(false, false);
        std::stable_sort(tallies.begin(), tallies.end(), [](const Tally &a, const Tally &b) { return a.sales > b.sales; });
        qint64 total = 0;
        for (const Tally &tally : std::as_const(tallies))
            total += tally.sales;
        bj::array rows;
        for (const Tally &tally : std::as_const(tallies)) {
            bj::object row;
            row["categoryId"] = js(tally.name.categoryId);
            row["categoryName"] = js(tally.name.categoryName);
            row["units"] = tally.units;
            row["lineSalesMinor"] = tally.sales;
            row["salesSharePct"] = analyticsDemoShare(double(tally.sales), double(total));
            rows.push_back(std::move(row));
        }
        data = std::move(rows);
    } else if (endpoint == u"items") {
        QList<Tally> tallies = tallyLines(true, true);
        const bool bySales = query.value(QStringLiteral("sortBy")) == u"LINE_SALES";
        const bool ascending = query.value(QStringLiteral("direction")) == u"ASC";
        // Without sort parameters, the items with the most units come first.
        std::stable_sort(tallies.begin(), tallies.end(), [&](const Tally &a, const Tally &b) {
            const qint64 x = bySales ? a.sales : a.units;
            const qint64 y = bySales ? b.sales : b.units;
            return ascending ? x < y : x > y;
        });
        // The size is held between 1 and 100, so it is also a safe divisor for the page count.
        // Text that is not a number reads as 0 and becomes 1.
        const qint64 size = std::clamp<qint64>(query.value(QStringLiteral("size"), QStringLiteral("10")).toLongLong(), 1, 100);
        const qint64 page = std::max<qint64>(0, query.value(QStringLiteral("page")).toLongLong());
        bj::array rows;
        // Pages count from zero: page 2 of size 10 covers indexes 20 to 29. A page past the end
        // gives no rows, but still reports the totals.
        for (qint64 i = page * size; i < tallies.size() && i < (page + 1) * size; ++i) {
            const Tally &tally = tallies[i];
            bj::object row;
            row["itemId"] = js(tally.name.itemId);
            row["itemName"] = js(tally.name.itemName);
            row["categoryId"] = js(tally.name.categoryId);
            row["categoryName"] = js(tally.name.categoryName);
            row["subcategoryId"] = tally.name.subcategoryId.isEmpty() ? bj::value(nullptr) : bj::value(js(tally.name.subcategoryId));
            row["subcategoryName"] = tally.name.subcategoryName.isEmpty() ? bj::value(nullptr) : bj::value(js(tally.name.subcategoryName));
            row["units"] = tally.units;
            row["lineSalesMinor"] = tally.sales;
            row["unitsChangePct"] = changeOf(double(tally.units), double(tally.unitsBefore));
            row["salesChangePct"] = changeOf(double(tally.sales), double(tally.salesBefore));
            rows.push_back(std::move(row));
        }
        bj::object list;
        list["rows"] = std::move(rows);
        list["page"] = page;
        list["size"] = size;
        list["totalElements"] = qint64(tallies.size());
        // Rounds up: 21 items at size 10 make (21 + 9) / 10 = 3 pages, and no items make 0.
        list["totalPages"] = (qint64(tallies.size()) + size - 1) / size;
        data = std::move(list);
    } else if (endpoint == u"customers") {
        // Delivered customer-app checkouts only; each comes from one of a few hundred regulars
        // of its branch.
        const auto customerOf = [](const Sale &sale) {
            // The branch id is part of the key, so the same number in two branches means two
            // different customers. Each branch has at most 700.
            return QStringLiteral("%1:%2").arg(sale.branchId).arg(analyticsDemoSpread(sale.at, 7) % 700);
        };
        const auto counts = [&](const QList<Sale> &sales) {
            QHash<QString, qint64> byCustomer;
            for (const Sale &sale : sales) {
                if (!sale.cancelled && sale.source == u"ONLINE")
                    ++byCustomer[customerOf(sale)];
            }
            return byCustomer;
        };
        const QHash<QString, qint64> now = counts(current);
        // Looks at all earlier sales, not just the previous period, so someone who last bought
        // long ago still counts as returning.
        const QHash<QString, qint64> before = counts(earlier);
        qint64 checkouts = 0, returning = 0, repeat = 0;
        qint64 frequency[4] = {};
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            checkouts += it.value();
            returning += before.contains(it.key()) ? 1 : 0;
            // Repeat means two or more checkouts within this period, whereas returning means at
            // least one before it. A customer can be either, both or neither.
            repeat += it.value() >= 2 ? 1 : 0;
            // One checkout goes to slot 0, two to slot 1, three to five to slot 2, and six or more
            // to slot 3. A customer is entered by a first checkout, so the count is at least 1 and
            // the index cannot be negative. The key names below must keep this order.
            ++frequency[it.value() >= 6 ? 3 : it.value() >= 3 ? 2
                                                              : it.value() - 1];
        }
        const qint64 customers = now.size();
        bj::object answer;
        answer["customers"] = customers;
        answer["newCustomers"] = customers - returning;
        answer["returningCustomers"] = returning;
        answer["repeatCustomerRatePct"] = analyticsDemoShare(double(repeat), double(customers));
        answer["repeatCustomersInPeriod"] = repeat;
        answer["returningCustomerRatePct"] = analyticsDemoShare(double(returning), double(customers));
        answer["checkoutOrders"] = checkouts;
        answer["averageCheckoutsPerCustomer"] = customers > 0 ? std::round(double(checkouts) / double(customers) * 100.0) / 100.0 : 0.0;
        bj::array rows;
        const char *keys[4] = {"ONE", "TWO", "THREE_TO_FIVE", "SIX_PLUS"};
        for (int i = 0; i < 4; ++i)
            rows.push_back(bj::object{{"key", keys[i]}, {"customers", frequency[i]}});
        answer["frequency"] = std::move(rows);
        data = std::move(answer);
    } else {
        QList<double> acceptance;
        QList<double> completion;
        QList<int> food;
        QList<int> rider;
        qint64 delivered = 0, cancelled = 0, autoCompleted = 0;
        for (const Sale &sale : std::as_const(current)) {
            const quint32 spread = analyticsDemoSpread(sale.at, 3);
            // Acceptance times run from 1.00 to 7.99 minutes. They are recorded before the
            // cancellation test, so cancelled sales have one too, while completion times, from
            // 18.00 to 49.99 minutes, come from delivered sales.
            acceptance.append(1.0 + double(spread % 700) / 100.0);
            if (sale.cancelled) {
                ++cancelled;
                continue;
            }
            ++delivered;
            // One delivered order in twenty-five was closed by the automatic progression.
            if (spread % 25 == 0)
                ++autoCompleted;
            else
                completion.append(18.0 + double(spread / 700 % 3200) / 100.0);
            if (sale.rating > 0) {
                food.append(sale.rating);
                // The rider rating is the food rating moved by -1, 0 or +1 and held between 1 and
                // 5, so a 5 moved up stays 5. Unrated sales and other order types add nothing.
                if (sale.orderType == u"DELIVERY")
                    rider.append(std::clamp(sale.rating + int(spread % 3) - 1, 1, 5));
            }
        }
        bj::array statuses;
        statuses.push_back(bj::object{{"status", "DELIVERED"}, {"fulfillmentOrders", delivered}});
        // Open statuses follow in alphabetical order between the delivered and cancelled rows, and
        // those two appear even when they are zero.
        for (auto it = activeByStatus.cbegin(); it != activeByStatus.cend(); ++it)
            statuses.push_back(bj::object{{"status", js(it.key())}, {"fulfillmentOrders", it.value()}});
        statuses.push_back(bj::object{{"status", "CANCELLED"}, {"fulfillmentOrders", cancelled}});
        bj::object answer;
        answer["acceptance"] = analyticsDemoTiming(acceptance);
        answer["completion"] = analyticsDemoTiming(completion);
        answer["statuses"] = std::move(statuses);
        answer["autoCompletedFulfillments"] = autoCompleted;
        answer["foodRatingAverage"] = analyticsDemoAverage(food);
        answer["foodRatingCount"] = qint64(food.size());
        answer["foodRatings"] = analyticsDemoRatings(food);
        answer["riderRatingAverage"] = analyticsDemoAverage(rider);
        answer["riderRatingCount"] = qint64(rider.size());
        answer["riderRatings"] = analyticsDemoRatings(rider);
        data = std::move(answer);
    }

    const QTime midnight(0, 0);
    bj::object meta;
    meta["tenantId"] = js(textOf(m_tenant, "id"));
    meta["fromDate"] = js(from.toString(Qt::ISODate));
    meta["toDate"] = js(to.toString(Qt::ISODate));
    meta["timezone"] = js(QString::fromUtf8(m_timeZone.id()));
    meta["currency"] = js(currency.isEmpty() ? QStringLiteral("PKR") : currency);
    meta["moneyScale"] = 2;
    // A period that reaches today is still collecting sales, so its figures can change on a later
    // request.
    meta["partialPeriod"] = to >= today;
    meta["generatedAt"] = js(now.toString(Qt::ISODateWithMs));
    meta["previousFromInclusive"] = js(QDateTime(previousFrom, midnight, m_timeZone).toUTC().toString(Qt::ISODateWithMs));
    // The previous period ends at the local midnight that starts the current one. Being exclusive,
    // this end leaves neither a gap nor an overlap, and converting from local midnight gives the
    // right UTC instant for the zone.
    meta["previousToExclusive"] = js(QDateTime(from, midnight, m_timeZone).toUTC().toString(Qt::ISODateWithMs));
    bj::object answer;
    answer["meta"] = std::move(meta);
    answer["data"] = std::move(data);
    return jsonReply(200, answer);
}
