#include "widgets/kit/kit_focused_wheel_slider.h"

#include <QWheelEvent>

KitFocusedWheelSlider::KitFocusedWheelSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    // Nor may a wheel turn be what gives it the focus.
    setFocusPolicy(Qt::StrongFocus);
}

void KitFocusedWheelSlider::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        // Ignored, the turn goes on to the parents: the page scrolls.
        event->ignore();
        return;
    }
    QSlider::wheelEvent(event);
}
