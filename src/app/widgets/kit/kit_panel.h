#pragma once

// Kit: the white rounded panel with a light border that pages set their content on. Replaces
// the per-screen `XPanel`/`XCard : QWidget` classes that each painted the same face.

#include "app_export.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;

// A rounded face (`fill`, 1-px `border`) drawn on the half-pixel so the border stays crisp.
// Optionally clickable: a left click released inside runs the tap.
class APP_EXPORT KitPanel : public QWidget
{
public:
    static constexpr double defaultRadius = 18;

    explicit KitPanel(double radius = defaultRadius, QWidget *parent = nullptr);
    KitPanel(double radius, const QColor &fill, const QColor &border, QWidget *parent = nullptr);

    void setRadius(double radius);
    void setFill(const QColor &fill);
    void setBorder(const QColor &border);
    double radius() const { return m_radius; }
    QColor fill() const { return m_fill; }
    QColor border() const { return m_border; }
    // A pointing hand shows while there is a tap; an empty function removes it.
    void setOnTap(std::function<void()> onTap);

    // The same face for painted widgets and delegates that draw more on top of it. Leaves the
    // pen and brush set; the caller turns antialiasing on.
    static void paintFace(QPainter &p, const QRectF &bounds, double radius, const QColor &fill, const QColor &border);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_radius;
    QColor m_fill;
    QColor m_border;
    std::function<void()> m_onTap;
};
