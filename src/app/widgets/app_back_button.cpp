#include "widgets/app_back_button.h"

#include "navigation/app_navigator.h"

AppBackButton::AppBackButton(QWidget *parent)
    : AppIconButton(AppGlyph::arrowBack, QColor::fromRgba(0xFF111827), QStringLiteral("Back"), 20, parent)
{
    setObjectName(QStringLiteral("app-back-button"));
    setOnPressed([this] {
        if (AppNavigator *navigator = AppNavigator::of(this))
            navigator->maybePop();
    });
}
