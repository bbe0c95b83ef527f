/*
 * Builds, lists and moves the demo's orders, which live in m_orders for the run. buildOrder turns
 * a short seed into a full order with its bill and status history, and addIncomingOrder makes such
 * a seed by rotating through prepared data and puts the result at the front. The route handlers
 * find an order, check that the account may see its branch, and pass status changes on to
 * applyAction. That method alone moves an existing order here, so history, payment status and
 * rider assignment stay in step.
 */
#include "demo_backend.h"

#include "demo_json.h"
#include "paging.h"

#include <algorithm>

using namespace demo;

namespace {

// New orders stop piling up in a branch that nobody works through.
constexpr int maxWaitingOrdersPerBranch = 25;

// Orders in one of these states cannot be cancelled. The list is built once, on first use, and
// handed out by reference.
const QStringList &finalStatuses()
{
    static const QStringList statuses{QStringLiteral("DELIVERED"), QStringLiteral("CANCELLED"),
                                      QStringLiteral("REJECTED")};
    return statuses;
}

// The statuses a board stage lists.
std::optional<QStringList> statusesOfBucket(const QString &bucket)
{
    // Two stages cover a pair of statuses each; the others carry the name of their single status.
    // No value means the stage is unknown, which listOrders answers with 400. The caller passes
    // the name trimmed and in upper case.
    if (bucket == u"NEW")
        return QStringList{QStringLiteral("PLACED"), QStringLiteral("ACCEPTED")};
    if (bucket == u"CANCELLED")
        return QStringList{QStringLiteral("CANCELLED"), QStringLiteral("REJECTED")};
    static const QStringList single{QStringLiteral("PREPARING"), QStringLiteral("READY"),
                                    QStringLiteral("DISPATCHED"), QStringLiteral("DELIVERED")};
    if (single.contains(bucket))
        return QStringList{bucket};
    return std::nullopt;
}

// One allowed move: the action a client sends, the status the order must have, and the status it
// gets.
struct Step {
    const char *action;
    const char *from;
    const char *to;
};

// The steps form one chain in which each "to" is the next "from", so an order cannot skip a stage.
// CANCEL is absent because it is allowed from several statuses; applyAction handles it separately.
// Each action appears once, and applyAction relies on that when it refuses at the first row whose
// "from" does not fit.
constexpr Step orderSteps[] = {
    {"ACCEPT", "PLACED", "ACCEPTED"},
    {"START_COOKING", "ACCEPTED", "PREPARING"},
    {"MARK_READY", "PREPARING", "READY"},
    {"DISPATCH", "READY", "DISPATCHED"},
    {"MARK_DELIVERED", "DISPATCHED", "DELIVERED"},
};

} // namespace

void DemoBackend::addOrderRoutes()
{
    addRoute("GET", {"admin", "orders"}, Access::signedIn,
             [this](const Call &call) { return listOrders(*call.account, call.query); });
    // Other order listings share the details path; the demo does not serve them.
    addRoute(
        "GET", {"admin", "orders", "*"}, Access::signedIn,
        [this](const Call &call) { return orderDetails(*call.account, call.path[2]); },
        [](const QStringList &path) {
            // Returning false keeps this route from taking the path, so these words are not looked
            // up as order ids.
            return path[2] != u"history" && path[2] != u"dine-in" && path[2] != u"customer-insights";
        });
    addRoute("PUT", {"admin", "orders", "*", "status"}, Access::signedIn,
             [this](const Call &call) { return changeOrderStatus(*call.account, call.path[2], call.request); });
    addRoute("POST", {"admin", "orders", "history", "*", "cancel"}, Access::signedIn,
             [this](const Call &call) { return cancelFromHistory(*call.account, call.path[3], call.request); });
}

// ---- New orders ----------------------------------------------------------------------------

bj::object DemoBackend::buildOrder(const bj::object &seed, const QDateTime &createdAt)
{
    // Works from the seed alone and does not add the order to m_orders; the caller does that.
    // Status and type are trimmed and put in upper case here, because the filters and steps
    // elsewhere compare the stored status exactly. An unknown branch is tolerated and gives empty
    // names.
    const QString branchId = textOf(seed, "branchId");
    const bj::object *branch = branchById(branchId);
    const QString status = textOf(seed, "status").trimmed().toUpper();
    const QString type = textOf(seed, "orderType").trimmed().toUpper();
    const QString created = isoUtc(createdAt);

    bj::object order;
    // An id in the seed is kept, so other demo data can refer to it; without one a new id is made.
    order["id"] = js(textOf(seed, "id").isEmpty() ? newUuid() : textOf(seed, "id"));
    // Counter and marketplace orders carry plain numbers, the others a prefixed text.
    const bj::value *number = seed.if_contains("orderNumber");
    order["orderNumber"] = number && number->is_int64() ? *number : bj::value(js(textOf(seed, "orderNumber")));
    order["tenantId"] = js(textOf(m_tenant, "id"));
    order["branchId"] = js(branchId);
    order["branchName"] = js(branch ? textOf(*branch, "name") : QString());
    order["brandId"] = js(branch ? textOf(*branch, "brandId") : QString());
    order["status"] = js(status);
    order["orderType"] = js(type);
    order["paymentMethod"] = js(textOf(seed, "paymentMethod"));
    // Matches applyAction, which marks an order as paid when it reaches DELIVERED.
    order["paymentStatus"] = status == u"DELIVERED" ? "PAID" : "PENDING";
    order["customerName"] = js(textOf(seed, "customerName"));
    order["customerPhone"] = js(textOf(seed, "customerPhone"));
    // An address is either one line or a map with its phone, notes and coordinates.
    const bj::value *addressSeed = seed.if_contains("deliveryAddress");
    // Both forms end up as the same map with at least line1, plus a one-line copy in
    // customerAddressLine. A line1 that the map already has is kept. Without an address the order
    // gets an explicit null and no address line.
    if (addressSeed && addressSeed->is_object()) {
        bj::object where = addressSeed->get_object();
        const QString line = textOf(where, "formattedAddress");
        if (!where.contains("line1"))
            where["line1"] = js(line);
        order["deliveryAddress"] = std::move(where);
        order["customerAddressLine"] = js(line);
    } else if (const QString address = textOf(seed, "deliveryAddress"); !address.isEmpty()) {
        bj::object where;
        where["formattedAddress"] = js(address);
        where["line1"] = js(address);
        order["deliveryAddress"] = std::move(where);
        order["customerAddressLine"] = js(address);
    } else {
        order["deliveryAddress"] = nullptr;
    }
    if (const QString notes = textOf(seed, "notes"); !notes.isEmpty())
        order["notes"] = js(notes);
    if (const QString marketplaceId = textOf(seed, "marketplaceOrderId"); !marketplaceId.isEmpty())
        order["marketplaceOrderId"] = js(marketplaceId);

    qint64 subtotal = 0;
    bj::array items;
    bj::array names;
    if (const bj::value *list = seed.if_contains("items"); list && list->is_array()) {
        for (const bj::value &value : list->get_array()) {
            if (!value.is_object())
                continue;
            const bj::object &line = value.get_object();
            // A quantity of zero or below counts as 1, so each line adds at least one unit to the
            // bill.
            const qint64 quantity = std::max<qint64>(1, integerOf(line, "quantity", 1));
            const qint64 unitPrice = integerOf(line, "unitPrice");
            bj::object item;
            // Numbered from the items stored so far, before this one is added, so the first is
            // "-1". Entries that are not objects leave no gap in the numbers.
            item["orderItemId"] = js(textOf(order, "id") + QStringLiteral("-") + QString::number(items.size() + 1));
            item["title"] = js(textOf(line, "title"));
            item["name"] = js(textOf(line, "title"));
            item["quantity"] = quantity;
            item["unitPrice"] = unitPrice;
            item["lineTotal"] = quantity * unitPrice;
            // What the customer chose travels as the seed spells it.
            for (const char *key : {"variations", "variationName", "addOns", "note", "discount", "basePrice"}) {
                // Copied only when present, so an absent key stays absent. None of these keys
                // enters the sum, which uses quantity and unitPrice alone.
                if (const bj::value *chosen = line.if_contains(key))
                    item[key] = *chosen;
            }
            subtotal += quantity * unitPrice;
            items.push_back(std::move(item));
            names.push_back(js(textOf(line, "title")));
        }
    }
    // Delivery amounts in the seed are ignored for other order types, so addIncomingOrder can set
    // the fee without looking at the type.
    const qint64 deliveryFee = type == u"DELIVERY" ? integerOf(seed, "deliveryFee") : 0;
    const qint64 deliveryDiscount = type == u"DELIVERY" ? integerOf(seed, "deliveryDiscount") : 0;
    const qint64 discount = integerOf(seed, "discount");
    // A marketplace order's bill has no tax line, so its branch orders carry none either: the
    // same order adds up the same way on the board and on the marketplace pages. Counter orders
    // say for themselves (their prices are what the customer pays).
    const bool marketplacePart = !textOf(seed, "marketplaceOrderId").isEmpty();
    // A percentage in the seed always wins, even 0. Without one, marketplace parts get 0 and all
    // other orders 5.
    const qint64 taxPercent = seed.contains("taxPercent") ? integerOf(seed, "taxPercent") : (marketplacePart ? 0 : 5);
    // Integer division drops the fraction: 5 percent of 1990 is 99.5 and is billed as 99.
    const qint64 tax = subtotal * taxPercent / 100;
    bj::array charges;
    if (taxPercent > 0) {
        bj::object gst;
        gst["name"] = js(QStringLiteral("GST (%1%)").arg(taxPercent));
        gst["kind"] = "TAX";
        gst["amount"] = tax;
        charges.push_back(std::move(gst));
    }
    qint64 extras = 0;
    // Only the seed's own charges go into extras. The GST entry is already in the list and is
    // counted through tax, so adding it here would charge it twice.
    if (const bj::value *more = seed.if_contains("charges"); more && more->is_array()) {
        for (const bj::value &charge : more->get_array()) {
            if (!charge.is_object())
                continue;
            const QString kind = textOf(charge.get_object(), "kind");
            const qint64 amount = integerOf(charge.get_object(), "amount");
            // Discounts and deductions are recognised by their kind and subtracted, while the
            // entry is listed with its amount unchanged. A fee of 50 and a discount of 30 give
            // extras of 20.
            extras += kind.contains(u"DISCOUNT") || kind.contains(u"DEDUCTION") ? -amount : amount;
            charges.push_back(charge);
        }
    }
    // With a subtotal of 2000, a delivery fee of 150, tax of 100, extras of 20 and a discount of
    // 200 the total is 2070. The same figure goes into the bill and onto the order itself, so the
    // two must be set together.
    const qint64 total = subtotal + deliveryFee + tax + extras - discount;
    order["items"] = std::move(items);
    order["itemNames"] = std::move(names);
    bj::object bill;
    bill["subtotal"] = subtotal;
    bill["deliveryFee"] = deliveryFee;
    if (deliveryDiscount > 0)
        bill["deliveryDiscount"] = deliveryDiscount;
    bill["discount"] = discount;
    bill["tax"] = tax;
    bill["charges"] = std::move(charges);
    bill["total"] = total;
    order["bill"] = std::move(bill);
    order["total"] = total;
    order["createdAt"] = js(created);
    order["updatedAt"] = js(created);
    if (const QString reason = textOf(seed, "cancelReason"); !reason.isEmpty())
        order["cancelReason"] = js(reason);
    // The address depends on the port, which is known once the back end listens (listen()).
    if (const QString proof = textOf(seed, "paymentProof"); !proof.isEmpty())
        order["paymentScreenshotUrl"] = js(QStringLiteral("/files/payment-proofs/") + proof);

    // The history always opens with PLACED. A seed that starts in a later status gets one more
    // entry for it with the same time; the stages between are not made up.
    bj::array history;
    bj::object placed;
    placed["status"] = "PLACED";
    placed["at"] = js(created);
    history.push_back(std::move(placed));
    if (status != u"PLACED") {
        bj::object now;
        now["status"] = js(status);
        now["at"] = js(created);
        history.push_back(std::move(now));
    }
    order["statusHistory"] = std::move(history);
    return order;
}

// Adds one order for the next branch in the cycle and returns its id. An empty id means that none
// was added: there is no cycle, the branch is unknown, or it has enough waiting orders.
QString DemoBackend::addIncomingOrder()
{
    const bj::value *cycleValue = m_newOrderSeed.if_contains("branchCycle");
    const bj::array *cycle = cycleValue ? cycleValue->if_array() : nullptr;
    if (!cycle || cycle->empty())
        return {};
    // The counter moves on before the checks that may refuse. A full or unknown branch thus uses
    // up its turn, and the next call tries the following branch instead of sticking to this one.
    const int turn = m_newOrderCounter++;
    const QString branchId = textOf(&(*cycle)[std::size_t(turn) % cycle->size()]);
    const bj::object *branch = branchById(branchId);
    if (!branch)
        return {};
    int waiting = 0;
    // Only orders still in PLACED count as waiting; accepting or cancelling one makes room for
    // another. The const view keeps the list from detaching during the walk.
    for (const bj::object &order : std::as_const(m_orders)) {
        if (textOf(order, "branchId") == branchId && textOf(order, "status") == u"PLACED")
            ++waiting;
    }
    if (waiting >= maxWaitingOrdersPerBranch)
        return {};

    // Picks an entry by the same turn, so the choice repeats in a fixed pattern and not at random.
    // With three customers, turn 4 takes index 1. It gives null for a missing or empty list, and
    // the callers check for that or read it as empty text.
    const auto pick = [this, turn](const char *key) -> const bj::value * {
        const bj::value *list = m_newOrderSeed.if_contains(key);
        if (!list || !list->is_array() || list->get_array().empty())
            return nullptr;
        return &list->get_array()[std::size_t(turn) % list->get_array().size()];
    };
    bj::object seed;
    seed["id"] = js(newUuid());
    // The number is drawn only after the checks above, so a skipped turn leaves no gap in the
    // order numbers.
    seed["orderNumber"] = js(QStringLiteral("KD-%1").arg(m_nextOrderNumber++));
    seed["branchId"] = js(branchId);
    seed["status"] = "PLACED";
    const QString type = textOf(pick("orderTypes"));
    seed["orderType"] = js(type.isEmpty() ? QStringLiteral("DELIVERY") : type);
    seed["paymentMethod"] = turn % 2 ? "CASH" : "CARD";
    if (const bj::value *customer = pick("customers"); customer && customer->is_object()) {
        seed["customerName"] = js(textOf(customer->get_object(), "name"));
        seed["customerPhone"] = js(textOf(customer->get_object(), "phone"));
        if (type == u"DELIVERY")
            seed["deliveryAddress"] = js(textOf(customer->get_object(), "address"));
    }
    seed["deliveryFee"] = integerOf(m_newOrderSeed, "deliveryFee");
    bj::array items;
    const bj::value *menus = m_newOrderSeed.if_contains("menus");
    // Dishes come from the menu of the branch's brand. A brand without a menu still gets its
    // order, with an empty item list.
    const bj::value *menu = menus && menus->is_object() ? menus->get_object().if_contains(js(textOf(*branch, "brandId")))
                                                        : nullptr;
    if (menu && menu->is_array() && !menu->get_array().empty()) {
        const bj::array &dishes = menu->get_array();
        // Turn 4 gives 1 + 4 % 3 = 2 dishes. On a menu of five they start at 8 % 5 = 3, so indexes
        // 3 and 4 are used, with quantities 1 and 2. The remainder wraps the index round, so a
        // short menu can supply the same dish twice.
        const int count = 1 + turn % 3;
        for (int i = 0; i < count; ++i) {
            const bj::value &dish = dishes[std::size_t(turn * 2 + i) % dishes.size()];
            if (!dish.is_object())
                continue;
            bj::object line = dish.get_object();
            line["quantity"] = 1 + (turn + i) % 2;
            items.push_back(std::move(line));
        }
    }
    seed["items"] = std::move(items);
    bj::object order = buildOrder(seed, QDateTime::currentDateTimeUtc());
    // The id and the announcement are taken before the order is moved into the list, after which
    // the local object is no longer usable.
    const QString id = textOf(order, "id");
    say(QStringLiteral("New order %1 placed at %2.").arg(textOf(order, "orderNumber"), textOf(*branch, "name")));
    // Putting new orders in front keeps the latest ones first, and listOrders passes that order
    // on. It can also move the stored entries, so pointers from orderById must not be held across
    // this call.
    m_orders.prepend(std::move(order));
    return id;
}

// ---- Orders --------------------------------------------------------------------------------

bj::object *DemoBackend::orderById(const QString &id)
{
    // Returns the stored order itself, so that applyAction can change it in place. The pointer is
    // valid only until m_orders gains or loses an entry.
    for (bj::object &order : m_orders) {
        if (textOf(order, "id") == id)
            return &order;
    }
    return nullptr;
}

// All query values are checked before the list is walked, so a wrong one gives an error and not an
// empty page. Branch access comes first, ahead of the stage, time and paging checks.
LoopbackHttpServer::Reply DemoBackend::listOrders(const StaffAccount &account, const Query &query)
{
    const QString branchId = query.value(QStringLiteral("branchId")).trimmed();
    if (branchId.isEmpty())
        return message(400, QStringLiteral("branchId is required."));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const QString brandId = query.value(QStringLiteral("brandId")).trimmed();

    // No value means that no stage was asked for, and orders of every status pass the filter.
    std::optional<QStringList> statuses;
    const QString bucket = query.value(QStringLiteral("bucket")).trimmed().toUpper();
    if (!bucket.isEmpty()) {
        statuses = statusesOfBucket(bucket);
        if (!statuses)
            return message(400, QStringLiteral("Unknown bucket: %1.").arg(bucket));
    }
    const QString window = query.value(QStringLiteral("time"), QStringLiteral("ALL")).trimmed().toUpper();
    if (window != u"ALL" && window != u"DAY" && window != u"WEEK")
        return message(400, QStringLiteral("Unknown time filter: %1.").arg(window));
    Reply refusal;
    // When the paging values are refused, pagingOf leaves the answer to send in refusal.
    const std::optional<Paging> paging = pagingOf(query, &refusal);
    if (!paging)
        return refusal;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // DAY means the calendar day in the demo's time zone, not the last 24 hours. In a zone five
    // hours ahead, an order from 20:30 UTC already belongs to the next day. WEEK is a rolling span
    // of seven days back from now.
    const QDate today = now.toTimeZone(m_timeZone).date();
    // Pointers avoid copying orders that may not be on the page asked for; the last argument of
    // pageOf copies an order when it is shown. They hold because m_orders does not change during
    // this call.
    QList<const bj::object *> matching;
    for (const bj::object &order : std::as_const(m_orders)) {
        if (textOf(order, "branchId") != branchId)
            continue;
        if (!brandId.isEmpty() && textOf(order, "brandId") != brandId)
            continue;
        if (statuses && !statuses->contains(textOf(order, "status")))
            continue;
        const QDateTime created = parseIso(textOf(order, "createdAt"));
        if (window == u"DAY" && created.toTimeZone(m_timeZone).date() != today)
            continue;
        if (window == u"WEEK" && created < now.addDays(-7))
            continue;
        matching.append(&order);
    }
    return jsonReply(200, pageOf(matching, *paging, [](const bj::object &order) { return order; }));
}

LoopbackHttpServer::Reply DemoBackend::orderDetails(const StaffAccount &account, const QString &orderId)
{
    const bj::object *order = orderById(orderId);
    // Orders outside the live list are looked up among the reviewed ones as a second try. An order
    // in a branch that the account may not see gives the same 404 as an unknown id.
    if (!order)
        order = reviewedOrderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    return jsonReply(200, *order);
}

LoopbackHttpServer::Reply DemoBackend::changeOrderStatus(const StaffAccount &account, const QString &orderId,
                                                         const Request &request)
{
    bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    // The action is matched regardless of case. A body that is no object leaves it empty, so both
    // cases end in the same 400.
    const QString action = body ? textOf(*body, "action").trimmed().toUpper() : QString();
    if (action.isEmpty())
        return message(400, QStringLiteral("action is required."));
    return applyAction(account, *order, action, body ? textOf(*body, "cancelReason").trimmed() : QString());
}

LoopbackHttpServer::Reply DemoBackend::cancelFromHistory(const StaffAccount &account, const QString &orderId,
                                                         const Request &request)
{
    bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    // Runs the same cancel path as the status route, with two differences: the action is fixed,
    // and the reason is read from "reason" instead of "cancelReason". The body may be missing, and
    // the order is then cancelled without a reason.
    return applyAction(account, *order, QStringLiteral("CANCEL"), body ? textOf(*body, "reason").trimmed() : QString());
}

LoopbackHttpServer::Reply DemoBackend::applyAction(const StaffAccount &account, bj::object &order,
                                                   const QString &action, const QString &cancelReason)
{
    // First works out the next status, then checks the role, and only then writes. Every refusal
    // returns before the first change, so a refused action leaves the order as it was.
    const QString current = textOf(order, "status");
    const QString number = textOf(order, "orderNumber");
    QString next;
    if (action == u"CANCEL") {
        if (finalStatuses().contains(current))
            return message(409, QStringLiteral("Order %1 is already %2.").arg(number, current));
        next = QStringLiteral("CANCELLED");
    } else {
        bool known = false;
        for (const Step &step : orderSteps) {
            if (action != QLatin1String(step.action))
                continue;
            // Separates a known action on an order in the wrong status, which gives 409, from an
            // action that is not in the table, which gives 400.
            known = true;
            if (current != QLatin1String(step.from))
                return message(409, QStringLiteral("Order %1 is %2; %3 needs an order that is %4.").arg(number, current, action, QLatin1String(step.from)));
            next = QLatin1String(step.to);
        }
        if (!known)
            return message(400, QStringLiteral("Unknown action: %1.").arg(action));
    }
    // This comes after the status checks, so a rider who sends an unknown action or a step that
    // does not fit gets that answer and not the 403.
    if (account.role == u"RIDER" && action != u"DISPATCH" && action != u"MARK_DELIVERED")
        return message(403, QStringLiteral("Riders can only dispatch and deliver orders."));

    const QString now = isoUtc(QDateTime::currentDateTimeUtc());
    order["status"] = js(next);
    order["updatedAt"] = js(now);
    if (next == u"DELIVERED")
        order["paymentStatus"] = "PAID";
    // A reason is stored for cancelled orders only; one sent along with another action is ignored.
    if (next == u"CANCELLED" && !cancelReason.isEmpty())
        order["cancelReason"] = js(cancelReason);
    bj::object change;
    change["status"] = js(next);
    change["at"] = js(now);
    change["action"] = js(action);
    change["byUserId"] = js(account.id);
    // Makes sure there is an array to add to, because get_array does not convert another kind of
    // value.
    if (!order.contains("statusHistory") || !order["statusHistory"].is_array())
        order["statusHistory"] = bj::array();
    order["statusHistory"].get_array().push_back(std::move(change));

    // The rider who holds the order goes along with it.
    const QString orderId = textOf(order, "id");
    if (const bj::object *held = currentAssignment(orderId)) {
        // The assignment is copied before addAssignmentEvent is called, so the call does not
        // depend on a pointer into stored data that it may change.
        const bj::object assignment = *held;
        // The event carries the order's new status and the role of the acting account. An order
        // that no rider holds skips this step.
        addAssignmentEvent(orderId, assignment, next, account.role, QDateTime::currentDateTimeUtc());
    }
    return jsonReply(200, order);
}
