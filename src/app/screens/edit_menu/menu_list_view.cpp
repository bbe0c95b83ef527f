/*
 * Turns mouse input on a painted list of menu rows into calls on the screen model. A press records
 * the row and tile part under the pointer. The matching release taps that part, drops a dragged
 * row, or does nothing when the hold timer has already selected the item. Positions are worked out
 * from the view's current layout at each event, so hit testing follows scrolling and relayout.
 * During a drag the row order stays as it is and only a marker is painted; the new order goes to
 * the screen model after the release.
 */
#include "screens/edit_menu/menu_list_view.h"

#include "screen_models/edit_menu/edit_menu_screen_model.h"
#include "screen_models/edit_menu/menu_list_model.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "utils/async/detached.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

using menutile::TilePart;

// Members are initialised in the order the header declares them, and the tile is built from
// m_model, so m_model has to stay declared before m_tile.
MenuListView::MenuListView(EditMenuScreenModel *screen, QWidget *parent)
    : QListView(parent), m_screen(screen), m_model(new MenuListModel(screen, this)), m_tile(new MenuItemTile(m_model, this)),
      m_hold(new QTimer(this))
{
    setObjectName(QStringLiteral("edit-menu-list"));
    setModel(m_model);
    setItemDelegate(m_tile);
    // Rows differ in height, so the view must ask for each row's size instead of using one size
    // for all.
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    m_hold->setSingleShot(true);
    m_hold->setInterval(holdMs);
    connect(m_hold, &QTimer::timeout, this, [this] {
        // The row is looked up again when the timer fires, since the list may have changed during
        // the half second. m_held is set before the selection so that the release that follows is
        // not taken for a tap.
        const MenuItemAdmin *item = m_model->itemAt(m_pressRow);
        if (!item || !m_screen || !m_tile->stateFor(m_pressRow).inputEnabled)
            return;
        m_held = true;
        m_screen->selectItemOnLongPress(item->id);
    });
    // The signal carries a picture's address and no row, so the whole viewport is repainted.
    // qOverload<> picks the update() that takes no arguments.
    connect(m_tile->images(), &MenuImageLoader::imageReady, viewport(), qOverload<>(&QWidget::update));
}

menutile::TileAreas MenuListView::areasOf(int row) const
{
    const QRect rect = visualRect(m_model->index(row));
    const bool last = m_model->rowAt(row).last;
    return menutile::tileAreas(rect, m_tile->isWideAt(rect.width()), m_tile->compact(), m_tile->stateFor(row), last);
}

std::pair<int, TilePart> MenuListView::partAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    // Headers, headings and gaps have no item and give row -1, which the press and release
    // handlers take as nothing hit.
    if (!index.isValid() || !m_model->itemAt(index.row()))
        return {-1, TilePart::none};
    return {index.row(), menutile::partAt(areasOf(index.row()), m_tile->stateFor(index.row()), point)};
}

QString MenuListView::controlName(int row, TilePart part) const
{
    const MenuItemAdmin *item = m_model->itemAt(row);
    if (!item)
        return {};
    const menutile::TileState state = m_tile->stateFor(row);
    switch (part) {
    case TilePart::check:
        return QStringLiteral("Select ") + item->name;
    case TilePart::availability:
        return QStringLiteral("Availability for ") + item->name;
    case TilePart::featured:
        return menutile::featuredTooltip(*item);
    case TilePart::handle:
        return menutile::handleLabel(state);
    case TilePart::edit:
        return QStringLiteral("Edit ") + item->name;
    case TilePart::card:
        return item->name;
    case TilePart::none:
        break;
    }
    return {};
}

void MenuListView::mousePressEvent(QMouseEvent *event)
{
    m_held = false;
    m_dragRow = -1;
    const auto [row, part] = partAt(event->position().toPoint());
    // Stored before the early returns below, because the release compares its own row and part
    // with these.
    m_pressRow = row;
    m_pressPart = part;
    if (event->button() != Qt::LeftButton || row < 0 || !m_screen)
        return;
    const menutile::TileState state = m_tile->stateFor(row);
    if (!state.inputEnabled)
        return;
    // A handle that cannot drag right now falls through, so a long press on it can still select
    // the item.
    if (part == TilePart::handle && state.canReorder && !state.savingOrder) {
        m_dragRow = row;
        m_dragY = int(event->position().y());
        m_tile->setDragging(row);
        viewport()->update();
        return;
    }
    if (m_screen->previewItems().isEmpty() && m_screen->canSelectItems() && !m_screen->savingOrderCategoryId())
        m_hold->start();
}

void MenuListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragRow >= 0) {
        m_dragY = int(event->position().y());
        viewport()->update();
        return;
    }
    // The pointer may wander inside the pressed row; reaching another row cancels the hold.
    if (m_hold->isActive() && indexAt(event->position().toPoint()).row() != m_pressRow)
        m_hold->stop();
    QListView::mouseMoveEvent(event);
}

void MenuListView::mouseReleaseEvent(QMouseEvent *event)
{
    m_hold->stop();
    if (m_dragRow >= 0) {
        // The drag state is cleared before drop(), so the repaint shows no marker while the new
        // order is on its way.
        const int row = m_dragRow;
        m_dragRow = -1;
        m_tile->setDragging(-1);
        viewport()->update();
        drop(row, dropIndexAt(row, int(event->position().y())));
        return;
    }
    if (event->button() != Qt::LeftButton || m_held)
        return;
    // Press and release must meet on the same part of the same row, so sliding off a control
    // cancels the tap.
    const auto [row, part] = partAt(event->position().toPoint());
    if (row >= 0 && row == m_pressRow && part == m_pressPart)
        tap(row, part);
}

void MenuListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second click counts as another tap, never as an edit trigger of the view.
    mousePressEvent(event);
}

void MenuListView::tap(int row, TilePart part)
{
    const MenuItemAdmin *found = m_model->itemAt(row);
    if (!found || !m_screen)
        return;
    // A copy, because the calls below may change the list that `found` points into.
    const MenuItemAdmin item = *found;
    const menutile::TileState state = m_tile->stateFor(row);
    if (!state.inputEnabled)
        return;
    // In selection mode the whole tile is one target: a tap on any part toggles the item, so no
    // switch or editor is reached.
    if (state.selectionMode) {
        m_screen->toggleItemSelection(item.id);
        return;
    }
    switch (part) {
    case TilePart::availability:
        if (menutile::availabilityEnabled(state))
            runDetached(m_screen->setItemState(item, !item.isActive, std::nullopt), "edit menu: availability");
        return;
    case TilePart::featured:
        if (menutile::featuredEnabled(item, state))
            runDetached(m_screen->setItemState(item, std::nullopt, !item.isFeatured), "edit menu: featured");
        return;
    case TilePart::card:
    case TilePart::edit:
        runDetached(m_screen->openEditor(m_screen->mergedCategories(), m_screen->shownItems(), item), "edit menu: editor");
        return;
    case TilePart::check:
    case TilePart::handle:
    case TilePart::none:
        return;
    }
}

// Compares y with the vertical centres of the group's rows. The result is a gap between rows
// counted with the dragged row still in place; a value equal to the group's size means behind the
// last row, as paintEvent() draws it.
int MenuListView::dropIndexAt(int row, int y) const
{
    const int group = m_model->rowAt(row).group;
    QList<int> middles;
    for (const MenuItemAdmin &item : m_model->groupItems(group))
        middles.append(visualRect(m_model->index(m_model->rowOfItem(item.id))).center().y());
    return menulist::dropIndexForY(middles, y);
}

void MenuListView::drop(int row, int newIndex)
{
    if (!m_screen)
        return;
    const menulist::MenuRow entry = m_model->rowAt(row);
    // The group and the categories as they are at the drop; the save runs right after.
    const QList<MenuItemAdmin> group = m_model->groupItems(entry.group);
    const QList<MenuCategory> categories = m_screen->mergedCategories();
    const int oldIndex = entry.inGroup;
    QPointer<EditMenuScreenModel> screen = m_screen;
    // Runs from the event loop once the mouse handler has returned. The lists are copies, the
    // timer dies with the view, and the screen model is tested again because it may be gone or
    // closed by then.
    QTimer::singleShot(0, this, [screen, group, categories, newIndex, oldIndex] {
        if (screen && !screen->isClosed())
            runDetached(screen->reorderItems(categories, newIndex, oldIndex, group), "edit menu: reorder");
    });
}

// In a group of four, the item at place 1 goes up with target 0 and down with target 3. The item
// at 3 would get 5 and the item at 0 would get -1; both lie outside 0 to 4 and are refused.
void MenuListView::moveBy(int row, int delta)
{
    const MenuItemAdmin *item = m_model->itemAt(row);
    if (!item || !m_tile->stateFor(row).canReorder)
        return;
    const menulist::MenuRow &entry = m_model->rowAt(row);
    // Counted before removal: one down lands two places on.
    const int target = delta > 0 ? entry.inGroup + delta + 1 : entry.inGroup + delta;
    if (target < 0 || target > m_model->groupItems(entry.group).size())
        return;
    drop(row, target);
}

void MenuListView::contextMenuEvent(QContextMenuEvent *event)
{
    const auto [row, part] = partAt(event->pos());
    const MenuItemAdmin *item = m_model->itemAt(row);
    if (!item || !m_screen || !m_tile->stateFor(row).inputEnabled)
        return;
    const menutile::TileState state = m_tile->stateFor(row);
    const menulist::MenuRow entry = m_model->rowAt(row);
    const int groupSize = int(m_model->groupItems(entry.group).size());
    QMenu menu(this);
    QAction *up = menu.addAction(QStringLiteral("Move up"));
    up->setEnabled(state.canReorder && entry.inGroup > 0);
    QAction *down = menu.addAction(QStringLiteral("Move down"));
    down->setEnabled(state.canReorder && entry.inGroup < groupSize - 1);
    QAction *select = menu.addAction(QStringLiteral("Select"));
    select->setEnabled(m_screen->previewItems().isEmpty() && m_screen->canSelectItems() && !m_screen->savingOrderCategoryId());
    // Copied before exec(), which runs its own event loop: the item, and even the screen model,
    // may go away while the menu is open.
    const QString id = item->id;
    QAction *chosen = menu.exec(event->globalPos());
    if (!m_screen)
        return;
    if (chosen == up)
        moveBy(row, -1);
    else if (chosen == down)
        moveBy(row, 1);
    else if (chosen == select)
        m_screen->selectItemOnLongPress(id);
}

bool MenuListView::viewportEvent(QEvent *event)
{
    // The controls are painted and have no widgets of their own, so their tooltips are chosen here
    // from the part under the pointer.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto [row, part] = partAt(help->pos());
        const MenuItemAdmin *item = m_model->itemAt(row);
        QString tip;
        if (item && part == TilePart::availability)
            tip = menutile::availabilityTooltip(*item, m_tile->stateFor(row));
        else if (item && part == TilePart::featured)
            tip = m_tile->stateFor(row).savingFeatured ? QString() : menutile::featuredTooltip(*item);
        else if (item && (part == TilePart::handle || part == TilePart::edit))
            tip = controlName(row, part);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

void MenuListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Row heights follow the wide or narrow tile form.
    const int width = viewport()->width();
    // Relayout is asked for only when the form changes. At a text scale of 1, going from 800 to
    // 700 wide crosses the limit of 760, while going from 900 to 800 does not.
    if (m_lastWidth >= 0 && m_tile->isWideAt(width) != m_tile->isWideAt(m_lastWidth))
        scheduleDelayedItemsLayout();
    m_lastWidth = width;
}

void MenuListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_dragRow < 0)
        return;
    const int group = m_model->rowAt(m_dragRow).group;
    const QList<MenuItemAdmin> items = m_model->groupItems(group);
    const int index = dropIndexAt(m_dragRow, m_dragY);
    int y = 0;
    if (index < items.size())
        y = visualRect(m_model->index(m_model->rowOfItem(items.at(index).id))).top() - 4;
    else
        y = visualRect(m_model->index(m_model->rowOfItem(items.last().id))).bottom() + 4;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect source = visualRect(m_model->index(m_dragRow));
    // The lifted row follows the pointer.
    QRect lifted = source;
    // Centres the lifted shape on the pointer: with a row 100 high and the pointer at 300, its top
    // lies at 250.
    lifted.moveTop(m_dragY - source.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::of(EditMenuTones::liftedShadow));
    painter.drawRoundedRect(QRectF(lifted).adjusted(2, 6, -2, 2), 16, 16);
    painter.setPen(QPen(AppColors::brandYellow().darker(115), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPoint(source.left() + 8, y), QPoint(source.right() - 8, y));
}
