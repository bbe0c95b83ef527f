#pragma once

#include "app_export.h"
#include "models/inventory.h"
#include "screens/inventory/inventory_view_kit.h"
#include "utils/json/json.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class InventoryScreenModel;
class QPushButton;

// The recipes as one flat list: a heading row above each category and subcategory group, then
// the group's recipes in the order of the recipe list.
class APP_EXPORT InventoryRecipeListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        headingRole = Qt::UserRole, // bool: a heading row
        subtitleRole,
        countRole, // a heading's recipe count
        trackingRole,
        trackingBusyRole,
    };

    struct Row {
        bool heading = false;
        QString title;
        int count = 0;
        qsizetype recipe = -1; // index into recipes()
    };

    using QAbstractListModel::QAbstractListModel;
    void setData(const QList<InventoryRecipe> &recipes, const QList<bj::object> &menuItems,
                 const QList<bj::object> &categories, const QSet<QString> &busyItemIds);
    const QList<Row> &rows() const { return m_rows; }
    // The recipe of a recipe row; none for a heading.
    const InventoryRecipe *recipeAt(int row) const;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // "Burger recipe • 3 components • yield 1.0".
    static QString subtitleOf(const InventoryRecipe &recipe);

private:
    QList<InventoryRecipe> m_recipes;
    QList<Row> m_rows;
    QSet<QString> m_busy;
};

// Paints a heading (tree icon, title, "2 items") or a recipe row (icon tile, title, subtitle,
// the tracking switch, edit and delete), with the hit areas of the three controls.
class APP_EXPORT InventoryRecipeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 72;
    static constexpr int headingHeight = 40;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static QRect deleteRect(const QRect &row);
    static QRect editRect(const QRect &row);
    static QRect trackingRect(const QRect &row);
};

// The list, as tall as its rows (the page scrolls it). A click on a row's switch, edit or delete
// area calls the matching action; on the current row Space switches tracking, Enter edits and
// Delete deletes.
class APP_EXPORT InventoryRecipeList : public InventoryRowList
{
    Q_OBJECT
public:
    explicit InventoryRecipeList(QWidget *parent = nullptr);
    std::function<void(const InventoryRecipe &)> onTracking;
    std::function<void(const InventoryRecipe &)> onEdit;
    std::function<void(const InventoryRecipe &)> onDelete;
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The Recipes tab: header with "Create recipe", then the grouped recipes, the empty panel or
// the load error with "Try again".
class APP_EXPORT InventoryRecipesTab : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryRecipesTab(InventoryScreenModel *model, QWidget *parent = nullptr);
    void refresh();
    InventoryRecipeList *list() const { return m_list; }
    InventoryRecipeListModel *listModel() const { return m_listModel; }
    // The empty panel's message for the current data.
    QString emptyMessage() const;

private:
    void create();
    void edit(const InventoryRecipe &recipe);
    QCoro::Task<void> chooseItem();
    QCoro::Task<void> openEditor(QString itemId, std::optional<InventoryRecipe> existing, std::optional<bj::object> item);

    QPointer<InventoryScreenModel> m_model;
    QPushButton *m_create = nullptr;
    InventoryRecipeListModel *m_listModel = nullptr;
    InventoryRecipeList *m_list = nullptr;
    QWidget *m_listPanel = nullptr;
    QWidget *m_empty = nullptr;
    QString m_emptyShown;
    QWidget *m_error = nullptr;
    QString m_shownError;
};
