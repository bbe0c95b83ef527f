#pragma once

// Kit: the two-line title pages set in their header bar, which each page stacked by hand.

#include "app_export.h"

class QLabel;
class QWidget;

// `title` over `subtitle` (the page name over its branch or count line), edge to edge and
// centred in the bar's height.
APP_EXPORT QWidget *kitPageTitle(QLabel *title, QLabel *subtitle);
