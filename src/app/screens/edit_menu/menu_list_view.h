#pragma once

#include "app_export.h"
#include "screens/edit_menu/menu_item_tile.h"

#include <QListView>
#include <QPointer>

class EditMenuScreenModel;
class MenuListModel;
class QTimer;

// The menu screen's list: one painted tile per visible item row. A tap acts on the part of the
// tile under it; dragging starts only on a row's handle and stays inside the row's group; a
// press held for half a second selects; the context menu offers Move up, Move down and Select.
class APP_EXPORT MenuListView : public QListView
{
    Q_OBJECT
public:
    static constexpr int holdMs = 500;

    explicit MenuListView(EditMenuScreenModel *screen, QWidget *parent = nullptr);

    MenuListModel *listModel() const { return m_model; }
    MenuItemTile *tile() const { return m_tile; }
    // The row and the tile part under a point of the viewport.
    std::pair<int, menutile::TilePart> partAt(const QPoint &point) const;
    menutile::TileAreas areasOf(int row) const;
    // The spoken name of a tile's control (what a screen reader hears for it).
    QString controlName(int row, menutile::TilePart part) const;
    // Moves the group item at `row` by `delta` places, as a drag would.
    void moveBy(int row, int delta);
    bool isDragging() const { return m_dragRow >= 0; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void tap(int row, menutile::TilePart part);
    void drop(int row, int newIndex);
    int dropIndexAt(int row, int y) const;

    QPointer<EditMenuScreenModel> m_screen;
    MenuListModel *m_model;
    MenuItemTile *m_tile;
    QTimer *m_hold;
    int m_pressRow = -1;
    menutile::TilePart m_pressPart = menutile::TilePart::none;
    bool m_held = false;
    int m_dragRow = -1;
    int m_dragY = 0;
    int m_lastWidth = -1;
};
