#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <optional>

// A customer's order history as attached to an order. Only the value as received is kept for
// now; the customer marketing feature reads its figures.
struct APP_EXPORT CustomerOrderInsights {
    bj::object source;

    // Never fails: anything but a JSON object gives none.
    static std::optional<CustomerOrderInsights> parse(const bj::value *value);
};
