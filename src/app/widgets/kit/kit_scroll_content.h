#pragma once

#include "app_export.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;

// Kit: the "put the rebuilt content in the scroller where the old one stood" block that pages
// repeated at the end of their render. The old content is deleted later (the click that asked
// for the render may still be running inside it) and the reading position stays. With
// `seeThrough` the content does not fill its background, so the page colour shows.
APP_EXPORT void kitReplaceScrollContent(QScrollArea *scroll, QPointer<QWidget> &current, QWidget *content,
                                        bool seeThrough);
// The same for a page that keeps no pointer to its content and read the reading position
// before it began the rebuild: the scroller's own content is taken out and deleted later, the
// new one never fills its background, and the scroller returns to `scrollValue`.
APP_EXPORT void kitSwapScrollContent(QScrollArea *scroll, QWidget *content, int scrollValue);
// Makes `content` what `scroll` shows, see-through, so what lies behind shows between its parts.
// QScrollArea::setWidget turns the content's fill on, so turning it off before has no effect;
// filled, the content also counts as opaque and is scrolled by copying pixels, which inside a
// rounded clip (the page frame's card) carries marks down the left edge.
APP_EXPORT void kitSetScrollContent(QScrollArea *scroll, QWidget *content);
