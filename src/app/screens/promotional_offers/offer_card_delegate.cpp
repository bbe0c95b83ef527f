/*
 * Draws promotional offers as painted cards in a one or two column grid and turns mouse positions
 * back into actions on them. OfferListModel holds the offers and signals a reset, on which
 * OfferGridView drops its paint records, asks for a new height and repaints. For a card it paints,
 * the view fetches a state through stateFor, passes it to OfferCardDelegate::paint and notes it in
 * m_shown, which refreshCards later compares with fresh states. Painting and hit testing take the
 * control rectangles from the same two functions, toggleRect and actionRect, so a control is hit
 * where it is drawn.
 */
#include "screens/promotional_offers/offer_card_delegate.h"

#include "screen_models/promotional_offers/promotional_offers_model.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/line_icons.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The gap counts in heightForWidth, cardRect, rowAt and paintEvent alike; a different number in
// one of them would move clicks or repaints away from the cards.
constexpr double kOfferGap = 12;
constexpr QRgb kOfferRed = AppColors::danger;
constexpr QRgb kOfferGreen = AppColors::success;
constexpr QRgb kOfferBlue = AppColors::info;

// Inner margin of the header and the text blocks. toggleRect uses it too, while actionRect keeps a
// fixed 16 in both sizes.
double offerPadding(bool compact)
{
    return compact ? 14 : 16;
}

// A scheduled offer leaves the switch and takes the accent colour after it. Without a default
// branch, a compiler can warn when a new status has no case here.
QColor offerStatusColor(PromotionalOffersModel::Status status)
{
    switch (status) {
    case PromotionalOffersModel::Status::inactive: return QColor::fromRgba(kOfferRed);
    case PromotionalOffersModel::Status::effectiveNow: return QColor::fromRgba(kOfferGreen);
    case PromotionalOffersModel::Status::scheduled: break;
    }
    return AppColors::accent();
}

// The label is cut with an ellipsis to leave 8 px free on either side: an 80 px wide box has 64 px
// for text.
void offerOutlinedButton(QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &color)
{
    KitPanel::paintFace(p, box, 12, Qt::white, AppColors::of(AppColors::borderLight));
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width() - 16));
}

} // namespace

// ---- List model ---------------------------------------------------------------------------

void OfferListModel::setOffers(const QList<PromotionalOffer> &offers)
{
    // The page hands the list over on every change of its state; an unchanged list must not
    // cost a relayout and a repaint of the grid.
    if (offers == m_offers)
        return;
    // The list is swapped between begin and end, so listeners to modelReset, such as the grid,
    // read the new offers when they are told.
    beginResetModel();
    m_offers = offers;
    endResetModel();
}

// A valid parent asks for the children of a row; a flat list has none.
int OfferListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_offers.size());
}

// An index kept from a longer list can point past the end, so it gets an empty value instead of
// reaching at().
QVariant OfferListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_offers.size())
        return {};
    const PromotionalOffer &offer = m_offers.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return offer.name;
    if (role == Qt::UserRole)
        return offer.id;
    return {};
}

// ---- Status chip --------------------------------------------------------------------------

QSizeF OfferStatusChip::size(const QString &label, const QFont &font)
{
    // Leaves 10 px left and right of the text and 4 px above and below: a label 50 wide and 13
    // high gives a chip of 70 by 21.
    return {QFontMetricsF(font).horizontalAdvance(label) + 20, QFontMetricsF(font).height() + 8};
}

// The label is not shortened here, so the box should come from size() with the same label and
// font.
void OfferStatusChip::paint(QPainter &painter, const QRectF &box, const QString &label, const QColor &color,
                            const QFont &font)
{
    QColor fill = color;
    fill.setAlphaF(0.09f);
    QColor border = color;
    border.setAlphaF(0.22f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The half pixel inset keeps the 1 px border inside the box, and a radius of half the height
    // makes the ends round.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, label);
}

// ---- Card ---------------------------------------------------------------------------------

QRectF OfferCardDelegate::toggleRect(const QRectF &card, bool compact)
{
    // For a card 394 wide at the origin, the normal switch starts at x = 394 - 16 - 58 = 320 and y
    // = 20; the compact one starts at x = 326 and y = 18.
    const QSizeF size = compact ? QSizeF(54, 28) : QSizeF(58, 30);
    const double p = offerPadding(compact);
    return {card.right() - p - size.width(), card.top() + p + 4, size.width(), size.height()};
}

// Places the bottom controls from the card's edges. On a card 394 wide at the origin they start at
// y = 318 - 16 - 36 = 266: usage spans x 16 to 104, edit 112 to 192, remove 342 to 378. The
// campaign button shares its left edge with usage, so the two may not appear on one card. Other
// values give an empty rectangle, which contains no point.
QRectF OfferCardDelegate::actionRect(const QRectF &card, Hit action)
{
    const double p = 16;
    const double y = card.bottom() - p - 36;
    switch (action) {
    case Hit::usage: return {card.left() + p, y, 88, 36};
    case Hit::edit: return {card.left() + p + 96, y, 80, 36};
    case Hit::remove: return {card.right() - p - 36, y, 36, 36};
    case Hit::campaign: return {card.left() + p, y, std::min(260.0, card.width() - 2 * p), 36};
    default: break;
    }
    return {};
}

// A campaign's offer has one control only, and it is tested alone because its rectangle overlaps
// usage and edit. The result says where the point lies, not whether the control is enabled;
// mouseReleaseEvent decides that for the toggle.
OfferCardDelegate::Hit OfferCardDelegate::hitTest(const QRectF &card, const PromotionalOffer &offer,
                                                  const QPointF &pos, bool compact)
{
    if (offer.campaignId)
        return actionRect(card, Hit::campaign).contains(pos) ? Hit::campaign : Hit::none;
    if (toggleRect(card, compact).contains(pos))
        return Hit::toggle;
    for (Hit hit : {Hit::usage, Hit::edit, Hit::remove}) {
        if (actionRect(card, hit).contains(pos))
            return hit;
    }
    return Hit::none;
}

// Works down the card with y, advancing by fixed steps whether or not a block has content, so
// equal blocks line up across neighbouring cards. With a padding of 16 the code box starts at 80,
// the description at 136, the pills at 172, the timing at 206 and the chips at 232, above the
// divider at 254. A taller block must fit these steps, or cardHeight has to grow with it.
void OfferCardDelegate::paint(QPainter &p, const QRectF &card, const PromotionalOffer &offer,
                              const OfferCardState &state, const QWidget *context)
{
    // The pens, brushes, fonts and the render hint set below end with restore(), so the next card
    // starts from the painter's earlier state.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double pad = offerPadding(state.compact);
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    const double left = card.left() + pad;
    const double right = card.right() - pad;
    double y = card.top() + pad;

    // Header: icon tile, name with the benefit below, the toggle.
    const QRectF tile(left, y, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::feedbackIconBg());
    p.drawRoundedRect(tile, 12, 12);
    LineIcons::paint(p, LineIcon::tag, tile.adjusted(9, 9, -9, -9), AppColors::accent());
    const bool hasToggle = !offer.campaignId;
    const QRectF toggle = toggleRect(card, state.compact);
    const double textLeft = tile.right() + 12;
    // Without a switch the name may run to the right padding; otherwise it stops 10 px before the
    // switch.
    const double textRight = hasToggle ? toggle.left() - 10 : right;
    const QFont nameFont = AppTypography::font(state.compact ? 14.5 : 15.5, 900, context);
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(AppColors::textDark));
    const QFontMetricsF nameMetrics(nameFont);
    QString name = offer.name;
    // At most two lines: the second is cut with an ellipsis.
    const QRectF nameBox(textLeft, y - 2, std::max(0.0, textRight - textLeft), nameMetrics.height() * 2);
    // The measured height may exceed the box, which is how a third line is noticed; the extra 1
    // allows for rounding.
    QRectF used = nameMetrics.boundingRect(nameBox, Qt::TextWordWrap, name);
    // The name is cut to 1.8 line widths, not 2, because word wrapping can leave the first line
    // partly empty: a box 200 wide allows 360 px of text, which is then wrapped again when drawn.
    if (used.height() > nameBox.height() + 1)
        name = nameMetrics.elidedText(name, Qt::ElideRight, nameBox.width() * 1.8);
    p.drawText(nameBox, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, name);
    const QFont benefitFont = AppTypography::font(13, 800, context);
    p.setFont(benefitFont);
    p.setPen(AppColors::accentInk());
    // The benefit sits below two name lines even when the name needs one, so its place does not
    // depend on the name's length.
    p.drawText(QRectF(textLeft, y + nameMetrics.height() * 2, nameBox.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               PromotionalOffersModel::benefitText(offer));
    if (hasToggle) {
        // The switch: knob right when active; a dot on the knob while a change runs.
        const QColor on = AppColors::accent();
        QColor track = offer.isActive ? on : AppColors::of(AppColors::borderStrong);
        if (!state.toggleEnabled)
            track.setAlphaF(0.55f);
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(toggle, toggle.height() / 2, toggle.height() / 2);
        // The knob keeps 3 px to the track on its sides: a 30 px high switch has a 24 px knob.
        // With the switch spanning x 320 to 378, the knob starts at 351 when active and at 323
        // when not.
        const double knob = toggle.height() - 6;
        const double kx = offer.isActive ? toggle.right() - 3 - knob : toggle.left() + 3;
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(kx, toggle.top() + 3, knob, knob));
        if (state.busy) {
            p.setBrush(AppColors::of(AppColors::textSubtle));
            p.drawEllipse(QPointF(kx + knob / 2, toggle.center().y()), 3, 3);
        }
    }
    y += 64;

    // Code box.
    const QRectF codeBox(left, y, right - left, 46);
    // A code made of blanks counts as no code, and the card then announces an automatic discount.
    const bool hasCode = offer.promoCode && !offer.promoCode->trimmed().isEmpty();
    p.setPen(Qt::NoPen);
    p.setBrush(hasCode ? AppColors::selectedBg() : AppColors::of(AppColors::infoTint));
    p.drawRoundedRect(codeBox, 12, 12);
    QFont codeFont = AppTypography::font(hasCode ? 15 : 13.5, 900, context);
    // The spacing is set before the font is measured below, so the ellipsis takes the wider
    // letters into account.
    if (hasCode)
        codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    const QFont tagFont = AppTypography::font(10.5, 900, context);
    const QString tag = hasCode ? QStringLiteral("PROMO CODE") : QStringLiteral("NO CODE");
    const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 8;
    p.setFont(codeFont);
    p.setPen(hasCode ? QColor::fromRgba(AppColors::textDark) : QColor::fromRgba(kOfferBlue));
    const QString codeText = hasCode ? offer.promoCode->trimmed() : QStringLiteral("Automatic discount");
    // Reserves the tag's room on the right. The tag ends 12 px from the edge and the code stops 22
    // px plus the tag's text width from it, which leaves 10 px between them.
    const QRectF codeTextBox = codeBox.adjusted(14, 0, -14 - tagWidth, 0);
    p.drawText(codeTextBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(codeFont).elidedText(codeText, Qt::ElideRight, codeTextBox.width()));
    p.setFont(tagFont);
    p.setPen(QColor::fromRgba(AppColors::textMuted));
    p.drawText(codeBox.adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter, tag);
    y += 46 + 10;

    // Description, two lines at most.
    if (offer.description) {
        const QFont font = AppTypography::font(12.5, 600, context);
        p.setFont(font);
        p.setPen(QColor::fromRgba(AppColors::textSecondary));
        const QFontMetricsF metrics(font);
        const QRectF box(left, y, right - left, metrics.height() * 2);
        QString text = *offer.description;
        // Same two line limit as for the name, with the same allowance for wrapping.
        if (metrics.boundingRect(box, Qt::TextWordWrap, text).height() > box.height() + 1)
            text = metrics.elidedText(text, Qt::ElideRight, box.width() * 1.8);
        p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    }
    y += 36;

    // Detail pills: scope, minimum, limit per customer.
    const QFont pillFont = AppTypography::font(12, 700, context);
    const QFontMetricsF pillMetrics(pillFont);
    // The order is also the priority, since a narrow row drops pills from the end.
    const QStringList pills{state.scopeLabel, PromotionalOffersModel::minimumText(offer),
                            QString::number(offer.usageLimitPerCustomer) + QStringLiteral(" per customer")};
    double x = left;
    p.setFont(pillFont);
    for (const QString &pill : pills) {
        // A pill gets its text plus 11 px on either side, but no more than 280 px or the rest of
        // the row. On a card 394 wide, 362 px are free at first; after a 100 px pill and the 8 px
        // gap, 254 remain. Below 40 px the row ends, as hardly any text would fit.
        const double room = right - x;
        if (room < 40)
            break;
        const double width = std::min({pillMetrics.horizontalAdvance(pill) + 22, 280.0, room});
        const QRectF box(x, y, width, 26);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(AppColors::of(AppColors::surfaceSubtle));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        p.setPen(QColor::fromRgba(AppColors::textSecondary));
        p.drawText(box.adjusted(11, 0, -11, 0), Qt::AlignCenter, pillMetrics.elidedText(pill, Qt::ElideRight, width - 22));
        x += width + 8;
    }
    y += 34;

    // Timing.
    LineIcons::paint(p, LineIcon::clock, QRectF(left, y + 1, 16, 16), QColor::fromRgba(AppColors::textMuted));
    const QFont timingFont = AppTypography::font(12.5, 700, context);
    p.setFont(timingFont);
    p.setPen(QColor::fromRgba(AppColors::textSecondary));
    p.drawText(QRectF(left + 22, y, right - left - 22, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(timingFont).elidedText(PromotionalOffersModel::timingText(offer), Qt::ElideRight, right - left - 22));
    y += 26;

    // Chips.
    const QFont chipFont = AppTypography::font(10.5, 900, context);
    const PromotionalOffersModel::Status status = PromotionalOffersModel::status(offer);
    // Status comes first and priority last, so the status has the best chance of being shown on a
    // narrow card.
    QList<QPair<QString, QColor>> chips{{PromotionalOffersModel::statusLabel(status), offerStatusColor(status)}};
    if (offer.isAutoApply)
        chips.append({QStringLiteral("Auto apply"), QColor::fromRgba(kOfferBlue)});
    if (offer.stackable)
        chips.append({QStringLiteral("Stackable"), AppColors::accent()});
    chips.append({QStringLiteral("Priority ") + QString::number(offer.priority), QColor::fromRgba(AppColors::textMuted)});
    x = left;
    for (const auto &chip : chips) {
        const QSizeF size = OfferStatusChip::size(chip.first, chipFont);
        // Chips are drawn whole or not at all, and the first one that does not fit ends the row
        // even if a later one is shorter.
        if (x + size.width() > right)
            break;
        OfferStatusChip::paint(p, QRectF(QPointF(x, y), size), chip.first, chip.second, chipFont);
        x += size.width() + 6;
    }

    // Divider and actions.
    const double actionsTop = card.bottom() - 16 - 36;
    p.fillRect(QRectF(left, actionsTop - 12, right - left, 1), QColor::fromRgba(AppColors::borderLight));
    const QFont buttonFont = AppTypography::font(13, 800, context);
    if (offer.campaignId) {
        offerOutlinedButton(p, actionRect(card, Hit::campaign), QStringLiteral("View campaign & redemptions"),
                            buttonFont, QColor::fromRgba(AppColors::textDark));
    } else {
        offerOutlinedButton(p, actionRect(card, Hit::usage), QStringLiteral("Usage"), buttonFont,
                            QColor::fromRgba(AppColors::textDark));
        offerOutlinedButton(p, actionRect(card, Hit::edit), QStringLiteral("Edit"), buttonFont,
                            QColor::fromRgba(AppColors::textDark));
        const QRectF remove = actionRect(card, Hit::remove);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(AppColors::dangerTintSoft));
        p.drawRoundedRect(remove, 10, 10);
        // A bin: lid and body.
        p.setPen(QPen(QColor::fromRgba(kOfferRed), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Insets leave 14 by 16 px of the 36 px button; the lid is 16 px wide and the body 12 by
        // 12 below it.
        const QRectF bin = remove.adjusted(11, 10, -11, -10);
        p.drawLine(QPointF(bin.left() - 1, bin.top() + 2), QPointF(bin.right() + 1, bin.top() + 2));
        p.drawRoundedRect(QRectF(bin.left() + 1, bin.top() + 4, bin.width() - 2, bin.height() - 4), 2, 2);
    }
    p.restore();
}

// ---- Grid ---------------------------------------------------------------------------------

OfferGridView::OfferGridView(OfferListModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("offer-grid"));
    // Without tracking, moves would arrive only while a button is held, and the cursor could not
    // change on hovering.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height follows from the width, because the width decides the number of columns and so
    // the number of rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // The records are keyed by row, and after a reset a row may hold another offer. The new
        // count can also change the height, hence updateGeometry().
        m_shown.clear();
        updateGeometry();
        update();
    });
}

// Rounds the rows up and puts gaps only between them: 5 offers at a width of 800 make 3 rows and 3
// * 318 + 2 * 12 = 978 px. An empty list returns early, since the formula would give -12.
int OfferGridView::heightForWidth(int width) const
{
    const int count = m_model->rowCount();
    if (count == 0)
        return 0;
    const int columns = columnsFor(width);
    const int rows = (count + columns - 1) / columns;
    return int(std::ceil(rows * OfferCardDelegate::cardHeight + (rows - 1) * kOfferGap));
}

// Uses the current width, but at least 360, so the hint fits the column count the grid has now.
QSize OfferGridView::sizeHint() const
{
    const int w = std::max(360, width());
    return {w, heightForWidth(w)};
}

// Cards fill row by row, left to right. At a width of 800 a card is (800 - 12) / 2 = 394 wide, so
// row 3 lands in the second column of the second line, at x = 406 and y = 330.
QRectF OfferGridView::cardRect(int row) const
{
    const int columns = columnsFor(width());
    const double cardWidth = columns == 2 ? (width() - kOfferGap) / 2 : width();
    const int r = row / columns;
    const int c = row % columns;
    return {c * (cardWidth + kOfferGap), r * (OfferCardDelegate::cardHeight + kOfferGap), cardWidth,
            OfferCardDelegate::cardHeight};
}

// Division by the 330 px step finds the line, then cardRect decides the column. A point in a gap,
// such as y = 325, belongs to no card and gives -1, as do the empty places after the last offer.
int OfferGridView::rowAt(const QPointF &pos) const
{
    const int columns = columnsFor(width());
    const int r = int(pos.y() / (OfferCardDelegate::cardHeight + kOfferGap));
    for (int c = 0; c < columns; ++c) {
        const int row = r * columns + c;
        if (row < m_model->rowCount() && cardRect(row).contains(pos))
            return row;
    }
    return -1;
}

void OfferGridView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const int columns = columnsFor(width());
    const double step = OfferCardDelegate::cardHeight + kOfferGap;
    // Only the rows the exposed area touches.
    const int firstRow = std::max(0, int(event->rect().top() / step));
    const int lastRow = int(event->rect().bottom() / step);
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int row = r * columns + c;
            // Rows are visited in rising order, so the first one past the end finishes the
            // painting.
            if (row >= m_model->rowCount())
                return;
            const PromotionalOffer &offer = m_model->offerAt(row);
            // Without a stateFor callback the cards use the default state: not busy, toggle
            // enabled, not compact.
            const OfferCardState state = stateFor ? stateFor(offer) : OfferCardState{};
            OfferCardDelegate::paint(p, cardRect(row), offer, state, this);
            // Noted for refreshCards, which can then skip cards whose state has not changed.
            m_shown.insert(row, state);
        }
    }
}

// Does not paint itself but compares each record in m_shown with a fresh state and requests a
// repaint where they differ. Call it when something that stateFor reads has changed without a
// change of the offers.
void OfferGridView::refreshCards()
{
    // A card off screen is painted afresh when it comes into view, so it needs no record.
    const QRect visible = visibleRegion().boundingRect();
    const int count = m_model->rowCount();
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        const QRectF card = cardRect(it.key());
        if (it.key() >= count || !card.intersects(visible)) {
            // erase() returns the next entry, so the loop must not advance the iterator again.
            it = m_shown.erase(it);
            continue;
        }
        const OfferCardState now = stateFor ? stateFor(m_model->offerAt(it.key())) : OfferCardState{};
        if (now == it.value()) {
            ++it;
            continue;
        }
        // Rounds outwards to whole pixels, since an odd width gives fractional edges: 801 px make
        // cards of 394.5.
        update(card.toAlignedRect());
        // paintEvent writes a new record when it draws the card; until then, further calls do not
        // request the same repaint again.
        it = m_shown.erase(it);
    }
}

void OfferGridView::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position());
    bool overControl = false;
    if (row >= 0) {
        const OfferCardState state = stateFor ? stateFor(m_model->offerAt(row)) : OfferCardState{};
        // Uses the same state and rectangle as painting, because the switch differs in size and
        // place on compact cards.
        overControl = OfferCardDelegate::hitTest(cardRect(row), m_model->offerAt(row), event->position(), state.compact)
            != OfferCardDelegate::Hit::none;
    }
    setCursor(overControl ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void OfferGridView::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position());
    if (row < 0 || event->button() != Qt::LeftButton)
        return;
    // A copy, not a reference into the model: the callback may replace the list, and the offer
    // handed to it must outlast that.
    const PromotionalOffer offer = m_model->offerAt(row);
    const OfferCardState state = stateFor ? stateFor(offer) : OfferCardState{};
    const OfferCardDelegate::Hit hit = OfferCardDelegate::hitTest(cardRect(row), offer, event->position(), state.compact);
    // Only the switch is blocked by a running change or a disabled toggle; usage, edit and remove
    // still reach onAction.
    if (hit == OfferCardDelegate::Hit::toggle && (!state.toggleEnabled || state.busy))
        return;
    if (hit != OfferCardDelegate::Hit::none && onAction)
        onAction(offer, hit);
}
