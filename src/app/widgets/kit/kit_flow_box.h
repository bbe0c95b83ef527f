#pragma once

// Kit: the wrapping row of chips or buttons, which pages built as "a widget, a FlowLayout on
// it, the items, and a size policy whose height follows the width".

#include "app_export.h"

#include <QList>

class QWidget;

// A plain widget laying `items` out left to right, wrapping onto further runs (`hSpacing`
// between items, `vSpacing` between runs); its height follows the width it gets.
APP_EXPORT QWidget *kitFlowBox(const QList<QWidget *> &items, int hSpacing, int vSpacing);
