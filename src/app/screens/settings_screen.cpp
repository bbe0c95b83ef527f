#include "screens/settings_screen.h"

SettingsScreen::SettingsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Settings"), DrawerDest::settings, parent)
{
    setObjectName(QStringLiteral("settings-screen"));
}
