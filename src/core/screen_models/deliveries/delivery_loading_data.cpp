/*
 * Builds JSON objects from constant sample values: an order, a rider and the cash one rider holds.
 * The ids tie them together, since the order and the cash record both name "loading-order" with
 * number 1234, and the rider and the cash record share "loading-rider". No state is kept, and only
 * the order's status depends on an argument.
 */
#include "screen_models/deliveries/delivery_loading_data.h"

bj::object DeliveryLoadingData::order(const QString &view)
{
    bj::object row;
    row["orderId"] = "loading-order";
    row["orderNumber"] = 1234;
    row["customerName"] = "Customer full name";
    row["riderName"] = "Rider full name";
    row["totalMinor"] = 125000;
    row["paymentMethod"] = "CASH";
    row["placedAt"] = "2026-01-01T10:00:00Z";
    row["completedAt"] = "2026-01-01T10:30:00Z";
    // Both end times are filled in whatever the status is, so a READY row carries them too.
    row["cancelledAt"] = "2026-01-01T10:30:00Z";
    // An unknown or empty view falls through to "READY".
    row["status"] = view == u"COMPLETED" ? "DELIVERED" : view == u"CANCELLED" ? "CANCELLED"
                                                                              : "READY";
    return row;
}

bj::object DeliveryLoadingData::rider()
{
    bj::object row;
    row["id"] = "loading-rider";
    row["fullName"] = "Rider full name";
    row["phone"] = "+92 300 1234567";
    row["username"] = "rider.username";
    row["status"] = "AVAILABLE";
    row["isActive"] = true;
    bj::object branch;
    branch["name"] = "Branch name";
    row["branches"] = bj::array{branch};
    return row;
}

bj::object DeliveryLoadingData::cashCollection()
{
    bj::object row;
    row["riderId"] = "loading-rider";
    row["riderName"] = "Rider full name";
    row["pendingCodMinor"] = 125000;
    row["settledAmountMinor"] = 125000;
    row["settledAt"] = "Settlement date";
    bj::object first;
    first["orderId"] = "loading-order";
    first["orderNumber"] = 1234;
    first["codAmountMinor"] = 125000;
    bj::object second;
    second["orderId"] = "loading-order-2";
    second["orderNumber"] = 1235;
    second["codAmountMinor"] = 125000;
    row["orders"] = bj::array{first, second};
    return row;
}
