// The order readers the receipts share: a line's chosen options, the customer's contact
// details, the bill's extra rows, and the marketplace order record with its lines and bill.
// The same object is read as an order, as one of its lines and as its bill map.
#include "fuzz_support.h"
#include "models/admin_marketplace_order.h"
#include "utils/bill_summary_rows.h"
#include "utils/order_item_selections.h"

#include <cmath>

namespace {

void receiptFuzzBill(const bj::object &bill)
{
    const QList<BillSummaryRow> rows = parseBillSummaryRows(bill);
    for (const BillSummaryRow &row : rows) {
        FUZZ_CHECK(!row.label.isEmpty());
        FUZZ_CHECK(row.amount >= 0);
        FUZZ_CHECK(row.kind == row.kind.toUpper());
    }
    try {
        const MarketplaceMonitoringBill money = MarketplaceMonitoringBill::fromMap(bill);
        FUZZ_CHECK(std::isfinite(money.total) && std::isfinite(money.deliveryDiscount));
    } catch (const MarketplaceFormatError &) {
    }
}

void receiptFuzzLine(const bj::object &line)
{
    const QList<OrderItemSelection> selections = orderItemSelections(line);
    const QString text = formatOrderItemSelections(line);
    FUZZ_CHECK(text.isEmpty() == selections.isEmpty());
    try {
        const MarketplaceMonitoringItem item = MarketplaceMonitoringItem::fromMap(line);
        FUZZ_CHECK(item.selections == selections);
    } catch (const MarketplaceFormatError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::object> map = fuzz::object(data, size);
    if (!map)
        return 0;
    receiptFuzzLine(*map);
    receiptFuzzBill(*map);
    for (const auto &entry : *map) {
        if (entry.value().is_object()) {
            receiptFuzzBill(entry.value().get_object());
        } else if (entry.value().is_array()) {
            for (const bj::value &element : entry.value().get_array())
                if (element.is_object())
                    receiptFuzzLine(element.get_object());
        }
    }

    const OrderContactDetails contact = OrderContactDetails::fromOrder(*map);
    for (const char *type : {"DINE_IN", "DELIVERY", "TAKEAWAY"})
        (void)writeJson(contact.toWalkInPayload(QString::fromLatin1(type)));

    try {
        const AdminMarketplaceOrder order = AdminMarketplaceOrder::fromMap(*map);
        for (const MarketplaceMonitoringBrand &brand : order.brands)
            FUZZ_CHECK(!brand.brandName.isNull());
    } catch (const MarketplaceFormatError &) {
    }
    return 0;
}
