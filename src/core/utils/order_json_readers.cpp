#include "utils/order_json_readers.h"

std::optional<QString> marketplaceOrderId(const bj::object &order)
{
    // Only an absent or null top-level id defers to the nested order: a blank one means the
    // order says it has none.
    const bj::value *value = order.if_contains("marketplaceOrderId");
    if (!value || value->is_null()) {
        if (const bj::object *nested = jsonread::asObject(order.if_contains("order")))
            value = nested->if_contains("marketplaceOrderId");
    }
    const QString id = value ? jsonread::text(value).trimmed() : QString();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}
