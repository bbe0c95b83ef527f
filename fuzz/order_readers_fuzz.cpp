// The readers of an order as the board and its prompts see it: a listing row or an order's
// details, with lines, options, payment, address, totals and the marketplace link.
#include "fuzz_support.h"
#include "screen_models/live_orders/live_order_maps.h"
#include "services/order_service.h"
#include "utils/order_json_readers.h"

namespace {

// Each field's value is offered as a selection whatever its key, so the option readers meet
// numbers, arrays and nested objects as well as well-formed options. The results are thrown away,
// because the test here is only that the calls return.
void readLine(const bj::object &line)
{
    for (const IncomingOrderSelection &s : LiveOrderMaps::incomingItemSelections(line))
        (void)s;
    for (const auto &entry : line) {
        (void)LiveOrderMaps::selectionValue(&entry.value());
        (void)LiveOrderMaps::selectionLabel(&entry.value(), QStringLiteral("Option"));
    }
}

void readOrder(const bj::object &order)
{
    const bj::value holder(order);
    (void)LiveOrderMaps::orderId(order);
    const QString status = LiveOrderMaps::status(order);
    (void)bucketForStatus(status);
    // Both readers get every field, not just the numeric or text ones, so they must cope with any
    // JSON kind; -1 is the fallback handed to toInt.
    for (const auto &entry : order) {
        (void)LiveOrderMaps::toInt(&entry.value(), -1);
        (void)LiveOrderMaps::text(&entry.value());
    }
    (void)LiveOrderMaps::hasDetailedOrderItems(order);
    (void)LiveOrderMaps::itemNamesFromRow(order);
    (void)LiveOrderMaps::cleanAddress(order.if_contains("deliveryAddress"));
    const QString method = LiveOrderMaps::text(order, "paymentMethod");
    (void)LiveOrderMaps::isOnlinePaymentMethod(method);
    (void)LiveOrderMaps::paymentMethodLabel(method);
    (void)LiveOrderMaps::paymentScreenshotUrl(order);
    const qint64 total = OrderService::orderTotal(order);
    (void)LiveOrderMaps::moneyText(total);
    (void)LiveOrderMaps::moneyText(LiveOrderMaps::toInt(order.if_contains("total")));
    (void)marketplaceOrderId(order);
    // if_contains gives null when "items" is absent, so asArray must accept a null pointer.
    // Elements that are not objects are passed over.
    if (const bj::array *items = jsonread::asArray(order.if_contains("items"))) {
        for (const bj::value &item : *items) {
            if (const bj::object *line = item.if_object())
                readLine(*line);
        }
    }
    // The order serves as both sides of the merge, and again as both sources of the seed below.
    const bj::object merged = LiveOrderMaps::mergeCardSource(order, order);
    (void)LiveOrderMaps::orderId(merged);
    // Whatever status the input carried, a seed row must read back as the READY asked for here;
    // having no seed at all is also a valid answer.
    const std::optional<bj::object> seed = LiveOrderMaps::buildOptimisticSeedRow(
        LiveOrderMaps::orderId(order), order, order, QStringLiteral("READY"));
    if (seed)
        FUZZ_CHECK(LiveOrderMaps::status(*seed) == QStringLiteral("READY"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::value> parsed = parseJson(fuzz::bytes(data, size));
    if (!parsed)
        return 0;
    // A lone object is read both as an order and as a line, so the option readers are reached
    // without a nested "items" array. An array is taken as listing rows, and a bare scalar ends
    // the run unread.
    if (const bj::object *order = parsed->if_object()) {
        readOrder(*order);
        readLine(*order);
    } else if (const bj::array *rows = parsed->if_array()) {
        for (const bj::value &row : *rows) {
            if (const bj::object *order = row.if_object())
                readOrder(*order);
        }
    }
    return 0;
}
