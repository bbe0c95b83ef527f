#pragma once

#include "app_export.h"
#include "widgets/charts/chart_value_tween.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

// A ring of slices around a hole, drawn with the painter. Radii are in pixels; the selected
// slice reaches further out. DonutChartLayout gives angles and radii and answers which slice a
// point lies on without pixels; DonutChart paints it and follows the pointer.
struct APP_EXPORT DonutChartData {
    QList<double> values;
    QList<QColor> colors;
    double holeRadius = 62;
    double sliceRadius = 64;
    double selectedSliceRadius = 72;
    double gapPixels = 2;
    int selected = -1;
};

struct APP_EXPORT DonutSlice {
    double startDegrees = 0; // clockwise from 3 o'clock, screen coordinates
    double sweepDegrees = 0;
    double outerRadius = 0;
};

struct APP_EXPORT DonutChartGeometry {
    QPointF centre;
    double holeRadius = 0;
    double scale = 1; // below 1 when the ring had to shrink to fit
    QList<DonutSlice> slices;
};

class APP_EXPORT DonutChartLayout
{
public:
    // The first slice starts at the top. When the widest ring does not fit `size` all radii
    // shrink by one factor, so the ring is never clipped.
    static DonutChartGeometry layout(const DonutChartData &input, const QSizeF &size);
    // The slice under `pos` (−1 for none: the hole, outside, or no slices).
    static int hitTest(const DonutChartGeometry &geometry, const QPointF &pos);
};

class APP_EXPORT DonutChart : public QWidget
{
    Q_OBJECT
public:
    explicit DonutChart(QWidget *parent = nullptr);
    void setChartData(const DonutChartData &input);
    const DonutChartData &chartData() const { return m_data; }
    // The texts in the hole.
    void setCentreText(const QString &caption, const QString &value);
    DonutChartGeometry geometryNow() const;

Q_SIGNALS:
    // While the pointer is over the chart: the slice under it (−1 over none); when it leaves or
    // a press ends, −1 with `ended` set.
    void touched(int slice, bool ended);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    DonutChartData m_data;
    ChartValueTween m_tween;
    QString m_caption;
    QString m_value;
    int m_lastTouched = -2;
};
