#pragma once

// The stock dialogs' form rules. Every stock field and rule reads numbers the same way:
// quantities as decimal text without grouping ("1,000" is no number), money through
// PkrMoney (grouping commas dropped); neither accepts a non-finite value.

#include "app_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A trimmed decimal quantity; none for anything else ("Infinity", "NaN", "1,000", "").
APP_EXPORT std::optional<double> readInventoryQuantity(QStringView text);
// Rupee text as minor units, × 100 and not rounded ("12.345" → 1234.5); an empty text is 0, or
// none when `emptyIsNone`.
APP_EXPORT std::optional<double> readInventoryMoneyMinor(QStringView text, bool emptyIsNone = false);

APP_EXPORT bool hasValidInventoryIngredientFields(const QString &name, const QString &baseUnit,
                                                  const QString &purchaseUnit, const QString &factorText,
                                                  const QString &thresholdText, const QString &costText);

struct InventoryMovementCostCheck {
    QStringList optionalCostsPkr;
    bool validateOptionalCosts = false;
};
APP_EXPORT bool hasValidInventoryMovementFields(const QStringList &quantityTexts, const QString &reason,
                                                const InventoryMovementCostCheck &costs = {});

APP_EXPORT bool hasValidInventoryTransferFields(bool allowNegativeStock, const QList<double> &availableQuantities,
                                                const QStringList &quantityTexts, const QString &reason);

// What the line under a number field says about its text: none while the text reads as the
// field asks, or while it is still empty (an empty field only keeps "Save" off). The rules are
// the validators' own, put in words.
enum class InventoryNumberRule { aboveZero,
                                 zeroOrMore };
APP_EXPORT std::optional<QString> inventoryQuantityProblem(const QString &text, InventoryNumberRule rule);
// The same for a rupee amount, where grouping commas are allowed.
APP_EXPORT std::optional<QString> inventoryMoneyProblem(const QString &text);
