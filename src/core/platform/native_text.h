#pragma once

#include "app_export.h"

#include <QString>

// Texts from the server that reach a surface outside the process (window manager, notification
// server, tooltip window) are cut to a length those surfaces can show: a 50 MB window title makes
// the X server refuse the request, which ends the process.
namespace NativeText {

// A title bar shows well under this; the room is for wide screens and long tenant names.
inline constexpr qsizetype windowTitleLimit = 200;
// Notification servers show a line or two of the summary and a few lines of the body.
inline constexpr qsizetype notificationTitleLimit = 200;
inline constexpr qsizetype notificationBodyLimit = 1000;
// A tooltip longer than this no longer fits a screen.
inline constexpr qsizetype toolTipLimit = 500;

// The text unchanged when it has at most `limit` UTF-16 units; else its start cut at a
// character boundary followed by "…", `limit` units in all.
APP_EXPORT QString capped(const QString &text, qsizetype limit);

// A tooltip for outside text: capped, and shown as the text it is (a tooltip would otherwise
// render anything that looks like markup). Empty stays empty, which means no tooltip.
APP_EXPORT QString plainToolTip(const QString &text);

} // namespace NativeText
