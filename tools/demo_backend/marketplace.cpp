/*
 * Serves the staff routes for marketplace orders, each of which spans branch orders of one or more
 * brands. A stored entry in m_marketplaceOrders mainly lists the ids of its branch orders; status,
 * bills and brand groups are worked out from those orders on every read by marketplaceView.
 * Accepting, dispatching and delivering therefore change the branch orders themselves, while rider
 * assignments are kept in m_marketplaceRiders by marketplace order id. The write methods and the
 * rider reads first go through wholeMarketplaceOrder, which fills in the refusal for a caller who
 * may not act on the whole order. Requests are checked in full before anything is changed.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QRegularExpression>
#include <QSet>

using namespace demo;

namespace {

// The option keys the marketplace leaves on its branch orders: its own lines come without them.
const char *const marketplaceOptionKeys[] = {
    "selections", "variation", "variations", "variationGroups", "selectedVariation", "selectedVariations",
    "variationName", "selectedVariationName", "variationOptionName", "selectedOptionName", "variantName", "sizeName",
    "addOns", "addons", "addOnGroups", "addonGroups", "selectedAddOns", "modifiers", "modifierOptions", "upgrades",
    "upgradeOptions", "upgradeGroups", "note", "notes", "instructions"};

// One list for zeroing, copying and adding up, so the fulfillment, brand and order bills have the
// same fields. A key added here appears in all three.
const char *const marketplaceBillKeys[] = {"subtotal", "discount", "deliveryFee", "deliveryDiscount", "total"};

bool isMarketplaceUuid(const QString &text)
{
    // The \A and \z anchors demand a match of the whole text; unlike $, \z does not let a trailing
    // line break through. The static keeps the pattern from being compiled on each call.
    static const QRegularExpression uuid(
        QStringLiteral("\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    return uuid.match(text).hasMatch();
}

// Only an explicit false makes a rider inactive; a missing or non-boolean "isActive" counts as
// active.
bool marketplaceActiveRider(const bj::object &rider)
{
    const bj::value *active = rider.if_contains("isActive");
    return !active || !active->is_bool() || active->get_bool();
}

// Cancelled and rejected branch orders no longer count: they neither hold up a whole-order step
// nor add to the amounts a rider carries.
bool marketplaceLive(const QString &status)
{
    return status != u"CANCELLED" && status != u"REJECTED";
}

// The whole-order step due now, as the console works it out.
QString marketplaceDueStep(const QStringList &statuses)
{
    QStringList live;
    for (const QString &status : statuses) {
        if (marketplaceLive(status))
            live.append(status);
    }
    // True for an empty list as well, which is why both uses below first ask for a status that
    // must be present.
    const auto only = [&live](const QStringList &allowed) {
        return std::all_of(live.cbegin(), live.cend(), [&allowed](const QString &s) { return allowed.contains(s); });
    };
    // Dispatch is due once at least one pickup is ready and no live one is still behind. READY,
    // DELIVERED and CANCELLED give DISPATCH; READY and ACCEPTED give nothing, because the accepted
    // pickup is not ready yet.
    if (live.contains(u"READY") && only({QStringLiteral("READY"), QStringLiteral("DISPATCHED"), QStringLiteral("DELIVERED")}))
        return QStringLiteral("DISPATCH");
    // Reached with DISPATCHED and DELIVERED alone, a pickup still READY having been handled above.
    // When all are delivered no step is left and the result is empty.
    if (live.contains(u"DISPATCHED") && only({QStringLiteral("DISPATCHED"), QStringLiteral("DELIVERED")}))
        return QStringLiteral("MARK_DELIVERED");
    return {};
}

// The status of an order (or a brand's share) follows its branch orders as they are now: the
// one status they all share, leaving cancelled ones aside, "IN_PROGRESS" while they differ and
// "CANCELLED" once none is left, so every page that shows the order tells the same state.
QString marketplaceStatusOf(const QStringList &statuses)
{
    QStringList live;
    for (const QString &status : statuses) {
        // Repeated statuses are dropped, so a list of size one below means that all live branch
        // orders agree: ACCEPTED, ACCEPTED, CANCELLED gives ACCEPTED, while ACCEPTED and READY
        // give IN_PROGRESS.
        if (marketplaceLive(status) && !live.contains(status))
            live.append(status);
    }
    // Two cases look alike here: no branch orders at all reads as PLACED, while orders that are
    // all cancelled or rejected read as CANCELLED.
    if (live.isEmpty())
        return statuses.isEmpty() ? QStringLiteral("PLACED") : QStringLiteral("CANCELLED");
    return live.size() == 1 ? live.constFirst() : QStringLiteral("IN_PROGRESS");
}

// Changes the branch order in place, so the caller must pass the stored object and not a copy. The
// same time goes into "updatedAt" and the history step, and marketplaceAssignmentJson later reads
// "updatedAt" as the pickup time. An order without a "statusHistory" array does not get one.
void marketplaceSetStatus(bj::object &order, const QString &status)
{
    const QString at = isoUtc(QDateTime::currentDateTimeUtc());
    order["status"] = js(status);
    order["updatedAt"] = js(at);
    bj::object step;
    step["status"] = js(status);
    step["at"] = js(at);
    if (bj::value *history = order.if_contains("statusHistory"); history && history->is_array())
        history->get_array().push_back(std::move(step));
}

} // namespace

// The "*" stands at index 3 of the path, after "admin", "marketplace" and "orders", which is why
// each handler takes the order id from call.path[3]. The routes ask only for a signed-in account;
// branch and role rules are applied in the handlers.
void DemoBackend::addMarketplaceRoutes()
{
    addRoute("GET", {"admin", "marketplace", "orders"}, Access::signedIn,
             [this](const Call &call) { return marketplaceOrderList(*call.account, call.query); });
    addRoute("GET", {"admin", "marketplace", "orders", "*"}, Access::signedIn,
             [this](const Call &call) { return marketplaceOrder(*call.account, call.path[3]); });
    addRoute("POST", {"admin", "marketplace", "orders", "*", "accept-on-behalf"}, Access::signedIn,
             [this](const Call &call) { return acceptMarketplaceBrands(*call.account, call.path[3], call.request); });
    addRoute("PUT", {"admin", "marketplace", "orders", "*", "status"}, Access::signedIn,
             [this](const Call &call) { return moveMarketplaceOrder(*call.account, call.path[3], call.request); });
    addRoute("GET", {"admin", "marketplace", "orders", "*", "delivery-assignment"}, Access::signedIn,
             [this](const Call &call) { return marketplaceAssignment(*call.account, call.path[3]); });
    addRoute("PUT", {"admin", "marketplace", "orders", "*", "delivery-assignment"}, Access::signedIn,
             [this](const Call &call) { return assignMarketplaceRider(*call.account, call.path[3], call.request); });
    addRoute("POST", {"admin", "marketplace", "orders", "*", "delivery-assignment", "unassign"}, Access::signedIn,
             [this](const Call &call) { return unassignMarketplaceRider(*call.account, call.path[3], call.request); });
    addRoute("GET", {"admin", "marketplace", "orders", "*", "eligible-riders"}, Access::signedIn,
             [this](const Call &call) { return marketplaceEligibleRiders(*call.account, call.path[3]); });
}

// The pointer leads into m_marketplaceOrders and holds only as long as that list is not changed.
// An unknown id gives nullptr.
const bj::object *DemoBackend::marketplaceSeed(const QString &orderId) const
{
    for (const bj::object &entry : m_marketplaceOrders) {
        if (textOf(entry, "id") == orderId)
            return &entry;
    }
    return nullptr;
}

// Returns pointers to the stored branch orders, in the order the entry lists them, so that writers
// can change them directly. The caller does not own them. Ids that match no order are left out.
QList<bj::object *> DemoBackend::marketplaceParts(const bj::object &seed)
{
    QList<bj::object *> parts;
    if (const bj::value *ids = seed.if_contains("fulfillments"); ids && ids->is_array()) {
        for (const bj::value &id : ids->get_array()) {
            if (bj::object *order = orderById(textOf(&id)))
                parts.append(order);
        }
    }
    return parts;
}

// Put together from the branch orders as they are now, so a status change on the board shows
// in the marketplace order too. An account that sees only some of its branches gets the
// "ASSIGNED" view of those.
std::optional<bj::object> DemoBackend::marketplaceView(const StaffAccount &account, const bj::object &seed) const
{
    QList<const bj::object *> parts;
    bool whole = true;
    // The cast is needed because marketplaceParts hands out writable pointers for the methods that
    // change orders; here they are only read.
    for (const bj::object *order : const_cast<DemoBackend *>(this)->marketplaceParts(seed)) {
        // A single hidden branch is enough to turn the scope into "ASSIGNED", which also bars the
        // account from whole-order actions.
        if (canSeeBranch(account, textOf(*order, "branchId")))
            parts.append(order);
        else
            whole = false;
    }
    // An account that sees none of the branches gets nothing, and the caller answers as if the
    // order did not exist.
    if (parts.isEmpty())
        return std::nullopt;

    bj::object orderBill;
    // The sums below read each key back as a number, and to_number throws on the null that a
    // missing key would give, so every key starts at 0.
    for (const char *key : marketplaceBillKeys)
        orderBill[key] = 0;
    bj::array brands;
    for (const bj::object *order : parts) {
        const QString brandId = textOf(*order, "brandId");
        bj::object *brand = nullptr;
        // Searched afresh for each branch order, because push_back may move the array's elements
        // and leave an older pointer dangling. Brands appear in the order in which their first
        // visible branch order comes.
        for (bj::value &existing : brands) {
            if (textOf(existing.get_object(), "brandId") == brandId)
                brand = &existing.get_object();
        }
        if (!brand) {
            bj::object added;
            added["brandId"] = js(brandId);
            for (const bj::object &known : m_brands) {
                if (textOf(known, "id") == brandId)
                    added["brandName"] = js(textOf(known, "name"));
            }
            // A first value only; the loop after the grouping replaces it with the status of all
            // the brand's visible branch orders.
            added["status"] = js(textOf(*order, "status"));
            bj::object brandBill;
            for (const char *key : marketplaceBillKeys)
                brandBill[key] = 0;
            added["bill"] = std::move(brandBill);
            added["fulfillments"] = bj::array();
            brands.push_back(std::move(added));
            brand = &brands.back().get_object();
        }
        // Null when the bill is missing or not an object; each amount then counts as 0.
        const bj::object *orderBillSeed = order->if_contains("bill") ? order->at("bill").if_object() : nullptr;
        bj::object bill;
        for (const char *key : marketplaceBillKeys) {
            const qint64 amount = orderBillSeed ? integerOf(*orderBillSeed, key) : 0;
            bill[key] = amount;
            // Each amount is added at two levels. Two branch orders of 500 and 300 for one brand
            // and one of 200 for another give brand totals of 800 and 200 and an order total of
            // 1000. Cancelled ones are included here, unlike in the rider's amounts.
            brand->at("bill").get_object()[key] = brand->at("bill").get_object()[key].to_number<qint64>() + amount;
            orderBill[key] = orderBill[key].to_number<qint64>() + amount;
        }
        bj::object fulfillment;
        fulfillment["orderId"] = js(textOf(*order, "id"));
        fulfillment["branchId"] = js(textOf(*order, "branchId"));
        fulfillment["branchName"] = js(textOf(*order, "branchName"));
        fulfillment["status"] = js(textOf(*order, "status"));
        // Takes the digits after the last dash as a number, so "KHI-0042" becomes 42. Text that is
        // not a number there becomes 0.
        fulfillment["orderNumber"] = textOf(*order, "orderNumber").section(u'-', -1).toLongLong();
        fulfillment["bill"] = std::move(bill);
        // The marketplace's own lines carry no options: those live on the branch order.
        bj::array items;
        if (const bj::value *lines = order->if_contains("items"); lines && lines->is_array()) {
            for (const bj::value &line : lines->get_array()) {
                if (!line.is_object())
                    continue;
                // A copy, so that erasing the option keys leaves the branch order's own lines
                // untouched.
                bj::object item = line.get_object();
                for (const char *key : marketplaceOptionKeys)
                    item.erase(key);
                items.push_back(std::move(item));
            }
        }
        fulfillment["items"] = std::move(items);
        brand->at("fulfillments").get_array().push_back(std::move(fulfillment));
    }

    // The order's own status is the whole order's, whoever looks at it.
    QStringList statuses;
    // Read again from all branch orders and not from `parts`, which holds just the visible ones.
    // The brand statuses below do come from the visible ones, so in an "ASSIGNED" view they may
    // differ from the order's status.
    for (const bj::object *order : const_cast<DemoBackend *>(this)->marketplaceParts(seed))
        statuses.append(textOf(*order, "status"));
    for (bj::value &brand : brands) {
        QStringList ofBrand;
        for (const bj::value &fulfillment : brand.at("fulfillments").get_array())
            ofBrand.append(textOf(fulfillment.get_object(), "status"));
        brand.get_object()["status"] = js(marketplaceStatusOf(ofBrand));
    }

    bj::object answer;
    answer["id"] = seed.at("id");
    answer["status"] = js(marketplaceStatusOf(statuses));
    // wholeMarketplaceOrder relies on this value to decide who may act on the order.
    answer["scope"] = whole ? "TENANT" : "ASSIGNED";
    answer["currency"] = "PKR";
    answer["createdAt"] = js(textOf(seed, "createdAt"));
    const QString notes = textOf(seed, "notes");
    answer["notes"] = notes.isEmpty() ? bj::value(nullptr) : bj::value(js(notes));
    answer["customerAddressLine"] = js(textOf(seed, "customerAddressLine"));
    answer["bill"] = std::move(orderBill);
    answer["brands"] = std::move(brands);
    return answer;
}

LoopbackHttpServer::Reply DemoBackend::marketplaceOrder(const StaffAccount &account, const QString &orderId) const
{
    const bj::object *seed = marketplaceSeed(orderId);
    // An unknown id and an order outside the account's branches both end in the same 404, so the
    // answer does not reveal which it was.
    const std::optional<bj::object> view = seed ? marketplaceView(account, *seed) : std::nullopt;
    if (!view)
        return message(404, QStringLiteral("Marketplace order not found."));
    return jsonReply(200, *view);
}

// Pages of 20, newest first, of the orders this account sees some part of; "from" inclusive,
// "to" exclusive.
LoopbackHttpServer::Reply DemoBackend::marketplaceOrderList(const StaffAccount &account, const Query &query) const
{
    bool pageOk = true;
    const int page = query.value(QStringLiteral("page"), QStringLiteral("0")).toInt(&pageOk);
    bool sizeOk = true;
    const int size = query.value(QStringLiteral("size"), QStringLiteral("20")).toInt(&sizeOk);
    // A date that was given but cannot be read must be told apart from one left out: both are
    // invalid here, so the check below also asks whether the query contains the key.
    const QDateTime from = query.contains(QStringLiteral("from")) ? parseIso(query.value(QStringLiteral("from"))) : QDateTime();
    const QDateTime to = query.contains(QStringLiteral("to")) ? parseIso(query.value(QStringLiteral("to"))) : QDateTime();
    if (!pageOk || !sizeOk || page < 0 || size < 1 || size > 100
        || (query.contains(QStringLiteral("from")) && !from.isValid()) || (query.contains(QStringLiteral("to")) && !to.isValid())
        || (from.isValid() && to.isValid() && from >= to))
        return message(400, QStringLiteral("Choose a valid date range and page size."));

    // Pointers are sorted instead of the entries, which leaves m_marketplaceOrders in its own
    // order and spares copying. The stable sort keeps that order for entries created at the same
    // time, so pages do not shuffle between calls.
    QList<const bj::object *> seeds;
    for (const bj::object &entry : m_marketplaceOrders)
        seeds.append(&entry);
    std::stable_sort(seeds.begin(), seeds.end(), [](const bj::object *a, const bj::object *b) {
        return parseIso(textOf(*a, "createdAt")) > parseIso(textOf(*b, "createdAt"));
    });
    bj::array visible;
    for (const bj::object *entry : seeds) {
        const QDateTime created = parseIso(textOf(*entry, "createdAt"));
        // Half-open, so ranges that meet do not overlap: an order created exactly at `to` belongs
        // to the range that starts there.
        if ((from.isValid() && created < from) || (to.isValid() && created >= to))
            continue;
        // Views are built before paging because only this step shows whether the account sees the
        // order. The totals below thus count visible orders alone.
        if (std::optional<bj::object> view = marketplaceView(account, *entry))
            visible.push_back(std::move(*view));
    }
    bj::array content;
    // Page numbers start at 0: page 1 of size 20 covers indexes 20 to 39. A page past the end
    // gives an empty "content" and still a 200.
    for (qsizetype i = qsizetype(page) * size; i < qsizetype(visible.size()) && i < qsizetype(page + 1) * size; ++i)
        content.push_back(visible[std::size_t(i)]);
    bj::object answer;
    answer["content"] = std::move(content);
    answer["number"] = page;
    answer["size"] = size;
    answer["totalElements"] = qint64(visible.size());
    // Rounds up: 41 orders at 20 a page give (41 + 19) / 20 = 3 pages, and none give 0.
    answer["totalPages"] = (qint64(visible.size()) + size - 1) / size;
    return jsonReply(200, answer);
}

// The gate for whole-order work. It returns the stored entry, or nullptr after filling `refusal`,
// which stays untouched on success. An order the account cannot see is a 404; one it sees only in
// part, or with another role, is a 403.
const bj::object *DemoBackend::wholeMarketplaceOrder(const StaffAccount &account, const QString &orderId,
                                                     Reply *refusal) const
{
    const bj::object *seed = marketplaceSeed(orderId);
    const std::optional<bj::object> view = seed ? marketplaceView(account, *seed) : std::nullopt;
    if (!view) {
        *refusal = message(404, QStringLiteral("Marketplace order not found."));
        return nullptr;
    }
    if (textOf(*view, "scope") != u"TENANT"
        || (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")) {
        *refusal = message(403, QStringLiteral("Only a manager of the whole order can do this."));
        return nullptr;
    }
    return seed;
}

// Accepts the waiting pickups of the chosen brands on the customer's behalf.
LoopbackHttpServer::Reply DemoBackend::acceptMarketplaceBrands(const StaffAccount &account, const QString &orderId,
                                                               const Request &request)
{
    Reply refusal;
    const bj::object *seed = wholeMarketplaceOrder(account, orderId, &refusal);
    if (!seed)
        return refusal;
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *ids = body ? body->if_contains("brandIds") : nullptr;
    // Covers a body that is not a JSON object, a missing or non-array "brandIds", an empty list
    // and one longer than 100.
    if (!ids || !ids->is_array() || ids->get_array().empty() || ids->get_array().size() > 100)
        return message(400, QStringLiteral("Select between 1 and 100 distinct brands."));
    const QList<bj::object *> parts = marketplaceParts(*seed);
    QStringList chosen;
    for (const bj::value &id : ids->get_array()) {
        const QString brandId = textOf(&id);
        const bool ofThisOrder = std::any_of(parts.cbegin(), parts.cend(),
                                             [&brandId](const bj::object *part) { return textOf(*part, "brandId") == brandId; });
        // One bad entry refuses the whole request: an id that is no text or no UUID, a repeat, or
        // a brand without a branch order here. The check runs through the entire list before the
        // first status changes, so a refusal leaves nothing half accepted.
        if (!id.is_string() || !isMarketplaceUuid(brandId) || chosen.contains(brandId) || !ofThisOrder)
            return message(400, QStringLiteral("Select brands of this order, each once."));
        chosen.append(brandId);
    }
    bj::array newly;
    bj::array already;
    qint64 updated = 0;
    for (const QString &brandId : std::as_const(chosen)) {
        qint64 accepted = 0;
        for (bj::object *part : parts) {
            // Only waiting pickups move; those further along or cancelled keep their status. A
            // brand may have several, and all of its waiting ones are accepted.
            if (textOf(*part, "brandId") == brandId && textOf(*part, "status") == u"PLACED") {
                marketplaceSetStatus(*part, QStringLiteral("ACCEPTED"));
                ++accepted;
            }
        }
        (accepted > 0 ? newly : already).push_back(js(brandId));
        updated += accepted;
    }
    // Zero updates also mean that nothing was written, so there is nothing to undo. If at least
    // one brand had a waiting pickup the request succeeds, and the others are listed as already
    // accepted.
    if (updated == 0)
        return message(409, QStringLiteral("No pickup of the selected brands is waiting."));
    say(QStringLiteral("marketplace order %1: %2 pickup(s) accepted on the brands' behalf").arg(orderId).arg(updated));
    bj::object answer;
    answer["marketplaceOrderId"] = js(orderId);
    answer["brandIds"] = ids->get_array();
    answer["newlyAcceptedBrandIds"] = std::move(newly);
    answer["alreadyAcceptedBrandIds"] = std::move(already);
    answer["updatedFulfillmentCount"] = updated;
    // Built after the changes, so it shows the new statuses. It can be dereferenced without a
    // check, as wholeMarketplaceOrder has already found this account's view of the same order.
    answer["order"] = *marketplaceView(account, *seed);
    return jsonReply(200, answer);
}

// Dispatches every ready pickup, or marks every dispatched one delivered, when that step is due.
LoopbackHttpServer::Reply DemoBackend::moveMarketplaceOrder(const StaffAccount &account, const QString &orderId,
                                                            const Request &request)
{
    Reply refusal;
    const bj::object *seed = wholeMarketplaceOrder(account, orderId, &refusal);
    if (!seed)
        return refusal;
    const std::optional<bj::object> body = bodyObject(request.body);
    // A missing or unreadable body leaves the action empty, which the next check refuses along
    // with unknown names.
    const QString action = body ? textOf(*body, "action") : QString();
    if (action != u"DISPATCH" && action != u"MARK_DELIVERED")
        return message(400, QStringLiteral("Unsupported whole-order action."));
    const QList<bj::object *> parts = marketplaceParts(*seed);
    QStringList statuses;
    for (const bj::object *part : parts)
        statuses.append(textOf(*part, "status"));
    // The step must be the one due by the current statuses, not merely a known one. A repeated
    // DISPATCH gets a 409, because after the first the due step is MARK_DELIVERED.
    if (marketplaceDueStep(statuses) != action)
        return message(409, QStringLiteral("This order is not due for that step."));
    const QString from = action == u"DISPATCH" ? QStringLiteral("READY") : QStringLiteral("DISPATCHED");
    const QString to = action == u"DISPATCH" ? QStringLiteral("DISPATCHED") : QStringLiteral("DELIVERED");
    for (bj::object *part : parts) {
        // Pickups in other states stay as they are: dispatching READY, DELIVERED and CANCELLED
        // gives DISPATCHED, DELIVERED and CANCELLED.
        if (textOf(*part, "status") == from)
            marketplaceSetStatus(*part, to);
    }
    say(QStringLiteral("marketplace order %1: %2").arg(orderId, action));
    return jsonReply(200, *marketplaceView(account, *seed));
}

// Adds to a copy of the assignment what follows from the branch orders at this moment: amounts,
// lists of ids and one pickup for each branch order. None of this is stored, so a later status
// change shows at the next read. The assignment must already hold an "assignmentId", since at()
// throws without it.
bj::object DemoBackend::marketplaceAssignmentJson(const bj::object &seed, const bj::object &assignment) const
{
    bj::object answer = assignment;
    answer["marketplaceOrderId"] = seed.at("id");
    answer["notes"] = textOf(seed, "notes").isEmpty() ? bj::value(nullptr) : bj::value(js(textOf(seed, "notes")));
    answer["currency"] = "PKR";
    qint64 total = 0;
    qint64 cash = 0;
    qint64 collectible = 0;
    bool onTheWay = false;
    bj::array ready, pending, delivered, cashIds, pickups;
    for (const bj::object *part : const_cast<DemoBackend *>(this)->marketplaceParts(seed)) {
        const QString id = textOf(*part, "id");
        const QString status = textOf(*part, "status");
        const bool live = marketplaceLive(status);
        // Bills hold whole units and the "Minor" fields hundredths, so a total of 1250 becomes
        // 125000.
        const qint64 amount = part->if_contains("bill") ? integerOf(part->at("bill").get_object(), "total") * 100 : 0;
        if (live)
            total += amount;
        if (live && textOf(*part, "paymentMethod") == u"CASH") {
            cash += amount;
            cashIds.push_back(js(id));
            // Cash of a delivered order counts as collected. With cash orders of 500 delivered and
            // 300 still ready, "codAmountMinor" is 80000, "collectibleCodMinor" 30000 and
            // "codCollectedMinor" 50000.
            if (status != u"DELIVERED")
                collectible += amount;
        }
        // A dispatched order goes into none of the three lists, being picked up but not delivered;
        // a cancelled or rejected one is left out too. Both still appear under "pickups".
        if (status == u"READY")
            ready.push_back(js(id));
        else if (status == u"DELIVERED")
            delivered.push_back(js(id));
        else if (live && status != u"DISPATCHED")
            pending.push_back(js(id));
        // One dispatched branch order is enough for "canDeliver".
        onTheWay = onTheWay || status == u"DISPATCHED";
        bj::object pickup;
        pickup["orderId"] = js(id);
        pickup["assignmentId"] = assignment.at("assignmentId");
        for (const bj::object &known : m_brands) {
            if (textOf(known, "id") == textOf(*part, "brandId"))
                pickup["brandName"] = js(textOf(known, "name"));
        }
        pickup["branchName"] = js(textOf(*part, "branchName"));
        pickup["orderStatus"] = js(status);
        pickup["cancelled"] = !live;
        // Null until the branch order is dispatched, then its "updatedAt", which
        // marketplaceSetStatus renews with each step.
        pickup["pickedUpAt"] = status == u"DISPATCHED" || status == u"DELIVERED" ? bj::value(js(textOf(*part, "updatedAt")))
                                                                                 : bj::value(nullptr);
        pickups.push_back(std::move(pickup));
    }
    answer["totalMinor"] = total;
    answer["codAmountMinor"] = cash;
    answer["codCollectedMinor"] = cash - collectible;
    answer["codCollectionRequired"] = cash > 0;
    answer["deliveryReadyOrderIds"] = std::move(ready);
    answer["pendingPickupOrderIds"] = std::move(pending);
    answer["deliveredOrderIds"] = std::move(delivered);
    answer["codCollectionOrderIds"] = std::move(cashIds);
    answer["collectibleCodMinor"] = collectible;
    answer["canDeliver"] = onTheWay;
    answer["pickups"] = std::move(pickups);
    return answer;
}

LoopbackHttpServer::Reply DemoBackend::marketplaceAssignment(const StaffAccount &account, const QString &orderId) const
{
    Reply refusal;
    const bj::object *seed = wholeMarketplaceOrder(account, orderId, &refusal);
    if (!seed)
        return refusal;
    const auto found = m_marketplaceRiders.constFind(orderId);
    // An order without a rider is a normal state and answers with no content, not with an error.
    if (found == m_marketplaceRiders.cend())
        return noContent();
    return jsonReply(200, marketplaceAssignmentJson(*seed, *found));
}

LoopbackHttpServer::Reply DemoBackend::assignMarketplaceRider(const StaffAccount &account, const QString &orderId,
                                                              const Request &request)
{
    Reply refusal;
    const bj::object *seed = wholeMarketplaceOrder(account, orderId, &refusal);
    if (!seed)
        return refusal;
    const std::optional<bj::object> body = bodyObject(request.body);
    // A missing body, an unknown rider and an inactive one share the same refusal. Past this check
    // `body` is known to hold a value, which the note below relies on.
    const bj::object *rider = body ? riderById(textOf(*body, "riderId")) : nullptr;
    if (!rider || !marketplaceActiveRider(*rider))
        return message(400, QStringLiteral("Choose an active rider."));
    bj::object assignment;
    const auto previous = m_marketplaceRiders.constFind(orderId);
    // Changing the rider keeps the assignment id, so it remains one assignment with a new rider. A
    // new id is made only when the order has none, which includes the case after an unassign.
    assignment["assignmentId"] = previous != m_marketplaceRiders.cend() ? previous->at("assignmentId") : bj::value(js(newUuid()));
    assignment["riderId"] = js(textOf(*rider, "id"));
    assignment["riderName"] = js(textOf(*rider, "fullName"));
    assignment["status"] = "ACCEPTED";
    assignment["isActive"] = true;
    const bj::value *note = body->if_contains("note");
    // A note that is not text is answered as null, and it does not carry over from the previous
    // rider.
    assignment["note"] = note && note->is_string() ? *note : bj::value(nullptr);
    assignment["reason"] = nullptr;
    // Replaces the earlier entry, so an order has at most one rider. `previous` was read before
    // this point, as an insert can invalidate the iterator.
    m_marketplaceRiders.insert(orderId, assignment);
    say(QStringLiteral("marketplace order %1: rider %2").arg(orderId, textOf(*rider, "fullName")));
    return jsonReply(200, marketplaceAssignmentJson(*seed, assignment));
}

LoopbackHttpServer::Reply DemoBackend::unassignMarketplaceRider(const StaffAccount &account, const QString &orderId,
                                                                const Request &request)
{
    Reply refusal;
    const bj::object *seed = wholeMarketplaceOrder(account, orderId, &refusal);
    if (!seed)
        return refusal;
    const auto found = m_marketplaceRiders.constFind(orderId);
    if (found == m_marketplaceRiders.cend())
        return message(409, QStringLiteral("This order has no rider."));
    // Copied before the removal, because `found` points into the hash and is no longer valid
    // afterwards.
    bj::object assignment = *found;
    m_marketplaceRiders.remove(orderId);
    const std::optional<bj::object> body = bodyObject(request.body);
    // The cancelled state lives only in this answer: the stored entry is already gone, so
    // marketplaceAssignment then answers with no content.
    assignment["status"] = "CANCELLED";
    assignment["isActive"] = false;
    // The body is optional here; without one the reason is empty text and the rider is still taken
    // off.
    assignment["reason"] = js(body ? textOf(*body, "reason") : QString());
    return jsonReply(200, marketplaceAssignmentJson(*seed, assignment));
}

// Every active rider of the tenant who is on shift, with the marketplace orders each already
// carries. The list marks no one ineligible, so whoever is listed can be chosen: a rider off
// shift is left out, as the branch orders' eligible riders mark him.
LoopbackHttpServer::Reply DemoBackend::marketplaceEligibleRiders(const StaffAccount &account, const QString &orderId) const
{
    Reply refusal;
    // Only the permission matters here. The list itself does not depend on the order, so the
    // returned entry is not kept.
    if (!wholeMarketplaceOrder(account, orderId, &refusal))
        return refusal;
    bj::array list;
    for (const bj::object &rider : m_riders) {
        if (!marketplaceActiveRider(rider) || textOf(rider, "status") == u"OFFLINE")
            continue;
        qint64 carrying = 0;
        // Counted from the stored assignments, including the one for the order being asked about
        // if this rider already has it.
        for (const bj::object &assignment : m_marketplaceRiders)
            carrying += textOf(assignment, "riderId") == textOf(rider, "id") ? 1 : 0;
        bj::object entry;
        entry["id"] = rider.at("id");
        entry["fullName"] = js(textOf(rider, "fullName"));
        entry["status"] = js(textOf(rider, "status"));
        entry["activeMarketplaceOrderCount"] = carrying;
        list.push_back(std::move(entry));
    }
    return jsonReply(200, list);
}
