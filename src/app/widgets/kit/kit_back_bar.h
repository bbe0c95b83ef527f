#pragma once

#include "app_export.h"
#include "widgets/line_icons.h"

#include <QString>

#include <initializer_list>

class AppHeaderBar;
class AppIconButton;
class QWidget;

// Kit: the header bar of a pushed page, which pages built as "new bar, back button at the left,
// then the icon actions", and the icon action itself.
APP_EXPORT AppHeaderBar *kitBackBar(const QString &title, std::initializer_list<QWidget *> actions = {});

// An icon action of the bar (22 px, in the text colour), named `objectName`.
APP_EXPORT AppIconButton *kitBarIcon(LineIcon icon, const QString &tip, const QString &objectName);
