#include "screens/rider_tracking/rider_panel_frame.h"

#include "theme/app_theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The 1 px outline of a rounded rectangle (centred on it, as a 1 px pen draws it), filled as a
// ring: Qt's antialiased hairline stroker costs ten times a fill along a tall card's edges.
void framePaintOutline(QPainter &painter, const QRectF &box, qreal radius, const QColor &color)
{
    QPainterPath ring;
    ring.addRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5, radius + 0.5);
    ring.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.fillPath(ring, color);
}

} // namespace

RiderPanelFrame::RiderPanelFrame(QWidget *child, double inset, QWidget *parent)
    : QWidget(parent), m_child(child), m_inset(inset)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addWidget(child);
    setInset(inset);
}

void RiderPanelFrame::setInset(double inset)
{
    m_inset = inset;
    const int pad = int(std::lround(inset));
    layout()->setContentsMargins(shadowSide + pad, shadowTop + pad, shadowSide + pad, shadowBottom + pad);
}

QRect RiderPanelFrame::cardRect() const
{
    return rect().adjusted(shadowSide, shadowTop, -shadowSide, -shadowBottom);
}

void RiderPanelFrame::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A card much taller than the exposed part (a long activity list) is drawn cut to a band a
    // little larger than that part: its corners fall outside what shows, so the picture is the
    // same, and the antialiased outlines no longer span the whole height.
    const QRectF exposed = QRectF(event->rect()).adjusted(0, -48, 0, 48);
    card.setTop(std::max(card.top(), exposed.top()));
    card.setBottom(std::min(card.bottom(), exposed.bottom()));
    if (card.height() <= 0)
        return;
    // A blur of 10 px 4 px down in black at 5 %, approximated by bands of falling alpha around
    // the card, 1 px each: stroked, not filled, so no pass blends the whole card area.
    for (int band = 1; band <= 5; ++band) {
        const double grow = band - 0.5;
        QColor shade(Qt::black);
        shade.setAlpha(3 * (6 - band));
        framePaintOutline(painter, card.translated(0, 4).adjusted(-grow, -grow, grow, grow), 18 + grow, shade);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 18, 18);
    framePaintOutline(painter, card, 18, AppColors::of(AppColors::divider));
}
