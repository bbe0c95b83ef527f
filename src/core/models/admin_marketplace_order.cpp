#include "models/admin_marketplace_order.h"

namespace {

QString textOf(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value ? jsonread::text(value).trimmed() : QString();
}

template<class T>
QList<T> listOf(const bj::object &map, std::string_view key)
{
    QList<T> items;
    const bj::value *value = map.if_contains(key);
    if (!value || !value->is_array())
        return items;
    for (const bj::value &element : value->get_array()) {
        if (const bj::object *entry = element.if_object())
            items.append(T::fromMap(*entry));
    }
    return items;
}

} // namespace

MarketplaceMonitoringFulfillment MarketplaceMonitoringFulfillment::fromMap(const bj::object &map)
{
    MarketplaceMonitoringFulfillment f;
    f.orderId = textOf(map, "orderId");
    f.branchId = textOf(map, "branchId");
    f.status = textOf(map, "status").toUpper();
    return f;
}

MarketplaceMonitoringBrand MarketplaceMonitoringBrand::fromMap(const bj::object &map)
{
    MarketplaceMonitoringBrand b;
    b.brandId = textOf(map, "brandId");
    const QString name = textOf(map, "brandName");
    if (!name.isEmpty())
        b.brandName = name;
    b.fulfillments = listOf<MarketplaceMonitoringFulfillment>(map, "fulfillments");
    return b;
}

AdminMarketplaceOrder AdminMarketplaceOrder::fromMap(const bj::object &map)
{
    AdminMarketplaceOrder o;
    o.id = textOf(map, "id");
    o.scope = textOf(map, "scope").toUpper();
    o.brands = listOf<MarketplaceMonitoringBrand>(map, "brands");
    return o;
}

MarketplaceBrandAcceptance MarketplaceBrandAcceptance::fromMap(const bj::object &map)
{
    MarketplaceBrandAcceptance a;
    if (const bj::value *ids = map.if_contains("newlyAcceptedBrandIds"); ids && ids->is_array()) {
        for (const bj::value &id : ids->get_array()) {
            const QString text = jsonread::text(&id).trimmed();
            if (!text.isEmpty())
                a.newlyAcceptedBrandIds.append(text);
        }
    }
    if (const bj::value *count = map.if_contains("updatedFulfillmentCount")) {
        if (const std::optional<double> n = jsonread::number(count))
            a.updatedFulfillmentCount = qint64(*n);
    }
    if (const bj::value *order = map.if_contains("order"); order && order->is_object())
        a.order = AdminMarketplaceOrder::fromMap(order->get_object());
    return a;
}
