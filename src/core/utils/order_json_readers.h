#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

// The marketplace order an order map belongs to: its "marketplaceOrderId" (the nested "order"
// map's only when the top-level one is absent or null), trimmed; nothing when blank (a plain
// branch order).
APP_EXPORT std::optional<QString> marketplaceOrderId(const bj::object &order);
