/*
 * Reads quantities and rupee amounts typed into inventory forms, decides whether a form is
 * acceptable and words the problem of a single field. The checks rest on readInventoryQuantity and
 * readInventoryMoneyMinor, which give nullopt for text without a finite value. The transfer check
 * starts with the movement check and then compares quantities with available stock. The two
 * problem functions return nothing for blank text, so a required field needs the form check as
 * well.
 */
#include "utils/inventory_form_validation.h"

#include "utils/helper/number_helper.h"
#include "utils/helper/pkr_money.h"

#include <cmath>

std::optional<double> readInventoryQuantity(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<double> value = NumberHelper::parseReal(trimmed);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<double> readInventoryMoneyMinor(QStringView text, bool emptyIsNone)
{
    const std::optional<double> minor = PkrMoney::tryParseMinorValue(text, emptyIsNone);
    // The conversion to minor units can overflow: "1e307" parses, but times 100 it is infinite and
    // is refused here.
    if (!minor || !std::isfinite(*minor))
        return std::nullopt;
    return minor;
}

bool hasValidInventoryIngredientFields(const QString &name, const QString &baseUnit, const QString &purchaseUnit,
                                       const QString &factorText, const QString &thresholdText,
                                       const QString &costText)
{
    if (name.trimmed().isEmpty() || baseUnit.trimmed().isEmpty() || purchaseUnit.trimmed().isEmpty())
        return false;
    const std::optional<double> factor = readInventoryQuantity(factorText);
    if (!factor || *factor <= 0)
        return false;
    const std::optional<double> threshold = readInventoryQuantity(thresholdText);
    if (!threshold || *threshold < 0)
        return false;
    const std::optional<double> cost = readInventoryMoneyMinor(costText);
    return cost && *cost >= 0;
}

bool hasValidInventoryMovementFields(const QStringList &quantityTexts, const QString &reason,
                                     const InventoryMovementCostCheck &costs)
{
    // An empty list has to be refused here, because the loop below would let it pass.
    if (reason.trimmed().isEmpty() || quantityTexts.isEmpty())
        return false;
    for (const QString &text : quantityTexts) {
        const std::optional<double> quantity = readInventoryQuantity(text);
        if (!quantity || *quantity <= 0)
            return false;
    }
    if (!costs.validateOptionalCosts)
        return true;
    // Costs belong to quantities by position, so each quantity needs an entry, even a blank one.
    if (costs.optionalCostsPkr.size() != quantityTexts.size())
        return false;
    for (const QString &text : costs.optionalCostsPkr) {
        // Skipped before parsing, since the reader is told to give nullopt for empty text and a
        // blank cost would be refused.
        if (text.trimmed().isEmpty())
            continue;
        const std::optional<double> cost = readInventoryMoneyMinor(text, true);
        if (!cost || *cost < 0)
            return false;
    }
    return true;
}

bool hasValidInventoryTransferFields(bool allowNegativeStock, const QList<double> &availableQuantities,
                                     const QStringList &quantityTexts, const QString &reason)
{
    // Has to run first: it proves that each quantity text is readable, which the dereference in
    // the loop below relies on.
    if (!hasValidInventoryMovementFields(quantityTexts, reason))
        return false;
    if (availableQuantities.size() != quantityTexts.size())
        return false;
    if (allowNegativeStock)
        return true;
    for (qsizetype i = 0; i < quantityTexts.size(); ++i) {
        const double available = availableQuantities.at(i);
        // NaN compares false with everything, so without the finite test an unknown stock would
        // pass. Stock equal to the quantity is enough.
        if (!std::isfinite(available) || available < *readInventoryQuantity(quantityTexts.at(i)))
            return false;
    }
    return true;
}

std::optional<QString> inventoryQuantityProblem(const QString &text, InventoryNumberRule rule)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<double> value = readInventoryQuantity(trimmed);
    if (!value) {
        // "1,000" is refused as a quantity but reads as 1000 once the comma is gone, so the hint
        // can name the cause; "a,b" gets the general message.
        if (trimmed.contains(u',') && readInventoryQuantity(QString(trimmed).remove(u',')))
            return QStringLiteral("Write the number without commas, e.g. 1000.");
        return QStringLiteral("Enter a number, e.g. 2.5.");
    }
    if (rule == InventoryNumberRule::aboveZero && *value <= 0)
        return QStringLiteral("Enter a number above 0.");
    if (rule == InventoryNumberRule::zeroOrMore && *value < 0)
        return QStringLiteral("Enter 0 or more.");
    return std::nullopt;
}

std::optional<QString> inventoryMoneyProblem(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // Blank text has already left, so nullopt now means an unreadable amount. Unlike a quantity,
    // "1,000" is accepted, because the money parser removes commas.
    const std::optional<double> minor = readInventoryMoneyMinor(text, true);
    if (!minor)
        return QStringLiteral("Enter an amount in rupees, e.g. 250.");
    if (*minor < 0)
        return QStringLiteral("Enter 0 or more.");
    return std::nullopt;
}
