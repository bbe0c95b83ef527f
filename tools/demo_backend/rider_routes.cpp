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
// A rider's day follows the orders the seed gave them: every order a rider took out in the last
// two days is a trip from its dispatch to its delivery, trips less than three hours apart share a
// shift that starts 20 minutes before the first dispatch and ends 25 minutes after the last
// delivery, and a confirmed return follows 12 minutes after a delivery that left the rider empty.
// A rider without such orders rode a shift from 10:00 to 13:10 UTC today and yesterday without
// carrying anything. The trail has a point every 30 to 60 s while on shift, one gap of six
// minutes in each shift and one row recorded as evidence of an action only.

namespace {

struct RouteDemoTrip {
    QString orderId;
    QString orderNumber;
    QString assignmentId;
    QDateTime dispatchedAt;
    QDateTime deliveredAt; // invalid: still on its way
};

struct RouteDemoShift {
    QDateTime start;
    QDateTime end;
    QList<RouteDemoTrip> trips;
};

// Where the rider is `minute` minutes into the shift: loops of about 2 km around the branch.
QPair<double, double> routeDemoPosition(double lat, double lng, double minute)
{
    const double angle = minute / 40.0 * 2 * M_PI;
    const double radius = 0.012 * std::sin(minute / 80.0 * M_PI + 0.3);
    return {lat + radius * std::sin(angle), lng + radius * std::cos(angle) * 1.15};
}

} // namespace

QList<bj::object> DemoBackend::riderDemoDays(const bj::object &rider, bool activity) const
{
    QList<bj::object> out;
    const bj::value *ids = rider.if_contains("branchIds");
    const QString homeBranch = ids && ids->is_array() && !ids->get_array().empty() ? textOf(&ids->get_array().front()) : QString();
    const QString riderId = textOf(rider, "id");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime earliest(now.date().addDays(-1), QTime(0, 0), Qt::UTC);

    // The rider's trips, from the assignment events of the seeded orders.
    QList<RouteDemoTrip> trips;
    QString branchId = homeBranch;
    for (const bj::object &order : m_orders) {
        const QString orderId = textOf(order, "id");
        RouteDemoTrip trip;
        for (const bj::object &event : m_assignmentHistory.value(orderId)) {
            if (textOf(event, "riderId") != riderId)
                continue;
            const QString status = textOf(event, "newStatus");
            if (status == u"DISPATCHED") {
                trip.dispatchedAt = parseIso(textOf(event, "createdAt"));
                trip.assignmentId = textOf(event, "assignmentId");
            } else if (status == u"DELIVERED") {
                trip.deliveredAt = parseIso(textOf(event, "createdAt"));
            }
        }
        if (!trip.dispatchedAt.isValid() || trip.dispatchedAt < earliest || trip.dispatchedAt > now)
            continue;
        trip.orderId = orderId;
        trip.orderNumber = textOf(order, "orderNumber");
        branchId = textOf(order, "branchId");
        trips.append(trip);
    }
    std::sort(trips.begin(), trips.end(),
              [](const RouteDemoTrip &a, const RouteDemoTrip &b) { return a.dispatchedAt < b.dispatchedAt; });
    QList<RouteDemoShift> shifts;
    for (const RouteDemoTrip &trip : trips) {
        const QDateTime finished = trip.deliveredAt.isValid() ? trip.deliveredAt : trip.dispatchedAt;
        if (shifts.isEmpty() || shifts.last().end.secsTo(trip.dispatchedAt) > 3 * 3600)
            shifts.append({trip.dispatchedAt.addSecs(-20 * 60), finished.addSecs(25 * 60), {}});
        shifts.last().end = std::max(shifts.last().end, finished.addSecs(25 * 60));
        shifts.last().trips.append(trip);
    }
    if (shifts.isEmpty()) {
        for (int dayBack = 1; dayBack >= 0; --dayBack) {
            const QDateTime ten(now.date().addDays(-dayBack), QTime(10, 0), Qt::UTC);
            shifts.append({ten, ten.addSecs(190 * 60), {}});
        }
    }

    const bj::object *branch = branchById(branchId);
    const double lat = branch ? branch->at("latitude").to_number<double>() : 31.52;
    const double lng = branch ? branch->at("longitude").to_number<double>() : 74.35;
    for (const RouteDemoShift &shift : shifts) {
        if (shift.start > now)
            continue;
        const QString day = shift.start.toString(QStringLiteral("yyyyMMddhhmm"));
        const qint64 length = shift.start.secsTo(shift.end);
        if (!activity) {
            int step = 0;
            for (qint64 second = 0; second <= length; second += 30 + (step * 17) % 31, ++step) {
                if (second > length / 2 && second < length / 2 + 360)
                    continue; // the phone lost its fix for six minutes
                const QDateTime at = shift.start.addSecs(second);
                if (at > now)
                    break;
                const auto [pLat, pLng] = routeDemoPosition(lat, lng, second / 60.0);
                bj::object row;
                row["id"] = js(QStringLiteral("trail-%1-%2-%3").arg(riderId.right(4), day).arg(step));
                row["latitude"] = pLat;
                row["longitude"] = pLng;
                row["accuracyMeters"] = 8 + step % 12;
                row["capturedAt"] = js(isoUtc(at));
                if (step == 12) {
                    row["source"] = js(QStringLiteral("ACTION_EVIDENCE"));
                    row["evidenceOnly"] = true;
                } else {
                    row["source"] = js(QStringLiteral("GPS"));
                }
                out.append(row);
            }
            continue;
        }

        struct Happening {
            QDateTime at;
            QString type;
            const RouteDemoTrip *trip;
        };
        QList<Happening> happenings{{shift.start, QStringLiteral("SHIFT_STARTED"), nullptr}};
        for (const RouteDemoTrip &trip : shift.trips) {
            happenings.append({trip.dispatchedAt, QStringLiteral("ORDER_DISPATCHED"), &trip});
            if (trip.deliveredAt.isValid())
                happenings.append({trip.deliveredAt, QStringLiteral("ORDER_DELIVERED"), &trip});
        }
        // A return once the rider carries nothing, before the next dispatch.
        for (const RouteDemoTrip &trip : shift.trips) {
            if (!trip.deliveredAt.isValid())
                continue;
            const QDateTime back = trip.deliveredAt.addSecs(12 * 60);
            const bool carrying = std::any_of(shift.trips.begin(), shift.trips.end(), [&](const RouteDemoTrip &other) {
                return other.dispatchedAt <= back && (!other.deliveredAt.isValid() || other.deliveredAt > trip.deliveredAt);
            });
            if (!carrying)
                happenings.append({back, QStringLiteral("RETURNED_TO_RESTAURANT"), nullptr});
        }
        happenings.append({shift.end, QStringLiteral("SHIFT_ENDED"), nullptr});
        std::stable_sort(happenings.begin(), happenings.end(),
                         [](const Happening &a, const Happening &b) { return a.at < b.at; });
        int sequence = 0;
        for (const Happening &happening : happenings) {
            if (happening.at > now)
                break;
            bj::object entry;
            const QString id = QStringLiteral("evt-%1-%2-%3").arg(riderId.right(4), day).arg(sequence++);
            entry["id"] = js(id);
            entry["type"] = js(happening.type);
            entry["riderId"] = js(riderId);
            entry["source"] = js(QStringLiteral("RIDER_APP"));
            entry["correlationId"] = js(QStringLiteral("corr-") + id);
            entry["branchId"] = js(branchId);
            entry["branchName"] = branch ? branch->at("name") : bj::value(js(QStringLiteral("Branch")));
            entry["shiftId"] = js(QStringLiteral("shift-%1-%2").arg(riderId.right(4), day));
            if (happening.trip) {
                entry["orderId"] = js(happening.trip->orderId);
                entry["orderNumber"] = js(happening.trip->orderNumber);
                entry["assignmentId"] = js(happening.trip->assignmentId);
            }
            entry["occurredAt"] = js(isoUtc(happening.at));
            entry["recordedAt"] = js(isoUtc(happening.at.addSecs(2)));
            entry["causalOrder"] = sequence;
            entry["estimated"] = false;
            const auto [pLat, pLng] = routeDemoPosition(lat, lng, shift.start.secsTo(happening.at) / 60.0);
            bj::object location;
            location["latitude"] = pLat;
            location["longitude"] = pLng;
            location["capturedAt"] = js(isoUtc(happening.at));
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
