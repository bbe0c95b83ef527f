/*
 * Paints the fill first and the border over it as a filled ring.
 */
#include "widgets/kit/kit_ring_face.h"

#include <QPainter>
#include <QPainterPath>

void kitPaintRingedFace(QPainter &painter, const QRect &box, qreal radius, const QColor &border, const QColor &fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    QPainterPath ring;
    ring.addRoundedRect(QRectF(box), radius + 0.5, radius + 0.5);
    // The path's odd-even rule makes this inner shape a hole; radius 8 gives 8.5 outside and 7.5
    // inside.
    ring.addRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), radius - 0.5, radius - 0.5);
    painter.fillPath(ring, border);
}
