#pragma once

#include "app_export.h"
#include "models/inventory.h"
#include "screens/inventory/inventory_view_kit.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class InventoryScreenModel;

// The ingredient catalog's rows.
class APP_EXPORT InventoryIngredientListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setIngredients(const QList<InventoryIngredient> &ingredients);
    const InventoryIngredient &ingredientAt(int row) const { return m_ingredients.at(row); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // "FL-01 • Kilogram × 1000.0 → Gram"; "No SKU" when the SKU is empty.
    static QString detailOf(const InventoryIngredient &ingredient);

private:
    QList<InventoryIngredient> m_ingredients;
};

// Paints a row: icon tile, name with its ACTIVE/INACTIVE badge, the detail line (two lines at
// most), and the edit and delete buttons, whose places editRect()/deleteRect() give.
class APP_EXPORT InventoryIngredientDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 76;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static QRect editRect(const QRect &row);
    static QRect deleteRect(const QRect &row);
};

// The list: as tall as its rows (the page scrolls it); a click on a row's edit or delete area,
// or Enter and Delete on the current row, calls the matching action.
class APP_EXPORT InventoryIngredientList : public InventoryRowList
{
    Q_OBJECT
public:
    explicit InventoryIngredientList(QWidget *parent = nullptr);
    std::function<void(const InventoryIngredient &)> onEdit;
    std::function<void(const InventoryIngredient &)> onDelete;
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The Ingredients tab: header with "New ingredient", the catalog or its empty panel, or the
// catalog's load error.
class APP_EXPORT InventoryIngredientsTab : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryIngredientsTab(InventoryScreenModel *model, QWidget *parent = nullptr);
    void refresh();
    InventoryIngredientList *list() const { return m_list; }
    InventoryIngredientListModel *listModel() const { return m_listModel; }

private:
    QPointer<InventoryScreenModel> m_model;
    InventoryIngredientListModel *m_listModel = nullptr;
    InventoryIngredientList *m_list = nullptr;
    QWidget *m_listPanel = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_error = nullptr;
    QString m_shownError;
};
