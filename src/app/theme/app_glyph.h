#pragma once

#include "app_export.h"

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The few line glyphs the shell draws itself (crisp at every scale, no icon theme needed).
enum class AppGlyph { menu,
                      arrowBack,
                      close,
                      check,
                      info,
                      warning,
                      storefront,
                      cutlery,
                      logout,
                      chevronRight };

class APP_EXPORT AppGlyphs
{
public:
    // Draws the glyph centred in `box`, stroked in `color`.
    static void paint(QPainter &painter, AppGlyph glyph, const QRectF &box, const QColor &color);
    // A square icon of `size` logical pixels.
    static QIcon icon(AppGlyph glyph, const QColor &color, int size = 24);
};
