#pragma once

#include "app_export.h"
#include "screen_models/edit_menu/menu_list_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

class EditMenuScreenModel;

// The menu screen's list as flattened rows (category header, subcategory heading, item, gap)
// over the screen model's filtered items. A change of items or filters resets it; a saving or
// selection mark changes only the rows of its items.
class APP_EXPORT MenuListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1,
                ItemIdRole };

    explicit MenuListModel(EditMenuScreenModel *screen, QObject *parent = nullptr);

    EditMenuScreenModel *screen() const { return m_screen; }
    void rebuild();
    const menulist::MenuRow &rowAt(int row) const;
    // The item of an item row; none for the other kinds.
    const MenuItemAdmin *itemAt(int row) const;
    // The row of an item id; -1 when it is not shown.
    int rowOfItem(const QString &id) const;
    // The items of a row's group, in group order.
    QList<MenuItemAdmin> groupItems(int group) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void marksChanged(const QStringList &ids);

    QPointer<EditMenuScreenModel> m_screen;
    menulist::MenuRows m_rows;
    QList<MenuItemAdmin> m_items; // the shown items
    QList<int> m_order;           // the filtered ones, as indexes into m_items
    mutable QHash<QString, int> m_rowOfItem;
};
