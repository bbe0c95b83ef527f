#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

// One extra bill line between the subtotal and the total: a tax, fee, charge or deduction.
struct APP_EXPORT BillSummaryRow {
    QString label;     // never empty; "Charge" when nothing better is known
    qint64 amount = 0; // whole rupees, positive
    bool isDeduction = false;
    QString kind; // upper case: "TAX", "FEE", "DEDUCTION", "CHARGE" or the server's own

    bool operator==(const BillSummaryRow &other) const = default;
};

// The extra lines of an order's bill map, in first-met order. Lines of one direction, kind and
// label (ignoring case) merge into one; totals the list does not cover ("tax", "fees",
// "deductions") become their own lines. Never fails: an unusable bill gives no rows.
APP_EXPORT QList<BillSummaryRow> parseBillSummaryRows(const bj::object &bill);
