#pragma once

// One order charge rule (a tax, a fee or a deduction) as the back end stores it.

#include "app_export.h"
#include "models/branch.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QList>
#include <QString>

struct APP_EXPORT ChargeRuleAdmin {
    QString id;
    QString name;
    QString chargeKind = QStringLiteral("TAX");
    QString deductionType = QStringLiteral("PERCENTAGE");
    // "ALL", "CASH", "ONLINE" or "CARD".
    QString paymentMethod = QStringLiteral("CASH");
    double value = 0;
    // Method code → percentage or rupee amount, in the order read.
    OrderedMap<QString, double> paymentMethodValues;
    bool isActive = false;
    bool applyToAllBranches = false;
    QString branchId;
    OrderedSet<QString> branchIds;

    // Lenient: every field has its default when absent or unreadable.
    static ChargeRuleAdmin fromApi(const bj::object &rule);
};

namespace tax_management {

// ---- Readers of a stored rule ----------------------------------------------------------------
// A JSON boolean as it is; anything else as text: "true", "1" or "yes"; absent false.
APP_EXPORT bool boolValue(const bj::value *value);
// A number as it is, else its text read as a finite decimal, else 0.
APP_EXPORT double doubleValue(const bj::value *value);
// The value as text, trimmed; absent "".
APP_EXPORT QString stringValue(const bj::value *value);
// "paymentMethodValues" as a list of {paymentMethod, value} or a map by method; without any,
// the rule's own "paymentMethod" and "value". "ALL" fills the three methods; others ignored.
APP_EXPORT OrderedMap<QString, double> paymentMethodValuesFromApi(const bj::object &rule);
// The first present of the list keys (ids or objects with "id"/"branchId"), then "branchId".
APP_EXPORT OrderedSet<QString> branchIdsFromApi(const bj::object &rule);

// ---- Labels and formats -------------------------------------------------------------------------
APP_EXPORT QString kindLabel(const QString &kind);
APP_EXPORT QString kindSubtitle(const QString &kind);
APP_EXPORT QString nameHint(const QString &kind);
APP_EXPORT QString valueTypeLabel(const QString &type);
APP_EXPORT QString valueTypeSubtitle(const QString &type);
// The page's method names: unknown codes read "Cash".
APP_EXPORT QString methodLabel(const QString &code);
// "5%" for a percentage, else "PKR 5".
APP_EXPORT QString formatChargeAmount(double value, const QString &type);
APP_EXPORT OrderedMap<QString, double> effectivePaymentValues(const ChargeRuleAdmin &rule);
APP_EXPORT QString valueLabel(const ChargeRuleAdmin &rule);
APP_EXPORT QString paymentMethodsLabel(const ChargeRuleAdmin &rule);
APP_EXPORT QString branchName(const ChargeRuleAdmin &rule, const QList<Branch> &visible);
// Active first, then kind as text, then name without case.
APP_EXPORT void sortRules(QList<ChargeRuleAdmin> &rules);

} // namespace tax_management
