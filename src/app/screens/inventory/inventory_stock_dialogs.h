#pragma once

// The stock operations of the inventory screen: the movement dialog and the count dialog, which
// hand over to each other, the transfer dialog and the low-stock threshold dialog. Each draws a
// form model of screen_models/inventory; the screen's model sends what a closed dialog saved.

#include "app_export.h"
#include "models/branch.h"
#include "models/inventory.h"
#include "screen_models/inventory/inventory_stock_forms.h"
#include "screens/inventory/inventory_form_dialog.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class AppDropdownButton;
class InventoryScreenModel;
class MovementIngredientCard;
class MovementTypeDropdown;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// "Record stock movement": the type picker, one card per line, "Add another ingredient" and the
// reason.
class APP_EXPORT InventoryMovementDialog : public InventoryFormDialog
{
    Q_OBJECT
public:
    explicit InventoryMovementDialog(InventoryMovementForm *form, QWidget *parent = nullptr);
    InventoryMovementForm *form() const { return m_form; }
    MovementTypeDropdown *typePicker() const { return m_typePicker; }
    QList<MovementIngredientCard *> cards() const;
    QPushButton *addButton() const { return m_add; }

private:
    void render();

    QPointer<InventoryMovementForm> m_form;
    QVBoxLayout *m_typeSlot = nullptr;
    MovementTypeDropdown *m_typePicker = nullptr;
    QVBoxLayout *m_lines = nullptr;
    QList<MovementIngredientCard *> m_cards;
    QPushButton *m_add = nullptr;
    QLabel *m_reasonLabel = nullptr;
    QPlainTextEdit *m_reason = nullptr;
};

// A stock dialog with one card per line, each drawn for a key and drawn again only when its key
// changes, and an add button under the cards (count, transfer).
class APP_EXPORT InventoryLineCardsDialog : public InventoryFormDialog
{
    Q_OBJECT
public:
    using InventoryFormDialog::InventoryFormDialog;
    QList<QWidget *> cards() const { return m_cards; }
    QPushButton *addButton() const { return m_add; }

protected:
    // The line list, "Add ingredient" under it and the one-line "Reason", bound to `form`.
    template<class Form>
    void addLinesAndReason(Form *form, const QString &reason);

    QVBoxLayout *m_lines = nullptr;
    QList<QWidget *> m_cards;
    QStringList m_cardKeys;
    QPushButton *m_add = nullptr;
};

// "Reconcile stock count": the type picker on "Stock count", one card per counted line, "Add
// ingredient" and the reason. "Save" is always on; the counts are read after it closes.
class APP_EXPORT InventoryCountDialog : public InventoryLineCardsDialog
{
    Q_OBJECT
public:
    explicit InventoryCountDialog(InventoryCountForm *form, QWidget *parent = nullptr);
    InventoryCountForm *form() const { return m_form; }
    MovementTypeDropdown *typePicker() const { return m_typePicker; }

private:
    void render();

    QPointer<InventoryCountForm> m_form;
    MovementTypeDropdown *m_typePicker = nullptr;
};

// "Transfer stock": "To branch", one card per line, "Add ingredient" and the reason.
class APP_EXPORT InventoryTransferDialog : public InventoryLineCardsDialog
{
    Q_OBJECT
public:
    explicit InventoryTransferDialog(InventoryTransferForm *form, QWidget *parent = nullptr);
    InventoryTransferForm *form() const { return m_form; }
    AppDropdownButton *destinationPicker() const { return m_destination; }

private:
    void render();

    QPointer<InventoryTransferForm> m_form;
    AppDropdownButton *m_destination = nullptr;
    QStringList m_destinationIds;
};

namespace inventory_stock {

// The movement dialog for `balance` (else the first stock balance) and the given type, and the
// count dialog whenever one hands over to the other, each time afresh for the same balance; the
// write of the dialog that saved goes to the screen's model.
APP_EXPORT QCoro::Task<void> movementFlow(QWidget *context, InventoryScreenModel *model,
                                          std::optional<InventoryStockBalance> balance,
                                          QString initialType = QStringLiteral("RECEIPT"));
// The transfer dialog over the branches; nothing without another branch, a message without a
// compatible ingredient.
APP_EXPORT QCoro::Task<void> transfer(QWidget *context, InventoryScreenModel *model, QList<Branch> branches);
// "Low-stock threshold" for one balance.
APP_EXPORT QCoro::Task<void> threshold(QWidget *context, InventoryScreenModel *model, InventoryStockBalance balance);

} // namespace inventory_stock
