#pragma once

#include "app_export.h"

#include <QRectF>

class QColor;
class QLinearGradient;
class QPen;

#include <functional>

class QPainter;

// Large rounded cards with soft shadows cost most of a window's repaint when every shadow
// layer is blended over the whole card at each paint. The shadows of two card sizes differ
// only in the length of their straight sides, so a shadow is drawn once on a small card and
// stretched along the sides, and the part under the card's opaque face is left out.
class APP_EXPORT CardPaint
{
public:
    // Draws the shadow `layers` paints around a card (reaching at most `reach` px beyond it,
    // with every curve ending within `corner` px of a corner), leaving out what an opaque card
    // drawn afterwards covers. `style` names the look, so each look is made once per fraction
    // of a pixel. Scaled painters get the layers drawn in full.
    static void drawShadow(QPainter &painter, const QRectF &card, int reach, int corner, const QString &style,
                           const std::function<void(QPainter &, const QRectF &)> &layers);

    // Draws what `drawRoundedRect(face, radius, radius)` draws with `border` and a solid `fill`.
    // An antialiased rounded rectangle is rasterised line by line over its whole area, which
    // made the faces of cards, drawer rows and chips most of a resize's repaint; here the
    // corners are drawn once per look and the straight runs between them are stretched, with
    // the inside a plain fill. Scaled painters, patterned pens and other modes take the plain path.
    static void drawRoundedFace(QPainter &painter, const QRectF &face, double radius, const QPen &border,
                                const QColor &fill);

    // The same with a fill that changes only from top to bottom (a vertical `fill` gradient in
    // logical coordinates). Rows then differ, so only the width is stretched: the corners come
    // from a strip drawn once per height, and the inside is a plain gradient fill.
    static void drawRoundedFace(QPainter &painter, const QRectF &face, double radius, const QPen &border,
                                const QLinearGradient &fill);
};
