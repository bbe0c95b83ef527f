#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

// The marketplace order an order map belongs to: its "marketplaceOrderId", else the one of
// its nested "order" map, trimmed; nothing when absent or blank (a plain branch order).
APP_EXPORT std::optional<QString> marketplaceOrderId(const bj::object &order);
