/*
 * Paints a rounded face from stored colours and can act as a button. The setters repaint, and
 * paintFace is static so that other painters can draw the same face without a panel.
 */
#include "widgets/kit/kit_panel.h"

#include "theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

KitPanel::KitPanel(double radius, QWidget *parent)
    : KitPanel(radius, Qt::white, AppColors::of(AppColors::borderLight), parent)
{
}

KitPanel::KitPanel(double radius, const QColor &fill, const QColor &border, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(fill), m_border(border)
{
}

void KitPanel::setRadius(double radius)
{
    m_radius = radius;
    update();
}

void KitPanel::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void KitPanel::setBorder(const QColor &border)
{
    m_border = border;
    update();
}

void KitPanel::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // An empty function counts as no tap and gives the cursor back.
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void KitPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFace(p, rect(), m_radius, m_fill, m_border);
}

void KitPanel::paintFace(QPainter &p, const QRectF &bounds, double radius, const QColor &fill, const QColor &border)
{
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A 100-pixel width puts the outline at 0.5 and 99.5, so the 1-pixel pen covers whole pixels
    // at both edges.
    p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void KitPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Copied: the tap may rebuild the page and delete this panel.
        const std::function<void()> tap = m_onTap;
        // The panel may be gone after this call, so no member is touched and the base handler is
        // skipped.
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
