#pragma once

// Kit: the page's vertical scroller. Replaces the block every scrolling page opened with: no
// frame, the content as wide as the view, no sideways bar, and the page colour showing through.

#include "app_export.h"

#include <QString>

class QScrollArea;

// A frameless vertical scroll area whose content follows its width; named `objectName` when
// that is not empty.
APP_EXPORT QScrollArea *kitPageScroll(const QString &objectName = QString());
