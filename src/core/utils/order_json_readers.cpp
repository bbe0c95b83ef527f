#include "utils/order_json_readers.h"

namespace {

std::optional<QString> trimmedId(const bj::object *map)
{
    if (!map)
        return std::nullopt;
    const bj::value *value = map->if_contains("marketplaceOrderId");
    if (!value || value->is_null())
        return std::nullopt;
    const QString id = jsonread::text(value).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

} // namespace

std::optional<QString> marketplaceOrderId(const bj::object &order)
{
    if (std::optional<QString> id = trimmedId(&order))
        return id;
    return trimmedId(jsonread::asObject(order.if_contains("order")));
}
