/*
 * Wires an arrow button to pop the route around it, looking the navigator up at each press, so it
 * can be built before it has a parent.
 */
#include "widgets/app_back_button.h"
#include "theme/app_theme.h"

#include "navigation/app_navigator.h"

AppBackButton::AppBackButton(QWidget *parent)
    : AppIconButton(AppGlyph::arrowBack, AppColors::of(AppColors::textDark), QStringLiteral("Back"), 20, parent)
{
    setObjectName(QStringLiteral("app-back-button"));
    setOnPressed([this] {
        if (AppNavigator *navigator = AppNavigator::of(this))
            navigator->maybePop();
    });
}
