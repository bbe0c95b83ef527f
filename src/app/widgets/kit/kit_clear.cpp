/*
 * Takes widgets out of layouts and defers their deletion to the event loop.
 */
#include "widgets/kit/kit_clear.h"

#include <QLayout>
#include <QWidget>

void kitClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // takeAt() hands over the item, which is separate from its widget.
        delete item;
    }
}

void kitRetire(QLayout *layout, QWidget *widget)
{
    if (!widget)
        return;
    layout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}
