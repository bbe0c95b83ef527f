/*
 * Paints a button as a rounded pill whose look depends on its selected, muted and small flags and
 * on keyboard focus. Setters store a flag and request a repaint; the small flag also changes the
 * size hint. Clicking does not select the pill here: the owner has to call setSelected, on the
 * previously selected pill as well.
 */
#include "screens/dashboard/dashboard_pill.h"

#include "theme/app_theme.h"
#include "widgets/card_paint.h"
#include "theme/app_typography.h"

#include <QPainter>

#include <cmath>

DashboardPill::DashboardPill(const QString &label, const QString &code, QWidget *parent)
    : QAbstractButton(parent), m_code(code)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("dashboard-pill-") + code.toLower());
}

void DashboardPill::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    update();
}

void DashboardPill::setMutedWhenIdle(bool muted)
{
    m_muted = muted;
    update();
}

// Both the font and the size hint depend on this flag, so the layout is told to ask for the size
// again before the repaint.
void DashboardPill::setSmall(bool small)
{
    if (small == m_small)
        return;
    m_small = small;
    updateGeometry();
    update();
}

// The extra 6 pixels each way are the margins paintEvent cuts off again: a normal pill asks for 38
// + 6 = 44 and is drawn 38 high. Change both places together, and keep the font the same in both.
QSize DashboardPill::sizeHint() const
{
    const QFont font = AppTypography::font(m_small ? 12.5 : 13.5, 800, this);
    const int textWidth = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text())));
    return {textWidth + (m_small ? 26 : 32) + 6, (m_small ? 32 : 38) + 6};
}

void DashboardPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The room left around the pill holds the shadow, which reaches 2.4 pixels lower and 1.5
    // wider, and the focus ring.
    const QRectF pill = QRectF(rect()).adjusted(3, 2, -3, -4);
    const double radius = pill.height() / 2;
    const QColor primary = AppColors::brandYellow();
    if (m_selected) {
        QColor shade = primary;
        shade.setAlpha(18);
        // The faint layers run from the widest and lowest to the closest, so they overlap and
        // darken towards the pill.
        for (int i = 3; i >= 1; --i)
            CardPaint::drawRoundedFace(p, pill.translated(0, i * 0.8).adjusted(-i * 0.5, 0, i * 0.5, 0), radius,
                                       QPen(Qt::NoPen), shade);
        CardPaint::drawRoundedFace(p, pill.adjusted(0.5, 0.5, -0.5, -0.5), radius, QPen(primary, 1.2), primary);
    } else {
        CardPaint::drawRoundedFace(p, pill.adjusted(0.5, 0.5, -0.5, -0.5), radius,
                                   QPen(QColor::fromRgba(AppColors::borderLight), 1),
                                   m_muted ? AppColors::of(AppColors::placeholderFill) : QColor(Qt::white));
    }
    if (hasFocus()) {
        p.setPen(QPen(AppColors::accent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pill.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
    p.setFont(AppTypography::font(m_small ? 12.5 : 13.5, 800, this));
    p.setPen(m_selected ? AppColors::of(AppColors::textDark) : AppColors::of(AppColors::textSecondary));
    p.drawText(pill, Qt::AlignCenter, text());
}
