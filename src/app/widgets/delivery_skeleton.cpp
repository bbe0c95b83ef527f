/*
 * Shows loading and failed states for delivery views. A skeleton keeps the real child in its
 * layout and lays a cover over it, which reads the child's live geometry at each paint and draws
 * blocks in place of its contents. One function, applyState(), brings cover, focus, accessible
 * name and animation into line with the enabled flag, and runs on construction, on a change of the
 * flag and on each show. The map placeholder wraps its hand-placed parts in such a skeleton, while
 * the card grid arranges cards that its caller makes.
 */
#include "widgets/delivery_skeleton.h"

#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// Holds a widget's own focus policy while the placeholder is on. Its presence also marks the
// widget as already saved.
const char *const kSkeletonFocusProperty = "deliverySkeletonFocus";

} // namespace

// Covers the child: paints the blocks and swallows every input meant for it.
class DeliverySkeletonCover : public QWidget
{
public:
    explicit DeliverySkeletonCover(DeliverySkeleton *owner)
        : QWidget(owner), m_owner(owner)
    {
        // The cover paints nothing but its blocks, so the child's own backgrounds and frames stay
        // visible between them.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // The blocks are gathered afresh at each paint, so a child that changes its text or layout
    // while loading needs no notice to the cover.
    void paintEvent(QPaintEvent *) override
    {
        QWidget *child = m_owner->m_child;
        if (!child)
            return;
        QPainterPath blocks;
        collect(child, blocks);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush());
        painter.drawPath(blocks);
    }

    // Accepting a mouse event ends it here. A wheel event is ignored and reported as unhandled, so
    // Qt offers it to the cover's parents; the covered child is a sibling and is not among them.
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            // Scrolling passes on to the page; nothing under the cover takes it.
            if (event->type() == QEvent::Wheel)
                event->ignore();
            else
                event->accept();
            return event->type() != QEvent::Wheel;
        default:
            return QWidget::event(event);
        }
    }

private:
    QBrush brush() const
    {
        if (!m_owner->isShimmering())
            return QColor::fromRgba(DeliverySkeleton::baseColor);
        // From the start edge at −0.3 of the half height to the end edge at +0.3, slid across
        // the width from −0.5 to 1.5 of it.
        const QRectF r = rect();
        // The sweep value 0 to 1 becomes a shift of −0.5 to 1.5 widths. On a cover 200 wide the
        // gradient starts at x = −100 and ends at x = 300. Leaving the slight tilt aside, the
        // bright band lies between 0.1 and 0.4 of its length: −80 to −20 at the start, 320 to 380
        // at the end. Both are out of sight, so the jump back to the start of the loop does not
        // show.
        const double slide = -0.5 + 2.0 * m_owner->m_sweep.currentValue().toDouble();
        const double dx = slide * r.width();
        QLinearGradient gradient(QPointF(r.left() + dx, r.center().y() - 0.3 * r.height() / 2),
                                 QPointF(r.right() + dx, r.center().y() + 0.3 * r.height() / 2));
        gradient.setColorAt(0.1, QColor::fromRgba(DeliverySkeleton::baseColor));
        gradient.setColorAt(0.3, QColor::fromRgba(DeliverySkeleton::highlightColor));
        gradient.setColorAt(0.4, QColor::fromRgba(DeliverySkeleton::baseColor));
        // Beyond its ends the gradient repeats the end colours, both the base colour, so the parts
        // the band has not reached look like the still fill.
        gradient.setSpread(QGradient::PadSpread);
        return gradient;
    }

    // Leaves become blocks: a label's text line(s), a button, an icon, any widget without
    // visible children of its own.
    void collect(QWidget *widget, QPainterPath &blocks) const
    {
        bool hasVisibleChild = false;
        for (QObject *object : widget->children()) {
            // Layouts and other plain objects are among the children too, and hidden widgets or
            // separate windows take up no room here; none of them counts as content.
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || !child->isVisible() || child->isWindow())
                continue;
            hasVisibleChild = true;
            // A button is one block whatever it contains, so the walk does not go into it.
            if (qobject_cast<QAbstractButton *>(child)) {
                addBlock(child, QRectF(child->rect()), blocks, 10);
                continue;
            }
            collect(child, blocks);
        }
        // A container is represented by what is inside it; a block of its own would hide the gaps
        // between its children.
        if (hasVisibleChild)
            return;
        if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty()) {
            const QFontMetricsF metrics(label->font());
            const QRectF area = label->contentsRect();
            // The bar follows the text and not the label. In a label 200 wide and 40 high, centred
            // text 80 wide with a line height of 17 gives a bar 82 wide from x = 59, and 19 high
            // from y = 10.5. Text wider than the label is cut to the label's width. A label
            // without text, such as one with a pixmap, goes on to the plain block below.
            const double width = std::min(area.width(), metrics.horizontalAdvance(label->text()) + 2);
            const double height = std::min(area.height(), metrics.height());
            double left = area.left();
            if (label->alignment() & Qt::AlignHCenter)
                left = area.center().x() - width / 2;
            else if (label->alignment() & Qt::AlignRight)
                left = area.right() - width;
            const double top = area.center().y() - height / 2;
            addBlock(widget, QRectF(left, top - 1, width, height + 2), blocks, 6);
            return;
        }
        // The child itself as one block only when it is a plain leaf, not an empty frame.
        if (widget != m_owner->m_child)
            addBlock(widget, QRectF(widget->rect()), blocks, 8);
    }

    void addBlock(QWidget *widget, const QRectF &local, QPainterPath &blocks, double radius) const
    {
        // Widgets squeezed to almost nothing would leave specks, so they get no block.
        if (local.width() < 2 || local.height() < 2)
            return;
        // The cover fills the skeleton from its top left corner, so a position in the skeleton is
        // also a position in the cover.
        const QPointF origin = widget->mapTo(m_owner, QPoint(0, 0));
        blocks.addRoundedRect(local.translated(origin), radius, radius);
    }

    DeliverySkeleton *m_owner;
};

DeliverySkeleton::DeliverySkeleton(QWidget *child, bool enabled, bool sliver, QWidget *parent)
    : QWidget(parent), m_child(child), m_cover(nullptr), m_enabled(enabled), m_sliver(sliver)
{
    setObjectName(QStringLiteral("delivery-skeleton"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Made after the child has been added and kept out of the layout, so it takes no room; its
    // geometry is set by hand. It has to exist before applyState(), which uses it without a check.
    m_cover = new DeliverySkeletonCover(this);
    m_sweep.setStartValue(0.0);
    m_sweep.setEndValue(1.0);
    m_sweep.setDuration(periodMs);
    m_sweep.setLoopCount(-1);
    connect(&m_sweep, &QVariantAnimation::valueChanged, m_cover, qOverload<>(&QWidget::update));
    applyState();
}

bool DeliverySkeleton::isShimmering() const
{
    return m_enabled && AppMotion::animationsEnabled();
}

void DeliverySkeleton::setPlaceholder(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    applyState();
}

// Can be repeated without harm: the focus policies are saved once, and starting a running
// animation does nothing. The raise puts the cover back above siblings that were added or raised
// since.
void DeliverySkeleton::applyState()
{
    m_cover->setVisible(m_enabled);
    m_cover->setGeometry(rect());
    m_cover->raise();
    setChildFocus(m_enabled);
    // The box form is one element for assistive technology while it loads.
    setAccessibleName(m_enabled && !m_sliver ? QStringLiteral("Loading") : QString());
    // During construction the widget is not yet visible, so the sweep stays stopped until
    // showEvent() comes back here. A hidden skeleton therefore runs no timer.
    if (m_enabled && isShimmering() && isVisible())
        m_sweep.start();
    else
        m_sweep.stop();
}

// Turns keyboard focus off throughout the child's tree, or gives each widget back the policy it
// had. Widgets added while loading are caught at the next applyState(). A policy set by other code
// in the meantime is overwritten by the saved one.
void DeliverySkeleton::setChildFocus(bool placeholder)
{
    if (!m_child)
        return;
    QList<QWidget *> widgets = m_child->findChildren<QWidget *>();
    widgets.prepend(m_child);
    for (QWidget *widget : std::as_const(widgets)) {
        // A text box's viewport hands its focus policy on to the box: restoring the viewport's
        // own (none) would take the box's focus away again.
        if (widget->focusProxy())
            continue;
        if (placeholder) {
            // Saved on the first pass alone. A second pass, for example at a show after
            // construction, would otherwise record NoFocus as the widget's own policy and leave it
            // without focus for good.
            if (!widget->property(kSkeletonFocusProperty).isValid())
                widget->setProperty(kSkeletonFocusProperty, int(widget->focusPolicy()));
            widget->setFocusPolicy(Qt::NoFocus);
            // Changing the policy does not take focus from a widget that already has it, so it is
            // cleared separately.
            if (widget->hasFocus())
                widget->clearFocus();
        } else if (const QVariant saved = widget->property(kSkeletonFocusProperty); saved.isValid()) {
            widget->setFocusPolicy(Qt::FocusPolicy(saved.toInt()));
            // An invalid value removes the property, so the next loading phase saves the policy
            // afresh.
            widget->setProperty(kSkeletonFocusProperty, QVariant());
        }
    }
}

// The walk begins with the widget itself and stops at the first skeleton, whose answer is final:
// inside a disabled skeleton nested in an enabled one the result is false. A null widget, or one
// outside any skeleton, also gives false.
bool DeliverySkeleton::isLoading(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *skeleton = qobject_cast<const DeliverySkeleton *>(w))
            return skeleton->isPlaceholder();
    }
    return false;
}

void DeliverySkeleton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_cover->setGeometry(rect());
}

void DeliverySkeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyState();
}

void DeliverySkeleton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stops the repaints while nothing can be seen; showEvent() starts them again if the
    // placeholder is still on.
    m_sweep.stop();
}

// ---- Load error ----------------------------------------------------------------------------

DeliveryLoadError::DeliveryLoadError(std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("delivery-load-error"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(LineIcons::icon(LineIcon::wifiOff, QColor::fromRgba(AppColors::textMuted), 28).pixmap(28, 28));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *text = new QLabel(message, this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    AppTypography::apply(text, 14, 600);
    layout->addWidget(text);
    auto *retry = new AppTextButton(QStringLiteral("Retry"), this);
    retry->setObjectName(QStringLiteral("delivery-load-error-retry"));
    kitAccentIcon(retry, LineIcon::refresh, 18);
    // The button keeps the callback, since the constructor's argument ends with the constructor.
    // An empty callback makes the press do nothing.
    retry->setOnPressed([onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
}

// ---- Map placeholder -----------------------------------------------------------------------

namespace {

// The grey area with a folded-map glyph of 72 in its middle.
class DeliveryMapArea : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor::fromRgba(AppColors::placeholderFill));
        const QRectF box(width() / 2.0 - 36, height() / 2.0 - 36, 72, 72);
        QPen pen(QColor::fromRgba(AppColors::borderLight), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const double third = box.width() / 3;
        // The outline zigzags to look folded. With thirds of 24, the top edge runs through heights
        // 8, 0, 8, 0 and the bottom edge, from the right, through 64, 72, 64, 72. The two lines
        // drawn after it are the creases, at 24 and 48 across.
        const QPolygonF fold{box.topLeft() + QPointF(0, 8), box.topLeft() + QPointF(third, 0),
                             box.topLeft() + QPointF(2 * third, 8), box.topRight(),
                             box.bottomRight() - QPointF(0, 8), box.bottomLeft() + QPointF(2 * third, 0),
                             box.bottomLeft() + QPointF(third, -8), box.bottomLeft()};
        painter.drawPolygon(fold);
        painter.drawLine(box.topLeft() + QPointF(third, 0), box.bottomLeft() + QPointF(third, -8));
        painter.drawLine(box.topLeft() + QPointF(2 * third, 8), box.bottomLeft() + QPointF(2 * third, 0));
    }
};

} // namespace

DeliveryMapSkeleton::DeliveryMapSkeleton(QWidget *topStrip, QWidget *controls, QWidget *parent)
    : QWidget(parent), m_area(new DeliveryMapArea), m_topStrip(topStrip), m_controls(controls)
{
    setObjectName(QStringLiteral("delivery-map-skeleton"));
    // The stack has no layout, because its parts overlap; resizeEvent() places them. The area is
    // parented first and so lies beneath the strip and the controls, which now belong to the stack
    // as well.
    auto *stack = new QWidget;
    m_area->setParent(stack);
    if (m_topStrip)
        m_topStrip->setParent(stack);
    if (m_controls)
        m_controls->setParent(stack);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DeliverySkeleton(stack, true));
}

void DeliveryMapSkeleton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_area->setGeometry(0, 0, width(), height());
    if (m_topStrip)
        m_topStrip->setGeometry(10, 10, std::max(0, width() - 72), m_topStrip->sizeHint().height());
    if (m_controls) {
        const QSize size = m_controls->sizeHint();
        m_controls->setGeometry(width() - 10 - size.width(), 10, size.width(), size.height());
    }
}

// ---- Card grid -----------------------------------------------------------------------------

int DeliverySkeletonCardGrid::columnsFor(bool compact, int width)
{
    return !compact && width >= 860 ? 2 : 1;
}

DeliverySkeletonCardGrid::DeliverySkeletonCardGrid(bool compact, int count,
                                                   const std::function<QWidget *(int index)> &card, QWidget *parent)
    : QWidget(parent), m_compact(compact)
{
    // The callback runs once per index, here, and is not kept. It has to return a widget, which
    // the grid then owns.
    for (int i = 0; i < count; ++i) {
        QWidget *w = card(i);
        w->setParent(this);
        m_cards.append(w);
    }
    relayout();
}

void DeliverySkeletonCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Places the cards row by row. At a width of 1000, not compact, two columns with a gap of 10 give
// cards 495 wide at x = 0 and 505. A card keeps its own height, and the tallest in a row sets
// where the next row starts.
void DeliverySkeletonCardGrid::relayout()
{
    m_columns = columnsFor(m_compact, width());
    const int spacing = spacingFor(m_compact);
    const int cardWidth = (width() - (m_columns - 1) * spacing) / m_columns;
    int y = 0;
    for (int i = 0; i < m_cards.size(); i += m_columns) {
        int rowHeight = 0;
        for (int c = 0; c < m_columns && i + c < m_cards.size(); ++c) {
            QWidget *card = m_cards.at(i + c);
            const int h = card->hasHeightForWidth() ? card->heightForWidth(cardWidth) : card->sizeHint().height();
            card->setGeometry(c * (cardWidth + spacing), y, cardWidth, h);
            rowHeight = std::max(rowHeight, h);
        }
        y += rowHeight + spacing;
    }
    // The last row's gap is taken off again: three rows of 100 with gaps of 10 give 320. Without
    // cards the result would be negative, hence the zero. The height follows from the width alone,
    // so a resize that changes just the height gives the same result.
    setMinimumHeight(std::max(0, y - spacing));
}
