#pragma once

// An ingredient is tenant-wide (no brand) or bound to one brand; a branch belongs to a brand.
// A missing or blank brand id means no brand.

#include "app_export.h"

#include <QString>

#include <optional>

// The trimmed id; none for none, empty or blank.
APP_EXPORT std::optional<QString> normalizedInventoryBrandId(const std::optional<QString> &brandId);
// Equal normalised ids: two values without a brand match, no brand never matches a brand.
APP_EXPORT bool inventoryBrandScopesMatch(const std::optional<QString> &a, const std::optional<QString> &b);
