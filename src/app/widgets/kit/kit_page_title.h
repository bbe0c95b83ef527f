#pragma once

// Kit: the two-line title pages set in their header bar, which each page stacked by hand.

#include "app_export.h"

class AppHeaderBar;
class QLabel;
class QString;
class QWidget;

// `title` over `subtitle` (the page name over its branch or count line), edge to edge and
// centred in the bar's height.
APP_EXPORT QWidget *kitPageTitle(QLabel *title, QLabel *subtitle);

// Gives a header bar's own title a second line in the same type as the pages that stack their
// title by hand (title 20 / 900, line 13 / 700 in muted grey), and returns that line. Called
// again, it only sets the line's text.
APP_EXPORT QLabel *kitHeaderSubtitle(AppHeaderBar *bar, const QString &text);
