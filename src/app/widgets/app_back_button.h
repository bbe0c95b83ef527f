#pragma once

#include "app_export.h"
#include "widgets/app_loading_buttons.h"

// The "Back" icon button: a left arrow (20, text dark). Without an action of its own it
// asks its navigator to close the current route when it may (nothing on the first route).
class APP_EXPORT AppBackButton : public AppIconButton
{
    Q_OBJECT
public:
    explicit AppBackButton(QWidget *parent = nullptr);
};
