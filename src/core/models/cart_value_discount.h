#pragma once

// The cart value discount: the tenant's default rule and each branch's override with the rule in
// force there. Amounts are major currency units as real numbers (rupees, not paisa); the readers
// also take the "...Minor" keys. Every reader is lenient and never fails.

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

struct APP_EXPORT CartValueDiscountRule {
    bool enabled = false;
    double minimumCartValue = 0;
    qint64 discountPercent = 1; // not clamped here; a valid rule holds 1..100
    std::optional<double> maximumDiscount;
    QString currency = QStringLiteral("PKR"); // read and carried, never sent

    static CartValueDiscountRule fromMap(const bj::object &map);
    // The object under "data" when that is a non-empty object, else the object itself.
    static bj::object unwrapData(const bj::object &map);

    bool operator==(const CartValueDiscountRule &) const = default;
};

struct APP_EXPORT BranchCartValueDiscount {
    QString branchId;
    std::optional<CartValueDiscountRule> override; // none: the branch follows the tenant default
    CartValueDiscountRule effective;

    static BranchCartValueDiscount fromMap(const bj::object &map);
    static QList<BranchCartValueDiscount> listFromResponse(const bj::object &map);
};
