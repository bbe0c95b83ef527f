#pragma once

#include "app_export.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "widgets/charts/chart_value_tween.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// A line chart drawn with the painter: grid, value labels on the left, point labels below
// (optionally turned), one straight-segment line with a fading fill, dots and a tooltip box.
// LineChartLayout works out every rectangle without pixels, so tests check overlap and
// clipping; LineChart paints it and reports pointer hits.
struct APP_EXPORT LineChartData {
    QList<double> values;   // one per point, x = index
    QStringList labels;     // the point labels (tooltips)
    QList<bool> showLabel;  // per point: draw its axis label
    QStringList axisLabels; // per point: the axis text
    double yMin = 0;        // values below are drawn at yMin
    double yMax = 1;
    double yStep = 1; // grid lines at the multiples of the step within yMin..yMax
    double minLeftBand = 52;
    double bottomBand = 52;
    double bottomLabelGap = 6; // between the plot and the bottom labels
    bool turnedLabels = false; // turned by −0.6 rad
    double lineWidth = 3;
    bool dots = false;
    QColor color = AppColors::of(ChartTones::defaultSeries);
    // Look: label size, dashed grid rows only (no columns, no frame), fill opacities, motion.
    int labelPixelSize = 11;
    bool plainGrid = false;
    double fillTopOpacity = 0.35;
    double fillBottomOpacity = 0.06;
    bool animate = true;
    // Left label text of a grid value; defaults to whole numbers only.
    std::function<QString(double)> leftLabel;
    // Tooltip text of point i; defaults to its label.
    std::function<QString(int)> tooltip;
};

struct APP_EXPORT LineChartLabel {
    QString text;   // elided to fit
    QPointF anchor; // centre of the text
    QSizeF size;    // unturned size of the text
    double angle = 0;
    // The label's bounding box as drawn (turned when angle is set).
    QRectF bounds() const;
};

struct APP_EXPORT LineChartGeometry {
    QRectF plot;
    QList<QPointF> points; // pixel positions, values below 0 drawn at 0
    QList<double> gridYs;  // pixel y of the horizontal grid lines
    QList<LineChartLabel> leftLabels;
    QList<LineChartLabel> bottomLabels;
};

class APP_EXPORT LineChartLayout
{
public:
    static constexpr double turnAngle = -0.6; // radians
    static constexpr double hitRadius = 10;
    static constexpr double tooltipOffset = 16;
    static constexpr double tooltipMaxWidth = 120;

    static LineChartGeometry layout(const LineChartData &input, const QSizeF &size, const QFont &labelFont);
    // The nearest point within hitRadius of `pos`, else nullopt.
    static std::optional<int> hitTest(const LineChartGeometry &geometry, const QPointF &pos);
    // The tooltip box for a box of `textSize`, 16 px from the pointer, kept inside `size`.
    static QRectF tooltipRect(const QPointF &pointer, const QSizeF &textSize, const QSizeF &size);
};

class APP_EXPORT LineChart : public QWidget
{
    Q_OBJECT
public:
    explicit LineChart(QWidget *parent = nullptr);

    // New data animates from the previous values (150 ms) unless animations are off.
    void setChartData(const LineChartData &input);
    const LineChartData &chartData() const { return m_data; }
    std::optional<int> touchedPoint() const { return m_touched; }
    LineChartGeometry geometryNow() const;
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void touchAt(const QPointF &pos);

    LineChartData m_data;
    ChartValueTween m_tween;
    std::optional<int> m_touched;
    QPointF m_pointer;
};
