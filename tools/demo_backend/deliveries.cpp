/*
 * Runs the demo's delivery desk: the order queue, rider statistics, the cash riders hold and hand
 * in, and a live map. The handlers join orders in m_orders with riders and with
 * m_assignmentHistory, where the last entry for an order tells who carried it and how that ended.
 * Cash is a ledger: m_cashSettlements records which part of each order was paid, and what is still
 * pending is worked out as the order total less those parts. Of the routes here, settleCash alone
 * changes data, by appending one settlement, and the next reading of the balances takes it in.
 * Each handler refuses riders first, then checks the branch.
 */
#include "demo_backend.h"

#include "demo_json.h"
#include "paging.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace demo;

void DemoBackend::addDeliveryRoutes()
{
    addRoute("GET", {"admin", "deliveries", "queue"}, Access::signedIn,
             [this](const Call &call) { return deliveryQueue(*call.account, call.query); });
    addRoute("GET", {"admin", "deliveries", "riders", "stats"}, Access::signedIn,
             [this](const Call &call) { return riderStatsList(*call.account, call.query); });
    addRoute("GET", {"admin", "deliveries", "cash-collections"}, Access::signedIn,
             [this](const Call &call) { return cashCollections(*call.account, call.query); });
    // The "*" segment is the rider's id; it is the fourth part of the path, hence call.path[3].
    addRoute("POST", {"admin", "deliveries", "cash-collections", "*", "settle"}, Access::signedIn,
             [this](const Call &call) { return settleCash(*call.account, call.path[3], call.request); });
    addRoute("GET", {"admin", "deliveries", "map", "live"}, Access::signedIn,
             [this](const Call &call) { return liveRiderMap(*call.account, call.query); });
}

// ---- Seed ----------------------------------------------------------------------------------

bool DemoBackend::readDeliverySeed(const bj::value &seed, QString *)
{
    // A single moment is used for the whole seed, so ages given as "minutesAgo" stay consistent
    // between orders, settlements and positions.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bj::object &root = seed.get_object();
    // Weeks of finished deliveries, so every period of the queue and of the cash has rows.
    if (const bj::value *history = root.if_contains("history"); history && history->is_array()) {
        for (const bj::value &value : history->get_array()) {
            // History has to be loaded before the settlements below, which find their orders by
            // number in m_orders.
            if (value.is_object())
                addSeedOrder(value.get_object(), now);
        }
        sortOrdersNewestFirst();
    }

    m_cashSettlements.clear();
    if (const bj::value *settlements = root.if_contains("settlements"); settlements && settlements->is_array()) {
        for (const bj::value &value : settlements->get_array()) {
            if (!value.is_object())
                continue;
            const bj::object &entry = value.get_object();
            // Seeded receipts paid their orders in full.
            bj::array allocations;
            // The amount is summed from the allocations, not read from the seed, so a receipt
            // always equals the parts it is made of.
            qint64 amount = 0;
            if (const bj::value *numbers = entry.if_contains("orderNumbers"); numbers && numbers->is_array()) {
                for (const bj::value &number : numbers->get_array()) {
                    for (const bj::object &order : std::as_const(m_orders)) {
                        // A number that matches no order is passed over, leaving the receipt
                        // smaller by that order.
                        if (textOf(order, "orderNumber") != textOf(&number))
                            continue;
                        bj::object allocation;
                        allocation["orderId"] = js(textOf(order, "id"));
                        allocation["amountMinor"] = integerOf(order, "total") * 100;
                        amount += integerOf(order, "total") * 100;
                        allocations.push_back(std::move(allocation));
                    }
                }
            }
            bj::object settlement;
            settlement["settlementId"] = js(textOf(entry, "settlementId"));
            settlement["riderId"] = js(textOf(entry, "riderId"));
            settlement["branchId"] = js(textOf(entry, "branchId"));
            // Every seeded order is paid in full: all of them count as settled.
            bj::array paidIds;
            // The ids are copied out before allocations is moved into the settlement below; after
            // the move there would be nothing left to read.
            for (const bj::value &allocation : allocations)
                paidIds.push_back(allocation.as_object().at("orderId"));
            settlement["orderIds"] = std::move(paidIds);
            settlement["allocations"] = std::move(allocations);
            settlement["amountMinor"] = amount;
            // The seed gives ages instead of dates, so the receipts stay recent whenever the demo
            // starts: 90 minutes ago becomes now minus 5400 seconds.
            settlement["settledAt"] = js(isoUtc(now.addSecs(-60 * integerOf(entry, "minutesAgo"))));
            settlement["note"] = js(textOf(entry, "note"));
            m_cashSettlements.append(std::move(settlement));
        }
    }

    m_positions.clear();
    if (const bj::value *positions = root.if_contains("positions"); positions && positions->is_array()) {
        for (const bj::value &value : positions->get_array()) {
            if (!value.is_object())
                continue;
            bj::object position = value.get_object();
            // The relative age is replaced by a fixed time and then erased. Positions are kept by
            // rider id, so a second entry for the same rider replaces the first.
            position["capturedAt"] = js(isoUtc(now.addSecs(-60 * integerOf(position, "minutesAgo"))));
            position.erase("minutesAgo");
            m_positions.insert(textOf(position, "riderId"), std::move(position));
        }
    }
    return true;
}

// ---- Shared readings -----------------------------------------------------------------------

namespace {

// Two spellings of the type count as a delivery; the queue leaves out orders of any other type.
bool deliveriesIsDeliveryOrder(const bj::object &order)
{
    const QString type = textOf(order, "orderType");
    return type == u"DELIVERY" || type == u"HOME_DELIVERY";
}

// A rider without a "branchIds" array serves no branch, so a branch filter leaves that rider out.
bool deliveriesServesBranch(const bj::object &rider, const QString &branchId)
{
    const bj::value *ids = rider.if_contains("branchIds");
    if (!ids || !ids->is_array())
        return false;
    const bj::array &list = ids->get_array();
    return std::any_of(list.begin(), list.end(), [&branchId](const bj::value &id) { return textOf(&id) == branchId; });
}

// [start, end) of a named period on the tenant's calendar; none for "ALL", false for an
// unknown name.
bool deliveriesPeriod(const QString &range, const QTimeZone &zone, std::optional<std::pair<QDateTime, QDateTime>> *period)
{
    // "Today" is taken in the tenant's zone, since the UTC date can differ from it for several
    // hours a day.
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
    // Each bound is built as a local midnight instead of by adding 24 hours, so a day on which the
    // clocks change keeps its true limits. The week begins on Monday and ends with today: on a
    // Wednesday 1 - 3 goes back two days, and the end is the start of Thursday.
    const auto midnight = [&zone](QDate date) { return QDateTime(date, QTime(0, 0), zone); };
    if (range == u"ALL")
        period->reset();
    else if (range == u"TODAY")
        *period = std::pair(midnight(today), midnight(today.addDays(1)));
    else if (range == u"YESTERDAY")
        *period = std::pair(midnight(today.addDays(-1)), midnight(today));
    else if (range == u"THIS_WEEK")
        *period = std::pair(midnight(today.addDays(1 - today.dayOfWeek())), midnight(today.addDays(1)));
    else if (range == u"THIS_MONTH")
        *period = std::pair(midnight(QDate(today.year(), today.month(), 1)), midnight(today.addDays(1)));
    else
        return false;
    return true;
}

bool deliveriesWithin(const std::optional<std::pair<QDateTime, QDateTime>> &period, const QString &time)
{
    // With no period everything passes, even a time that can't be parsed. With one, an unreadable
    // time fails, and a delivery at exactly midnight belongs to the day that begins.
    if (!period)
        return true;
    const QDateTime at = parseIso(time);
    return at.isValid() && at >= period->first && at < period->second;
}

// The order total in minor units: the demo's orders keep whole rupees.
qint64 deliveriesTotalMinor(const bj::object &order)
{
    return integerOf(order, "total") * 100;
}

} // namespace

// Gives the newest entry of the order's history whatever its status, so callers must look at
// "newStatus" before treating the rider as still responsible. Null means the order has no
// assignment history. The pointer leads into m_assignmentHistory and must not be kept across a
// change to it.
const bj::object *DemoBackend::lastAssignment(const QString &orderId) const
{
    const auto history = m_assignmentHistory.constFind(orderId);
    return history == m_assignmentHistory.cend() || history->isEmpty() ? nullptr : &history->constLast();
}

// There are three outcomes. No value means refused, with *refusal filled in for the caller to
// return. An empty string means that no branch was asked for, so the caller has to limit the rows
// to what the account may see. Any other value is a branch the account may see.
std::optional<QString> DemoBackend::deliveryBranchFilter(const StaffAccount &account, const Query &query,
                                                         Reply *refusal) const
{
    const QString branchId = query.value(QStringLiteral("branchId")).trimmed();
    if (!branchId.isEmpty() && !canSeeBranch(account, branchId)) {
        *refusal = message(403, QStringLiteral("You do not have access to this branch."));
        return std::nullopt;
    }
    return branchId;
}

// Builds the row that every view of the queue shares. It joins the order with its latest
// assignment, so the rider shown for a finished order is the one who held it last.
bj::object DemoBackend::queueRow(const bj::object &order) const
{
    const QString orderId = textOf(order, "id");
    const QString status = textOf(order, "status");
    bj::object row;
    row["orderId"] = js(orderId);
    row["orderNumber"] = js(textOf(order, "orderNumber"));
    row["branchId"] = js(textOf(order, "branchId"));
    row["branchName"] = js(textOf(order, "branchName"));
    row["status"] = js(status);
    row["orderType"] = js(textOf(order, "orderType"));
    row["customerName"] = js(textOf(order, "customerName"));
    row["customerPhone"] = js(textOf(order, "customerPhone"));
    row["deliveryAddress"] = js(textOf(order, "customerAddressLine"));
    row["paymentMethod"] = js(textOf(order, "paymentMethod"));
    row["totalMinor"] = deliveriesTotalMinor(order);
    row["placedAt"] = js(textOf(order, "createdAt"));

    const bj::object *assignment = lastAssignment(orderId);
    const QString assignmentStatus = assignment ? textOf(*assignment, "newStatus") : QString();
    // An order whose rider was taken off again is treated like one that never had a rider,
    // although its history is not empty.
    if (assignment && assignmentStatus != u"UNASSIGNED") {
        const QString riderId = textOf(*assignment, "riderId");
        const bj::object *rider = riderById(riderId);
        row["assignmentId"] = js(textOf(*assignment, "assignmentId"));
        row["riderId"] = js(riderId);
        row["riderName"] = js(textOf(*assignment, "riderName"));
        // The name comes from the assignment and the status from the rider's own record; a rider
        // no longer on record shows as OFFLINE.
        row["riderStatus"] = rider ? riderJson(*rider).at("status") : bj::value(js(QStringLiteral("OFFLINE")));
        row["assignmentStatus"] = js(assignmentStatus);
    } else {
        row["riderId"] = nullptr;
        row["riderName"] = nullptr;
    }
    if (status == u"DELIVERED") {
        // Dereferencing assignment is fine here: its status can equal DELIVERED only when the
        // pointer is set, as the text is empty otherwise. An order marked delivered without such
        // an entry falls back to its last update time.
        const QString deliveredAt = assignmentStatus == u"DELIVERED" ? textOf(*assignment, "createdAt")
                                                                     : textOf(order, "updatedAt");
        row["completedAt"] = js(deliveredAt);
        row["deliveredAt"] = js(deliveredAt);
    } else {
        row["completedAt"] = nullptr;
    }
    // Rejected orders share the cancellation fields, and the time of their last update serves as
    // the moment of cancellation.
    if (status == u"CANCELLED" || status == u"REJECTED") {
        row["cancelledAt"] = js(textOf(order, "updatedAt"));
        row["cancelReason"] = js(textOf(order, "cancelReason"));
    } else {
        row["cancelledAt"] = nullptr;
    }
    return row;
}

// ---- Endpoints -----------------------------------------------------------------------------

LoopbackHttpServer::Reply DemoBackend::deliveryQueue(const StaffAccount &account, const Query &query) const
{
    // Checks run from role to branch to view to paging, and the first one that fails decides the
    // reply. The order list is not touched until all of them pass.
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Riders cannot manage deliveries."));
    Reply refusal;
    const std::optional<QString> branchId = deliveryBranchFilter(account, query, &refusal);
    if (!branchId)
        return refusal;
    const QString view = query.value(QStringLiteral("view")).trimmed();
    static const QStringList views{QStringLiteral("UNASSIGNED"), QStringLiteral("ASSIGNED"),
                                   QStringLiteral("COMPLETED"), QStringLiteral("CANCELLED")};
    if (!views.contains(view))
        return message(400, QStringLiteral("view must be one of UNASSIGNED, ASSIGNED, COMPLETED, CANCELLED."));
    // As with the branch filter, no value means that refusal already holds the reply to send.
    const std::optional<Paging> paging = pagingOf(query, &refusal);
    if (!paging)
        return refusal;
    const QString riderId = query.value(QStringLiteral("riderId")).trimmed();

    QList<bj::object> rows;
    for (const bj::object &order : m_orders) {
        const QString orderBranch = textOf(order, "branchId");
        // The branch is checked for each order as well, because an empty filter means every branch
        // the account may see, not every branch there is.
        if (!deliveriesIsDeliveryOrder(order) || !canSeeBranch(account, orderBranch)
            || (!branchId->isEmpty() && orderBranch != *branchId))
            continue;
        const QString status = textOf(order, "status");
        const bj::object *held = currentAssignment(textOf(order, "id"));
        bool inView = false;
        // Just orders that are READY wait for a rider here, so one still being prepared with no
        // rider shows up in none of the four views. ASSIGNED goes by the current assignment and
        // takes any status that is not final.
        if (view == u"UNASSIGNED")
            inView = status == u"READY" && !held;
        else if (view == u"ASSIGNED")
            inView = held && status != u"DELIVERED" && status != u"CANCELLED" && status != u"REJECTED";
        else if (view == u"COMPLETED")
            inView = status == u"DELIVERED";
        else
            inView = status == u"CANCELLED" || status == u"REJECTED";
        if (!inView)
            continue;
        bj::object row = queueRow(order);
        // The rider filter works on the finished row, since the rider is known from the assignment
        // history and queueRow has already looked it up.
        if (!riderId.isEmpty() && textOf(row, "riderId") != riderId)
            continue;
        rows.append(std::move(row));
    }
    // Pointers are taken after rows is complete, because appending may move its elements. rows
    // must then stay unchanged until pageOf has built the reply.
    QList<const bj::object *> matching;
    for (const bj::object &row : std::as_const(rows))
        matching.append(&row);
    return jsonReply(200, pageOf(matching, *paging, [](const bj::object &row) { return row; }));
}

// For each rider it walks all orders and tallies two unrelated things: what the rider holds at
// this moment, whatever the range, and what the rider delivered within the range.
LoopbackHttpServer::Reply DemoBackend::riderStatsList(const StaffAccount &account, const Query &query) const
{
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Riders cannot manage deliveries."));
    Reply refusal;
    const std::optional<QString> branchId = deliveryBranchFilter(account, query, &refusal);
    if (!branchId)
        return refusal;
    std::optional<std::pair<QDateTime, QDateTime>> period;
    // The range defaults to TODAY here, while cashCollections defaults to ALL.
    if (!deliveriesPeriod(query.value(QStringLiteral("range"), QStringLiteral("TODAY")).trimmed(), m_timeZone, &period))
        return message(400, QStringLiteral("Unknown range."));
    const std::optional<Paging> paging = pagingOf(query, &refusal);
    if (!paging)
        return refusal;

    QList<bj::object> rows;
    for (const bj::object &rider : m_riders) {
        if (!canSeeRider(account, rider) || (!branchId->isEmpty() && !deliveriesServesBranch(rider, *branchId)))
            continue;
        const QString riderId = textOf(rider, "id");
        qint64 completed = 0;
        qint64 active = 0;
        qint64 cashMinor = 0;
        qint64 minutesOnRoad = 0;
        for (const bj::object &order : m_orders) {
            if (!branchId->isEmpty() && textOf(order, "branchId") != *branchId)
                continue;
            const QString orderId = textOf(order, "id");
            // Counted before the period test below, so a running delivery shows even when the
            // range lies in the past.
            if (const bj::object *held = currentAssignment(orderId); held && textOf(*held, "riderId") == riderId)
                ++active;
            const bj::object *last = lastAssignment(orderId);
            // A delivery is credited to the rider of the order's last entry, and just when that
            // entry says DELIVERED. The time of that entry, not of the order, decides whether it
            // falls in the period.
            if (!last || textOf(*last, "riderId") != riderId || textOf(*last, "newStatus") != u"DELIVERED"
                || !deliveriesWithin(period, textOf(*last, "createdAt")))
                continue;
            ++completed;
            // This is all the cash taken at the door in the period; money already handed in is not
            // subtracted, unlike in cashCollections.
            if (textOf(order, "paymentMethod") == u"CASH")
                cashMinor += deliveriesTotalMinor(order);
            // Measured from placing the order to its delivery, in whole minutes: 34 minutes 50
            // seconds is 2090 / 60 = 34.
            minutesOnRoad += parseIso(textOf(order, "createdAt")).secsTo(parseIso(textOf(*last, "createdAt"))) / 60;
        }
        bj::object row;
        row["riderId"] = js(riderId);
        row["fullName"] = js(textOf(rider, "fullName"));
        row["phone"] = js(textOf(rider, "phone"));
        row["availabilityStatus"] = riderJson(rider).at("status");
        // A rider record without the field counts as active.
        row["isActive"] = rider.contains("isActive") ? rider.at("isActive") : bj::value(true);
        row["completedDeliveries"] = completed;
        row["activeAssignmentCount"] = active;
        row["cashCollectedMinor"] = cashMinor;
        // The average is a whole number, so 75 minutes over 2 deliveries gives 37. With none
        // completed it is null, which avoids dividing by zero and can't be mistaken for a delivery
        // of 0 minutes.
        if (completed > 0)
            row["averageDeliveryMinutes"] = minutesOnRoad / completed;
        else
            row["averageDeliveryMinutes"] = nullptr;
        rows.append(std::move(row));
    }
    QList<const bj::object *> matching;
    for (const bj::object &row : std::as_const(rows))
        matching.append(&row);
    return jsonReply(200, pageOf(matching, *paging, [](const bj::object &row) { return row; }));
}

// Answers two questions with similar rows: PENDING groups unpaid orders by rider and branch,
// SETTLED lists the recorded receipts. The status has no default, so a request without it is
// refused.
LoopbackHttpServer::Reply DemoBackend::cashCollections(const StaffAccount &account, const Query &query) const
{
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Riders cannot manage deliveries."));
    Reply refusal;
    const std::optional<QString> branchId = deliveryBranchFilter(account, query, &refusal);
    if (!branchId)
        return refusal;
    const QString status = query.value(QStringLiteral("status")).trimmed();
    if (status != u"PENDING" && status != u"SETTLED")
        return message(400, QStringLiteral("status must be PENDING or SETTLED."));
    std::optional<std::pair<QDateTime, QDateTime>> period;
    if (!deliveriesPeriod(query.value(QStringLiteral("range"), QStringLiteral("ALL")).trimmed(), m_timeZone, &period))
        return message(400, QStringLiteral("Unknown range."));
    const std::optional<Paging> paging = pagingOf(query, &refusal);
    if (!paging)
        return refusal;
    const QString riderFilter = query.value(QStringLiteral("riderId")).trimmed();

    const QHash<QString, qint64> paid = settledCashByOrder();
    // The amount is passed in because it means different things: what is still owed for a pending
    // order, and the part one receipt paid for a settled one.
    const auto orderEntry = [](const bj::object &order, qint64 amountMinor, const QString &deliveredAt) {
        bj::object entry;
        entry["orderId"] = js(textOf(order, "id"));
        entry["orderNumber"] = js(textOf(order, "orderNumber"));
        entry["codAmountMinor"] = amountMinor;
        entry["deliveredAt"] = js(deliveredAt);
        return entry;
    };
    // Both kinds of row go through this one test, so the same account, branch and rider limits
    // hold for each.
    const auto visible = [&](const QString &riderId, const QString &orderBranch) {
        return canSeeBranch(account, orderBranch) && (branchId->isEmpty() || orderBranch == *branchId)
            && (riderFilter.isEmpty() || riderId == riderFilter);
    };

    QList<bj::object> rows;
    if (status == u"PENDING") {
        // One row per rider and branch: the cash of delivered orders not yet handed in.
        QMap<QPair<QString, QString>, bj::object> groups;
        // QMap sorts groups by its key, so this list remembers the order in which the pairs first
        // appeared; the rows then follow the order of m_orders.
        QList<QPair<QString, QString>> order;
        for (const bj::object &delivered : m_orders) {
            const QString orderId = textOf(delivered, "id");
            const bj::object *last = lastAssignment(orderId);
            // An order can be paid in parts: a total of 1500 is 150000 in minor units, and after a
            // receipt for 100000 another 50000 is still pending. An order absent from paid counts
            // as 0 paid.
            const qint64 remaining = deliveriesTotalMinor(delivered) - paid.value(orderId);
            // These conditions mirror pendingCashOrders, which settleCash relies on. Change both
            // together, or the list will show orders that can't be settled.
            if (textOf(delivered, "paymentMethod") != u"CASH" || textOf(delivered, "status") != u"DELIVERED" || !last
                || textOf(*last, "newStatus") != u"DELIVERED" || remaining <= 0)
                continue;
            const QString riderId = textOf(*last, "riderId");
            const QString orderBranch = textOf(delivered, "branchId");
            const QString deliveredAt = textOf(*last, "createdAt");
            if (!visible(riderId, orderBranch) || !deliveriesWithin(period, deliveredAt))
                continue;
            const QPair<QString, QString> key(riderId, orderBranch);
            if (!groups.contains(key)) {
                const bj::object *rider = riderById(riderId);
                bj::object row;
                row["riderId"] = js(riderId);
                // The rider's current name is preferred; the one stored with the assignment is
                // used when the rider is no longer on record.
                row["riderName"] = js(rider ? textOf(*rider, "fullName") : textOf(*last, "riderName"));
                row["branchId"] = js(orderBranch);
                row["branchName"] = js(textOf(delivered, "branchName"));
                row["brandId"] = js(textOf(delivered, "brandId"));
                // The 0 is stored as a signed 64-bit number, which the as_int64 call below needs;
                // with a value of another kind it would throw.
                row["pendingCodMinor"] = 0;
                row["orders"] = bj::array();
                groups.insert(key, std::move(row));
                order.append(key);
            }
            bj::object &row = groups[key];
            row["pendingCodMinor"] = row["pendingCodMinor"].as_int64() + remaining;
            row["orders"].get_array().push_back(orderEntry(delivered, remaining, deliveredAt));
        }
        for (const auto &key : std::as_const(order))
            rows.append(groups.value(key));
    } else {
        for (const bj::object &settlement : m_cashSettlements) {
            const QString riderId = textOf(settlement, "riderId");
            const QString settledBranch = textOf(settlement, "branchId");
            // For receipts the range applies to the time of settling, whereas for pending rows it
            // applies to the time of delivery.
            if (!visible(riderId, settledBranch) || !deliveriesWithin(period, textOf(settlement, "settledAt")))
                continue;
            const bj::object *rider = riderById(riderId);
            const bj::object *branch = branchById(settledBranch);
            bj::object row;
            row["settlementId"] = js(textOf(settlement, "settlementId"));
            row["riderId"] = js(riderId);
            row["riderName"] = js(rider ? textOf(*rider, "fullName") : QString());
            row["branchId"] = js(settledBranch);
            row["branchName"] = js(branch ? textOf(*branch, "name") : QString());
            row["brandId"] = js(branch ? textOf(*branch, "brandId") : QString());
            bj::array orders;
            // get_array needs the "allocations" array to be present. The seed reader and
            // settleCash both write it, and any new code that stores a settlement must do so too.
            for (const bj::value &value : settlement.at("allocations").get_array()) {
                const bj::object &allocation = value.get_object();
                const QString orderId = textOf(allocation, "orderId");
                // An allocation whose order is not found adds no entry, but the receipt's amount
                // below still includes it.
                for (const bj::object &settled : m_orders) {
                    if (textOf(settled, "id") != orderId)
                        continue;
                    const bj::object *last = lastAssignment(orderId);
                    orders.push_back(orderEntry(settled, integerOf(allocation, "amountMinor"),
                                                last ? textOf(*last, "createdAt") : QString()));
                }
            }
            row["settledAmountMinor"] = integerOf(settlement, "amountMinor");
            row["settledAt"] = js(textOf(settlement, "settledAt"));
            row["note"] = textOf(settlement, "note").isEmpty() ? bj::value(nullptr) : bj::value(js(textOf(settlement, "note")));
            row["orders"] = std::move(orders);
            rows.append(std::move(row));
        }
        // Newest receipt first. Seeded receipts are stored in the order of the seed, which need
        // not be by time.
        std::stable_sort(rows.begin(), rows.end(), [](const bj::object &a, const bj::object &b) {
            return parseIso(textOf(a, "settledAt")) > parseIso(textOf(b, "settledAt"));
        });
    }
    QList<const bj::object *> matching;
    for (const bj::object &row : std::as_const(rows))
        matching.append(&row);
    return jsonReply(200, pageOf(matching, *paging, [](const bj::object &row) { return row; }));
}

// Shows riders that have a known position, are visible to the account and serve the requested
// branch, if one was given. The stored position is not changed; the movement is worked out anew
// for each request.
LoopbackHttpServer::Reply DemoBackend::liveRiderMap(const StaffAccount &account, const Query &query) const
{
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Riders cannot manage deliveries."));
    Reply refusal;
    const std::optional<QString> branchId = deliveryBranchFilter(account, query, &refusal);
    if (!branchId)
        return refusal;
    bj::array riders;
    for (const bj::object &rider : m_riders) {
        const QString riderId = textOf(rider, "id");
        const auto position = m_positions.constFind(riderId);
        if (position == m_positions.cend() || !canSeeRider(account, rider)
            || (!branchId->isEmpty() && !deliveriesServesBranch(rider, *branchId)))
            continue;
        const bj::value *isActive = rider.if_contains("isActive");
        // Only an explicit false hides a rider; a missing field leaves the rider on the map.
        if (isActive && isActive->is_bool() && !isActive->get_bool())
            continue;
        qint64 active = 0;
        for (const bj::object &order : m_orders) {
            const bj::object *held = currentAssignment(textOf(order, "id"));
            if (held && textOf(*held, "riderId") == riderId)
                ++active;
        }
        bj::object row;
        row["riderId"] = js(riderId);
        row["fullName"] = js(textOf(rider, "fullName"));
        row["phone"] = js(textOf(rider, "phone"));
        // A rider holding at least one order is shown as ON_DELIVERY whatever the stored status
        // says.
        row["availabilityStatus"] = js(active > 0 ? QStringLiteral("ON_DELIVERY") : textOf(rider, "status"));
        // Riders circle a short loop around where they were last seen, so each refresh of the
        // live map finds them a little further on (one lap every ten minutes, about 400 m wide).
        const double lapSeconds = 600.0;
        // Gives each rider a starting point on the loop between 0 and 0.999 of a lap, so that
        // riders don't all move in step. It depends on the id alone and so stays the same from one
        // refresh to the next.
        const double phase = double(qHash(riderId) % 1000) / 1000.0;
        // The clock's share of the lap plus the phase, as an angle. At 150 seconds into a lap with
        // a phase of 0.25 the sum is 0.5, an angle of pi: the latitude is unchanged and the
        // longitude is 0.0022 lower.
        const double turn
            = 2 * M_PI * (std::fmod(double(QDateTime::currentSecsSinceEpoch()) / lapSeconds, 1.0) + phase);
        const bj::value &lat = position->at("latitude");
        const bj::value &lng = position->at("longitude");
        // Whole numbers are accepted besides decimals, since JSON may write a coordinate without a
        // fraction. Anything else is passed on as it stands, without the movement.
        if ((lat.is_double() || lat.is_int64()) && (lng.is_double() || lng.is_int64())) {
            // A degree of latitude is about 111 km, so 0.0018 is roughly 200 m to either side.
            // Degrees of longitude shrink away from the equator, which is why a slightly larger
            // offset there gives a similar distance.
            row["latitude"] = lat.to_number<double>() + 0.0018 * std::sin(turn);
            row["longitude"] = lng.to_number<double>() + 0.0022 * std::cos(turn);
        } else {
            row["latitude"] = lat;
            row["longitude"] = lng;
        }
        if (const bj::value *heading = position->if_contains("heading"))
            row["heading"] = *heading;
        if (const bj::value *speed = position->if_contains("speedKmh"))
            row["speedKmh"] = *speed;
        // This is the stored capture time, so it does not advance with the simulated movement.
        row["lastSeenAt"] = position->at("capturedAt");
        row["activeAssignmentCount"] = active;
        row["branchIds"] = rider.contains("branchIds") ? rider.at("branchIds") : bj::value(bj::array());
        riders.push_back(std::move(row));
    }
    bj::object answer;
    answer["riders"] = std::move(riders);
    return jsonReply(200, answer);
}

// ---- Cash settlement ---------------------------------------------------------------------------

QHash<QString, qint64> DemoBackend::settledCashByOrder() const
{
    // Adds up every part paid towards each order over all settlements: parts of 60000 and 40000
    // for one order give 100000. An order nobody has paid for has no entry, which callers read as
    // 0.
    QHash<QString, qint64> paid;
    for (const bj::object &settlement : m_cashSettlements) {
        for (const bj::value &value : settlement.at("allocations").get_array()) {
            const bj::object &allocation = value.get_object();
            paid[textOf(allocation, "orderId")] += integerOf(allocation, "amountMinor");
        }
    }
    return paid;
}

// Lists the orders whose cash this rider still owes this branch, partly paid ones included. The
// pointers lead into m_orders, so they must be used before that list changes.
QList<const bj::object *> DemoBackend::pendingCashOrders(const QString &riderId, const QString &branchId) const
{
    const QHash<QString, qint64> paid = settledCashByOrder();
    QList<const bj::object *> pending;
    for (const bj::object &order : m_orders) {
        const QString orderId = textOf(order, "id");
        const bj::object *last = lastAssignment(orderId);
        if (textOf(order, "paymentMethod") == u"CASH" && textOf(order, "status") == u"DELIVERED"
            && textOf(order, "branchId") == branchId && last && textOf(*last, "newStatus") == u"DELIVERED"
            && textOf(*last, "riderId") == riderId && deliveriesTotalMinor(order) - paid.value(orderId) > 0)
            pending.append(&order);
    }
    return pending;
}

// Records cash handed in by a rider. Everything is checked before the one append to
// m_cashSettlements, so a refused request leaves the ledger as it was.
LoopbackHttpServer::Reply DemoBackend::settleCash(const StaffAccount &account, const QString &riderId,
                                                  const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Riders cannot manage deliveries."));
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("A JSON object is required."));
    const QString branchId = textOf(*body, "branchId").trimmed();
    if (branchId.isEmpty())
        return message(400, QStringLiteral("branchId is required."));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const bj::value *amountValue = body->if_contains("amountMinor");
    // Just a JSON integer passes; 500.0 or "500" is refused instead of converted, so no rounding
    // can enter the ledger.
    if (!amountValue || !amountValue->is_int64() || amountValue->get_int64() <= 0)
        return message(400, QStringLiteral("amountMinor must be a positive whole number of paisa."));
    const qint64 amount = amountValue->get_int64();
    const bj::value *idsValue = body->if_contains("orderIds");
    QStringList orderIds;
    // A missing list, or one that is not an array, is read as empty and refused after the loop.
    for (const bj::value &id : idsValue && idsValue->is_array() ? idsValue->get_array() : bj::array()) {
        const QString text = id.is_string() ? textOf(&id).trimmed() : QString();
        // An id that is not text has become empty and is refused here. Repeats are refused because
        // each would add the same debt to the balance again and let too much cash be accepted.
        if (text.isEmpty() || orderIds.contains(text))
            return message(400, QStringLiteral("orderIds must list different orders."));
        orderIds.append(text);
    }
    if (orderIds.isEmpty())
        return message(400, QStringLiteral("orderIds must list at least one order."));
    const bj::object *rider = riderById(riderId);
    // A rider the account may not see gets the same answer as one that does not exist.
    if (!rider || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));

    const QHash<QString, qint64> paid = settledCashByOrder();
    const QList<const bj::object *> pending = pendingCashOrders(riderId, branchId);
    QList<QPair<QString, qint64>> owed;
    qint64 balance = 0;
    for (const QString &orderId : std::as_const(orderIds)) {
        const auto found = std::find_if(pending.cbegin(), pending.cend(),
                                        [&orderId](const bj::object *order) { return textOf(*order, "id") == orderId; });
        // One reply covers every reason an order can't be settled: unknown, not paid in cash, not
        // delivered, another rider or branch, or already paid in full. The message shows the order
        // number if the order exists and the given id otherwise.
        if (found == pending.cend())
            return message(409, QStringLiteral("Order %1 has no pending cash for this rider at this branch.").arg(orderById(orderId) ? textOf(*orderById(orderId), "orderNumber") : orderId));
        const qint64 remaining = deliveriesTotalMinor(**found) - paid.value(orderId);
        owed.append({orderId, remaining});
        balance += remaining;
    }
    // The limit is the debt of the listed orders, not of everything the rider owes. It also
    // ensures that the loop below can place the whole amount, leaving nothing over.
    if (amount > balance)
        return message(400, QStringLiteral("amountMinor exceeds the pending balance of the listed orders."));

    // The cash pays the listed orders from the first to the last; what is left unpaid stays
    // pending on the last order it reached and on the ones after it.
    qint64 left = amount;
    bj::array allocations;
    // "orderIds" names the orders this settlement pays off completely.
    bj::array paidOff;
    // The order of the ids in the request decides who is paid first. With debts of 50000, 30000
    // and 20000 and a payment of 60000, the shares are 50000 and 10000; the third order gets no
    // entry, and just the first is listed as paid off.
    for (const auto &[orderId, remaining] : std::as_const(owed)) {
        // Stops before an allocation of 0 would be written.
        if (left <= 0)
            break;
        const qint64 share = std::min(left, remaining);
        bj::object allocation;
        allocation["orderId"] = js(orderId);
        allocation["amountMinor"] = share;
        allocations.push_back(std::move(allocation));
        if (share == remaining)
            paidOff.push_back(js(orderId));
        left -= share;
    }
    const QString note = textOf(*body, "note").trimmed();
    bj::object settlement;
    // The number is the receipt's place in the list, padded to four digits: with two receipts
    // stored, the next is STL-0003.
    settlement["settlementId"] = js(QStringLiteral("STL-%1").arg(m_cashSettlements.size() + 1, 4, 10, QChar(u'0')));
    settlement["riderId"] = js(riderId);
    settlement["branchId"] = js(branchId);
    settlement["orderIds"] = std::move(paidOff);
    // Copied, not moved, because the reply below sends the same allocations.
    settlement["allocations"] = allocations;
    settlement["amountMinor"] = amount;
    settlement["settledAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    settlement["note"] = js(note);
    // From here on settledCashByOrder includes this payment, so the orders' pending amounts drop
    // without any change to the orders themselves.
    m_cashSettlements.append(settlement);

    bj::object answer;
    answer["settlementId"] = settlement.at("settlementId");
    answer["riderId"] = js(riderId);
    answer["branchId"] = js(branchId);
    answer["settledAmountMinor"] = amount;
    // What is still owed on the listed orders: 100000 less a payment of 60000 leaves 40000. Other
    // pending orders of the rider are not included.
    answer["remainingMinor"] = balance - amount;
    answer["allocations"] = std::move(allocations);
    answer["settledAt"] = settlement.at("settledAt");
    if (note.isEmpty())
        answer["note"] = nullptr;
    else
        answer["note"] = js(note);
    return jsonReply(201, answer);
}
