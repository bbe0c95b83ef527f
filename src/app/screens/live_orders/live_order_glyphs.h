#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_order_glyph.h"
#include "widgets/line_icons.h"

// The board's glyphs are line icons, so they stay crisp at every scale and look like the
// shell's own pictures.
class APP_EXPORT LiveOrderGlyphs
{
public:
    static LineIcon lineIcon(LiveOrderGlyph glyph);
    static void paint(QPainter &painter, LiveOrderGlyph glyph, const QRectF &box, const QColor &color);
    static QIcon icon(LiveOrderGlyph glyph, const QColor &color, int size = 24);
};

// A fixed-size widget showing one glyph.
class APP_EXPORT LiveOrderGlyphView : public LineIconView
{
    Q_OBJECT
public:
    LiveOrderGlyphView(LiveOrderGlyph glyph, const QColor &color, int size, QWidget *parent = nullptr);
    void setGlyph(LiveOrderGlyph glyph, const QColor &color);
    LiveOrderGlyph glyph() const { return m_glyph; }

private:
    LiveOrderGlyph m_glyph;
};
