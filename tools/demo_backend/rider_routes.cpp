/*
 * Serves a rider's trail, activity timeline and day figures, computed afresh for each request. The
 * three handlers check the account and the period, then take rows from riderDemoDays, which turns
 * the assignment history into trips, the trips into shifts and the shifts into points or events.
 * Both forms place the rider with routeDemoPosition, so a point and an event of the same second
 * agree. The day figures take worked time from the events but count orders straight from m_orders.
 * Points and events later than the current time are left out.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QSet>
#include <QtMath>

#include <algorithm>

using namespace demo;

// The rider id is the fourth path segment, the "*", hence call.path[3] in the three handlers.
void DemoBackend::addRiderRouteRoutes()
{
    addRoute("GET", {"admin", "deliveries", "riders", "*", "route"}, Access::signedIn,
             [this](const Call &call) { return riderRouteTrail(*call.account, call.path[3], call.query); });
    addRoute("GET", {"admin", "deliveries", "riders", "*", "timeline"}, Access::signedIn,
             [this](const Call &call) { return riderActivity(*call.account, call.path[3], call.query); });
    addRoute("GET", {"admin", "deliveries", "riders", "*", "stats"}, Access::signedIn,
             [this](const Call &call) { return riderDayStats(*call.account, call.path[3], call.query); });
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

// One order as carried by one rider. Once a trip is in a list its dispatch time is valid and lies
// in the past.
struct RouteDemoTrip {
    QString orderId;
    QString orderNumber;
    QString assignmentId;
    QDateTime dispatchedAt;
    QDateTime deliveredAt; // invalid: still on its way
};

// Trips are in dispatch order; the list is empty for a shift made up for a rider without orders.
struct RouteDemoShift {
    QDateTime start;
    QDateTime end;
    QList<RouteDemoTrip> trips;
};

// Where the rider is `minute` minutes into the shift: loops of about 2 km around the branch.
QPair<double, double> routeDemoPosition(double lat, double lng, double minute)
{
    // One full turn takes 40 minutes while the radius swells and shrinks. At minute 0 the angle is
    // 0 and the radius 0.012 * sin(0.3), about 0.0035 degrees, so the rider starts about 0.0041
    // degrees of longitude east of the branch. The factor 1.15 widens the longitude, whose degrees
    // are shorter than those of latitude away from the equator.
    const double angle = minute / 40.0 * 2 * M_PI;
    const double radius = 0.012 * std::sin(minute / 80.0 * M_PI + 0.3);
    return {lat + radius * std::sin(angle), lng + radius * std::cos(angle) * 1.15};
}

} // namespace

// Gives the trail points, or with `activity` the events, of the rider's shifts, oldest first.
// Shifts do not overlap, so appending them one after another keeps the order in time, which
// riderActivity and riderDayStats depend on. A rider without a branch or orders still gets the
// made-up shifts.
QList<bj::object> DemoBackend::riderDemoDays(const bj::object &rider, bool activity) const
{
    QList<bj::object> out;
    const bj::value *ids = rider.if_contains("branchIds");
    const QString homeBranch = ids && ids->is_array() && !ids->get_array().empty() ? textOf(&ids->get_array().front()) : QString();
    const QString riderId = textOf(rider, "id");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Midnight UTC at the start of yesterday, so the window spans between one and two days,
    // depending on the hour.
    const QDateTime earliest(now.date().addDays(-1), QTime(0, 0), Qt::UTC);

    // The rider's trips, from the assignment events of the seeded orders.
    QList<RouteDemoTrip> trips;
    // Ends up as the branch of the last matching order in m_orders, or stays the home branch if
    // there is none. The one value serves all the shifts below, as the centre of the loops and as
    // the branch of the events.
    QString branchId = homeBranch;
    for (const bj::object &order : m_orders) {
        const QString orderId = textOf(order, "id");
        RouteDemoTrip trip;
        // Events of other riders on the same order are passed over. If this rider has several
        // events of one status, the last one read wins.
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
        // A delivery without this rider's own dispatch makes no trip.
        if (!trip.dispatchedAt.isValid() || trip.dispatchedAt < earliest || trip.dispatchedAt > now)
            continue;
        trip.orderId = orderId;
        trip.orderNumber = textOf(order, "orderNumber");
        branchId = textOf(order, "branchId");
        trips.append(trip);
    }
    // The grouping below compares a trip with the latest shift only, so it needs the trips in
    // dispatch order.
    std::sort(trips.begin(), trips.end(),
              [](const RouteDemoTrip &a, const RouteDemoTrip &b) { return a.dispatchedAt < b.dispatchedAt; });
    QList<RouteDemoShift> shifts;
    for (const RouteDemoTrip &trip : trips) {
        // A trip still under way counts as finished at its dispatch, which lets its shift end 25
        // minutes after that.
        const QDateTime finished = trip.deliveredAt.isValid() ? trip.deliveredAt : trip.dispatchedAt;
        // The gap runs from the shift's end, which already includes the 25 minutes. After a
        // delivery at 10:00 the shift ends at 10:25, so a dispatch at 13:25 still joins it and one
        // at 13:26 opens a new shift.
        if (shifts.isEmpty() || shifts.last().end.secsTo(trip.dispatchedAt) > 3 * 3600)
            shifts.append({trip.dispatchedAt.addSecs(-20 * 60), finished.addSecs(25 * 60), {}});
        // An earlier trip may be delivered after a later one, so the end only ever moves forward.
        shifts.last().end = std::max(shifts.last().end, finished.addSecs(25 * 60));
        shifts.last().trips.append(trip);
    }
    // Yesterday comes first to keep the shifts in time order. Before 10:00 UTC today's shift has
    // not begun and is skipped below.
    if (shifts.isEmpty()) {
        for (int dayBack = 1; dayBack >= 0; --dayBack) {
            const QDateTime ten(now.date().addDays(-dayBack), QTime(10, 0), Qt::UTC);
            shifts.append({ten, ten.addSecs(190 * 60), {}});
        }
    }

    // The branch may be unknown, for instance when the rider has none; fixed coordinates then
    // stand in.
    const bj::object *branch = branchById(branchId);
    const double lat = branch ? branch->at("latitude").to_number<double>() : 31.52;
    const double lng = branch ? branch->at("longitude").to_number<double>() : 74.35;
    for (const RouteDemoShift &shift : shifts) {
        if (shift.start > now)
            continue;
        // Part of the row, event and shift ids. It holds hour and minute as well, so two shifts on
        // one day get different ids, and a repeated request gives the same ids for the same shift.
        const QString day = shift.start.toString(QStringLiteral("yyyyMMddhhmm"));
        const qint64 length = shift.start.secsTo(shift.end);
        if (!activity) {
            int step = 0;
            // The pause varies with the step but not by chance: it is 30, 47, 33 and then 50 s,
            // which puts the first points at 0, 30, 77, 110 and 160 s.
            for (qint64 second = 0; second <= length; second += 30 + (step * 17) % 31, ++step) {
                // Both bounds are exclusive. In a shift of 190 minutes, or 11400 s, points between
                // 5700 and 6060 s are dropped. The step still counts on, so the ids jump across
                // the gap.
                if (second > length / 2 && second < length / 2 + 360)
                    continue; // the phone lost its fix for six minutes
                const QDateTime at = shift.start.addSecs(second);
                // Times only rise within a shift, so the first point in the future ends it.
                if (at > now)
                    break;
                const auto [pLat, pLng] = routeDemoPosition(lat, lng, second / 60.0);
                bj::object row;
                row["id"] = js(QStringLiteral("trail-%1-%2-%3").arg(riderId.right(4), day).arg(step));
                row["latitude"] = pLat;
                row["longitude"] = pLng;
                row["accuracyMeters"] = 8 + step % 12;
                row["capturedAt"] = js(isoUtc(at));
                // Step 12 comes at most 12 minutes after the start. Even in a shift of 45 minutes
                // that is well before the gap, which begins halfway.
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

        // An event before it is written out. `trip` points into the shift's own list, which must
        // not change while the events are in use. The two statuses are filled for STATUS_CHANGED
        // only.
        struct Happening {
            QDateTime at;
            QString type;
            const RouteDemoTrip *trip;
            QString previousStatus = {};
            QString newStatus = {};
        };
        QList<Happening> happenings{{shift.start, QStringLiteral("SHIFT_STARTED"), nullptr}};
        // A status change lies a few seconds after the event that causes it, so that sorting puts
        // it behind that event, where it picks up the correlation id.
        happenings.append({shift.start.addSecs(5), QStringLiteral("STATUS_CHANGED"), nullptr, QStringLiteral("OFFLINE"),
                           QStringLiteral("AVAILABLE")});
        for (const RouteDemoTrip &trip : shift.trips) {
            // Still inside the shift, which starts 20 minutes before its first dispatch.
            happenings.append({trip.dispatchedAt.addSecs(-4 * 60), QStringLiteral("ORDER_ASSIGNED"), &trip});
            happenings.append({trip.dispatchedAt, QStringLiteral("ORDER_DISPATCHED"), &trip});
            happenings.append({trip.dispatchedAt.addSecs(3), QStringLiteral("STATUS_CHANGED"), &trip,
                               QStringLiteral("AVAILABLE"), QStringLiteral("ON_DELIVERY")});
            if (trip.deliveredAt.isValid())
                happenings.append({trip.deliveredAt, QStringLiteral("ORDER_DELIVERED"), &trip});
        }
        // A return once the rider carries nothing, before the next dispatch.
        for (const RouteDemoTrip &trip : shift.trips) {
            if (!trip.deliveredAt.isValid())
                continue;
            const QDateTime back = trip.deliveredAt.addSecs(12 * 60);
            // The rider is still carrying if an order dispatched by the time of return is open or
            // was delivered after this one. With a delivery at 12:00 the return would be at 12:12;
            // an order dispatched at 12:05 and delivered at 12:30 prevents it. The trip does not
            // count against itself, as its delivery is not later than its own.
            const bool carrying = std::any_of(shift.trips.begin(), shift.trips.end(), [&](const RouteDemoTrip &other) {
                return other.dispatchedAt <= back && (!other.deliveredAt.isValid() || other.deliveredAt > trip.deliveredAt);
            });
            if (!carrying) {
                happenings.append({back, QStringLiteral("RETURNED_TO_RESTAURANT"), nullptr});
                happenings.append({back.addSecs(4), QStringLiteral("STATUS_CHANGED"), nullptr,
                                   QStringLiteral("ON_DELIVERY"), QStringLiteral("AVAILABLE")});
            }
        }
        // A recorded location every 25 minutes, and a break in a long shift.
        for (qint64 second = 25 * 60; second < length; second += 25 * 60)
            happenings.append({shift.start.addSecs(second), QStringLiteral("GPS_LOCATION"), nullptr});
        // The break falls a little after the first third: 11400 / 3 + 90 = 3890 s into a shift of
        // 190 minutes.
        if (length > 150 * 60) {
            const QDateTime pause = shift.start.addSecs(length / 3 + 90);
            happenings.append({pause, QStringLiteral("BREAK_STARTED"), nullptr});
        }
        happenings.append({shift.end, QStringLiteral("SHIFT_ENDED"), nullptr});
        happenings.append({shift.end.addSecs(2), QStringLiteral("STATUS_CHANGED"), nullptr, QStringLiteral("AVAILABLE"),
                           QStringLiteral("OFFLINE")});
        // The events were added by kind, not by time. A stable sort keeps events of the same
        // second in the order they were added.
        std::stable_sort(happenings.begin(), happenings.end(),
                         [](const Happening &a, const Happening &b) { return a.at < b.at; });
        // Both counters start again with each shift; the shift's start time in the id keeps ids of
        // different shifts apart.
        int sequence = 0;
        int gpsCount = 0;
        QString lastCorrelation;
        for (const Happening &happening : happenings) {
            if (happening.at > now)
                break;
            bj::object entry;
            const QString id = QStringLiteral("evt-%1-%2-%3").arg(riderId.right(4), day).arg(sequence++);
            const bool statusChange = happening.type == u"STATUS_CHANGED";
            // An action and the status change it causes share one correlation id.
            const QString correlation = statusChange && !lastCorrelation.isEmpty() ? lastCorrelation
                                                                                   : QStringLiteral("corr-") + id;
            // Cleared after a status change, so one id covers an action and at most one change
            // directly behind it. A change with no action before it gets an id of its own.
            lastCorrelation = statusChange ? QString() : correlation;
            entry["id"] = js(id);
            entry["type"] = js(happening.type);
            entry["riderId"] = js(riderId);
            // Holds for starting and ending a shift, breaks, dispatches and deliveries; the other
            // types are set apart below.
            QString source = QStringLiteral("RIDER_APP");
            if (statusChange)
                source = QStringLiteral("SYSTEM");
            else if (happening.type == u"GPS_LOCATION")
                source = QStringLiteral("GPS");
            else if (happening.type == u"RETURNED_TO_RESTAURANT")
                source = QStringLiteral("GPS_DETECTION");
            else if (happening.type == u"ORDER_ASSIGNED")
                source = QStringLiteral("ADMIN_APP");
            entry["source"] = js(source);
            entry["correlationId"] = js(correlation);
            entry["branchId"] = js(branchId);
            entry["branchName"] = branch ? branch->at("name") : bj::value(js(QStringLiteral("Branch")));
            entry["shiftId"] = js(QStringLiteral("shift-%1-%2").arg(riderId.right(4), day));
            if (happening.trip) {
                entry["orderId"] = js(happening.trip->orderId);
                entry["orderNumber"] = js(happening.trip->orderNumber);
                entry["assignmentId"] = js(happening.trip->assignmentId);
            }
            if (statusChange) {
                entry["previousStatus"] = js(happening.previousStatus);
                entry["newStatus"] = js(happening.newStatus);
            }
            entry["occurredAt"] = js(isoUtc(happening.at));
            entry["recordedAt"] = js(isoUtc(happening.at.addSecs(2)));
            // The id used the counter before it was raised, so the first event has an id ending in
            // 0 and a causalOrder of 1.
            entry["causalOrder"] = sequence;
            const bool gps = happening.type == u"GPS_LOCATION";
            // Marks the fourth, eighth and so on of a shift's locations. In a shift of 190 minutes
            // that is just the one at minute 100.
            entry["estimated"] = gps && gpsCount % 4 == 3;
            bj::object metadata;
            if (statusChange) {
                // The new status is tested first. AVAILABLE has two causes, told apart by the
                // previous status: coming from OFFLINE it is the start of the shift, otherwise the
                // return.
                metadata["cause"] = js(happening.newStatus == u"ON_DELIVERY"        ? QStringLiteral("ORDER_DISPATCHED")
                                           : happening.newStatus == u"OFFLINE"      ? QStringLiteral("SHIFT_ENDED")
                                           : happening.previousStatus == u"OFFLINE" ? QStringLiteral("SHIFT_STARTED")
                                                                                    : QStringLiteral("RIDER_EMPTY"));
            }
            // Orders whose number ends in 2 are shown as reassigned, so the timeline has both
            // kinds of assignment.
            if (happening.type == u"ORDER_ASSIGNED" && happening.trip && happening.trip->orderNumber.endsWith(u'2'))
                metadata["assignmentType"] = "REASSIGN";
            // Status changes and breaks carry no location of their own.
            const bool located = !statusChange && happening.type != u"BREAK_STARTED";
            if (located) {
                // Minutes count from the shift's start, as in the trail.
                const auto [pLat, pLng] = routeDemoPosition(lat, lng, shift.start.secsTo(happening.at) / 60.0);
                bj::object location;
                location["latitude"] = pLat;
                location["longitude"] = pLng;
                QDateTime captured = happening.at;
                QString locationSource = QStringLiteral("GPS");
                if (happening.type == u"SHIFT_STARTED") {
                    locationSource = QStringLiteral("SHIFT_REQUEST");
                } else if (happening.type == u"ORDER_DISPATCHED" || happening.type == u"ORDER_DELIVERED") {
                    locationSource = QStringLiteral("ACTION_GPS");
                } else if (happening.type == u"ORDER_ASSIGNED" || happening.type == u"SHIFT_ENDED") {
                    // The last fix the phone had when the action was taken.
                    locationSource = QStringLiteral("RIDER_GPS");
                    captured = happening.at.addSecs(-40);
                    metadata["locationAgeSeconds"] = 40.5;
                    metadata["actionLocationRejectedReason"] = "LOW_ACCURACY";
                }
                location["capturedAt"] = js(isoUtc(captured));
                // A position sent with the shift request has no accuracy; the others get 6 to 14
                // m.
                if (locationSource != u"SHIFT_REQUEST")
                    location["accuracyMeters"] = 6 + sequence % 9;
                location["source"] = js(locationSource);
                entry["location"] = std::move(location);
                // Hits the third location of a shift, then every fifth after it.
                if (gps && gpsCount % 5 == 2)
                    metadata["evidenceOnly"] = true;
            } else if (happening.type == u"BREAK_STARTED") {
                metadata["locationUnavailableReason"] = "STALE";
            }
            // Raised after both tests above, so they see a count that starts at 0.
            if (gps)
                ++gpsCount;
            entry["metadata"] = std::move(metadata);
            out.append(entry);
        }
    }
    return out;
}

// An unknown rider and one the account may not see get the same 404, so the answer does not tell
// them apart.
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
        // `from` is included and `to` is not, so two periods that meet do not both return the
        // point on the border.
        if (!(at < from) && at < to)
            rows.push_back(row);
    }
    return jsonReply(200, rows);
}

// Filters first, then sets the direction, then cuts the page. The cursor is an offset into the
// filtered and ordered list, so a follow-up request has to repeat the same filters and sort.
LoopbackHttpServer::Reply DemoBackend::riderActivity(const StaffAccount &account, const QString &riderId,
                                                     const Query &query)
{
    const bj::object *rider = riderById(riderId);
    if (!rider || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    const QDateTime from = parseIso(query.value(QStringLiteral("from")));
    const QDateTime to = parseIso(query.value(QStringLiteral("to")));
    // daysTo compares calendar dates, not hours: a difference of 31 dates passes and 32 is
    // refused.
    if (!from.isValid() || !to.isValid() || !(from < to) || from.daysTo(to) > 31)
        return message(400, QStringLiteral("Invalid timeline filters."));
    // No types, or an empty branchId, means no filter. Types must match exactly, since blanks
    // around the commas are not trimmed.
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
    // Any other value, or none, leaves the oldest first.
    if (query.value(QStringLiteral("sort")) == u"desc")
        std::reverse(items.begin(), items.end());
    const int limit = 50;
    bool ok = false;
    // A missing or non-numeric cursor converts to 0 and a negative one is raised to 0, so both
    // give the first page.
    const int offset = std::max(0, query.value(QStringLiteral("cursor")).toInt(&ok));
    bj::array page;
    for (int i = offset; i < items.size() && i < offset + limit; ++i)
        page.push_back(items.at(i));
    bj::object answer;
    answer["items"] = std::move(page);
    // With 120 items and cursor 50 the page holds items 50 to 99 and the next cursor is 100. From
    // there 150 is not below 120, so hasMore is false and no cursor is sent.
    const bool more = offset + limit < items.size();
    answer["hasMore"] = more;
    if (more)
        answer["nextCursor"] = js(QString::number(offset + limit));
    return jsonReply(200, answer);
}

// The figures of one rider's day: shift sessions from the rider's activity, and the orders the
// rider finished or lost in the period with a distance, a customer's rating and note on some,
// and the cash of each cash order, pending until a settlement names it.
LoopbackHttpServer::Reply DemoBackend::riderDayStats(const StaffAccount &account, const QString &riderId,
                                                     const Query &query)
{
    // Refused before the lookup, so a rider cannot read even their own figures here.
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Riders cannot manage deliveries."));
    const bj::object *rider = riderById(riderId);
    if (!rider || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    const QString range = query.value(QStringLiteral("range"), QStringLiteral("TODAY")).trimmed();
    QDateTime from = parseIso(query.value(QStringLiteral("from")));
    QDateTime to = parseIso(query.value(QStringLiteral("to")));
    // Two valid times take precedence over the range. If one is missing or invalid the other is
    // dropped too, and the range must name a day.
    if (!from.isValid() || !to.isValid()) {
        const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(m_timeZone).date();
        const QDate day = range == u"YESTERDAY" ? today.addDays(-1) : today;
        if (range != u"TODAY" && range != u"YESTERDAY")
            return message(400, QStringLiteral("from and to are required for this range."));
        from = QDateTime(day, QTime(0, 0), m_timeZone);
        // Midnight of the next date rather than 24 hours later, so a day on which the clocks
        // change keeps its true length.
        to = QDateTime(day.addDays(1), QTime(0, 0), m_timeZone);
    }
    if (!(from < to))
        return message(400, QStringLiteral("from must be before to."));
    // Checked even when both times were given. ALL gets this far only with explicit times, as the
    // block above refuses it without them.
    if (range != u"TODAY" && range != u"YESTERDAY" && range != u"ALL")
        return message(400, QStringLiteral("Unknown range."));
    const QString branchFilter = query.value(QStringLiteral("branchId")).trimmed();
    const auto inside = [&](const QDateTime &at) { return at.isValid() && !(at < from) && at < to; };

    QSet<QString> settledOrders;
    for (const bj::object &settlement : m_cashSettlements) {
        for (const bj::value &id : settlement.at("orderIds").get_array())
            settledOrders.insert(textOf(&id));
    }
    // The empty entries stand for orders without a note.
    static const QStringList notes{QStringLiteral("Quick and polite"), QString(), QStringLiteral("Food arrived warm"),
                                   QString(), QStringLiteral("Called ahead, easy to find")};
    qint64 delivered = 0;
    qint64 cancelled = 0;
    qint64 pending = 0;
    qint64 settled = 0;
    double distance = 0;
    double ratingSum = 0;
    int ratings = 0;
    int feedback = 0;
    bj::array orders;
    for (const bj::object &order : m_orders) {
        const QString orderId = textOf(order, "id");
        if (!branchFilter.isEmpty() && textOf(order, "branchId") != branchFilter)
            continue;
        // The latest assignment decides whose order it is, so one that passed to another rider
        // counts for that rider.
        const bj::object *last = lastAssignment(orderId);
        if (!last || textOf(*last, "riderId") != riderId)
            continue;
        const QString status = textOf(order, "status");
        const bool done = textOf(*last, "newStatus") == u"DELIVERED";
        const bool lost = status == u"CANCELLED";
        // The time of the last assignment event decides the period, for cancelled orders too, not
        // the time the order was placed.
        if ((!done && !lost) || !inside(parseIso(textOf(*last, "createdAt"))))
            continue;
        // Distance, stars and note are derived from the id, so they stay the same from request to
        // request. A seed of 7 gives 1.5 + 0.7 = 2.2 km, 4 + 1 = 5 stars and the note at index 2.
        const uint seed = qHash(orderId);
        bj::object row;
        row["orderId"] = js(orderId);
        row["orderNumber"] = js(textOf(order, "orderNumber"));
        row["status"] = js(lost ? QStringLiteral("CANCELLED") : QStringLiteral("DELIVERED"));
        const double km = lost ? 0.0 : 1.5 + (seed % 55) / 10.0;
        row["distanceKm"] = km;
        distance += km;
        // 0 means not rated, and such orders stay out of the average.
        const int stars = !lost && seed % 3 != 0 ? int(4 + seed % 2) : 0;
        row["riderRating"] = stars;
        if (stars > 0) {
            ratingSum += stars;
            ++ratings;
        }
        const QString note = lost ? QString() : notes.at(int(seed % notes.size()));
        row["riderFeedback"] = note.isEmpty() ? bj::value(nullptr) : bj::value(js(note));
        if (!note.isEmpty())
            ++feedback;
        // The total is in whole units and is turned into hundredths: 450 becomes 45000. Cancelled
        // orders and other payment methods have nothing to collect.
        const qint64 cod = !lost && textOf(order, "paymentMethod") == u"CASH" ? integerOf(order, "total") * 100 : 0;
        row["codAmountMinor"] = cod;
        if (cod > 0)
            (settledOrders.contains(orderId) ? settled : pending) += cod;
        if (lost)
            ++cancelled;
        else
            ++delivered;
        orders.push_back(std::move(row));
    }

    bj::array sessions;
    qint64 workedSeconds = 0;
    QDateTime started;
    QString startedBranch;
    // Pairs each start with the end that follows, which works because the events come in time
    // order. A shift that is still running has no end event yet and leaves `started` set after the
    // loop.
    for (const bj::object &entry : riderDemoDays(*rider, true)) {
        const QString type = textOf(entry, "type");
        const QDateTime at = parseIso(textOf(entry, "occurredAt"));
        if (type == u"SHIFT_STARTED") {
            started = at;
            startedBranch = textOf(entry, "branchName");
        } else if (type == u"SHIFT_ENDED" && started.isValid()) {
            // A shift across midnight belongs to both days it touches.
            if (started < to && from < at) {
                bj::object session;
                session["branchName"] = js(startedBranch);
                session["startedAt"] = js(isoUtc(started));
                session["endedAt"] = js(isoUtc(at));
                session["workedSeconds"] = started.secsTo(at);
                workedSeconds += started.secsTo(at);
                sessions.push_back(std::move(session));
            }
            started = QDateTime();
        }
    }
    // A shift still running has no end yet.
    if (started.isValid() && started < to) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        bj::object session;
        session["branchName"] = js(startedBranch);
        session["startedAt"] = js(isoUtc(started));
        session["endedAt"] = nullptr;
        session["workedSeconds"] = started.secsTo(now);
        workedSeconds += started.secsTo(now);
        sessions.push_back(std::move(session));
    }

    bj::object answer;
    answer["riderId"] = js(riderId);
    answer["riderName"] = js(textOf(*rider, "fullName"));
    answer["phone"] = js(textOf(*rider, "phone"));
    // The status riders are listed with: a rider holding an order is out delivering.
    answer["status"] = riderJson(*rider).at("status");
    answer["range"] = js(range);
    answer["from"] = js(isoUtc(from.toUTC()));
    answer["to"] = js(isoUtc(to.toUTC()));
    answer["deliveredOrdersCount"] = delivered;
    answer["cancelledOrdersCount"] = cancelled;
    answer["totalDistanceKm"] = std::round(distance * 10) / 10;
    // 360 s are a tenth of an hour: 11400 / 360 is 31.7, rounds to 32 and gives 3.2 hours.
    answer["workedHours"] = std::round(workedSeconds / 360.0) / 10;
    answer["totalWorkedSeconds"] = workedSeconds;
    // Without ratings the average is 0, which also avoids dividing by zero. Three ratings adding
    // up to 14 give 4.7.
    answer["averageRiderRating"] = ratings > 0 ? std::round(ratingSum / ratings * 10) / 10 : 0.0;
    answer["feedbackCount"] = feedback;
    answer["pendingCodMinor"] = pending;
    answer["settledCodMinor"] = settled;
    answer["shiftSessions"] = std::move(sessions);
    answer["orders"] = std::move(orders);
    return jsonReply(200, answer);
}
