/*
 * Sets up a scroller that has no parent and no content yet; the caller adds both and so decides
 * its lifetime.
 */
#include "widgets/kit/kit_scroll.h"

#include <QScrollArea>

QScrollArea *kitPageScroll(const QString &objectName)
{
    auto *scroll = new QScrollArea;
    if (!objectName.isEmpty())
        scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}
