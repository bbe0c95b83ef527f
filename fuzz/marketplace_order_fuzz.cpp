// The marketplace order as the monitoring endpoint shows it, and the answer of accepting
// brands on their behalf.
#include "fuzz_support.h"
#include "models/admin_marketplace_order.h"
#include "utils/order_json_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::object> map = fuzz::object(data, size);
    if (!map)
        return 0;
    const AdminMarketplaceOrder order = AdminMarketplaceOrder::fromMap(*map);
    for (const MarketplaceMonitoringBrand &brand : order.brands)
        FUZZ_CHECK(!brand.brandName.isNull());
    const MarketplaceBrandAcceptance acceptance = MarketplaceBrandAcceptance::fromMap(*map);
    (void)acceptance;
    if (const std::optional<QString> id = marketplaceOrderId(*map))
        FUZZ_CHECK(!id->isEmpty() && *id == id->trimmed());
    return 0;
}
