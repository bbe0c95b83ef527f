#pragma once

// The stock movement types as the stock dialogs and the ledger show them.

#include "app_export.h"

#include <QList>
#include <QString>

// In this order; the movement type picker colours by it.
enum class InventoryMovementEffect { increase,
                                     decrease,
                                     reconcile };

struct APP_EXPORT InventoryMovementTypeInfo {
    QString type; // the API code
    QString label;
    QString description;
    InventoryMovementEffect effect = InventoryMovementEffect::increase;
    QString reasonHint; // the example offered in the reason field
};

// Every type, in the order the picker lists them.
APP_EXPORT const QList<InventoryMovementTypeInfo> &inventoryMovementTypes();
// The row of the trimmed, upper-cased code; the "RECEIPT" row for a code no row has.
APP_EXPORT const InventoryMovementTypeInfo &inventoryMovementTypeInfo(const QString &code);
