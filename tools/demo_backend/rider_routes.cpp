#include "demo_backend.h"

#include "demo_json.h"

#include <QtMath>

#include <algorithm>

using namespace demo;

void DemoBackend::addRiderRouteRoutes()
{
    addRoute("GET", {"admin", "deliveries", "riders", "*", "route"}, Access::signedIn,
             [this](const Call &call) { return riderRouteTrail(*call.account, call.path[3], call.query); });
    addRoute("GET", {"admin", "deliveries", "riders", "*", "timeline"}, Access::signedIn,
             [this](const Call &call) { return riderActivity(*call.account, call.path[3], call.query); });
}

// ---- A rider's recorded trail and activity ---------------------------------------------------
//
// Every rider has the same kind of day, today and yesterday, around the first branch they
// serve: shift from 10:00 to 13:10 UTC, two orders carried together from 10:05, delivered at
// 10:40 and 11:05, a confirmed return at 11:25, a third order from 12:00 to 12:30, a return at
// 12:50. The trail has a point every 30 to 60 s, a gap of ten minutes after 11:40 and one row
// recorded as evidence of an action only.

namespace {

struct RouteDemoEvent {
    int minute; // after 10:00
    const char *type;
    int order; // 0: none
};

const RouteDemoEvent kRouteDemoDay[] = {
    {-5, "SHIFT_STARTED", 0},
    {5, "ORDER_DISPATCHED", 1},
    {6, "ORDER_DISPATCHED", 2},
    {40, "ORDER_DELIVERED", 1},
    {65, "ORDER_DELIVERED", 2},
    {85, "RETURNED_TO_RESTAURANT", 0},
    {120, "ORDER_DISPATCHED", 3},
    {150, "ORDER_DELIVERED", 3},
    {170, "RETURNED_TO_RESTAURANT", 0},
    {190, "SHIFT_ENDED", 0},
};

// Where the rider is `minute` minutes after 10:00: loops of about 2 km around the branch.
QPair<double, double> routeDemoPosition(double lat, double lng, double minute)
{
    const double angle = minute / 40.0 * 2 * M_PI;
    const double radius = 0.012 * std::sin(minute / 80.0 * M_PI);
    return {lat + radius * std::sin(angle), lng + radius * std::cos(angle) * 1.15};
}

} // namespace

QList<bj::object> DemoBackend::riderDemoDays(const bj::object &rider, bool activity) const
{
    QList<bj::object> out;
    const bj::value *ids = rider.if_contains("branchIds");
    const QString branchId = ids && ids->is_array() && !ids->get_array().empty() ? textOf(&ids->get_array().front()) : QString();
    const bj::object *branch = branchById(branchId);
    const double lat = branch ? branch->at("latitude").to_number<double>() : 31.52;
    const double lng = branch ? branch->at("longitude").to_number<double>() : 74.35;
    const QString riderId = textOf(rider, "id");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int dayBack = 1; dayBack >= 0; --dayBack) {
        const QDateTime ten(now.date().addDays(-dayBack), QTime(10, 0), Qt::UTC);
        const QString day = ten.toString(QStringLiteral("yyyyMMdd"));
        if (!activity) {
            int step = 0;
            for (int second = 0; second <= 190 * 60; second += 30 + (step * 17) % 31, ++step) {
                if (second > 100 * 60 && second < 110 * 60)
                    continue; // the phone lost its fix for ten minutes
                const QDateTime at = ten.addSecs(second);
                if (at > now)
                    break;
                const auto [pLat, pLng] = routeDemoPosition(lat, lng, second / 60.0);
                bj::object row;
                row["id"] = js(QStringLiteral("trail-%1-%2-%3").arg(riderId.right(4), day).arg(step));
                row["latitude"] = pLat;
                row["longitude"] = pLng;
                row["accuracyMeters"] = 8 + step % 12;
                row["capturedAt"] = js(isoUtc(at));
                if (step == 40) {
                    row["source"] = js(QStringLiteral("ACTION_EVIDENCE"));
                    row["segmentStart"] = true;
                } else {
                    row["source"] = js(QStringLiteral("GPS"));
                }
                out.append(row);
            }
            continue;
        }
        int sequence = 0;
        for (const RouteDemoEvent &event : kRouteDemoDay) {
            const QDateTime at = ten.addSecs(event.minute * 60);
            if (at > now)
                break;
            bj::object entry;
            const QString id = QStringLiteral("evt-%1-%2-%3").arg(riderId.right(4), day).arg(sequence++);
            entry["id"] = js(id);
            entry["type"] = js(QString::fromLatin1(event.type));
            entry["riderId"] = js(riderId);
            entry["source"] = js(QStringLiteral("RIDER_APP"));
            entry["correlationId"] = js(QStringLiteral("corr-") + id);
            entry["branchId"] = js(branchId);
            entry["branchName"] = branch ? branch->at("name") : bj::value(js(QStringLiteral("Branch")));
            entry["shiftId"] = js(QStringLiteral("shift-%1-%2").arg(riderId.right(4), day));
            if (event.order > 0) {
                const QString order = QStringLiteral("demo-order-%1-%2-%3").arg(riderId.right(4), day).arg(event.order);
                entry["orderId"] = js(order);
                entry["orderNumber"] = 7000 + dayBack * 100 + event.order;
                entry["assignmentId"] = js(QStringLiteral("assign-") + order);
            }
            entry["occurredAt"] = js(isoUtc(at));
            entry["recordedAt"] = js(isoUtc(at.addSecs(2)));
            entry["causalOrder"] = sequence;
            entry["estimated"] = false;
            const auto [pLat, pLng] = routeDemoPosition(lat, lng, event.minute);
            bj::object location;
            location["latitude"] = pLat;
            location["longitude"] = pLng;
            location["capturedAt"] = js(isoUtc(at));
            location["accuracyMeters"] = 9;
            location["source"] = js(QStringLiteral("GPS"));
            entry["location"] = std::move(location);
            entry["metadata"] = bj::object();
            out.append(entry);
        }
    }
    return out;
}

LoopbackHttpServer::Reply DemoBackend::riderRouteTrail(const StaffAccount &account, const QString &riderId,
                                                       const Query &query)
{
    const bj::object *rider = riderById(riderId);
    if (!rider || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    const QDateTime from = parseIso(query.value(QStringLiteral("from")));
    const QDateTime to = parseIso(query.value(QStringLiteral("to")));
    if (!from.isValid() || !to.isValid() || !(from < to))
        return message(400, QStringLiteral("from and to must be ISO 8601 times, from before to."));
    bj::array rows;
    for (const bj::object &row : riderDemoDays(*rider, false)) {
        const QDateTime at = parseIso(textOf(row, "capturedAt"));
        if (!(at < from) && at < to)
            rows.push_back(row);
    }
    return jsonReply(200, rows);
}

LoopbackHttpServer::Reply DemoBackend::riderActivity(const StaffAccount &account, const QString &riderId,
                                                     const Query &query)
{
    const bj::object *rider = riderById(riderId);
    if (!rider || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    const QDateTime from = parseIso(query.value(QStringLiteral("from")));
    const QDateTime to = parseIso(query.value(QStringLiteral("to")));
    if (!from.isValid() || !to.isValid() || !(from < to) || from.daysTo(to) > 31)
        return message(400, QStringLiteral("Invalid timeline filters."));
    const QStringList types = query.value(QStringLiteral("types")).split(u',', Qt::SkipEmptyParts);
    const QString branch = query.value(QStringLiteral("branchId"));
    QList<bj::object> items;
    for (const bj::object &entry : riderDemoDays(*rider, true)) {
        const QDateTime at = parseIso(textOf(entry, "occurredAt"));
        if (at < from || !(at < to) || (!types.isEmpty() && !types.contains(textOf(entry, "type")))
            || (!branch.isEmpty() && textOf(entry, "branchId") != branch))
            continue;
        items.append(entry);
    }
    if (query.value(QStringLiteral("sort")) == u"desc")
        std::reverse(items.begin(), items.end());
    const int limit = 50;
    bool ok = false;
    const int offset = std::max(0, query.value(QStringLiteral("cursor")).toInt(&ok));
    bj::array page;
    for (int i = offset; i < items.size() && i < offset + limit; ++i)
        page.push_back(items.at(i));
    bj::object answer;
    answer["items"] = std::move(page);
    const bool more = offset + limit < items.size();
    answer["hasMore"] = more;
    if (more)
        answer["nextCursor"] = js(QString::number(offset + limit));
    return jsonReply(200, answer);
}
