/*
 * Paints a pill-shaped stage button whose look follows two running values, m_fill for the
 * selection and m_countShown for the number. The setters store the new state at once and let an
 * animation move the matching value, with a repaint at each step. When animations are off or the
 * chip is not visible, the value jumps to its end instead. sizeHint() and paintEvent() repeat the
 * same spacing numbers, so they must be changed together.
 */
#include "screens/live_orders/live_order_stage_chip.h"
#include "screens/live_orders/live_order_glyphs.h"

#include "services/admin_appearance_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

LiveOrderStageChip::LiveOrderStageChip(AdminOrderBucket bucket, bool compact, QWidget *parent)
    : QAbstractButton(parent), m_bucket(bucket), m_compact(compact)
{
    setObjectName(QStringLiteral("live-orders-stage-") + memberName(bucket));
    setCursor(Qt::PointingHandCursor);
    AppTypography::apply(this, compact ? 13 : 14, 800);
    setText(LiveOrderCardRules::stageLook(bucket).label);
    setAccessibleName(text());
}

void LiveOrderStageChip::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    // A number with more digits can widen the badge, so the layout has to ask for the size again.
    updateGeometry();
    if (!AppMotion::animationsEnabled() || !isVisible()) {
        // A running animation has to stop before the end value is set, or its next step would
        // overwrite it.
        if (m_countAnimation)
            m_countAnimation->stop();
        m_countShown = 1;
        update();
        return;
    }
    if (!m_countAnimation) {
        m_countAnimation = new QVariantAnimation(this);
        m_countAnimation->setDuration(160);
        m_countAnimation->setEasingCurve(QEasingCurve::OutCubic);
        m_countAnimation->setStartValue(0.0);
        m_countAnimation->setEndValue(1.0);
        connect(m_countAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_countShown = value.toDouble();
            update();
        });
    }
    // A further change during the run starts the fade again from 0, now with the newest number.
    m_countAnimation->stop();
    m_countAnimation->start();
}

void LiveOrderStageChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    const double target = selected ? 1.0 : 0.0;
    if (!AppMotion::animationsEnabled() || !isVisible()) {
        if (m_animation)
            m_animation->stop();
        m_fill = target;
        update();
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(180);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_fill = value.toDouble();
            update();
        });
    }
    m_animation->stop();
    // Starts from the fill on screen, so a quick change back does not jump: deselected at 0.6, the
    // chip runs from 0.6 to 0.
    m_animation->setStartValue(m_fill);
    m_animation->setEndValue(target);
    m_animation->start();
}

void LiveOrderStageChip::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    AppTypography::apply(this, compact ? 13 : 14, 800);
    updateGeometry();
}

// Example, not compact, with a 60 px label and a 12 px number: the badge is max(46 - 16, 12 + 10)
// = 30, and the width is 12 + 18 + 8 + 60 + 4 + 10 + 30 + 8 = 150.
QSize LiveOrderStageChip::sizeHint() const
{
    const QFontMetrics fm(font());
    const int h = m_compact ? 40 : 46;
    const int icon = m_compact ? 16 : 18;
    const int badge = std::max(h - 16, fm.horizontalAdvance(QString::number(m_count)) + 10);
    return {12 + icon + 8 + fm.horizontalAdvance(text()) + 4 + 10 + badge + 8, h};
}

void LiveOrderStageChip::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The label's width follows the page's scaled font.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void LiveOrderStageChip::paintEvent(QPaintEvent *)
{
    const LiveOrderStageLook look = LiveOrderCardRules::stageLook(m_bucket);
    const QColor primary = AdminAppearanceService::instance().settings().primaryColor();
    const QColor dark = QColor::fromRgba(AppColors::textDark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px border lies on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = QColor::fromRgba(AppColors::borderLight);
    // The border fades as the fill comes in: at m_fill 0.25 it still has an alpha of 0.75.
    border.setAlphaF(1.0 - m_fill);
    p.setPen(QPen(border, 1));
    p.setBrush(AppColors::lerp(QColor(Qt::white), primary, m_fill));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    const int icon = m_compact ? 16 : 18;
    double x = 12;
    // The icon's colour follows m_selected and switches at once, while the background is still
    // blending.
    LiveOrderGlyphs::paint(p, look.icon, QRectF(x, (height() - icon) / 2.0, icon, icon), m_selected ? dark : look.color);
    x += icon + 8;
    const QFontMetrics fm(font());
    // Measured with the label's font, as in sizeHint(), although the number is drawn in a smaller
    // one.
    const int badge = std::max(height() - 16, fm.horizontalAdvance(QString::number(m_count)) + 10);
    // At the hinted 150 px this gives 150 - 38 - 10 - 30 - 8 = 64, the 60 px label plus its 4 px
    // of slack. A narrower chip elides the label, and the width never goes below 0.
    const double textWidth = std::max(0.0, width() - x - 10 - badge - 8);
    p.setPen(dark);
    p.setFont(font());
    p.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(text(), Qt::ElideRight, int(textWidth)));
    // The top works out at 8 for any height, which matches the 8 px kept free on the right.
    const QRectF circle(width() - 8 - badge, (height() - (height() - 16)) / 2.0, badge, height() - 16);
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? QColor(Qt::white) : QColor::fromRgba(AppColors::placeholderFill));
    p.drawRoundedRect(circle, circle.height() / 2, circle.height() / 2);
    const QFont small = AppTypography::font(m_compact ? 11 : 12, 900, this);
    p.setFont(small);
    p.setPen(dark);
    // Saved so that the opacity and the scaling end with the number. Halfway, at m_countShown 0.5,
    // it is drawn at 80 % size and half opacity.
    p.save();
    // The number grows from 60 % to its size about the circle's centre as it fades in.
    const double scale = 0.6 + 0.4 * m_countShown;
    p.setOpacity(m_countShown);
    p.translate(circle.center());
    p.scale(scale, scale);
    p.translate(-circle.center());
    p.drawText(circle, Qt::AlignCenter, QString::number(m_count));
    p.restore();
}
