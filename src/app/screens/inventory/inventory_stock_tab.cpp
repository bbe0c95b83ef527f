/*
 * Draws an ingredient stock list as a responsive grid of painted cards, with the tab around it.
 * The model packs one, two or three balances into each list row, and the delegate turns a row back
 * into card rectangles. Painting, tooltips, clicks and menu placement use the same rectangle
 * functions, so a change to the geometry reaches them together. A click on a card's button opens a
 * menu whose choice travels through the grid's callback to the tab, which starts the dialog as a
 * detached coroutine. A refresh of the tab pulls the stock from the screen model, rebuilds the
 * header if the count changed and decides what is visible.
 */
#include "screens/inventory/inventory_stock_tab.h"

#include "screen_models/inventory/inventory_screen_model.h"
#include "screen_models/inventory/inventory_text.h"
#include "screens/inventory/inventory_stock_dialogs.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "screens/inventory/inventory_row_badge.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidgetAction>

#include <cmath>

namespace {

// Shared by the low-stock tile and the LOW badge, and part of the key under which prepared
// pictures are kept.
const QColor kStockRed = AppColors::of(AppColors::danger);

// The one entry of a card's action menu: icon, title, subtitle.
class StockActionMenuItem : public QWidget
{
public:
    // The action takes ownership of this widget through setDefaultWidget, so the plain back
    // pointer stays valid for the widget's life.
    explicit StockActionMenuItem(QWidgetAction *action)
        : m_action(action)
    {
        setObjectName(QStringLiteral("inventory-stock-action-threshold"));
        setAccessibleName(QStringLiteral("Low-stock threshold"));
        setMouseTracking(true);
        // Hover makes Qt repaint the item on enter and leave; without it the underMouse() fill in
        // paintEvent could stay stale.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(60);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            painter.fillRect(rect(), AppColors::of(AppColors::placeholderFill));
        // Centred in the fixed height: (60 - 34) / 2 puts the tile at y 13, and with its right
        // edge at 46 the texts start at x 56.
        const QRectF tile(12, (height() - 34) / 2.0, 34, 34);
        QColor fill = inventory_view::primary();
        fill.setAlphaF(0.18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(tile, 10, 10);
        LineIcons::paint(painter, LineIcon::warning, tile.adjusted(8, 8, -8, -8), AppColors::of(InventoryTones::iconInk));
        const QFont title = AppTypography::font(13.5, 900);
        const QFont subtitle = AppTypography::font(11.5, 600);
        const double left = tile.right() + 10;
        // Clamped at zero so that a very narrow item never passes a negative width to the elision.
        const double room = std::max(0.0, width() - left - 10);
        painter.setFont(title);
        painter.setPen(QColor::fromRgba(AppColors::textDark));
        painter.drawText(QRectF(left, 10, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(title).elidedText(QStringLiteral("Low-stock threshold"), Qt::ElideRight, room));
        painter.setFont(subtitle);
        painter.setPen(QColor::fromRgba(AppColors::textMuted));
        painter.drawText(QRectF(left, 31, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(subtitle).elidedText(QStringLiteral("Choose when the low-stock alert appears"),
                                                            Qt::ElideRight, room));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the item does nothing, so a press can be cancelled by dragging away.
        // Triggering the action makes the menu emit triggered(), and the handler in openActionsAt
        // closes the menu.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action->trigger();
    }

private:
    QWidgetAction *m_action;
};

} // namespace

// Tested from the widest limit down, each limit inclusive: 649 gives one column, 650 and 1049 give
// two, 1050 gives three.
int inventoryStockColumns(int width)
{
    if (width >= 1050)
        return 3;
    if (width >= 650)
        return 2;
    return 1;
}

// ---- grid model -----------------------------------------------------------------------------

void InventoryStockGridModel::setStock(const QList<InventoryStockBalance> &stock, int columns)
{
    // At least one column, because rowCount() and openActions() divide by this number.
    columns = std::max(1, columns);
    // Compares the buffers instead of the balances. The lists are implicitly shared and m_stock
    // keeps its buffer alive, so the same address and size mean the same content. Equal balances
    // in another buffer still cause a reset.
    if (columns == m_columns && stock.constData() == m_stock.constData() && stock.size() == m_stock.size())
        return;
    beginResetModel();
    m_stock = stock;
    m_columns = columns;
    endResetModel();
}

// Cards run row by row: with 7 balances in 3 columns, row 2 column 0 is position 6 and row 2
// column 1 is position 7, an empty slot that gives null. The pointer leads into m_stock, so it
// must not be kept across setStock().
const InventoryStockBalance *InventoryStockGridModel::balanceAt(int row, int column) const
{
    const qsizetype position = qsizetype(row) * m_columns + column;
    // A column past the end has to be refused on its own, since its position could be that of a
    // card in the next row.
    if (row < 0 || column < 0 || column >= m_columns || position >= m_stock.size())
        return nullptr;
    return &m_stock.at(position);
}

int InventoryStockGridModel::rowCount(const QModelIndex &parent) const
{
    // Rounds up so that a partly filled last row counts: 7 balances in 3 columns give (7 + 2) / 3
    // = 3 rows, and an empty list gives 0. A flat list has no rows under a valid parent.
    return parent.isValid() ? 0 : int((m_stock.size() + m_columns - 1) / m_columns);
}

QString InventoryStockGridModel::detailOf(const InventoryStockBalance &balance)
{
    // Without a SKU the separator goes too, so the line never starts with a bullet.
    return balance.sku.isEmpty() ? balance.baseUnit : balance.sku + QStringLiteral(" \u2022 ") + balance.baseUnit;
}

// Puts into words what the card shows by picture, including the low state that is otherwise
// carried by the red tile and the badge.
QString InventoryStockGridModel::describe(const InventoryStockBalance &balance)
{
    return balance.ingredientName + QStringLiteral(", ") + detailOf(balance) + QStringLiteral(", on hand ")
        + inventory::quantity(balance.onHandQuantity) + u' ' + balance.baseUnit + QStringLiteral(", low-stock level ")
        + inventory::quantity(balance.lowStockThreshold) + u' ' + balance.baseUnit
        + (balance.lowStock ? QStringLiteral(", low") : QString());
}

QVariant InventoryStockGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // One model row stands for several cards, so its text is the descriptions of the filled slots
    // joined by semicolons; empty slots in the last row add nothing.
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
        QStringList cards;
        for (int column = 0; column < m_columns; ++column) {
            if (const InventoryStockBalance *balance = balanceAt(index.row(), column))
                cards.append(describe(*balance));
        }
        return cards.join(QStringLiteral("; "));
    }
    return {};
}

// ---- delegate -------------------------------------------------------------------------------

QRect InventoryStockCardDelegate::cardRect(const QRect &rowRect, int columns, int column)
{
    // Whole-pixel division: the cards of a row are equally wide, and a remainder of at most
    // columns - 1 pixels stays free at the right end.
    const int width = (rowRect.width() - gap * (columns - 1)) / columns;
    return QRect(rowRect.x() + column * (width + gap), rowRect.y(), width, cardHeight);
}

QRect InventoryStockCardDelegate::actionRect(const QRect &card)
{
    // QRect::right() is the last pixel inside, hence the + 1. For a card at x 0 that is 300 wide,
    // 299 - 14 - 32 + 1 = 254, so the button covers 254 to 285 and leaves 14 pixels. The extra 5
    // at the top centres the 32-pixel button on the 42-pixel tile: (42 - 32) / 2.
    return QRect(card.right() - 14 - 32 + 1, card.top() + 14 + 5, 32, 32);
}

QSize InventoryStockCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The row includes the gap below the card; cardRect() leaves that strip unpainted, and
    // relayout() removes it after the last row.
    return QSize(option.rect.width(), cardHeight + gap);
}

namespace {

// The icon's edge is 42 % of the 42-pixel tile, 17.64 pixels.
const double kStockIconEdge = 42 * 0.42;

void paintStockCardFrame(QPainter &painter, const QRect &card)
{
    painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    painter.setBrush(Qt::white);
    // Moved in by half a pixel so that the one-pixel outline covers whole pixels instead of
    // smearing over two.
    painter.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::of(AppColors::placeholderFill));
    // The same block as in paint(), 68 below the card's top and 76 high. The two must change
    // together, or the texts leave their background.
    painter.drawRoundedRect(QRectF(card.left() + 14, card.top() + 68, card.width() - 28, 76), 14, 14);
}

void paintStockTile(QPainter &painter, const QRectF &tile, bool low)
{
    QColor fill = low ? kStockRed : inventory_view::primary();
    // Set on a copy of the colour, so the shared red stays opaque for the icon and the badge.
    fill.setAlphaF(low ? 0.12 : 0.18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, 12, 12);
    LineIcons::paint(painter, low ? LineIcon::warning : LineIcon::inventory,
                     QRectF(tile.center().x() - kStockIconEdge / 2, tile.center().y() - kStockIconEdge / 2,
                            kStockIconEdge, kStockIconEdge),
                     low ? kStockRed : AppColors::of(InventoryTones::iconInk));
}

void paintStockAction(QPainter &painter, const QRect &action)
{
    painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    painter.setBrush(AppColors::of(AppColors::surfaceSubtle));
    painter.drawRoundedRect(QRectF(action).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    LineIcons::paint(painter, LineIcon::moreVertical, QRectF(action).adjusted(7, 7, -7, -7),
                     QColor::fromRgba(AppColors::textDark));
}

// Allocates device pixels but draws in logical units: a 42 by 42 tile at ratio 2 is an 84 by 84
// pixmap painted with the same coordinates as on screen.
template<class Draw>
QPixmap stockArt(const QSize &size, qreal ratio, Draw draw)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, and the area outside the rounded corners must let the
    // background through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

} // namespace

qreal InventoryStockCardDelegate::Measured::width(const QFont &measuredFont, const QString &text)
{
    // A slot remembers widths for one font only, which is why paint() uses a separate slot per
    // font: two fonts taking turns in one slot would empty it at each change. The size limit keeps
    // the table from growing without end as texts change.
    if (measuredFont != font || widths.size() > 4096) {
        font = measuredFont;
        widths.clear();
    }
    const auto known = widths.constFind(text);
    if (known != widths.constEnd())
        return *known;
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    widths.insert(text, advance);
    return advance;
}

// The shaper keeps a text whole when its advance fits the room (taken in 1/64 px steps), so a
// text known to fit with 1/64 px to spare is drawn as is; any other is cut by the shaper itself.
QString InventoryStockCardDelegate::Measured::elided(const QFont &measuredFont, const QString &text, qreal room)
{
    if (width(measuredFont, text) <= room - 1.0 / 64)
        return text;
    return QFontMetricsF(measuredFont).elidedText(text, Qt::ElideRight, room);
}

// Chosen when the room is an int, as for the name and detail lines of the header. The width comes
// from the same cache, and the cut is made with whole-pixel metrics.
QString InventoryStockCardDelegate::Measured::elided(const QFont &measuredFont, const QString &text, int room)
{
    if (width(measuredFont, text) <= room)
        return text;
    return QFontMetrics(measuredFont).elidedText(text, Qt::ElideRight, room);
}

// Returns the card frame for this size, or a null pixmap if the caller has to draw the shapes
// itself. On success it has also made sure that m_art holds the tiles and the action button for
// this ratio and these colours, so it must run before paint() uses them.
QPixmap InventoryStockCardDelegate::prepareArt(QPainter *painter, const QSize &cardSize) const
{
    // Copies land on whole device pixels only under a plain translation at a whole ratio; any
    // other painter draws the shapes itself.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // A ratio of 1.5, a scaled painter or an offset of 10.5 ends here, and so does an empty size,
    // for which no pixmap could be made.
    if (painter->transform().type() > QTransform::TxTranslate || ratio != std::round(ratio)
        || painter->transform().dx() != std::round(painter->transform().dx())
        || painter->transform().dy() != std::round(painter->transform().dy()) || cardSize.isEmpty())
        return QPixmap();
    // The colours the prepared shapes are drawn with, read again on each call so that a changed
    // one is noticed. A new non-constant colour in those shapes has to be added here, or old
    // pictures would stay in use.
    const QList<QRgb> colors{AppColors::borderLight,
                             AppColors::of(AppColors::placeholderFill).rgba(),
                             AppColors::of(AppColors::surfaceSubtle).rgba(),
                             AppColors::textDark,
                             kStockRed.rgba(),
                             inventory_view::primary().rgba(),
                             AppColors::of(InventoryTones::iconInk).rgba()};
    if (m_art.ratio != ratio || m_art.colors != colors) {
        // Starting from an empty Art also drops the frames, which were drawn for the former ratio
        // or colours.
        m_art = Art();
        m_art.ratio = ratio;
        m_art.colors = colors;
        for (int low = 0; low < 2; ++low) {
            // Index 1 is the low-stock look; paint() picks the tile by the same rule.
            m_art.tile[low] = stockArt(QSize(42, 42), ratio,
                                       [low](QPainter &p) { paintStockTile(p, QRectF(0, 0, 42, 42), low == 1); });
        }
        m_art.action = stockArt(QSize(32, 32), ratio, [](QPainter &p) { paintStockAction(p, QRect(0, 0, 32, 32)); });
    }
    // Frames are kept with the most recently used size in front. A hit moves forward, so the last
    // entry is the one unused for longest.
    for (qsizetype i = 0; i < m_art.frames.size(); ++i) {
        if (m_art.frames.at(i).first == cardSize) {
            if (i > 0)
                m_art.frames.move(i, 0);
            return m_art.frames.constFirst().second;
        }
    }
    // Makes room before the new frame goes in. While the window is being resized each new card
    // width needs a frame, and this bounds how many stay in memory.
    if (m_art.frames.size() >= keptFrames)
        m_art.frames.removeLast();
    m_art.frames.prepend({cardSize, stockArt(cardSize, ratio, [cardSize](QPainter &p) {
                              paintStockCardFrame(p, QRect(QPoint(), cardSize));
                          })});
    return m_art.frames.constFirst().second;
}

namespace {

// Under a clip that is not one rectangle the raster engine hands an image taller than about 96
// lines to its worker threads, which on a busy machine costs more than it saves; bands of 64
// device lines are blended on the painting thread, with the same pixels.
void drawInBands(QPainter &painter, const QPoint &topLeft, const QPixmap &pixmap)
{
    // prepareArt() lets only whole ratios through, so the conversion to int loses nothing.
    const int ratio = std::max(1, int(pixmap.devicePixelRatio()));
    // Whole logical lines per band, so each lands on the line it was drawn for.
    const int band = std::max(1, 64 / ratio) * ratio;
    for (int y = 0; y < pixmap.height(); y += band) {
        const int lines = std::min(band, pixmap.height() - y);
        // The target is in logical units and the source rectangle in the pixmap's own pixels. y is
        // a multiple of the ratio, so y / ratio divides exactly and the bands meet without a seam.
        painter.drawPixmap(QPointF(topLeft.x(), topLeft.y() + y / ratio), pixmap,
                           QRectF(0, y, pixmap.width(), lines));
    }
}

} // namespace

// Paints the cards of one row from left to right: first the shapes, then the header, where the
// button and badge take their room before the texts, and last the balance block, where the level
// box takes its room before the on-hand figure.
void InventoryStockCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    // The row's balances are reachable only through this model type, so a row of another model is
    // left unpainted.
    const auto *model = qobject_cast<const InventoryStockGridModel *>(index.model());
    if (!model)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = AppTypography::font(14.5, 900);
    const QFont detailFont = AppTypography::font(12, 600);
    const QFont captionFont = AppTypography::font(10.5, 800);
    const QFont quantityFont = AppTypography::font(22, 900);
    const QFont unitFont = AppTypography::font(12.5, 700);
    const QFont levelFont = AppTypography::font(13, 900);
    const QFont badgeFont = AppTypography::font(10.5, 900);
    for (int column = 0; column < model->columns(); ++column) {
        const InventoryStockBalance *balance = model->balanceAt(index.row(), column);
        // Slots fill from the left, so the first empty one ends the row.
        if (!balance)
            break;
        const QRect card = cardRect(option.rect, model->columns(), column);
        const QRectF tile(card.left() + 14, card.top() + 14, 42, 42);
        const QRect action = actionRect(card);
        // The card's outline and balance block (which nothing else in the header overlaps), the
        // icon tile and the action button.
        if (const QPixmap frame = prepareArt(painter, card.size()); !frame.isNull()) {
            drawInBands(*painter, card.topLeft(), frame);
            painter->drawPixmap(tile.topLeft(), m_art.tile[balance->lowStock ? 1 : 0]);
            painter->drawPixmap(action.topLeft(), m_art.action);
        } else {
            paintStockCardFrame(*painter, card);
            paintStockTile(*painter, tile, balance->lowStock);
            paintStockAction(*painter, action);
        }

        // Header row.
        int right = action.left() - 8;
        // The badge sits left of the button and moves the right limit of the texts, so a long name
        // is cut before it instead of running under it.
        if (balance->lowStock) {
            const QFontMetrics metrics(badgeFont);
            const QRectF badge(right - metrics.horizontalAdvance(QStringLiteral("LOW")) - 16,
                               tile.center().y() - (metrics.height() + 4) / 2.0,
                               metrics.horizontalAdvance(QStringLiteral("LOW")) + 16, metrics.height() + 4);
            paintRowBadge(*painter, badge, QStringLiteral("LOW"), kStockRed, badgeFont);
            right = int(badge.left()) - 8;
        }
        const int left = int(tile.right()) + 12;
        // On a card at x 0 that is 400 wide and not low, the button starts at 354, so right is
        // 346; the texts start at 56 + 12 = 68 and have 278 pixels. Clamped for cards too narrow
        // for any text.
        const int textWidth = std::max(0, right - left);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics detailMetrics(detailFont);
        // Centres both lines and the 2 pixels between them on the tile. With line heights of 18
        // and 16 the pair is 36 high, so it starts 18 above the tile's centre.
        const int textTop = int(tile.center().y()) - (nameMetrics.height() + detailMetrics.height() + 2) / 2;
        painter->setFont(nameFont);
        painter->setPen(QColor::fromRgba(AppColors::textDark));
        painter->drawText(QRect(left, textTop, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          m_measured[nameSlot].elided(nameFont, balance->ingredientName, textWidth));
        painter->setFont(detailFont);
        painter->setPen(QColor::fromRgba(AppColors::textMuted));
        painter->drawText(QRect(left, textTop + nameMetrics.height() + 2, textWidth, detailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          m_measured[detailSlot].elided(detailFont, InventoryStockGridModel::detailOf(*balance), textWidth));

        // Balance block.
        const QRectF block(card.left() + 14, card.top() + 68, card.width() - 28, 76);
        painter->setPen(Qt::NoPen);
        const QFontMetricsF captionMetrics(captionFont);
        const QFontMetricsF levelMetrics(levelFont);
        const QString levelText = inventory::quantity(balance->lowStockThreshold) + u' ' + balance->baseUnit;
        // As wide as the longer of caption and value plus 12 pixels of padding on each side, but
        // at most 48 % of the block, so a long value cannot push out the on-hand figure. In a
        // 372-pixel block, texts of 100 and 60 give 124; the limit there is 178.56.
        const double levelWidth = std::min(block.width() * 0.48,
                                           std::max(m_measured[captionSlot].width(captionFont, QStringLiteral("LOW-STOCK LEVEL")),
                                                    m_measured[levelSlot].width(levelFont, levelText))
                                               + 24);
        const QRectF level(block.right() - 10 - levelWidth, block.top() + 10, levelWidth, block.height() - 20);
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(level, 10, 10);
        painter->setFont(captionFont);
        painter->setPen(QColor::fromRgba(AppColors::textMuted));
        painter->drawText(QRectF(level.left() + 12, level.top() + 8, level.width() - 24, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          m_measured[captionSlot].elided(captionFont, QStringLiteral("LOW-STOCK LEVEL"), level.width() - 24));
        painter->setFont(levelFont);
        painter->setPen(QColor::fromRgba(AppColors::textDark));
        painter->drawText(QRectF(level.left() + 12, level.bottom() - 8 - levelMetrics.height(), level.width() - 24,
                                 levelMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          m_measured[levelSlot].elided(levelFont, levelText, level.width() - 24));
        const double onHandLeft = block.left() + 14;
        // What the level box leaves, less a 10-pixel gap. For the 400-pixel card with a 124-pixel
        // level box this is 252 - 10 - 28 = 214.
        const double onHandWidth = std::max(0.0, level.left() - 10 - onHandLeft);
        painter->setFont(captionFont);
        painter->setPen(QColor::fromRgba(AppColors::textMuted));
        painter->drawText(QRectF(onHandLeft, block.top() + 12, onHandWidth, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ON-HAND STOCK"));
        const QFontMetricsF quantityMetrics(quantityFont);
        const QString quantity = inventory::quantity(balance->onHandQuantity);
        // The box is only as wide as the figure, because the unit is placed from its right edge.
        const double quantityWidth = std::min(onHandWidth, m_measured[quantitySlot].width(quantityFont, quantity));
        const QRectF figure(onHandLeft, block.bottom() - 12 - quantityMetrics.height(), quantityWidth,
                            quantityMetrics.height());
        painter->setFont(quantityFont);
        painter->setPen(QColor::fromRgba(AppColors::textDark));
        painter->drawText(figure, Qt::AlignLeft | Qt::AlignVCenter,
                          m_measured[quantitySlot].elided(quantityFont, quantity, onHandWidth));
        const double unitLeft = figure.right() + 6;
        // A figure that fills the room leaves the unit out, since unitLeft then lies 6 pixels past
        // the end. In a room of 214 from x 28, a figure 50 wide puts the unit at 84 with 158
        // pixels for it.
        if (unitLeft < onHandLeft + onHandWidth) {
            painter->setFont(unitFont);
            painter->setPen(QColor::fromRgba(AppColors::textMuted));
            painter->drawText(QRectF(unitLeft, figure.top(), onHandLeft + onHandWidth - unitLeft, figure.height()),
                              Qt::AlignLeft | Qt::AlignBottom,
                              m_measured[unitSlot].elided(unitFont, balance->baseUnit, onHandLeft + onHandWidth - unitLeft));
        }
    }
    painter->restore();
}

bool InventoryStockCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                           const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *model = qobject_cast<const InventoryStockGridModel *>(index.model());
    if (event->type() == QEvent::ToolTip && model) {
        for (int column = 0; column < model->columns(); ++column) {
            const InventoryStockBalance *balance = model->balanceAt(index.row(), column);
            // The buttons are painted, not widgets, so the pointer is tested against the
            // rectangles that paint() used; an empty slot has no button to hit.
            if (balance && actionRect(cardRect(option.rect, model->columns(), column)).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), QStringLiteral("Stock actions for ") + balance->ingredientName,
                                   view);
                return true;
            }
        }
        // Elsewhere on the row an earlier tooltip is taken down, and the event counts as handled
        // so that the base class does not look for a text of its own.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- grid -----------------------------------------------------------------------------------

InventoryStockGrid::InventoryStockGrid(QWidget *parent)
    : InventoryRowList(QStringLiteral("inventory-stock-grid"), QStringLiteral("Current stock"), true, true, parent),
      m_model(new InventoryStockGridModel(this))
{
    setItemDelegate(new InventoryStockCardDelegate(this));
    setModel(m_model);
}

void InventoryStockGrid::setStock(const QList<InventoryStockBalance> &stock)
{
    // The width may not be final before the first layout; resizeEvent() corrects the column count
    // when it changes.
    m_model->setStock(stock, inventoryStockColumns(width()));
    relayout();
}

void InventoryStockGrid::relayout()
{
    const int rows = m_model->rowCount();
    // The grid is as tall as its content: three rows are three cards and two gaps. No rows need
    // their own case, as the formula would give a negative height.
    setFixedHeight(rows == 0 ? 0 : rows * (InventoryStockCardDelegate::cardHeight + InventoryStockCardDelegate::gap) - InventoryStockCardDelegate::gap);
}

QSize InventoryStockGrid::sizeHint() const
{
    // Reports the height that relayout() fixed, so the hint and the real size agree.
    return QSize(200, height());
}

void InventoryStockGrid::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    const int columns = inventoryStockColumns(width());
    // Cards follow smaller width changes by themselves, as cardRect() works from the row's width;
    // only a new column count regroups the model. The fixed height set here causes another resize
    // event, which finds the count unchanged and stops.
    if (columns != m_model->columns()) {
        m_model->setStock(m_model->stock(), columns);
        relayout();
    }
}

void InventoryStockGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        const QRect row = visualRect(index);
        for (int column = 0; column < m_model->columns(); ++column) {
            // The balance is checked first because cardRect() also gives a rectangle for an empty
            // slot of the last row, where a click must not open a menu.
            if (m_model->balanceAt(index.row(), column)
                && InventoryStockCardDelegate::actionRect(
                       InventoryStockCardDelegate::cardRect(row, m_model->columns(), column))
                       .contains(point)) {
                openActionsAt(index.row(), column);
                // Leaves before the base class, so a press on the button is not also reported as a
                // click on the row.
                return;
            }
        }
    }
    QListView::mouseReleaseEvent(event);
}

void InventoryStockGrid::openActions(int position)
{
    // Takes a position in the stock list, and one outside it is ignored. The division below undoes
    // the model's layout: position 7 in 3 columns is row 2, column 1.
    if (position < 0 || position >= m_model->stock().size())
        return;
    openActionsAt(position / m_model->columns(), position % m_model->columns());
}

void InventoryStockGrid::openActionsAt(int row, int column)
{
    const InventoryStockBalance *balance = m_model->balanceAt(row, column);
    if (!balance)
        return;
    // A copy, because the pointer leads into the model's list, which a refresh can replace while
    // the menu is open. The callback gets the balance as it was when the menu opened.
    const InventoryStockBalance chosen = *balance;
    const QRect button = InventoryStockCardDelegate::actionRect(
        InventoryStockCardDelegate::cardRect(visualRect(m_model->index(row)), m_model->columns(), column));
    auto *menu = new InventoryStockActionMenu(this);
    // A menu is made for each opening and goes away when it closes, whether or not an entry was
    // chosen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<InventoryStockGrid> self(this);
    connect(menu, &QMenu::triggered, this, [self, chosen, menu](QAction *action) {
        // Closed by hand, since the entry is a widget that triggers its action itself. The
        // callback runs afterwards, so a dialog it starts does not open under the menu.
        menu->close();
        if (self && self->onAction)
            self->onAction(action->data().toString(), chosen);
    });
    // Sent before the menu is shown, so a listener can still reach it first; popup() then returns
    // at once without waiting for a choice.
    Q_EMIT menuOpened(menu);
    // Under the button, its right edge at the button's.
    const QPoint below = viewport()->mapToGlobal(QPoint(button.right() - InventoryStockActionMenu::menuWidth + 1,
                                                        button.bottom() + 4));
    menu->popup(below);
}

InventoryStockActionMenu::InventoryStockActionMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("inventory-stock-actions"));
    setFixedWidth(menuWidth);
    auto *action = new QWidgetAction(this);
    // This value is what the grid's callback passes on and what the tab compares with before it
    // opens the threshold dialog; a new entry needs its own value and a branch there.
    action->setData(thresholdValue());
    action->setText(QStringLiteral("Low-stock threshold"));
    action->setDefaultWidget(new StockActionMenuItem(action));
    addAction(action);
}

// ---- the tab --------------------------------------------------------------------------------

InventoryStockTab::InventoryStockTab(InventoryScreenModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("inventory-stock-tab"));
    auto *layout = kitColumnLayout(this, 12);
    m_empty = new InventoryEmptyPanel(LineIcon::inventory, QStringLiteral("No ingredients yet"),
                                      QStringLiteral("Create an ingredient before recording stock."));
    m_empty->setObjectName(QStringLiteral("inventory-stock-empty"));
    layout->addWidget(m_empty);
    m_grid = new InventoryStockGrid;
    // The callbacks below hold guarded pointers, to be checked when they run: the tab or its model
    // may be gone by then.
    QPointer<InventoryStockTab> self(this);
    m_grid->onAction = [self](const QString &value, const InventoryStockBalance &balance) {
        if (self && self->m_model && value == InventoryStockActionMenu::thresholdValue())
            runDetached(inventory_stock::threshold(self, self->m_model, balance), "inventory: threshold");
    };
    auto *gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(InventoryPanel::shadowReach, 0, InventoryPanel::shadowReach, 0);
    gridRow->addWidget(m_grid);
    layout->addLayout(gridRow);
    m_transferRow = new QWidget;
    auto *transferLayout = new QHBoxLayout(m_transferRow);
    transferLayout->setContentsMargins(InventoryPanel::shadowReach, 0, InventoryPanel::shadowReach, 0);
    transferLayout->addStretch(1);
    auto *transfer = new AppOutlinedButton(QStringLiteral("Transfer stock"));
    transfer->setObjectName(QStringLiteral("inventory-stock-transfer"));
    transfer->setIcon(LineIcons::icon(LineIcon::truck, QColor::fromRgba(AppColors::textDark), 18));
    transfer->setOnPressed([self] {
        // The branches are read at the press, so the dialog gets the current list and not the one
        // from when the tab was built.
        if (self && self->m_model)
            runDetached(inventory_stock::transfer(self, self->m_model, self->m_model->branches()),
                        "inventory: transfer");
    });
    m_transfer = transfer;
    transferLayout->addWidget(transfer);
    layout->addWidget(m_transferRow);
    layout->addStretch(1);
    // Comes last because it uses the layout, the grid, the empty panel and the transfer row. It
    // also creates the header, so without a model the tab has none.
    refresh();
}

QPushButton *InventoryStockTab::adjustButton() const
{
    // Null until the first header exists. A refresh with another count replaces the header and its
    // button, so callers should ask again instead of keeping the pointer.
    auto *header = qobject_cast<InventorySectionHeader *>(m_header);
    return header ? header->actionButton() : nullptr;
}

QString InventoryStockTab::subtitle() const
{
    return QString::number(m_shownCount) + QStringLiteral(" ingredients at this branch");
}

void InventoryStockTab::refresh()
{
    if (!m_model)
        return;
    const QList<InventoryStockBalance> &stock = m_model->stock();
    // The subtitle and the presence of the adjust callback depend only on the count, so the header
    // is kept while the count stays the same. The second test covers the first call, whatever
    // count it meets.
    if (stock.size() != m_shownCount || !m_header) {
        // Set before the header is built, because subtitle() reads it.
        m_shownCount = stock.size();
        QPointer<InventoryStockTab> self(this);
        std::function<void()> adjust;
        // With no stock the callback stays an empty function, since a movement needs a balance to
        // start from.
        if (!stock.isEmpty()) {
            adjust = [self] {
                if (self && self->m_model)
                    runDetached(inventory_stock::movementFlow(self, self->m_model, std::nullopt),
                                "inventory: stock movement");
            };
        }
        auto *header = new InventorySectionHeader(LineIcon::inventory, QStringLiteral("Current stock"), subtitle(),
                                                  QStringLiteral("Adjust stock"), adjust);
        header->setObjectName(QStringLiteral("inventory-stock-header"));
        header->actionButton()->setObjectName(QStringLiteral("inventory-stock-adjust"));
        auto *box = static_cast<QBoxLayout *>(layout());
        if (m_header) {
            // replaceWidget() hands back the old layout item, which now belongs to the caller, but
            // it does not delete the old widget.
            delete box->replaceWidget(m_header, header);
            m_header->hide();
            // Deleted later and not here, so that a refresh reached from a signal of the old
            // header's button does not destroy its sender. Hiding it first keeps it from showing
            // over the new header until then.
            m_header->deleteLater();
        } else {
            box->insertWidget(0, header);
        }
        m_header = header;
        // A widget added to a tab that is already on screen does not appear immediately without
        // this.
        header->show();
    }
    // Passed on even if the count is the same, because the quantities may have changed; the model
    // itself skips an unchanged list.
    m_grid->setStock(stock);
    m_grid->setVisible(!stock.isEmpty());
    m_empty->setVisible(stock.isEmpty());
    // A transfer needs stock and a second branch: with one branch the row is hidden, with two it
    // shows.
    m_transferRow->setVisible(!stock.isEmpty() && m_model->branches().size() > 1);
}
