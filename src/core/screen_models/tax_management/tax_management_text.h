#pragma once

// Number and code forms shared by the charge rules page, its editor and the rule reader.

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>
#include <QStringList>

namespace tax_management {

// "" for a negative number; a fractional part under 0.0001 gives the whole number; otherwise
// two decimals by decimal rounding, without trailing zeros or point (12.5, 12.05, 3.999 → 4).
APP_EXPORT QString formatNumber(double value);
// The value as text, trimmed and upper-cased, when it is one of `allowed`; else `fallback`.
APP_EXPORT QString normalizeToken(const QString &value, const QStringList &allowed, const QString &fallback);
// The same for a JSON value: absent or null counts as empty; numbers and flags by their text.
APP_EXPORT QString normalizeToken(const bj::value *value, const QStringList &allowed, const QString &fallback);

inline const QStringList chargeKinds = {QStringLiteral("TAX"), QStringLiteral("FEE"), QStringLiteral("DEDUCTION")};
inline const QStringList valueTypes = {QStringLiteral("PERCENTAGE"), QStringLiteral("FIXED_PRICE")};
// The methods a rule holds a value for, in their fixed order.
inline const QStringList chargeMethods = {QStringLiteral("CASH"), QStringLiteral("ONLINE"), QStringLiteral("CARD")};

} // namespace tax_management
