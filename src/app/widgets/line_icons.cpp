/*
 * Draws line icons from strokes placed by fractions of a square, so one set of numbers serves all
 * sizes. LineIcons::paint does the drawing on whatever painter it is given and puts that painter's
 * state back afterwards. LineIcons::icon runs it through paintedIcon to get a pixmap icon, while
 * LineIconView calls it from its paint event with the icon and colour it holds.
 */
#include "widgets/line_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <utility>

void LineIcons::paint(QPainter &p, LineIcon icon, const QRectF &box, const QColor &color)
{
    // The shorter side sets the scale and the square is centred: a 40 by 24 box gives s = 24, with
    // the square starting 8 px in from the left.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // Turns fractions of the square into painter coordinates: with s = 24 and the square at the
    // origin, at(0.5, 0.25) is (12, 6). Fractions below 0 or above 1 land outside the square,
    // which some arcs below use for their boxes.
    const auto at = [&](double fx, double fy) { return QPointF(r.left() + fx * s, r.top() + fy * s); };
    // Takes two opposite corners, not a corner and a size: rect(0.34, 0.14, 0.66, 0.46) is 0.32
    // wide.
    const auto rect = [&](double x1, double y1, double x2, double y2) { return QRectF(at(x1, y1), at(x2, y2)); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon, about 2.04 at 24 px, but stops shrinking at 1.4, which takes
    // over below roughly 16.5 px.
    const double stroke = std::max(1.4, s * 0.085);
    // Round caps and joins let strokes drawn by separate calls meet without notches.
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A filled spot 1.5 strokes across. The pen is off because an outline would widen it by half a
    // stroke all round, and the inner save and restore give the outline pen back to the lines that
    // follow.
    const auto dot = [&](double fx, double fy) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(at(fx, fy), stroke * 0.75, stroke * 0.75);
        p.restore();
    };
    // Swaps in a slightly thinner pen, 4.0 instead of 4.08 at 48 px. It affects only what is drawn
    // after it, so a case calls it first, and it lasts until the closing restore.
    const auto fineLine = [&] {
        pen.setWidthF(std::max(1.4, s / 12));
        p.setPen(pen);
    };
    // There is no default, so a value without a case draws nothing.
    switch (icon) {
    case LineIcon::user:
        p.drawEllipse(rect(0.34, 0.14, 0.66, 0.46));
        // drawArc counts in sixteenths of a degree from three o'clock, counter-clockwise when
        // positive, so 0 to 180 * 16 is the upper half of the box. The box reaches down to 1.2,
        // but the arc ends at its middle, 0.88.
        p.drawArc(rect(0.18, 0.56, 0.82, 1.2), 0, 180 * 16);
        break;
    case LineIcon::lock:
        p.drawRoundedRect(rect(0.2, 0.44, 0.8, 0.86), s * 0.08, s * 0.08);
        // The arc's box is centred on 0.38, so its ends fall where the two short lines start;
        // those carry the shackle down to the body at 0.44.
        p.drawArc(rect(0.32, 0.14, 0.68, 0.62), 0, 180 * 16);
        p.drawLine(at(0.32, 0.38), at(0.32, 0.44));
        p.drawLine(at(0.68, 0.38), at(0.68, 0.44));
        dot(0.5, 0.64);
        break;
    case LineIcon::eye:
    case LineIcon::eyeOff: {
        QPainterPath eye;
        eye.moveTo(at(0.08, 0.5));
        // A quadratic curve goes only halfway to its control point: with ends at 0.5 and the
        // control at 0.08, the upper lid peaks at 0.29.
        eye.quadTo(at(0.5, 0.08), at(0.92, 0.5));
        eye.quadTo(at(0.5, 0.92), at(0.08, 0.5));
        p.drawPath(eye);
        p.drawEllipse(at(0.5, 0.5), s * 0.12, s * 0.12);
        if (icon == LineIcon::eyeOff)
            p.drawLine(at(0.16, 0.14), at(0.84, 0.86));
        break;
    }
    case LineIcon::cutlery:
        p.drawLine(at(0.34, 0.14), at(0.34, 0.86));
        p.drawLine(at(0.24, 0.14), at(0.24, 0.36));
        p.drawLine(at(0.44, 0.14), at(0.44, 0.36));
        // Starting at 180 degrees and running another 180 gives the lower half of the box, which
        // joins the outer tines at the handle.
        p.drawArc(rect(0.24, 0.24, 0.44, 0.46), 180 * 16, 180 * 16);
        p.drawLine(at(0.68, 0.5), at(0.68, 0.86));
        p.drawEllipse(rect(0.58, 0.14, 0.78, 0.5));
        break;
    case LineIcon::bell: {
        QPainterPath bell;
        bell.moveTo(at(0.2, 0.72));
        bell.lineTo(at(0.28, 0.6));
        bell.lineTo(at(0.28, 0.42));
        // Both control points sit at 0.2, yet the dome peaks at (0.42 + 0.6 + 0.6 + 0.42) / 8 =
        // 0.255, just under the short line on top.
        bell.cubicTo(at(0.28, 0.2), at(0.72, 0.2), at(0.72, 0.42));
        bell.lineTo(at(0.72, 0.6));
        bell.lineTo(at(0.8, 0.72));
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawArc(rect(0.42, 0.74, 0.58, 0.88), 180 * 16, 180 * 16);
        p.drawLine(at(0.5, 0.12), at(0.5, 0.2));
        break;
    }
    case LineIcon::storefront:
        // The walls are left open at the top, where the awning's lower edge at 0.42 takes the
        // place of a fourth side.
        p.drawPolyline(QPolygonF({at(0.18, 0.46), at(0.18, 0.84), at(0.82, 0.84), at(0.82, 0.46)}));
        p.drawPolygon(QPolygonF({at(0.12, 0.42), at(0.22, 0.16), at(0.78, 0.16), at(0.88, 0.42)}));
        p.drawRect(rect(0.42, 0.6, 0.58, 0.84));
        break;
    case LineIcon::truck:
        p.drawRect(rect(0.08, 0.3, 0.58, 0.68));
        // The cab has no left side of its own: its outline starts and ends on the cargo box's
        // right edge at 0.58.
        p.drawPolyline(QPolygonF({at(0.58, 0.4), at(0.76, 0.4), at(0.9, 0.54), at(0.9, 0.68), at(0.58, 0.68)}));
        p.drawEllipse(at(0.26, 0.74), s * 0.07, s * 0.07);
        p.drawEllipse(at(0.74, 0.74), s * 0.07, s * 0.07);
        break;
    case LineIcon::arrowRight:
        p.drawLine(at(0.18, 0.5), at(0.8, 0.5));
        p.drawPolyline(QPolygonF({at(0.52, 0.22), at(0.8, 0.5), at(0.52, 0.78)}));
        break;
    case LineIcon::shield:
    case LineIcon::shieldUser: {
        QPainterPath shield;
        // Runs from the top down the right side to the tip and back up the left. The halves mirror
        // each other around 0.5 (0.82 and 0.18, 0.64 and 0.36), so a change to one needs the same
        // in the other.
        shield.moveTo(at(0.5, 0.1));
        shield.lineTo(at(0.82, 0.22));
        shield.lineTo(at(0.82, 0.46));
        shield.cubicTo(at(0.82, 0.7), at(0.64, 0.84), at(0.5, 0.9));
        shield.cubicTo(at(0.36, 0.84), at(0.18, 0.7), at(0.18, 0.46));
        shield.lineTo(at(0.18, 0.22));
        shield.closeSubpath();
        p.drawPath(shield);
        // Both shields share the outline and differ in the mark inside: a head and shoulders here,
        // a tick otherwise.
        if (icon == LineIcon::shieldUser) {
            p.drawEllipse(at(0.5, 0.4), s * 0.08, s * 0.08);
            p.drawArc(rect(0.36, 0.54, 0.64, 0.78), 0, 180 * 16);
        } else {
            p.drawPolyline(QPolygonF({at(0.36, 0.5), at(0.46, 0.6), at(0.64, 0.4)}));
        }
        break;
    }
    case LineIcon::key:
        p.drawEllipse(at(0.3, 0.5), s * 0.14, s * 0.14);
        p.drawLine(at(0.44, 0.5), at(0.86, 0.5));
        p.drawLine(at(0.72, 0.5), at(0.72, 0.64));
        p.drawLine(at(0.84, 0.5), at(0.84, 0.62));
        break;
    case LineIcon::chat: {
        p.drawEllipse(rect(0.14, 0.14, 0.86, 0.82));
        p.drawPolyline(QPolygonF({at(0.24, 0.7), at(0.14, 0.9), at(0.36, 0.8)}));
        // From 200 degrees through 270 to 340 is the bottom of the box, which reads as a smile.
        p.drawArc(rect(0.36, 0.34, 0.64, 0.62), 200 * 16, 140 * 16);
        break;
    }
    case LineIcon::clock:
        p.drawEllipse(rect(0.12, 0.12, 0.88, 0.88));
        p.drawPolyline(QPolygonF({at(0.5, 0.28), at(0.5, 0.5), at(0.66, 0.6)}));
        break;
    case LineIcon::warning:
        p.drawPolygon(QPolygonF({at(0.5, 0.12), at(0.9, 0.84), at(0.1, 0.84)}));
        p.drawLine(at(0.5, 0.4), at(0.5, 0.6));
        dot(0.5, 0.72);
        break;
    case LineIcon::check:
        p.drawPolyline(QPolygonF({at(0.2, 0.52), at(0.42, 0.74), at(0.8, 0.3)}));
        break;
    case LineIcon::checkCircle:
        p.drawEllipse(rect(0.1, 0.1, 0.9, 0.9));
        p.drawPolyline(QPolygonF({at(0.3, 0.52), at(0.45, 0.66), at(0.7, 0.38)}));
        break;
    case LineIcon::info:
        p.drawEllipse(rect(0.1, 0.1, 0.9, 0.9));
        p.drawLine(at(0.5, 0.46), at(0.5, 0.7));
        dot(0.5, 0.32);
        break;
    case LineIcon::error:
        p.drawEllipse(rect(0.1, 0.1, 0.9, 0.9));
        p.drawLine(at(0.5, 0.28), at(0.5, 0.54));
        dot(0.5, 0.7);
        break;
    case LineIcon::close:
        p.drawLine(at(0.26, 0.26), at(0.74, 0.74));
        p.drawLine(at(0.74, 0.26), at(0.26, 0.74));
        break;
    case LineIcon::wifiOff:
        // Each arc covers 45 to 135 degrees, the top quarter of its box, so the visible heights
        // are the box tops: 0.24, 0.4 and 0.56, evenly 0.16 apart.
        p.drawArc(rect(0.08, 0.24, 0.92, 1.08), 45 * 16, 90 * 16);
        p.drawArc(rect(0.22, 0.4, 0.78, 0.96), 45 * 16, 90 * 16);
        p.drawArc(rect(0.36, 0.56, 0.64, 0.84), 45 * 16, 90 * 16);
        dot(0.5, 0.8);
        p.drawLine(at(0.16, 0.14), at(0.84, 0.86));
        break;
    case LineIcon::dashboard:
        // Four tiles in two columns with 0.08 between neighbours. The split is at 0.52 on the left
        // and 0.38 on the right, and both columns end at 0.86.
        p.drawRoundedRect(rect(0.14, 0.14, 0.46, 0.52), s * 0.05, s * 0.05);
        p.drawRoundedRect(rect(0.54, 0.14, 0.86, 0.38), s * 0.05, s * 0.05);
        p.drawRoundedRect(rect(0.14, 0.6, 0.46, 0.86), s * 0.05, s * 0.05);
        p.drawRoundedRect(rect(0.54, 0.46, 0.86, 0.86), s * 0.05, s * 0.05);
        break;
    case LineIcon::analytics:
        p.drawPolyline(QPolygonF({at(0.14, 0.14), at(0.14, 0.86), at(0.86, 0.86)}));
        p.drawPolyline(QPolygonF({at(0.26, 0.66), at(0.44, 0.46), at(0.58, 0.58), at(0.82, 0.3)}));
        break;
    case LineIcon::receipt:
        // A polyline does not close itself, so the last point repeats the first; the points
        // between 0.8 and 0.88 make the torn lower edge.
        p.drawPolyline(QPolygonF({at(0.22, 0.88), at(0.22, 0.12), at(0.78, 0.12), at(0.78, 0.88),
                                  at(0.64, 0.8), at(0.5, 0.88), at(0.36, 0.8), at(0.22, 0.88)}));
        p.drawLine(at(0.34, 0.32), at(0.66, 0.32));
        p.drawLine(at(0.34, 0.48), at(0.66, 0.48));
        p.drawLine(at(0.34, 0.64), at(0.54, 0.64));
        break;
    case LineIcon::history:
        // Starts at 120 degrees and runs 300 counter-clockwise to 60, which leaves a 60-degree gap
        // at the top.
        p.drawArc(rect(0.14, 0.14, 0.86, 0.86), 120 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({at(0.12, 0.28), at(0.22, 0.4), at(0.34, 0.3)}));
        p.drawPolyline(QPolygonF({at(0.5, 0.32), at(0.5, 0.52), at(0.64, 0.6)}));
        break;
    case LineIcon::walkIn:
        p.drawEllipse(at(0.54, 0.18), s * 0.08, s * 0.08);
        // The next two strokes begin on this one's points (0.52, 0.6) and (0.56, 0.38), so moving
        // either point means moving the limb that hangs from it.
        p.drawPolyline(QPolygonF({at(0.3, 0.5), at(0.44, 0.36), at(0.56, 0.38), at(0.52, 0.6), at(0.38, 0.88)}));
        p.drawPolyline(QPolygonF({at(0.52, 0.6), at(0.66, 0.72), at(0.68, 0.88)}));
        p.drawPolyline(QPolygonF({at(0.56, 0.38), at(0.66, 0.5), at(0.76, 0.52)}));
        break;
    case LineIcon::star: {
        QPolygonF star;
        // Ten corners, 36 degrees apart, alternate between the tips at 0.4 and the notches at
        // 0.17.
        for (int i = 0; i < 10; ++i) {
            const double radius = (i % 2 == 0) ? 0.4 : 0.17;
            // Painter y grows downwards, so minus 90 degrees points up and the first tip is at
            // (0.5, 0.13). The centre is 0.53 rather than 0.5 because the lower tips reach only
            // 0.32 below it.
            const double angle = -M_PI / 2 + i * M_PI / 5;
            star << at(0.5 + radius * std::cos(angle), 0.53 + radius * std::sin(angle));
        }
        p.drawPolygon(star);
        break;
    }
    case LineIcon::inventory:
        p.drawPolygon(QPolygonF({at(0.5, 0.12), at(0.86, 0.3), at(0.86, 0.7), at(0.5, 0.88), at(0.14, 0.7),
                                 at(0.14, 0.3)}));
        // The inner edges meet at (0.5, 0.48), where the next line drops to the bottom corner and
        // turns the hexagon into a box.
        p.drawPolyline(QPolygonF({at(0.14, 0.3), at(0.5, 0.48), at(0.86, 0.3)}));
        p.drawLine(at(0.5, 0.48), at(0.5, 0.88));
        break;
    case LineIcon::edit:
        p.drawPolygon(QPolygonF({at(0.2, 0.8), at(0.22, 0.64), at(0.66, 0.2), at(0.8, 0.34), at(0.36, 0.78)}));
        p.drawLine(at(0.56, 0.3), at(0.7, 0.44));
        break;
    case LineIcon::settings: {
        p.drawEllipse(at(0.5, 0.5), s * 0.12, s * 0.12);
        QPolygonF gear;
        // Sixteen corners, 22.5 degrees apart, alternate between radii 0.38 and 0.3 and so make
        // eight teeth. The extra M_PI / 16 turns the ring by 11.25 degrees, which keeps corners
        // off the horizontal and vertical axes.
        for (int i = 0; i < 16; ++i) {
            const double radius = (i % 2 == 0) ? 0.38 : 0.3;
            const double angle = i * M_PI / 8 + M_PI / 16;
            gear << at(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
        }
        p.drawPolygon(gear);
        break;
    }
    case LineIcon::logout:
        // The frame is open on the right so that the arrow, from 0.42 to 0.86, passes out through
        // the gap.
        p.drawPolyline(QPolygonF({at(0.5, 0.18), at(0.18, 0.18), at(0.18, 0.82), at(0.5, 0.82)}));
        p.drawLine(at(0.42, 0.5), at(0.86, 0.5));
        p.drawPolyline(QPolygonF({at(0.68, 0.32), at(0.86, 0.5), at(0.68, 0.68)}));
        break;
    case LineIcon::chevronRight:
        p.drawPolyline(QPolygonF({at(0.38, 0.22), at(0.66, 0.5), at(0.38, 0.78)}));
        break;
    case LineIcon::dispatch:
        // With a centre point, drawEllipse takes radii in painter units, hence the factor s. The
        // circle ends at 0.38 + 0.26 = 0.64, where the stem begins.
        p.drawEllipse(at(0.5, 0.38), s * 0.26, s * 0.26);
        p.drawEllipse(at(0.5, 0.38), s * 0.08, s * 0.08);
        p.drawLine(at(0.5, 0.64), at(0.5, 0.9));
        break;
    case LineIcon::category:
        // Triangle, circle and square: the usual "kinds of things" mark.
        p.drawPolygon(QPolygonF({at(0.5, 0.1), at(0.72, 0.44), at(0.28, 0.44)}));
        p.drawEllipse(rect(0.14, 0.56, 0.44, 0.86));
        p.drawRect(rect(0.58, 0.56, 0.86, 0.84));
        break;
    case LineIcon::label:
        p.drawPolygon(QPolygonF({at(0.1, 0.28), at(0.66, 0.28), at(0.9, 0.5), at(0.66, 0.72), at(0.1, 0.72)}));
        break;
    case LineIcon::tag:
        p.drawPolygon(QPolygonF({at(0.12, 0.14), at(0.5, 0.14), at(0.88, 0.52), at(0.52, 0.88), at(0.12, 0.48)}));
        dot(0.32, 0.34);
        break;
    case LineIcon::refresh:
        // The arc begins at 60 degrees, about (0.67, 0.21), where the arrowhead sits, and runs 300
        // degrees to three o'clock, leaving the upper right open.
        p.drawArc(rect(0.16, 0.16, 0.84, 0.84), 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({at(0.66, 0.1), at(0.69, 0.22), at(0.56, 0.26)}));
        break;
    case LineIcon::moreVertical:
        dot(0.5, 0.22);
        dot(0.5, 0.5);
        dot(0.5, 0.78);
        break;
    case LineIcon::search:
        p.drawEllipse(rect(0.14, 0.14, 0.64, 0.64));
        // The lens rim lies at about 0.57 on the diagonal; the handle starts at 0.6 and its round
        // cap closes the small space.
        p.drawLine(at(0.6, 0.6), at(0.86, 0.86));
        break;
    case LineIcon::dropDown:
        p.drawPolyline(QPolygonF({at(0.28, 0.4), at(0.5, 0.62), at(0.72, 0.4)}));
        break;
    case LineIcon::add:
        p.drawLine(at(0.5, 0.2), at(0.5, 0.8));
        p.drawLine(at(0.2, 0.5), at(0.8, 0.5));
        break;
    case LineIcon::business:
        p.drawRect(rect(0.14, 0.3, 0.86, 0.86));
        p.drawPolyline(QPolygonF({at(0.36, 0.3), at(0.36, 0.14), at(0.64, 0.14), at(0.64, 0.3)}));
        p.drawLine(at(0.14, 0.52), at(0.86, 0.52));
        break;
    case LineIcon::link:
        // The two links overlap between 0.46 and 0.54, which makes them look joined.
        p.drawRoundedRect(rect(0.08, 0.36, 0.54, 0.64), s * 0.14, s * 0.14);
        p.drawRoundedRect(rect(0.46, 0.36, 0.92, 0.64), s * 0.14, s * 0.14);
        break;
    case LineIcon::locationPin:
    case LineIcon::mapPin: {
        // The two pins differ only in this control height, which bends the sides a little
        // differently towards the tip.
        const double shoulder = icon == LineIcon::mapPin ? 0.64 : 0.66;
        QPainterPath pin;
        pin.moveTo(at(0.5, 0.9));
        pin.cubicTo(at(0.3, shoulder), at(0.2, 0.5), at(0.2, 0.38));
        // arcTo takes whole degrees, not sixteenths, and a negative sweep runs clockwise, here
        // over the top. The arc starts at (0.2, 0.38), where the curve before it ended; a mismatch
        // would add a straight line between them.
        pin.arcTo(rect(0.2, 0.08, 0.8, 0.68), 180, -180);
        pin.cubicTo(at(0.8, 0.5), at(0.7, shoulder), at(0.5, 0.9));
        p.drawPath(pin);
        p.drawEllipse(at(0.5, 0.38), s * 0.1, s * 0.1);
        break;
    }
    case LineIcon::phone:
        p.drawRoundedRect(rect(0.3, 0.1, 0.7, 0.9), s * 0.08, s * 0.08);
        p.drawLine(at(0.44, 0.78), at(0.56, 0.78));
        break;
    case LineIcon::atSign:
        p.drawEllipse(at(0.5, 0.5), s * 0.14, s * 0.14);
        // Runs from -30 degrees counter-clockwise to 300, so the ring stays open at the lower
        // right.
        p.drawArc(rect(0.12, 0.12, 0.88, 0.88), -30 * 16, 330 * 16);
        p.drawLine(at(0.64, 0.38), at(0.64, 0.58));
        // The lower half of this box hooks the short upright at 0.64 to the ring's right edge at
        // 0.88.
        p.drawArc(rect(0.64, 0.44, 0.88, 0.68), 180 * 16, 180 * 16);
        break;
    case LineIcon::myLocation:
        p.drawEllipse(at(0.5, 0.5), s * 0.28, s * 0.28);
        dot(0.5, 0.5);
        // The four ticks touch the ring, whose radius of 0.28 puts its edges at 0.22 and 0.78.
        p.drawLine(at(0.5, 0.06), at(0.5, 0.22));
        p.drawLine(at(0.5, 0.78), at(0.5, 0.94));
        p.drawLine(at(0.06, 0.5), at(0.22, 0.5));
        p.drawLine(at(0.78, 0.5), at(0.94, 0.5));
        break;
    case LineIcon::compass:
        p.drawEllipse(at(0.5, 0.5), s * 0.38, s * 0.38);
        // Opposite corners of the needle add up to 1 in both coordinates, which keeps it centred
        // on the dial.
        p.drawPolygon(QPolygonF({at(0.64, 0.36), at(0.56, 0.56), at(0.36, 0.64), at(0.44, 0.44)}));
        break;
    case LineIcon::radar:
        p.drawEllipse(at(0.5, 0.5), s * 0.38, s * 0.38);
        p.drawEllipse(at(0.5, 0.5), s * 0.2, s * 0.2);
        // Going 0.28 across and 0.28 up is a length of about 0.396, so the sweep line ends at the
        // outer ring of radius 0.38.
        p.drawLine(at(0.5, 0.5), at(0.78, 0.22));
        dot(0.5, 0.5);
        break;
    case LineIcon::basket:
        p.drawPolygon(QPolygonF({at(0.1, 0.42), at(0.9, 0.42), at(0.78, 0.86), at(0.22, 0.86)}));
        p.drawLine(at(0.3, 0.42), at(0.44, 0.14));
        p.drawLine(at(0.7, 0.42), at(0.56, 0.14));
        break;
    case LineIcon::scooter:
        p.drawEllipse(at(0.22, 0.74), s * 0.11, s * 0.11);
        p.drawEllipse(at(0.78, 0.74), s * 0.11, s * 0.11);
        // The floor starts at 0.33, the rim of the rear wheel (0.22 + 0.11), then rises into the
        // steering column and handlebar.
        p.drawPolyline(QPolygonF({at(0.33, 0.74), at(0.64, 0.74), at(0.7, 0.22), at(0.56, 0.22)}));
        p.drawPolyline(QPolygonF({at(0.12, 0.6), at(0.14, 0.46), at(0.42, 0.46), at(0.46, 0.62)}));
        break;
    case LineIcon::bag:
        p.drawRoundedRect(rect(0.16, 0.32, 0.84, 0.88), s * 0.06, s * 0.06);
        // The handle's box is centred on 0.31, so the upper half ends practically on the bag's top
        // edge at 0.32.
        p.drawArc(rect(0.34, 0.12, 0.66, 0.5), 0, 180 * 16);
        break;
    case LineIcon::facebook:
        p.drawRoundedRect(rect(0.12, 0.12, 0.88, 0.88), s * 0.16, s * 0.16);
        p.drawPolyline(QPolygonF({at(0.66, 0.3), at(0.58, 0.3)}));
        // The quarter from 90 to 180 degrees bends from (0.58, 0.3), the end of the top stroke, to
        // (0.46, 0.42), the start of the stem.
        p.drawArc(rect(0.46, 0.3, 0.7, 0.54), 90 * 16, 90 * 16);
        p.drawLine(at(0.46, 0.42), at(0.46, 0.88));
        p.drawLine(at(0.36, 0.54), at(0.64, 0.54));
        break;
    case LineIcon::instagram:
        p.drawRoundedRect(rect(0.12, 0.12, 0.88, 0.88), s * 0.22, s * 0.22);
        p.drawEllipse(at(0.5, 0.5), s * 0.17, s * 0.17);
        dot(0.71, 0.29);
        break;
    case LineIcon::tiktok:
        p.drawLine(at(0.54, 0.14), at(0.54, 0.68));
        // The negative sweep runs clockwise from three o'clock through the bottom and left to the
        // top, leaving the upper right quarter of the note head open.
        p.drawArc(rect(0.22, 0.54, 0.54, 0.86), 0, -270 * 16);
        // The box starts above the square, but only its lower left quarter is drawn, from the
        // stem's top at (0.54, 0.14) to (0.7, 0.34).
        p.drawArc(rect(0.54, -0.06, 0.86, 0.34), 180 * 16, 90 * 16);
        break;
    case LineIcon::youtube:
        p.drawRoundedRect(rect(0.08, 0.22, 0.92, 0.78), s * 0.16, s * 0.16);
        p.drawPolygon(QPolygonF({at(0.42, 0.36), at(0.64, 0.5), at(0.42, 0.64)}));
        break;
    case LineIcon::fileMove:
        // A sheet with a folded corner and an arrow leaving it to the right.
        p.drawPolyline(QPolygonF({at(0.56, 0.12), at(0.2, 0.12), at(0.2, 0.88), at(0.72, 0.88), at(0.72, 0.74)}));
        p.drawPolyline(QPolygonF({at(0.56, 0.12), at(0.72, 0.28), at(0.72, 0.4)}));
        // The sheet's right edge is missing between 0.4 and 0.74, so the arrow at 0.57 crosses no
        // line.
        p.drawLine(at(0.38, 0.57), at(0.9, 0.57));
        p.drawPolyline(QPolygonF({at(0.76, 0.45), at(0.9, 0.57), at(0.76, 0.69)}));
        break;
    case LineIcon::tree:
        // A parent box with two children hanging off one stem.
        p.drawRect(rect(0.12, 0.12, 0.42, 0.34));
        p.drawRect(rect(0.56, 0.44, 0.88, 0.62));
        p.drawRect(rect(0.56, 0.72, 0.88, 0.9));
        // The stem leaves the middle of the parent's lower edge and ends at 0.81, the lower
        // child's mid-height; the branch at 0.53 does the same for the upper child.
        p.drawPolyline(QPolygonF({at(0.27, 0.34), at(0.27, 0.81), at(0.56, 0.81)}));
        p.drawLine(at(0.27, 0.53), at(0.56, 0.53));
        break;
    case LineIcon::touch:
        // A fingertip pressing, with a ring around the point it touches.
        p.drawArc(rect(0.18, 0.1, 0.62, 0.54), 20 * 16, 140 * 16);
        p.drawPolyline(QPolygonF({at(0.34, 0.9), at(0.34, 0.34), at(0.46, 0.26), at(0.52, 0.34), at(0.52, 0.52),
                                  at(0.78, 0.58), at(0.76, 0.9)}));
        break;
    case LineIcon::trendingUp:
        p.drawPolyline(QPolygonF({at(0.1, 0.74), at(0.38, 0.46), at(0.54, 0.62), at(0.88, 0.28)}));
        p.drawPolyline(QPolygonF({at(0.64, 0.28), at(0.88, 0.28), at(0.88, 0.52)}));
        break;
    case LineIcon::trendingDown:
        // The rising arrow turned upside down: each y is 1 minus its counterpart, so 0.74 becomes
        // 0.26.
        p.drawPolyline(QPolygonF({at(0.1, 0.26), at(0.38, 0.54), at(0.54, 0.38), at(0.88, 0.72)}));
        p.drawPolyline(QPolygonF({at(0.64, 0.72), at(0.88, 0.72), at(0.88, 0.48)}));
        break;
    case LineIcon::trendingFlat:
        p.drawLine(at(0.14, 0.5), at(0.86, 0.5));
        break;
    case LineIcon::table:
        p.drawRoundedRect(rect(0.12, 0.16, 0.88, 0.84), s * 0.06, s * 0.06);
        p.drawLine(at(0.12, 0.38), at(0.88, 0.38));
        p.drawLine(at(0.12, 0.61), at(0.88, 0.61));
        // The column rule starts at 0.38, under the header line, so the header stays one undivided
        // cell.
        p.drawLine(at(0.4, 0.38), at(0.4, 0.84));
        break;
    case LineIcon::event:
        // A calendar sheet with its rings and one marked day.
        p.drawRoundedRect(rect(0.14, 0.2, 0.86, 0.86), s * 0.08, s * 0.08);
        p.drawLine(at(0.14, 0.4), at(0.86, 0.4));
        p.drawLine(at(0.34, 0.12), at(0.34, 0.26));
        p.drawLine(at(0.66, 0.12), at(0.66, 0.26));
        p.drawRect(rect(0.56, 0.56, 0.72, 0.72));
        break;
    case LineIcon::globe:
        p.drawEllipse(rect(0.12, 0.12, 0.88, 0.88));
        p.drawEllipse(rect(0.34, 0.12, 0.66, 0.88));
        p.drawLine(at(0.12, 0.5), at(0.88, 0.5));
        break;
    case LineIcon::repeat:
        // Two arrows chasing each other round a loop.
        p.drawPolyline(QPolygonF({at(0.2, 0.52), at(0.2, 0.32), at(0.78, 0.32)}));
        p.drawPolyline(QPolygonF({at(0.66, 0.2), at(0.78, 0.32), at(0.66, 0.44)}));
        // The second arrow is the first turned by 180 degrees: (0.2, 0.52) becomes (0.8, 0.48),
        // and so on for its head.
        p.drawPolyline(QPolygonF({at(0.8, 0.48), at(0.8, 0.68), at(0.22, 0.68)}));
        p.drawPolyline(QPolygonF({at(0.34, 0.56), at(0.22, 0.68), at(0.34, 0.8)}));
        break;
    case LineIcon::keyboard:
        p.drawRoundedRect(rect(0.08, 0.24, 0.92, 0.76), s * 0.08, s * 0.08);
        for (double y : {0.38, 0.5})
            for (double x : {0.24, 0.4, 0.56, 0.72})
                dot(x, y);
        p.drawLine(at(0.32, 0.64), at(0.68, 0.64));
        break;
    case LineIcon::percent:
        p.drawLine(at(0.78, 0.18), at(0.22, 0.82));
        p.drawEllipse(at(0.3, 0.28), s * 0.1, s * 0.1);
        p.drawEllipse(at(0.7, 0.72), s * 0.1, s * 0.1);
        break;
    case LineIcon::payments:
        p.drawRoundedRect(rect(0.2, 0.22, 0.92, 0.64), s * 0.05, s * 0.05);
        p.drawEllipse(at(0.56, 0.43), s * 0.09, s * 0.09);
        // Only the left and lower edges of the second note are drawn, as if the first one covered
        // the rest.
        p.drawPolyline(QPolygonF({at(0.08, 0.36), at(0.08, 0.78), at(0.8, 0.78)}));
        break;
    case LineIcon::wallet:
        p.drawRoundedRect(rect(0.12, 0.24, 0.88, 0.82), s * 0.08, s * 0.08);
        p.drawRoundedRect(rect(0.56, 0.42, 0.88, 0.64), s * 0.05, s * 0.05);
        p.drawLine(at(0.2, 0.24), at(0.68, 0.12));
        dot(0.68, 0.53);
        break;
    case LineIcon::domain:
        p.drawRect(rect(0.12, 0.16, 0.56, 0.86));
        p.drawRect(rect(0.56, 0.4, 0.88, 0.86));
        for (double y : {0.3, 0.48, 0.66})
            for (double x : {0.26, 0.42})
                dot(x, y);
        dot(0.72, 0.56);
        dot(0.72, 0.72);
        break;
    case LineIcon::circle:
        p.drawEllipse(rect(0.1, 0.1, 0.9, 0.9));
        break;
    case LineIcon::creditCard:
        p.drawRoundedRect(rect(0.1, 0.24, 0.9, 0.78), s * 0.07, s * 0.07);
        p.drawLine(at(0.1, 0.38), at(0.9, 0.38));
        p.drawLine(at(0.1, 0.46), at(0.9, 0.46));
        p.drawLine(at(0.2, 0.64), at(0.42, 0.64));
        break;
    case LineIcon::tune:
        // Each pair is a rail's height and the knob's place along it.
        for (const auto &[y, knob] : {std::pair{0.24, 0.66}, std::pair{0.5, 0.34}, std::pair{0.76, 0.56}}) {
            p.drawLine(at(0.12, y), at(0.88, y));
            p.save();
            // The knob is drawn after its rail and filled, so the line does not show through. The
            // fill is white whatever the background or icon colour.
            p.setBrush(Qt::white);
            p.drawEllipse(at(knob, y), s * 0.08, s * 0.08);
            p.restore();
        }
        break;
    case LineIcon::cloudOff: {
        QPainterPath cloud;
        cloud.moveTo(at(0.28, 0.76));
        // Three clockwise arcs form the left, top and right bulges. Where one arc's end differs
        // from the next one's start, arcTo joins them with a straight line, and closing the path
        // draws the flat base at 0.76.
        cloud.arcTo(rect(0.08, 0.46, 0.38, 0.76), 270, -180);
        cloud.arcTo(rect(0.24, 0.22, 0.7, 0.66), 160, -150);
        cloud.arcTo(rect(0.6, 0.44, 0.92, 0.76), 80, -170);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(at(0.12, 0.12), at(0.88, 0.88));
        break;
    }
    case LineIcon::flame: {
        QPainterPath f;
        f.moveTo(at(0.5, 0.1));
        f.cubicTo(at(0.78, 0.34), at(0.82, 0.58), at(0.74, 0.74));
        f.cubicTo(at(0.66, 0.9), at(0.34, 0.9), at(0.26, 0.74));
        f.cubicTo(at(0.18, 0.56), at(0.3, 0.42), at(0.38, 0.36));
        // This curve cuts the notch between the small left tongue and the main one; the next
        // returns to the starting point and so closes the outline.
        f.cubicTo(at(0.4, 0.46), at(0.44, 0.5), at(0.5, 0.52));
        f.cubicTo(at(0.56, 0.4), at(0.56, 0.24), at(0.5, 0.1));
        p.drawPath(f);
        break;
    }
    case LineIcon::doubleCheck:
        p.drawPolyline(QPolygonF({at(0.08, 0.52), at(0.28, 0.72), at(0.62, 0.3)}));
        // The second tick keeps only a stub of its short arm. It starts at 0.44, clear of the
        // first tick's long arm, which is near 0.33 at that height.
        p.drawPolyline(QPolygonF({at(0.44, 0.66), at(0.5, 0.72), at(0.9, 0.3)}));
        break;
    case LineIcon::ban:
        p.drawEllipse(rect(0.14, 0.14, 0.86, 0.86));
        // On the diagonal a ring of radius 0.36 lies about 0.255 from the centre each way, so the
        // bar ends on it at 0.25 and 0.75.
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        break;
    case LineIcon::card:
        p.drawRoundedRect(rect(0.1, 0.24, 0.9, 0.76), s * 0.07, s * 0.07);
        p.drawLine(at(0.1, 0.4), at(0.9, 0.4));
        p.drawLine(at(0.22, 0.62), at(0.42, 0.62));
        break;
    case LineIcon::money:
        p.drawRoundedRect(rect(0.08, 0.26, 0.92, 0.74), s * 0.06, s * 0.06);
        p.drawEllipse(at(0.5, 0.5), s * 0.12, s * 0.12);
        // These strokes are only 0.02 long, so with round caps they show as small spots.
        p.drawLine(at(0.2, 0.38), at(0.2, 0.4));
        p.drawLine(at(0.8, 0.6), at(0.8, 0.62));
        break;
    case LineIcon::picture:
        p.drawRoundedRect(rect(0.12, 0.18, 0.88, 0.82), s * 0.08, s * 0.08);
        p.drawPolyline(QPolygonF({at(0.18, 0.74), at(0.4, 0.48), at(0.56, 0.64), at(0.66, 0.54), at(0.82, 0.72)}));
        p.drawEllipse(at(0.66, 0.34), s * 0.06, s * 0.06);
        break;
    case LineIcon::motorcycle:
        p.drawEllipse(at(0.22, 0.68), s * 0.14, s * 0.14);
        p.drawEllipse(at(0.78, 0.68), s * 0.14, s * 0.14);
        // The frame begins and ends on the wheel centres, so moving a wheel means moving these
        // points too.
        p.drawPolyline(QPolygonF({at(0.22, 0.68), at(0.4, 0.44), at(0.62, 0.44), at(0.78, 0.68)}));
        p.drawPolyline(QPolygonF({at(0.56, 0.44), at(0.62, 0.26), at(0.74, 0.26)}));
        p.drawLine(at(0.32, 0.44), at(0.46, 0.44));
        break;
    case LineIcon::printer:
        p.drawRect(rect(0.28, 0.12, 0.72, 0.36));
        p.drawRoundedRect(rect(0.1, 0.36, 0.9, 0.7), s * 0.06, s * 0.06);
        // Nothing is filled, so the body's lower edge at 0.7 stays visible across this sheet.
        p.drawRect(rect(0.28, 0.56, 0.72, 0.88));
        break;
    case LineIcon::menu:
        p.drawLine(at(0.18, 0.3), at(0.82, 0.3));
        p.drawLine(at(0.18, 0.5), at(0.82, 0.5));
        p.drawLine(at(0.18, 0.7), at(0.82, 0.7));
        break;
    case LineIcon::redo:
        // Starts at 60 degrees, beside the arrowhead, and runs 280 to 340, leaving an 80-degree
        // opening on the right.
        p.drawArc(rect(0.18, 0.18, 0.82, 0.82), 60 * 16, 280 * 16);
        p.drawPolyline(QPolygonF({at(0.56, 0.12), at(0.7, 0.22), at(0.58, 0.36)}));
        break;
    case LineIcon::handset: {
        QPainterPath ph;
        ph.moveTo(at(0.28, 0.12));
        ph.lineTo(at(0.4, 0.3));
        ph.lineTo(at(0.32, 0.4));
        ph.cubicTo(at(0.4, 0.56), at(0.46, 0.62), at(0.6, 0.68));
        ph.lineTo(at(0.7, 0.6));
        ph.lineTo(at(0.88, 0.72));
        ph.lineTo(at(0.78, 0.86));
        // One long curve forms the back of the handset from end to end, and closing the path adds
        // the edge at the earpiece.
        ph.cubicTo(at(0.44, 0.86), at(0.14, 0.56), at(0.14, 0.22));
        ph.closeSubpath();
        p.drawPath(ph);
        break;
    }
    case LineIcon::teardropPin: {
        fineLine();
        QPainterPath pin;
        pin.moveTo(at(0.5, 0.9));
        // Two mirrored curves go from the tip to the top and back, so their control points must
        // stay paired: 0.15 with 0.85 and 0.18 with 0.82.
        pin.cubicTo(at(0.15, 0.55), at(0.18, 0.12), at(0.5, 0.12));
        pin.cubicTo(at(0.82, 0.12), at(0.85, 0.55), at(0.5, 0.9));
        p.drawPath(pin);
        p.drawEllipse(rect(0.4, 0.3, 0.6, 0.5));
        break;
    }
    case LineIcon::roundHandset: {
        fineLine();
        QPainterPath ph;
        ph.moveTo(at(0.25, 0.14));
        ph.lineTo(at(0.38, 0.14));
        ph.lineTo(at(0.45, 0.32));
        ph.lineTo(at(0.36, 0.4));
        ph.cubicTo(at(0.42, 0.52), at(0.48, 0.58), at(0.6, 0.64));
        ph.lineTo(at(0.68, 0.55));
        ph.lineTo(at(0.86, 0.62));
        ph.lineTo(at(0.86, 0.75));
        ph.cubicTo(at(0.86, 0.82), at(0.8, 0.86), at(0.74, 0.86));
        ph.cubicTo(at(0.4, 0.84), at(0.16, 0.6), at(0.14, 0.26));
        // Ends exactly on the starting point with a rounded corner, so the path needs no closing
        // call.
        ph.cubicTo(at(0.14, 0.2), at(0.18, 0.14), at(0.25, 0.14));
        p.drawPath(ph);
        break;
    }
    case LineIcon::tallCard:
        fineLine();
        // Differs from the plain card in its height, 0.22 to 0.78 instead of 0.24 to 0.76, and in
        // the thinner pen.
        p.drawRoundedRect(rect(0.1, 0.22, 0.9, 0.78), s * 0.08, s * 0.08);
        p.drawLine(at(0.1, 0.4), at(0.9, 0.4));
        p.drawLine(at(0.22, 0.62), at(0.42, 0.62));
        break;
    case LineIcon::photo:
        fineLine();
        p.drawRoundedRect(rect(0.12, 0.18, 0.88, 0.82), s * 0.08, s * 0.08);
        p.drawPolyline(QPolygonF({at(0.18, 0.74), at(0.4, 0.5), at(0.56, 0.64), at(0.66, 0.54), at(0.84, 0.74)}));
        p.drawEllipse(rect(0.6, 0.28, 0.72, 0.4));
        break;
    }
    p.restore();
}

QIcon paintedIcon(int size, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    // Without an application object the ratio falls back to 1. At a ratio of 2, a 20 px icon gets
    // a 40 by 40 pixmap.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    // Must be set before the painter opens: the callback then draws in logical units, 0 to 20 in
    // that example, and the result is sharp on dense screens.
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, so it has to be cleared before strokes go on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size));
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

QIcon LineIcons::icon(LineIcon icon, const QColor &color, int size)
{
    // Capturing by reference is enough because paintedIcon runs the callback before it returns.
    return paintedIcon(size, [&](QPainter &p, const QRectF &box) { paint(p, icon, box, color); });
}

LineIconView::LineIconView(LineIcon icon, const QColor &color, int size, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_color(color)
{
    setFixedSize(size, size);
    // Mouse events go to whatever lies beneath, so an icon placed on a button does not swallow its
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineIconView::setIcon(LineIcon icon)
{
    // Setting the same icon again costs no repaint; setColor has the same guard.
    if (m_icon == icon)
        return;
    m_icon = icon;
    update();
}

void LineIconView::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void LineIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Redraws the whole icon from the widget's full rectangle, whichever part needed painting.
    LineIcons::paint(p, m_icon, QRectF(rect()), m_color);
}
