/*
 * Draws small line icons with QPainter from coordinates given as fractions of a square, so one
 * description serves every size. paint fits the square into the given box, sets up one
 * round-capped pen and strokes the shape chosen by the switch. icon runs the same drawing on a
 * transparent pixmap sized for the screen's pixel ratio.
 */
#include "theme/app_glyph.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

void AppGlyphs::paint(QPainter &p, AppGlyph glyph, const QRectF &box, const QColor &color)
{
    // The shorter side sets the square: a 40 by 24 box gives a side of 24, starting 8 from the
    // left edge.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // Maps fractions to painter coordinates: (0, 0) is the square's top left corner, (1, 1) its
    // bottom right.
    const auto at = [&](double fx, double fy) { return QPointF(r.left() + fx * s, r.top() + fy * s); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the glyph, 2.16 wide at size 24, but stays at 1.5 for sizes below
    // about 16.7 so small glyphs do not fade.
    QPen pen(color, std::max(1.5, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case AppGlyph::menu:
        for (double y : {0.28, 0.5, 0.72})
            p.drawLine(at(0.18, y), at(0.82, y));
        break;
    case AppGlyph::arrowBack:
        p.drawLine(at(0.2, 0.5), at(0.82, 0.5));
        p.drawPolyline(QPolygonF({at(0.48, 0.2), at(0.2, 0.5), at(0.48, 0.8)}));
        break;
    case AppGlyph::close:
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
        break;
    case AppGlyph::check:
        p.drawPolyline(QPolygonF({at(0.2, 0.52), at(0.42, 0.74), at(0.8, 0.3)}));
        break;
    case AppGlyph::info:
        p.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
        p.drawLine(at(0.5, 0.45), at(0.5, 0.7));
        // With the round cap a point becomes a dot as wide as the stroke.
        p.drawPoint(at(0.5, 0.31));
        break;
    case AppGlyph::warning: {
        p.drawPolygon(QPolygonF({at(0.5, 0.12), at(0.9, 0.84), at(0.1, 0.84)}));
        p.drawLine(at(0.5, 0.4), at(0.5, 0.6));
        p.drawPoint(at(0.5, 0.72));
        break;
    }
    case AppGlyph::storefront:
        p.drawPolyline(QPolygonF({at(0.18, 0.45), at(0.18, 0.84), at(0.82, 0.84), at(0.82, 0.45)}));
        p.drawPolygon(QPolygonF({at(0.12, 0.42), at(0.22, 0.16), at(0.78, 0.16), at(0.88, 0.42)}));
        p.drawRect(QRectF(at(0.42, 0.6), at(0.58, 0.84)));
        break;
    case AppGlyph::cutlery:
        p.drawLine(at(0.34, 0.14), at(0.34, 0.86));
        p.drawLine(at(0.24, 0.14), at(0.24, 0.38));
        p.drawLine(at(0.44, 0.14), at(0.44, 0.38));
        // Qt counts angles in sixteenths of a degree, counter-clockwise. Starting at 180 and
        // sweeping 180 gives the lower half of the ellipse, which joins the two outer tines.
        p.drawArc(QRectF(at(0.24, 0.26), at(0.44, 0.46)), 180 * 16, 180 * 16);
        p.drawLine(at(0.68, 0.5), at(0.68, 0.86));
        p.drawEllipse(QRectF(at(0.58, 0.14), at(0.78, 0.5)));
        break;
    case AppGlyph::logout:
        p.drawPolyline(QPolygonF({at(0.5, 0.18), at(0.18, 0.18), at(0.18, 0.82), at(0.5, 0.82)}));
        p.drawLine(at(0.42, 0.5), at(0.86, 0.5));
        p.drawPolyline(QPolygonF({at(0.68, 0.32), at(0.86, 0.5), at(0.68, 0.68)}));
        break;
    case AppGlyph::chevronRight:
        p.drawPolyline(QPolygonF({at(0.38, 0.22), at(0.66, 0.5), at(0.38, 0.78)}));
        break;
    }
    p.restore();
}

QIcon AppGlyphs::icon(AppGlyph glyph, const QColor &color, int size)
{
    // Falls back to a ratio of 1 when no application object exists.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Size 24 at ratio 2 allocates 48 by 48 pixels; setting the ratio on the pixmap keeps the
    // painting below in logical units.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, glyph, QRectF(0, 0, size, size), color);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}
