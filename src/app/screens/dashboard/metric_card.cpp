/*
 * Paints one key-figure tile in paintEvent() and uses two child skeleton lines in place of the
 * badge and value while the content is loading. The main sizes come from metrics(), which picks
 * one of two sets by isCompact(), so painting and placeholder placement work from the same
 * numbers. The constructor and setContent() store the content and rebuild the placeholders.
 * resizeEvent() rebuilds them when the compact form has flipped during loading, and otherwise only
 * moves them.
 */
#include "screens/dashboard/metric_card.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/card_paint.h"
#include "screens/dashboard/dashboard_skeleton_line.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Shrinks `font` until `text` fits `width` (never grows it, never below the readable floor).
QFont fitted(const QFont &font, const QString &text, double width)
{
    return AppTypography::shrunkToFit(font, text, width);
}
} // namespace

MetricCard::MetricCard(const Content &content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(content.title);
    rebuildPlaceholders();
}

void MetricCard::setContent(const Content &content)
{
    m_content = content;
    setAccessibleName(content.title);
    rebuildPlaceholders();
    update();
}

bool MetricCard::compactFor(bool desktop, std::optional<double> offeredHeight)
{
    // A desktop tile is compact at any height. Elsewhere 139.5 gives the compact form and 140 the
    // full one, while an absent or infinite height also gives the full one.
    if (desktop)
        return true;
    return offeredHeight && std::isfinite(*offeredHeight) && *offeredHeight < 140;
}

bool MetricCard::isCompact() const
{
    return compactFor(AdaptiveAdminScaffold::isDesktop(this), double(height()));
}

MetricCard::Metrics MetricCard::metrics() const
{
    const bool desktop = AdaptiveAdminScaffold::isDesktop(this);
    const double radius = desktop ? 16 : 18;
    // The values fill Metrics by position, in the order its fields are declared, so reordering
    // that struct would silently shift every number. The radius follows the desktop test and not
    // the compact one: a low tile on a phone is compact but keeps 18.
    if (isCompact())
        return {11, 34, 16, 10.5, 7, 11.5, 3, 19, 19, radius};
    return {16, 38, 20, 12, 14, 14, 8, 28, 26, radius};
}

QSize MetricCard::sizeHint() const
{
    return {220, 150};
}

void MetricCard::rebuildPlaceholders()
{
    // The old lines are deleted at once and their pointers cleared, because the return below
    // leaves them null when nothing is loading and placePlaceholders() relies on that test.
    delete m_badgeLine;
    delete m_valueLine;
    m_badgeLine = nullptr;
    m_valueLine = nullptr;
    m_builtCompact = isCompact();
    if (!m_content.loading)
        return;
    const Metrics m = metrics();
    m_badgeLine = new DashboardSkeletonLine(32, 8, this);
    // The wider line is chosen by the exact title text, so rewording that title falls back to 54.
    const double valueWidth = m_content.title == QStringLiteral("Total Revenue") ? 112 : 54;
    m_valueLine = new DashboardSkeletonLine(valueWidth, m.valueLine, this);
    placePlaceholders();
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_badgeLine->show();
    m_valueLine->show();
}

void MetricCard::placePlaceholders()
{
    if (!m_badgeLine || !m_valueLine)
        return;
    const Metrics m = metrics();
    m_badgeLine->move(int(width() - m.padding - m_badgeLine->width()),
                      int(m.padding + (m.circle - m_badgeLine->height()) / 2));
    const double titleTop = m.padding + m.circle + m.titleGap;
    // Measured from the full-size title font, as in paintEvent(), so a long title that gets shrunk
    // does not move the value line.
    const double titleHeight = QFontMetricsF(AppTypography::font(m.titleSize, 700, this)).height();
    m_valueLine->move(int(m.padding), int(titleTop + titleHeight + m.valueGap));
}

void MetricCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The placeholders' heights follow the compact form, which follows the height.
    if (m_content.loading && isCompact() != m_builtCompact)
        rebuildPlaceholders();
    else
        placePlaceholders();
}

void MetricCard::paintEvent(QPaintEvent *)
{
    const Metrics m = metrics();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Card with a soft shadow drawn inside the widget's margin.
    const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -3);
    CardPaint::drawShadow(painter, card, 4, int(m.radius) + 4, QStringLiteral("metric-card-%1").arg(m.radius),
                          [radius = m.radius](QPainter &p, const QRectF &face) {
                              // Goes from the outermost layer inwards: i = 3 is shifted down 2.1
                              // and widened 1.5 on each side, i = 1 only 0.7 and 0.5.
                              for (int i = 3; i >= 1; --i) {
                                  p.setPen(Qt::NoPen);
                                  p.setBrush(AppColors::of(DashboardTones::metricShadowLayer));
                                  p.drawRoundedRect(face.translated(0, i * 0.7).adjusted(-i * 0.5, 0, i * 0.5, 0),
                                                    radius, radius);
                              }
                          });
    CardPaint::drawRoundedFace(painter, card, m.radius, QPen(QColor::fromRgba(AppColors::borderLight), 1), Qt::white);

    const QRectF inner = card.adjusted(m.padding, m.padding, -m.padding, -m.padding);

    const QRectF circle(inner.left(), inner.top(), m.circle, m.circle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_content.iconBackground);
    painter.drawEllipse(circle);
    if (!m_content.icon.isNull()) {
        const QRectF iconBox(circle.center().x() - m.iconSize / 2, circle.center().y() - m.iconSize / 2, m.iconSize,
                             m.iconSize);
        const QPixmap pm = m_content.icon.pixmap(QSize(int(m.iconSize), int(m.iconSize)), devicePixelRatioF());
        QPixmap tinted(pm.size());
        tinted.setDevicePixelRatio(pm.devicePixelRatio());
        tinted.fill(Qt::transparent);
        {
            // SourceIn keeps the icon's alpha and replaces its colour, so any icon takes
            // iconColor. The block ends this painter before the pixmap is drawn onto the card.
            QPainter tp(&tinted);
            tp.drawPixmap(0, 0, pm);
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(tinted.rect(), m_content.iconColor);
        }
        painter.drawPixmap(iconBox.topLeft(), tinted);
    }

    if (!m_content.loading && !m_content.badgeText.isEmpty()) {
        painter.setFont(AppTypography::font(m.badgeSize, 900, this));
        painter.setPen(m_content.badgeColor);
        const QRectF badgeBox(circle.right() + 8, inner.top(), inner.right() - circle.right() - 8, m.circle);
        painter.drawText(badgeBox, Qt::AlignRight | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_content.badgeText, Qt::ElideRight, int(badgeBox.width())));
    }

    // In the compact form the circle ends at 1 + 11 + 34 = 46, so the title starts at 53.
    double y = circle.bottom() + m.titleGap;
    const QFont titleFont = fitted(AppTypography::font(m.titleSize, 700, this), m_content.title, inner.width());
    painter.setFont(titleFont);
    painter.setPen(QColor::fromRgba(AppColors::textMuted));
    const double titleHeight = QFontMetricsF(AppTypography::font(m.titleSize, 700, this)).height();
    painter.drawText(QRectF(inner.left(), y, inner.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     m_content.title);
    y += titleHeight + m.valueGap;

    if (!m_content.loading) {
        const QFont valueFont = fitted(AppTypography::font(m.valueSize, 900, this), m_content.value, inner.width());
        painter.setFont(valueFont);
        painter.setPen(QColor::fromRgba(AppColors::textDark));
        // The height is clamped at zero for a tile so low that the title already reaches the
        // bottom padding.
        painter.drawText(QRectF(inner.left(), y, inner.width(), std::max(0.0, inner.bottom() - y)),
                         Qt::AlignLeft | Qt::AlignTop, m_content.value);
    }
}
