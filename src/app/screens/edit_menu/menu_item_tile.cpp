/*
 * Lays out, measures and paints the rows of the menu list, and supplies its small widgets. The
 * menutile functions turn a row rectangle and a TileState into part rectangles, which both the
 * painting and partAt read, so a part is drawn where it is hit. The delegate builds that state
 * from the screen model, estimates and remembers row heights, and paints headings and items.
 * Pictures come from MenuImageLoader, which answers at once with what it has and signals when a
 * fetch has ended. tileHeight and tileAreas share their measures and must be changed together.
 */
#include "screens/edit_menu/menu_item_tile.h"

#include "screen_models/edit_menu/edit_menu_screen_model.h"
#include "screen_models/edit_menu/menu_list_model.h"
#include "services/image_cache.h"
#include "services/menu_cache/menu_image_cache.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/image_url_utils.h"
#include "widgets/line_icons.h"
#include "widgets/signed_cached_image.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QUrl>

#include <cmath>

namespace {

constexpr int kTilePad = 14;
constexpr int kTileAction = 44;
constexpr int kTileActionGap = 4;
const QColor kTileAmber = AppColors::of(EditMenuTones::amber);
const QColor kTileRed = AppColors::of(AppColors::danger);
const QColor kTileGrey = AppColors::of(AppColors::textSubtle);
const QColor kTileLightGrey = AppColors::of(AppColors::borderStrong);

QFont tileFont(const QFont &base, double points, int weight, double scale)
{
    QFont font = base;
    font.setPointSizeF(points * scale);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Draws `text` wrapped in `width` on at most `maxLines` lines, the last cut with an ellipsis;
// answers the height used.
int tileClampedText(QPainter *painter, const QPoint &topLeft, int width, const QString &text, const QFont &font,
                    int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(line);
        // One line beyond the limit is laid out on purpose, as the sign that the text was cut.
        // With maxLines 2, a long text stops at three lines: two are shown, and the third only
        // makes the second end in an ellipsis.
        if (lines.size() > maxLines)
            break;
    }
    layout.endLayout();
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const int shown = std::min<int>(int(lines.size()), maxLines);
    int y = 0;
    for (int i = 0; i < shown; ++i) {
        const QTextLine &line = lines.at(i);
        if (i == maxLines - 1 && lines.size() > maxLines) {
            // Takes everything from the start of this line to the end of the text, not just the
            // wrapped line, so the elided text fills the width. simplified() turns line breaks
            // into spaces, as this is drawn as a single line.
            const QString rest = text.mid(line.textStart()).simplified();
            painter->drawText(QRect(topLeft.x(), topLeft.y() + y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(rest, Qt::ElideRight, width));
        } else {
            // draw() adds the line's own position to the given point; taking y() off leaves the
            // vertical step to `y` alone, which grows by the font height in both branches.
            line.draw(painter, QPointF(topLeft.x(), topLeft.y() + y - line.y()));
        }
        y += metrics.height();
    }
    return y;
}

void tileSpinner(QPainter *painter, const QRect &box, const QColor &color)
{
    const QRectF ring = QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16));
    painter->setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counted counter-clockwise from three o'clock. The arc
    // starts at the top and runs 270 degrees clockwise to nine o'clock, leaving the upper left
    // quarter open.
    painter->drawArc(ring, 90 * 16, -270 * 16);
}

void tileStar(QPainter *painter, const QRectF &box, bool filled, const QColor &color)
{
    QPainterPath star;
    const QPointF c = box.center();
    const double outer = box.width() / 2.0;
    const double inner = outer * 0.45;
    // Ten corners, 36 degrees apart, alternate between the outer and the inner radius, starting
    // straight up because y grows downwards. A 22-pixel box gives radii of 11 and 4.95.
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF p(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        if (i == 0)
            star.moveTo(p);
        else
            star.lineTo(p);
    }
    star.closeSubpath();
    painter->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(filled ? QBrush(color) : Qt::NoBrush);
    painter->drawPath(star);
}

void tileMissingPicture(QPainter *painter, const QRect &box, int radius, bool compact)
{
    painter->setPen(QPen(kTileLightGrey, 1));
    painter->setBrush(QColor::fromRgba(AppColors::placeholderFill));
    // Half a pixel in on each side puts the one-pixel outline on whole pixels and keeps it inside
    // the box.
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const double edge = compact ? 15 : 18;
    const QRectF icon(box.center().x() - edge / 2, box.center().y() - edge / 2, edge, edge);
    painter->setPen(QPen(kTileGrey, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(icon, 2, 2);
    QPainterPath hills;
    hills.moveTo(icon.left() + 1, icon.bottom() - 2);
    hills.lineTo(icon.left() + edge * 0.4, icon.top() + edge * 0.5);
    hills.lineTo(icon.left() + edge * 0.62, icon.top() + edge * 0.72);
    hills.lineTo(icon.left() + edge * 0.78, icon.top() + edge * 0.58);
    hills.lineTo(icon.right() - 1, icon.bottom() - 2);
    painter->drawPath(hills);
    painter->drawEllipse(QPointF(icon.left() + edge * 0.7, icon.top() + edge * 0.3), 1.4, 1.4);
}

} // namespace

namespace menutile {

QPainterPath clochePath()
{
    // Coordinates are on a 24 × 24 grid, so the painter must be scaled first, as paintCloche does.
    // Each moveTo begins a new piece; without them stray lines would join the knob, the stem and
    // the dome.
    QPainterPath path;
    path.addEllipse(QPointF(12, 4.5), 1.2, 1.2);
    path.moveTo(12, 5.7);
    path.lineTo(12, 7);
    path.moveTo(4, 17);
    path.cubicTo(4, 11.5, 7.5, 7, 12, 7);
    path.cubicTo(16.5, 7, 20, 11.5, 20, 17);
    path.addRoundedRect(QRectF(2, 17, 20, 3), 1, 1);
    return path;
}

void paintCloche(QPainter &painter, const QRectF &box, bool available, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Cuts a diagonal band out of the drawing so that the slash stands clear of it. The band is
    // about 4.2 units wide with the slash along its middle; a pen of 1.8 leaves about 1.2 units
    // bare on either side.
    if (!available) {
        QPainterPath keep;
        keep.addRect(0, 0, 24, 24);
        QPainterPath band;
        band.moveTo(1.5, 19.5);
        band.lineTo(19.5, 1.5);
        band.lineTo(22.5, 4.5);
        band.lineTo(4.5, 22.5);
        band.closeSubpath();
        painter.setClipPath(keep.subtracted(band));
    }
    painter.drawPath(clochePath());
    // The clip has to go before the slash is drawn, since the slash lies inside the very band that
    // was cut out.
    painter.setClipping(false);
    if (!available)
        painter.drawLine(QPointF(3, 21), QPointF(21, 3));
    painter.restore();
}

bool isWide(int width, double textScale)
{
    // Enlarged text needs the room itself, so a row 1000 wide at text scale 1.4 still gets the
    // stacked layout.
    return width >= 760 && textScale <= 1.3;
}

int tileHeight(bool wide, bool compact, int nameLines, int descriptionLines, bool lastInGroup, double textScale)
{
    const int gap = lastInGroup ? 0 : (compact ? 8 : 10);
    const int nameLine = int(std::ceil(20 * textScale));
    const int descLine = int(std::ceil(17 * textScale));
    const int priceLine = int(std::ceil(26 * textScale));
    // At scale 1, one name line and two description lines give 20 + 4 + 34 + 6 + 26 = 90. A wide
    // tile that is neither compact nor last is then 28 + 90 + 10 = 128 high. An empty name still
    // counts as one line, while an empty description takes no room, not even its 4-pixel gap.
    const int details = nameLine * std::clamp(nameLines, 1, 2)
        + (descriptionLines > 0 ? 4 + std::min(descriptionLines, wide ? 2 : 4) * descLine : 0) + 6 + priceLine;
    // 74 here and 58 below are the picture's edge in tileAreas, so a tile with little text is
    // still tall enough for its picture. The narrow height adds the button row under the details.
    if (wide)
        return 2 * kTilePad + std::max(74, details) + gap;
    return 2 * kTilePad + std::max(58, details) + 9 + kTileAction + gap;
}

TileAreas tileAreas(const QRect &row, bool wide, bool compact, const TileState &state, bool lastInGroup)
{
    TileAreas areas;
    areas.wide = wide;
    const int gap = lastInGroup ? 0 : (compact ? 8 : 10);
    // The space between tiles is part of the row but not of the card, so partAt answers none for a
    // point in it. The last tile of a group has no such space.
    areas.card = row.adjusted(0, 0, 0, -gap);
    const QRect inner = areas.card.adjusted(kTilePad, kTilePad, -kTilePad, -kTilePad);
    // QRect::right() is the last pixel inside, so one is added to get the edge just past it; the
    // same holds for bottom() below.
    int right = inner.right() + 1;
    int leadingBottom = inner.bottom();
    if (!state.selectionMode) {
        const int count = state.showFeaturedToggle ? 4 : 3;
        // Four buttons take 4 × 44 + 3 × 4 = 188 pixels, three take 140. The block is set against
        // the right edge, so hiding the star moves only the availability button.
        const int width = count * kTileAction + (count - 1) * kTileActionGap;
        const int top = wide ? inner.center().y() - kTileAction / 2 : inner.bottom() + 1 - kTileAction;
        int x = inner.right() + 1 - width;
        // Each call hands out the next box from left to right, so the order of the calls is the
        // order on screen.
        const auto next = [&] {
            const QRect box(x, top, kTileAction, kTileAction);
            x += kTileAction + kTileActionGap;
            return box;
        };
        areas.availability = next();
        if (state.showFeaturedToggle)
            areas.featured = next();
        areas.handle = next();
        areas.edit = next();
        // On a wide tile the buttons take width from the details, with 16 pixels between. On a
        // narrow one they take height: `top - 10` is the last row the details may use, which
        // leaves 9 free rows, matching the 9 that tileHeight adds.
        if (wide)
            right = inner.right() + 1 - width - 16;
        else
            leadingBottom = top - 10;
    }
    int x = inner.left();
    const int edge = wide ? 74 : 58;
    const int leadTop = inner.top();
    // Wide tiles centre the box and the picture in the height; an inner height of 100 puts a
    // 74-pixel picture 13 down. Narrow tiles keep both at the top.
    const auto vertical = [&](int height) {
        return wide ? inner.top() + (leadingBottom - inner.top() + 1 - height) / 2 : leadTop;
    };
    if (state.selectionMode) {
        areas.check = QRect(x, vertical(24), 24, 24);
        x += 24 + 12;
    }
    areas.image = QRect(x, vertical(edge), edge, edge);
    x += edge + 14;
    // A row too thin for its parts gets details of width 0 rather than a negative one. In
    // selection mode, the details reach to the right edge and the bottom, as no buttons are laid
    // out.
    areas.details = QRect(x, inner.top(), std::max(0, right - x), leadingBottom - inner.top() + 1);
    return areas;
}

TilePart partAt(const TileAreas &areas, const TileState &state, const QPoint &point)
{
    if (!areas.card.contains(point))
        return TilePart::none;
    // Ten pixels more on each side make the 24-pixel box a 44-pixel target, the size of the
    // buttons. The button areas are unset in this mode, so the rest of the card answers as the
    // card.
    if (state.selectionMode)
        return areas.check.adjusted(-10, -10, 10, 10).contains(point) ? TilePart::check : TilePart::card;
    if (areas.availability.contains(point))
        return TilePart::availability;
    if (state.showFeaturedToggle && areas.featured.contains(point))
        return TilePart::featured;
    if (areas.handle.contains(point))
        return TilePart::handle;
    if (areas.edit.contains(point))
        return TilePart::edit;
    // The gaps between the buttons end up here too and count as the card.
    return TilePart::card;
}

QString availabilityTooltip(const MenuItemAdmin &item, const TileState &state)
{
    if (state.savingAvailability)
        return QStringLiteral("Saving availability");
    return item.isActive ? QStringLiteral("Mark unavailable") : QStringLiteral("Mark available");
}

QString featuredTooltip(const MenuItemAdmin &item)
{
    return item.isFeatured ? QStringLiteral("Remove from featured") : QStringLiteral("Feature on customer home");
}

QString handleLabel(const TileState &state)
{
    // A running save is named first, whether or not the view could be reordered.
    if (state.savingOrder)
        return QStringLiteral("Saving item order");
    return state.canReorder ? QStringLiteral("Drag to change item order")
                            : QStringLiteral("Reordering unavailable for this view");
}

bool availabilityEnabled(const TileState &state)
{
    // Either save locks both toggles, since featuredEnabled builds on this answer.
    return !state.savingAvailability && !state.savingFeatured;
}

bool featuredEnabled(const MenuItemAdmin &item, const TileState &state)
{
    // An unavailable item cannot be newly featured, but one that is already featured can still be
    // taken off.
    return availabilityEnabled(state) && (item.isActive || item.isFeatured);
}

} // namespace menutile

// ---------------------------------------------------------------- availability icon

ItemAvailabilityIcon::ItemAvailabilityIcon(bool available, const QColor &color, int size, QWidget *parent)
    : QWidget(parent), m_available(available), m_color(color)
{
    setFixedSize(size, size);
}

void ItemAvailabilityIcon::setAvailable(bool available)
{
    // An unchanged value asks for no repaint, so the setter may be called on each refresh.
    if (available == m_available)
        return;
    m_available = available;
    update();
}

void ItemAvailabilityIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ItemAvailabilityIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    menutile::paintCloche(painter, QRectF(rect()), m_available, m_color);
}

// ---------------------------------------------------------------- filter chip

FilterChip::FilterChip(const QString &label, bool compact, bool phone, QWidget *parent)
    : QAbstractButton(parent), m_compact(compact), m_phone(phone)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    // The keyboard can reach the chip, but a click does not move the focus to it, so the dotted
    // ring in paintEvent is not brought up by clicking.
    setFocusPolicy(Qt::TabFocus);
}

void FilterChip::setSelectedChip(bool selected)
{
    if (selected == m_selected)
        return;
    // The look follows this field, not the checked state that QAbstractButton keeps.
    m_selected = selected;
    update();
}

void FilterChip::setWarning(bool warning)
{
    if (warning == m_warning)
        return;
    m_warning = warning;
    update();
}

QFont FilterChip::chipFont() const
{
    return AppTypography::font(m_compact ? 11.5 : 12, 800, this);
}

QMargins FilterChip::padding() const
{
    // The phone padding wins over the compact one, which then only affects the font size.
    if (m_phone)
        return {12, 10, 12, 10};
    return m_compact ? QMargins(10, 6, 10, 6) : QMargins(12, 8, 12, 8);
}

QSize FilterChip::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    const QMargins pad = padding();
    // The extra 2 leaves a pixel for the border on each side: a label 50 wide on a phone gives 50
    // + 24 + 2 = 76.
    return {metrics.horizontalAdvance(text()) + pad.left() + pad.right() + 2,
            metrics.height() + pad.top() + pad.bottom() + 2};
}

void FilterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor primary = AppColors::brandYellow();
    if (m_selected) {
        QColor border = primary;
        border.setAlphaF(0.6);
        painter.setPen(QPen(border, 1));
        painter.setBrush(primary);
    } else {
        painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        painter.setBrush(QColor::fromRgba(AppColors::placeholderFill));
    }
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(chipFont());
    // A warning keeps its red text whether or not the chip is selected.
    painter.setPen(m_warning ? kTileRed
                             : QColor::fromRgba(m_selected ? AppColors::textDark : AppColors::textMuted));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(AppColors::textDark), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The ring is 2 pixels in on each side, so its radius shrinks by 2 as well and its ends
        // stay round.
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), box.height() / 2 - 2, box.height() / 2 - 2);
    }
}

// ---------------------------------------------------------------- images

MenuImageLoader::MenuImageLoader(QObject *parent)
    : QObject(parent), m_images(24 * 1024) // KiB
{
}

// Does not wait: `image` is written only when the answer is loaded. A failed picture is not
// fetched again while its key stays in m_failed, and a picture already on its way is not fetched
// twice, however often the row is painted.
MenuImageLoader::State MenuImageLoader::request(const QString &url, const QString &versionToken, int edge, QImage *image)
{
    const QString link = url.trimmed();
    if (link.isEmpty())
        return State::failed;
    const QString key = SignedCachedImage::cacheKeyFor(link, versionToken);
    // The size belongs to the memory key because the decoded picture is made for it; a 74-pixel
    // tile at ratio 2 ends in "@148". The file cache is asked without the size, so one file serves
    // all of them.
    const QString memory = key + QStringLiteral("@%1").arg(edge);
    if (const QImage *known = m_images.object(memory)) {
        *image = *known;
        return State::loaded;
    }
    if (m_failed.contains(memory))
        return State::failed;
    if (m_pending.contains(memory))
        return State::loading;
    // Must come before the coroutine starts. If that ran to its end without waiting, it would
    // remove the mark first, and a mark set afterwards would leave the picture loading for good.
    m_pending.insert(memory);
    QPointer<MenuImageLoader> self(this);
    // Captures nothing on purpose: parameters are copied into the coroutine's frame, while
    // captures would live in `run`, which is gone once request returns and the fetch is still
    // waiting.
    auto run = [](QPointer<MenuImageLoader> self, QString key, QString memory, QString requestUrl, QString url,
                  QSize size) -> QCoro::Task<void> {
        QImage decoded;
        try {
            QCoro::Task<QString> fetch = menuImageCache().file(key, QUrl(requestUrl));
            const QString path = co_await std::move(fetch);
            QCoro::Task<QImage> decoding = ImageCache::decode(path, size);
            decoded = co_await std::move(decoding);
        } catch (...) {
            // A failed download and a failed decode both become a null picture, so the code below
            // clears the pending mark in either case.
            decoded = QImage();
        }
        // The loader may have been destroyed during the wait, which leaves the QPointer null.
        if (!self)
            co_return;
        self->m_pending.remove(memory);
        // The cache owns the new copy and counts its cost in KiB, to match its limit of 24 * 1024.
        // A 148 × 148 picture at 4 bytes per pixel costs 85. The minimum of 1 keeps a tiny picture
        // from counting as free. When full, the cache drops the least recently used pictures,
        // which are then requested anew.
        if (decoded.isNull())
            self->m_failed.insert(memory);
        else
            self->m_images.insert(memory, new QImage(decoded), std::max<qsizetype>(1, decoded.sizeInBytes() / 1024));
        // Carries the address as the caller gave it, not the trimmed or versioned one, so a
        // listener can compare it with the item's own.
        Q_EMIT self->imageReady(url);
    };
    runDetached(run(self, key, memory, withImageVersionToken(link, versionToken), url, QSize(edge, edge)),
                "menu list: image");
    return State::loading;
}

// ---------------------------------------------------------------- the row delegate

MenuItemTile::MenuItemTile(MenuListModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_images(new MenuImageLoader(this))
{
}

menutile::TileState MenuItemTile::stateFor(int row) const
{
    menutile::TileState state;
    const MenuItemAdmin *item = m_model->itemAt(row);
    const EditMenuScreenModel *screen = m_model->screen();
    // A heading, a gap or a model without a screen gets the default state.
    if (!item || !screen)
        return state;
    const menulist::MenuRow &entry = m_model->rowAt(row);
    state.duplicateName = screen->duplicateKeys().contains(menulist::duplicateNameKey(*item));
    // Whether reordering is possible depends on the size of the row's whole group, not on the item
    // alone.
    state.canReorder = screen->canReorderGroup(int(screen->rows().groups.value(entry.group).items.size()));
    state.savingOrder = screen->isSavingOrderFor(*item);
    state.selectionMode = screen->selectionMode();
    state.selected = screen->selectedItemIds().contains(item->id);
    state.savingAvailability = screen->isSavingAvailability(item->id);
    state.savingFeatured = screen->isSavingFeatured(item->id);
    state.showFeaturedToggle = screen->featuresItems();
    state.inputEnabled = screen->previewItems().isEmpty();
    return state;
}

QSize MenuItemTile::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    // Without a width in the option, the viewport's is used, or 800 when the parent is not a view.
    const int width = option.rect.width() > 0 ? option.rect.width() : (view ? view->viewport()->width() : 800);
    const menulist::MenuRow &row = m_model->rowAt(index.row());
    switch (row.kind) {
    case menulist::MenuRow::Kind::categoryHeader:
        return {width, int(std::ceil(40 * m_textScale))};
    case menulist::MenuRow::Kind::subcategoryHeading:
        return {width, int(std::ceil(34 * m_textScale))};
    case menulist::MenuRow::Kind::gap:
        return {width, m_compact ? 14 : 18};
    case menulist::MenuRow::Kind::item:
        break;
    }
    const MenuItemAdmin *item = m_model->itemAt(index.row());
    // Stored heights hold for one width and one text scale, so a change of either throws them all
    // away.
    if (width != m_heightWidth || m_textScale != m_heightScale) {
        m_heights.clear();
        m_heightWidth = width;
        m_heightScale = m_textScale;
    }
    // An entry counts only while the name, the description and the place at the end of the group
    // are those it was measured with, so an edited item is measured again.
    const auto known = m_heights.constFind(item->id);
    if (known != m_heights.constEnd() && known->name == item->name && known->description == item->description
        && known->last == row.last)
        return {width, known->height};
    const bool wide = isWideAt(width);
    // Lines by text width (with room for word wrap), not by laying the text out.
    menutile::TileState state;
    // The star matters because its button narrows the text of a wide tile. Selection mode stays
    // off here, so entering it does not change the row heights.
    state.showFeaturedToggle = m_model->screen() && m_model->screen()->featuresItems();
    // Only the width is read, and the 400 has no effect on it. A wide row of 1000 with the star
    // has its details from 102 to 782, so 680. The minimum of 40 keeps the division below from
    // reaching zero or less.
    const int textWidth = std::max(40, menutile::tileAreas(QRect(0, 0, width, 400), wide, m_compact, state, row.last).details.width());
    const auto lines = [textWidth](const QFont &font, const QString &text) {
        // The tenth added stands for the space lost at line ends: text 700 wide in 680 gives 1.13,
        // so two lines. Text that only just fits may be given a line too many.
        return text.isEmpty() ? 0 : int(std::ceil(QFontMetrics(font).horizontalAdvance(text) * 1.1 / textWidth));
    };
    const int nameLines = lines(tileFont(option.font, wide ? 15 * 0.75 : 14 * 0.75, 800, m_textScale), item->name);
    const int descriptionLines = lines(tileFont(option.font, 9.5, 400, m_textScale), item->description.trimmed());
    const int height = menutile::tileHeight(wide, m_compact, nameLines, descriptionLines, row.last, m_textScale);
    m_heights.insert(item->id, {item->name, item->description, row.last, height});
    return {width, height};
}

void MenuItemTile::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const menulist::MenuRow &row = m_model->rowAt(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QFont &base = option.font;
    if (row.kind == menulist::MenuRow::Kind::categoryHeader || row.kind == menulist::MenuRow::Kind::subcategoryHeading) {
        const bool header = row.kind == menulist::MenuRow::Kind::categoryHeader;
        int x = r.x() + 2;
        if (header) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(AppColors::brandYellow());
            painter->drawRoundedRect(QRectF(x, r.center().y() - 9, 4, 18), 2, 2);
            x += 12;
        }
        const QFont small = tileFont(base, 9, 700, m_textScale);
        const QString count = QStringLiteral("%1 item%2").arg(row.count).arg(row.count == 1 ? "" : "s");
        const int pillWidth = QFontMetrics(small).horizontalAdvance(count) + 18;
        const QFont title = tileFont(base, header ? 12.5 : 10.5, header ? 900 : 800, m_textScale);
        const QFontMetrics titleMetrics(title);
        // The title gives way to the count pill. Of the 40 kept free, a category header uses 14
        // before the title and 10 after it, so even a cut title leaves the pill 16 pixels from the
        // right edge.
        const QString shown = titleMetrics.elidedText(row.title, Qt::ElideRight, r.width() - pillWidth - 40);
        painter->setFont(title);
        painter->setPen(QColor::fromRgba(header ? AppColors::textDark : AppColors::textSecondary));
        painter->drawText(QRect(x, r.y(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        const QRect pill(x + titleMetrics.horizontalAdvance(shown) + 10, r.center().y() - 11, pillWidth, 22);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(AppColors::placeholderFill));
        painter->drawRoundedRect(pill, 11, 11);
        painter->setFont(small);
        painter->setPen(QColor::fromRgba(AppColors::textMuted));
        painter->drawText(pill, Qt::AlignCenter, count);
    } else if (row.kind == menulist::MenuRow::Kind::item) {
        QRect rect = r;
        // Fades the row being dragged; the restore below ends this. A gap row matches neither
        // branch and paints nothing.
        if (index.row() == m_draggingRow)
            painter->setOpacity(0.35);
        paintItem(painter, rect, *m_model->itemAt(index.row()), stateFor(index.row()), row.last, base);
    }
    painter->restore();
}

void MenuItemTile::paintItem(QPainter *painter, const QRect &rect, const MenuItemAdmin &item,
                             const menutile::TileState &state, bool last, const QFont &base) const
{
    const bool wide = isWideAt(rect.width());
    const menutile::TileAreas areas = menutile::tileAreas(rect, wide, m_compact, state, last);
    const QColor accent = AppColors::brandYellow();
    // Soft shadow, then the card.
    const QRectF card = QRectF(areas.card).adjusted(1, 1, -1, -2);
    painter->setPen(Qt::NoPen);
    // The card is drawn over these two copies, so only their lower rims show. Its bottom was drawn
    // in by 2 to keep the lower copy inside the card's area.
    for (int i = 1; i <= 2; ++i) {
        painter->setBrush(AppColors::of(EditMenuTones::tileShadow));
        painter->drawRoundedRect(card.translated(0, i), 18, 18);
    }
    painter->setBrush(state.selected ? AppColors::over(accent, 0.09) : QColor(Qt::white));
    QColor border = state.selected ? accent : QColor::fromRgba(AppColors::borderLight);
    if (state.selected)
        border.setAlphaF(0.4);
    painter->setPen(QPen(border, 1));
    painter->drawRoundedRect(card, 18, 18);

    if (state.selectionMode) {
        const QRectF box = QRectF(areas.check).adjusted(2, 2, -2, -2);
        painter->setPen(QPen(state.selected ? accent : kTileGrey, 1.6));
        painter->setBrush(state.selected ? accent : QColor(Qt::white));
        painter->drawRoundedRect(box, 5, 5);
        if (state.selected) {
            painter->setPen(QPen(QColor::fromRgba(AppColors::textDark), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(box.left() + 4.5, box.center().y());
            tick.lineTo(box.center().x() - 1, box.bottom() - 5);
            tick.lineTo(box.right() - 4, box.top() + 5);
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
    }

    // The picture.
    const bool compactImage = !wide;
    const int radius = compactImage ? 10 : 12;
    QImage picture;
    // Pictures are asked for in device pixels to stay sharp: 74 at a ratio of 1.5 requests 111.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const MenuImageLoader::State phase
        = m_images->request(item.imageUrl, item.imageVersionToken(), int(std::ceil(areas.image.width() * ratio)), &picture);
    if (phase == MenuImageLoader::State::loaded) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(areas.image), radius, radius);
        // Saved so that the rounded clip ends with the picture and does not cut the text and
        // buttons that follow.
        painter->save();
        painter->setClipPath(clip);
        // The whole picture is shown, not cropped: 200 × 100 in a 74-pixel box becomes 74 × 37,
        // centred.
        const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(areas.image.size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF(areas.image.center().x() + 0.5 - fitted.width() / 2,
                                    areas.image.center().y() + 0.5 - fitted.height() / 2),
                            fitted);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, picture);
        painter->restore();
    } else if (phase == MenuImageLoader::State::loading) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::of(AppColors::borderLight));
        painter->drawRoundedRect(QRectF(areas.image), radius, radius);
    } else {
        tileMissingPicture(painter, areas.image, radius, compactImage);
    }

    // Details.
    const QRect details = areas.details;
    int y = details.y();
    const QFont name = tileFont(base, wide ? 15 * 0.75 : 14 * 0.75, 800, m_textScale);
    painter->setPen(state.duplicateName ? kTileRed : QColor::fromRgba(AppColors::textDark));
    // The helper answers the height it really used, so a one-line name pulls the description and
    // the price up.
    y += tileClampedText(painter, QPoint(details.x(), y), details.width(), item.name, name, 2);
    const QString description = item.description.trimmed();
    if (!description.isEmpty()) {
        y += 4;
        painter->setPen(QColor::fromRgba(AppColors::textMuted));
        y += tileClampedText(painter, QPoint(details.x(), y), details.width(), description,
                             tileFont(base, 9.5, 400, m_textScale), wide ? 2 : 4);
    }
    y += 6;
    const QFont priceFont = tileFont(base, 11, 900, m_textScale);
    const QFontMetrics priceMetrics(priceFont);
    const QString price = QStringLiteral("PKR ") + QString::number(menulist::shownPrice(item));
    int x = details.x();
    const int lineHeight = std::max(priceMetrics.height(), int(22 * m_textScale));
    painter->setFont(priceFont);
    painter->setPen(QColor::fromRgba(AppColors::textDark));
    painter->drawText(QRect(x, y, details.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, price);
    x += priceMetrics.horizontalAdvance(price) + 8;
    // The struck-out price and the discount pill appear only when the discount alters what is
    // charged.
    if (menulist::discountChangesPrice(item)) {
        QFont mrpFont = tileFont(base, 9.5, 500, m_textScale);
        mrpFont.setStrikeOut(true);
        const QString mrp = QStringLiteral("MRP PKR ") + QString::number(item.price);
        const int mrpWidth = QFontMetrics(mrpFont).horizontalAdvance(mrp);
        // Starts a new line when the old price would pass the right edge; the pill then follows on
        // that line, or wraps again by the same rule.
        if (x + mrpWidth > details.right()) {
            x = details.x();
            y += lineHeight + 6;
        }
        painter->setFont(mrpFont);
        painter->setPen(kTileGrey);
        painter->drawText(QRect(x, y, mrpWidth + 2, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, mrp);
        x += mrpWidth + 8;
        const QFont pillFont = tileFont(base, 9, 700, m_textScale);
        const QFontMetrics pillMetrics(pillFont);
        const QString discount = QStringLiteral("Discount %1%").arg(item.discountPercent);
        // The text has 8 pixels on each side, and the eliding below allows for 6, so a label is
        // cut only when the cap of 260 applies.
        const int pillWidth = std::min(260, pillMetrics.horizontalAdvance(discount) + 16);
        if (x + pillWidth > details.right() + 1) {
            x = details.x();
            y += lineHeight + 6;
        }
        const QRectF pill(x, y + (lineHeight - pillMetrics.height() - 6) / 2.0, pillWidth, pillMetrics.height() + 6);
        painter->setPen(QPen(AppColors::of(EditMenuTones::discountBorder), 1));
        painter->setBrush(AppColors::of(EditMenuTones::discountFill));
        painter->drawRoundedRect(pill, 8, 8);
        painter->setFont(pillFont);
        painter->setPen(AppColors::of(EditMenuTones::discountInk));
        painter->drawText(pill, Qt::AlignCenter, pillMetrics.elidedText(discount, Qt::ElideRight, pillWidth - 12));
    }

    // tileAreas lays out no buttons in this mode, so the rectangles used below would be empty.
    if (state.selectionMode)
        return;
    // The line lies within the 9 free rows above the buttons; the half pixel keeps it on one row
    // of pixels.
    if (!wide) {
        painter->setPen(QPen(QColor::fromRgba(AppColors::divider), 1));
        painter->drawLine(QPointF(areas.card.left() + kTilePad, areas.availability.top() - 5.5),
                          QPointF(areas.card.right() - kTilePad, areas.availability.top() - 5.5));
    }
    const bool availabilityOn = menutile::availabilityEnabled(state);
    // A save dims both toggles, the spinner included, because neither can be pressed meanwhile.
    painter->setOpacity(availabilityOn ? 1.0 : 0.45);
    if (state.savingAvailability)
        tileSpinner(painter, areas.availability, accent.darker(130));
    else
        menutile::paintCloche(*painter, QRectF(areas.availability.center() - QPointF(12, 12), QSizeF(24, 24)),
                              item.isActive, item.isActive ? accent.darker(125) : kTileGrey);
    if (state.showFeaturedToggle) {
        painter->setOpacity(menutile::featuredEnabled(item, state) ? 1.0 : 0.45);
        if (state.savingFeatured)
            tileSpinner(painter, areas.featured, kTileAmber);
        else
            tileStar(painter, QRectF(areas.featured.center() - QPointF(11, 11), QSizeF(22, 22)), item.isFeatured,
                     item.isFeatured ? kTileAmber : (item.isActive ? kTileGrey : kTileLightGrey));
    }
    // Back to full, or the handle and the arrow would take on the dimming of the toggles.
    painter->setOpacity(1.0);
    // The pad is drawn 32 wide, but the whole 44-pixel box answers as the handle.
    const QRectF handle(areas.handle.center() - QPointF(16, 16), QSizeF(32, 32));
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(AppColors::placeholderFill));
    painter->drawRoundedRect(handle, 9, 9);
    if (state.savingOrder) {
        tileSpinner(painter, areas.handle, QColor::fromRgba(AppColors::textMuted));
    } else {
        // Six dots, at 3 pixels left and right of the centre and at 5 above, on and 5 below it;
        // the paler grey shows that dragging is unavailable.
        painter->setBrush(state.canReorder ? kTileGrey : kTileLightGrey);
        for (int column = 0; column < 2; ++column) {
            for (int line = 0; line < 3; ++line)
                painter->drawEllipse(QPointF(handle.center().x() - 3 + 6 * column, handle.center().y() - 5 + 5 * line), 1.6, 1.6);
        }
    }
    LineIcons::paint(*painter, LineIcon::chevronRight, QRectF(areas.edit.center() - QPointF(10, 10), QSizeF(20, 20)),
                     QColor::fromRgba(AppColors::textMuted));
}
