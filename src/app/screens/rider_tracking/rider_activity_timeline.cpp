/*
 * Draws a rider's day as a card: a filter and sort header, a list of dated event rows painted by a
 * delegate, and a footer for errors, an empty day or further pages. Changing the inputs, filters
 * or sort leads to a reload, which hands the controller a loader; the controller's changed signal
 * then runs refresh, which refills the list model, header and footer. The list view measures its
 * rows and sets its own height to their sum, so the surrounding page does the scrolling.
 * Measuring, painting, tooltips and clicks depend on the same row geometry, so a layout change
 * must be made in both the height and the rectangle code. Nothing is fetched until the card is
 * first shown, because that is when the controller is created.
 */
#include "screens/rider_tracking/rider_activity_timeline.h"

#include "screens/rider_tracking/rider_panel_frame.h"
#include "services/delivery_management_service.h"
#include "services/google_maps_launcher.h"
#include "services/rider_timeline_controller.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_ring_face.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int activityIconSize = 32;
// The 32 pixel icon plus a gap of 12, so cards line up to the right of the icon column.
constexpr int activityCardLeft = 44;
// Counted in the row's height but left out of the card's, so the rail can run through the gap to
// the next row.
constexpr int activityRowGap = 10;
constexpr int activityDayHeight = 38;
constexpr int activityCardPadding = 12;
// Room for time and map together when they sit beside the summary: 228 less the 88 map slot and a
// gap of 4 leaves 136 for the time.
constexpr int activityTimeBlock = 228;
constexpr int activityMapSlot = 88;
constexpr int activityActionHeight = 30;
constexpr QRgb activityRail = AppColors::borderLight;
constexpr QRgb activityPlaceholder = AppColors::borderLight;

// Asked for at each use instead of being kept in a constant, so a repaint picks up a changed
// accent.
QColor activityAccent()
{
    return AppColors::accent();
}

// A kind without a colour of its own falls back to the accent.
QColor activityKindColor(const RiderTimelineEntry &entry)
{
    const rider_activity::Kind kind = rider_activity::kindOf(entry);
    return kind.color ? QColor::fromRgba(*kind.color) : activityAccent();
}

// Play and stop are mapped too, although activityPaintGlyph draws those two itself and returns
// before it gets here. The return after the switch answers for a value outside the enumerators.
LineIcon activityLineIcon(rider_activity::Glyph glyph)
{
    switch (glyph) {
    case rider_activity::Glyph::play:
        return LineIcon::trendingFlat;
    case rider_activity::Glyph::stop:
        return LineIcon::close;
    case rider_activity::Glyph::locationPin:
        return LineIcon::locationPin;
    case rider_activity::Glyph::storefront:
        return LineIcon::storefront;
    case rider_activity::Glyph::swap:
        return LineIcon::repeat;
    case rider_activity::Glyph::checkCircle:
        return LineIcon::checkCircle;
    case rider_activity::Glyph::scooter:
        return LineIcon::scooter;
    case rider_activity::Glyph::clipboard:
        return LineIcon::receipt;
    }
    return LineIcon::receipt;
}

// Play and stop have no line icon of their own: a triangle and a rounded square.
void activityPaintGlyph(QPainter &painter, rider_activity::Glyph glyph, const QRectF &box, const QColor &color)
{
    if (glyph == rider_activity::Glyph::play) {
        QPainterPath path;
        // In a 16 pixel box the triangle runs from x 4.8 to 12.8 and from y 3.2 to 12.8, with its
        // tip at half height.
        path.moveTo(box.left() + box.width() * 0.3, box.top() + box.height() * 0.2);
        path.lineTo(box.right() - box.width() * 0.2, box.center().y());
        path.lineTo(box.left() + box.width() * 0.3, box.bottom() - box.height() * 0.2);
        path.closeSubpath();
        painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        return;
    }
    if (glyph == rider_activity::Glyph::stop) {
        painter.setPen(QPen(color, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(box.width() * 0.25, box.height() * 0.25, -box.width() * 0.25,
                                             -box.height() * 0.25),
                                2, 2);
        return;
    }
    LineIcons::paint(painter, activityLineIcon(glyph), box, color);
}

// The rows lie on the white card: their tints are mixed with white beforehand, so painting a
// row blends nothing.
void activityPaintIconTile(QPainter &painter, const QRectF &box, rider_activity::Glyph glyph, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::over(color, 0.12));
    painter.drawRoundedRect(box, box.width() * 0.3, box.width() * 0.3);
    // The glyph takes the middle half of the tile: 16 pixels in a 32 pixel tile, with 8 free on
    // each side.
    const double inner = box.width() / 2;
    activityPaintGlyph(painter, glyph, QRectF(box.center().x() - inner / 2, box.center().y() - inner / 2, inner, inner),
                       color);
}

// A badge's width for its text.
int activityBadgeWidth(const QFontMetrics &metrics, const QString &text)
{
    // The text is drawn with 7 pixels of padding on each side, so 18 leaves 4 to spare and a badge
    // with enough room does not elide its text.
    return metrics.boundingRect(text).width() + 18;
}

// Bold text in the colour on a light tint of it; answers the badge's right edge.
int activityPaintBadge(QPainter &painter, const QFont &font, int x, int top, int height, const QString &text,
                       const QColor &color, int limit)
{
    const QFontMetrics metrics(font);
    // The badge shrinks to the room left before the limit. With x at 250, a limit of 300 and text
    // 60 wide, it would want 78 but gets 50, and the text is elided to 36.
    const int width = std::min(activityBadgeWidth(metrics, text), std::max(0, limit - x));
    // At 18 or less there is no room for text, or the text is empty. Nothing is drawn, and the
    // unchanged x tells the caller that no space was used.
    if (width <= 18)
        return x;
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::over(color, 0.12));
    const QRect box(x, top, width, height);
    painter.drawRoundedRect(QRectF(box), height / 2.0, height / 2.0);
    painter.setPen(color);
    painter.setFont(font);
    painter.drawText(box.adjusted(7, 0, -7, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text, Qt::ElideRight, width - 14));
    return x + width;
}

// One function shared by every card in the process, empty until setFetchOverride fills it. Being a
// local static, it is constructed on first use.
RiderActivityFetch &activityFetchOverride()
{
    static RiderActivityFetch fetch;
    return fetch;
}

// The query is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the caller has returned and the request is still waiting.
QCoro::Task<RiderTimelinePage> activityServiceFetch(RiderActivityQuery query)
{
    // The service takes time points, so the date is passed on as milliseconds since the epoch,
    // which keeps the moment whatever time zone the QDateTime carries.
    auto instant = [](const QDateTime &value) {
        return AdminApiCore::Instant(std::chrono::milliseconds(value.toMSecsSinceEpoch()));
    };
    std::optional<QString> branch = query.branchId;
    // An empty branch id counts as no branch, so the service gets an absent value and not an empty
    // string.
    if (branch && branch->isEmpty())
        branch.reset();
    QCoro::Task<RiderTimelinePage> reading = DeliveryManagementService::instance().timeline(
        query.cursor, instant(query.from), query.riderId, query.sort, instant(query.to), query.types, branch);
    co_return co_await std::move(reading);
}

// A tinted square with an icon, as a widget.
class ActivityIconTile : public QWidget
{
public:
    ActivityIconTile(LineIcon icon, const QColor &color, int size, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_color(color)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No colour of its own: the accent of the moment.
        const QColor color = m_color.isValid() ? m_color : activityAccent();
        // The fill is translucent here, unlike the row tiles, so it blends with whatever lies
        // behind the widget, such as the tinted header panel.
        QColor wash(color);
        wash.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), width() * 0.3, width() * 0.3);
        const double inner = width() / 2.0;
        LineIcons::paint(painter, m_icon, QRectF((width() - inner) / 2, (height() - inner) / 2, inner, inner), color);
    }

private:
    LineIcon m_icon;
    QColor m_color;
};

// The filter toggle: tuning icon, label and chevron; accent when the panel is open or a type
// is chosen.
class ActivityFilterToggle : public QAbstractButton
{
public:
    explicit ActivityFilterToggle(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("activity-filters"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(AppTypography::font(13, 800, this));
    }
    // The only way the toggle's look changes: the card passes in the label and both flags, and the
    // button keeps no filter state of its own. The label sets the preferred width, hence
    // updateGeometry as well as update.
    void setState(const QString &label, bool open, bool active)
    {
        m_open = open;
        m_active = active;
        setText(label);
        setAccessibleName(label);
        setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        QAccessible::State changed;
        // In a state change event the flags name the states that changed, not their new values.
        // Both are set because opening or closing flips the two together.
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent change(this, changed);
        QAccessible::updateAccessibility(&change);
        updateGeometry();
        update();
    }
    bool isOpen() const { return m_open; }
    QSize sizeHint() const override
    {
        // The text box starts at 36, after the icon, and leaves 30 for the chevron. That makes 66,
        // and the other 4 pixels keep the label from being elided at its preferred width.
        return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 70, 38);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool accent = m_open || m_active;
        const QColor ink = accent ? activityAccent() : QColor::fromRgba(AppColors::textDark);
        QColor border = accent ? activityAccent() : QColor::fromRgba(AppColors::borderLight);
        if (accent)
            border.setAlphaF(0.3);
        // The thicker border is how keyboard focus is shown, since paintEvent draws the whole
        // button itself.
        painter.setPen(QPen(border, hasFocus() ? 2 : 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        LineIcons::paint(painter, LineIcon::tune, QRectF(12, (height() - 18) / 2.0, 18, 18), ink);
        painter.setPen(ink);
        painter.setFont(font());
        const QRect textBox(36, 0, width() - 36 - 30, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textBox.width()));
        // The chevron points up while open.
        const QPointF c(width() - 18, height() / 2.0);
        painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The sign of d turns the chevron over. Closed, d is 3: the ends lie 2 above the centre
        // and the tip 3 below. Open, d is -3: the ends lie 2 below and the tip 3 above.
        const double d = m_open ? -3 : 3;
        painter.drawPolyline(QPolygonF{QPointF(c.x() - 5, c.y() - d / 1.5), QPointF(c.x(), c.y() + d),
                                       QPointF(c.x() + 5, c.y() - d / 1.5)});
    }

private:
    bool m_open = false;
    bool m_active = false;
};

// One chip of the filter panel: its type's icon, or a check mark when selected.
class ActivityFilterChip : public QAbstractButton
{
public:
    // An empty type stands for the "All events" chip; paintEvent, the click handler and
    // refreshFilters each test for it.
    ActivityFilterChip(const QString &type, const QString &label, QWidget *parent)
        : QAbstractButton(parent), m_type(type)
    {
        setObjectName(QStringLiteral("activity-filter-") + type);
        setText(label);
        setAccessibleName(label);
        // A click does not flip the chip by itself. The card changes its list of chosen types and
        // then calls setSelected on each chip, so the chips follow that list.
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    const QString &type() const { return m_type; }
    void setSelected(bool selected)
    {
        m_selected = selected;
        // The selected label is bolder and so wider, which is why the size hint has to be asked
        // for again.
        setFont(AppTypography::font(12, selected ? 800 : 600, this));
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        updateGeometry();
        update();
    }
    bool isSelected() const { return m_selected; }
    // Caps the label's share of the preferred width so that a long label cannot make a chip wider
    // than the panel; paintEvent elides what does not fit. A negative limit becomes 0.
    void setLabelLimit(int limit)
    {
        m_limit = std::max(0, limit);
        updateGeometry();
    }
    QSize sizeHint() const override
    {
        const int label = std::min(QFontMetrics(font()).horizontalAdvance(text()), m_limit);
        // The label starts at 34, after a 16 pixel icon at 12, and keeps 14 free on the right: 48,
        // plus 2 to spare against rounding.
        return QSize(label + 50, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = activityAccent();
        QColor border = m_selected ? accent : QColor::fromRgba(AppColors::borderLight);
        QColor fill = m_selected ? AppColors::over(accent, 0.1) : QColor(Qt::white);
        painter.setPen(QPen(border, hasFocus() ? 2 : 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        const QRectF iconBox(12, (height() - 16) / 2.0, 16, 16);
        if (m_selected) {
            LineIcons::paint(painter, LineIcon::check, iconBox, accent);
        } else if (m_type.isEmpty()) {
            // "All events": a grid of squares.
            painter.setPen(QPen(AppColors::of(AppColors::textMuted), 1.4));
            painter.setBrush(Qt::NoBrush);
            // The remainder of i gives the column and the quotient the row. Squares of 6 at
            // offsets 1 and 9 fill the 16 pixel box and leave a margin of 1.
            for (int i = 0; i < 4; ++i)
                painter.drawRoundedRect(QRectF(iconBox.left() + 1 + (i % 2) * 8, iconBox.top() + 1 + (i / 2) * 8, 6, 6),
                                        1.5, 1.5);
        } else {
            // An entry with nothing but its type is enough to look up the glyph through kindOf,
            // the same lookup the rows use, so a chip and its events show the same sign.
            RiderTimelineEntry entry;
            entry.type = m_type;
            activityPaintGlyph(painter, rider_activity::kindOf(entry).glyph, iconBox, AppColors::of(AppColors::textMuted));
        }
        painter.setPen(m_selected ? accent : QColor::fromRgba(AppColors::textDark));
        painter.setFont(font());
        const QRect textBox(34, 0, std::max(0, width() - 34 - 14), height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    QString m_type;
    bool m_selected = false;
    // Wide enough to act as no limit until the card's first resize sets a real one.
    int m_limit = 10000;
};

// A centred panel: an accent icon tile, a title, a message and an optional outlined action.
QWidget *activityMessage(LineIcon icon, const QString &title, const QString &message, const QString &actionLabel,
                         std::function<void()> action)
{
    // Made without a parent: the caller takes it over by adding it to a layout.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("activity-message"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 18, 12, 18);
    column->setSpacing(8);
    column->addWidget(new ActivityIconTile(icon, QColor(), 40, panel), 0, Qt::AlignHCenter);
    auto *titleLabel = kitText(title, 15, 900, AppColors::of(AppColors::textDark), panel);
    titleLabel->setObjectName(QStringLiteral("activity-message-title"));
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    auto *text = kitText(message, 13, 600, AppColors::of(AppColors::textMuted), panel);
    text->setObjectName(QStringLiteral("activity-message-text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    // Without a label there is no button, and the action passed in is dropped.
    if (!actionLabel.isEmpty()) {
        auto *button = new AppOutlinedButton(actionLabel, panel);
        button->setObjectName(QStringLiteral("activity-message-action"));
        button->setOnPressed(std::move(action));
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    return panel;
}

} // namespace

// ---- delegate

RiderActivityDelegate::RiderActivityDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
    // The delegate measures and paints with these same fonts. The two line heights follow from
    // them, with a floor: a title font 17 high gives 21, which is raised to 22.
    m_titleFont = AppTypography::font(14, 800);
    m_badgeFont = AppTypography::font(11, 800);
    m_detailFont = AppTypography::font(12, 600);
    m_dayFont = AppTypography::font(13, 800);
    m_titleLine = std::max(22, QFontMetrics(m_titleFont).height() + 4);
    m_detailLine = std::max(18, QFontMetrics(m_detailFont).height() + 2);
}

// Adds up the lines that paintEvent will draw under each other, so a line added there must be
// added here under the same condition. With a title line of 22 and a detail line of 18, a plain
// event takes 40, a status change 64, and a reassigned one 18 more.
int RiderActivityDelegate::summaryHeight(const RiderTimelineEntry &entry) const
{
    int height = m_titleLine;
    if (entry.type == u"STATUS_CHANGED")
        height += m_titleLine + 2;
    height += m_detailLine;
    // Metadata is free-form JSON: the key may be absent or hold another type, so both are checked
    // before the string is read.
    const bj::value *assignment = entry.metadata.if_contains("assignmentType");
    if (assignment && assignment->is_string() && assignment->get_string() == "REASSIGN")
        height += m_detailLine;
    const bj::value *evidence = entry.metadata.if_contains("evidenceOnly");
    if (evidence && evidence->is_bool() && evidence->get_bool())
        height += m_detailLine;
    return height;
}

// Gives the rectangles of one row for painting, tooltips, clicks and mapActionRect, so what is
// drawn is also what reacts. For an entry without a location the map rectangle stays empty: it is
// not painted and contains no point.
RiderActivityDelegate::Geometry RiderActivityDelegate::geometry(const QRect &row, const RiderTimelineEntry &entry,
                                                                bool linked) const
{
    Geometry g;
    g.icon = QRect(row.left(), row.top(), activityIconSize, activityIconSize);
    const int cardHeight = row.height() - activityRowGap;
    g.card = QRect(row.left() + activityCardLeft, row.top(), std::max(0, row.width() - activityCardLeft), cardHeight);
    const QRect inner = g.card.adjusted(activityCardPadding, activityCardPadding, -activityCardPadding,
                                        -activityCardPadding);
    const double scale = AppTypography::textScaleFactor();
    const int summary = summaryHeight(entry);
    if (rider_activity::summaryBeside(g.card.width(), scale)) {
        // A row 700 wide has a card of 656 and, inside its padding, 632. With time and map beside
        // it the summary gets 396, from x 56 to 452; the time runs from 460 to 596 and the map
        // from 600 to 688.
        g.summary = QRect(inner.left(), inner.top(), std::max(0, inner.width() - activityTimeBlock - 8), summary);
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge
        // that widths are subtracted from.
        const int blockLeft = inner.right() + 1 - activityTimeBlock;
        g.time = QRect(blockLeft, inner.top(), activityTimeBlock - activityMapSlot - 4, activityActionHeight);
        if (entry.location)
            g.map = QRect(inner.right() + 1 - activityMapSlot, inner.top(), activityMapSlot, activityActionHeight);
    } else {
        g.summary = QRect(inner.left(), inner.top(), inner.width(), summary);
        const int below = inner.top() + summary + 8;
        if (rider_activity::timeBesideMap(g.card.width(), scale)) {
            g.time = QRect(inner.left(), below, std::max(0, inner.width() - activityMapSlot - 8), activityActionHeight);
            if (entry.location)
                g.map = QRect(inner.right() + 1 - activityMapSlot, below, activityMapSlot, activityActionHeight);
        } else {
            g.time = QRect(inner.left(), below, inner.width(), activityActionHeight);
            // On the narrowest cards the map goes on a line of its own, 6 below the time.
            // rowHeight reserves the same 6 plus 30, and only when there is a location.
            if (entry.location)
                g.map = QRect(inner.left(), below + activityActionHeight + 6, activityMapSlot, activityActionHeight);
        }
    }
    if (linked) {
        // The link icon belongs to the detail line, so the title and, for a status change, the
        // badge line are skipped. In a detail line of 18 the 14 pixel icon is moved down by 2 to
        // centre it.
        int detailTop = g.summary.top() + m_titleLine;
        if (entry.type == u"STATUS_CHANGED")
            detailTop += m_titleLine + 2;
        g.link = QRect(g.summary.left(), detailTop + (m_detailLine - 14) / 2, 14, 14);
    }
    return g;
}

// Makes the same choices as geometry, in the same order, without placing anything. With a summary
// of 40, a row with the time beside it needs 40 + 24 padding + 10 gap = 74. With time and map on
// separate lines below it needs 40 + 38 + 36 + 24 + 10 = 148. If the two methods disagree, content
// is cut off or space is left empty.
int RiderActivityDelegate::rowHeight(const RiderActivityListModel::Row &row, const RiderTimelineEntry *entry,
                                     int width) const
{
    // A row without an entry is given the day height, so the entry is not read when it is null.
    if (row.kind == RiderActivityListModel::RowKind::day || !entry)
        return activityDayHeight;
    const int cardWidth = std::max(0, width - activityCardLeft);
    const double scale = AppTypography::textScaleFactor();
    int inner = summaryHeight(*entry);
    // Beside the summary the time only matters when it is taller than the text, hence the larger
    // of the two and not their sum.
    if (rider_activity::summaryBeside(cardWidth, scale))
        inner = std::max(inner, activityActionHeight);
    else if (rider_activity::timeBesideMap(cardWidth, scale))
        inner += 8 + activityActionHeight;
    else
        inner += 8 + activityActionHeight + (entry->location ? 6 + activityActionHeight : 0);
    return std::max(activityIconSize, inner + 2 * activityCardPadding) + activityRowGap;
}

QSize RiderActivityDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *rows = qobject_cast<const RiderActivityListModel *>(index.model());
    if (!rows)
        return QSize(option.rect.width(), activityDayHeight);
    const int width = option.widget ? option.widget->width() : option.rect.width();
    // The list view has already measured its rows, and its fixed height is the sum of those
    // numbers; using them here keeps the rows and the total in step. A row that has no stored
    // height yet is measured on the spot.
    if (m_heights && index.row() < m_heights->size())
        return QSize(width, m_heights->at(index.row()));
    return QSize(width, rowHeight(rows->rowAt(index.row()), rows->entryAt(index.row()), width));
}

void RiderActivityDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const auto *rows = qobject_cast<const RiderActivityListModel *>(index.model());
    if (!rows)
        return;
    const RiderActivityListModel::Row &row = rows->rowAt(index.row());
    // The view uses one painter for many rows, so pens, brushes, fonts and hints set here must not
    // reach the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.kind == RiderActivityListModel::RowKind::day)
        paintDay(painter, option.rect, row.dayLabel);
    else if (const RiderTimelineEntry *entry = rows->entryAt(index.row()))
        paintEvent(painter, option.rect, row, *entry, row.kind == RiderActivityListModel::RowKind::placeholder,
                   rows->zone());
    painter->restore();
}

void RiderActivityDelegate::paintDay(QPainter *painter, const QRect &rect, const QString &label) const
{
    // The icon's centre lies at x 15, the same as that of the 2 pixel rail which starts at 14 in
    // the event rows.
    const QRectF iconBox(rect.left() + 7, rect.center().y() - 8, 16, 16);
    LineIcons::paint(*painter, LineIcon::event, iconBox, AppColors::of(AppColors::textMuted));
    painter->setFont(m_dayFont);
    painter->setPen(QColor::fromRgba(AppColors::textSecondary));
    const QFontMetrics metrics(m_dayFont);
    const int textLeft = rect.left() + 32;
    // The label may be cut to the space left in the row. The 2 extra pixels below keep rounding
    // from eliding a label that does fit.
    const int textWidth = std::min(metrics.horizontalAdvance(label), std::max(0, rect.right() - textLeft));
    painter->drawText(QRect(textLeft, rect.top(), textWidth + 2, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(label, Qt::ElideRight, textWidth + 2));
    // Wide rows get a rule from 12 pixels after the label to the right edge; narrow ones leave it
    // out.
    if (rect.width() > 500) {
        const int x = textLeft + textWidth + 12;
        painter->setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        painter->drawLine(QPointF(x, rect.center().y() + 0.5), QPointF(rect.right(), rect.center().y() + 0.5));
    }
}

// Paints from the back to the front: the rail, then the icon and the card's face, then the text.
// The y position moves down by the same steps that summaryHeight adds, and that keeps the last
// line inside the card.
void RiderActivityDelegate::paintEvent(QPainter *painter, const QRect &rect, const RiderActivityListModel::Row &row,
                                       const RiderTimelineEntry &entry, bool placeholder, const QString &zone) const
{
    const Geometry g = geometry(rect, entry, row.linked);
    // The rail through the icons' centre line, joining rows of the same day.
    if (row.sameDayBefore || row.sameDayAfter) {
        // The first row of a day starts the rail 28 down and the last one ends it there. Both
        // points lie behind the 32 pixel icon, which is painted later, so no loose end shows. Rows
        // in between are crossed from top to bottom, gap included.
        const int top = row.sameDayBefore ? rect.top() : rect.top() + 28;
        const int bottom = row.sameDayAfter ? rect.bottom() + 1 : top + 28;
        painter->fillRect(QRect(rect.left() + 14, top, 2, std::max(0, bottom - top)), QColor::fromRgba(activityRail));
    }
    const QColor placeholderInk = QColor::fromRgba(activityPlaceholder);
    // A row still loading uses the same rectangles as a real one but shows grey bars instead of
    // text. It returns before anything of the entry is written out; the title only sets the length
    // of the first bar.
    if (placeholder) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(placeholderInk);
        painter->drawRoundedRect(QRectF(g.icon), 9, 9);
        kitPaintRingedFace(*painter, g.card, 14, placeholderInk, Qt::white);
        painter->setPen(Qt::NoPen);
        painter->setBrush(placeholderInk);
        const QFontMetrics title(m_titleFont);
        painter->drawRoundedRect(QRectF(g.summary.left(), g.summary.top() + 3,
                                        std::min(g.summary.width(), title.horizontalAdvance(entry.title()) + 60),
                                        m_titleLine - 6),
                                 6, 6);
        painter->drawRoundedRect(QRectF(g.summary.left(), g.summary.top() + m_titleLine + 3,
                                        std::min(g.summary.width(), 220), m_detailLine - 6),
                                 6, 6);
        painter->drawRoundedRect(QRectF(g.time.left(), g.time.top() + 6, std::min(g.time.width(), 110), 18), 6, 6);
        if (!g.map.isEmpty())
            painter->drawRoundedRect(QRectF(g.map).adjusted(8, 2, -8, -2), 10, 10);
        return;
    }

    const QColor kindColor = activityKindColor(entry);
    activityPaintIconTile(*painter, QRectF(g.icon), rider_activity::kindOf(entry).glyph, kindColor);

    kitPaintRingedFace(*painter, g.card, 14, AppColors::over(kindColor, 0.18), AppColors::over(kindColor, 0.05));

    // Title with its badges.
    const QFontMetrics titleMetrics(m_titleFont);
    // One past the last pixel of the summary: no badge or text in the title, status and detail
    // lines may go beyond it.
    const int limit = g.summary.right() + 1;
    int x = g.summary.left();
    int y = g.summary.top();
    // The title has first claim on the line and the badges share what is left. In a summary 396
    // wide a title of 150 lets the first badge start at 158 with 238 to use; a title that fills
    // the line leaves no badge.
    const QString title = titleMetrics.elidedText(entry.title(), Qt::ElideRight, std::max(0, limit - x));
    painter->setFont(m_titleFont);
    painter->setPen(QColor::fromRgba(AppColors::textDark));
    painter->drawText(QRect(x, y, limit - x, m_titleLine), Qt::AlignVCenter | Qt::AlignLeft, title);
    x += titleMetrics.horizontalAdvance(title) + 8;
    const int badgeHeight = m_titleLine - 4;
    // The order badge hands its right edge on to the next one, plus a gap of 6.
    if (entry.orderNumber)
        x = activityPaintBadge(*painter, m_badgeFont, x, y + 2, badgeHeight, QStringLiteral("#") + *entry.orderNumber,
                               activityAccent(), limit)
            + 6;
    if (entry.estimated)
        activityPaintBadge(*painter, m_badgeFont, x, y + 2, badgeHeight, QStringLiteral("Estimated"),
                           AppColors::of(AppColors::warningInkDeep), limit);
    y += m_titleLine;

    // Old status, arrow and new status on a line of their own. The arrow takes 22 in all: 14 wide
    // with 4 on either side. A badge left out for lack of room returns its own x, so the arrow
    // then moves to the left.
    if (entry.type == u"STATUS_CHANGED") {
        int bx = g.summary.left();
        bx = activityPaintBadge(*painter, m_badgeFont, bx, y + 3, badgeHeight,
                                rider_activity::status(entry.previousStatus), AppColors::of(AppColors::textSecondary), limit);
        LineIcons::paint(*painter, LineIcon::arrowRight, QRectF(bx + 4, y + 3 + (badgeHeight - 14) / 2.0, 14, 14),
                         AppColors::of(AppColors::textMuted));
        activityPaintBadge(*painter, m_badgeFont, bx + 22, y + 3, badgeHeight, rider_activity::status(entry.newStatus),
                           QColor::fromRgba(rider_activity::statusColor(entry.newStatus)), limit);
        y += m_titleLine + 2;
    }

    painter->setFont(m_detailFont);
    const QFontMetrics detailMetrics(m_detailFont);
    int detailLeft = g.summary.left();
    if (row.linked) {
        LineIcons::paint(*painter, LineIcon::link, QRectF(g.link), AppColors::of(AppColors::textMuted));
        // The 14 pixel link icon and a gap of 6 push the detail text to the right.
        detailLeft += 20;
    }
    painter->setPen(QColor::fromRgba(AppColors::textMuted));
    painter->drawText(QRect(detailLeft, y, std::max(0, limit - detailLeft), m_detailLine),
                      Qt::AlignVCenter | Qt::AlignLeft,
                      detailMetrics.elidedText(rider_activity::detailLine(entry), Qt::ElideRight,
                                               std::max(0, limit - detailLeft)));
    y += m_detailLine;
    const bj::value *assignment = entry.metadata.if_contains("assignmentType");
    if (assignment && assignment->is_string() && assignment->get_string() == "REASSIGN") {
        painter->setPen(QColor::fromRgba(AppColors::textSecondary));
        painter->drawText(QRect(g.summary.left(), y, g.summary.width(), m_detailLine), Qt::AlignVCenter | Qt::AlignLeft,
                          QStringLiteral("Reassigned to this rider"));
        // The evidence line can follow the reassigned line, so y moves on only when this one was
        // drawn.
        y += m_detailLine;
    }
    const bj::value *evidence = entry.metadata.if_contains("evidenceOnly");
    if (evidence && evidence->is_bool() && evidence->get_bool()) {
        painter->setPen(AppColors::of(AppColors::warningInkDeep));
        painter->drawText(QRect(g.summary.left(), y, g.summary.width(), m_detailLine), Qt::AlignVCenter | Qt::AlignLeft,
                          detailMetrics.elidedText(QStringLiteral("Arrival evidence · not part of the travel path"),
                                                   Qt::ElideRight, g.summary.width()));
    }

    // Time, then the map action.
    painter->setFont(m_detailFont);
    const QRectF clock(g.time.left(), g.time.center().y() - 7, 14, 14);
    LineIcons::paint(*painter, LineIcon::clock, clock, AppColors::of(AppColors::textMuted));
    painter->setPen(QColor::fromRgba(AppColors::textSecondary));
    // The clock takes 14 pixels and a gap of 6 before the text.
    const QRect timeText = g.time.adjusted(20, 0, 0, 0);
    painter->drawText(timeText, Qt::AlignVCenter | Qt::AlignLeft,
                      detailMetrics.elidedText(rider_activity::timeText(entry.occurredAt, zone), Qt::ElideRight,
                                               std::max(0, timeText.width())));
    if (!g.map.isEmpty()) {
        const QColor accent = activityAccent();
        // The ring is mixed on the card's own tint and not on plain white, since the button lies
        // on the card.
        kitPaintRingedFace(*painter, g.map, 10, AppColors::over(accent, 0.35, AppColors::over(kindColor, 0.05)),
                           Qt::white);
        const QFont mapFont = m_badgeFont;
        const QFontMetrics mapMetrics(mapFont);
        // Icon, gap and word are centred as one piece. If the word is 24 wide the total is 44, so
        // drawing starts 22 left of the button's centre.
        const int total = 16 + 4 + mapMetrics.horizontalAdvance(QStringLiteral("Map"));
        const double left = g.map.center().x() - total / 2.0;
        LineIcons::paint(*painter, LineIcon::locationPin, QRectF(left, g.map.center().y() - 8, 16, 16), accent);
        painter->setPen(accent);
        painter->setFont(mapFont);
        painter->drawText(QRectF(left + 20, g.map.top(), total, g.map.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          QStringLiteral("Map"));
    }
}

// Finds the part of the row under the pointer with the same geometry as paint. Day rows,
// placeholders and other kinds of help event go to the base class.
bool RiderActivityDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    const auto *rows = qobject_cast<const RiderActivityListModel *>(index.model());
    const RiderTimelineEntry *entry = rows ? rows->entryAt(index.row()) : nullptr;
    // The entry is tested first: it is null when the model is of another type, and then rows must
    // not be used.
    if (!entry || event->type() != QEvent::ToolTip
        || rows->rowAt(index.row()).kind != RiderActivityListModel::RowKind::event)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const RiderActivityListModel::Row &row = rows->rowAt(index.row());
    const Geometry g = geometry(option.rect, *entry, row.linked);
    QString tip;
    QRect area;
    if (g.icon.contains(event->pos())) {
        tip = rider_activity::iconTooltip(*entry);
        area = g.icon;
    } else if (g.map.contains(event->pos())) {
        tip = rider_activity::mapTooltip(*entry, rows->zone());
        area = g.map;
    } else if (g.time.contains(event->pos())) {
        tip = rider_activity::timeTooltip(entry->occurredAt, rows->zone());
        // The link icon is small, so its target grows by 3 on each side, from 14 to 20 pixels.
        area = g.time;
    } else if (row.linked && g.link.adjusted(-3, -3, 3, 3).contains(event->pos())) {
        tip = QStringLiteral("Related to the previous event");
        area = g.link;
    }
    if (tip.isEmpty()) {
        // Over a part without a tip the old one is taken down at once, and the event still counts
        // as handled.
        QToolTip::hideText();
        return true;
    }
    // The area tells Qt to hide the tip when the pointer leaves it, so moving from the time to the
    // map does not leave the wrong text standing. It is in viewport coordinates, like option.rect.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), area);
    return true;
}

// The view passes mouse and key events here before any editing, which is how a painted button can
// be pressed without a widget per row. Only event rows with a location react; true means the event
// was used up.
bool RiderActivityDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    const auto *rows = qobject_cast<const RiderActivityListModel *>(model);
    if (!rows || rows->rowAt(index.row()).kind != RiderActivityListModel::RowKind::event)
        return false;
    const RiderTimelineEntry *entry = rows->entryAt(index.row());
    if (!entry || !entry->location)
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const Geometry g = geometry(option.rect, *entry, rows->rowAt(index.row()).linked);
        if (mouse->button() == Qt::LeftButton && g.map.contains(mouse->position().toPoint())) {
            // Only the id is sent. The receiver looks the entry up again, so no pointer into the
            // model leaves this call.
            Q_EMIT mapRequested(entry->id);
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // A focused row with a location opens it with Enter or Space.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            Q_EMIT mapRequested(entry->id);
            return true;
        }
    }
    return false;
}

// ---- list view

RiderActivityListView::RiderActivityListView(QWidget *parent)
    : QListView(parent), m_rows(new RiderActivityListModel(this)), m_delegate(new RiderActivityDelegate(this))
{
    // View, model and delegate are set up together. The delegate reads the heights through a
    // pointer to this view's own list, so the view alone writes them. Scroll bars are off because
    // the view is made as tall as its content.
    setObjectName(QStringLiteral("activity-list"));
    setAccessibleName(QStringLiteral("Activity"));
    setModel(m_rows);
    setItemDelegate(m_delegate);
    m_delegate->setHeightCache(&m_heights);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // A reset measures the whole list again, while inserted rows, such as a further page, are
    // measured alone and added to the total.
    connect(m_rows, &QAbstractItemModel::modelReset, this, &RiderActivityListView::remeasure);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { remeasureFrom(first, last); });
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        // The remaining heights close up to match the model's new row numbers: removing rows 5 to
        // 7 drops three values. The total is then added up again from what is left.
        m_heights.remove(first, last - first + 1);
        m_contentHeight = 0;
        for (int h : std::as_const(m_heights))
            m_contentHeight += h;
        setFixedHeight(m_contentHeight);
    });
}

QSize RiderActivityListView::sizeHint() const
{
    return QSize(600, m_contentHeight);
}

void RiderActivityListView::remeasure()
{
    // Remembered so that resizeEvent can tell a change of width, which changes the row heights,
    // from the change of height that setFixedHeight itself causes.
    m_measuredWidth = width();
    m_heights.clear();
    m_contentHeight = 0;
    // With no rows the range is 0 to -1: the loop does not run, nothing is inserted and the height
    // becomes 0.
    remeasureFrom(0, m_rows->rowCount() - 1);
}

// Expects m_heights to describe the rows without the new ones, and m_contentHeight to be their
// sum. Both ends of the range are included.
void RiderActivityListView::remeasureFrom(int first, int last)
{
    QList<int> added;
    added.reserve(last - first + 1);
    // Before the first layout the viewport may have no width yet, so the view's own width stands
    // in.
    const int w = viewport()->width() > 0 ? viewport()->width() : width();
    for (int r = first; r <= last; ++r) {
        const int h = m_delegate->rowHeight(m_rows->rowAt(r), m_rows->entryAt(r), w);
        added.append(h);
        m_contentHeight += h;
    }
    // Room for all the new rows is made in one step and then filled, so the heights behind them
    // move only once.
    m_heights.insert(first, added.size(), 0);
    std::copy(added.cbegin(), added.cend(), m_heights.begin() + first);
    setFixedHeight(m_contentHeight);
}

void RiderActivityListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Without this test each setFixedHeight would bring a resize and another round of measuring.
    if (width() != m_measuredWidth)
        remeasure();
}

void RiderActivityListView::wheelEvent(QWheelEvent *event)
{
    // The list never scrolls itself: the page does.
    event->ignore();
}

// Where the map button of an entry lies, in viewport coordinates. The rectangle is empty when the
// id is not in the list or the entry has no location.
QRect RiderActivityListView::mapActionRect(const QString &entryId) const
{
    const int row = m_rows->rowOfEntry(entryId);
    if (row < 0)
        return {};
    const RiderTimelineEntry *entry = m_rows->entryAt(row);
    return m_delegate->geometry(visualRect(m_rows->index(row)), *entry, m_rows->rowAt(row).linked).map;
}

// ---- card

RiderActivityTimeline::RiderActivityTimeline(RiderActivityTimelineInputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("rider-activity-timeline"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 14);

    m_controls = new QWidget(content);
    m_controls->setObjectName(QStringLiteral("activity-controls"));
    m_controls->setAttribute(Qt::WA_StyledBackground);
    m_controls->setStyleSheet(QStringLiteral(
                                  "#activity-controls { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                  .arg(AppColors::css(AppColors::surfaceSubtle), AppColors::css(AppColors::borderLight)));
    auto *controlsColumn = new QVBoxLayout(m_controls);
    controlsColumn->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new ActivityIconTile(LineIcon::history, QColor(), 36, m_controls), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(kitText(QStringLiteral("Activity timeline"), 16, 900, AppColors::of(AppColors::textDark), m_controls));
    m_count = kitText(QString(), 12, 800, activityAccent(), m_controls);
    m_count->setObjectName(QStringLiteral("activity-count"));
    m_count->setToolTip(QStringLiteral("Events loaded in this timeline"));
    // The style sheet holds the accent as fixed text, so the label keeps an old colour until this
    // function runs again and writes it anew.
    kitFollowAppearance(m_count, [count = m_count] {
        kitSetTextColor(count, activityAccent());
        count->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px; padding: 1px 8px;")
                                 .arg(AppColors::over(activityAccent(), 0.12).name()));
    });
    titleRow->addWidget(m_count);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    auto *zoneRow = new QHBoxLayout;
    zoneRow->setSpacing(6);
    zoneRow->addWidget(new LineIconView(LineIcon::clock, AppColors::of(AppColors::textMuted), 14, m_controls));
    m_zone = kitText(QString(), 12, 600, AppColors::of(AppColors::textMuted), m_controls);
    m_zone->setObjectName(QStringLiteral("activity-zone"));
    zoneRow->addWidget(m_zone, 1);
    titles->addLayout(zoneRow);
    head->addLayout(titles, 1);
    auto *refreshButton = new AppIconButton(
        LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 20), QStringLiteral("Refresh activity"),
        m_controls);
    refreshButton->setObjectName(QStringLiteral("activity-refresh"));
    refreshButton->setAccessibleName(QStringLiteral("Refresh activity"));
    // Goes null when the card is destroyed, so a callback that fires later does nothing instead of
    // touching a dead object.
    QPointer<RiderActivityTimeline> self(this);
    refreshButton->setOnPressed([self] {
        if (self)
            self->reload();
    });
    m_refresh = refreshButton;
    head->addWidget(refreshButton, 0, Qt::AlignTop);
    controlsColumn->addLayout(head);

    auto *toolbar = new QHBoxLayout;
    auto *toggle = new ActivityFilterToggle(m_controls);
    connect(toggle, &QAbstractButton::clicked, this, &RiderActivityTimeline::toggleFilters);
    // Kept as a plain button and cast back to ActivityFilterToggle in refreshFilters without a
    // check, so it must stay of that class.
    m_filterToggle = toggle;
    toolbar->addWidget(toggle);
    toolbar->addStretch(1);
    m_sortButton = new QToolButton(m_controls);
    m_sortButton->setObjectName(QStringLiteral("activity-sort"));
    m_sortButton->setAutoRaise(true);
    m_sortButton->setIconSize(QSize(20, 20));
    m_sortButton->setIcon(LineIcons::icon(LineIcon::trendingDown, QColor::fromRgba(AppColors::textDark), 20));
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_sortButton);
    menu->setObjectName(QStringLiteral("activity-sort-menu"));
    for (const auto &[value, label] : {std::pair{QStringLiteral("desc"), QStringLiteral("Newest first")},
                                       std::pair{QStringLiteral("asc"), QStringLiteral("Oldest first")}}) {
        QAction *action = menu->addAction(label);
        // refreshControls finds the action for the current sort by this name, so the prefix and
        // the sort value must match the text it builds there.
        action->setObjectName(QStringLiteral("activity-sort-") + value);
        action->setCheckable(true);
        const QString chosen = value;
        connect(action, &QAction::triggered, this, [self, chosen] {
            if (self)
                self->setSort(chosen);
        });
    }
    m_sortButton->setMenu(menu);
    toolbar->addWidget(m_sortButton);
    controlsColumn->addLayout(toolbar);

    m_filterPanel = new QWidget(m_controls);
    m_filterPanel->setObjectName(QStringLiteral("activity-filter-panel"));
    auto *panelColumn = kitColumnLayout(m_filterPanel, 8);
    auto *panelHead = new QHBoxLayout;
    panelHead->addWidget(kitText(QStringLiteral("Event types"), 13, 800, AppColors::of(AppColors::textDark), m_filterPanel));
    panelHead->addStretch(1);
    auto *clear = new AppTextButton(QStringLiteral("Clear filters"), m_filterPanel);
    clear->setObjectName(QStringLiteral("activity-clear-filters"));
    clear->setOnPressed([self] {
        if (self)
            self->clearFilters();
    });
    m_clearFilters = clear;
    panelHead->addWidget(clear);
    panelColumn->addLayout(panelHead);
    auto *chips = new QWidget(m_filterPanel);
    auto *flow = new FlowLayout(8, 8, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    // This helper captures by reference, which is fine because it runs only inside the
    // constructor. The click handler outlives it and therefore takes copies of the type and the
    // guarded pointer.
    auto addChip = [&](const QString &type, const QString &label) {
        auto *chip = new ActivityFilterChip(type, label, chips);
        const QString chosen = type;
        connect(chip, &QAbstractButton::clicked, this, [self, chosen] {
            if (!self)
                return;
            if (chosen.isEmpty())
                self->clearFilters();
            else
                self->toggleType(chosen);
        });
        flow->addWidget(chip);
        m_chips.append(chip);
    };
    // The chip for all events comes first; the others follow in the order of the label table.
    addChip(QString(), QStringLiteral("All events"));
    for (const auto &[type, label] : riderTimelineEventLabels())
        addChip(type, label);
    panelColumn->addWidget(chips);
    controlsColumn->addWidget(m_filterPanel);
    column->addWidget(m_controls);

    m_list = new RiderActivityListView(content);
    connect(m_list->painter(), &RiderActivityDelegate::mapRequested, this, &RiderActivityTimeline::openMap);
    column->addWidget(m_list);

    // An empty holder that stays in place; refreshFooter changes what is inside it.
    m_footer = new QWidget(content);
    auto *footerColumn = new QVBoxLayout(m_footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_footer);

    m_frame = new RiderPanelFrame(content, 18, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    // Has to come last, since it touches the list, the controls and the footer. There is no
    // controller yet, so it shows an empty card without a message.
    refresh();
}

RiderActivityTimeline::~RiderActivityTimeline()
{
    // The controller is a child and is deleted only after this body, by the base class. It is told
    // to stop here, while the card's members still exist.
    if (m_controller)
        m_controller->dispose();
}

// Applies to every card, not to one. The loader looks the function up for each page, so a change
// also affects the next page of a list already open. An empty function brings the service back.
void RiderActivityTimeline::setFetchOverride(RiderActivityFetch fetch)
{
    activityFetchOverride() = std::move(fetch);
}

void RiderActivityTimeline::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing creates the controller and loads; hiding the card and showing it
    // again keeps what is there. The signal is connected before the reload so that its first
    // change is not missed.
    if (!m_controller) {
        m_controller = new RiderTimelineController({}, this);
        connect(m_controller, &RiderTimelineController::changed, this, &RiderActivityTimeline::refresh);
        reload();
    }
}

void RiderActivityTimeline::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= 600;
    m_frame->setInset(wide ? 18 : 12);
    const int pad = wide ? 16 : 12;
    m_controls->layout()->setContentsMargins(pad, pad, pad, pad);
    // The chip needs 50 beside its label, and 30 more are kept free. With controls 300 wide and a
    // padding of 12 the label may take 196, so the chip is at most 246 in a panel of 276.
    const int limit = std::max(0, m_controls->width() - 2 * pad - 80);
    for (QAbstractButton *chip : std::as_const(m_chips))
        static_cast<ActivityFilterChip *>(chip)->setLabelLimit(limit);
}

void RiderActivityTimeline::setInputs(RiderActivityTimelineInputs inputs)
{
    // Equal inputs end here, so the owner may pass them again on each of its own refreshes without
    // causing a request.
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    refreshControls();
    // Before the first showing the inputs are only stored; showEvent loads with the latest ones.
    if (m_controller)
        reload();
}

// Starts the list again from the current inputs, filters and sort. Without a controller there is
// nothing to do, as showEvent calls it once there is one.
void RiderActivityTimeline::reload()
{
    if (!m_controller)
        return;
    RiderActivityQuery base;
    base.riderId = m_inputs.riderId;
    base.branchId = m_inputs.branchId;
    base.from = m_inputs.from;
    base.to = m_inputs.to;
    // The types go out in table order, so the order in which chips were clicked makes no
    // difference to the query.
    base.types = rider_activity::typesInTableOrder(m_selected);
    base.sort = m_sort;
    // The loader keeps its own copy of the query and changes only the cursor. Further pages thus
    // belong to the same period, filters and sort as the first, even if the card's fields have
    // changed in between.
    RiderTimelineController::Loader loader = [base](std::optional<QString> cursor) {
        RiderActivityQuery query = base;
        query.cursor = std::move(cursor);
        if (const RiderActivityFetch fetch = activityFetchOverride())
            return fetch(std::move(query));
        return activityServiceFetch(std::move(query));
    };
    runDetached(m_controller->refresh(std::move(loader)), "rider activity refresh");
}

// When more pages remain the next one is asked for again; otherwise the list is loaded from the
// start.
void RiderActivityTimeline::retry()
{
    if (m_controller && m_controller->hasMore())
        loadMore();
    else
        reload();
}

void RiderActivityTimeline::loadMore()
{
    if (m_controller)
        runDetached(m_controller->loadMore(), "rider activity more");
}

// Opening the panel is only a matter of display, so it does not load anything.
void RiderActivityTimeline::toggleFilters()
{
    m_filtersOpen = !m_filtersOpen;
    refreshFilters();
}

void RiderActivityTimeline::toggleType(const QString &type)
{
    // A type is added only when it is absent, so the list holds it at most once and its size can
    // serve as the number in the filter label.
    if (m_selected.contains(type))
        m_selected.removeAll(type);
    else
        m_selected.append(type);
    // The chips change before the request starts, so a click shows at once and does not wait for
    // the answer.
    refreshFilters();
    reload();
}

// Serves the clear button, the "All events" chip and the footer's action. It reads again even when
// no type was chosen.
void RiderActivityTimeline::clearFilters()
{
    m_selected.clear();
    refreshFilters();
    reload();
}

void RiderActivityTimeline::setSort(const QString &sort)
{
    // Choosing the sort already in use does not cost a request.
    if (sort == m_sort)
        return;
    m_sort = sort;
    refreshControls();
    reload();
}

// Brings the whole card in line with the controller; runs at the end of construction and on each
// changed signal. It may run often, so it must not start a load itself.
void RiderActivityTimeline::refresh()
{
    static const QList<RiderTimelineEntry> none;
    const bool loading = m_controller && m_controller->loading();
    m_list->rows()->setEntries(m_controller ? m_controller->entries() : none, m_inputs.timeZone);
    // Set after the entries and taken away again as soon as loading ends, by passing an empty
    // list.
    m_list->rows()->setPlaceholders(loading ? rider_activity::placeholders(m_inputs.from) : none);
    // Asked after both calls, because placeholders alone are enough to show the list.
    m_list->setVisible(m_list->rows()->rowCount() > 0);
    refreshControls();
    refreshFooter();
}

void RiderActivityTimeline::refreshControls()
{
    // Counts the events loaded so far, not those that exist; it grows with each page and is hidden
    // at 0.
    const int count = m_controller ? int(m_controller->entries().size()) : 0;
    m_count->setText(rider_activity::eventCountText(count));
    m_count->setVisible(count > 0);
    m_zone->setText(QStringLiteral("Times in ") + m_inputs.timeZone);
    // Off while a load runs, so the button cannot start a second one on top of it.
    m_refresh->setEnabled(!(m_controller && m_controller->loading()));
    const QString sortLabel = m_sort == u"asc" ? QStringLiteral("Oldest first") : QStringLiteral("Newest first");
    m_sortButton->setToolTip(QStringLiteral("Sort activity: ") + sortLabel);
    m_sortButton->setAccessibleName(QStringLiteral("Sort activity: ") + sortLabel);
    m_sortButton->setIcon(LineIcons::icon(m_sort == u"asc" ? LineIcon::trendingUp : LineIcon::trendingDown,
                                          QColor::fromRgba(AppColors::textDark), 20));
    for (QAction *action : m_sortButton->menu()->actions())
        action->setChecked(action->objectName() == QStringLiteral("activity-sort-") + m_sort);
    refreshFilters();
}

void RiderActivityTimeline::refreshFilters()
{
    static_cast<ActivityFilterToggle *>(m_filterToggle)
        ->setState(rider_activity::filterLabel(int(m_selected.size())), m_filtersOpen, !m_selected.isEmpty());
    m_filterPanel->setVisible(m_filtersOpen);
    m_clearFilters->setVisible(!m_selected.isEmpty());
    for (QAbstractButton *button : std::as_const(m_chips)) {
        auto *chip = static_cast<ActivityFilterChip *>(button);
        // The chip without a type is lit exactly when no type is chosen, so either it or at least
        // one type is marked.
        chip->setSelected(chip->type().isEmpty() ? m_selected.isEmpty() : m_selected.contains(chip->type()));
    }
}

// Builds the footer anew on each call. An error comes first, then an empty result, then the button
// for more; while loading without an error the footer is hidden, as the placeholders already show
// that work is going on.
void RiderActivityTimeline::refreshFooter()
{
    if (m_footerContent) {
        m_footerContent->hide();
        // This can run from a click on a button inside the old content, such as Retry, so the
        // button must outlive its own handler. Hiding takes effect at once, and deletion waits for
        // the event loop.
        m_footerContent->deleteLater();
    }
    if (!m_controller)
        return;
    QPointer<RiderActivityTimeline> self(this);
    QWidget *content = nullptr;
    if (const std::optional<QString> &error = m_controller->error()) {
        content = activityMessage(LineIcon::cloudOff, QStringLiteral("Activity unavailable"), *error,
                                  QStringLiteral("Retry"), [self] {
                                      if (self)
                                          self->retry();
                                  });
    } else if (!m_controller->loading() && m_controller->entries().isEmpty()) {
        // With filters on, an empty list may be due to them, so the message says so and offers to
        // clear them. Without filters there is nothing to offer.
        if (m_selected.isEmpty()) {
            content = activityMessage(LineIcon::history, QStringLiteral("No activity yet"),
                                      QStringLiteral("No events were recorded for this period and branch."), {}, {});
        } else {
            content = activityMessage(
                LineIcon::history, QStringLiteral("No activity yet"),
                QStringLiteral("No events match these filters. Try another event type or period."),
                QStringLiteral("Clear event filters"), [self] {
                    if (self)
                        self->clearFilters();
                });
        }
    } else if (m_controller->hasMore() && !m_controller->loading()) {
        auto *more = new AppOutlinedButton(QStringLiteral("Load more activity"));
        more->setObjectName(QStringLiteral("activity-load-more"));
        kitAccentIcon(more, LineIcon::dropDown, 18);
        more->setOnPressed([self] {
            if (self)
                self->loadMore();
        });
        // The stretches on both sides centre the button at its own width.
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        more->setParent(holder);
        row->addWidget(more);
        row->addStretch(1);
        content = holder;
    }
    m_footerContent = content;
    if (content)
        m_footer->layout()->addWidget(content);
    // A hidden footer takes no place in the column, so no gap is left under the list.
    m_footer->setVisible(content != nullptr);
}

void RiderActivityTimeline::openMap(const QString &entryId)
{
    // The entry may have gone since the click, so it is looked up by id. This relies on entryAt
    // answering null for the negative row of an unknown id.
    const int row = m_list->rows()->rowOfEntry(entryId);
    const RiderTimelineEntry *entry = m_list->rows()->entryAt(row);
    if (!entry || !entry->location)
        return;
    // Copied out now, because the entry belongs to the model and may be replaced while the map is
    // opening.
    const double latitude = entry->location->latitude;
    const double longitude = entry->location->longitude;
    QPointer<RiderActivityTimeline> self(this);
    // Captures nothing and takes all it needs as parameters, which are copied into the coroutine's
    // frame. Captures would belong to the lambda object, and that is gone once openMap returns.
    auto open = [](QPointer<RiderActivityTimeline> card, double lat, double lng) -> QCoro::Task<void> {
        QCoro::Task<bool> opening = GoogleMapsLauncher::openLocation(lat, lng);
        const bool opened = co_await std::move(opening);
        // The card may have been closed during the wait; the guarded pointer is then null and no
        // message is shown.
        if (!opened && card)
            AppFeedback::showToast(card, QStringLiteral("Could not open Google Maps."), std::nullopt,
                                   AppToastType::error);
    };
    runDetached(open(self, latitude, longitude), "rider activity map");
}
