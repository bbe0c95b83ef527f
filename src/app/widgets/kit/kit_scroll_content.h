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
