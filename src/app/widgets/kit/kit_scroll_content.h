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
