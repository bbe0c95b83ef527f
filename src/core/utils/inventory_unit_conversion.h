#pragma once

// The stock dialogs' unit rules: the standard purchase-to-base factors, the purchase units that
// fit a base unit, and the units' display names.

#include "app_export.h"

#include <QString>
#include <QStringList>

#include <optional>

// How many base units one purchase unit holds: 1 for the same code, 1000 for gram/kilogram and
// millilitre/litre, 12 for each/dozen; none otherwise. Codes are trimmed and upper-cased first.
APP_EXPORT std::optional<double> standardPurchaseToBaseFactor(const QString &baseUnit, const QString &purchaseUnit);
// The accepted units, in their order, of the base unit's family (gram/kilogram,
// millilitre/litre, each/dozen; any other code alone). The base unit is matched exactly.
APP_EXPORT QStringList inventoryUnitsFor(const QString &baseUnit, const QStringList &acceptedUnits);
// "Gram"/"Grams", "Each"/"Each", …; plural unless `quantity` is 1. Unlisted codes in readable
// form ("FLUID_OUNCE" → "Fluid Ounce").
APP_EXPORT QString inventoryUnitLabel(const QString &code, std::optional<double> quantity = std::nullopt);
// A code in readable words: lower-cased, split at "_", first letters raised, joined with
// spaces ("ADJUSTMENT_IN" → "Adjustment In"; empty pieces stay empty).
APP_EXPORT QString inventoryHumanCode(const QString &code);
