#pragma once

#include "app_export.h"

#include <QRgb>
#include <QString>

class QLabel;

// Kit: the label that takes its colour from a style-sheet rule of its own rather than from its
// palette (a rule on the label wins over any sheet its ancestors carry). Plain text, one line,
// sized through the typography scale.
APP_EXPORT QLabel *kitSheetText(const QString &text, double size, int weight, QRgb color);
