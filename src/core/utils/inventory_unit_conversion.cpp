/*
 * Relates purchase units to base units and turns unit codes into display words. The label lookup
 * falls back to the general code formatter for a code outside its table.
 */
#include "utils/inventory_unit_conversion.h"

std::optional<double> standardPurchaseToBaseFactor(const QString &baseUnit, const QString &purchaseUnit)
{
    const QString base = baseUnit.trimmed().toUpper();
    const QString purchase = purchaseUnit.trimmed().toUpper();
    // Two blank codes are equal too, so the emptiness test keeps them from getting a factor of 1.
    if (!base.isEmpty() && base == purchase)
        return 1.0;
    if (base == u"GRAM" && purchase == u"KILOGRAM")
        return 1000.0;
    if (base == u"MILLILITER" && purchase == u"LITER")
        return 1000.0;
    if (base == u"EACH" && purchase == u"DOZEN")
        return 12.0;
    return std::nullopt;
}

QStringList inventoryUnitsFor(const QString &baseUnit, const QStringList &acceptedUnits)
{
    // A base unit outside the three families below is a family of its own, so only an identical
    // accepted unit passes.
    QStringList family{baseUnit};
    if (baseUnit == u"GRAM")
        family = {QStringLiteral("GRAM"), QStringLiteral("KILOGRAM")};
    else if (baseUnit == u"MILLILITER")
        family = {QStringLiteral("MILLILITER"), QStringLiteral("LITER")};
    else if (baseUnit == u"EACH")
        family = {QStringLiteral("EACH"), QStringLiteral("DOZEN")};
    QStringList out;
    // Walking the accepted list, not the family, keeps its order and leaves out a family unit it
    // lacks.
    for (const QString &unit : acceptedUnits) {
        if (family.contains(unit))
            out.append(unit);
    }
    return out;
}

QString inventoryUnitLabel(const QString &code, std::optional<double> quantity)
{
    const bool one = quantity && *quantity == 1.0;
    const QString key = code.trimmed().toUpper();
    struct Names {
        const char16_t *code;
        const char16_t *one;
        const char16_t *many;
    };
    static constexpr Names names[] = {{u"GRAM", u"Gram", u"Grams"},
                                      {u"KILOGRAM", u"Kilogram", u"Kilograms"},
                                      {u"MILLILITER", u"Milliliter", u"Milliliters"},
                                      {u"LITER", u"Liter", u"Liters"},
                                      {u"DOZEN", u"Dozen", u"Dozens"},
                                      {u"EACH", u"Each", u"Each"}};
    for (const Names &n : names) {
        if (key == QStringView(n.code))
            return QString::fromUtf16(one ? n.one : n.many);
    }
    // The code goes on as it was given, without the trimming done for the key.
    return inventoryHumanCode(code);
}

QString inventoryHumanCode(const QString &code)
{
    if (code.isEmpty())
        return QString();
    // Empty pieces are kept, so "A__B" becomes "A  B" with two spaces.
    QStringList pieces = code.toLower().split(u'_');
    for (QString &piece : pieces) {
        if (!piece.isEmpty())
            piece[0] = piece.at(0).toUpper();
    }
    return pieces.join(u' ');
}
