/*
 * Turns the composer's state into the JSON bodies that create or update a counter order, and reads
 * a saved order item back into catalog options. Both bodies go through one fill step for payment,
 * table, guests, notes, contact and items; the create body first adds branch, reference, device,
 * time and offline keys. For the way back, the ids and names in an order item are gathered into
 * two sets and matched against the groups the counter can send. Nothing is kept between calls.
 */
#include "screen_models/walk_in/walk_in_submission.h"

#include "screen_models/walk_in/item_configurator_state.h"
#include "screen_models/walk_in/walk_in_composer.h"
#include "utils/helper/local_time.h"
#include "utils/order_item_selections.h"

#include <algorithm>

namespace walkin {

namespace {

// A collected selection value: none adds nothing, a list each element, a map its first
// present key of `mapKeys`, anything else its trimmed text.
void walkInSubmissionCollect(const bj::value *value, std::initializer_list<std::string_view> mapKeys,
                             bool lowerCase, QSet<QString> &into)
{
    // Callers pass the result of if_contains straight in, so an absent key arrives here as a null
    // pointer.
    if (!value || value->is_null())
        return;
    // Each element goes through the same rules, so a list may mix texts and maps, and a list
    // inside a list is flattened.
    if (const bj::array *list = value->if_array()) {
        for (const bj::value &element : *list)
            walkInSubmissionCollect(&element, mapKeys, lowerCase, into);
        return;
    }
    QString text;
    if (const bj::object *map = value->if_object()) {
        // The first key that is not null decides, even when its text is blank: {"id": null,
        // "optionId": "7"} adds "7", but {"id": " ", "optionId": "7"} adds nothing.
        for (std::string_view key : mapKeys) {
            const bj::value *found = map->if_contains(key);
            if (found && !found->is_null()) {
                text = jsonread::text(found);
                break;
            }
        }
    } else {
        text = jsonread::text(value);
    }
    text = text.trimmed();
    if (lowerCase)
        text = text.toLower();
    if (!text.isEmpty())
        into.insert(text);
}

// Works on its own copy, so the bodies being compared keep these keys.
bj::object walkInWithoutReference(bj::object body)
{
    body.erase("sourceOrderRef");
    body.erase("placedAt");
    body.erase("placedOffline");
    return body;
}

} // namespace

bool keepsSavedDeliveryAddress(const WalkInComposer &composer)
{
    if (composer.orderType != WalkInOrderType::delivery || !composer.editingOrderId || !composer.editingOrder)
        return false;
    // The saved type must be delivery too: an order changed from pickup to delivery has to send
    // the address typed now. A missing or unreadable type gives no value, which also differs from
    // delivery.
    if (orderTypeTryFromApi(composer.editingOrder->if_contains("orderType")) != WalkInOrderType::delivery)
        return false;
    // Blanks typed around the address do not count as a change.
    return composer.address.trimmed() == OrderContactDetails::fromOrder(*composer.editingOrder).address();
}

bj::object contactPayload(const WalkInComposer &composer)
{
    bj::object payload = OrderContactDetails(composer.phone, composer.address)
                             .toWalkInPayload(orderTypeInfo(composer.orderType).apiValue);
    // The key is taken out, not set to null; walkInSubmissionFill copies it only when present, so
    // the body then says nothing about the address.
    if (keepsSavedDeliveryAddress(composer))
        payload.erase("customerAddressLine");
    return payload;
}

QString sourceOrderReference(const QString &branchId, std::chrono::system_clock::time_point instant)
{
    const qint64 micros
        = std::chrono::duration_cast<std::chrono::microseconds>(instant.time_since_epoch()).count();
    // Branch "a1b2c3d4e5" at 1,700,000,000 seconds after the epoch gives
    // "POS-a1b2c3d4-1700000000000000". Two orders of one branch get different references only if
    // their instants differ by the microsecond.
    return QStringLiteral("POS-") + branchId.left(8) + u'-' + QString::number(micros);
}

namespace {

void walkInSubmissionFill(bj::object &body, const WalkInComposer &composer)
{
    const bool dineIn = composer.orderType == WalkInOrderType::dineIn;
    body["paymentMethod"] = jval(composer.paymentMethod);
    // Other order types carry an explicit null for table and guests, so an edit from dine-in to
    // pickup sends both keys without a value instead of leaving them out.
    body["tableLabel"] = dineIn ? jval(composer.table.trimmed()) : bj::value(nullptr);
    body["guestCount"] = dineIn ? bj::value(composer.guestCount) : bj::value(nullptr);
    body["notes"] = jval(composer.notes.trimmed());
    const bj::object contact = contactPayload(composer);
    // at() requires the key, so toWalkInPayload has to supply "customerPhone" for every order
    // type.
    body["customerPhone"] = contact.at("customerPhone");
    if (const bj::value *address = contact.if_contains("customerAddressLine"))
        body["customerAddressLine"] = *address;
    bj::array items;
    items.reserve(std::size_t(composer.cartLines.size()));
    for (const WalkInCartLine &line : composer.cartLines)
        items.emplace_back(lineToOrderItem(line));
    body["items"] = std::move(items);
}

} // namespace

bj::object buildDineInOrderPayload(const WalkInComposer &composer, const QString &branchId,
                                   std::chrono::system_clock::time_point instant)
{
    const QString branch = branchId.trimmed();
    bj::object body;
    body["branchId"] = jval(branch);
    body["orderType"] = jval(orderTypeInfo(composer.orderType).apiValue);
    // Reference and "placedAt" come from the same instant, so passing one instant again for an
    // unchanged composer and branch gives the same reference.
    body["sourceOrderRef"] = jval(sourceOrderReference(branch, instant));
    body["sourceDeviceId"] = "ADMIN-APP";
    // Cut to microseconds, the precision the reference uses.
    const auto micros = std::chrono::time_point_cast<std::chrono::microseconds>(instant);
    body["placedAt"] = jval(LocalTime::toIso8601Utc(micros));
    body["placedOffline"] = false;
    walkInSubmissionFill(body, composer);
    return body;
}

bj::object buildEditableOrderPayload(const WalkInComposer &composer)
{
    bj::object body;
    body["orderType"] = jval(orderTypeInfo(composer.orderType).apiValue);
    walkInSubmissionFill(body, composer);
    return body;
}

bool sameOrderApartFromReference(const bj::object &a, const bj::object &b)
{
    // Branch, device, contact and items still count: the same basket built a minute later is
    // equal, one with another note is not.
    return walkInWithoutReference(a) == walkInWithoutReference(b);
}

QString orderItemMenuId(const bj::object &orderItem)
{
    // Ids directly on the order item take precedence over those inside a nested item map.
    for (std::string_view key : {"itemId", "menuItemId", "productId", "skuId"}) {
        const bj::value *value = orderItem.if_contains(key);
        if (value && !value->is_null()) {
            const QString text = jsonread::text(value).trimmed();
            if (!text.isEmpty())
                return text;
            // The first of these keys that is not null ends the search even when blank: with
            // {"itemId": " ", "productId": "9"} the "9" is not used and the nested maps are tried
            // next.
            break;
        }
    }
    for (std::string_view key : {"menuItem", "item", "product"}) {
        const bj::object *map = jsonread::asObject(orderItem.if_contains(key));
        if (!map)
            continue;
        for (std::string_view idKey : {"id", "itemId", "menuItemId"}) {
            // Here a blank id does not end the search; the next key, and then the next map, still
            // gets its turn.
            const QString text = jsonread::text(map->if_contains(idKey)).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return {};
}

QSet<QString> orderItemSelectionIds(const bj::object &orderItem)
{
    QSet<QString> ids;
    // Several of these keys are read for names as well, because their entries may be plain texts:
    // "addOns": ["Cheese"] yields the id "Cheese" here and the name "cheese" in
    // orderItemSelectionNames.
    for (std::string_view key : {"variationId", "variation", "selectedVariation", "addOnModifierIds", "addOns",
                                 "addons", "modifiers", "selectedOptions"})
        walkInSubmissionCollect(orderItem.if_contains(key),
                                {"id", "variationId", "modifierId", "addOnModifierId", "optionId"}, false, ids);
    return ids;
}

QSet<QString> orderItemSelectionNames(const bj::object &orderItem)
{
    QSet<QString> names;
    for (std::string_view key :
         {"variationName", "variation", "selectedVariation", "addOns", "addons", "modifiers", "selectedOptions"})
        walkInSubmissionCollect(orderItem.if_contains(key),
                                {"name", "title", "variationName", "modifierName", "optionName"}, true, names);
    return names;
}

QList<WalkInOption> orderItemSelectedOptions(const WalkInMenuItem &item, const bj::object &orderItem)
{
    const QSet<QString> ids = orderItemSelectionIds(orderItem);
    const QSet<QString> names = orderItemSelectionNames(orderItem);
    QList<WalkInOption> selected;
    for (const WalkInOptionGroup &shown : item.optionGroups) {
        // Only what the counter could send again: a choice it cannot carry would be priced in
        // the basket and dropped from the saved order.
        const std::optional<WalkInOptionGroup> group = counterGroup(item, shown);
        if (!group)
            continue;
        // The option's name is stored as read, so it is brought to the form of the collected names
        // first: "Extra Cheese " matches "extra cheese".
        const auto byName = [&names](const WalkInOption &option) {
            return names.contains(option.name.trimmed().toLower());
        };
        if (group->kind == WalkInOptionGroupKind::variation) {
            // The one variation an order item carries: the one it names by id, else by name.
            auto chosen = std::find_if(group->options.cbegin(), group->options.cend(),
                                       [&ids](const WalkInOption &option) { return ids.contains(option.id); });
            // Names are consulted only after no option of the group matched by id, so a renamed
            // variation is still found by its id and a matching name cannot override it.
            if (chosen == group->options.cend())
                chosen = std::find_if(group->options.cbegin(), group->options.cend(), byName);
            if (chosen != group->options.cend())
                selected.append(*chosen);
            continue;
        }
        // An add-on group may give several options; one that matches both by id and by name is
        // still added once.
        for (const WalkInOption &option : group->options) {
            if (ids.contains(option.id) || byName(option))
                selected.append(option);
        }
    }
    return selected;
}

} // namespace walkin
