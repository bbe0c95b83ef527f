/*
 * Holds the editable fields of one ingredient, the numbers as text, and turns them into a request
 * body. The constructor fills them from an existing ingredient or from defaults, and the two unit
 * choosers keep the factor in step with the unit pair. A pair with a standard conversion fixes the
 * factor and blocks typing over it. canSave() judges the raw texts, while body() parses them again
 * itself and gives nothing when one is unusable.
 */
#include "screen_models/inventory/inventory_ingredient_form.h"

#include "utils/helper/pkr_money.h"
#include "utils/inventory_form_validation.h"
#include "utils/inventory_unit_conversion.h"

InventoryIngredientForm::InventoryIngredientForm(InventoryMetadata metadata,
                                                 std::optional<InventoryIngredient> ingredient, QObject *parent)
    : QObject(parent), m_metadata(std::move(metadata)), m_ingredient(std::move(ingredient))
{
    if (!m_ingredient) {
        m_baseUnit = QStringLiteral("EACH");
        m_purchaseUnit = m_baseUnit;
        const std::optional<double> standard = standardPurchaseToBaseFactor(m_baseUnit, m_purchaseUnit);
        m_factorText = standard ? prefillNumber(*standard) : QStringLiteral("1");
        m_thresholdText = QStringLiteral("0");
        m_costText = QStringLiteral("0");
        return;
    }
    const InventoryIngredient &i = *m_ingredient;
    m_name = i.name;
    m_sku = i.sku;
    m_description = i.description;
    m_baseUnit = i.baseUnit;
    m_purchaseUnit = i.purchaseUnit;
    // Remembered apart from the current choice so that purchaseUnitChoices() can offer it even
    // when the metadata does not list it.
    m_storedPurchaseUnit = i.purchaseUnit;
    const std::optional<double> standard = standardPurchaseToBaseFactor(m_baseUnit, m_purchaseUnit);
    // A standard conversion wins over the stored factor. The field is locked for such a pair, so a
    // differing stored value could not be corrected by typing.
    m_factorText = prefillNumber(standard.value_or(i.purchaseToBaseFactor));
    m_thresholdText = prefillNumber(i.defaultLowStockThreshold);
    m_costText = PkrMoney::minorToMajorText(i.costPerBaseUnitMinor, 6);
    m_active = i.active;
}

QString InventoryIngredientForm::prefillNumber(double value)
{
    return PkrMoney::majorText(value, 6);
}

void InventoryIngredientForm::set(QString &field, const QString &text)
{
    if (field == text)
        return;
    field = text;
    Q_EMIT changed();
}

void InventoryIngredientForm::setName(const QString &text)
{
    set(m_name, text);
}

void InventoryIngredientForm::setSku(const QString &text)
{
    set(m_sku, text);
}

void InventoryIngredientForm::setDescription(const QString &text)
{
    set(m_description, text);
}

void InventoryIngredientForm::setFactorText(const QString &text)
{
    if (!factorLocked())
        set(m_factorText, text);
}

void InventoryIngredientForm::setThresholdText(const QString &text)
{
    set(m_thresholdText, text);
}

void InventoryIngredientForm::setCostText(const QString &text)
{
    set(m_costText, text);
}

void InventoryIngredientForm::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT changed();
}

void InventoryIngredientForm::chooseBaseUnit(const QString &code)
{
    // The base unit is fixed once the ingredient exists; body() leaves it out of an edit for the
    // same reason.
    if (isEdit())
        return;
    m_baseUnit = code;
    // The old purchase unit may not convert to the new base, so both start equal, where one
    // purchase unit is one base unit and the factor is 1.
    m_purchaseUnit = code;
    m_factorText = QStringLiteral("1");
    Q_EMIT changed();
}

void InventoryIngredientForm::choosePurchaseUnit(const QString &code)
{
    m_purchaseUnit = code;
    m_storedPurchaseUnit.clear();
    // Without a standard factor the current text stays, and factorLocked() then lets the user edit
    // it.
    if (const std::optional<double> standard = standardPurchaseToBaseFactor(m_baseUnit, code))
        m_factorText = prefillNumber(*standard);
    Q_EMIT changed();
}

QStringList InventoryIngredientForm::baseUnitChoices() const
{
    return m_metadata.baseUnits;
}

QStringList InventoryIngredientForm::purchaseUnitChoices() const
{
    QStringList choices = inventoryUnitsFor(m_baseUnit, m_metadata.acceptedUnits);
    if (!m_storedPurchaseUnit.isEmpty() && !choices.contains(m_storedPurchaseUnit))
        choices.prepend(m_storedPurchaseUnit);
    return choices;
}

bool InventoryIngredientForm::factorLocked() const
{
    return standardPurchaseToBaseFactor(m_baseUnit, m_purchaseUnit).has_value();
}

bool InventoryIngredientForm::canSave() const
{
    return hasValidInventoryIngredientFields(m_name, m_baseUnit, m_purchaseUnit, m_factorText, m_thresholdText,
                                             m_costText);
}

std::optional<bj::object> InventoryIngredientForm::body(const std::optional<QString> &selectedBrandId) const
{
    const std::optional<double> factor = readInventoryQuantity(m_factorText);
    const std::optional<double> threshold = readInventoryQuantity(m_thresholdText);
    const std::optional<double> cost = readInventoryMoneyMinor(m_costText);
    // Each optional is tested before it is dereferenced. The factor must be above zero, while
    // threshold and cost may be zero: "0" is refused for the first and accepted for the other two.
    if (m_name.trimmed().isEmpty() || !factor || *factor <= 0 || !threshold || *threshold < 0 || !cost || *cost < 0)
        return std::nullopt;
    bj::object out;
    const QString sku = m_sku.trimmed();
    // An empty SKU is sent as null, whereas an empty description goes out as an empty string.
    out["sku"] = sku.isEmpty() ? bj::value(nullptr) : jval(sku);
    out["name"] = jval(m_name.trimmed());
    out["description"] = jval(m_description.trimmed());
    if (!isEdit())
        out["baseUnit"] = jval(m_baseUnit);
    out["purchaseUnit"] = jval(m_purchaseUnit);
    out["purchaseToBaseFactor"] = *factor;
    out["defaultLowStockThreshold"] = *threshold;
    out["costPerBaseUnitMinor"] = *cost;
    out["active"] = m_active;
    // An edit carries the version the form was opened with, and a new ingredient carries its
    // brand, or null when none is selected.
    if (isEdit())
        out["expectedVersion"] = std::int64_t(m_ingredient->version);
    else
        out["brandId"] = selectedBrandId ? jval(*selectedBrandId) : bj::value(nullptr);
    return out;
}
