/*
 * Paints one rounded, borderless fill over the widget's whole rect, using the stored colour and
 * radius.
 */
#include "widgets/kit/kit_filled_box.h"

#include <QPainter>

KitFilledBox::KitFilledBox(const QColor &fill, double radius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius)
{
}

void KitFilledBox::setFill(const QColor &fill)
{
    // An unchanged colour needs no repaint, so callers may set it freely.
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void KitFilledBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
