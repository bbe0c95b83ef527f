#pragma once

#include "app_export.h"

#include <QColor>
#include <QWidget>

// Kit: the borderless rounded fill behind a filter track, a field box or a stat tile, which
// screens painted in a paintEvent of their own. The fill covers the whole rect (no half-pixel
// inset: there is no border to keep crisp).
class APP_EXPORT KitFilledBox : public QWidget
{
public:
    KitFilledBox(const QColor &fill, double radius, QWidget *parent = nullptr);

    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    double m_radius;
};
