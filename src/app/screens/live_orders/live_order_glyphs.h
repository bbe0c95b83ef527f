#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_order_glyph.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

class QPainter;

// Draws the board's glyphs with the painter like the shell's own line icons, so they stay
// crisp at every scale without an icon theme.
class APP_EXPORT LiveOrderGlyphs
{
public:
    static void paint(QPainter &painter, LiveOrderGlyph glyph, const QRectF &box, const QColor &color);
    static QIcon icon(LiveOrderGlyph glyph, const QColor &color, int size = 24);
};

// A fixed-size widget showing one glyph.
class APP_EXPORT LiveOrderGlyphView : public QWidget
{
    Q_OBJECT
public:
    LiveOrderGlyphView(LiveOrderGlyph glyph, const QColor &color, int size, QWidget *parent = nullptr);
    void setGlyph(LiveOrderGlyph glyph, const QColor &color);
    LiveOrderGlyph glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LiveOrderGlyph m_glyph;
    QColor m_color;
};
