/*
 * Sets one child inside a layout and paints the card behind it, so the layout margins and the
 * painted edges must change together.
 */
#include "widgets/kit/kit_surface.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"

#include <QBoxLayout>
#include <QPainter>

KitSurface::KitSurface(QWidget *child, bool inset, const QMargins &insetMargins, double insetRadius, QWidget *parent)
    : QWidget(parent), m_inset(inset), m_insetRadius(insetRadius)
{
    auto *layout = new QVBoxLayout(this);
    // The plain card leaves room for its shadow below.
    layout->setContentsMargins(inset ? insetMargins : QMargins(18, 16, 18, 19));
    if (child)
        layout->addWidget(child);
}

void KitSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_inset) {
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(AppColors::of(AppColors::surfaceSubtle));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_insetRadius, m_insetRadius);
        return;
    }
    // Half a pixel keeps the 1 px border crisp; 3 px more at the bottom hold the shadow copies,
    // which shift down by up to 3.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -3.5);
    QColor shadow = AppColors::of(WidgetTones::shadowSlate);
    shadow.setAlpha(6);
    p.setPen(Qt::NoPen);
    // The translucent copies overlap, so the shadow is darkest right under the card and fades over
    // 3 px.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(shadow);
        p.drawRoundedRect(card.translated(0, i), 18, 18);
    }
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 18, 18);
}
