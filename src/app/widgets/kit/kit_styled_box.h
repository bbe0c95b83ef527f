#pragma once

// Kit: the named box that paints its own style sheet, which builders wrote out as "new widget,
// object name, styled background, a style sheet scoped to that name".

#include "app_export.h"

#include <QString>

class QWidget;

// A plain widget named `objectName` painting `rules` ("background:…;border-radius:…"), scoped
// to its name so that no child takes them.
APP_EXPORT QWidget *kitStyledBox(const QString &objectName, const QString &rules);
