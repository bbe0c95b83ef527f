#pragma once

// Kit: a slider on a scrolling page. A wheel turned to scroll the page passes over such sliders
// on its way, and must not change their settings: they take the wheel only while they hold the
// keyboard focus.

#include "app_export.h"

#include <QSlider>

class APP_EXPORT KitFocusedWheelSlider : public QSlider
{
public:
    explicit KitFocusedWheelSlider(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
