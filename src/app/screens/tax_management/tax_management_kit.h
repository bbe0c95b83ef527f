#pragma once

// The drawn parts the charge rules page and its editor share: icons by kind, value type and
// payment method, the small grey pill and the rounded icon box.

#include "app_export.h"
#include "theme/app_theme.h"
#include "widgets/line_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPushButton;

namespace tax_management {

// A receipt for a tax, a tag for a deduction, money for a fee.
APP_EXPORT LineIcon kindIcon(const QString &kind);
// Banknotes for a fixed amount, else a percent sign.
APP_EXPORT LineIcon valueTypeIcon(const QString &type);
// A wallet for "ALL", a bank for "ONLINE", a card for "CARD", banknotes for anything else.
APP_EXPORT LineIcon methodIcon(const QString &code);

// A small rounded label; grey unless colours are given.
APP_EXPORT QWidget *chargePill(const QString &text, QColor foreground = AppColors::of(AppColors::textBody),
                               QColor background = AppColors::of(AppColors::placeholderFill));
// "Active" in green or "Inactive" in red.
APP_EXPORT QWidget *chargeStatusPill(bool active);
// A rounded square holding the icon: 40 with a 17 icon, 32 and 14 when compact.
APP_EXPORT QWidget *chargeIconBox(LineIcon icon, bool compact = false);
// A branch's toggle chip, as the charge editor and the payment methods card choose branches;
// the branch id rides in its "branchId" property.
APP_EXPORT QPushButton *branchChip(const QString &name, const QString &id, const QString &objectName);

} // namespace tax_management
