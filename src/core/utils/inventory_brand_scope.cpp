/*
 * Reduces optional brand ids to trimmed text or none and compares them in that form, with letter
 * case still counting.
 */
#include "utils/inventory_brand_scope.h"

std::optional<QString> normalizedInventoryBrandId(const std::optional<QString> &brandId)
{
    if (!brandId)
        return std::nullopt;
    const QString trimmed = brandId->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool inventoryBrandScopesMatch(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return normalizedInventoryBrandId(a) == normalizedInventoryBrandId(b);
}
