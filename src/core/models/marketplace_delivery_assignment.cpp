/*
 * Turns server JSON about order deliveries into plain value records, and answers two questions
 * about a loaded assignment. The assignment reader goes through its fields one by one, builds a
 * pickup record for each object in the nested list, and copies what it needs out of the map. Texts
 * and flags are read leniently and fall back to defaults, while amounts and the pickup list go
 * through the strict shared readers, whose exception abandons the whole record, so no half-filled
 * one is returned.
 */
#include "models/marketplace_delivery_assignment.h"

#include "models/marketplace_format_error.h"
#include "utils/helper/local_time.h"

#include <cmath>

#include <algorithm>

namespace {

// Absent or null: 0; a JSON number truncated; anything else, or beyond 64 bits, fails.
qint64 marketplaceDeliveryMinor(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    // This check has to come first because requireTruncatedInteger refuses an absent or null
    // value. With it, a missing amount gives 0, 1250.9 gives 1250, and the text "1250" still
    // throws.
    if (!value || value->is_null())
        return 0;
    return marketplacejson::requireTruncatedInteger(map, key);
}

// A missing key, null, the number 1 and the text "true" all read as false without an error.
bool marketplaceLiteralTrue(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && value->is_bool() && value->get_bool();
}

// The string elements of a list, in order; anything else reads as no ids.
QStringList marketplaceDeliveryIds(const bj::object &map, std::string_view key)
{
    QStringList ids;
    if (const bj::array *list = jsonread::asArray(map.if_contains(key))) {
        for (const bj::value &element : *list) {
            if (element.is_string())
                ids.append(qstr(element.get_string()));
        }
    }
    return ids;
}

} // namespace

MarketplaceDeliveryPickup MarketplaceDeliveryPickup::fromMap(const bj::object &map)
{
    MarketplaceDeliveryPickup p;
    p.orderId = marketplacejson::textForm(map.if_contains("orderId"));
    p.assignmentId = marketplacejson::textForm(map.if_contains("assignmentId"));
    p.brandName = marketplacejson::textOr(map, "brandName", QString());
    p.branchName = marketplacejson::textOr(map, "branchName", QString());
    p.orderStatus = marketplacejson::textOr(map, "orderStatus", QString());
    p.cancelled = marketplaceLiteralTrue(map, "cancelled");
    // Null is filtered out here because textForm would turn it into the word "null" and hand that
    // to the date parser.
    if (const bj::value *at = map.if_contains("pickedUpAt"); at && !at->is_null())
        p.pickedUpAt = LocalTime::parse(marketplacejson::textForm(at));
    return p;
}

// The cancelled test guards both signs of progress. A cancelled pickup marked "DELIVERED" next to
// an open one without a time or a dispatched status gives false; an empty pickup list also gives
// false.
bool MarketplaceDeliveryAssignment::hasStartedDelivery() const
{
    return std::any_of(pickups.cbegin(), pickups.cend(), [](const MarketplaceDeliveryPickup &p) {
        return !p.cancelled && (p.pickedUpAt || p.orderStatus == u"DISPATCHED" || p.orderStatus == u"DELIVERED");
    });
}

QString MarketplaceDeliveryAssignment::displayStatus() const
{
    return status == u"ACCEPTED" ? QStringLiteral("ASSIGNED") : status;
}

MarketplaceDeliveryAssignment MarketplaceDeliveryAssignment::fromMap(const bj::object &map)
{
    MarketplaceDeliveryAssignment a;
    a.assignmentId = marketplacejson::textForm(map.if_contains("assignmentId"));
    a.marketplaceOrderId = marketplacejson::textForm(map.if_contains("marketplaceOrderId"));
    a.riderId = marketplacejson::textForm(map.if_contains("riderId"));
    a.riderName = marketplacejson::textOr(map, "riderName", QString());
    a.status = marketplacejson::textForm(map.if_contains("status"));
    a.isActive = marketplaceLiteralTrue(map, "isActive");
    a.note = marketplacejson::optionalText(map, "note");
    a.reason = marketplacejson::optionalText(map, "reason");
    a.notes = marketplacejson::optionalText(map, "notes");
    // The default applies to an absent or null currency; an empty text from the server is kept as
    // empty.
    a.currency = marketplacejson::textOr(map, "currency", QStringLiteral("PKR"));
    a.totalMinor = marketplaceDeliveryMinor(map, "totalMinor");
    a.codAmountMinor = marketplaceDeliveryMinor(map, "codAmountMinor");
    a.codCollectedMinor = marketplaceDeliveryMinor(map, "codCollectedMinor");
    a.codCollectionRequired = marketplaceLiteralTrue(map, "codCollectionRequired");
    a.deliveryReadyOrderIds = marketplaceDeliveryIds(map, "deliveryReadyOrderIds");
    a.pendingPickupOrderIds = marketplaceDeliveryIds(map, "pendingPickupOrderIds");
    a.deliveredOrderIds = marketplaceDeliveryIds(map, "deliveredOrderIds");
    a.codCollectionOrderIds = marketplaceDeliveryIds(map, "codCollectionOrderIds");
    a.collectibleCodMinor = marketplaceDeliveryMinor(map, "collectibleCodMinor");
    a.canDeliver = marketplaceLiteralTrue(map, "canDeliver");
    // Absent or null pickups leave the list empty, but another kind of value, such as a text,
    // throws in requireArray. Elements that are not objects are skipped, so the list can be
    // shorter than the server's.
    if (const bj::value *pickups = map.if_contains("pickups"); pickups && !pickups->is_null()) {
        for (const bj::value &element : marketplacejson::requireArray(map, "pickups")) {
            if (const bj::object *entry = element.if_object())
                a.pickups.append(MarketplaceDeliveryPickup::fromMap(*entry));
        }
    }
    return a;
}

MarketplaceEligibleRider MarketplaceEligibleRider::fromMap(const bj::object &map)
{
    MarketplaceEligibleRider r;
    r.id = marketplacejson::textForm(map.if_contains("id"));
    r.fullName = marketplacejson::textOr(map, "fullName", QString());
    r.status = marketplacejson::textForm(map.if_contains("status"));
    // The count shares the amount reader, so it too is 0 when missing, loses a fraction and throws
    // on a non-number.
    r.activeMarketplaceOrderCount = marketplaceDeliveryMinor(map, "activeMarketplaceOrderCount");
    return r;
}
