/*
 * Exchanges a scroller's content in three ways, two of which keep the reading position.
 */
#include "widgets/kit/kit_scroll_content.h"

#include <QScrollArea>
#include <QScrollBar>

void kitReplaceScrollContent(QScrollArea *scroll, QPointer<QWidget> &current, QWidget *content, bool seeThrough)
{
    const int scrollValue = scroll->verticalScrollBar()->value();
    if (current)
        current->deleteLater();
    current = content;
    // setWidget deletes the widget it replaces at once; taking the old one out first leaves it
    // alive until its deferred deletion.
    scroll->takeWidget();
    scroll->setWidget(content);
    // setWidget turned the fill on.
    if (seeThrough)
        content->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setValue(scrollValue);
}

void kitSwapScrollContent(QScrollArea *scroll, QWidget *content, int scrollValue)
{
    QWidget *old = scroll->takeWidget();
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    if (old)
        old->deleteLater();
    // A position beyond the bar's current range is clamped to it.
    scroll->verticalScrollBar()->setValue(scrollValue);
}

void kitSetScrollContent(QScrollArea *scroll, QWidget *content)
{
    // Content already in the scroller is deleted immediately here.
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
}
