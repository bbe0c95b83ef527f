/*
 * Draws an on/off switch that reports taps through a callback and leaves its value to the owner,
 * who answers with setValue. The value changes at once, while a separate knob position between 0
 * and 1 follows by animation; painting reads that position, so knob and colours move together.
 * Mouse and keyboard both end in tap, which checks whether taps are enabled. Loading adds a small
 * child over the track's centre and doesn't hold back taps by itself.
 */
#include "widgets/active_toggle_pill.h"

#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "widgets/app_skeleton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
// Margin on every side of the track, so that the shadow isn't cut off at the widget's edge.
constexpr double shadowRoom = 3;
}

ActiveTogglePill::ActiveTogglePill(bool value, std::function<void()> onTap, QWidget *parent)
    : ActiveTogglePill(value, std::move(onTap), Style(), parent)
{
}

// The knob position starts at the end that matches the value, so a new pill appears settled,
// without an animation.
ActiveTogglePill::ActiveTogglePill(bool value, std::function<void()> onTap, const Style &style, QWidget *parent)
    : QWidget(parent), m_value(value), m_onTap(std::move(onTap)), m_style(style), m_position(value ? 1.0 : 0.0), m_animation(new QVariantAnimation(this))
{
    // With the default style this is 68 × 36: the 62 × 30 track plus 3 pixels on each side.
    setFixedSize(sizeHint());
    // Focus comes by the Tab key; a click doesn't take it from the widget that has it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toDouble();
        update();
    });
    setAccessibleName(value ? QStringLiteral("On") : QStringLiteral("Off"));
}

QSize ActiveTogglePill::sizeHint() const
{
    return {int(std::ceil(m_style.width + 2 * shadowRoom)), int(std::ceil(m_style.height + 2 * shadowRoom))};
}

QRectF ActiveTogglePill::trackRect() const
{
    return QRectF(shadowRoom, shadowRoom, m_style.width, m_style.height);
}

QColor ActiveTogglePill::activeColor() const
{
    return m_style.activeColor.value_or(AppColors::accent());
}

void ActiveTogglePill::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleName(value ? QStringLiteral("On") : QStringLiteral("Off"));
    m_animation->stop();
    if (AppMotion::animationsEnabled()) {
        // Starts from where the knob is now, so a change in the middle of a run turns it back
        // without a jump.
        m_animation->setStartValue(m_position);
        m_animation->setEndValue(value ? 1.0 : 0.0);
        m_animation->start();
    } else {
        m_position = value ? 1.0 : 0.0;
        update();
    }
}

void ActiveTogglePill::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    // The old placeholder goes in either case, and the null pointer tells resizeEvent there is
    // nothing to move.
    delete m_placeholder;
    m_placeholder = nullptr;
    if (loading) {
        m_placeholder = new AppSkeleton(12.0, 12, AppSkeleton::Shape::circle, std::nullopt, this);
        m_placeholder->setFixedSize(12, 12);
        // Clicks pass through to the pill, which would otherwise have a dead spot in its middle.
        m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QPointF c = trackRect().center();
        // Half of the 12 pixel side is taken off the centre: the default track centre (34, 18)
        // puts it at (28, 12).
        m_placeholder->move(int(std::lround(c.x() - 6)), int(std::lround(c.y() - 6)));
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_placeholder->show();
    }
}

void ActiveTogglePill::setTapEnabled(bool enabled)
{
    m_tapEnabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ActiveTogglePill::tap()
{
    if (m_tapEnabled && m_onTap)
        m_onTap();
}

void ActiveTogglePill::mousePressEvent(QMouseEvent *event)
{
    // A press with another button clears the mark. The event is accepted even when taps are off,
    // so a clickable parent doesn't react to it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ActiveTogglePill::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    QPainterPath shape;
    shape.addRoundedRect(trackRect(), m_style.height / 2, m_style.height / 2);
    // The release must fall on the rounded track; dragging off it, or onto the shadow margin,
    // cancels the tap.
    if (wasPressed && event->button() == Qt::LeftButton && shape.contains(event->position()))
        tap();
    event->accept();
}

void ActiveTogglePill::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ActiveTogglePill::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_placeholder) {
        const QPointF c = trackRect().center();
        m_placeholder->move(int(std::lround(c.x() - 6)), int(std::lround(c.y() - 6)));
    }
}

void ActiveTogglePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor a = activeColor();
    const double t = m_position;
    const QRectF track = trackRect();
    const double radius = track.height() / 2;

    if (m_tapEnabled) {
        for (int i = 3; i >= 1; --i) {
            // Layers go from the widest to the narrowest. At i = 3 one reaches 1.8 pixels past the
            // sides and, with the shift, 2.8 below, just inside shadowRoom.
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::of(ToggleTones::trackShadow));
            painter.drawRoundedRect(track.translated(0, 1).adjusted(-i * 0.6, -i * 0.3, i * 0.6, i * 0.6), radius + i,
                                    radius + i);
        }
    }

    QColor onFill = a;
    onFill.setAlphaF(float(m_style.activeFillOpacity));
    QColor onBorder = a;
    onBorder.setAlphaF(0.55f);
    // Blends each channel, alpha included, in a straight line: t = 0 gives the off colour and t =
    // 1 the on colour.
    auto mix = [t](const QColor &off, const QColor &on) {
        return QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * float(t),
                                off.greenF() + (on.greenF() - off.greenF()) * float(t),
                                off.blueF() + (on.blueF() - off.blueF()) * float(t),
                                off.alphaF() + (on.alphaF() - off.alphaF()) * float(t));
    };
    // Off colours are opaque; the on fill is laid over white so the track never shows the page.
    painter.setBrush(mix(AppColors::of(AppColors::placeholderFill), AppColors::over(a, m_style.activeFillOpacity)));
    painter.setPen(QPen(mix(AppColors::of(AppColors::borderLight), onBorder), 1));
    // The inset of half the pen width keeps the outline inside the track.
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const double pad = 3;
    const double knob = m_style.height - 8;
    const double left = track.left() + pad + 1;
    const double right = track.right() - pad - 1 - knob;
    // With the default style the knob is 22 wide and its left edge runs from 7 to 39, so t = 0.5
    // puts it at 23.
    const QRectF knobRect(left + (right - left) * t, track.center().y() - knob / 2, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::of(ToggleTones::knobShadow));
    painter.drawEllipse(knobRect.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    const QColor knobBorder = mix(AppColors::of(AppColors::textSubtle), m_style.activeKnobBorderColor.value_or(a));
    painter.setPen(QPen(knobBorder, 1.2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect.adjusted(0.6, 0.6, -0.6, -0.6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(AppColors::of(AppColors::textMuted), a));
    painter.drawEllipse(QRectF(knobRect.center().x() - 3, knobRect.center().y() - 3, 6, 6));
}
