/*
 * Paints a rounded tile and a line icon from one ink colour. The setters store new values and ask
 * for a repaint.
 */
#include "widgets/kit/kit_icon_tile.h"

#include "theme/app_theme.h"

#include <QPainter>

KitIconTile::KitIconTile(LineIcon icon, int edge, KitIconTileLook look, std::optional<QColor> ink, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_look(std::move(look)), m_ink(std::move(ink))
{
    setFixedSize(edge, edge);
}

void KitIconTile::setIcon(LineIcon icon, std::optional<QColor> ink)
{
    m_icon = icon;
    m_ink = std::move(ink);
    update();
}

void KitIconTile::setLook(KitIconTileLook look)
{
    m_look = std::move(look);
    update();
}

QColor KitIconTile::ink() const
{
    // Read on each call rather than stored, so the next paint picks up a changed accent.
    return m_ink.value_or(AppColors::accent());
}

QRectF KitIconTile::iconRect() const
{
    const double inset = m_look.inset;
    // A 40-pixel tile with an inset of 8 leaves a 24-pixel square for the icon.
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

void KitIconTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = ink();
    p.setPen(Qt::NoPen);
    QColor seeThrough = color;
    seeThrough.setAlphaF(float(m_look.tint));
    // An explicit fill wins, then the translucent ink, then the opaque blend.
    p.setBrush(m_look.fill.value_or(m_look.seeThrough ? seeThrough : AppColors::over(color, m_look.tint)));
    p.drawRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    LineIcons::paint(p, m_icon, iconRect(), color);
}
