/*
 * Serves the admin dashboard's figures as JSON, from generated past sales joined with orders that
 * finish while the demo runs. The seed has to be read first: it draws weeks of sales into
 * m_salesHistory and notes each dish's category in m_itemCategories. Each of the four GET handlers
 * then checks that the account may see the branch, takes that branch's sales from dashboardSales,
 * and keeps those whose date in m_timeZone falls in its window. Money is carried in minor units, a
 * hundred to each whole unit of the seed's prices, and cancelled sales add no revenue to any
 * figure.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <random>

using namespace demo;

// The handlers dereference call.account, so these routes rely on Access::signedIn having supplied
// one. Which branch the account may read is decided inside each handler, because the branch
// arrives in the query.
void DemoBackend::addDashboardRoutes()
{
    addRoute("GET", {"admin", "dashboard", "summary"}, Access::signedIn,
             [this](const Call &call) { return dashboardSummary(*call.account, call.query); });
    addRoute("GET", {"admin", "dashboard", "revenue-heatmap"}, Access::signedIn,
             [this](const Call &call) { return revenueHeatmap(*call.account, call.query); });
    addRoute("GET", {"admin", "dashboard", "sales-by-category"}, Access::signedIn,
             [this](const Call &call) { return salesByCategory(*call.account, call.query); });
    addRoute("GET", {"admin", "dashboard", "top-sellers"}, Access::signedIn,
             [this](const Call &call) { return topSellers(*call.account, call.query); });
}

// ---- Seed: past sales ----------------------------------------------------------------------

namespace {

// A weighted pick from `weights` (non-negative, at least one above 0).
int dashboardPick(std::mt19937 &random, const QList<int> &weights)
{
    // Negative weights count as 0 both here and in the loop below; the two must agree, or the roll
    // could run past the end of the list.
    int total = 0;
    for (int w : weights)
        total += std::max(0, w);
    // An empty list or one with no positive weight gives index 0, which also keeps the modulo
    // below from dividing by zero.
    if (total <= 0)
        return 0;
    // The roll is a position along the weights laid end to end. With weights 2, 0, 3 the total is
    // 5: rolls 0 and 1 give index 0, and rolls 2 to 4 give index 2. Index 1 can't come up, since
    // taking away 0 never turns the roll negative.
    int roll = int(random() % quint32(total));
    for (qsizetype i = 0; i < weights.size(); ++i) {
        roll -= std::max(0, weights[i]);
        if (roll < 0)
            return int(i);
    }
    return 0;
}

} // namespace

// Rebuilds the sales history and the dish categories from the seed. It returns false with *error
// set when the seed has no menu items or no branch list. Both containers are cleared first, so a
// failed read leaves no sales from an earlier one.
bool DemoBackend::readDashboardSeed(const bj::value &seed, QString *error)
{
    // get_object does not check the kind of value, so the caller must pass a JSON object.
    const bj::object &root = seed.get_object();
    m_salesHistory.clear();
    m_itemCategories.clear();

    struct Item {
        QString title;
        QString category;
        qint64 price = 0;
    };
    QList<Item> menu;
    if (const bj::value *categories = root.if_contains("categories"); categories && categories->is_array()) {
        for (const bj::value &c : categories->get_array()) {
            if (!c.is_object())
                continue;
            const QString category = textOf(c.get_object(), "name");
            const bj::value *items = c.get_object().if_contains("items");
            if (!items || !items->is_array())
                continue;
            for (const bj::value &i : items->get_array()) {
                if (!i.is_object())
                    continue;
                const Item item{textOf(i.get_object(), "title"), category, integerOf(i.get_object(), "price")};
                menu.append(item);
                // Live orders carry dish titles, and dashboardSales finds their category through
                // this map. A title listed under two categories keeps the later one here, while
                // generated sales use the category of the item they drew.
                m_itemCategories.insert(item.title, category);
            }
        }
    }
    if (menu.isEmpty()) {
        *error = QStringLiteral("dashboard.json lists no menu items");
        return false;
    }
    QList<int> hourWeights;
    if (const bj::value *hours = root.if_contains("hourWeights"); hours && hours->is_array()) {
        // An entry that is not an integer still takes its place as 0, because the position in the
        // list is the hour; skipping it would shift every later hour.
        for (const bj::value &h : hours->get_array())
            hourWeights.append(h.is_int64() ? int(h.get_int64()) : 0);
    }
    // Pads missing hours with 0 and cuts extra ones, so a picked index is a valid hour for QTime.
    // If no hour has a weight, dashboardPick returns 0 and the sales fall between 00:00 and 00:59.
    hourWeights.resize(24);
    // typeWeights and types run in parallel: an index picked from the weights is used to read
    // types, so the two must be appended to together.
    QList<int> typeWeights;
    QList<QPair<QString, QString>> types;
    if (const bj::value *list = root.if_contains("orderTypes"); list && list->is_array()) {
        for (const bj::value &t : list->get_array()) {
            if (!t.is_object())
                continue;
            types.append({textOf(t.get_object(), "orderType"), textOf(t.get_object(), "source")});
            typeWeights.append(int(integerOf(t.get_object(), "weight", 1)));
        }
    }
    // Guarantees that types[0] exists, since dashboardPick can return 0 even for an empty list.
    if (types.isEmpty()) {
        types.append({QStringLiteral("DELIVERY"), QStringLiteral("ONLINE")});
        typeWeights.append(1);
    }
    QList<int> ratingWeights;
    for (int stars = 1; stars <= 5; ++stars) {
        // The weights are keyed "1" to "5" in the seed; without such an object the five star
        // counts are equally likely. The string_view points into a temporary QByteArray that lives
        // until the end of the full expression, long enough for the lookup.
        const bj::value *ratings = root.if_contains("ratingWeights");
        ratingWeights.append(ratings && ratings->is_object()
                                 ? int(integerOf(ratings->get_object(), bj::string_view(QByteArray::number(stars).constData())))
                                 : 1);
    }
    const int cancelledPercent = int(integerOf(root, "cancelledPercent", 4));
    const int ratedPercent = int(integerOf(root, "ratedPercent", 30));
    const int days = int(integerOf(root, "weeks", 5)) * 7;
    // One generator feeds every draw below, so adding, removing or reordering a draw changes all
    // the sales that follow it.
    std::mt19937 random(quint32(integerOf(root, "randomSeed", 1)));

    // Past sales up to now, in the business's own days and hours.
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(m_timeZone);
    const bj::value *branches = root.if_contains("branches");
    if (!branches || !branches->is_array()) {
        *error = QStringLiteral("dashboard.json lists no branches");
        return false;
    }
    // Runs from the oldest day to today, so the default 5 weeks start 34 days back. Today comes
    // last, which means that sales skipped for lying in the future can't shift the draws of
    // earlier days.
    for (int back = days - 1; back >= 0; --back) {
        const QDate day = now.date().addDays(-back);
        for (const bj::value &b : branches->get_array()) {
            if (!b.is_object())
                continue;
            const QString branchId = textOf(b.get_object(), "branchId");
            const int perDay = int(integerOf(b.get_object(), "ordersPerDay", 30));
            // Weekends are busier; each day wobbles a little.
            const int weekend = day.dayOfWeek() >= 5 ? 25 : 0;
            // The wobble is -15 to +15 percent, and dayOfWeek() >= 5 above takes in Friday as well
            // as Saturday and Sunday. With 30 orders a day, a Friday at -15 gives 30 * 110 / 100 =
            // 33, and a Monday at +15 gives 34, the fraction being dropped.
            const int count = perDay * (100 + weekend + int(random() % 31) - 15) / 100;
            for (int n = 0; n < count; ++n) {
                const int hour = dashboardPick(random, hourWeights);
                const QDateTime at(day, QTime(hour, int(random() % 60), int(random() % 60)), m_timeZone);
                // A sale drawn for later today is dropped, not moved, so today's figures stop at
                // the time the seed was read.
                if (at > now)
                    continue;
                Sale sale;
                sale.branchId = branchId;
                const int type = dashboardPick(random, typeWeights);
                sale.orderType = types[type].first;
                sale.source = types[type].second;
                // The hour was drawn on the business's clock but is stored in UTC; readers must
                // convert back to m_timeZone before taking a date or an hour.
                sale.at = at.toUTC();
                sale.cancelled = int(random() % 100) < cancelledPercent;
                // A cancelled sale gets no rating, and the short circuit also spares its draw. The
                // picked index 0 to 4 becomes 1 to 5 stars, and dashboardSummary averages just the
                // ratings above 0.
                if (!sale.cancelled && int(random() % 100) < ratedPercent)
                    sale.rating = 1 + dashboardPick(random, ratingWeights);
                const int lines = 1 + int(random() % 3);
                for (int l = 0; l < lines; ++l) {
                    // The modulo is valid because an empty menu was refused above. The same dish
                    // may be drawn for more than one line of a sale.
                    const Item &item = menu[int(random() % quint32(menu.size()))];
                    const qint64 quantity = 1 + qint64(random() % 3);
                    // Seed prices are whole units, hence the factor of 100: two of a dish priced
                    // 450 add 2 * 450 * 100 = 90000 to the total.
                    sale.lines.append({item.title, item.category, quantity, item.price * 100});
                    sale.totalMinor += quantity * item.price * 100;
                }
                m_salesHistory.append(sale);
            }
        }
    }
    // Days were generated in order but the hours within them at random, so the history is sorted
    // by time here.
    std::stable_sort(m_salesHistory.begin(), m_salesHistory.end(),
                     [](const Sale &a, const Sale &b) { return a.at < b.at; });
    return true;
}

// ---- Figures -------------------------------------------------------------------------------

namespace {

// ONLINE tests where the order came from, while the other named views test its type, so the views
// overlap: an online delivery appears under both ONLINE and DELIVERY. An unknown view matches
// nothing and yields zero figures, not an error.
bool dashboardMatchesView(const QString &orderView, const QString &orderType, const QString &source)
{
    if (orderView.isEmpty() || orderView == u"ALL")
        return true;
    if (orderView == u"ONLINE")
        return source == u"ONLINE";
    if (orderView == u"DELIVERY")
        return orderType == u"DELIVERY";
    if (orderView == u"TAKEAWAY")
        return orderType == u"PICKUP" || orderType == u"TAKEAWAY";
    if (orderView == u"DINE_IN")
        return orderType == u"DINE_IN";
    return false;
}

// Percent change of `now` against `before`, one decimal; 0 when there is nothing to compare.
double dashboardDelta(double now, double before)
{
    // There is nothing to divide by here, so any positive value reads as 100 percent growth and 0
    // as no change.
    if (before <= 0)
        return now > 0 ? 100.0 : 0.0;
    // Scaling by 1000 before rounding and by 10 after it keeps one decimal: 2 against 3 is
    // -0.3333, then -333, then -33.3.
    return std::round((now - before) / before * 1000.0) / 10.0;
}

} // namespace

// Joins the generated history with finished live orders for one branch and view. No date is tested
// and cancelled sales are included, so callers filter for both. Live orders follow the history, so
// the joined list is not sorted by time.
QList<DemoBackend::Sale> DemoBackend::dashboardSales(const QString &branchId, const QString &orderView) const
{
    QList<Sale> sales;
    for (const Sale &sale : m_salesHistory) {
        if (sale.branchId == branchId && dashboardMatchesView(orderView, sale.orderType, sale.source))
            sales.append(sale);
    }
    // Orders delivered or cancelled during the run count from the moment they did.
    for (const bj::object &order : m_orders) {
        const QString status = textOf(order, "status");
        // An order still open, or one that was REJECTED, adds nothing to the dashboard.
        if (textOf(order, "branchId") != branchId || (status != u"DELIVERED" && status != u"CANCELLED"))
            continue;
        const QString type = textOf(order, "orderType");
        // The source is worked out from the type: a dine-in order counts as WALK_IN and any other
        // type as ONLINE.
        const QString source = type == u"DINE_IN" ? QStringLiteral("WALK_IN") : QStringLiteral("ONLINE");
        if (!dashboardMatchesView(orderView, type, source))
            continue;
        Sale sale;
        sale.branchId = branchId;
        sale.orderType = type;
        sale.source = source;
        sale.at = parseIso(textOf(order, "updatedAt"));
        sale.cancelled = status == u"CANCELLED";
        if (const bj::value *items = order.if_contains("items"); items && items->is_array()) {
            for (const bj::value &value : items->get_array()) {
                if (!value.is_object())
                    continue;
                const QString title = textOf(value.get_object(), "title");
                const qint64 quantity = integerOf(value.get_object(), "quantity", 1);
                const qint64 price = integerOf(value.get_object(), "unitPrice") * 100;
                // A dish that was not on the seed's menu is reported under "Other". The sale's
                // total is summed from these lines, not taken from the order's own "total", so it
                // matches the per-category and per-dish revenue.
                sale.lines.append({title, m_itemCategories.value(title, QStringLiteral("Other")), quantity, price});
                sale.totalMinor += quantity * price;
            }
        }
        sales.append(sale);
    }
    return sales;
}

LoopbackHttpServer::Reply DemoBackend::dashboardSummary(const StaffAccount &account, const Query &query) const
{
    const QString branchId = query.value(QStringLiteral("branchId"));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You cannot see this branch."));
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(m_timeZone);
    const QDate today = now.date();
    // Yesterday up to the same time of day, so a morning is not compared with a full day.
    const QDateTime yesterdaySameTime = now.addDays(-1);
    qint64 revenue = 0, revenueBefore = 0, orders = 0, ordersBefore = 0, cancelled = 0, cancelledBefore = 0;
    qint64 ratingSum = 0, ratings = 0;
    for (const Sale &sale : dashboardSales(branchId, query.value(QStringLiteral("orderView")))) {
        const QDateTime at = sale.at.toTimeZone(m_timeZone);
        if (at.date() == today) {
            // A cancelled sale still counts as an order, so ordersToday includes cancelledToday
            // while the revenue leaves it out.
            ++orders;
            if (sale.cancelled)
                ++cancelled;
            else
                revenue += sale.totalMinor;
            if (sale.rating > 0) {
                ratingSum += sale.rating;
                ++ratings;
            }
        } else if (at.date() == today.addDays(-1) && at <= yesterdaySameTime) {
            ++ordersBefore;
            if (sale.cancelled)
                ++cancelledBefore;
            else
                revenueBefore += sale.totalMinor;
        }
    }
    bj::object answer;
    answer["branchId"] = js(branchId);
    answer["revenueTodayMinor"] = revenue;
    answer["ordersToday"] = orders;
    answer["cancelledToday"] = cancelled;
    // Rounds to two decimals: ratings of 5, 4 and 4 sum to 13, and 13 / 3 gives 4.33. With no
    // rated sale today the answer is 0, which avoids dividing by zero.
    answer["satisfactionAvg"] = ratings > 0 ? std::round(double(ratingSum) / double(ratings) * 100.0) / 100.0 : 0.0;
    answer["revenueDeltaPct"] = dashboardDelta(double(revenue), double(revenueBefore));
    answer["ordersDeltaPct"] = dashboardDelta(double(orders), double(ordersBefore));
    answer["cancelledDeltaPct"] = dashboardDelta(double(cancelled), double(cancelledBefore));
    answer["currency"] = "PKR";
    return jsonReply(200, answer);
}

// The shape of the rows depends on the period: TODAY gives one row per hour, anything else one row
// per date. A period other than TODAY or WEEK is treated as the current month.
LoopbackHttpServer::Reply DemoBackend::revenueHeatmap(const StaffAccount &account, const Query &query) const
{
    const QString branchId = query.value(QStringLiteral("branchId"));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You cannot see this branch."));
    const QString period = query.value(QStringLiteral("period"), QStringLiteral("TODAY")).toUpper();
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(m_timeZone).date();
    const QList<Sale> sales = dashboardSales(branchId, query.value(QStringLiteral("orderView")));
    bj::array rows;
    if (period == u"TODAY") {
        // All 24 hours start at 0 and are sent, so quiet hours and hours still to come appear as
        // empty rows.
        qint64 hours[24] = {};
        for (const Sale &sale : sales) {
            const QDateTime at = sale.at.toTimeZone(m_timeZone);
            if (!sale.cancelled && at.date() == today)
                hours[at.time().hour()] += sale.totalMinor;
        }
        for (int h = 0; h < 24; ++h) {
            bj::object row;
            row["hour"] = h;
            row["revenueMinor"] = hours[h];
            rows.push_back(std::move(row));
        }
    } else {
        // WEEK starts on Monday: on a Thursday dayOfWeek() is 4, so 1 - 4 goes back three days.
        // This differs from salesByCategory and topSellers, where WEEK means the last seven days.
        const QDate first = period == u"WEEK" ? today.addDays(1 - today.dayOfWeek()) : QDate(today.year(), today.month(), 1);
        // Each date is put in with 0 beforehand, so days without sales keep a row. The keys also
        // act as the date filter below, and QMap hands them back in ascending order.
        QMap<QDate, qint64> byDay;
        for (QDate d = first; d <= today; d = d.addDays(1))
            byDay.insert(d, 0);
        for (const Sale &sale : sales) {
            const QDate day = sale.at.toTimeZone(m_timeZone).date();
            if (!sale.cancelled && byDay.contains(day))
                byDay[day] += sale.totalMinor;
        }
        for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
            bj::object row;
            row["date"] = js(it.key().toString(Qt::ISODate));
            row["revenueMinor"] = it.value();
            rows.push_back(std::move(row));
        }
    }
    bj::object answer;
    answer["period"] = js(period);
    answer["data"] = std::move(rows);
    return jsonReply(200, answer);
}

namespace {

// The days a card's period covers, ending today: today, the last 7 or the last 30.
int dashboardPeriodDays(const QString &period)
{
    if (period == u"WEEK")
        return 7;
    if (period == u"MONTH")
        return 30;
    return 1;
}

} // namespace

LoopbackHttpServer::Reply DemoBackend::salesByCategory(const StaffAccount &account, const Query &query) const
{
    const QString branchId = query.value(QStringLiteral("branchId"));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You cannot see this branch."));
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(m_timeZone).date();
    // The count includes today, so WEEK goes back 1 - 7 = -6 days and covers seven dates. An
    // unknown period covers today alone.
    const QDate first = today.addDays(1 - dashboardPeriodDays(query.value(QStringLiteral("period")).toUpper()));
    QMap<QString, QPair<qint64, qint64>> byCategory; // revenue, units
    for (const Sale &sale : dashboardSales(branchId, query.value(QStringLiteral("orderView")))) {
        const QDate day = sale.at.toTimeZone(m_timeZone).date();
        if (sale.cancelled || day < first || day > today)
            continue;
        // Revenue is added line by line, because one sale can hold dishes of several categories.
        for (const SaleLine &line : sale.lines) {
            auto &entry = byCategory[line.category];
            entry.first += line.quantity * line.unitPriceMinor;
            entry.second += line.quantity;
        }
    }
    bj::array rows;
    for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it) {
        bj::object row;
        row["categoryName"] = js(it.key());
        row["revenueMinor"] = it.value().first;
        row["units"] = it.value().second;
        rows.push_back(std::move(row));
    }
    bj::object answer;
    answer["data"] = std::move(rows);
    return jsonReply(200, answer);
}

// Ranks dishes by units sold in the period and compares each with the equally long period just
// before it. Both windows are tallied in one pass over the sales.
LoopbackHttpServer::Reply DemoBackend::topSellers(const StaffAccount &account, const Query &query) const
{
    const QString branchId = query.value(QStringLiteral("branchId"));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You cannot see this branch."));
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(m_timeZone).date();
    const int days = dashboardPeriodDays(query.value(QStringLiteral("period")).toUpper());
    const QDate first = today.addDays(1 - days);
    // For WEEK on the 30th, first is the 24th and previousFirst the 17th, so the 17th to the 23rd
    // are compared with the 24th to the 30th, with no gap or shared day.
    const QDate previousFirst = first.addDays(-days);
    struct Tally {
        qint64 units = 0;
        qint64 revenue = 0;
        qint64 unitsBefore = 0;
    };
    QMap<QString, Tally> byItem;
    for (const Sale &sale : dashboardSales(branchId, query.value(QStringLiteral("orderView")))) {
        const QDate day = sale.at.toTimeZone(m_timeZone).date();
        if (sale.cancelled || day < previousFirst || day > today)
            continue;
        for (const SaleLine &line : sale.lines) {
            Tally &tally = byItem[line.title];
            if (day >= first) {
                tally.units += line.quantity;
                tally.revenue += line.quantity * line.unitPriceMinor;
            } else {
                tally.unitsBefore += line.quantity;
            }
        }
    }
    QList<QPair<QString, Tally>> ranked;
    for (auto it = byItem.cbegin(); it != byItem.cend(); ++it) {
        // A dish sold just in the earlier window is dropped here, since it has no units to rank.
        if (it.value().units > 0)
            ranked.append({it.key(), it.value()});
    }
    // More units come first, then more revenue. A full tie stays in title order, because QMap
    // supplied the dishes sorted and the sort is stable.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.second.units != b.second.units ? a.second.units > b.second.units : a.second.revenue > b.second.revenue;
    });
    bj::array rows;
    for (qsizetype i = 0; i < std::min<qsizetype>(10, ranked.size()); ++i) {
        const Tally &tally = ranked[i].second;
        bj::object row;
        row["itemName"] = js(ranked[i].first);
        row["units"] = tally.units;
        row["revenueMinor"] = tally.revenue;
        row["unitsDeltaPct"] = dashboardDelta(double(tally.units), double(tally.unitsBefore));
        rows.push_back(std::move(row));
    }
    bj::object answer;
    answer["data"] = std::move(rows);
    return jsonReply(200, answer);
}
