#include "models/admin_marketplace_order.h"

#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"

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

double numberOf(const bj::object &map, std::string_view key)
{
    return jsonread::number(map.if_contains(key)).value_or(0);
}

// A text value as sent; absent or null gives the fallback.
QString textOr(const bj::object &map, std::string_view key, const QString &fallback)
{
    const bj::value *value = map.if_contains(key);
    if (!value || value->is_null())
        return fallback;
    return jsonread::text(value);
}

} // namespace

MarketplaceMonitoringBill MarketplaceMonitoringBill::fromMap(const bj::object &map)
{
    MarketplaceMonitoringBill b;
    b.subtotal = numberOf(map, "subtotal");
    b.discount = numberOf(map, "discount");
    b.deliveryFee = numberOf(map, "deliveryFee");
    b.deliveryDiscount = numberOf(map, "deliveryDiscount");
    b.total = numberOf(map, "total");
    return b;
}

MarketplaceMonitoringItem MarketplaceMonitoringItem::fromMap(const bj::object &map)
{
    MarketplaceMonitoringItem item;
    item.selections = orderItemSelections(map);
    item.name = textOr(map, "name", QStringLiteral("Item"));
    item.quantity = numberOf(map, "quantity");
    item.unitPrice = numberOf(map, "unitPrice");
    item.lineTotal = numberOf(map, "lineTotal");
    return item;
}

MarketplaceMonitoringFulfillment MarketplaceMonitoringFulfillment::fromMap(const bj::object &map)
{
    MarketplaceMonitoringFulfillment f;
    f.orderId = textOf(map, "orderId");
    f.branchId = textOf(map, "branchId");
    f.branchName = textOr(map, "branchName", QStringLiteral("Branch"));
    f.status = textOf(map, "status").toUpper();
    if (const bj::value *number = map.if_contains("orderNumber"); number && number->is_number())
        f.orderNumber = NumberHelper::toInt(number, 0);
    if (const bj::object *bill = jsonread::asObject(map.if_contains("bill")))
        f.bill = MarketplaceMonitoringBill::fromMap(*bill);
    f.items = listOf<MarketplaceMonitoringItem>(map, "items");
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
    o.status = textOr(map, "status", QString());
    o.scope = textOf(map, "scope").toUpper();
    o.currency = textOr(map, "currency", QStringLiteral("PKR"));
    if (std::optional<QDateTime> created = LocalTime::parse(map.if_contains("createdAt")))
        o.createdAt = *created;
    if (const bj::value *notes = map.if_contains("notes"); notes && !notes->is_null())
        o.notes = jsonread::text(notes);
    if (const bj::value *line = map.if_contains("customerAddressLine"); line && !line->is_null())
        o.customerAddressLine = jsonread::text(line);
    if (const bj::object *bill = jsonread::asObject(map.if_contains("bill")))
        o.bill = MarketplaceMonitoringBill::fromMap(*bill);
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
