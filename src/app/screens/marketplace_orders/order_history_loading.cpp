#include "screens/marketplace_orders/order_history_loading.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/app_skeleton.h"
#include "widgets/card_paint.h"
#include "widgets/line_icons.h"
#include "widgets/live_region.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_divider.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

// ---- Width rules ----------------------------------------------------------------------------

int OrderHistoryCardLayout::tilesPerRow(double cardWidth)
{
    // Both limits are inclusive and tested widest first: 1450 gives three tiles, 1449 gives two,
    // 920 still two and 919 one. The result is never below 1, so callers can divide by it.
    if (cardWidth >= 1450)
        return 3;
    if (cardWidth >= 920)
        return 2;
    return 1;
}

double OrderHistoryCardLayout::tileWidth(double rowWidth, int perRow)
{
    // A count of zero or less is treated as 1, which keeps the division defined. With n tiles
    // there are n - 1 gaps, so a single tile gets the whole row, and a row narrower than its gaps
    // yields 0 rather than a negative width.
    const int n = std::max(1, perRow);
    return std::max(0.0, (rowWidth - tileGap * (n - 1)) / n);
}

bool OrderHistoryCardLayout::compactHeader(double cardWidth, double textScale)
{
    // Large text forces the compact header at any width: a scale of 1.25 gives 17.5 and leaves the
    // choice to the width, while 1.3 gives 18.2 and is always compact.
    return cardWidth < 640 || 14 * textScale > 18;
}

bool OrderHistoryCardLayout::addressBesideNotes(double cardWidth)
{
    return cardWidth >= 720;
}

bool OrderHistoryCardLayout::tableLines(double tileWidth, double textScale)
{
    // Here the text limit is reached earlier than in compactHeader: at a scale of 1.25 the product
    // is 16.25, so the table is dropped although a wide card still keeps its one-row header.
    return tileWidth >= 420 && 13 * textScale <= 16;
}

// ---- Surface --------------------------------------------------------------------------------

namespace {

// Shared by the layout margins, the card rectangle and the shadow layers, so content, face and
// shadow move together when it changes.
constexpr int kOrderHistoryShadow = 2;
constexpr double kOrderHistoryRadius = 16;

} // namespace

OrderHistoryCardSurface::OrderHistoryCardSurface(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    const int m = OrderHistoryCardLayout::surfaceMargin + kOrderHistoryShadow;
    // The extra pixel at the bottom matches the shadow, which paintEvent shifts down by one. The
    // layout must exist before setChild runs, because setChild adds to it.
    layout->setContentsMargins(m, m, m, m + 1);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (child)
        setChild(child);
}

void OrderHistoryCardSurface::setChild(QWidget *child)
{
    // Passing the current child again must stop here, or the delete below would destroy the widget
    // about to be shown. Otherwise the surface takes over the new child, and null just empties the
    // card.
    if (m_child == child)
        return;
    // Replaced from layout passes and queued calls only, never from inside the old child.
    delete m_child.data();
    m_child = child;
    if (child)
        layout()->addWidget(child);
}

void OrderHistoryCardSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves exactly the room the shadow needs: insets are 2 at the sides, 1 at the top and 3 at
    // the bottom. The outermost layer grows the face by 2, 1 and 3 again and so ends on the
    // widget's edge without being cut off.
    const QRectF card = QRectF(rect()).adjusted(kOrderHistoryShadow, kOrderHistoryShadow - 1, -kOrderHistoryShadow,
                                                -kOrderHistoryShadow - 1);
    // A page holds twenty of these, each as tall as a screen: the shadow bands and the face
    // are drawn from small pieces rather than rasterised over the whole card.
    CardPaint::drawShadow(p, card, kOrderHistoryShadow + 1, int(kOrderHistoryRadius) + kOrderHistoryShadow + 1,
                          QStringLiteral("order-history-card"), [](QPainter &painter, const QRectF &face) {
                              painter.setPen(Qt::NoPen);
                              // Runs from the largest layer to the smallest, so the translucent
                              // layers add up towards the card. The alpha is 6 for i = 2 and 9 for
                              // i = 1, which makes the shadow fade outwards.
                              for (int i = kOrderHistoryShadow; i >= 1; --i) {
                                  QColor layer = AppColors::of(WidgetTones::shadowSlate);
                                  layer.setAlpha(6 + 3 * (kOrderHistoryShadow - i));
                                  painter.setBrush(layer);
                                  painter.drawRoundedRect(face.adjusted(-i, -i + 1, i, i + 1), kOrderHistoryRadius + i,
                                                          kOrderHistoryRadius + i);
                              }
                          });
    // The half-pixel inset centres the one-pixel border on whole pixels, which keeps it sharp
    // under antialiasing.
    CardPaint::drawRoundedFace(p, card.adjusted(0.5, 0.5, -0.5, -0.5), kOrderHistoryRadius,
                               QPen(QColor::fromRgba(AppColors::borderLight), 1), Qt::white);
}

OrderHistoryIconTile::OrderHistoryIconTile(LineIcon icon, int edge, int iconSize, double radius, QWidget *parent)
    : KitIconTile(icon, edge, {.radius = radius, .inset = (edge - iconSize) / 2.0, .tint = 0.10}, std::nullopt, parent)
{
}

// ---- Placeholders ---------------------------------------------------------------------------

namespace {

// One skeleton bar of a fixed (or, without width, full) size at `alignment` in its slot.
QWidget *orderHistoryLine(std::optional<double> width, double height, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *slot = new QWidget;
    auto *row = new QHBoxLayout(slot);
    row->setContentsMargins(0, 0, 0, 0);
    // The corner radius is capped at half the height, so a bar 10 high gets 5 and one 22 high gets
    // 6.
    auto *bar = new AppSkeleton(width, height, AppSkeleton::Shape::rectangle, std::min(6.0, height / 2));
    if (width)
        bar->setFixedWidth(int(*width));
    bar->setFixedHeight(int(height));
    // The stretch takes the slot's spare width: before the bar it pushes the bar right, after it
    // the bar stays left. Without a width there is no stretch for left alignment, and the bar
    // itself fills the slot.
    if (alignment & Qt::AlignRight)
        row->addStretch(1);
    row->addWidget(bar, width ? 0 : 1);
    if (width && !(alignment & Qt::AlignRight))
        row->addStretch(1);
    return slot;
}

QLabel *orderHistoryCaption(const QString &text, double size = 12, int weight = 700)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    label->setPalette(pal);
    AppTypography::apply(label, size, weight);
    return label;
}

// A brand tile skeleton with `rows` item rows, laid out for the tile's width.
QWidget *orderHistoryBrandPlaceholder(int rows, double tileWidth)
{
    auto *tile = new OrderHistoryBrandFrame;
    tile->setObjectName(QStringLiteral("order-history-brand-placeholder"));
    auto *column = new QVBoxLayout(tile);
    // No side or top margin, so the head reaches the frame's edges; the head and body layouts
    // bring their own 12-pixel insets.
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(8);

    auto *head = new QWidget;
    // Tells the frame's paintEvent how far down to tint; without a head it draws only the outline.
    tile->head = head;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(12, 10, 12, 10);
    headRow->addWidget(kitAccentIconView(LineIcon::storefront, 20));
    headRow->addWidget(orderHistoryLine(120, 14), 1);
    auto *totals = new QVBoxLayout;
    totals->setSpacing(4);
    QLabel *caption = orderHistoryCaption(QStringLiteral("Brand total"), 11);
    caption->setAlignment(Qt::AlignRight);
    totals->addWidget(caption);
    totals->addWidget(orderHistoryLine(80, 14, Qt::AlignRight));
    headRow->addLayout(totals);
    column->addWidget(head);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(8);
    auto *branch = new QHBoxLayout;
    branch->addWidget(orderHistoryLine(150, 12), 1);
    branch->addWidget(orderHistoryLine(72, 20, Qt::AlignRight));
    body->addLayout(branch);
    // Uses the width passed in, since the tile has not been laid out yet and its own width would
    // mean nothing. The card's key() makes the same test, so a change of this answer leads to a
    // rebuild.
    const bool table = OrderHistoryCardLayout::tableLines(tileWidth, AppTypography::textScaleFactor());
    if (table) {
        auto *heads = new QHBoxLayout;
        QLabel *item = orderHistoryCaption(QStringLiteral("Item"), 11);
        heads->addWidget(item, 1);
        for (const auto &[text, width] : {std::pair{QStringLiteral("Qty"), 44}, std::pair{QStringLiteral("Unit price"), 96},
                                          std::pair{QStringLiteral("Amount"), 104}}) {
            QLabel *h = orderHistoryCaption(text, 11);
            h->setFixedWidth(width);
            h->setAlignment(text == u"Qty" ? Qt::AlignCenter : Qt::AlignRight);
            heads->addWidget(h);
        }
        body->addLayout(heads);
    }
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            body->addWidget(kitDivider());
        // Alternating lengths, 150 then 100, keep the rows from looking like one solid block.
        const double nameWidth = i % 2 == 0 ? 150 : 100;
        auto *row = new QHBoxLayout;
        if (table) {
            row->addWidget(orderHistoryLine(nameWidth, 12), 1);
            row->addWidget(orderHistoryLine(24, 12, Qt::AlignCenter));
            row->addWidget(orderHistoryLine(70, 12, Qt::AlignRight));
            row->addWidget(orderHistoryLine(80, 12, Qt::AlignRight));
        } else {
            row->addWidget(orderHistoryLine(34, 22));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(6);
            texts->addWidget(orderHistoryLine(nameWidth, 12));
            texts->addWidget(orderHistoryLine(70, 10));
            row->addLayout(texts, 1);
            row->addWidget(orderHistoryLine(70, 12, Qt::AlignRight));
        }
        body->addLayout(row);
    }
    column->addLayout(body);
    return tile;
}

// One order card skeleton, rebuilt when its width crosses a layout threshold.
class OrderHistoryOrderPlaceholder : public OrderHistoryCardSurface
{
public:
    OrderHistoryOrderPlaceholder(int brands, int layoutWidth)
        : m_brands(brands)
    {
        setObjectName(QStringLiteral("order-history-order-placeholder"));
        // Built once for the width it is about to get, not once more after the first resize.
        resize(layoutWidth, height());
        // Has to follow the resize above, because rebuild reads width() for every layout choice.
        rebuild();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        OrderHistoryCardSurface::resizeEvent(event);
        // The rebuild deletes the current content, so it waits for the event loop instead of
        // running inside the resize. Several resizes may queue several calls; the key is compared
        // again in each, so once one has rebuilt, or the width has gone back, the others do
        // nothing. Going from 930 to 900 crosses the 920 limit and rebuilds, 930 to 925 leaves the
        // tile count alone.
        if (key() != m_key)
            QMetaObject::invokeMethod(
                this, [self = QPointer(this)] {
                if (self && self->key() != self->m_key)
                    self->rebuild(); }, Qt::QueuedConnection);
    }

private:
    // Joins the answers that rebuild branches on: tiles per row, compact header and table lines. A
    // new width-dependent choice in rebuild must be added here too, or a resize across its
    // threshold would keep the old layout.
    QString key() const
    {
        const double w = width();
        const double scale = AppTypography::textScaleFactor();
        const int perRow = OrderHistoryCardLayout::tilesPerRow(w);
        const double tile = OrderHistoryCardLayout::tileWidth(w - 2 * OrderHistoryCardLayout::surfaceMargin, perRow);
        return QStringLiteral("%1/%2/%3").arg(perRow).arg(OrderHistoryCardLayout::compactHeader(w, scale)).arg(OrderHistoryCardLayout::tableLines(tile, scale));
    }

    void rebuild()
    {
        // Records the key for the width used below, so later resizes are compared with what is
        // really on screen.
        m_key = key();
        const double w = width();
        const double scale = AppTypography::textScaleFactor();
        auto *content = new QWidget;
        auto *column = kitColumnLayout(content, 12);

        // Header: icon tile, title and subtitle, status, totals, greyed chevron.
        auto *titleBlock = new QHBoxLayout;
        titleBlock->setSpacing(12);
        titleBlock->addWidget(new OrderHistoryIconTile(LineIcon::receipt, 40, 20, 10));
        auto *titles = new QVBoxLayout;
        titles->setSpacing(6);
        titles->addWidget(orderHistoryLine(140, 16));
        titles->addWidget(orderHistoryLine(220, 12));
        titleBlock->addLayout(titles, 1);
        auto *status = orderHistoryLine(88, 22);
        auto *totals = new QVBoxLayout;
        totals->setSpacing(6);
        totals->addWidget(orderHistoryLine(64, 10, Qt::AlignRight));
        totals->addWidget(orderHistoryLine(96, 16, Qt::AlignRight));
        auto *chevron = new LineIconView(LineIcon::chevronRight, QColor::fromRgba(AppColors::borderLight), 20);
        // Status, totals and chevron are created before the choice, so each branch has to place
        // all three. The compact form keeps the chevron beside the titles and moves status and
        // totals to a second row.
        if (OrderHistoryCardLayout::compactHeader(w, scale)) {
            titleBlock->addWidget(chevron);
            column->addLayout(titleBlock);
            auto *second = new QHBoxLayout;
            second->addWidget(status);
            second->addStretch(1);
            second->addLayout(totals);
            column->addLayout(second);
        } else {
            titleBlock->addWidget(status);
            titleBlock->addLayout(totals);
            titleBlock->addWidget(chevron);
            column->addLayout(titleBlock);
        }

        auto *address = new QHBoxLayout;
        address->addWidget(new LineIconView(LineIcon::locationPin, QColor::fromRgba(AppColors::textMuted), 16));
        address->addWidget(orderHistoryLine(260, 12), 1);
        column->addLayout(address);

        auto *insights = new QHBoxLayout;
        insights->setSpacing(8);
        insights->addWidget(new LineIconView(LineIcon::search, QColor::fromRgba(AppColors::textMuted), 16));
        insights->addWidget(orderHistoryCaption(QStringLiteral("Customer analysis")));
        for (int i = 0; i < 3; ++i)
            insights->addWidget(orderHistoryLine(72, 22));
        insights->addStretch(1);
        column->addLayout(insights);

        const int perRow = OrderHistoryCardLayout::tilesPerRow(w);
        const double tile = OrderHistoryCardLayout::tileWidth(w - 2 * OrderHistoryCardLayout::surfaceMargin, perRow);
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(OrderHistoryCardLayout::tileGap);
        grid->setVerticalSpacing(OrderHistoryCardLayout::tileGap);
        // Fills the grid row by row: with two tiles per row, the third brand (i = 2) lands in row
        // 1, column 0. The first brand shows three item rows, later ones two.
        for (int i = 0; i < m_brands; ++i)
            grid->addWidget(orderHistoryBrandPlaceholder(i == 0 ? 3 : 2, tile), i / perRow, i % perRow);
        // Columns without a tile get a stretch as well, so a single brand in a three-column card
        // keeps about a third of the width instead of spreading over all of it.
        for (int c = 0; c < perRow; ++c)
            grid->setColumnStretch(c, 1);
        column->addLayout(grid);
        column->addWidget(kitDivider());

        auto *bill = new QHBoxLayout;
        bill->setSpacing(18);
        for (const QString &text : {QStringLiteral("Subtotal"), QStringLiteral("Delivery"), QStringLiteral("Discount")}) {
            bill->addWidget(orderHistoryCaption(text));
            bill->addWidget(orderHistoryLine(64, 12));
        }
        bill->addStretch(1);
        column->addLayout(bill);
        // Swapped in only when complete; this call deletes the previous content and gives the new
        // one its parent.
        setChild(content);
    }

    int m_brands;
    QString m_key;
};

} // namespace

void OrderHistoryBrandFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (head) {
        QPainterPath clip;
        clip.addRoundedRect(frame, 12, 12);
        p.setClipPath(clip);
        // QRect::bottom() is one less than top plus height, so the added 1 makes the tint cover
        // the head's last pixel row. The clip rounds the tint's upper corners to match the frame.
        p.fillRect(QRectF(0, 0, width(), head->geometry().bottom() + 1), AppColors::over(AppColors::accent(), 0.06));
        // Clipping ends before the outline is drawn, since the clip path runs along the middle of
        // that line and would cut away its outer half.
        p.setClipping(false);
    }
    p.setPen(QPen(AppColors::of(AppColors::borderLight), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 12, 12);
}

OrderHistoryLoading::OrderHistoryLoading(QWidget *parent, int layoutWidth)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("order-history-loading"));
    auto *cards = new QWidget;
    auto *column = kitColumnLayout(cards, 12);
    // Both cards are built for layoutWidth at once, the first with two brands and the second with
    // one, and each then follows its own width.
    column->addWidget(new OrderHistoryOrderPlaceholder(2, layoutWidth));
    column->addWidget(new OrderHistoryOrderPlaceholder(1, layoutWidth));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LiveRegion(label, cards, this));
}

OrderHistoryCountLoading::OrderHistoryCountLoading(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("order-history-count-loading"));
    // A radius of 11.5 is half the height of 23, which gives the block fully round ends.
    auto *block = new AppSkeleton(68, 23, AppSkeleton::Shape::rectangle, 11.5);
    block->setFixedSize(68, 23);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LiveRegion(label, block, this));
    // Keeps a surrounding layout from stretching the widget beyond the fixed block.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
