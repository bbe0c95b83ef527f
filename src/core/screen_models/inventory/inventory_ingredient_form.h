#pragma once

#include "app_export.h"
#include "models/inventory.h"
#include "utils/json/json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The ingredient dialog's inputs while it is open, for a new ingredient or an edit: the texts,
// the unit choices and their factor rule, whether "Save" may be pressed, and the request body.
class APP_EXPORT InventoryIngredientForm : public QObject
{
    Q_OBJECT
public:
    InventoryIngredientForm(InventoryMetadata metadata, std::optional<InventoryIngredient> ingredient,
                            QObject *parent = nullptr);

    bool isEdit() const { return m_ingredient.has_value(); }
    const std::optional<InventoryIngredient> &ingredient() const { return m_ingredient; }

    const QString &name() const { return m_name; }
    const QString &sku() const { return m_sku; }
    const QString &description() const { return m_description; }
    const QString &baseUnit() const { return m_baseUnit; }
    const QString &purchaseUnit() const { return m_purchaseUnit; }
    const QString &factorText() const { return m_factorText; }
    const QString &thresholdText() const { return m_thresholdText; }
    const QString &costText() const { return m_costText; }
    bool active() const { return m_active; }

    void setName(const QString &text);
    void setSku(const QString &text);
    void setDescription(const QString &text);
    void setFactorText(const QString &text);
    void setThresholdText(const QString &text);
    void setCostText(const QString &text);
    void setActive(bool active);
    // New ingredients only: the base unit, the purchase unit with it, factor "1".
    void chooseBaseUnit(const QString &code);
    // The purchase unit; a pair with a standard factor replaces the factor text.
    void choosePurchaseUnit(const QString &code);

    // The metadata's base units (new ingredients), and the purchase units that fit the base unit;
    // a stored purchase unit outside them is offered first until another is picked.
    QStringList baseUnitChoices() const;
    QStringList purchaseUnitChoices() const;
    // The pair has a standard factor: the factor field is locked.
    bool factorLocked() const;
    bool canSave() const;

    // The create or update body, or none when the inputs no longer read as valid numbers.
    std::optional<bj::object> body(const std::optional<QString> &selectedBrandId) const;

    // Editable prefills: up to six decimals, trailing zeros cut (so an untouched value saves
    // unchanged).
    static QString prefillNumber(double value);

Q_SIGNALS:
    void changed();

private:
    void set(QString &field, const QString &text);

    InventoryMetadata m_metadata;
    std::optional<InventoryIngredient> m_ingredient;
    QString m_name;
    QString m_sku;
    QString m_description;
    QString m_baseUnit;
    QString m_purchaseUnit;
    QString m_storedPurchaseUnit;
    QString m_factorText;
    QString m_thresholdText;
    QString m_costText;
    bool m_active = true;
};
