#pragma once

// Kit: a painted widget that acts as one button. Replaces the mouse-release and key-press pair
// that each chip, tile and picker field wrote out for itself.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

// A left click released inside, or Space, Return or Enter while focused, runs tap() when
// canTap() holds; any other click or key goes on to `Base` as usual. Focus policy, cursor, press
// feedback and accessibility stay each widget's own. `Base` is QWidget or one of its subclasses.
template<class Base = QWidget>
class KitTapTarget : public Base
{
public:
    using Base::Base;

protected:
    // May delete this widget (a tap can rebuild the page that holds it).
    virtual void tap() = 0;
    virtual bool canTap() const { return true; }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (canTap() && event->button() == Qt::LeftButton && this->rect().contains(event->position().toPoint())) {
            event->accept();
            tap();
            return;
        }
        Base::mouseReleaseEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (canTap() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            tap();
            return;
        }
        Base::keyPressEvent(event);
    }
};
