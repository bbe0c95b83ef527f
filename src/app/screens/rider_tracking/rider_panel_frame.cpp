#include "screens/rider_tracking/rider_panel_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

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

void RiderPanelFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A blur of 10 px 4 px down in 0x0D000000, approximated by widening rings of falling alpha.
    painter.setPen(Qt::NoPen);
    for (int ring = 5; ring >= 1; --ring) {
        QColor shade(0, 0, 0, 3);
        painter.setBrush(shade);
        const double grow = ring * 1.0;
        painter.drawRoundedRect(card.translated(0, 4).adjusted(-grow, -grow, grow, grow), 18 + grow, 18 + grow);
    }
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0xFFE7E7E7), 1));
    painter.drawRoundedRect(card, 18, 18);
}
