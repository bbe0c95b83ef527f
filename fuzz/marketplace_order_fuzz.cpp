// The marketplace records: the order as the monitoring endpoint shows it, its page, the answer of
// accepting brands on their behalf, and the whole-order delivery records. A reader either gives
// a record or fails with its format error; nothing else may escape.
#include "fuzz_support.h"
#include "models/admin_marketplace_order.h"
#include "models/marketplace_delivery_assignment.h"
#include "utils/order_json_readers.h"

namespace {

template<class Read>
void readOrRefuse(Read read)
{
    try {
        read();
    } catch (const MarketplaceFormatError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::object> map = fuzz::object(data, size);
    if (!map)
        return 0;
    readOrRefuse([&] {
        const AdminMarketplaceOrder order = AdminMarketplaceOrder::fromMap(*map);
        FUZZ_CHECK(order.scope == u"TENANT" || order.scope == u"ASSIGNED");
        FUZZ_CHECK(!order.id.isEmpty() && order.id != u"null");
        for (const MarketplaceMonitoringBrand &brand : order.pendingBrands())
            FUZZ_CHECK(brand.pendingFulfillmentCount() > 0);
        if (const std::optional<QString> action = order.nextDeliveryAction())
            FUZZ_CHECK(*action == u"DISPATCH" || *action == u"MARK_DELIVERED");
    });
    readOrRefuse([&] { (void)AdminMarketplaceOrderPage::fromMap(*map); });
    readOrRefuse([&] {
        const MarketplaceBrandAcceptance acceptance = MarketplaceBrandAcceptance::fromMap(*map);
        FUZZ_CHECK(acceptance.order.id == acceptance.marketplaceOrderId);
    });
    readOrRefuse([&] {
        const MarketplaceDeliveryAssignment assignment = MarketplaceDeliveryAssignment::fromMap(*map);
        (void)assignment.hasStartedDelivery();
    });
    readOrRefuse([&] { (void)MarketplaceEligibleRider::fromMap(*map); });
    if (const std::optional<QString> id = marketplaceOrderId(*map))
        FUZZ_CHECK(!id->isEmpty() && *id == id->trimmed());
    return 0;
}
