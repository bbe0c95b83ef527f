#pragma once

// Kit: the rounded box with a 1 px border that painted cards draw with the border filled as a
// ring. Qt strokes a 1 px antialiased outline with its hairline stroker, which costs ten times a
// fill along a long card edge, and the two draw the same pixels but for a few corner shades.

#include "app_export.h"

#include <QtGlobal>

class QColor;
class QPainter;
class QRect;

// Fills `box` with `fill` (corners of `radius`) and lays the 1 px `border` ring inside its edge.
// Leaves the painter with no pen and the fill as its brush.
APP_EXPORT void kitPaintRingedFace(QPainter &painter, const QRect &box, qreal radius, const QColor &border,
                                   const QColor &fill);
