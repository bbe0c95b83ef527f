/*
 * Turns a series of values into pixel positions and label boxes, then paints them as a line chart
 * with a tooltip. geometryNow puts the tween's current values into a copy of the data and runs the
 * layout on it; painting and pointer hits both go through it, so a hit matches the drawn points
 * even in mid-move. The layout works in a fixed order: the left labels set the plot, the plot sets
 * the points, and the points bound the bottom labels. Pointer events store the touched index and
 * position, which the next paint turns into a marker and tooltip.
 */
#include "widgets/charts/line_chart.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"

#include "theme/app_typography.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLineChartTop = 8;
constexpr double kLineChartRight = 10;
constexpr double kLineChartLabelGap = 6;

QString lineChartNumber(double value)
{
    // A value more than 0.001 from a whole number gets no text: 2.5 gives an empty string, 2.0004
    // gives "2". The layout then keeps the grid line and leaves out its label.
    if (std::fabs(value - std::round(value)) > 0.001)
        return {};
    return QString::number(qint64(std::llround(value)));
}

// Moves `label` sideways until its drawn box lies within 0..width.
void lineChartKeepInside(LineChartLabel &label, double width)
{
    const QRectF box = label.bounds();
    if (box.left() < 0)
        label.anchor.rx() -= box.left();
    else if (box.right() > width)
        label.anchor.rx() -= box.right() - width;
}

} // namespace

QRectF LineChartLabel::bounds() const
{
    const double c = std::fabs(std::cos(angle));
    const double s = std::fabs(std::sin(angle));
    // The box around a turned rectangle adds the shares of both sides: a 40 by 10 text at -0.6 rad
    // needs about 38.7 by 30.8. With angle 0 this is the plain size.
    const double w = size.width() * c + size.height() * s;
    const double h = size.width() * s + size.height() * c;
    return {anchor.x() - w / 2, anchor.y() - h / 2, w, h};
}

LineChartGeometry LineChartLayout::layout(const LineChartData &input, const QSizeF &size, const QFont &labelFont)
{
    LineChartGeometry g;
    const QFontMetricsF fm(labelFont);
    const double textHeight = fm.height();
    // The axis starts at zero or lower, so a yMin of 5 becomes 0. With yMax above zero, range is
    // positive and can divide below.
    const double yMin = std::isfinite(input.yMin) ? std::min(0.0, input.yMin) : 0.0;
    const double yMax = input.yMax > 0 ? input.yMax : 1;
    const double range = yMax - yMin;
    const double yStep = input.yStep > 0 ? input.yStep : range;

    // Left labels decide the band: it widens to the widest of them.
    QStringList leftTexts;
    QList<double> leftValues;
    // Index of the first multiple of the step at or above yMin: -10 with step 4 gives -2, so the
    // first line is at -8. The small tolerance keeps a yMin that is itself a multiple from being
    // rounded up past its own line.
    const double firstStep = std::ceil(yMin / yStep - 1e-9);
    for (int i = 0; i < 1000; ++i) {
        // Each value is computed from its index, so rounding errors do not add up; the loop's
        // limit bounds the work when the step is tiny against the range.
        const double v = (firstStep + i) * yStep;
        if (v > yMax + 1e-9)
            break;
        leftValues.append(v);
        leftTexts.append(input.leftLabel ? input.leftLabel(v) : lineChartNumber(v));
    }
    double widest = 0;
    for (const QString &text : leftTexts)
        widest = std::max(widest, fm.horizontalAdvance(text));
    const double leftBand = std::max(input.minLeftBand, widest + 2 * kLineChartLabelGap);

    const double bottom = std::max(0.0, size.height() - input.bottomBand);
    // The plot keeps at least one pixel each way, however little room the bands leave.
    g.plot = QRectF(leftBand, kLineChartTop, std::max(1.0, size.width() - leftBand - kLineChartRight),
                    std::max(1.0, bottom - kLineChartTop));

    for (qsizetype i = 0; i < leftValues.size(); ++i) {
        // Pixel y grows downwards, so values are measured up from the bottom: 5 on a 0..10 axis in
        // a plot 200 high lies 100 above it.
        const double y = g.plot.bottom() - (leftValues[i] - yMin) / range * g.plot.height();
        g.gridYs.append(y);
        if (leftTexts[i].isEmpty())
            continue;
        LineChartLabel label;
        label.text = leftTexts[i];
        label.size = QSizeF(fm.horizontalAdvance(label.text), textHeight);
        const double cy = std::clamp(y, textHeight / 2, size.height() - textHeight / 2);
        // The anchor is the text's centre; half the width is taken off so that all left labels end
        // at the same distance from the plot.
        label.anchor = QPointF(leftBand - kLineChartLabelGap - label.size.width() / 2, cy);
        g.leftLabels.append(label);
    }

    const int count = int(input.values.size());
    // At least 1, so a single point sits at the left edge instead of dividing by zero. Five points
    // in a plot 400 wide stand 100 apart.
    const double xMax = std::max(1, count - 1);
    for (int i = 0; i < count; ++i) {
        const double value = std::clamp(input.values[i], yMin, yMax);
        g.points.append(QPointF(g.plot.left() + i / xMax * g.plot.width(),
                                g.plot.bottom() - (value - yMin) / range * g.plot.height()));
    }

    // Bottom labels: the room between two shown labels and the band's height bound each text.
    QList<int> shown;
    for (int i = 0; i < count; ++i) {
        // Both lists may be shorter than the values; a point without an entry in either gets no
        // label.
        if (i < input.showLabel.size() && input.showLabel[i] && i < input.axisLabels.size())
            shown.append(i);
    }
    // Starts at the full width, which is what a lone label may use; with more labels the narrowest
    // gap between neighbours rules for all of them.
    double spacing = size.width();
    for (qsizetype k = 1; k < shown.size(); ++k)
        spacing = std::min(spacing, g.points[shown[k]].x() - g.points[shown[k - 1]].x());
    const double angle = input.turnedLabels ? turnAngle : 0.0;
    const double c = std::fabs(std::cos(angle));
    const double s = std::fabs(std::sin(angle));
    const double bandRoom = input.bottomBand - input.bottomLabelGap;
    double maxWidth = spacing - 4;
    if (input.turnedLabels) {
        // Solves the turned box for the text width, once for the gap across and once for the
        // band's height, and takes the tighter. With spacing 60, band room 46 and text height 14
        // the limits are about 58.3 and 61.0, so 58.3 wins.
        maxWidth = std::min((spacing - 4 - textHeight * s) / c, (bandRoom - textHeight * c) / s);
    }
    maxWidth = std::max(0.0, std::min(maxWidth, size.width()));
    for (int i : shown) {
        LineChartLabel label;
        label.text = fm.elidedText(input.axisLabels[i], Qt::ElideRight, maxWidth);
        if (label.text.isEmpty())
            continue;
        label.size = QSizeF(std::min(fm.horizontalAdvance(label.text), maxWidth), textHeight);
        label.angle = angle;
        const double boxHeight = label.size.width() * s + label.size.height() * c;
        // Half the turned height is added because the anchor is the centre; the top of the box
        // thus starts bottomLabelGap below the plot.
        label.anchor = QPointF(g.points[i].x(), g.plot.bottom() + input.bottomLabelGap + boxHeight / 2);
        lineChartKeepInside(label, size.width());
        // A label pushed in from an edge may reach its neighbour: it gives up width, or its place.
        if (!g.bottomLabels.isEmpty()) {
            // Measured against the last label kept, so a dropped one takes no room. If that ends
            // at 100, the limit is 102, and a box from 90 to 130 is left with 28. A turned label,
            // or one with less than 8 left, is dropped instead of shortened.
            const double limit = g.bottomLabels.last().bounds().right() + 2;
            const QRectF box = label.bounds();
            if (box.left() < limit) {
                const double room = box.right() - limit;
                if (label.angle != 0 || room < 8)
                    continue;
                label.text = fm.elidedText(input.axisLabels[i], Qt::ElideRight, room);
                if (label.text.isEmpty())
                    continue;
                label.size.setWidth(std::min(fm.horizontalAdvance(label.text), room));
                // The right edge stays where it was, so the shortened text neither leaves the
                // chart nor slides back over its neighbour.
                label.anchor.setX(box.right() - label.size.width() / 2);
            }
        }
        g.bottomLabels.append(label);
    }
    return g;
}

std::optional<int> LineChartLayout::hitTest(const LineChartGeometry &geometry, const QPointF &pos)
{
    std::optional<int> best;
    double bestDistance = hitRadius;
    for (qsizetype i = 0; i < geometry.points.size(); ++i) {
        // Across only, like a finger sliding along the chart.
        const double distance = std::fabs(geometry.points[i].x() - pos.x());
        // A point exactly hitRadius away still counts, and of two equally near points the later
        // one wins.
        if (distance <= bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

QRectF LineChartLayout::tooltipRect(const QPointF &pointer, const QSizeF &textSize, const QSizeF &size)
{
    const double w = std::min(textSize.width(), tooltipMaxWidth);
    const double h = textSize.height();
    double x = pointer.x() - w / 2;
    // Above the pointer by choice, below when that would leave the top: pointer y 30 with a box 40
    // high gives -26, so the box goes to 46.
    double y = pointer.y() - tooltipOffset - h;
    if (y < 0)
        y = pointer.y() + tooltipOffset;
    // The upper bound never falls below zero, as std::clamp needs; a box larger than the chart
    // starts at its left or top edge.
    x = std::clamp(x, 0.0, std::max(0.0, size.width() - w));
    y = std::clamp(y, 0.0, std::max(0.0, size.height() - h));
    return {x, y, w, h};
}

LineChart::LineChart(QWidget *parent)
    : QWidget(parent), m_tween(this)
{
    // Without tracking, moves would arrive only while a button is held, and hovering would show no
    // tooltip.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void LineChart::setChartData(const LineChartData &input)
{
    // Must run before m_data is overwritten, since the old values are where the move starts.
    m_tween.retarget(m_data.values, input.values, input.animate);
    m_data = input;
    // The index belongs to the old points; it is set again by the next pointer event.
    m_touched.reset();
    update();
}

QFont LineChart::labelFont() const
{
    return AppTypography::font(m_data.labelPixelSize, 600, this);
}

LineChartGeometry LineChart::geometryNow() const
{
    const QFont font = labelFont();
    LineChartData drawn = m_data;
    // Only the values ease. The axis range, labels and colours are the new ones from the first
    // frame.
    drawn.values = m_tween.valuesNow(drawn.values);
    return LineChartLayout::layout(drawn, QSizeF(size()), font);
}

void LineChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const LineChartGeometry g = geometryNow();
    const QFont font = labelFont();
    p.setFont(font);

    // Grid across at each step; the full look adds a line down at each point and a thin border.
    QPen gridPen(AppColors::of(AppColors::borderLight), 1);
    if (m_data.plainGrid)
        gridPen.setDashPattern({4, 4});
    p.setPen(gridPen);
    for (double y : g.gridYs)
        p.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
    if (!m_data.plainGrid) {
        for (const QPointF &point : g.points)
            p.drawLine(QPointF(point.x(), g.plot.top()), QPointF(point.x(), g.plot.bottom()));
        p.setBrush(Qt::NoBrush);
        p.drawRect(g.plot);
    }

    p.setPen(AppColors::of(AppColors::textMuted));
    auto drawLabel = [&p](const LineChartLabel &label) {
        p.save();
        // The origin moves to the label's centre first, so the text turns about its own middle and
        // the rectangle is laid around zero.
        p.translate(label.anchor);
        p.rotate(qRadiansToDegrees(label.angle));
        p.drawText(QRectF(-label.size.width() / 2, -label.size.height() / 2, label.size.width(), label.size.height()),
                   Qt::AlignCenter, label.text);
        p.restore();
    };
    for (const LineChartLabel &label : g.leftLabels)
        drawLabel(label);
    for (const LineChartLabel &label : g.bottomLabels)
        drawLabel(label);

    if (g.points.isEmpty())
        return;
    if (g.points.size() > 1) {
        // The line covers the fill's upper edge, so the fill needs no smoothing; a smoothed
        // zigzag fill of a year of points costs more than the rest of the chart together.
        QPolygonF area(g.points);
        // Closes the area along the bottom of the plot, which is yMin and not the zero line when
        // yMin is negative.
        area << QPointF(g.points.last().x(), g.plot.bottom()) << QPointF(g.points.first().x(), g.plot.bottom());
        // The fade spans the whole plot, so a line that runs low begins its fill already faint.
        QLinearGradient fade(0, g.plot.top(), 0, g.plot.bottom());
        QColor top = m_data.color;
        top.setAlphaF(float(m_data.fillTopOpacity));
        QColor bottom = m_data.color;
        bottom.setAlphaF(float(m_data.fillBottomOpacity));
        fade.setColorAt(0, top);
        fade.setColorAt(1, bottom);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(fade);
        p.drawPolygon(area);
        p.restore();
    }
    p.setPen(QPen(m_data.color, m_data.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (m_data.color.alpha() == 255) {
        // Opaque round-capped segments make exactly the round-joined line, and the stroker
        // handles them one by one far faster than one long self-crossing outline.
        for (qsizetype i = 1; i < g.points.size(); ++i)
            p.drawLine(g.points[i - 1], g.points[i]);
    } else {
        // With a translucent colour, separate segments would overlap at their round caps and show
        // darker joints; one path is stroked as a whole.
        QPainterPath line;
        line.moveTo(g.points.first());
        for (qsizetype i = 1; i < g.points.size(); ++i)
            line.lineTo(g.points[i]);
        p.drawPath(line);
    }
    if (m_data.dots) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(m_data.color);
        for (const QPointF &point : g.points)
            p.drawEllipse(point, 4.5, 4.5);
    }

    // The index is checked against the points being drawn before it is used.
    if (!m_touched || *m_touched >= g.points.size())
        return;
    const int i = *m_touched;
    p.setPen(QPen(m_data.color.darker(130), 1, Qt::DashLine));
    p.drawLine(QPointF(g.points[i].x(), g.plot.top()), QPointF(g.points[i].x(), g.plot.bottom()));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(m_data.color);
    p.drawEllipse(g.points[i], 5.5, 5.5);

    // Without a tooltip function, a point that has no label gives an empty text, as value()
    // accepts an index out of range.
    const QString text = m_data.tooltip ? m_data.tooltip(i) : m_data.labels.value(i);
    const QFont tipFont = AppTypography::font(12, 900, this);
    p.setFont(tipFont);
    const QFontMetricsF fm(tipFont);
    // The padding, 8 on each side, comes off before wrapping and is added back to the box, so the
    // text wraps within 104 of the 120 allowed.
    const double inner = LineChartLayout::tooltipMaxWidth - 16;
    const QRectF textBox = fm.boundingRect(QRectF(0, 0, inner, 200), Qt::AlignCenter | Qt::TextWordWrap, text);
    const QRectF box = LineChartLayout::tooltipRect(m_pointer, textBox.size() + QSizeF(16, 12), QSizeF(size()));
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(ChartTones::tooltipFill));
    p.drawRoundedRect(box, 12, 12);
    p.setPen(Qt::white);
    p.drawText(box.adjusted(8, 6, -8, -6), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void LineChart::touchAt(const QPointF &pos)
{
    m_pointer = pos;
    const std::optional<int> hit = LineChartLayout::hitTest(geometryNow(), pos);
    // Repaints only when the hit changes, including from a point to none; moves within the reach
    // of one point cost no paint.
    if (hit != m_touched) {
        m_touched = hit;
        update();
    }
}

void LineChart::mouseMoveEvent(QMouseEvent *event)
{
    touchAt(event->position());
    // The base handler ignores the event, so it also travels on to the parent widget, which may
    // need it for dragging.
    QWidget::mouseMoveEvent(event);
}

void LineChart::mousePressEvent(QMouseEvent *event)
{
    touchAt(event->position());
    QWidget::mousePressEvent(event);
}

void LineChart::leaveEvent(QEvent *event)
{
    if (m_touched) {
        m_touched.reset();
        update();
    }
    QWidget::leaveEvent(event);
}
