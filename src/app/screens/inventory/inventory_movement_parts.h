#pragma once

// The parts the stock movement, count and transfer dialogs are built from: the movement type
// picker with its effect pill, the type colours and symbols, the movement line card with its two
// input blocks. They hold no state: the dialogs own it and build them again when it changes.

#include "app_export.h"
#include "screen_models/inventory/inventory_stock_forms.h"
#include "utils/inventory_movement_types.h"
#include "widgets/admin_dropdowns.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class FormErrorLine;
class QLabel;
class QLineEdit;
class QToolButton;
class InventoryIngredientPicker;
class StockMovementFieldsLayout;

enum class MovementTypeIcon { storageBox,
                              sweptBin,
                              chartPlus,
                              minusCircle,
                              truck,
                              checklist,
                              upDownArrows,
                              plusCircle,
                              money };

// Green for an increase, red for a decrease, the appearance accent colour for a reconcile.
APP_EXPORT QColor movementTypeColor(const InventoryMovementTypeInfo &info);
APP_EXPORT MovementTypeIcon movementTypeIcon(const QString &code);
APP_EXPORT void paintMovementTypeIcon(QPainter &painter, MovementTypeIcon icon, const QRectF &box, const QColor &color);
// "+ Adds", "− Removes" (U+2212), "✓ Sets".
APP_EXPORT QString movementEffectText(InventoryMovementEffect effect);

// The effect of a type as a rounded pill tinted and outlined in the type's colour.
class APP_EXPORT MovementEffectPill : public QWidget
{
    Q_OBJECT
public:
    explicit MovementEffectPill(const InventoryMovementTypeInfo &info, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    // Draws a pill at `at` (its left centre); returns its width.
    static qreal paint(QPainter &painter, const QPointF &at, const QString &text, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};

// A row of the open type list: the tinted symbol badge, the bold label and the description
// (two lines at most).
class APP_EXPORT MovementTypeMenuLabel : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 68;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The closed picker's face: a smaller badge, the label shrunk to fit, the effect pill.
struct APP_EXPORT MovementTypeSelectedLabel {
    static void paint(QPainter &painter, const QRectF &box, const InventoryMovementTypeInfo &info);
};

// "Movement type": the six types in table order, each chosen by its code. Named
// "movement-type-" + the selected code, so a dialog makes a new one whenever the type changes.
class APP_EXPORT MovementTypeDropdown : public QWidget
{
    Q_OBJECT
public:
    MovementTypeDropdown(const QString &selectedCode, std::function<void(const QString &)> onChanged,
                         QWidget *parent = nullptr);
    static QString identity(const QString &code) { return QStringLiteral("movement-type-") + code; }
    AppDropdownButton *button() const { return m_button; }
    // Picks as the user would.
    void choose(const QString &code);

private:
    AppDropdownButton *m_button;
    std::function<void(const QString &)> m_onChanged;
};

// One input block of a movement line: title row (symbol badge, bold title, badge pill), the
// field with its prefix and suffix, the grey caption. The field is "inventory-line-<name>".
class APP_EXPORT MovementValueField : public QWidget
{
    Q_OBJECT
public:
    struct Look {
        QString name;
        QString text;
        QString title;
        QString badge;
        QString placeholder;
        QString caption;
        MovementTypeIcon icon = MovementTypeIcon::plusCircle;
        QColor color;
        QString prefix;
        QString suffix;
        std::function<void(const QString &)> onChanged;
        // What is wrong with the text, said on a line under the field; none when it reads.
        std::function<std::optional<QString>(const QString &)> problem;
    };
    explicit MovementValueField(Look look, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_field; }
    const Look &look() const { return m_look; }
    // The problem shown under the field, or none.
    std::optional<QString> shownProblem() const;

private:
    Look m_look;
    QLineEdit *m_field;
    FormErrorLine *m_problem = nullptr;
};

// A movement line: the numbered header with the balance on hand and the remove button, the
// ingredient picker, and the quantity block with the cost block on receipts.
class APP_EXPORT MovementIngredientCard : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        int position = 0;
        InventoryMovementDraft draft;
        QList<InventoryStockBalance> choices;
        InventoryMovementTypeInfo type;
        QString balanceText;
        bool removable = false;
        std::function<void()> onRemove;
        std::function<void(const QString &ingredientId)> onIngredient;
        std::function<void(const QString &)> onQuantity;
        std::function<void(const QString &)> onCost;
    };
    explicit MovementIngredientCard(Inputs inputs, QWidget *parent = nullptr);
    // What the card was built from: a card whose key no longer matches is built again.
    static QString keyOf(int position, const QString &ingredientId, const QString &type, bool removable);
    QString key() const;
    void setChoices(const QList<InventoryStockBalance> &choices);
    MovementValueField *quantityBlock() const { return m_quantity; }
    MovementValueField *costBlock() const { return m_cost; }
    StockMovementFieldsLayout *fields() const { return m_fields; }
    InventoryIngredientPicker *picker() const { return m_picker; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Inputs m_inputs;
    QColor m_color;
    InventoryIngredientPicker *m_picker = nullptr;
    MovementValueField *m_quantity = nullptr;
    MovementValueField *m_cost = nullptr;
    StockMovementFieldsLayout *m_fields = nullptr;
};

// An ingredient picker over many balances: closed, it holds only the chosen entry; the whole
// list goes into the pop-up when it opens, so a line's choices change without building a
// thousand rows each time.
class APP_EXPORT InventoryIngredientPicker : public AppDropdownButton
{
    Q_OBJECT
public:
    explicit InventoryIngredientPicker(QWidget *parent = nullptr);
    // The choices and the chosen one; the same choices again change nothing.
    void setChoices(const QList<AppDropdownEntry> &choices, const QString &chosenId);
    const QList<AppDropdownEntry> &choices() const { return m_choices; }
    void showPopup() override;

private:
    QList<AppDropdownEntry> m_choices;
    QString m_chosenId;
    bool m_listed = false;
};

namespace inventory_parts {
// A small red remove button with the tooltip "Remove ingredient" ("inventory-line-remove").
APP_EXPORT QToolButton *removeButton(std::function<void()> onRemove);
// An "Ingredient" picker over `choices`, showing `text(balance)`, named `identity`.
APP_EXPORT InventoryIngredientPicker *ingredientPicker(const QString &identity, const QList<InventoryStockBalance> &choices,
                                                       const QString &chosenId,
                                                       const std::function<QString(const InventoryStockBalance &)> &text,
                                                       std::function<void(const QString &)> onPicked);
APP_EXPORT QList<AppDropdownEntry> ingredientEntries(const QList<InventoryStockBalance> &choices,
                                                     const std::function<QString(const InventoryStockBalance &)> &text);
} // namespace inventory_parts
