// The records of the settings and marketing pages: homepage sections, default sections, a
// section's brand order, reward campaigns, promotion banners and the automatic order
// progression answers. A strict reader either gives a record or fails with its format error;
// a lenient one always gives a record; nothing else may escape.
#include "fuzz_support.h"
#include "models/marketing/top_customer_campaign.h"
#include "models/marketing_format_error.h"
#include "models/marketplace_default_sections.h"
#include "models/marketplace_home_section.h"
#include "models/order_auto_stage_settings.h"
#include "models/promo_admin.h"
#include "models/section_brand_order.h"

#include <QSet>

namespace {

template<class Error, class Read>
void settingsReadOrRefuse(Read read)
{
    try {
        read();
    } catch (const Error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::value> value = parseJson(fuzz::bytes(data, size));
    if (!value)
        return 0;
    settingsReadOrRefuse<MarketingFormatError>([&] {
        const OrderAutoStageSettingsList list = OrderAutoStageSettingsList::fromJson(*value);
        QSet<QString> branches;
        for (const OrderAutoStageSetting &setting : list.branches())
            branches.insert(setting.branchId().trimmed());
        FUZZ_CHECK(branches.size() == list.branches().size());
    });
    settingsReadOrRefuse<MarketingFormatError>([&] { (void)OrderAutoStageBulkResult::fromJson(*value); });
    if (!value->is_object())
        return 0;
    const bj::object &map = value->as_object();
    settingsReadOrRefuse<MarketplaceHomeFormatError>([&] { (void)MarketplaceHomeSection::fromMap(map); });
    settingsReadOrRefuse<MarketplaceHomeFormatError>([&] { (void)MarketplaceHomeSection::readList(map); });
    settingsReadOrRefuse<MarketplaceHomeFormatError>([&] { (void)MarketplaceDefaultSettings::fromMap(map); });
    settingsReadOrRefuse<MarketplaceHomeFormatError>([&] { (void)SectionBrandOrder::fromMap(map); });
    (void)TopCustomerCampaign::fromMap(map);
    (void)PromoAdmin::fromApi(map);
    return 0;
}
