#include "demo_backend.h"

#include "demo_json.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace demo;

void DemoBackend::addAnalyticsRoutes()
{
    for (const char *endpoint : {"summary", "revenue-trend", "breakdown", "heatmap", "items", "categories",
                                 "catalog-trend", "customers", "operations"}) {
        const QString name = QString::fromLatin1(endpoint);
        addRoute("GET", {"admin", "analytics", "advanced", endpoint}, Access::signedIn,
                 [this, name](const Call &call) { return advancedAnalytics(*call.account, call.query, name); });
    }
}

namespace {

double analyticsDemoChange(double now, double before)
{
    if (before <= 0)
        return 0;
    return std::round((now - before) / before * 1000.0) / 10.0;
}

bool analyticsDemoSource(const QString &orderSource, const QString &source)
{
    if (orderSource.isEmpty() || orderSource == u"ALL")
        return true;
    return orderSource == u"CUSTOMER_APP" ? source == u"ONLINE" : source == u"WALK_IN";
}

QString analyticsDemoBucket(const QDate &day, const QString &bucket)
{
    if (bucket == u"WEEK")
        return day.addDays(1 - day.dayOfWeek()).toString(Qt::ISODate);
    if (bucket == u"MONTH")
        return QDate(day.year(), day.month(), 1).toString(Qt::ISODate);
    return day.toString(Qt::ISODate);
}

QString analyticsDemoId(const QString &text)
{
    return QString::number(qHash(text) % 100000000u);
}

} // namespace

LoopbackHttpServer::Reply DemoBackend::advancedAnalytics(const StaffAccount &account, const Query &query,
                                                         const QString &endpoint) const
{
    const QString branchId = query.value(QStringLiteral("branchId"));
    QStringList branches;
    if (branchId.isEmpty()) {
        if (!account.branchIds.isEmpty())
            return message(400, QStringLiteral("Select an assigned branch to view analytics."));
        for (const bj::object &branch : m_branches)
            branches.append(textOf(branch, "id"));
    } else {
        if (!canSeeBranch(account, branchId))
            return message(403, QStringLiteral("You cannot see this branch."));
        branches.append(branchId);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate today = now.toTimeZone(m_timeZone).date();
    QDate from = QDate::fromString(query.value(QStringLiteral("fromDate")), Qt::ISODate);
    QDate to = QDate::fromString(query.value(QStringLiteral("toDate")), Qt::ISODate);
    if (!from.isValid() || !to.isValid()) {
        to = today;
        from = today.addDays(-29);
    }
    if (from > to || from.daysTo(to) > 365)
        return message(400, QStringLiteral("Choose a period of 366 days or fewer."));
    const qint64 days = from.daysTo(to) + 1;
    const QDate previousFrom = from.addDays(-days);
    const QString orderSource = query.value(QStringLiteral("orderSource"));
    const QString categoryId = query.value(QStringLiteral("categoryId"));
    const QString itemId = query.value(QStringLiteral("itemId"));

    QList<Sale> current;
    QList<Sale> previous;
    QHash<const Sale *, QString> branchOf;
    for (const QString &branch : branches) {
        for (const Sale &sale : dashboardSales(branch, query.value(QStringLiteral("orderView")))) {
            if (!analyticsDemoSource(orderSource, sale.source))
                continue;
            const QDate day = sale.at.toTimeZone(m_timeZone).date();
            if (day >= from && day <= to)
                current.append(sale);
            else if (day >= previousFrom && day < from)
                previous.append(sale);
        }
    }
    auto revenueOf = [](const QList<Sale> &sales) {
        qint64 sum = 0;
        for (const Sale &sale : sales)
            sum += sale.cancelled ? 0 : sale.totalMinor;
        return sum;
    };
    auto lineMatches = [&](const SaleLine &line) {
        return (categoryId.isEmpty() || analyticsDemoId(line.category) == categoryId)
            && (itemId.isEmpty() || analyticsDemoId(line.title) == itemId);
    };

    bj::value data;
    if (endpoint == u"summary") {
        const qint64 revenue = revenueOf(current);
        qint64 delivered = 0, cancelled = 0;
        for (const Sale &sale : current)
            (sale.cancelled ? cancelled : delivered) += 1;
        bj::object summary;
        summary["revenueMinor"] = revenue;
        summary["orders"] = qint64(current.size());
        summary["deliveredOrders"] = delivered;
        summary["cancelledOrders"] = cancelled;
        summary["averageOrderValueMinor"] = delivered > 0 ? revenue / delivered : 0;
        summary["revenueChangePct"] = analyticsDemoChange(double(revenue), double(revenueOf(previous)));
        summary["ordersChangePct"] = analyticsDemoChange(double(current.size()), double(previous.size()));
        data = std::move(summary);
    } else if (endpoint == u"revenue-trend" || endpoint == u"catalog-trend") {
        const QString bucket = query.value(QStringLiteral("bucket"), QStringLiteral("DAY"));
        QMap<QString, std::pair<qint64, qint64>> buckets;
        for (QDate d = from; d <= to; d = d.addDays(1))
            buckets.insert(analyticsDemoBucket(d, bucket), {0, 0});
        for (const Sale &sale : current) {
            if (sale.cancelled)
                continue;
            auto &cell = buckets[analyticsDemoBucket(sale.at.toTimeZone(m_timeZone).date(), bucket)];
            if (endpoint == u"revenue-trend") {
                cell.first += sale.totalMinor;
                cell.second += 1;
            } else {
                for (const SaleLine &line : sale.lines) {
                    if (lineMatches(line)) {
                        cell.first += line.quantity * line.unitPriceMinor;
                        cell.second += line.quantity;
                    }
                }
            }
        }
        bj::array rows;
        for (auto it = buckets.cbegin(); it != buckets.cend(); ++it) {
            bj::object row;
            row["bucket"] = js(it.key());
            row["label"] = js(it.key());
            row[endpoint == u"revenue-trend" ? "revenueMinor" : "lineSalesMinor"] = it.value().first;
            row[endpoint == u"revenue-trend" ? "orders" : "units"] = it.value().second;
            rows.push_back(std::move(row));
        }
        data = std::move(rows);
    } else if (endpoint == u"breakdown") {
        const QString dimension = query.value(QStringLiteral("dimension"), QStringLiteral("BRANCH"));
        QMap<QString, std::pair<qint64, qint64>> groups;
        QHash<QString, QString> names;
        for (const bj::object &branch : m_branches)
            names.insert(textOf(branch, "id"), textOf(branch, "name"));
        for (const Sale &sale : current) {
            QString key = dimension == u"ORDER_TYPE" ? sale.orderType
                : dimension == u"ORDER_SOURCE"       ? (sale.source == u"ONLINE" ? QStringLiteral("CUSTOMER_APP")
                                                                                 : QStringLiteral("STAFF_DINE_IN"))
                : dimension == u"STATUS"             ? (sale.cancelled ? QStringLiteral("CANCELLED")
                                                                       : QStringLiteral("DELIVERED"))
                : dimension == u"PAYMENT_METHOD"     ? (sale.source == u"ONLINE" ? QStringLiteral("CASH_ON_DELIVERY")
                                                                                 : QStringLiteral("CASH"))
                                                     : names.value(sale.branchId, sale.branchId);
            auto &cell = groups[key];
            cell.first += sale.cancelled ? 0 : sale.totalMinor;
            cell.second += 1;
        }
        const double total = double(std::max<qint64>(1, revenueOf(current)));
        bj::array rows;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            bj::object row;
            row["key"] = js(it.key());
            row["label"] = js(it.key());
            row["revenueMinor"] = it.value().first;
            row["orders"] = it.value().second;
            row["sharePct"] = std::round(double(it.value().first) / total * 1000.0) / 10.0;
            rows.push_back(std::move(row));
        }
        data = std::move(rows);
    } else if (endpoint == u"heatmap") {
        qint64 cells[7][24][2] = {};
        for (const Sale &sale : current) {
            const QDateTime at = sale.at.toTimeZone(m_timeZone);
            if (sale.cancelled)
                continue;
            cells[at.date().dayOfWeek() - 1][at.time().hour()][0] += sale.totalMinor;
            cells[at.date().dayOfWeek() - 1][at.time().hour()][1] += 1;
        }
        bj::array rows;
        for (int d = 0; d < 7; ++d) {
            for (int h = 0; h < 24; ++h) {
                bj::object row;
                row["dayOfWeek"] = d + 1;
                row["hour"] = h;
                row["revenueMinor"] = cells[d][h][0];
                row["orders"] = cells[d][h][1];
                rows.push_back(std::move(row));
            }
        }
        data = std::move(rows);
    } else if (endpoint == u"items" || endpoint == u"categories") {
        const bool items = endpoint == u"items";
        QMap<QString, std::tuple<QString, QString, qint64, qint64>> totals;
        for (const Sale &sale : current) {
            if (sale.cancelled)
                continue;
            for (const SaleLine &line : sale.lines) {
                if (items && !lineMatches(line))
                    continue;
                auto &cell = totals[items ? line.title : line.category];
                std::get<0>(cell) = line.title;
                std::get<1>(cell) = line.category;
                std::get<2>(cell) += line.quantity;
                std::get<3>(cell) += line.quantity * line.unitPriceMinor;
            }
        }
        bj::array rows;
        for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
            bj::object row;
            if (items) {
                row["itemId"] = js(analyticsDemoId(it.key()));
                row["itemName"] = js(it.key());
            }
            row["categoryId"] = js(analyticsDemoId(std::get<1>(it.value())));
            row["categoryName"] = js(std::get<1>(it.value()));
            row["units"] = std::get<2>(it.value());
            row["lineSalesMinor"] = std::get<3>(it.value());
            rows.push_back(std::move(row));
        }
        if (!items) {
            data = std::move(rows);
        } else {
            const bool bySales = query.value(QStringLiteral("sortBy")) == u"LINE_SALES";
            const bool ascending = query.value(QStringLiteral("direction")) == u"ASC";
            std::stable_sort(rows.begin(), rows.end(), [&](const bj::value &a, const bj::value &b) {
                const char *k = bySales ? "lineSalesMinor" : "units";
                const qint64 x = a.as_object().at(k).as_int64(), y = b.as_object().at(k).as_int64();
                return ascending ? x < y : x > y;
            });
            const qint64 size = std::clamp<qint64>(query.value(QStringLiteral("size"), QStringLiteral("10")).toLongLong(), 1, 100);
            const qint64 page = std::max<qint64>(0, query.value(QStringLiteral("page")).toLongLong());
            bj::array content;
            for (qint64 i = page * size; i < qint64(rows.size()) && i < (page + 1) * size; ++i)
                content.push_back(rows[std::size_t(i)]);
            bj::object list;
            list["content"] = std::move(content);
            list["page"] = page;
            list["size"] = size;
            list["totalElements"] = qint64(rows.size());
            list["totalPages"] = (qint64(rows.size()) + size - 1) / size;
            data = std::move(list);
        }
    } else if (endpoint == u"customers") {
        // Demo sales carry no customer: every fourth checkout is a returning guest.
        const qint64 checkouts = std::count_if(current.begin(), current.end(), [](const Sale &s) { return !s.cancelled; });
        const qint64 customers = checkouts - checkouts / 4;
        bj::object answer;
        answer["customers"] = customers;
        answer["checkoutOrders"] = checkouts;
        answer["repeatCustomersInPeriod"] = checkouts / 4;
        answer["returningCustomerRatePct"] = customers > 0 ? std::round(double(checkouts / 4) / double(customers) * 1000.0) / 10.0 : 0.0;
        answer["averageCheckoutsPerCustomer"] = customers > 0 ? std::round(double(checkouts) / double(customers) * 100.0) / 100.0 : 0.0;
        bj::array frequency;
        const qint64 counts[4] = {customers - checkouts / 4, checkouts / 6, checkouts / 12, checkouts / 40};
        const char *keys[4] = {"ONE", "TWO", "THREE_TO_FIVE", "SIX_PLUS"};
        for (int i = 0; i < 4; ++i)
            frequency.push_back(bj::object{{"key", keys[i]}, {"customers", std::max<qint64>(0, counts[i])}});
        answer["frequency"] = std::move(frequency);
        data = std::move(answer);
    } else {
        qint64 delivered = 0, cancelled = 0, ratingSum = 0, ratings = 0;
        for (const Sale &sale : current) {
            (sale.cancelled ? cancelled : delivered) += 1;
            if (sale.rating > 0) {
                ratingSum += sale.rating;
                ++ratings;
            }
        }
        bj::object answer;
        answer["deliveredOrders"] = delivered;
        answer["cancelledOrders"] = cancelled;
        answer["cancellationRatePct"] = delivered + cancelled > 0 ? std::round(double(cancelled) / double(delivered + cancelled) * 1000.0) / 10.0 : 0.0;
        answer["averageRating"] = ratings > 0 ? std::round(double(ratingSum) / double(ratings) * 100.0) / 100.0 : 0.0;
        answer["ratings"] = ratings;
        data = std::move(answer);
    }

    const QTime midnight(0, 0);
    bj::object meta;
    meta["tenantId"] = js(textOf(m_tenant, "id"));
    meta["fromDate"] = js(from.toString(Qt::ISODate));
    meta["toDate"] = js(to.toString(Qt::ISODate));
    meta["timezone"] = js(QString::fromUtf8(m_timeZone.id()));
    meta["currency"] = "PKR";
    meta["moneyScale"] = 2;
    meta["partialPeriod"] = to >= today;
    meta["generatedAt"] = js(now.toString(Qt::ISODateWithMs));
    meta["previousFromInclusive"] = js(QDateTime(previousFrom, midnight, m_timeZone).toUTC().toString(Qt::ISODateWithMs));
    meta["previousToExclusive"] = js(QDateTime(from, midnight, m_timeZone).toUTC().toString(Qt::ISODateWithMs));
    bj::object answer;
    answer["meta"] = std::move(meta);
    answer["data"] = std::move(data);
    return jsonReply(200, answer);
}
