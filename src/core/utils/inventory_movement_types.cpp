/*
 * Holds one fixed table of stock movement types and looks rows up in it by code. The table is
 * built on the first call, and both functions hand out references into it, so callers share the
 * same rows and must not expect copies.
 */
#include "utils/inventory_movement_types.h"

const QList<InventoryMovementTypeInfo> &inventoryMovementTypes()
{
    using E = InventoryMovementEffect;
    // A function-local static is initialised once, even when threads race for the first call, and
    // the returned reference stays good until the program's statics are destroyed.
    static const QList<InventoryMovementTypeInfo> types{
        {QStringLiteral("RECEIPT"), QStringLiteral("Receipt"),
         QStringLiteral("Add stock received from a supplier or purchase."), E::increase,
         QStringLiteral("Weekly supplier delivery")},
        {QStringLiteral("WASTE"), QStringLiteral("Waste"),
         QStringLiteral("Remove spoiled, expired, damaged, or dropped stock."), E::decrease,
         QStringLiteral("Expired during daily inspection")},
        {QStringLiteral("ADJUSTMENT_IN"), QStringLiteral("Adjustment In"),
         QStringLiteral("Increase a balance that was recorded too low."), E::increase,
         QStringLiteral("Physical count found additional stock")},
        {QStringLiteral("ADJUSTMENT_OUT"), QStringLiteral("Adjustment Out"),
         QStringLiteral("Decrease a balance that was recorded too high."), E::decrease,
         QStringLiteral("Physical count found less stock")},
        {QStringLiteral("RETURN_TO_SUPPLIER"), QStringLiteral("Return to Supplier"),
         QStringLiteral("Remove stock sent back to its supplier or vendor."), E::decrease,
         QStringLiteral("Damaged package returned to supplier")},
        {QStringLiteral("STOCK_COUNT"), QStringLiteral("Stock count"),
         QStringLiteral("Set stock to the quantity physically counted on hand."), E::reconcile,
         QStringLiteral("End-of-day physical stock count")},
    };
    return types;
}

const InventoryMovementTypeInfo &inventoryMovementTypeInfo(const QString &code)
{
    const QString wanted = code.trimmed().toUpper();
    const QList<InventoryMovementTypeInfo> &types = inventoryMovementTypes();
    for (const InventoryMovementTypeInfo &info : types) {
        if (info.type == wanted)
            return info;
    }
    // An unknown or empty code ends here, so the top row doubles as the fallback. Moving another
    // row above RECEIPT would change this answer without any error.
    return types.first();
}
