#pragma once

// Kit: the 1-px rule in the light border colour that lists and forms put between rows; each
// screen had filled a widget's palette for it by hand.

#include "app_export.h"

class QWidget;

APP_EXPORT QWidget *kitDivider(QWidget *parent = nullptr);
