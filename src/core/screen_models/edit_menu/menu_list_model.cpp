/*
 * Offers the screen model's filtered items to a Qt view as flat rows. A rebuild copies the rows,
 * the items and the filtered order in one model reset, and later lookups read only these copies.
 * An item row holds a position in m_order, which in turn gives an index into m_items. The table
 * from id to row is filled on demand and emptied by the next rebuild.
 */
#include "screen_models/edit_menu/menu_list_model.h"

#include "screen_models/edit_menu/edit_menu_screen_model.h"

MenuListModel::MenuListModel(EditMenuScreenModel *screen, QObject *parent)
    : QAbstractListModel(parent), m_screen(screen)
{
    connect(screen, &EditMenuScreenModel::changed, this, &MenuListModel::rebuild);
    connect(screen, &EditMenuScreenModel::marksChanged, this, &MenuListModel::marksChanged);
    rebuild();
}

void MenuListModel::rebuild()
{
    // The guarded pointer turns null when the screen model is destroyed; the rows copied last then
    // stay as they are.
    if (!m_screen)
        return;
    beginResetModel();
    // The three copies must come from the same state: mixing old and new ones could give an index
    // past the end of m_items.
    m_rows = m_screen->rows();
    m_items = m_screen->shownItems();
    m_order = m_screen->filteredIndexes();
    m_rowOfItem.clear();
    endResetModel();
}

const menulist::MenuRow &MenuListModel::rowAt(int row) const
{
    // Unlike itemAt, this does not check the range, so the caller must pass an existing row.
    return m_rows.rows.at(row);
}

const MenuItemAdmin *MenuListModel::itemAt(int row) const
{
    if (row < 0 || row >= m_rows.rows.size())
        return nullptr;
    const menulist::MenuRow &entry = m_rows.rows.at(row);
    // Two steps lead to the item: with entry.item 3 and m_order.at(3) equal to 17, it is
    // m_items.at(17).
    return entry.kind == menulist::MenuRow::Kind::item ? &m_items.at(m_order.at(entry.item)) : nullptr;
}

QList<MenuItemAdmin> MenuListModel::groupItems(int group) const
{
    QList<MenuItemAdmin> items;
    if (group < 0 || group >= m_rows.groups.size())
        return items;
    for (int index : m_rows.groups.at(group).items)
        items.append(m_items.at(m_order.at(index)));
    return items;
}

int MenuListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.rows.size());
}

QVariant MenuListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.rows.size())
        return {};
    const menulist::MenuRow &row = m_rows.rows.at(index.row());
    switch (role) {
    case KindRole:
        return int(row.kind);
    case ItemIdRole:
        // The pointer cannot be null here, since the row is in range and its kind has just been
        // checked.
        return row.kind == menulist::MenuRow::Kind::item ? itemAt(index.row())->id : QVariant();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.kind == menulist::MenuRow::Kind::item ? itemAt(index.row())->name : row.title;
    default:
        return {};
    }
}

int MenuListModel::rowOfItem(const QString &id) const
{
    // Made on first use: a keystroke rebuilds the rows without needing it.
    if (m_rowOfItem.isEmpty()) {
        for (int row = 0; row < m_rows.rows.size(); ++row) {
            if (const MenuItemAdmin *item = itemAt(row))
                m_rowOfItem.insert(item->id, row);
        }
    }
    return m_rowOfItem.value(id, -1);
}

void MenuListModel::marksChanged(const QStringList &ids)
{
    for (const QString &id : ids) {
        const int row = rowOfItem(id);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
    }
}
