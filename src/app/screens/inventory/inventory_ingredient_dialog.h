#pragma once

#include "app_export.h"
#include "models/inventory.h"
#include "screens/inventory/inventory_form_dialog.h"

#include <QCoroTask>

#include <optional>

class AppDropdownButtonFormField;
class InventoryIngredientForm;
class InventoryScreenModel;

// "New ingredient" / "Edit ingredient" over an InventoryIngredientForm.
class APP_EXPORT InventoryIngredientDialog : public InventoryFormDialog
{
    Q_OBJECT
public:
    InventoryIngredientDialog(InventoryIngredientForm *form, QWidget *parent = nullptr);
    InventoryIngredientForm *form() const { return m_form; }

    // Opens the dialog for a new ingredient (none) or the given one and hands a saved result to
    // the screen's runner.
    static QCoro::Task<void> present(QWidget *context, InventoryScreenModel *model,
                                     std::optional<InventoryIngredient> ingredient);

private:
    void render();
    QLineEdit *textField(const char *name, const QString &text, void (InventoryIngredientForm::*setter)(const QString &),
                         Qt::InputMethodHints hints = Qt::ImhNone);

    InventoryIngredientForm *m_form;
    AppDropdownButtonFormField *m_purchase = nullptr;
    InventoryFormField *m_factor = nullptr;
    InventoryFormField *m_threshold = nullptr;
    InventoryFormField *m_cost = nullptr;
    InventoryFormField *m_baseShown = nullptr;
    QWidget *m_activeSlot = nullptr;
    QStringList m_shownPurchaseChoices;
    bool m_applying = false;
};
