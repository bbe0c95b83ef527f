/*
 * Turns a list of values into a ring of slices, paints it and reports which slice the pointer is
 * on. The layout step computes centre, radii and angles; painting and hit testing both take them
 * from geometryNow, so they agree even while the values are still moving to new ones. Pointer
 * events become touched signals, with the last reported slice remembered to avoid repeats.
 */
#include "screens/dashboard/donut_chart.h"
#include "theme/app_theme.h"

#include "theme/app_typography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

DonutChartGeometry DonutChartLayout::layout(const DonutChartData &input, const QSizeF &size)
{
    DonutChartGeometry g;
    g.centre = QPointF(size.width() / 2, size.height() / 2);
    // The selected radius counts even when nothing is selected, so choosing a slice does not
    // rescale the ring. With the default radii this is 62 + 72 = 134; a 200 by 200 widget has room
    // for 99, giving a scale of about 0.74.
    const double widest = input.holeRadius + std::max(input.sliceRadius, input.selectedSliceRadius);
    const double room = std::max(1.0, std::min(size.width(), size.height()) / 2 - 1);
    g.scale = widest > room ? room / widest : 1.0;
    g.holeRadius = input.holeRadius * g.scale;

    double total = 0;
    for (double v : input.values)
        total += std::max(0.0, v);
    // Negative values count as zero. With nothing to share out there are no slices, but centre and
    // hole radius are already set for the centre text.
    if (total <= 0)
        return g;
    const double ringMiddle = g.holeRadius + input.sliceRadius * g.scale / 2;
    // The gap is in pixels at the ring's middle.
    const double gapDegrees = input.values.size() > 1 ? qRadiansToDegrees(input.gapPixels / std::max(1.0, ringMiddle)) : 0;
    double angle = -90;
    // Each value gets a slice, even an empty one, so slice indices match those of the values and
    // colours. Values 1 and 3 take 90 and 270 degrees; at full scale the gap is about 1.2 degrees,
    // so the first slice starts near -89.4 and sweeps 88.8. A share smaller than the gap is not
    // drawn, yet still moves the angle on.
    for (qsizetype i = 0; i < input.values.size(); ++i) {
        const double sweep = std::max(0.0, input.values[i]) / total * 360.0;
        DonutSlice slice;
        slice.startDegrees = angle + gapDegrees / 2;
        slice.sweepDegrees = std::max(0.0, sweep - gapDegrees);
        const double radius = int(i) == input.selected ? input.selectedSliceRadius : input.sliceRadius;
        slice.outerRadius = g.holeRadius + radius * g.scale;
        g.slices.append(slice);
        angle += sweep;
    }
    return g;
}

int DonutChartLayout::hitTest(const DonutChartGeometry &geometry, const QPointF &pos)
{
    const QPointF d = pos - geometry.centre;
    const double distance = std::hypot(d.x(), d.y());
    if (distance < geometry.holeRadius)
        return -1;
    double degrees = qRadiansToDegrees(std::atan2(d.y(), d.x()));
    for (qsizetype i = 0; i < geometry.slices.size(); ++i) {
        const DonutSlice &slice = geometry.slices[i];
        if (distance > slice.outerRadius || slice.sweepDegrees <= 0)
            continue;
        // Adding 720 keeps the operand positive, as fmod would otherwise return a negative
        // remainder. A point at -135 degrees against a slice starting at 0.6 gives 584.4, hence
        // 224.4 into the slice.
        double relative = std::fmod(degrees - slice.startDegrees + 720.0, 360.0);
        if (relative <= slice.sweepDegrees)
            return int(i);
    }
    return -1;
}

DonutChart::DonutChart(QWidget *parent)
    : QWidget(parent), m_tween(this)
{
    setMouseTracking(true);
}

void DonutChart::setChartData(const DonutChartData &input)
{
    // Must run before m_data is replaced, because it needs the old values as well as the new.
    m_tween.retarget(m_data.values, input.values, true);
    m_data = input;
    update();
}

void DonutChart::setCentreText(const QString &caption, const QString &value)
{
    m_caption = caption;
    m_value = value;
    update();
}

DonutChartGeometry DonutChart::geometryNow() const
{
    DonutChartData drawn = m_data;
    drawn.values = m_tween.valuesNow(drawn.values);
    return DonutChartLayout::layout(drawn, QSizeF(size()));
}

void DonutChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DonutChartGeometry g = geometryNow();
    for (qsizetype i = 0; i < g.slices.size(); ++i) {
        const DonutSlice &slice = g.slices[i];
        if (slice.sweepDegrees <= 0)
            continue;
        const QRectF outer(g.centre.x() - slice.outerRadius, g.centre.y() - slice.outerRadius, 2 * slice.outerRadius,
                           2 * slice.outerRadius);
        const QRectF inner(g.centre.x() - g.holeRadius, g.centre.y() - g.holeRadius, 2 * g.holeRadius,
                           2 * g.holeRadius);
        // Qt's angles run counter-clockwise; the layout's run clockwise on screen.
        QPainterPath path;
        path.arcMoveTo(outer, -slice.startDegrees);
        path.arcTo(outer, -slice.startDegrees, -slice.sweepDegrees);
        // Runs back along the hole's edge; arcTo first joins the two arcs with a straight line,
        // which forms the slice's side.
        path.arcTo(inner, -(slice.startDegrees + slice.sweepDegrees), slice.sweepDegrees);
        path.closeSubpath();
        p.fillPath(path, m_data.colors.value(i, AppColors::of(AppColors::textSubtle)));
    }
    if (m_caption.isEmpty() && m_value.isEmpty())
        return;
    const QFont captionFont = AppTypography::font(12, 600, this);
    const double w = std::max(10.0, g.holeRadius * 1.7);
    // The value is shrunk to the hole's width first and elided below if it is still too wide.
    const QFont valueFont = AppTypography::shrunkToFit(AppTypography::font(15, 900, this), m_value, w);
    const QFontMetricsF valueMetrics(valueFont);
    const QFontMetricsF captionMetrics(captionFont);
    const double h = captionMetrics.height() + valueMetrics.height();
    p.setFont(captionFont);
    p.setPen(AppColors::of(AppColors::textMuted));
    p.drawText(QRectF(g.centre.x() - w / 2, g.centre.y() - h / 2, w, captionMetrics.height()), Qt::AlignCenter,
               m_caption);
    p.setFont(valueFont);
    p.setPen(AppColors::of(AppColors::textDark));
    p.drawText(QRectF(g.centre.x() - w / 2, g.centre.y() - h / 2 + captionMetrics.height(), w, valueMetrics.height()),
               Qt::AlignCenter, valueMetrics.elidedText(m_value, Qt::ElideRight, w));
}

void DonutChart::mouseMoveEvent(QMouseEvent *event)
{
    const int slice = DonutChartLayout::hitTest(geometryNow(), event->position());
    // Moves within one slice stay silent. The initial -2 matches no hit result, so the first move
    // is reported even over the hole.
    if (slice != m_lastTouched) {
        m_lastTouched = slice;
        Q_EMIT touched(slice, false);
    }
    QWidget::mouseMoveEvent(event);
}

void DonutChart::mousePressEvent(QMouseEvent *event)
{
    m_lastTouched = DonutChartLayout::hitTest(geometryNow(), event->position());
    Q_EMIT touched(m_lastTouched, false);
    QWidget::mousePressEvent(event);
}

void DonutChart::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
}

void DonutChart::leaveEvent(QEvent *event)
{
    // Back to -2, so that re-entering reports again, even on the same slice.
    m_lastTouched = -2;
    Q_EMIT touched(-1, true);
    QWidget::leaveEvent(event);
}
