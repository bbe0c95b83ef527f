/*
 * Takes the counter's orders into the demo backend, lists them and changes them. Creates, entries
 * of a synced batch and edits all pass through walkInSeed, which prices the lines against the
 * menu, then buildOrder, then walkInDemoKeepChoices, which puts the counter's own choices back on
 * the lines. Orders live in m_orders, and m_walkInReferences maps a counter's reference to an
 * order id, so a repeated send finds the first order. The create and history paths call
 * ensureWalkInSeed before anything else, so the sample orders are there first.
 */
#include "demo_backend.h"

#include "demo_json.h"
#include "paging.h"

#include <algorithm>

using namespace demo;

namespace {

// The first of `keys` that the map holds as a number or as text, truncated to whole units.
std::optional<qint64> walkInDemoAmount(const bj::object &map, std::initializer_list<const char *> keys)
{
    // The order of the keys is their priority. A key that is absent, null or not readable as a
    // number falls through to the next, so {"priceOverride": null, "basePrice": "450.75"} gives
    // 450.
    for (const char *key : keys) {
        const bj::value *value = map.if_contains(key);
        if (!value || value->is_null())
            continue;
        if (value->is_int64())
            return value->get_int64();
        if (value->is_uint64())
            return qint64(value->get_uint64());
        if (value->is_double())
            return qint64(value->get_double());
        bool ok = false;
        const double parsed = textOf(value).trimmed().toDouble(&ok);
        if (ok)
            return qint64(parsed);
    }
    // Keeps "no price given" apart from a price of 0, which readOptions depends on.
    return std::nullopt;
}

// The first key that is present and not null decides: if it holds something other than an array
// the result is null, and later keys are not tried. The pointer goes into `map` and lasts only as
// long as the map does.
const bj::array *walkInDemoList(const bj::object &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (const bj::value *value = map.if_contains(key); value && !value->is_null())
            return value->if_array();
    }
    return nullptr;
}

// What a chosen option does to a line's price, as the counter worked it out from the same item.
struct WalkInDemoChoice {
    QString name;
    QString group;
    // Sends the choice to the line's variations or to its add-ons; the price does not depend on
    // it.
    bool variation = false;
    bool replacesBase = false;
    qint64 amount = 0; // the new base when it replaces it, else what it adds
};

// The counter prices a line from the item the branch serves: the discount applies to the base
// only, the first chosen size that names its own price replaces that base, and every other
// choice adds its difference (a later variation group its price over the base, add-ons their
// price). The order's lines must come out at the same price as the basket did.
struct WalkInDemoPricing {
    // Kept without the discount, because later variation groups measure their difference from it.
    qint64 base = 0;
    qint64 discountedBase = 0;
    QList<WalkInDemoChoice> choices; // in group order, then option order

    // Reads the item's groups and keeps the options whose ids are in `chosen`. The base has to be
    // set before a group is read, since readOptions subtracts it.
    explicit WalkInDemoPricing(const bj::object &item, const QStringList &chosen)
    {
        base = walkInDemoAmount(item, {"priceOverride", "basePrice", "price"}).value_or(0);
        const qint64 discount = std::clamp<qint64>(walkInDemoAmount(item, {"discountPercent", "discount"}).value_or(0), 0, 100);
        // Multiplied before it is divided, and the remainder is dropped: 999 with 15 percent off
        // is 84915 / 100 = 849.
        discountedBase = discount > 0 && base > 0 ? base * (100 - discount) / 100 : base;
        // Counts the groups that had options, whether or not one of them was chosen, so an empty
        // group does not use up the first place.
        int groupIndex = 0;
        bool variationGroups = false;
        for (const char *key : {"variationGroups", "variantGroups", "optionGroups", "configurationGroups", "modifierGroups"}) {
            const bj::value *groups = item.if_contains(key);
            if (!groups || !groups->is_array())
                continue;
            for (const bj::value &group : groups->get_array()) {
                if (!group.is_object())
                    continue;
                // Set even for a group without options, so the flat list below is read only when
                // the item has no variation group objects at all.
                variationGroups = true;
                const bj::object &map = group.get_object();
                const QString title = (textOf(map, "title").isEmpty() ? textOf(map, "name") : textOf(map, "title")).toLower();
                // A second group titled "Crust" only adds its difference, while a third one titled
                // "Pizza Size" may still replace the base. The title was lower-cased above, so the
                // match ignores letter case.
                const bool replacing = groupIndex == 0 || title.contains(u"size") || title.contains(u"option")
                    || title.contains(u"variation");
                if (readGroup(map, chosen, true, replacing ? Mode::replace : Mode::overBase))
                    ++groupIndex;
            }
        }
        if (!variationGroups) {
            if (const bj::array *flat = walkInDemoList(item, {"variations", "variants"}); flat && !flat->empty())
                readOptions(*flat, QStringLiteral("Options"), chosen, true, Mode::replace);
        }
        bool addOnGroups = false;
        for (const char *key : {"addOnGroups", "addonGroups", "extraGroups", "extrasGroups"}) {
            const bj::value *groups = item.if_contains(key);
            if (!groups || !groups->is_array())
                continue;
            for (const bj::value &group : groups->get_array()) {
                if (!group.is_object())
                    continue;
                addOnGroups = true;
                readGroup(group.get_object(), chosen, false, Mode::added);
            }
        }
        // Grouped add-ons shut out the flat list, so an add-on given both ways is read from its
        // group only.
        if (!addOnGroups) {
            if (const bj::array *flat = walkInDemoList(item, {"addOns", "addons", "extras"}); flat && !flat->empty())
                readOptions(*flat, QStringLiteral("Add-ons"), chosen, false, Mode::added);
        }
    }

    // With a base of 1000 and 10 percent off the price starts at 900. A chosen size priced 1200
    // sets it to 1200, without the discount, and an add-on of 150 makes 1350; without the size it
    // is 1050.
    qint64 unitPrice() const
    {
        qint64 price = discountedBase;
        bool replaced = false;
        for (const WalkInDemoChoice &choice : choices) {
            if (choice.replacesBase && !replaced) {
                price = choice.amount;
                replaced = true;
            } else if (!choice.replacesBase) {
                price += choice.amount;
            }
        }
        // Differences may be negative, so the sum is held at 0 or above.
        return std::max<qint64>(0, price);
    }

private:
    // How an option's own price is read: as the new base, as a price whose excess over the base is
    // added, or as an amount added in full. An option that states a difference is simply added in
    // each mode.
    enum class Mode { replace,
                      overBase,
                      added };

    // The result says whether the group had options, not whether one was chosen; the constructor
    // needs this to know which group counts as the first.
    bool readGroup(const bj::object &group, const QStringList &chosen, bool variation, Mode mode)
    {
        const bj::array *options = walkInDemoList(group, {"options", "variations", "variants", "choices", "items", "values"});
        if (!options || options->empty())
            return false;
        QString title = textOf(group, "title");
        if (title.trimmed().isEmpty())
            title = textOf(group, "name");
        if (title.trimmed().isEmpty())
            title = textOf(group, "label");
        readOptions(*options, title.trimmed(), chosen, variation, mode);
        return true;
    }

    void readOptions(const bj::array &options, const QString &group, const QStringList &chosen, bool variation, Mode mode)
    {
        // Walks the menu's options rather than the chosen ids, so choices come out in menu order
        // and a chosen id that the menu lacks is passed over.
        for (const bj::value &value : options) {
            if (!value.is_object())
                continue;
            const bj::object &option = value.get_object();
            const QString id = textOf(option, "id").isEmpty() ? textOf(option, "key") : textOf(option, "id");
            if (id.isEmpty() || !chosen.contains(id))
                continue;
            const std::optional<qint64> delta = walkInDemoAmount(option, {"priceAdjustment", "priceDelta", "delta"});
            const std::optional<qint64> price = walkInDemoAmount(option, {"priceOverride", "basePrice", "price"});
            const std::optional<qint64> amount = walkInDemoAmount(option, {"amount"});
            WalkInDemoChoice choice;
            choice.name = textOf(option, "name").isEmpty() ? textOf(option, "title") : textOf(option, "name");
            choice.group = group;
            choice.variation = variation;
            // A stated difference outranks a price. In a replacing group it leaves replacesBase
            // false, so the discounted base stays and the difference goes on top.
            if (delta) {
                choice.amount = *delta;
            } else if (mode == Mode::replace) {
                // Without a price the option leaves the base alone, but it is still recorded with
                // an amount of 0, so its name appears on the line.
                choice.replacesBase = price.has_value();
                choice.amount = price.value_or(0);
            } else if (mode == Mode::overBase) {
                // Measured from the undiscounted base: with a base of 1000 and 10 percent off, an
                // option priced 1200 adds 200 to 900 and gives 1100.
                choice.amount = price ? *price - base : amount.value_or(0);
            } else {
                choice.amount = price ? *price : amount.value_or(0);
            }
            choices.append(choice);
        }
    }
};

// The counter may change an order for as long as it may cancel it: until it is delivered,
// cancelled or rejected.
bool walkInDemoEditable(const QString &status)
{
    // The comparison is exact, and a status other than these three counts as editable, an empty
    // one included.
    return status != u"DELIVERED" && status != u"CANCELLED" && status != u"REJECTED";
}

// What the counter sent goes onto the order's lines, so the order opens for editing with its
// choices. Lines of items not on the menu were left out when the order was built.
void walkInDemoKeepChoices(bj::object &order, const bj::object &body, const QList<bj::object> &menuItems)
{
    // as_array throws on anything but an array. Create and update come here only after walkInSeed
    // has produced a line, which proves that the body's items are an array.
    bj::array &built = order["items"].as_array();
    std::size_t next = 0;
    for (const bj::value &value : body.at("items").as_array()) {
        if (next >= built.size() || !value.is_object())
            break;
        const bj::object &ordered = value.get_object();
        // Has to agree with the menu lookup in walkInSeed, or the choices would land on the wrong
        // line.
        const bool known = std::any_of(menuItems.cbegin(), menuItems.cend(), [&ordered](const bj::object &candidate) {
            return textOf(candidate, "id") == textOf(ordered, "itemId");
        });
        if (!known)
            continue;
        bj::object &line = built[next++].as_object();
        // Copied as sent, nulls included. The price that walkInSeed worked out is not touched.
        for (const char *key : {"itemId", "variationId", "addOnModifierIds", "redemptionType"}) {
            if (const bj::value *chosen = ordered.if_contains(key))
                line[key] = *chosen;
        }
    }
}

} // namespace

// Create and sync run inside walkInWire and so feel the network switch; history and update answer
// whatever its setting. path[3] is the segment matched by the "*", the order id.
void DemoBackend::addWalkInRoutes()
{
    addRoute("POST", {"admin", "orders", "dine-in"}, Access::signedIn,
             [this](const Call &call) { return walkInWire([&] { return walkInCreate(*call.account, call.request); }); });
    addRoute("POST", {"admin", "orders", "dine-in", "sync"}, Access::signedIn,
             [this](const Call &call) { return walkInWire([&] { return walkInSync(*call.account, call.request); }); });
    addRoute("GET", {"admin", "orders", "history"}, Access::signedIn,
             [this](const Call &call) { return walkInHistory(*call.account, call.query); });
    addRoute("PUT", {"admin", "orders", "history", "*"}, Access::signedIn,
             [this](const Call &call) { return walkInUpdate(*call.account, call.path[3], call.request); });
}

// The network switch: a dropped write never reaches the kitchen; a stalled one is taken and
// never answered, as when the line goes down after the request left.
LoopbackHttpServer::Reply DemoBackend::walkInWire(const std::function<Reply()> &write) const
{
    // `write` is not run, so nothing is stored and a retry creates the order as new.
    if (m_walkInNetwork == WalkInNetwork::drop) {
        Reply cut;
        cut.closeWithoutAnswer = true;
        return cut;
    }
    // The write runs before the stall is set, so the order is stored although no answer leaves. A
    // retry with the same sourceOrderRef then comes back as DUPLICATE.
    Reply reply = write();
    if (m_walkInNetwork == WalkInNetwork::stall)
        reply.stall = true;
    return reply;
}

// Turns a counter's body into the input for buildOrder, for new, edited and sample orders alike.
// It stores nothing and refuses nothing: lines with unknown items are dropped, and a caller that
// must not accept an empty order checks the items itself.
bj::object DemoBackend::walkInSeed(const bj::object &body, const QString &id, const QString &number,
                                   const QString &status) const
{
    bj::object seed;
    seed["id"] = js(id);
    // The counter reads its order numbers as plain numbers.
    bool numeric = false;
    const qint64 plain = number.toLongLong(&numeric);
    seed["orderNumber"] = numeric ? bj::value(plain) : bj::value(js(number));
    // The basket's total is what the customer pays: no tax is added on top.
    seed["taxPercent"] = 0;
    seed["branchId"] = js(textOf(body, "branchId"));
    seed["status"] = js(status);
    seed["orderType"] = js(textOf(body, "orderType"));
    seed["paymentMethod"] = js(textOf(body, "paymentMethod"));
    seed["customerPhone"] = js(textOf(body, "customerPhone"));
    if (const QString address = textOf(body, "customerAddressLine"); !address.isEmpty())
        seed["deliveryAddress"] = js(address);
    if (const QString notes = textOf(body, "notes"); !notes.isEmpty())
        seed["notes"] = js(notes);
    bj::array lines;
    if (const bj::value *items = body.if_contains("items"); items && items->is_array()) {
        for (const bj::value &value : items->get_array()) {
            if (!value.is_object())
                continue;
            const bj::object &ordered = value.get_object();
            const QString itemId = textOf(ordered, "itemId");
            const bj::object *menuItem = nullptr;
            for (const bj::object &candidate : m_menuItems) {
                if (textOf(candidate, "id") == itemId) {
                    menuItem = &candidate;
                    break;
                }
            }
            if (!menuItem)
                continue;
            // The variation and the add-ons go into one list of ids; the group in which the
            // pricing finds an option tells which kind it is.
            QStringList optionIds;
            if (const QString variation = textOf(ordered, "variationId"); !variation.isEmpty())
                optionIds.append(variation);
            if (const bj::value *addOns = ordered.if_contains("addOnModifierIds"); addOns && addOns->is_array()) {
                for (const bj::value &addOn : addOns->get_array())
                    optionIds.append(textOf(&addOn));
            }
            // Priced from the item as this branch serves it to the counter.
            bj::object shown = menuItemJson(*menuItem, textOf(body, "branchId").trimmed(), true);
            // Changes the local copy only, and has to come before the pricing, which reads its
            // groups and prices from that copy.
            optionTemplateItemView(shown, textOf(body, "branchId").trimmed());
            const WalkInDemoPricing pricing(shown, optionIds);
            bj::array variations;
            bj::array addOnNames;
            for (const WalkInDemoChoice &choice : pricing.choices) {
                bj::object named;
                if (choice.variation)
                    named["title"] = js(choice.group);
                named["name"] = js(choice.name);
                (choice.variation ? variations : addOnNames).push_back(std::move(named));
            }
            bj::object line;
            line["title"] = js(textOf(*menuItem, "name"));
            // Zero or a negative quantity is raised to 1.
            line["quantity"] = std::max<qint64>(1, integerOf(ordered, "quantity", 1));
            line["unitPrice"] = pricing.unitPrice();
            // Variations are left out when there are none, while addOns is present even as an
            // empty list.
            if (!variations.empty())
                line["variations"] = std::move(variations);
            line["addOns"] = std::move(addOnNames);
            lines.push_back(std::move(line));
        }
    }
    seed["items"] = std::move(lines);
    return seed;
}

// Makes one order, for a direct create or, with `replay`, for an entry of an offline batch. The
// checks run before the number, the reference or m_orders is touched, so a refused order can be
// sent again under the same reference.
LoopbackHttpServer::Reply DemoBackend::createWalkInOrder(const StaffAccount &account, const bj::object &body,
                                                         bool replay)
{
    ensureWalkInSeed();
    const QString reference = textOf(body, "sourceOrderRef").trimmed();
    const QString branchId = textOf(body, "branchId").trimmed();
    bj::object result;
    result["sourceOrderRef"] = js(reference);
    // Within a batch a refusal becomes a FAILED result that carries the reference, so the counter
    // can match it to its queued order while the others go through.
    const auto refuse = [&result, replay](int status, const QString &text) {
        result["status"] = "FAILED";
        result["message"] = js(text);
        return replay ? jsonReply(200, result) : message(status, text);
    };
    if (reference.isEmpty())
        return refuse(400, QStringLiteral("sourceOrderRef is required."));
    if (!branchById(branchId))
        return refuse(400, QStringLiteral("Unknown branch."));
    if (!canSeeBranch(account, branchId))
        return refuse(403, QStringLiteral("You do not have access to this branch."));
    // Nothing is stored for a known reference. The answer holds the order as it is now, later
    // edits included, and the new body is not compared with it.
    if (const auto known = m_walkInReferences.constFind(reference); known != m_walkInReferences.cend()) {
        result["status"] = "DUPLICATE";
        if (const bj::object *order = orderById(*known))
            result["order"] = *order;
        return jsonReply(200, result);
    }
    // The number is only tried here and used up below, after the items check, so a refusal leaves
    // no gap in the numbering.
    bj::object seed = walkInSeed(body, newUuid(), QString::number(m_nextOrderNumber), QStringLiteral("ACCEPTED"));
    if (seed.at("items").as_array().empty())
        return refuse(400, QStringLiteral("None of the items is on this branch's menu."));
    ++m_nextOrderNumber;
    bj::object order = buildOrder(seed, QDateTime::currentDateTimeUtc());
    walkInDemoKeepChoices(order, body, m_menuItems);
    order["orderSource"] = "STAFF_DINE_IN";
    order["sourceOrderRef"] = js(reference);
    order["placedAt"] = textOf(body, "placedAt").isEmpty() ? order.at("createdAt") : body.at("placedAt");
    // Anything but a JSON true counts as false; is_bool comes first because as_bool throws on
    // other types.
    order["placedOffline"] = body.contains("placedOffline") && body.at("placedOffline").is_bool()
        && body.at("placedOffline").as_bool();
    order["tableLabel"] = body.contains("tableLabel") ? body.at("tableLabel") : bj::value(nullptr);
    order["guestCount"] = body.contains("guestCount") ? body.at("guestCount") : bj::value(nullptr);
    m_walkInReferences.insert(reference, textOf(order, "id"));
    say(QStringLiteral("Walk-in order %1 created%2.").arg(textOf(order, "orderNumber"), replay ? QStringLiteral(" from the offline queue") : QString()));
    // Put in front, so newer orders come first, and copied, because the original is moved into the
    // answer below.
    m_orders.prepend(order);
    result["status"] = "CREATED";
    result["order"] = std::move(order);
    return jsonReply(replay ? 200 : 201, result);
}

LoopbackHttpServer::Reply DemoBackend::walkInCreate(const StaffAccount &account, const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("A JSON object is required."));
    return createWalkInOrder(account, *body, false);
}

// Runs the entries one after another and gives a result for each order object, in the order sent.
// A success stands when a later entry fails, and a reference repeated within the batch comes back
// as DUPLICATE.
LoopbackHttpServer::Reply DemoBackend::walkInSync(const StaffAccount &account, const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *orders = body ? body->if_contains("orders") : nullptr;
    if (!orders || !orders->is_array())
        return message(400, QStringLiteral("orders must be a list."));
    bj::array results;
    for (const bj::value &value : orders->get_array()) {
        if (!value.is_object())
            continue;
        const Reply one = createWalkInOrder(account, value.get_object(), true);
        // createWalkInOrder returns a finished reply, so its body is parsed back to be nested in
        // the list. Its HTTP status is not needed: the result's own status tells the outcome.
        const std::optional<bj::object> result = bodyObject(one.body);
        results.push_back(result ? bj::value(*result) : bj::value(bj::object()));
    }
    bj::object answer;
    answer["results"] = std::move(results);
    return jsonReply(200, answer);
}

// Builds the order anew from the edited body and swaps it in at the end, so each refusal leaves
// the stored order as it was. The id, number, status, branch and creation time come from the
// stored order, not from the body.
LoopbackHttpServer::Reply DemoBackend::walkInUpdate(const StaffAccount &account, const QString &orderId,
                                                    const Request &request)
{
    bj::object *order = orderById(orderId);
    // An order in a branch the account cannot see gets the same answer as one that does not exist.
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    const QString status = textOf(*order, "status");
    if (!walkInDemoEditable(status))
        return message(409, QStringLiteral("Order %1 is already %2 and can no longer be changed.").arg(textOf(*order, "orderNumber"), status));
    std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("A JSON object is required."));
    (*body)["branchId"] = js(textOf(*order, "branchId"));
    // An address left out keeps the saved one.
    if (!body->contains("customerAddressLine"))
        (*body)["customerAddressLine"] = js(textOf(*order, "customerAddressLine"));
    const bj::object seed = walkInSeed(*body, orderId, textOf(*order, "orderNumber"), status);
    if (seed.at("items").as_array().empty())
        return message(400, QStringLiteral("Add at least one item from this branch's menu."));
    // The original creation time goes in, so the order keeps its place in the history, which sorts
    // by createdAt.
    bj::object updated = buildOrder(seed, parseIso(textOf(*order, "createdAt")));
    // walkInSeed does not carry these, so the rebuilt order takes them from the old one. Without
    // orderSource, for one, walkInHistory would no longer list it.
    for (const char *key : {"orderSource", "sourceOrderRef", "placedAt", "placedOffline", "statusHistory", "marketplaceOrderId"}) {
        if (const bj::value *kept = order->if_contains(key))
            updated[key] = *kept;
    }
    walkInDemoKeepChoices(updated, *body, m_menuItems);
    // Unlike the address, a table or guest count left out of the body is cleared to null.
    updated["tableLabel"] = body->contains("tableLabel") ? body->at("tableLabel") : bj::value(nullptr);
    updated["guestCount"] = body->contains("guestCount") ? body->at("guestCount") : bj::value(nullptr);
    updated["updatedAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    *order = updated;
    say(QStringLiteral("Walk-in order %1 updated.").arg(textOf(updated, "orderNumber")));
    bj::object answer;
    answer["order"] = std::move(updated);
    return jsonReply(200, answer);
}

// Adds the sample orders once per backend object. They take the same seed and build steps as real
// ones, so they can be listed and edited in the same way.
void DemoBackend::ensureWalkInSeed()
{
    if (m_walkInSeeded)
        return;
    m_walkInSeeded = true;
    // minutes before now, type, status, table, guests, payment, phone, address
    struct Earlier {
        int minutesAgo;
        const char *type;
        const char *status;
        const char *table;
        int guests;
        const char *payment;
        const char *phone;
        const char *address;
    };
    // clang-format off
    const Earlier earlier[] = {
        {6, "DINE_IN", "ACCEPTED", "T3", 4, "CASH", "", ""},
        {25, "TAKEAWAY", "PREPARING", "", 0, "CARD", "0300 5550101", ""},
        {48, "DELIVERY", "ACCEPTED", "", 0, "CASH", "0321 5550102", "House 14, Street 7, Gulberg III"},
        {95, "DINE_IN", "DELIVERED", "T1", 2, "CARD", "", ""},
        {180, "TAKEAWAY", "DELIVERED", "", 0, "ONLINE", "0333 5550103", ""},
        {320, "DELIVERY", "CANCELLED", "", 0, "CASH", "0345 5550104", "Flat 2, Block C, Model Town"},
        {1500, "DINE_IN", "DELIVERED", "T7", 6, "CASH", "", ""},
    };
    // clang-format on
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const bj::object &branch : std::as_const(m_branches)) {
        const QString branchId = textOf(branch, "id");
        const QString brandId = textOf(branch, "brandId");
        QStringList itemIds;
        for (const bj::object &item : std::as_const(m_menuItems)) {
            if (textOf(item, "brandId") == brandId && itemIds.size() < 6)
                itemIds.append(textOf(item, "id"));
        }
        // Besides skipping a branch with nothing to sell, this keeps the `%` below from dividing
        // by zero.
        if (itemIds.isEmpty())
            continue;
        int turn = 0;
        for (const Earlier &entry : earlier) {
            bj::array items;
            // `turn` varies the orders in a repeatable way: turn 2 gives three lines from the
            // third item on, with quantities 1, 2 and 1, and turn 3 is back to one line.
            for (int i = 0; i < 1 + turn % 3; ++i) {
                items.push_back(bj::object{{"itemId", js(itemIds.at((turn + i) % itemIds.size()))},
                                           {"quantity", 1 + (turn + i) % 2},
                                           {"variationId", nullptr},
                                           {"addOnModifierIds", bj::array()},
                                           {"redemptionType", "REGULAR"}});
            }
            const bool dineIn = QLatin1String(entry.type) == u"DINE_IN";
            bj::object body{{"branchId", js(branchId)},
                            {"orderType", entry.type},
                            {"paymentMethod", entry.payment},
                            {"tableLabel", dineIn ? js(QLatin1String(entry.table)) : bj::value(nullptr)},
                            {"guestCount", dineIn ? bj::value(entry.guests) : bj::value(nullptr)},
                            {"notes", ""},
                            {"customerPhone", dineIn ? bj::value(nullptr) : js(QLatin1String(entry.phone))},
                            {"customerAddressLine", *entry.address ? js(QLatin1String(entry.address)) : bj::value(nullptr)},
                            {"items", std::move(items)}};
            const QString id = newUuid();
            // The number comes from the counter that real orders use, and the creation time is set
            // back from one shared `now`.
            bj::object order = buildOrder(walkInSeed(body, id, QString::number(m_nextOrderNumber++), QLatin1String(entry.status)),
                                          now.addSecs(-60 * entry.minutesAgo));
            walkInDemoKeepChoices(order, body, m_menuItems);
            // A branch id "abcdefghij" at turn 2 gives "POS-abcdefgh-seed2". It is registered like
            // a real reference, so sending it again answers DUPLICATE.
            const QString reference = QStringLiteral("POS-%1-seed%2").arg(branchId.left(8)).arg(turn);
            order["orderSource"] = "STAFF_DINE_IN";
            order["sourceOrderRef"] = js(reference);
            order["placedAt"] = order.at("createdAt");
            order["placedOffline"] = false;
            order["tableLabel"] = body.at("tableLabel");
            order["guestCount"] = body.at("guestCount");
            m_walkInReferences.insert(reference, id);
            m_orders.append(std::move(order));
            ++turn;
        }
    }
}

// Lists one branch's counter orders, newest first. The branch is required, while an empty brandId
// or orderType means no filter.
LoopbackHttpServer::Reply DemoBackend::walkInHistory(const StaffAccount &account, const Query &query)
{
    ensureWalkInSeed();
    const QString branchId = query.value(QStringLiteral("branchId")).trimmed();
    if (branchId.isEmpty())
        return message(400, QStringLiteral("branchId is required."));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const QString brandId = query.value(QStringLiteral("brandId")).trimmed();
    QString type = query.value(QStringLiteral("orderType")).trimmed().toUpper();
    // Orders are matched under TAKEAWAY, so PICKUP is taken as another word for it. Upper-casing
    // comes first, so "pickup" works too.
    if (type == u"PICKUP")
        type = QStringLiteral("TAKEAWAY");
    Reply refusal;
    const std::optional<Paging> paging = pagingOf(query, &refusal);
    if (!paging)
        return refusal;
    // Pointers into m_orders, so that sorting copies no orders. They hold only while that list is
    // unchanged.
    QList<const bj::object *> matching;
    for (const bj::object &order : std::as_const(m_orders)) {
        if (textOf(order, "orderSource") != u"STAFF_DINE_IN" || textOf(order, "branchId") != branchId)
            continue;
        if (!brandId.isEmpty() && textOf(order, "brandId") != brandId)
            continue;
        if (!type.isEmpty() && textOf(order, "orderType") != type)
            continue;
        matching.append(&order);
    }
    // Stable, so orders created at the same moment keep their order in m_orders, where a newly
    // created one stands in front.
    std::stable_sort(matching.begin(), matching.end(), [](const bj::object *a, const bj::object *b) {
        return parseIso(textOf(*a, "createdAt")) > parseIso(textOf(*b, "createdAt"));
    });
    return jsonReply(200, pageOf(matching, *paging, [](const bj::object &order) { return order; }));
}
