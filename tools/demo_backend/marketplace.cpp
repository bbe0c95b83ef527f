#include "demo_backend.h"

#include "demo_json.h"

using namespace demo;

void DemoBackend::addMarketplaceRoutes()
{
    addRoute("GET", {"admin", "marketplace", "orders", "*"}, Access::signedIn,
             [this](const Call &call) { return marketplaceOrder(*call.account, call.path[3]); });
}

// A marketplace order is put together from its branch orders as they are now, so a status change
// on the board shows in the marketplace order too. An account that sees only some of its
// branches gets the "ASSIGNED" view of those.
LoopbackHttpServer::Reply DemoBackend::marketplaceOrder(const StaffAccount &account, const QString &orderId) const
{
    const bj::object *seed = nullptr;
    for (const bj::object &entry : m_marketplaceOrders) {
        if (textOf(entry, "id") == orderId)
            seed = &entry;
    }
    if (!seed)
        return message(404, QStringLiteral("Marketplace order not found."));

    QList<const bj::object *> parts;
    bool whole = true;
    if (const bj::value *ids = seed->if_contains("fulfillments"); ids && ids->is_array()) {
        for (const bj::value &id : ids->get_array()) {
            for (const bj::object &order : m_orders) {
                if (textOf(order, "id") != textOf(&id))
                    continue;
                if (canSeeBranch(account, textOf(order, "branchId")))
                    parts.append(&order);
                else
                    whole = false;
            }
        }
    }
    if (parts.isEmpty())
        return message(404, QStringLiteral("Marketplace order not found."));

    const char *billKeys[] = {"subtotal", "discount", "deliveryFee", "deliveryDiscount", "total"};
    bj::object orderBill;
    for (const char *key : billKeys)
        orderBill[key] = 0;
    bj::array brands;
    for (const bj::object *order : parts) {
        const QString brandId = textOf(*order, "brandId");
        bj::object *brand = nullptr;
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
            added["status"] = js(textOf(*order, "status"));
            bj::object brandBill;
            for (const char *key : billKeys)
                brandBill[key] = 0;
            added["bill"] = std::move(brandBill);
            added["fulfillments"] = bj::array();
            brands.push_back(std::move(added));
            brand = &brands.back().get_object();
        }
        const bj::object *orderBillSeed = order->if_contains("bill") ? order->at("bill").if_object() : nullptr;
        bj::object bill;
        for (const char *key : billKeys) {
            const qint64 amount = orderBillSeed ? integerOf(*orderBillSeed, key) : 0;
            bill[key] = amount;
            brand->at("bill").get_object()[key] = brand->at("bill").get_object()[key].to_number<qint64>() + amount;
            orderBill[key] = orderBill[key].to_number<qint64>() + amount;
        }
        bj::object fulfillment;
        fulfillment["orderId"] = js(textOf(*order, "id"));
        fulfillment["branchId"] = js(textOf(*order, "branchId"));
        fulfillment["branchName"] = js(textOf(*order, "branchName"));
        fulfillment["status"] = js(textOf(*order, "status"));
        const QString number = textOf(*order, "orderNumber");
        fulfillment["orderNumber"] = number.section(u'-', -1).toLongLong();
        fulfillment["bill"] = std::move(bill);
        bj::array items;
        if (const bj::value *lines = order->if_contains("items"); lines && lines->is_array()) {
            int index = 0;
            for (const bj::value &line : lines->get_array()) {
                if (!line.is_object())
                    continue;
                bj::object item = line.get_object();
                item["orderItemId"] = js(textOf(*order, "id") + QStringLiteral("-") + QString::number(++index));
                items.push_back(std::move(item));
            }
        }
        fulfillment["items"] = std::move(items);
        brand->at("fulfillments").get_array().push_back(std::move(fulfillment));
    }

    bj::object answer;
    answer["id"] = js(orderId);
    answer["status"] = js(textOf(*seed, "status"));
    answer["scope"] = whole ? "TENANT" : "ASSIGNED";
    answer["currency"] = "PKR";
    answer["createdAt"] = js(textOf(*seed, "createdAt"));
    answer["notes"] = js(textOf(*seed, "notes"));
    answer["customerAddressLine"] = js(textOf(*seed, "customerAddressLine"));
    answer["bill"] = std::move(orderBill);
    answer["brands"] = std::move(brands);
    return jsonReply(200, answer);
}
