/*
 * Answers admin requests about riders and about giving them delivery orders. Riders are JSON
 * objects in m_riders, and the code reads and edits them in place. Who holds an order is stored on
 * neither the order nor the rider: currentAssignment works it out from the last event in
 * m_assignmentHistory, and addAssignmentEvent appends the events that change it. Handlers check
 * role, visibility and input first and write only once nothing can be refused, so a refused
 * request leaves the data as it was. Replies that show a rider go through riderJson, which
 * overlays the delivery state on the stored record.
 */
#include "demo_backend.h"

#include "demo_json.h"
#include "paging.h"

#include <algorithm>

using namespace demo;

void DemoBackend::addRiderRoutes()
{
    addRoute("GET", {"admin", "riders"}, Access::signedIn,
             [this](const Call &call) { return listRiders(*call.account, call.query); });
    addRoute("POST", {"admin", "riders"}, Access::signedIn,
             [this](const Call &call) { return createRider(*call.account, call.request); });
    addRoute("PUT", {"admin", "riders", "*"}, Access::signedIn,
             [this](const Call &call) { return updateRider(*call.account, call.path[2], call.request); });
    addRoute("DELETE", {"admin", "riders", "*"}, Access::signedIn,
             [this](const Call &call) { return deactivateRider(*call.account, call.path[2]); });
    addRoute("PUT", {"admin", "riders", "*", "branches"}, Access::signedIn,
             [this](const Call &call) { return assignRiderBranches(*call.account, call.path[2], call.request); });
    addRoute("GET", {"admin", "riders", "*"}, Access::signedIn,
             [this](const Call &call) { return riderDetails(*call.account, call.path[2]); });
    addRoute("GET", {"admin", "deliveries", "riders", "eligible"}, Access::signedIn,
             [this](const Call &call) { return eligibleRiders(*call.account, call.query); });
    addRoute("POST", {"admin", "deliveries", "assign"}, Access::signedIn,
             [this](const Call &call) { return assignDeliveries(*call.account, call.request); });
    addRoute("GET", {"admin", "deliveries", "orders", "*", "history"}, Access::signedIn,
             [this](const Call &call) { return assignmentHistory(*call.account, call.path[3]); });
    addRoute("PUT", {"admin", "deliveries", "orders", "*", "reassign"}, Access::signedIn,
             [this](const Call &call) { return reassignOrder(*call.account, call.path[3], call.request); });
    addRoute("PUT", {"admin", "deliveries", "orders", "*", "unassign"}, Access::signedIn,
             [this](const Call &call) { return unassignOrder(*call.account, call.path[3], call.request); });
}

// ---- Riders and delivery assignments -------------------------------------------------------

namespace {

const QString ridersOnlyDeliver = QStringLiteral("Riders cannot manage deliveries.");

// Anything but OFFLINE counts as on shift, so a status other than AVAILABLE does not stop a rider
// from being given orders.
bool isOnShift(const bj::object &rider)
{
    return textOf(rider, "status") != u"OFFLINE";
}

// A record without the flag, or with one that is not a boolean, counts as active; only an explicit
// false turns the account off.
bool isActiveAccount(const bj::object &rider)
{
    const bj::value *flag = rider.if_contains("isActive");
    return !flag || !flag->is_bool() || flag->get_bool();
}

// A missing branchIds, or one that is not an array, means the rider serves no branch.
bool servesBranch(const bj::object &rider, const QString &branchId)
{
    const bj::value *ids = rider.if_contains("branchIds");
    if (!ids || !ids->is_array())
        return false;
    const bj::array &list = ids->get_array();
    return std::any_of(list.begin(), list.end(), [&branchId](const bj::value &id) { return textOf(&id) == branchId; });
}

} // namespace

// The pointer leads into m_riders, so it must not be kept across a call that adds riders.
const bj::object *DemoBackend::riderById(const QString &id) const
{
    for (const bj::object &rider : m_riders) {
        // An empty id finds nobody, even if some record's own id reads as empty.
        if (!id.isEmpty() && textOf(rider, "id") == id)
            return &rider;
    }
    return nullptr;
}

// An owner sees all riders. Other accounts need at least one branch in common with the rider, so
// an account without branches sees none, and a rider without branches is visible to the owner
// alone.
bool DemoBackend::canSeeRider(const StaffAccount &account, const bj::object &rider) const
{
    if (account.role == u"TENANT_OWNER")
        return true;
    return std::any_of(account.branchIds.cbegin(), account.branchIds.cend(),
                       [&rider](const QString &branchId) { return servesBranch(rider, branchId); });
}

// Works on a copy: ON_DELIVERY is computed for each reply and never written to m_riders. Once the
// order is unassigned, the next reply shows the stored status again with nothing to reset.
bj::object DemoBackend::riderJson(const bj::object &rider) const
{
    bj::object out = rider;
    out["tenantId"] = js(textOf(m_tenant, "id"));
    // A rider holding an order is out delivering, whatever his shift status says.
    if (isActiveAccount(rider) && isOnShift(rider)) {
        const QString riderId = textOf(rider, "id");
        // One held order is enough, so the search stops at the first. Inactive and off-shift
        // riders skip it and keep their stored status.
        for (const bj::object &order : m_orders) {
            const bj::object *held = currentAssignment(textOf(order, "id"));
            if (held && textOf(*held, "riderId") == riderId) {
                out["status"] = "ON_DELIVERY";
                break;
            }
        }
    }
    return out;
}

// Only the newest event decides. After ASSIGNED or DISPATCHED the order is held and that event is
// returned; after any other status, such as REASSIGNED or UNASSIGNED, or with no history, the
// result is null. The pointer leads into the history list, so copy the event before appending
// another for the same order.
const bj::object *DemoBackend::currentAssignment(const QString &orderId) const
{
    const auto history = m_assignmentHistory.constFind(orderId);
    if (history == m_assignmentHistory.cend() || history->isEmpty())
        return nullptr;
    const bj::object &last = history->constLast();
    const QString status = textOf(last, "newStatus");
    return status == u"ASSIGNED" || status == u"DISPATCHED" ? &last : nullptr;
}

// Appends one event to the order's history. The assignment may be a new one or an earlier event of
// the same order, since both carry the assignmentId, riderId and riderName read here. An empty
// eventType falls back to newStatus, and an empty reason is stored as null.
void DemoBackend::addAssignmentEvent(const QString &orderId, const bj::object &assignment, const QString &newStatus,
                                     const QString &actorRole, const QDateTime &at, const QString &reason,
                                     const QString &eventType)
{
    // The index operator creates an empty list for an order seen for the first time, which is why
    // the last event is looked up only after an isEmpty check.
    QList<bj::object> &history = m_assignmentHistory[orderId];
    const QString assignmentId = textOf(assignment, "assignmentId");
    bj::object event;
    event["assignmentId"] = js(assignmentId);
    event["orderId"] = js(orderId);
    event["eventType"] = js(eventType.isEmpty() ? newStatus : eventType);
    const bj::object *previous = history.isEmpty() ? nullptr : &history.constLast();
    // The previous status is carried over only within one assignment. On a reassignment, the
    // REASSIGNED event has the old id and gets ASSIGNED as its previous status; the ASSIGNED event
    // that follows has a new id and gets null.
    if (previous && textOf(*previous, "assignmentId") == assignmentId)
        event["previousStatus"] = js(textOf(*previous, "newStatus"));
    else
        event["previousStatus"] = nullptr;
    event["newStatus"] = js(newStatus);
    event["riderId"] = js(textOf(assignment, "riderId"));
    event["riderName"] = js(textOf(assignment, "riderName"));
    event["actorRole"] = js(actorRole);
    if (reason.isEmpty())
        event["reason"] = nullptr;
    else
        event["reason"] = js(reason);
    // Readers keep an assignment's newest event by its time: two events never share one.
    QDateTime when = at;
    // An event that is not later than the one before it is moved to one millisecond after it. When
    // reassignOrder passes the same time twice, say 12:00:00.000, REASSIGNED keeps it and ASSIGNED
    // gets 12:00:00.001.
    if (previous) {
        const QDateTime before = parseIso(textOf(*previous, "createdAt"));
        if (when <= before)
            when = before.addMSecs(1);
    }
    event["createdAt"] = js(isoUtc(when));
    // This must stay after the last use of previous, because appending can move the list's
    // elements.
    history.append(std::move(event));
}

// The filters add up: a rider must be visible to the caller, serve branchId if one is given, and
// match active if it is given. An empty filter is ignored.
LoopbackHttpServer::Reply DemoBackend::listRiders(const StaffAccount &account, const Query &query) const
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const QString branchId = query.value(QStringLiteral("branchId")).trimmed();
    if (!branchId.isEmpty() && !canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const QString active = query.value(QStringLiteral("active")).trimmed();
    if (!active.isEmpty() && active != u"true" && active != u"false")
        return message(400, QStringLiteral("active must be true or false."));
    Reply refusal;
    // Without a paging value the request is refused with the reply that pagingOf was handed to
    // fill in.
    const std::optional<Paging> paging = pagingOf(query, &refusal);
    if (!paging)
        return refusal;

    // Holds pointers into m_riders instead of copies; this works because nothing changes the list
    // before the page is built.
    QList<const bj::object *> matching;
    for (const bj::object &rider : m_riders) {
        if (!canSeeRider(account, rider) || (!branchId.isEmpty() && !servesBranch(rider, branchId)))
            continue;
        // With active=true an inactive rider gives false != true and is skipped; with active=false
        // the same rider gives false != false and stays.
        if (!active.isEmpty() && isActiveAccount(rider) != (active == u"true"))
            continue;
        matching.append(&rider);
    }
    return jsonReply(200, pageOf(matching, *paging, [this](const bj::object &rider) { return riderJson(rider); }));
}

// An unknown rider and one the caller may not see get the same 404, so the reply does not tell
// them apart. For a rider's own record the account id must equal the rider's id.
LoopbackHttpServer::Reply DemoBackend::riderDetails(const StaffAccount &account, const QString &riderId) const
{
    const bj::object *rider = riderById(riderId);
    // A rider may read his own record, not his colleagues'.
    const bool allowed = account.role == u"RIDER" ? account.id == riderId : rider && canSeeRider(account, *rider);
    if (!rider || !allowed)
        return message(404, QStringLiteral("Rider not found."));
    return jsonReply(200, riderJson(*rider));
}

// Lists the active riders of one branch as choices for an order. Those off shift stay in the list,
// marked ineligible with a reason, while deactivated ones are left out.
LoopbackHttpServer::Reply DemoBackend::eligibleRiders(const StaffAccount &account, const Query &query)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const QString branchId = query.value(QStringLiteral("branchId")).trimmed();
    if (branchId.isEmpty())
        return message(400, QStringLiteral("branchId is required."));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const QString orderId = query.value(QStringLiteral("orderId")).trimmed();
    // The order is optional and only checked for belonging to the branch; it does not change which
    // riders are listed.
    if (!orderId.isEmpty()) {
        const bj::object *order = orderById(orderId);
        if (!order || textOf(*order, "branchId") != branchId)
            return message(404, QStringLiteral("Order not found."));
    }
    bj::array list;
    // as_const keeps the loop from detaching the Qt list, which a plain range loop in a non-const
    // method could do.
    for (const bj::object &rider : std::as_const(m_riders)) {
        if (!isActiveAccount(rider) || !servesBranch(rider, branchId))
            continue;
        bj::object choice = riderJson(rider);
        // Eligibility comes from the stored record, not from the status in riderJson: a rider
        // shown as ON_DELIVERY is still eligible for more orders.
        choice["eligible"] = isOnShift(rider);
        if (!isOnShift(rider))
            choice["ineligibleReason"] = "Off shift";
        list.push_back(std::move(choice));
    }
    return jsonReply(200, list);
}

// Gives one rider several orders, all or none. The first loop only checks and the second only
// writes, with a separate assignment and event for each order. The order records themselves stay
// unchanged.
LoopbackHttpServer::Reply DemoBackend::assignDeliveries(const StaffAccount &account, const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString riderId = body ? textOf(*body, "riderId").trimmed() : QString();
    // This also covers a body that is not a JSON object, since riderId is then empty; past this
    // point body can be dereferenced.
    if (riderId.isEmpty())
        return message(400, QStringLiteral("riderId is required."));
    const bj::value *idsValue = body->if_contains("orderIds");
    QStringList orderIds;
    // A missing orderIds, or one that is not an array, is walked as an empty array and so ends in
    // the refusal after the loop.
    for (const bj::value &id : idsValue && idsValue->is_array() ? idsValue->get_array() : bj::array()) {
        const QString text = id.is_string() ? textOf(&id).trimmed() : QString();
        // Duplicates have to be caught here. The checks further down run before anything is
        // assigned, so the same order listed twice would pass them both times and end up with two
        // assignments. Ids are compared after trimming, so "a" and " a" count as the same.
        if (text.isEmpty() || orderIds.contains(text))
            return message(400, QStringLiteral("orderIds must list different orders."));
        orderIds.append(text);
    }
    if (orderIds.isEmpty())
        return message(400, QStringLiteral("orderIds must list at least one order."));
    const bj::object *rider = riderById(riderId);
    if (!rider || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    const QString riderName = textOf(*rider, "fullName");
    if (!isActiveAccount(*rider))
        return message(409, QStringLiteral("%1's account is not active.").arg(riderName));
    if (!isOnShift(*rider))
        return message(409, QStringLiteral("%1 is off shift.").arg(riderName));

    // Every order is checked before any is given to the rider.
    for (const QString &orderId : std::as_const(orderIds)) {
        const bj::object *order = orderById(orderId);
        if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
            return message(404, QStringLiteral("Order not found."));
        const QString number = textOf(*order, "orderNumber");
        const QString type = textOf(*order, "orderType");
        if (type != u"DELIVERY" && type != u"HOME_DELIVERY")
            return message(400, QStringLiteral("Order %1 is not a delivery order.").arg(number));
        const QString status = textOf(*order, "status");
        if (status != u"READY")
            return message(409, QStringLiteral("Order %1 is %2; only ready orders can be given to a rider.").arg(number, status));
        if (const bj::object *held = currentAssignment(orderId))
            return message(409, QStringLiteral("Order %1 is already assigned to %2.").arg(number, textOf(*held, "riderName")));
        if (!servesBranch(*rider, textOf(*order, "branchId")))
            return message(409, QStringLiteral("%1 does not deliver for %2.").arg(riderName, textOf(*order, "branchName")));
    }

    // One time is shared by the whole batch. The orders have separate histories, so equal times
    // across them do not clash.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bj::array assignments;
    for (const QString &orderId : std::as_const(orderIds)) {
        bj::object assignment;
        assignment["assignmentId"] = js(newUuid());
        assignment["orderId"] = js(orderId);
        // The lookup needs no null check, because the loop above has already found each of these
        // orders.
        assignment["orderNumber"] = js(textOf(*orderById(orderId), "orderNumber"));
        assignment["riderId"] = js(riderId);
        assignment["riderName"] = js(riderName);
        assignment["status"] = "ASSIGNED";
        assignment["isActive"] = true;
        assignment["assignedAt"] = js(isoUtc(now));
        addAssignmentEvent(orderId, assignment, QStringLiteral("ASSIGNED"), account.role, now);
        assignments.push_back(std::move(assignment));
    }
    bj::object answer;
    answer["assignments"] = std::move(assignments);
    return jsonReply(200, answer);
}

// Events come in the order they were appended, oldest first.
LoopbackHttpServer::Reply DemoBackend::assignmentHistory(const StaffAccount &account, const QString &orderId)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    bj::array events;
    // value() returns an empty list for an order without history and, unlike the index operator,
    // adds no entry for it. The reply is then an empty array.
    for (const bj::object &event : m_assignmentHistory.value(orderId))
        events.push_back(event);
    return jsonReply(200, events);
}

// Tells whether a rider may take this order: nullopt means yes, otherwise the reply to send back.
// The rider must be visible to the caller, active, on shift and serving the order's branch, tested
// in that order, and the first failure decides the answer.
std::optional<LoopbackHttpServer::Reply> DemoBackend::riderRefusal(const StaffAccount &account, const QString &riderId,
                                                                   const bj::object &order)
{
    const bj::object *rider = riderById(riderId);
    if (!rider || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    const QString riderName = textOf(*rider, "fullName");
    if (!isActiveAccount(*rider))
        return message(409, QStringLiteral("%1's account is not active.").arg(riderName));
    if (!isOnShift(*rider))
        return message(409, QStringLiteral("%1 is off shift.").arg(riderName));
    if (!servesBranch(*rider, textOf(order, "branchId")))
        return message(409, QStringLiteral("%1 does not deliver for %2.").arg(riderName, textOf(order, "branchName")));
    return std::nullopt;
}

// Moves an order to another rider by closing the old assignment and opening a new one with its own
// id. Both events carry the same reason.
LoopbackHttpServer::Reply DemoBackend::reassignOrder(const StaffAccount &account, const QString &orderId,
                                                     const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString riderId = body ? textOf(*body, "riderId").trimmed() : QString();
    if (riderId.isEmpty())
        return message(400, QStringLiteral("riderId is required."));
    const QString number = textOf(*order, "orderNumber");
    const bj::object *held = currentAssignment(orderId);
    // currentAssignment also returns DISPATCHED orders, so this second test is what limits
    // reassignment to orders still in ASSIGNED.
    if (!held || textOf(*held, "newStatus") != u"ASSIGNED")
        return message(409, QStringLiteral("Order %1 is not assigned to a rider.").arg(number));
    if (textOf(*held, "riderId") == riderId)
        return message(409, QStringLiteral("Order %1 is already assigned to %2.").arg(number, textOf(*held, "riderName")));
    // Once this passes, the new rider is known to exist, which the unchecked riderById lookup
    // below relies on.
    if (std::optional<Reply> refusal = riderRefusal(account, riderId, *order))
        return *refusal;
    const QString reason = textOf(*body, "reason").trimmed();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // held points into the history that the next call appends to, so the event is copied first.
    const bj::object previous = *held;
    // REASSIGNED has to come before the new ASSIGNED. The other way round, the last event would be
    // REASSIGNED and currentAssignment would report the order as free.
    addAssignmentEvent(orderId, previous, QStringLiteral("REASSIGNED"), account.role, now, reason);
    bj::object assignment;
    assignment["assignmentId"] = js(newUuid());
    assignment["orderId"] = js(orderId);
    assignment["orderNumber"] = js(number);
    assignment["riderId"] = js(riderId);
    assignment["riderName"] = js(textOf(*riderById(riderId), "fullName"));
    assignment["status"] = "ASSIGNED";
    assignment["isActive"] = true;
    assignment["assignedAt"] = js(isoUtc(now));
    addAssignmentEvent(orderId, assignment, QStringLiteral("ASSIGNED"), account.role, now, reason);
    return jsonReply(200, assignment);
}

// Takes an order back from its rider. The appended UNASSIGNED event is what frees it:
// currentAssignment then returns null and the order can be assigned again.
LoopbackHttpServer::Reply DemoBackend::unassignOrder(const StaffAccount &account, const QString &orderId,
                                                     const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    const bj::object *held = currentAssignment(orderId);
    if (!held || textOf(*held, "newStatus") != u"ASSIGNED")
        return message(409, QStringLiteral("Order %1 is not assigned to a rider.").arg(textOf(*order, "orderNumber")));
    // The body is optional here, as it only supplies a reason; without one the event stores null.
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString reason = body ? textOf(*body, "reason").trimmed() : QString();
    // The copy is needed beyond the next call: riderId is read from it for the answer, when held
    // may no longer be valid.
    const bj::object previous = *held;
    addAssignmentEvent(orderId, previous, QStringLiteral("UNASSIGNED"), account.role, QDateTime::currentDateTimeUtc(),
                       reason);
    bj::object answer;
    answer["orderId"] = js(orderId);
    answer["riderId"] = previous.at("riderId");
    answer["status"] = "UNASSIGNED";
    return jsonReply(200, answer);
}

// ---- Rider accounts ---------------------------------------------------------------------------

namespace {

// The fields that createRider and updateRider copy from a request. Keys not listed here, such as
// id, status, isActive, branchIds and password, are not taken over by those copy loops, so adding
// a key makes it writable through both.
const char *const riderEditableKeys[] = {"fullName", "phone", "username", "vehicleType", "vehicleNumber",
                                         "fixedCommissionMinor", "distanceCommissionMinorPerKm", "dailySalaryMinor"};

} // namespace

// Gives the request body as text with a top-level password replaced by a fixed mask, which does
// not show the password's length. A JSON object is written out anew even without a password, so
// its spacing may differ from the bytes received.
QString demo::maskedRiderBody(const QByteArray &body)
{
    std::optional<bj::object> parsed = bodyObject(body);
    if (!parsed)
        return QString::fromUtf8(body);
    if (parsed->contains("password"))
        (*parsed)["password"] = "********";
    return QString::fromStdString(bj::serialize(*parsed));
}

// Compares trimmed and in lower case, so " Sam " clashes with "sam". Deactivated riders still
// count, because their records stay in the list. exceptId leaves out the rider being edited, who
// may keep his own name; createRider passes an empty one.
bool DemoBackend::riderUsernameTaken(const QString &username, const QString &exceptId) const
{
    const QString wanted = username.trimmed().toLower();
    return std::any_of(m_riders.cbegin(), m_riders.cend(), [&](const bj::object &rider) {
        return textOf(rider, "id") != exceptId && textOf(rider, "username").trimmed().toLower() == wanted;
    });
}

LoopbackHttpServer::Reply DemoBackend::createRider(const StaffAccount &account, const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("A JSON object is required."));
    const QString username = textOf(*body, "username").trimmed();
    // A password under 8 characters is treated like a missing one: 7 are refused, 8 pass. It is
    // measured as sent, without trimming.
    if (textOf(*body, "fullName").trimmed().isEmpty() || textOf(*body, "phone").trimmed().isEmpty()
        || username.isEmpty() || textOf(*body, "password").size() < 8)
        return message(400, QStringLiteral("fullName, phone, username and password are required."));
    const bj::value *branches = body->if_contains("branchIds");
    if (!branches || !branches->is_array() || branches->get_array().empty())
        return message(400, QStringLiteral("branchIds must name at least one branch."));
    // One branch out of the caller's reach refuses the whole request.
    for (const bj::value &id : branches->get_array()) {
        if (!canSeeBranch(account, textOf(&id)))
            return message(403, QStringLiteral("You do not have access to this branch."));
    }
    // Without capabilities or a numeric maxRiders the limit becomes 0, which means unlimited. With
    // a limit of 5, the sixth rider is refused; deactivated riders count too, since
    // deactivateRider keeps their records.
    const qint64 limit = textOf(m_tenant.contains("capabilities") && m_tenant.at("capabilities").is_object()
                                    ? m_tenant.at("capabilities").get_object()
                                    : bj::object(),
                                "maxRiders")
                             .toLongLong();
    if (limit > 0 && m_riders.size() >= limit)
        return message(409, QStringLiteral("The riders limit has been reached."));
    if (riderUsernameTaken(username, QString()))
        return message(409, QStringLiteral("This user ID is already taken."));
    bj::object rider;
    rider["id"] = js(newUuid());
    // Values are stored as sent, so the username keeps any outer spaces; riderUsernameTaken trims
    // the stored names for that reason.
    for (const char *key : riderEditableKeys) {
        if (const bj::value *value = body->if_contains(key))
            rider[key] = *value;
    }
    rider["branchIds"] = *branches;
    rider["status"] = "AVAILABLE";
    rider["isActive"] = true;
    m_riders.append(rider);
    return jsonReply(201, riderJson(rider));
}

// A partial update: a key missing from the body leaves its field alone, while a key sent as null
// stores null. Branches are changed through assignRiderBranches instead.
LoopbackHttpServer::Reply DemoBackend::updateRider(const StaffAccount &account, const QString &riderId,
                                                   const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("A JSON object is required."));
    // riderById returns a const pointer, so the record is looked up here through an iterator that
    // can be written to.
    auto rider = std::find_if(m_riders.begin(), m_riders.end(),
                              [&riderId](const bj::object &r) { return textOf(r, "id") == riderId; });
    if (rider == m_riders.end() || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    if (body->contains("username") && riderUsernameTaken(textOf(*body, "username"), riderId))
        return message(409, QStringLiteral("This user ID is already taken."));
    // The type is checked before the first field is written, so a bad isActive does not leave the
    // rider half updated.
    const bj::value *active = body->if_contains("isActive");
    if (active && !active->is_bool())
        return message(400, QStringLiteral("isActive must be true or false."));
    for (const char *key : riderEditableKeys) {
        if (const bj::value *value = body->if_contains(key))
            (*rider)[key] = *value;
    }
    if (active) {
        (*rider)["isActive"] = active->get_bool();
        // Back on the books a rider starts off shift, as after a deactivation.
        (*rider)["status"] = active->get_bool() ? "AVAILABLE" : "OFFLINE";
    }
    return jsonReply(200, riderJson(*rider));
}

// The record is marked inactive, not removed, so its username stays taken and it can be switched
// on again through updateRider.
LoopbackHttpServer::Reply DemoBackend::deactivateRider(const StaffAccount &account, const QString &riderId)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    auto rider = std::find_if(m_riders.begin(), m_riders.end(),
                              [&riderId](const bj::object &r) { return textOf(r, "id") == riderId; });
    if (rider == m_riders.end() || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    const QString riderName = textOf(*rider, "fullName");
    // Any held order blocks this, whether ASSIGNED or DISPATCHED; the first one found is named in
    // the reply.
    for (const bj::object &order : std::as_const(m_orders)) {
        if (const bj::object *held = currentAssignment(textOf(order, "id")); held && textOf(*held, "riderId") == riderId)
            return message(409, QStringLiteral("%1 still holds order %2.").arg(riderName, textOf(order, "orderNumber")));
    }
    (*rider)["isActive"] = false;
    (*rider)["status"] = "OFFLINE";
    return noContent();
}

// The new list is built aside and stored only at the end, so a bad id halfway through leaves the
// rider's branches as they were.
LoopbackHttpServer::Reply DemoBackend::assignRiderBranches(const StaffAccount &account, const QString &riderId,
                                                           const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    auto rider = std::find_if(m_riders.begin(), m_riders.end(),
                              [&riderId](const bj::object &r) { return textOf(r, "id") == riderId; });
    if (rider == m_riders.end() || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *ids = body ? body->if_contains("branchIds") : nullptr;
    if (!ids || !ids->is_array() || ids->get_array().empty())
        return message(400, QStringLiteral("branchIds must name at least one branch."));
    // The set is replaced within the caller's reach only: a manager never sees, so never
    // unlinks, the rider's branches outside their own.
    bj::array branches;
    const bj::value *held = rider->if_contains("branchIds");
    // For a manager of A and B and a rider in A and C, a request for B keeps C, drops A and then
    // adds B, giving C, B. For an owner nothing is carried over, so the request replaces the whole
    // list.
    if (account.role != u"TENANT_OWNER" && held && held->is_array()) {
        for (const bj::value &id : held->get_array()) {
            if (!account.branchIds.contains(textOf(&id)))
                branches.push_back(id);
        }
    }
    for (const bj::value &id : ids->get_array()) {
        const QString branchId = id.is_string() ? textOf(&id).trimmed() : QString();
        if (branchId.isEmpty() || !branchById(branchId))
            return message(400, QStringLiteral("branchIds must name existing branches."));
        if (!canSeeBranch(account, branchId))
            return message(403, QStringLiteral("You do not have access to this branch."));
        // Skips a branch already in the list, so an id sent twice is stored once.
        if (std::none_of(branches.begin(), branches.end(), [&branchId](const bj::value &kept) { return textOf(&kept) == branchId; }))
            branches.push_back(js(branchId));
    }
    (*rider)["branchIds"] = std::move(branches);
    return jsonReply(200, riderJson(*rider));
}
