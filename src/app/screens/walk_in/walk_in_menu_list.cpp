/*
 * Turns the walk-in order's visible items into a flat list of heading rows and card rows, paints
 * them and reports a tap on a card. WalkInMenuListModel::rebuild() groups the items by category
 * and subcategory and cuts each group into rows of cards. The delegate gives the rows their
 * heights and draws several cards into one row, so a model index names a row and never a card.
 * WalkInMenuDelegate::cardRect() is the one place that splits a row into cards; painting, hit
 * testing and accessibility all go through it and so agree. Items are passed around as positions
 * in the visible list, which hold until the next rebuild().
 */
#include "screens/walk_in/walk_in_menu_list.h"

#include "screen_models/walk_in/walk_in_layout.h"
#include "screens/edit_menu/menu_item_tile.h"
#include "theme/app_typography.h"
#include "screen_models/walk_in/walk_in_order_model.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_ring_face.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace walkin;

namespace {

// The delegate's fonts from the view's font in pixels: the style option's font may be sized
// either way.
QFont walkInMenuFont(const QFont &base, int deltaPx, bool bold)
{
    // QFontInfo gives the resolved size in pixels even for a font set in points, where
    // QFont::pixelSize() would return -1. The lower bound keeps a negative delta from making small
    // text unreadable.
    QFont font = base;
    font.setPixelSize(std::max(AppTypography::minimumPixelSize, QFontInfo(base).pixelSize() + deltaPx));
    font.setBold(bold);
    return font;
}

// One card for assistive technology: a button named by its item, its price and category.
class WalkInCardAccessible : public QAccessibleInterface
{
public:
    // Keeps the item's id rather than its position, because a rebuild() can move the item or drop
    // it while assistive technology still holds this interface.
    WalkInCardAccessible(WalkInMenuView *view, QString itemId)
        : m_view(view), m_itemId(std::move(itemId))
    {
    }
    bool isValid() const override { return !m_view.isNull(); }
    // A card is painted, not a widget, so there is no QObject behind it. That is why
    // WalkInMenuAccessible registers these interfaces and deletes them itself.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const int index = indexInModel();
        // Text roles other than the name give an empty string, and so does an item that has left
        // the visible list.
        if (t != QAccessible::Name || index < 0)
            return {};
        const WalkInMenuItem &item = m_view->menuModel()->item(index);
        return item.name + QStringLiteral(", ") + walkInMoney(item.effectivePrice());
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        const int index = indexInModel();
        if (index < 0)
            return {};
        const QRect local = m_view->cardRect(index);
        // Accessibility works in screen coordinates, while the view's cardRect() is relative to
        // the viewport.
        return local.isEmpty() ? QRect() : QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        // An item filtered out of the menu has no card and thus an empty rectangle, so its
        // interface reports itself invisible instead of pointing at an old place.
        state.invisible = rect().isEmpty();
        return state;
    }

private:
    // Looks the position up afresh on each call, which keeps the answer right across rebuilds at
    // the cost of a linear search. Returns -1 when the view is gone or the item is not visible at
    // present.
    int indexInModel() const
    {
        if (!m_view)
            return -1;
        const WalkInMenuListModel *model = m_view->menuModel();
        for (int i = 0; i < model->itemCount(); ++i) {
            if (model->item(i).id == m_itemId)
                return i;
        }
        return -1;
    }

    // Becomes null when the view is destroyed, which isValid() and indexInModel() rely on.
    QPointer<WalkInMenuView> m_view;
    QString m_itemId;
};

// The menu for assistive technology: one child per card, not one per painted row.
class WalkInMenuAccessible : public QAccessibleWidget
{
public:
    explicit WalkInMenuAccessible(WalkInMenuView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }
    // The card interfaces have no QObject whose destruction would remove them from Qt's
    // accessibility cache, so they are released here.
    ~WalkInMenuAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return view()->menuModel()->itemCount(); }
    // Creates a card's interface when it is first asked for and returns the same one for that item
    // id afterwards, even after a rebuild. Entries for items no longer visible stay in the hash
    // until the destructor, so an item that comes back through a filter change keeps its identity.
    QAccessibleInterface *child(int index) const override
    {
        const WalkInMenuListModel *model = view()->menuModel();
        if (index < 0 || index >= model->itemCount())
            return nullptr;
        const QString id = model->item(index).id;
        auto known = m_ids.constFind(id);
        if (known == m_ids.constEnd())
            known = m_ids.insert(id, QAccessible::registerAccessibleInterface(new WalkInCardAccessible(view(), id)));
        return QAccessible::accessibleInterface(*known);
    }
    // Goes from the interface back to its item id, then to that item's present position. An
    // interface whose item is filtered out is still in the hash but gives -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_ids.constBegin(); it != m_ids.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                const WalkInMenuListModel *model = view()->menuModel();
                for (int i = 0; i < model->itemCount(); ++i) {
                    if (model->item(i).id == it.key())
                        return i;
                }
            }
        }
        return -1;
    }
    // The point arrives in screen coordinates and itemAt() expects viewport ones. Headings and the
    // gaps between cards give no child.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int item = view()->itemAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return item >= 0 ? child(item) : nullptr;
    }

private:
    // The cast holds because the factory below builds this class for a WalkInMenuView and nothing
    // else.
    WalkInMenuView *view() const { return static_cast<WalkInMenuView *>(widget()); }
    // Item id to registered interface id; mutable because the const child() fills it on demand.
    mutable QHash<QString, QAccessible::Id> m_ids;
};

// Qt asks installed factories about objects of every kind; a null answer leaves the others to the
// remaining factories.
QAccessibleInterface *walkInMenuAccessibleFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<WalkInMenuView *>(object))
        return new WalkInMenuAccessible(view);
    return nullptr;
}

} // namespace

void WalkInMenuListModel::rebuild(const WalkInOrderModel &model, int columns, bool compact)
{
    // Everything up to endResetModel() changes the rows as one reset, so the view drops its old
    // indexes and asks for sizes and contents again.
    beginResetModel();
    // At least one column: cardRect() divides by this number, and the loop that cuts the card rows
    // steps by it and would not end at zero.
    m_columns = compact ? 1 : std::max(1, columns);
    m_compact = compact;
    const WalkInCatalog &catalog = model.catalog();
    m_all = catalog.items();
    m_visible = model.visibleIndexes();
    m_categoryNames = catalog.categoryNames();
    m_rows.clear();
    // With a single category selected its heading would say nothing new, so category rows appear
    // just for the "all" key. Subcategory headings do not depend on this.
    const bool headings = model.selectedCategoryKey() == WalkInCatalog::allKey;
    // Category groups in the order of their first item.
    QStringList order;
    // The hash has no order of its own, hence the separate key list. Visible items in categories
    // B, A, B give the order B, A with B holding 0 and 2, and A holding 1.
    QHash<QString, QList<int>> byCategory;
    for (int i = 0; i < m_visible.size(); ++i) {
        // Two kinds of index meet here: the catalog is asked with its own index, m_visible.at(i),
        // while the groups and rows store i, the position item() takes.
        const QString &key = catalog.itemCategoryKey(m_visible.at(i));
        auto group = byCategory.find(key);
        if (group == byCategory.end()) {
            order.append(key);
            group = byCategory.insert(key, {});
        }
        group->append(i);
    }
    for (const QString &key : std::as_const(order)) {
        // Binding the returned temporary to a const reference keeps it alive for the whole loop
        // body.
        const QList<int> &indexes = byCategory.value(key);
        if (headings) {
            // The heading falls back in steps: the catalog's name, then, if that is blank or "-",
            // the name carried by the group's first item, then the key itself. A group exists only
            // once an item was added, so first() has something to return.
            QString name = m_categoryNames.value(key).trimmed();
            if (name.isEmpty() || name == u"-")
                name = item(indexes.first()).categoryName;
            m_rows.append({RowKind::category, name.isEmpty() ? key : name, int(indexes.size()), {}});
        }
        // Grouped by index: the items are not copied.
        const bool searching = !model.searchQuery().trimmed().isEmpty();
        const auto groups = groupMenuSubcategories(
            indexes, catalog.subcategories(key), [this](const int &i) { return item(i).subcategoryId; }, searching);
        // A group without a name gets no heading, and its cards follow directly on the row before.
        for (const MenuSubcategoryGroup<int> &group : groups) {
            if (group.name && !group.name->isEmpty())
                m_rows.append({RowKind::subcategory, *group.name, int(group.items.size()), {}});
            const QList<int> &groupIndexes = group.items;
            // mid() stops at the end of the list, so the last row may be short: five items in two
            // columns make rows of 2, 2 and 1. Each group starts a new row.
            for (int first = 0; first < groupIndexes.size(); first += m_columns)
                m_rows.append({RowKind::cards, {}, 0, groupIndexes.mid(first, m_columns)});
        }
    }
    endResetModel();
}

int WalkInMenuListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WalkInMenuListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
        // Headings answer with their title, card rows with the names of their items joined by
        // commas.
        if (row.kind != RowKind::cards)
            return row.title;
        QStringList names;
        for (int i : row.items)
            names << item(i).name;
        return names.join(QStringLiteral(", "));
    }
    return {};
}

WalkInMenuDelegate::WalkInMenuDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_images(new MenuImageLoader(this))
{
}

// Takes the gaps between columns off the row's width and shares the rest equally; the division's
// remainder stays unused at the right. Half a gap above and half below put cards of neighbouring
// rows one full gap apart. Callers pass the model's column count, not the number of cards in the
// row, so a short last row keeps the normal card width.
QRect WalkInMenuDelegate::cardRect(const QRect &rowRect, int columns, int column)
{
    const int width = (rowRect.width() - gap * (columns - 1)) / columns;
    return QRect(rowRect.x() + column * (width + gap), rowRect.y() + gap / 2, width, rowRect.height() - gap);
}

QSize WalkInMenuDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const WalkInMenuListModel *>(index.model());
    const WalkInMenuListModel::Row &row = model->rowAt(index.row());
    if (row.kind == WalkInMenuListModel::RowKind::category)
        return QSize(option.rect.width(), 44);
    if (row.kind == WalkInMenuListModel::RowKind::subcategory)
        return QSize(option.rect.width(), 34);
    const int card = model->compact() ? compactCardHeight : walkInMenuCardHeight(model->columns());
    // The extra gap is the one cardRect() takes off again, which leaves the card its intended
    // height.
    return QSize(option.rect.width(), card + gap);
}

void WalkInMenuDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const WalkInMenuListModel *>(index.model());
    const WalkInMenuListModel::Row &row = model->rowAt(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    QFont base = option.font;
    const QColor primary = AppColors::brandYellow();
    if (row.kind != WalkInMenuListModel::RowKind::cards) {
        const bool category = row.kind == WalkInMenuListModel::RowKind::category;
        int x = r.x() + 2;
        if (category) {
            painter->fillRect(QRect(x, r.center().y() - 9, 4, 18), primary);
            x += 12;
        }
        const QFont bold = walkInMenuFont(base, category ? 3 : 1, true);
        painter->setFont(bold);
        painter->setPen(QColor::fromRgba(AppColors::textDark));
        const QString count = QStringLiteral("%1 item%2").arg(row.count).arg(row.count == 1 ? "" : "s");
        const QFont small = walkInMenuFont(base, -1, false);
        const int pillWidth = QFontMetrics(small).horizontalAdvance(count) + 18;
        // The title stops short of the count pill. In a category row 300 wide at x 0 with a pill
        // of 70, the title starts at 14 and may take 206, ending at 220, while the pill starts at
        // 229.
        painter->drawText(QRect(x, r.y(), r.width() - pillWidth - 24, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(bold).elidedText(row.title, Qt::ElideRight, r.width() - pillWidth - 24));
        const QRect pill(r.right() - pillWidth, r.center().y() - 11, pillWidth, 22);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::of(AppColors::placeholderFill));
        painter->drawRoundedRect(pill, 11, 11);
        painter->setFont(small);
        painter->setPen(QColor::fromRgba(AppColors::textSecondary));
        painter->drawText(pill, Qt::AlignCenter, count);
        painter->restore();
        return;
    }
    const bool compact = model->compact();
    for (int column = 0; column < row.items.size(); ++column) {
        const WalkInMenuItem &item = model->item(row.items.at(column));
        const QRect card = cardRect(r, model->columns(), column);
        kitPaintRingedFace(*painter, card, 16, AppColors::of(AppColors::borderLight), Qt::white);
        const int edge = compact ? 68 : 76;
        const QRect image(card.x() + 12, card.center().y() - edge / 2, edge, edge);
        // The picture at its displayed pixel size; grey while it loads or when there is none.
        const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        QImage picture;
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::of(AppColors::placeholderFill));
        painter->drawRoundedRect(image, 12, 12);
        // Asked for on every paint. Until the picture is loaded the grey tile drawn above stays
        // visible, and imageReady repaints the viewport. An edge of 76 at a ratio of 1.25 asks for
        // 95 pixels.
        if (m_images->request(item.imageUrl, item.imageVersionToken(), int(std::lround(edge * ratio)), &picture)
            == MenuImageLoader::State::loaded) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(image), 12, 12);
            // The inner save and restore confine the clip to the picture; otherwise the marker and
            // the texts would be cut off by it.
            painter->save();
            painter->setClipPath(clip);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            // Fills the square and lets the excess be clipped: a 200 by 100 picture on an edge of
            // 76 becomes 152 by 76 and loses 38 on either side.
            const QSizeF covered = QSizeF(picture.size()).scaled(QSizeF(image.size()), Qt::KeepAspectRatioByExpanding);
            painter->drawImage(QRectF(QPointF(image.center().x() + 0.5 - covered.width() / 2,
                                              image.center().y() + 0.5 - covered.height() / 2),
                                      covered),
                               picture);
            painter->restore();
        }
        // The plus is only painted and has no hit area of its own; itemAt() accepts a point
        // anywhere on the card.
        const QRect marker(card.right() - 12 - 30, card.center().y() - 15, 30, 30);
        painter->setBrush(primary);
        painter->drawRoundedRect(marker, 9, 9);
        painter->setPen(QPen(QColor::fromRgba(AppColors::textDark), 2));
        painter->drawLine(marker.center() - QPoint(6, 0), marker.center() + QPoint(6, 0));
        painter->drawLine(marker.center() - QPoint(0, 6), marker.center() + QPoint(0, 6));
        const int textX = image.right() + 12;
        // The text gets what is left between picture and marker. On a non-compact card 400 wide at
        // x 0, it starts at 99 and the marker at 357, leaving 248.
        const int textWidth = marker.left() - 10 - textX;
        const QFont bold = walkInMenuFont(base, 1, true);
        const QString category = model->categoryNames().value(item.categoryKey(), item.categoryName);
        const QString line = item.description.isEmpty() ? category : item.description;
        const QFont small = walkInMenuFont(base, -1, false);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics smallMetrics(small);
        // Centres name, second line and pills as one block. The 30 is the 2 and 6 added to y below
        // plus the pill height of 22, so these numbers must change together.
        int y = card.center().y() - (boldMetrics.height() + smallMetrics.height() + 30) / 2;
        painter->setFont(bold);
        painter->setPen(QColor::fromRgba(AppColors::textDark));
        painter->drawText(QRect(textX, y, textWidth, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          boldMetrics.elidedText(item.name, Qt::ElideRight, textWidth));
        y += boldMetrics.height() + 2;
        painter->setFont(small);
        painter->setPen(QColor::fromRgba(AppColors::textMuted));
        painter->drawText(QRect(textX, y, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(line, Qt::ElideRight, textWidth));
        y += smallMetrics.height() + 6;
        // Pills: the price, the struck base price, the category.
        int x = textX;
        // A pill that does not fit is left out whole and x stays put, so a narrower one after it
        // may still take the space. The order of the calls is therefore the order of priority,
        // with the price first.
        const auto pill = [&](const QString &text, const QColor &fill, const QColor &ink, bool struck) {
            QFont font = small;
            font.setStrikeOut(struck);
            font.setBold(!struck);
            const int width = QFontMetrics(font).horizontalAdvance(text) + 14;
            if (x + width > textX + textWidth)
                return;
            const QRect box(x, y, width, 22);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(box, 11, 11);
            painter->setFont(font);
            painter->setPen(ink);
            painter->drawText(box, Qt::AlignCenter, text);
            x += width + 6;
        };
        pill(walkInMoney(item.effectivePrice()), AppColors::over(primary, 0.25), QColor::fromRgba(AppColors::textDark), false);
        // Both conditions are needed: a discount that leaves the price unchanged would otherwise
        // show the same amount twice, once struck out.
        if (item.discountPercent > 0 && item.effectivePrice() < item.basePrice)
            pill(walkInMoney(item.basePrice), AppColors::of(AppColors::placeholderFill), QColor::fromRgba(AppColors::textMuted), true);
        if (!compact)
            pill(category, AppColors::of(AppColors::placeholderFill), QColor::fromRgba(AppColors::textSecondary), false);
    }
    painter->restore();
}

WalkInMenuView::WalkInMenuView(QWidget *parent)
    : QListView(parent), m_model(new WalkInMenuListModel(this))
{
    setObjectName(QStringLiteral("walk-in-menu"));
    setModel(m_model);
    // A function-local static runs its initialiser once per process, so further views do not
    // install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(walkInMenuAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto *delegate = new WalkInMenuDelegate(this);
    setItemDelegate(delegate);
    // The delegate cannot repaint by itself; the new paint asks the loader again and finds the
    // picture.
    connect(delegate->images(), &MenuImageLoader::imageReady, viewport(), qOverload<>(&QWidget::update));
    // Heading rows and card rows differ in height, so the view must ask sizeHint() for each row.
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    // Scrolling by whole rows would jump a full card height at a time.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
}

// Finds the row first, then the card within it. The point is in viewport coordinates, like
// visualRect(); headings, gaps and the blank end of a short row give -1.
int WalkInMenuView::itemAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return -1;
    const WalkInMenuListModel::Row &row = m_model->rowAt(index.row());
    if (row.kind != WalkInMenuListModel::RowKind::cards)
        return -1;
    const QRect rect = visualRect(index);
    for (int column = 0; column < row.items.size(); ++column) {
        if (WalkInMenuDelegate::cardRect(rect, m_model->columns(), column).contains(point))
            return row.items.at(column);
    }
    return -1;
}

// The reverse of itemAt(), in viewport coordinates. Heading rows hold no items and so never match;
// an item in no row gives an empty rectangle, which the card's accessible state reads as
// invisible.
QRect WalkInMenuView::cardRect(int item) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const WalkInMenuListModel::Row &entry = m_model->rowAt(row);
        const qsizetype column = entry.items.indexOf(item);
        if (column >= 0)
            return WalkInMenuDelegate::cardRect(visualRect(m_model->index(row)), m_model->columns(), int(column));
    }
    return {};
}

void WalkInMenuView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A scroll area passes on its viewport's mouse events, so the position is already in the
    // coordinates itemAt() expects.
    const int item = itemAt(event->position().toPoint());
    if (item >= 0)
        Q_EMIT itemTapped(m_model->item(item));
}
