#include "screens/live_orders/live_order_glyphs.h"

#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void LiveOrderGlyphs::paint(QPainter &p, LiveOrderGlyph glyph, const QRectF &box, const QColor &color)
{
    // Pictures the shell already draws are taken from there, so both look alike.
    switch (glyph) {
    case LiveOrderGlyph::bell:
        LineIcons::paint(p, LineIcon::bell, box, color);
        return;
    case LiveOrderGlyph::checkCircle:
        LineIcons::paint(p, LineIcon::checkCircle, box, color);
        return;
    case LiveOrderGlyph::truck:
        LineIcons::paint(p, LineIcon::truck, box, color);
        return;
    case LiveOrderGlyph::receipt:
        LineIcons::paint(p, LineIcon::receipt, box, color);
        return;
    case LiveOrderGlyph::store:
        LineIcons::paint(p, LineIcon::storefront, box, color);
        return;
    case LiveOrderGlyph::clock:
        LineIcons::paint(p, LineIcon::clock, box, color);
        return;
    case LiveOrderGlyph::arrow:
        LineIcons::paint(p, LineIcon::arrowRight, box, color);
        return;
    case LiveOrderGlyph::eye:
        LineIcons::paint(p, LineIcon::eye, box, color);
        return;
    case LiveOrderGlyph::info:
        LineIcons::paint(p, LineIcon::info, box, color);
        return;
    case LiveOrderGlyph::whatsapp:
        LineIcons::paint(p, LineIcon::chat, box, color);
        return;
    default:
        break;
    }

    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const auto at = [&](double fx, double fy) { return QPointF(r.left() + fx * s, r.top() + fy * s); };
    const auto rect = [&](double x1, double y1, double x2, double y2) { return QRectF(at(x1, y1), at(x2, y2)); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double stroke = std::max(1.4, s * 0.085);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case LiveOrderGlyph::flame: {
        QPainterPath f;
        f.moveTo(at(0.5, 0.1));
        f.cubicTo(at(0.78, 0.34), at(0.82, 0.58), at(0.74, 0.74));
        f.cubicTo(at(0.66, 0.9), at(0.34, 0.9), at(0.26, 0.74));
        f.cubicTo(at(0.18, 0.56), at(0.3, 0.42), at(0.38, 0.36));
        f.cubicTo(at(0.4, 0.46), at(0.44, 0.5), at(0.5, 0.52));
        f.cubicTo(at(0.56, 0.4), at(0.56, 0.24), at(0.5, 0.1));
        p.drawPath(f);
        break;
    }
    case LiveOrderGlyph::doubleCheck:
        p.drawPolyline(QPolygonF({at(0.08, 0.52), at(0.28, 0.72), at(0.62, 0.3)}));
        p.drawPolyline(QPolygonF({at(0.44, 0.66), at(0.5, 0.72), at(0.9, 0.3)}));
        break;
    case LiveOrderGlyph::ban:
        p.drawEllipse(rect(0.14, 0.14, 0.86, 0.86));
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        break;
    case LiveOrderGlyph::card:
        p.drawRoundedRect(rect(0.1, 0.24, 0.9, 0.76), s * 0.07, s * 0.07);
        p.drawLine(at(0.1, 0.4), at(0.9, 0.4));
        p.drawLine(at(0.22, 0.62), at(0.42, 0.62));
        break;
    case LiveOrderGlyph::mapPin: {
        QPainterPath pin;
        pin.moveTo(at(0.5, 0.9));
        pin.cubicTo(at(0.3, 0.64), at(0.2, 0.5), at(0.2, 0.38));
        pin.arcTo(rect(0.2, 0.08, 0.8, 0.68), 180, -180);
        pin.cubicTo(at(0.8, 0.5), at(0.7, 0.64), at(0.5, 0.9));
        p.drawPath(pin);
        p.drawEllipse(at(0.5, 0.38), s * 0.1, s * 0.1);
        break;
    }
    case LiveOrderGlyph::money:
        p.drawRoundedRect(rect(0.08, 0.26, 0.92, 0.74), s * 0.06, s * 0.06);
        p.drawEllipse(at(0.5, 0.5), s * 0.12, s * 0.12);
        p.drawLine(at(0.2, 0.38), at(0.2, 0.4));
        p.drawLine(at(0.8, 0.6), at(0.8, 0.62));
        break;
    case LiveOrderGlyph::picture:
        p.drawRoundedRect(rect(0.12, 0.18, 0.88, 0.82), s * 0.08, s * 0.08);
        p.drawPolyline(QPolygonF({at(0.18, 0.74), at(0.4, 0.48), at(0.56, 0.64), at(0.66, 0.54), at(0.82, 0.72)}));
        p.drawEllipse(at(0.66, 0.34), s * 0.06, s * 0.06);
        break;
    case LiveOrderGlyph::motorcycle:
        p.drawEllipse(at(0.22, 0.68), s * 0.14, s * 0.14);
        p.drawEllipse(at(0.78, 0.68), s * 0.14, s * 0.14);
        p.drawPolyline(QPolygonF({at(0.22, 0.68), at(0.4, 0.44), at(0.62, 0.44), at(0.78, 0.68)}));
        p.drawPolyline(QPolygonF({at(0.56, 0.44), at(0.62, 0.26), at(0.74, 0.26)}));
        p.drawLine(at(0.32, 0.44), at(0.46, 0.44));
        break;
    case LiveOrderGlyph::printer:
        p.drawRect(rect(0.28, 0.12, 0.72, 0.36));
        p.drawRoundedRect(rect(0.1, 0.36, 0.9, 0.7), s * 0.06, s * 0.06);
        p.drawRect(rect(0.28, 0.56, 0.72, 0.88));
        break;
    case LiveOrderGlyph::menu:
        p.drawLine(at(0.18, 0.3), at(0.82, 0.3));
        p.drawLine(at(0.18, 0.5), at(0.82, 0.5));
        p.drawLine(at(0.18, 0.7), at(0.82, 0.7));
        break;
    case LiveOrderGlyph::redo:
    case LiveOrderGlyph::refresh:
        p.drawArc(rect(0.18, 0.18, 0.82, 0.82), 60 * 16, 280 * 16);
        p.drawPolyline(QPolygonF({at(0.56, 0.12), at(0.7, 0.22), at(0.58, 0.36)}));
        break;
    case LiveOrderGlyph::phone: {
        QPainterPath ph;
        ph.moveTo(at(0.28, 0.12));
        ph.lineTo(at(0.4, 0.3));
        ph.lineTo(at(0.32, 0.4));
        ph.cubicTo(at(0.4, 0.56), at(0.46, 0.62), at(0.6, 0.68));
        ph.lineTo(at(0.7, 0.6));
        ph.lineTo(at(0.88, 0.72));
        ph.lineTo(at(0.78, 0.86));
        ph.cubicTo(at(0.44, 0.86), at(0.14, 0.56), at(0.14, 0.22));
        ph.closeSubpath();
        p.drawPath(ph);
        break;
    }
    default:
        break;
    }
    p.restore();
}

QIcon LiveOrderGlyphs::icon(LiveOrderGlyph glyph, const QColor &color, int size)
{
    return paintedIcon(size, [&](QPainter &p, const QRectF &box) { paint(p, glyph, box, color); });
}

LiveOrderGlyphView::LiveOrderGlyphView(LiveOrderGlyph glyph, const QColor &color, int size, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LiveOrderGlyphView::setGlyph(LiveOrderGlyph glyph, const QColor &color)
{
    if (m_glyph == glyph && m_color == color)
        return;
    m_glyph = glyph;
    m_color = color;
    update();
}

void LiveOrderGlyphView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    LiveOrderGlyphs::paint(p, m_glyph, QRectF(rect()), m_color);
}
