/*
 * Translates the board's glyph values into the shared LineIcon set and leaves the drawing to
 * LineIcons. Painting, icon creation and the view widget all go through the one switch in
 * lineIcon, so a glyph looks the same wherever it is shown.
 */
#include "screens/live_orders/live_order_glyphs.h"

LineIcon LiveOrderGlyphs::lineIcon(LiveOrderGlyph glyph)
{
    // There is no default case, so a compiler can warn when a new glyph is left unmapped.
    switch (glyph) {
    case LiveOrderGlyph::bell:
        return LineIcon::bell;
    case LiveOrderGlyph::flame:
        return LineIcon::flame;
    case LiveOrderGlyph::checkCircle:
        return LineIcon::checkCircle;
    case LiveOrderGlyph::truck:
        return LineIcon::truck;
    case LiveOrderGlyph::doubleCheck:
        return LineIcon::doubleCheck;
    case LiveOrderGlyph::ban:
        return LineIcon::ban;
    case LiveOrderGlyph::receipt:
        return LineIcon::receipt;
    case LiveOrderGlyph::store:
        return LineIcon::storefront;
    case LiveOrderGlyph::clock:
        return LineIcon::clock;
    case LiveOrderGlyph::card:
        return LineIcon::card;
    case LiveOrderGlyph::mapPin:
        return LineIcon::mapPin;
    case LiveOrderGlyph::money:
        return LineIcon::money;
    case LiveOrderGlyph::arrow:
        return LineIcon::arrowRight;
    case LiveOrderGlyph::picture:
        return LineIcon::picture;
    case LiveOrderGlyph::motorcycle:
        return LineIcon::motorcycle;
    case LiveOrderGlyph::eye:
        return LineIcon::eye;
    case LiveOrderGlyph::printer:
        return LineIcon::printer;
    case LiveOrderGlyph::menu:
        return LineIcon::menu;
    // Two glyphs share one picture, so a LineIcon cannot be turned back into its glyph.
    case LiveOrderGlyph::redo:
    case LiveOrderGlyph::refresh:
        return LineIcon::redo;
    case LiveOrderGlyph::phone:
        return LineIcon::handset;
    case LiveOrderGlyph::whatsapp:
        return LineIcon::chat;
    case LiveOrderGlyph::info:
        return LineIcon::info;
    }
    // Reached only by a value that matches none of the cases, such as one cast from an integer.
    return LineIcon::info;
}

void LiveOrderGlyphs::paint(QPainter &painter, LiveOrderGlyph glyph, const QRectF &box, const QColor &color)
{
    LineIcons::paint(painter, lineIcon(glyph), box, color);
}

QIcon LiveOrderGlyphs::icon(LiveOrderGlyph glyph, const QColor &color, int size)
{
    return LineIcons::icon(lineIcon(glyph), color, size);
}

LiveOrderGlyphView::LiveOrderGlyphView(LiveOrderGlyph glyph, const QColor &color, int size, QWidget *parent)
    : LineIconView(LiveOrderGlyphs::lineIcon(glyph), color, size, parent), m_glyph(glyph)
{
}

void LiveOrderGlyphView::setGlyph(LiveOrderGlyph glyph, const QColor &color)
{
    // The base class is given only the line icon, so the glyph is stored here as well and must
    // change together with it.
    m_glyph = glyph;
    setIcon(LiveOrderGlyphs::lineIcon(glyph));
    setColor(color);
}
