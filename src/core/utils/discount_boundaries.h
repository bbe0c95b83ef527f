#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <chrono>
#include <functional>

// The instants at which an item's discount starts or ends: "discountStartsAt",
// "discountEndsAt", then the "discountSchedule" object's "nextChangeAt", "currentPeriodEndsAt"
// and "nextStartsAt", in that order. Values that are missing or are no ISO 8601 date-time are
// skipped. `visit` returns false to stop early.
using DiscountInstant = std::chrono::system_clock::time_point;
APP_EXPORT void discountBoundaries(const bj::object &item, const std::function<bool(DiscountInstant)> &visit);

// A JSON value in text form parsed as an ISO 8601 date-time; a time without a zone is this
// machine's wall time.
APP_EXPORT std::optional<DiscountInstant> parseCatalogInstant(const QString &text);
