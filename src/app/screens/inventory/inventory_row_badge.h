#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

// The status capsule a painted inventory row shows beside its name ("ACTIVE", "LOW"): tinted
// and outlined in its colour, the text centred in it. The painter's pen, brush and font are
// left as the capsule set them.
inline void paintRowBadge(QPainter &painter, const QRectF &capsule, const QString &text, const QColor &color,
                          const QFont &font)
{
    QColor fill = color;
    fill.setAlphaF(0.10);
    QColor border = color;
    border.setAlphaF(0.35);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(capsule, Qt::AlignCenter, text);
}
