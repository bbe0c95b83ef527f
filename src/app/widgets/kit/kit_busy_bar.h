#pragma once

// Kit: the thin bar that runs while work goes on in the background, which pages built from a
// QProgressBar and the same style sheet each time.

#include "app_export.h"

class QColor;
class QProgressBar;

// A 4 px high busy bar (no end, no text) in the accent colour over `track`, rounded.
APP_EXPORT QProgressBar *kitBusyBar(const QColor &track);
