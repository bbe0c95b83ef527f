/*
 * Reads one banner object into a PromoAdmin, field by field, with a default where a key is
 * missing. Most texts go through one helper and are trimmed, while the display order, the active
 * flag and the branch scope each have their own rules for null and for values of another type.
 */
#include "models/promo_admin.h"

#include <cmath>
#include <limits>

namespace {

QString promoAdminText(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? QString() : jsonread::text(&it->value());
}

} // namespace

qint64 PromoAdmin::readDisplayOrder(const bj::value *value)
{
    if (!value)
        return 0;
    if (value->is_int64())
        return value->as_int64();
    // An unsigned value above the qint64 maximum has no signed equivalent, so it reads as 0.
    if (value->is_uint64())
        return value->as_uint64() > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(value->as_uint64());
    if (value->is_double()) {
        const double d = std::trunc(value->as_double());
        // The bound sits just under 2^63 (about 9.223e18), which keeps the cast below defined.
        // 12.9 gives 12 and -12.9 gives -12.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return 0;
        return qint64(d);
    }
    bool ok = false;
    const qint64 parsed = jsonread::text(value).trimmed().toLongLong(&ok, 10);
    return ok ? parsed : 0;
}

PromoAdmin PromoAdmin::fromApi(const bj::object &map)
{
    PromoAdmin promo;
    promo.id = promoAdminText(map, "id").trimmed();
    promo.imageUrl = promoAdminText(map, "imageUrl").trimmed();
    promo.webImageUrl = promoAdminText(map, "webImageUrl").trimmed();
    const auto order = map.find("displayOrder");
    promo.displayOrder = order == map.end() ? 0 : readDisplayOrder(&order->value());
    const bj::value *active = nullptr;
    // A null "active" counts as missing, which lets "isActive" decide.
    if (const auto it = map.find("active"); it != map.end() && !it->value().is_null())
        active = &it->value();
    else if (const auto alt = map.find("isActive"); alt != map.end() && !alt->value().is_null())
        active = &alt->value();
    // With neither key set the banner is active, but a value that is not a boolean, such as the
    // text "true", makes it inactive.
    promo.active = !active || (active->is_bool() && active->as_bool());
    promo.title = promoAdminText(map, "title").trimmed();
    promo.subtitle = promoAdminText(map, "subtitle").trimmed();
    promo.actionType = promoAdminText(map, "actionType").trimmed();
    promo.actionTargetId = promoAdminText(map, "actionTargetId").trimmed();
    promo.actionUrl = promoAdminText(map, "actionUrl").trimmed();
    if (const auto it = map.find("bannerType"); it != map.end() && !it->value().is_null())
        promo.bannerType = jsonread::text(&it->value()).toUpper();
    // The presence of the key decides: null means tenant-wide, a value names the branch, and
    // applyToAllBranches is consulted when the key is missing.
    if (const auto it = map.find("branchId"); it != map.end()) {
        if (!it->value().is_null())
            promo.branchId = jsonread::text(&it->value());
        promo.tenantWide = it->value().is_null();
    } else {
        const auto all = map.find("applyToAllBranches");
        promo.tenantWide = all != map.end() && all->value().is_bool() && all->value().as_bool();
    }
    return promo;
}
