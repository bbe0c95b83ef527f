#include "screens/settings_screen.h"

SettingsScreen::SettingsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Settings"), parent)
{
    setObjectName(QStringLiteral("settings-screen"));
}
